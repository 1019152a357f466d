/*
 * Implements the bound edit box, tick box, memo and lookup combo box. Each control connects its
 * data link's Changed signal to a ShowField that copies the field into the widget. It also
 * connects a user signal to a writer that changes the field through DataLink()->Modify. Updates
 * made by ShowField are kept from being written back: by signals that only user actions emit, by
 * comparing values, or in the memo by the FShowing flag. The lookup box reads a second dataset
 * through a grid model and matches the field's value against its KeyField column.
 */
#include "platform/ui/DBControls.h"

#include "platform/dac/DataSet.h"
#include "platform/ui/DBGridModel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QValidator>

namespace {

// Turns what is typed into capitals when asked, and keeps number fields to
// the characters of a number.
class TEditValidator : public QValidator {
public:
    explicit TEditValidator(TDBEdit* AEdit) : QValidator(AEdit), FEdit(AEdit) {}

    // A validator may rewrite its argument, so upper-casing here changes the text the line edit
    // keeps.
    State validate(QString& AInput, int&) const override {
        if (FEdit->CharCase() == ecUpperCase)
            AInput = AInput.toUpper();
        static const QRegularExpression integer(QStringLiteral("^[-+]?\\d*$"));
        // Both patterns match the empty text and a lone sign, and the float one a lone dot, so
        // partly typed numbers pass. "1e5" or "1,5" is refused.
        static const QRegularExpression number(QStringLiteral("^[-+]?\\d*\\.?\\d*$"));
        const TField* field = FEdit->Field();
        const TFieldType type = field ? field->DataType() : ftUnknown;
        if (type == ftInteger)
            return integer.match(AInput).hasMatch() ? Acceptable : Invalid;
        if (type == ftFloat)
            return number.match(AInput).hasMatch() ? Acceptable : Invalid;
        return Acceptable;
    }

private:
    TDBEdit* FEdit;
};

// The value an edit box's text gives a field: text that is not (yet) a number
// leaves a number field empty.
QVariant EditValue(const QString& AText, TFieldType AType) {
    // ok stays true for other field types, so their text passes unchanged. "-" in an integer field
    // fails toLongLong and gives a null value.
    bool ok = true;
    if (AType == ftInteger)
        AText.toLongLong(&ok);
    else if (AType == ftFloat)
        AText.toDouble(&ok);
    return ok ? QVariant(AText) : QVariant();
}

bool ValueMatches(const QString& AValues, const QString& AText) {
    // AValues "Y;Yes;1" and AText "yes" match through the second entry.
    const QStringList values = AValues.split(u';');
    return std::any_of(values.begin(), values.end(),
                       [&](const QString& AValue) { return AValue.compare(AText, Qt::CaseInsensitive) == 0; });
}

// For "Y;Yes;1" this gives "Y".
QString FirstValue(const QString& AValues) { return AValues.section(u';', 0, 0); }

}  // namespace

// ---- TDBEdit ----

TDBEdit::TDBEdit(QWidget* AParent) : TDBControl(AParent) {
    setValidator(new TEditValidator(this));
    connect(DataLink(), &TFieldDataLink::Changed, this, &TDBEdit::ShowField);
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::WriteText);
    ShowField();
}

void TDBEdit::SetCharCase(TEditCharCase AValue) {
    FCharCase = AValue;
    ShowField();
}

void TDBEdit::SetReadOnly(bool AValue) {
    FReadOnly = AValue;
    ShowField();
}

void TDBEdit::ShowField() {
    const TField* field = Field();
    const bool limited = field && field->DataType() == ftString && field->Size() > 0;
    // 32767 is QLineEdit's default maximum length, used when the field gives no width.
    setMaxLength(limited ? field->Size() : 32767);
    QLineEdit::setReadOnly(FReadOnly || !DataLink()->CanModify());
    QString text = field ? field->DisplayText() : QString();
    if (FCharCase == ecUpperCase)
        text = text.toUpper();
    // A value from the row reads from its beginning, however long it is.
    if (text != this->text()) {
        // setText does not emit textEdited, so showing the field does not write it back.
        setText(text);
        setCursorPosition(0);
    }
}

void TDBEdit::focusOutEvent(QFocusEvent* AEvent) {
    TDBControl::focusOutEvent(AEvent);
    // A list or menu opened from the box takes the focus only for a moment.
    if (AEvent->reason() != Qt::PopupFocusReason)
        setCursorPosition(0);
}

void TDBEdit::WriteText(const QString& AText) {
    // The field is written on every edit, not when the box loses focus.
    DataLink()->Modify([&AText](TField* AField) { AField->SetValue(EditValue(AText, AField->DataType())); });
}

// ---- TDBCheckBox ----

TDBCheckBox::TDBCheckBox(QWidget* AParent) : TDBControl(AParent) {
    connect(DataLink(), &TFieldDataLink::Changed, this, &TDBCheckBox::ShowField);
    // clicked comes only from the user, not from setChecked, so ShowField does not write back.
    connect(this, &QCheckBox::clicked, this, &TDBCheckBox::WriteState);
    ShowField();
}

void TDBCheckBox::SetValueChecked(const QString& AValue) {
    FValueChecked = AValue;
    ShowField();
}

void TDBCheckBox::SetValueUnchecked(const QString& AValue) {
    FValueUnchecked = AValue;
    ShowField();
}

