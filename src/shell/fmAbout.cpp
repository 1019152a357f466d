/*
 * Implements the about dialog and the global function that shows it. The constructor fixes the
 * window's size, sets the artwork and the module list's columns, and defers FormCreate until
 * construction is done. FormCreate records the program file and the configuration connection, and
 * resets sorting to the name column, ascending. Each show that the application itself triggers
 * refills the identity labels, fitting each text to its label's width. The module page is filled
 * when its button is clicked. Its items compare through lvFileVersionsCompare, so the form holds
 * the sort column and direction and every sort reads them.
 */
#include "shell/fmAbout.h"

#include "charges/dmCharges.h"
#include "config/VarnholtCfg.h"
#include "db/VhSQLDatabase.h"
#include "platform/os/LoadedModules.h"
#include "platform/os/ModuleVersion.h"
#include "platform/os/OsServices.h"
#include "platform/os/VersionInfo.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"
#include "shell/SplashArtwork.h"
#include "shell/VhApplicationInfo.h"
#include "shell/sysinfo_funcs.h"
#include "ui_fmAbout.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>

// Set only by ShowAboutBox while the box is modal. It is reset to null when that function returns
// or throws.
TfrmAbout* frmAbout = nullptr;

namespace {

enum TColumn { colName, colVersion, colFullPath };

// A row of the module list, ordered as its window says.
class TFileVersionItem : public QTreeWidgetItem {
public:
    // The three texts go into the columns in TColumn order: name, version, full path.
    TFileVersionItem(const TfrmAbout& AForm, const os::TModuleVersion& AModule)
        : QTreeWidgetItem(QStringList{AModule.Name, AModule.Version, AModule.FullPath}), FForm(AForm) {}

    // QTreeWidget::sortItems calls this operator. The direction is handled inside the form's
    // compare, which is why SortFileVersions always asks for ascending order.
    bool operator<(const QTreeWidgetItem& AOther) const override {
        return FForm.lvFileVersionsCompare(*this, AOther) < 0;
    }

private:
    // The items are owned by the form's own list widget, so this reference is freed along with the
    // form.
    const TfrmAbout& FForm;
};

// Shows AText in ALabel, shortened in the middle where the label is too narrow,
// the whole text then in its tip.
void SetFittedText(QLabel* ALabel, const QString& AText) {
    // Elides to the label's inner width. The tip is set only when the text was shortened;
    // otherwise it is cleared, so a tip from an earlier longer text does not remain.
    const QString shown =
        ALabel->fontMetrics().elidedText(AText, Qt::ElideMiddle, ALabel->contentsRect().width());
    ALabel->setText(shown);
    ALabel->setToolTip(shown == AText ? QString() : AText);
}

// Any engine other than PostgreSQL is reported as SQLite.
QString EngineName(const TMSConnection& AConnection) {
    return AConnection.EngineKind() == TEngineKind::PostgreSQL ? QStringLiteral("PostgreSQL")
                                                               : QStringLiteral("SQLite");
}

} // namespace

TfrmAbout::TfrmAbout(QWidget* AOwner) : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmAbout>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(668, 360);
    ui->imageVarnholt->setPixmap(SplashArtwork(QSize(386, 304)));
    QTreeWidget* list = ui->lvFileVersions;
    list->setColumnWidth(colName, 150);
    list->setColumnWidth(colVersion, 100);
    list->setColumnWidth(colFullPath, 385);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(true);
    connect(list->header(), &QHeaderView::sectionClicked, this, &TfrmAbout::lvFileVersionsColumnClick);
    connect(ui->btnFileVersions, &QPushButton::clicked, this,
            Guarded(this, &TfrmAbout::btnFileVersionsClick));
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmAbout::accept);
    connect(ui->btnOk2, &QPushButton::clicked, this, &TfrmAbout::btnOk2Click);
    CenterOnScreen();
    AfterConstruction([this] { FormCreate(); });
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::FormCreate() {
    // Looks up the module that contains ShowAboutBox, so the box names that module even when it
    // runs inside another executable. ShowParentApplication relies on this.
    FFilename = os::ModuleFileOf(reinterpret_cast<const void*>(&ShowAboutBox));
    // Null when the charge data module does not exist. Because FConnection is a QPointer, it also
    // becomes null if the connection object is destroyed later.
    FConnection = dtmCharges ? dtmCharges->dbCfg : nullptr;
    ui->pcAbout->setCurrentWidget(ui->tsAbout);
    iSortColumn = colName;
    bSortDescending = false;
}

void TfrmAbout::showEvent(QShowEvent* AEvent) {
    TBvlThemeForm::showEvent(AEvent);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Only a show triggered by the program rebuilds the texts.
    if (!AEvent->spontaneous())
        RunGuarded(this, &TfrmAbout::FormShow);
}

bool TfrmAbout::event(QEvent* AEvent) {
    if (AEvent->type() == QEvent::WindowActivate)
        FormActivate();
    return TBvlThemeForm::event(AEvent);
}

