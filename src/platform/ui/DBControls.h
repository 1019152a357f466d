#pragma once

#include "platform/ui/FieldDataLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

class TDBGridModel;

// Bound widgets: each shows one field of its data source's current row, follows
// scrolling, posting and cancelling, and writes the user's changes into the
// field as they are made, putting the row into editing first (see TFieldDataLink).
template <typename TWidget>
class TDBControl : public TWidget {
public:
    explicit TDBControl(QWidget* AParent) : TWidget(AParent), FDataLink(new TFieldDataLink(this)) {}

    TDataSource* DataSource() const { return FDataLink->DataSource(); }
    void SetDataSource(TDataSource* ADataSource) { FDataLink->SetDataSource(ADataSource); }
    QString DataField() const { return FDataLink->FieldName(); }
    void SetDataField(const QString& AName) { FDataLink->SetFieldName(AName); }
    // The bound field while the dataset is open, else null.
    TField* Field() const { return FDataLink->Field(); }

protected:
    TFieldDataLink* DataLink() const { return FDataLink; }

private:
    TFieldDataLink* FDataLink;
};

enum TEditCharCase { ecNormal, ecUpperCase };

// A one-line edit box. Text fields limit the input to their width; number
// fields take only digits, a sign and a decimal point (text that is not yet a
// number, such as "-", is stored as null).
class TDBEdit : public TDBControl<QLineEdit> {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* AParent = nullptr);

    // Upper case: what is typed or shown is turned into capitals.
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase AValue);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);

protected:
    // Left behind, a long text reads from its beginning again, as a re-read shows it.
    void focusOutEvent(QFocusEvent* AEvent) override;

private:
    void ShowField();
    void WriteText(const QString& AText);

    TEditCharCase FCharCase = ecNormal;
    bool FReadOnly = false;
};

// A tick box. Boolean fields take true and false; other fields take the text
// ValueChecked or ValueUnchecked (each may list alternatives separated by ";",
// compared without regard to case; the first is written).
class TDBCheckBox : public TDBControl<QCheckBox> {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* AParent = nullptr);

    QString ValueChecked() const { return FValueChecked; }
    void SetValueChecked(const QString& AValue);
    QString ValueUnchecked() const { return FValueUnchecked; }
    void SetValueUnchecked(const QString& AValue);

private:
    void ShowField();
    void WriteState(bool AChecked);

    QString FValueChecked = QStringLiteral("True");
    QString FValueUnchecked = QStringLiteral("False");
};

// A multi-line plain-text editor.
class TDBMemo : public TDBControl<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* AParent = nullptr);

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue);

private:
    void ShowField();
    void WriteText();

    bool FReadOnly = false;
    bool FShowing = false;  // the text is being replaced by the field's
};

// A drop-down list of the rows of ListSource's dataset: it stores the chosen
// row's KeyField into the data field and shows its ListField. Typing selects by
// the shown text; Delete clears the value. A stored key that the list does not
// hold shows an empty box.
class TDBLookupComboBox : public TDBControl<QComboBox> {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget* AParent = nullptr);

    TDataSource* ListSource() const;
    void SetListSource(TDataSource* ASource);
    QString KeyField() const { return FKeyField; }
    void SetKeyField(const QString& AName);
    QString ListField() const { return FListField; }
    void SetListField(const QString& AName);

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void ShowField();
    void SelectRow(int ARow);
    // The list row holding AKey in KeyField; -1 when none does.
    int FindKeyRow(const QVariant& AKey) const;
    int KeyFieldIndex() const;

    TDBGridModel* FListModel;
    QString FKeyField;
    QString FListField;
};
