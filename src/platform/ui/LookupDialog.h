#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class TDataSource;
class TDBGrid;

// The modal "Lookup" dialog of a lookup control: a search box that moves to the
// first row whose display column begins with the typed text, a one-column grid
// of the lookup dataset and OK and Cancel. The chosen row is the dataset's
// current row once the user confirms.
class TLookupDialog : public QDialog {
    Q_OBJECT
public:
    TLookupDialog(TDataSource* ALookupSource, const QString& ADisplayField, QWidget* AParent = nullptr);

    QLineEdit* SearchBox() const { return FSearch; }
    TDBGrid* Grid() const { return FGrid; }

private:
    void Search(const QString& AText);

    TDataSource* FSource;
    QString FDisplayField;
    QLineEdit* FSearch;
    TDBGrid* FGrid;
};
