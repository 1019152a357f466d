/*
 * Builds the lookup dialog: a search box above a grid bound to the lookup source that shows only
 * the display field, and OK and Cancel. Typing in the box moves the dataset to a matching row. OK
 * or a double-click accepts, leaving the choice in the dataset's current row.
 */
#include "platform/ui/LookupDialog.h"

#include "platform/ui/DBGrid.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLookupDialog::TLookupDialog(TDataSource* ALookupSource, const QString& ADisplayField, QWidget* AParent)
    : QDialog(AParent), FSource(ALookupSource), FDisplayField(ADisplayField) {
    setWindowTitle(QStringLiteral("Lookup"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FSearch = new QLineEdit(this);
    FSearch->setObjectName(QStringLiteral("edSearch"));
    FGrid = new TDBGrid(this);
    FGrid->setObjectName(QStringLiteral("grdLookup"));
    FGrid->SetDataSource(ALookupSource);
    FGrid->SetColumns({{ADisplayField, 0, ADisplayField}});
    FGrid->horizontalHeader()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(FGrid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    // textEdited fires only on the user's typing, not on a programmatic setText, so only typing
    // searches.
    connect(FSearch, &QLineEdit::textEdited, this, &TLookupDialog::Search);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSearch);
    layout->addWidget(FGrid);
    layout->addWidget(buttons);
    resize(420, 320);
    // Focus starts in the search box, so typing searches at once.
    FSearch->setFocus();
}

void TLookupDialog::Search(const QString& AText) {
    TCustomDADataSet* dataSet = FSource->LinkedDataSet();
    // Case-insensitive partial match: typing "sm" moves to the first row whose display field
    // begins with "Sm". Empty text, a missing dataset or a closed one leaves the current row as it
    // is.
    if (dataSet && dataSet->Active() && !AText.isEmpty())
        dataSet->Locate(FDisplayField, AText, loCaseInsensitive | loPartialKey);
}