void TDBCheckBox::ShowField() {
    const TField* field = Field();
    bool checked = false;
    // No field or a null value shows unchecked. A non-boolean field is compared only with the
    // ValueChecked alternatives, so any other text also shows unchecked.
    if (field && !field->IsNull())
        checked = field->DataType() == ftBoolean ? field->AsBoolean() : ValueMatches(FValueChecked, field->AsString());
    setChecked(checked);
}

void TDBCheckBox::WriteState(bool AChecked) {
    DataLink()->Modify([this, AChecked](TField* AField) {
        if (AField->DataType() == ftBoolean)
            AField->SetAsBoolean(AChecked);
        else
            AField->SetAsString(FirstValue(AChecked ? FValueChecked : FValueUnchecked));
    });
}

// ---- TDBMemo ----

TDBMemo::TDBMemo(QWidget* AParent) : TDBControl(AParent) {
    connect(DataLink(), &TFieldDataLink::Changed, this, &TDBMemo::ShowField);
    connect(this, &QPlainTextEdit::textChanged, this, &TDBMemo::WriteText);
    ShowField();
}

void TDBMemo::SetReadOnly(bool AValue) {
    FReadOnly = AValue;
    ShowField();
}

void TDBMemo::ShowField() {
    // FShowing is set for this call and restored on return, so the textChanged that setPlainText
    // emits is ignored by WriteText.
    const QScopedValueRollback showing(FShowing, true);
    const TField* field = Field();
    QPlainTextEdit::setReadOnly(FReadOnly || !DataLink()->CanModify());
    const QString text = field ? field->AsString() : QString();
    if (text != toPlainText())
        setPlainText(text);
}

void TDBMemo::WriteText() {
    if (FShowing)
        return;
    const QString text = toPlainText();
    // Re-formatting the text (such as underlining words) also signals a change; only a new text edits the row.
    if (const TField* field = Field(); field && field->AsString() == text)
        return;
    DataLink()->Modify([&text](TField* AField) { AField->SetAsString(text); });
}

// ---- TDBLookupComboBox ----

TDBLookupComboBox::TDBLookupComboBox(QWidget* AParent) : TDBControl(AParent), FListModel(new TDBGridModel(this)) {
    setModel(FListModel);
    // Connected after the box's own handlers, which pick a row of their own when the list changes.
    connect(FListModel, &QAbstractItemModel::modelReset, this, &TDBLookupComboBox::ShowField);
    connect(FListModel, &QAbstractItemModel::rowsInserted, this, &TDBLookupComboBox::ShowField);
    connect(FListModel, &QAbstractItemModel::rowsRemoved, this, &TDBLookupComboBox::ShowField);
    connect(FListModel, &QAbstractItemModel::dataChanged, this, &TDBLookupComboBox::ShowField);
    connect(DataLink(), &TFieldDataLink::Changed, this, &TDBLookupComboBox::ShowField);
    connect(this, &QComboBox::activated, this, &TDBLookupComboBox::SelectRow);
    ShowField();
}

TDataSource* TDBLookupComboBox::ListSource() const { return FListModel->DataSource(); }

void TDBLookupComboBox::SetListSource(TDataSource* ASource) { FListModel->SetDataSource(ASource); }

void TDBLookupComboBox::SetKeyField(const QString& AName) {
    FKeyField = AName;
    ShowField();
}

void TDBLookupComboBox::SetListField(const QString& AName) {
    FListField = AName;
    FListModel->SetColumns({TDBGridColumn{AName, 0, QString()}});
}

int TDBLookupComboBox::KeyFieldIndex() const {
    const TCustomDADataSet* list = FListModel->DataSet();
    // -1 while no list dataset is set, it is closed, or it has no field named KeyField.
    const TField* key = list && list->Active() ? list->FindField(FKeyField) : nullptr;
    return key ? key->Index() : -1;
}

int TDBLookupComboBox::FindKeyRow(const QVariant& AKey) const {
    const int key = KeyFieldIndex();
    // A null stored value matches no row and shows an empty box.
    if (key < 0 || AKey.isNull())
        return -1;
    // A linear scan using QVariant equality; with duplicate keys the first row wins.
    for (int row = 0, n = FListModel->rowCount(); row < n; ++row)
        if (FListModel->DataSet()->RowValue(row, key) == AKey)
            return row;
    return -1;
}

void TDBLookupComboBox::ShowField() {
    const TField* field = Field();
    setCurrentIndex(FindKeyRow(field ? field->Value() : QVariant()));
}

void TDBLookupComboBox::SelectRow(int ARow) {
    const int key = KeyFieldIndex();
    const TField* field = Field();
    if (key < 0 || ARow < 0 || !field)
        return;
    const QVariant value = FListModel->DataSet()->RowValue(ARow, key);
    // Choosing the value already stored calls no Modify.
    if (value != field->Value())
        DataLink()->Modify([&value](TField* AField) { AField->SetValue(value); });
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent* AEvent) {
    // Only a bare Delete is taken here; with any modifier the key goes to the combo box.
    if (AEvent->key() != Qt::Key_Delete || AEvent->modifiers() != Qt::NoModifier) {
        QComboBox::keyPressEvent(AEvent);
        return;
    }
    if (const TField* field = Field(); field && !field->IsNull())
        DataLink()->Modify([](TField* AField) { AField->Clear(); });
    // Runs also when nothing was cleared, putting the box back on the stored value.
    ShowField();
}