void TfrmAbout::reject() {
    // On the module page, Escape or closing the window returns to the about page. Only from the
    // about page does the dialog close, and then it closes as accepted.
    if (ui->pcAbout->currentWidget() == ui->tsFileVersions)
        btnOk2Click();
    else
        accept();
}

void TfrmAbout::FormShow() {
    // The labels fit their texts to the widths the layout gives them.
    layout()->activate();
    const os::TVersionInfo version(FFilename);
    const TVhApplicationInfo& info = VhApplicationInfo();
    // Each identity text falls back to the version resource when the application info leaves it
    // empty.
    const QString group = info.LongGroupName().isEmpty() ? version.ProductName() : info.LongGroupName();
    const QString module = info.LongName().isEmpty() ? version.FileDescription() : info.LongName();
    setWindowTitle(QStringLiteral("About ") + module);
    SetFittedText(ui->lblPROGRAM_GROUP, group);
    SetFittedText(ui->lblMODULE_NAME, module);
    SetFittedText(ui->lblVERSION_NO,
                  QFileInfo(FFilename).fileName() + QLatin1Char(' ') + version.FileVersion());
    SetFittedText(ui->lblDBAccessTypes, DatabaseAccessType(version));
    ui->mmCopyright->setText(ui->mmCopyright->text().trimmed());
    // Strips CR and LF so the warning shows as a single run of text.
    ui->MemoWARN->setText(ui->MemoWARN->text().remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).trimmed());
    ShowParentApplication();
    SetFittedText(ui->lblVarnholtIni, FindSiteConfigFile(QString()));
}

void TfrmAbout::FormActivate() {
    update();
}

// The version information may name the way to the data; without it the box
// names the engine the program is connected to.
QString TfrmAbout::DatabaseAccessType(const os::TVersionInfo& AVersion) const {
    // A DataAccessMethod entry in the version information takes precedence over the connection's
    // state.
    const QString method = AVersion.ItemByName(QStringLiteral("DataAccessMethod"));
    if (method != os::ValueNotAvailable)
        return method;
    return FConnection && FConnection->Connected() ? EngineName(*FConnection)
                                                   : QStringLiteral("Not connected");
}

void TfrmAbout::ShowParentApplication() {
    // Empty when the executable and the program file share a name; the panel is then hidden.
    const QString parent = ParentApplicationInfo(FFilename, os::ProgramFileName());
    SetFittedText(ui->lblParentAppInfo, parent);
    ui->pnlParentAppInfo->setVisible(!parent.isEmpty());
}

void TfrmAbout::btnFileVersionsClick() {
    QTreeWidget* list = ui->lvFileVersions;
    // The list is cleared first so that clicking again refreshes it rather than adding duplicate
    // rows. The modules are read again on each click.
    list->clear();
    for (const os::TModuleVersion& module : os::ModuleVersions())
        list->addTopLevelItem(new TFileVersionItem(*this, module));
    SortFileVersions();
    ui->pcAbout->setCurrentWidget(ui->tsFileVersions);
}

void TfrmAbout::btnOk2Click() {
    ui->pcAbout->setCurrentWidget(ui->tsAbout);
}

int TfrmAbout::lvFileVersionsCompare(const QTreeWidgetItem& AItem1, const QTreeWidgetItem& AItem2) const {
    // Descending order swaps the operands instead of negating the result. The comparison is
    // textual, so in ascending version order "10.1" sorts before "9.0".
    const QTreeWidgetItem& left = bSortDescending ? AItem2 : AItem1;
    const QTreeWidgetItem& right = bSortDescending ? AItem1 : AItem2;
    return left.text(iSortColumn).compare(right.text(iSortColumn), Qt::CaseInsensitive);
}

void TfrmAbout::lvFileVersionsColumnClick(int AColumn) {
    // Clicking the current column toggles the direction; clicking any other column starts it
    // ascending. Example: sorted by name ascending, a click on Name gives name descending, then a
    // click on Version gives version ascending.
    bSortDescending = AColumn == iSortColumn && !bSortDescending;
    iSortColumn = AColumn;
    SortFileVersions();
}

void TfrmAbout::SortFileVersions() {
    // The items order themselves by the column and direction above.
    ui->lvFileVersions->sortItems(iSortColumn, Qt::AscendingOrder);
    // The indicator shows the real direction, even though sortItems was asked for ascending.
    ui->lvFileVersions->header()->setSortIndicator(
        iSortColumn, bSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ShowAboutBox() {
    // Declared before the form, so it is destroyed after it: frmAbout is cleared once the form is
    // freed, also when ShowModal throws.
    struct TClearRef {
        ~TClearRef() { frmAbout = nullptr; }
    } clearRef;
    const std::unique_ptr<TfrmAbout> form = std::make_unique<TfrmAbout>();
    frmAbout = form.get();
    TDialogs::ShowModal(*form);
}
