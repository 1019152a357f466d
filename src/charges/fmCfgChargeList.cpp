/*
 * This main window lists charges in a grid bound to dtsFSS_AFIS, the same source the edit dialog
 * uses. On the first requested show it checks the login and access level, fills the status panels,
 * applies the charge-number sort and opens the datasets. View and Add show the shared edit dialog
 * modally on the current row, then refresh and reposition the list. Sort choices from the menu bar
 * or the right-click menu set sSortField, which Find also searches. Reports and the about box go
 * through ChargeListHooks, and their items are disabled when the matching hook is empty.
 */
#include "charges/fmCfgChargeList.h"

#include "ui_fmCfgChargeList.h"

#include "access/dmAccess.h"
#include "charges/ChargeListHooks.h"
#include "charges/dmCharges.h"
#include "charges/fmCfgChargeEdit.h"
#include "charges/fmCfgChargeNew.h"
#include "charges/fmChangeBondAmount.h"
#include "charges/utChargeExchangeActions.h"
#include "config/IniFile.h"
#include "config/VhConfigInfo.h"
#include "db/VhDBLib.h"
#include "db/VhSQLDatabase.h"
#include "db/VhUniqueID.h"
#include "mastcfg/dmMastCfg.h"
#include "platform/core/Money.h"
#include "platform/dac/MSQuery.h"
#include "platform/os/VersionInfo.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/ApplicationHelp.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/Dialogs.h"
#include "stdlib/_stdlib.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QShowEvent>
#include <QStyle>

// Set elsewhere, and used by dialogs that need the list window.
TfrmCfgChargeList* frmCfgChargeList = nullptr;
// Filled by LoginGate. The status bar and the report hooks read it.
QString LoginName;
QString AccessLevel;

namespace {

// These are indexes into FSorts, so their order must match the FSorts initializer in the
// constructor.
enum TSortIndex { sortAON, sortChargeNumber, sortCharge, sortDescription, sortViolationCode };

// Used by mmoShowInactiveClick. Within one charge number, the highest ACL comes first.
const QString kAllCharges = QStringLiteral("SELECT * FROM FSS_AFIS ORDER BY FSN, ACL DESC");
const QString kActiveCharges = QStringLiteral("SELECT * FROM FSS_AFIS WHERE INACTIVE = FALSE ORDER BY FSN, ACL DESC");

// Reads a field of the list's current charge row.
TField* ChargeField(const char* AName) {
    return dtmCharges->tblFSS_AFIS->FieldByName(QLatin1String(AName));
}

QLabel* NewPanel(QStatusBar* ABar, const QString& AText) {
    auto* panel = new QLabel(AText, ABar);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    return panel;
}

// The width a panel needs to show its whole text.
int TextWidth(const QLabel* APanel) {
    // This is the text width plus the frame on both sides plus two average characters. For
    // example, 60 px of text, a 1 px frame and 7 px characters give 60 + 2 + 14 = 76.
    return APanel->fontMetrics().horizontalAdvance(APanel->text()) + 2 * APanel->frameWidth() +
           APanel->fontMetrics().averageCharWidth() * 2;
}

} // namespace

TfrmCfgChargeList::TfrmCfgChargeList(QWidget* AOwner)
    : TBvlMainThemeForm(AOwner),
      ui(std::make_unique<Ui::TfrmCfgChargeList>()),
      FSorts{{"AON", "AON"},
             {"FSN", "Charge Number"},
             {"FCICCODEV", "Charge"},
             {"FSDESC", "Charge Description"},
             {"VIOLATIONCODE", "Violation Code"}} {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The menus must come before the context menu, which copies the captions of the sort items
    // that AddSortItem records in FSorts.
    CreateMenus();
    CreateContextMenu();
    SetupGrid();
    SetupStatusBar();
    QStyle* look = style();
    ui->btnView->setIcon(look->standardIcon(QStyle::SP_FileDialogDetailedView));
    ui->btnAdd->setIcon(look->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->btnDelete->setIcon(look->standardIcon(QStyle::SP_TrashIcon));
    ui->btnEXIT->setIcon(look->standardIcon(QStyle::SP_DialogCloseButton));
    connect(ui->btnView, &QPushButton::clicked, this, Guarded(this, &TfrmCfgChargeList::btnViewClick));
    connect(ui->btnAdd, &QPushButton::clicked, this, Guarded(this, &TfrmCfgChargeList::btnAddClick));
    connect(ui->btnDelete, &QPushButton::clicked, this, Guarded(this, &TfrmCfgChargeList::btnDeleteClick));
    // Exit goes straight to close(), so the closeEvent confirmation is the only question asked.
    connect(ui->btnEXIT, &QPushButton::clicked, this, &TfrmCfgChargeList::btnEXITClick);
    connect(ui->cmdFind, &QPushButton::clicked, this, Guarded(this, &TfrmCfgChargeList::FindBySortOrder));
    connect(ui->txtFind, &QLineEdit::returnPressed, this, Guarded(this, &TfrmCfgChargeList::FindBySortOrder));
    // The filter swaps the Find shortcut off while the box has focus.
    ui->txtFind->installEventFilter(this);
    // The window's sort menu, as everywhere else in it, rather than the box's editing menu.
    ui->txtFind->setContextMenuPolicy(Qt::NoContextMenu);
    // The label is sized after FSorts is filled, since it measures every caption.
    FitSearchPanel();
    resize(792, 554);
    CenterOnScreen();
    // FormCreate is deferred through AfterConstruction rather than run in the body of the
    // constructor.
    AfterConstruction([this] { FormCreate(); });
}

TfrmCfgChargeList::~TfrmCfgChargeList() = default;

// ---- construction ----

QAction* TfrmCfgChargeList::AddSortItem(QMenu* AMenu, QActionGroup* AGroup, const char* AName, const QString& ACaption,
                                        int ASort) {
    // The items share a QActionGroup, which is exclusive by default, so only one sort is ever
    // checked.
    QAction* item = AMenu->addAction(ACaption);
    item->setObjectName(QLatin1String(AName));
    item->setCheckable(true);
    AGroup->addAction(item);
    // The item is recorded so that ApplySort can check it even when the sort is applied from code.
    FSorts[ASort].Item = item;
    connect(item, &QAction::triggered, this, [this, ASort] {
        try {
            ApplySort(ASort);
        } catch (const std::exception& error) {
            HandleException(error);
        }
    });
    return item;
}

void TfrmCfgChargeList::CreateMenus() {
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    QMenu* print = file->addMenu(QStringLiteral("&Print"));
    QAction* detail = print->addAction(QStringLiteral("&Detail"));
    detail->setObjectName(QStringLiteral("Print1"));
    // The report items are enabled only when the matching hook is set.
    detail->setEnabled(bool(ChargeListHooks.PreviewDetail));
    connect(detail, &QAction::triggered, this, Guarded(this, &TfrmCfgChargeList::Print1Click));
    QAction* summary = print->addAction(QStringLiteral("&Summary"));
    summary->setObjectName(QStringLiteral("Summary1"));
    summary->setEnabled(bool(ChargeListHooks.PreviewSummary));
    connect(summary, &QAction::triggered, this, Guarded(this, &TfrmCfgChargeList::Summary1Click));
    QAction* import = file->addAction(QStringLiteral("&Import Charges..."));
    import->setObjectName(QStringLiteral("miImportCharges"));
    connect(import, &QAction::triggered, this, [this] {
        RunGuarded([this] {
            // The list is refreshed only when the import reports success.
            if (ImportChargesFromChosenFile(this))
                dtmCharges->tblFSS_AFIS->Refresh();
        });
    });
    QAction* exportItem = file->addAction(QStringLiteral("&Export Charges..."));
    exportItem->setObjectName(QStringLiteral("miExportCharges"));
    connect(exportItem, &QAction::triggered, this, [this] { RunGuarded([this] { ExportChargesToChosenFile(this); }); });
    // An import adds and changes charges: it is for those who may add and edit them.
    connect(file, &QMenu::aboutToShow, this,
            [this, import] { import->setEnabled(ui->btnAdd->isEnabled() && ui->btnView->isEnabled()); });
    QAction* exit = file->addAction(QStringLiteral("&Exit"), QKeySequence(Qt::ALT | Qt::Key_X));
    exit->setObjectName(QStringLiteral("EXIT1"));
    connect(exit, &QAction::triggered, this, &TfrmCfgChargeList::btnEXITClick);

    QMenu* options = bar->addMenu(QStringLiteral("&Options"));
    connect(options->addAction(QStringLiteral("Add New Charge")), &QAction::triggered, this,
            Guarded(this, &TfrmCfgChargeList::btnAddClick));
    connect(options->addAction(QStringLiteral("Delete Current Charge")), &QAction::triggered, this,
            Guarded(this, &TfrmCfgChargeList::btnDeleteClick));
    connect(options->addAction(QStringLiteral("View/Edit Current Charge")), &QAction::triggered, this,
            Guarded(this, &TfrmCfgChargeList::btnViewClick));
    options->addSeparator();
    QMenu* sort = options->addMenu(QStringLiteral("&Sort"));
    auto* group = new QActionGroup(this);
    AddSortItem(sort, group, "AON1", QStringLiteral("AON"), sortAON);
    // Checked at the start to match the ApplySort(sortChargeNumber) call in FormShow.
    AddSortItem(sort, group, "Charge1", QStringLiteral("Charge #"), sortChargeNumber)->setChecked(true);
    AddSortItem(sort, group, "miCharge", QStringLiteral("Charge"), sortCharge);
    AddSortItem(sort, group, "Description1", QStringLiteral("Description"), sortDescription);
    AddSortItem(sort, group, "ViolationCode1", QStringLiteral("Violation Code"), sortViolationCode);
    // Space jumps to the find box, and txtFindEnter clears this shortcut while the box has focus.
    Find1 = options->addAction(QStringLiteral("&Find (by Sort Order)"), QKeySequence(Qt::Key_Space));
    Find1->setObjectName(QStringLiteral("Find1"));
    connect(Find1, &QAction::triggered, this, &TfrmCfgChargeList::Find1Click);
    mmoShowInactive = options->addAction(QStringLiteral("Show Inactive Statutes"));
    mmoShowInactive->setObjectName(QStringLiteral("mmoShowInactive"));
    mmoShowInactive->setCheckable(true);
    connect(mmoShowInactive, &QAction::triggered, this, Guarded(this, &TfrmCfgChargeList::mmoShowInactiveClick));
    options->addSeparator();
    // Opens the bond-change dialog. The list is refreshed afterwards because amounts may have
    // changed.
    QAction* bond = options->addAction(QStringLiteral("Change Bond Amount"));
    bond->setObjectName(QStringLiteral("miChangeBondAmount"));
    connect(bond, &QAction::triggered, this, Guarded(this, &TfrmCfgChargeList::miChangeBondAmountClick));

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    QAction* about = help->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("AboutFI1"));
    about->setEnabled(bool(ChargeListHooks.ShowAbout));
    connect(about, &QAction::triggered, this, Guarded(this, &TfrmCfgChargeList::AboutFI1Click));
    QAction* helpItem = help->addAction(QStringLiteral("&Help"), QKeySequence(Qt::Key_F1));
    helpItem->setObjectName(QStringLiteral("miHelp"));
    connect(helpItem, &QAction::triggered, this, Guarded(this, &TfrmCfgChargeList::miHelpClick));
    // Shortcuts of the menu bar's items work while the items are reachable from the window.
    addActions(bar->actions());
}

void TfrmCfgChargeList::CreateContextMenu() {
    FContextMenu = new QMenu(this);
    FContextMenu->setObjectName(QStringLiteral("PopupMenu1"));
    // Four entries trigger the matching menu-bar sort item, so the group check, ApplySort and the
    // label all follow. AON has no entry here.
    for (int sortIndex : {int(sortChargeNumber), int(sortCharge), int(sortDescription), int(sortViolationCode)})
        connect(FContextMenu->addAction(FSorts[sortIndex].Item->text()), &QAction::triggered, FSorts[sortIndex].Item,
                &QAction::trigger);
    // This entry has no handler, so choosing it only closes the menu.
    FContextMenu->addAction(QStringLiteral("Cancel Sort"));
}

void TfrmCfgChargeList::SetupGrid() {
    TDBGrid* grid = ui->wwDBGridCharge;
    grid->SetDataSource(dtmCharges->dtsFSS_AFIS);
    grid->SetColumns({{QStringLiteral("FSN"), 17, QStringLiteral("Charge #")},
                      {QStringLiteral("AON"), 4, QStringLiteral("AON")},
                      {QStringLiteral("REF_NUM"), 10, QStringLiteral("Reference")},
                      {QStringLiteral("ACL"), 3, QStringLiteral("ACL")},
                      {QStringLiteral("ACD"), 3, QStringLiteral("ACD")},
                      {QStringLiteral("JUV"), 3, QStringLiteral("Juv.")},
                      {QStringLiteral("VIOLATIONCODE"), 11, QStringLiteral("Violation Code")},
                      {QStringLiteral("FCICCODEV"), 24, QStringLiteral("Charge")},
                      {QStringLiteral("FSDESC"), 70, QStringLiteral("Description")},
                      {QStringLiteral("BONDAMT"), 10, QStringLiteral("Bond Amount"), MoneyDisplayText}});
    // Inactive rows are drawn red. An invalid QColor leaves the grid's normal colour.
    grid->SetRowColor([](TCustomDADataSet* DataSet, int ARow) {
        const int inactive = DataSet->FieldByName(QStringLiteral("INACTIVE"))->Index();
        return DataSet->RowValue(ARow, inactive).toBool() ? QColor(255, 0, 0) : QColor();
    });
    // Deleting a row from the grid is allowed.
    grid->SetAllowDelete(true);
    grid->setWordWrap(true);
    // Column 8, counted from 0, is FSDESC, so the description takes the extra width.
    grid->SetStretchColumn(8);
    grid->installEventFilter(this);
    // Double-clicking a row opens it, just like the View button.
    connect(grid, &QAbstractItemView::doubleClicked, this, Guarded(this, &TfrmCfgChargeList::btnViewClick));
}

void TfrmCfgChargeList::SetupStatusBar() {
    QStatusBar* bar = ui->StatusBar1;
    // Panels 0 to 3 are the user, the access level, the agency and the version. Panel() finds them
    // later by the object name Panel<i>.
    const char* texts[] = {"Username:", "Access:", "Agency", "Version"};
    for (int i = 0; i < 4; ++i) {
        QLabel* panel = NewPanel(bar, QLatin1String(texts[i]));
        panel->setObjectName(QStringLiteral("Panel%1").arg(i));
        // The agency's name takes what the other panels leave; it alone may be cut.
        bar->addWidget(panel, i == 2 ? 1 : 0);
    }
    // An Ignored horizontal policy lets the agency panel shrink below the width of its text.
    Panel(2)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FitStatusPanels();
}

QLabel* TfrmCfgChargeList::Panel(int AIndex) const {
    // Returns null for an index that has no panel.
    return ui->StatusBar1->findChild<QLabel*>(QStringLiteral("Panel%1").arg(AIndex));
}

void TfrmCfgChargeList::FitStatusPanels() {
    // The user and access panels are at least 100 px wide, and the version panel fits its text.
    // The agency panel takes the rest and shows its full name as a tooltip.
    const int designWidths[] = {100, 100, 0, 0};
    for (int i : {0, 1, 3})
        Panel(i)->setFixedWidth(qMax(designWidths[i], TextWidth(Panel(i))));
    Panel(2)->setToolTip(Panel(2)->text());
}

void TfrmCfgChargeList::FitSearchPanel() {
    // "Sorted By:" has room for its longest text, so that a choice of sort never widens the window.
    int widest = 0;
    for (const TSort& sort : FSorts)
        widest = qMax(widest, ui->lblSortBy->fontMetrics().horizontalAdvance(QLatin1String(sort.Caption)));
    ui->lblSortBy->setMinimumWidth(widest);
    // The note takes the panel's spare width and gives way (on two lines) where the window is narrow.
    ui->lblSearchNote->setWordWrap(true);
    ui->laySearch->setStretchFactor(ui->lblSearchNote, 1);
}

// ---- handlers ----

void TfrmCfgChargeList::FormCreate() {
    // The help file lives in the configured help folder.
    apphelp::SetHelpFile(dtmCharges->VhConfigInfo->HelpFilePath() +
                         QStringLiteral("VarnholtKXR_Charge_Configuration.chm"));
    // The site decides once per run whether new charge numbers are free text.
    FAllowFreeText = TIniFileReader::FromFile(dtmAccess->VhConfigInfo->VarnholtIni())
                         .ReadBool(QStringLiteral("Charges"), QStringLiteral("AllowFreeText"), false);
}

void TfrmCfgChargeList::showEvent(QShowEvent* AEvent) {
    TBvlMainThemeForm::showEvent(AEvent);
    // Only the first requested show runs FormShow, so restoring or re-showing the window does not
    // log in again.
    if (FShown || AEvent->spontaneous())
        return;
    FShown = true;
    // Without its login or its lists the window is of no use: the program ends.
    try {
        FormShow();
    } catch (const std::exception& error) {
        HandleException(error);
        // Exit code 1 marks a failure, while LoginGate uses 0 for a refused login.
        QCoreApplication::exit(1);
    }
}

void TfrmCfgChargeList::LoginGate() {
    // An empty name means the login was cancelled.
    LoginName = dtmAccess->Login(QStringLiteral("Charge Configuration"), true);
    AccessLevel = dtmAccess->GetAccessLevel(LoginName, QStringLiteral("KXR"), QStringLiteral("CHARGECFG"),
                                            QStringLiteral("RUN"));
    // Nobody logged in has the level "XX", so a cancelled login is told too. The
    // message comes before the termination request, which would end its box at once.
    const bool refused = AccessLevel == QStringLiteral("XX") || AccessLevel.isEmpty();
    if (refused)
        TDialogs::MessageDlg(QStringLiteral("You do not have sufficient rights to access this module"), mtError,
                             mbOK, this);
    // A termination request ends the program once the show is complete.
    if (LoginName.isEmpty() || refused)
        QCoreApplication::exit(0);
}

void TfrmCfgChargeList::FormShow() {
    // LoginGate does not stop this method. After a refused login the rest of FormShow still runs,
    // and the program ends once control returns to the event loop.
    LoginGate();
    Panel(3)->setText(QStringLiteral("Version: ") + os::TVersionInfo(QCoreApplication::applicationFilePath()).FileVersion());
    QString agency = GetAgencyInfo(QStringLiteral("NAME"));
    // Trailing blanks are dropped, so the panel, its tooltip and the report hooks get the bare
    // name.
    while (agency.endsWith(u' '))
        agency.chop(1);
    Panel(2)->setText(agency);
    Panel(0)->setText(LoginName);
    Panel(1)->setText(QStringLiteral("Access: ") + AccessLevel);
    // Fitted again now that the panels hold their real texts.
    FitStatusPanels();
    // The list starts ordered by the charge number alone; sorting before it opens reads it once.
    ApplySort(sortChargeNumber);
    // The detail tables and the choices are opened here too, so they are open before the edit
    // dialog is first used.
    dtmCharges->tblFSS_AFIS->Open();
    dtmCharges->tblFssUcrXref->Open();
    dtmCharges->tblFssNibrsXref->Open();
    dtmCharges->tblFSS_Category->Open();
    dtmMastCfg->tblCfgChoices->Open();
    ui->wwDBGridCharge->setFocus();
}

bool TfrmCfgChargeList::FormCloseQuery() {
    // Only a Yes answer lets the window close.
    return TDialogs::MessageDlg(QStringLiteral("Are you sure you want to exit?"), mtConfirmation, mbYes | mbNo,
                                this) == mrYes;
}

void TfrmCfgChargeList::closeEvent(QCloseEvent* AEvent) {
    // Every way of closing passes through here, including Exit, Alt+X, Escape and the title bar,
    // so each one is confirmed.
    if (!FormCloseQuery()) {
        AEvent->ignore();
        return;
    }
    TBvlMainThemeForm::closeEvent(AEvent);
}

void TfrmCfgChargeList::keyPressEvent(QKeyEvent* AEvent) {
    // Exit is the window's cancel button.
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        ui->btnEXIT->click();
        return;
    }
    TBvlMainThemeForm::keyPressEvent(AEvent);
}

bool TfrmCfgChargeList::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Focus changes on the find box switch the Space shortcut off and back on.
    if (AWatched == ui->txtFind) {
        if (AEvent->type() == QEvent::FocusIn)
            txtFindEnter();
        else if (AEvent->type() == QEvent::FocusOut)
            txtFindExit();
    } else if (AWatched == ui->wwDBGridCharge && AEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Plain or keypad Enter opens the current charge. The event is consumed so that the grid
        // does not also act on it.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                ui->btnView->click();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                ui->btnEXIT->click();
                return true;
            }
        }
    }
    return TBvlMainThemeForm::eventFilter(AWatched, AEvent);
}

void TfrmCfgChargeList::contextMenuEvent(QContextMenuEvent* AEvent) {
    // The menu opens at the pointer wherever no child widget handles the event. Because the find
    // box has NoContextMenu, Qt hands its right-clicks to this window.
    FContextMenu->popup(AEvent->globalPos());
}

void TfrmCfgChargeList::ApplySort(int ASort) {
    // sSortField is kept so that FindBySortOrder searches the column the list is sorted on.
    const TSort& chosen = FSorts[ASort];
    sSortField = QLatin1String(chosen.Field);
    SetOrderBy(dtmCharges->tblFSS_AFIS, sSortField);
    // Keeps the menu check in step when the sort is applied from code, as in FormShow.
    chosen.Item->setChecked(true);
    ui->lblSortBy->setText(QLatin1String(chosen.Caption));
}

void TfrmCfgChargeList::FindBySortOrder() {
    TBusyCursor busy;
    const QString text = ui->txtFind->text();
    // An empty find box just refreshes the list.
    if (text.isEmpty())
        dtmCharges->tblFSS_AFIS->Refresh();
    else
        dtmCharges->tblFSS_AFIS->Locate(sSortField, text, loCaseInsensitive | loPartialKey);
}

void TfrmCfgChargeList::Find1Click() {
    ui->txtFind->setFocus();
}

void TfrmCfgChargeList::txtFindEnter() {
    // Space is the shortcut of the find item; in the box it has to type a blank.
    tmpFindShortCut = Find1->shortcut();
    // The saved shortcut is restored by txtFindExit.
    Find1->setShortcut(QKeySequence());
}

void TfrmCfgChargeList::txtFindExit() {
    Find1->setShortcut(tmpFindShortCut);
}

void TfrmCfgChargeList::btnViewClick() {
    TVhMSQuery* charges = dtmCharges->tblFSS_AFIS;
    // The bookmark is restored only if the row still exists after the refresh.
    const TBookmark mark = charges->GetBookmark();
    // The dialog edits this same current row through the shared data source.
    TDialogs::ShowModal(*frmCfgChargeEdit);
    charges->Refresh();
    if (charges->BookmarkValid(mark))
        charges->GotoBookmark(mark);
}

void TfrmCfgChargeList::btnAddClick() {
    TVhMSQuery* charges = dtmCharges->tblFSS_AFIS;
    QString number;
    {
        TfrmCfgChargeNew dialog(this);
        dialog.SetAllowFreeText(FAllowFreeText);
        // The new number is limited to the size of the FSN field.
        dialog.SetMaxChargeLength(ChargeField("FSN")->Size());
        // Called for each number entered, so that a number already in use must be confirmed.
        dialog.SetOnCheckNumber([this](const QString& ANumber) { return ConfirmNewChargeNumber(ANumber); });
        if (TDialogs::ShowModal(dialog) == QDialog::Accepted) {
            number = dialog.NewChargeNumber();
            // The row is seeded and posted before the edit dialog opens, so the dialog shows a
            // stored row.
            charges->Append();
            ChargeField("UNIQUEKEY")->SetAsString(NewUniqueKey());
            ChargeField("FSN")->SetAsString(number);
            ChargeField("JUV")->SetAsString(QStringLiteral("N"));
            ChargeField("INACTIVE")->SetAsBoolean(false);
            ChargeField("SHOWUCM")->SetAsBoolean(false);
            charges->Post();
            TDialogs::ShowModal(*frmCfgChargeEdit);
        }
    }
    charges->Refresh();
    // Moves to the new charge, which is found by its number.
    charges->Locate(QStringLiteral("FSN"), number);
}

bool TfrmCfgChargeList::ConfirmNewChargeNumber(const QString& ANumber) {
    TMSQuery query;
    query.SetConnection(dtmCharges->dbCfg);
    // The match ignores case on both sides, since the number is upper-cased as well.
    query.SetSQL(QStringLiteral("SELECT ACL, ACD FROM FSS_AFIS WHERE UPPER(FSN) = :FSN ORDER BY ACL DESC, ACD"));
    query.ParamByName(QStringLiteral("FSN"))->SetValue(ANumber.toUpper());
    query.Open();
    if (query.IsEmpty())
        return true;
    QStringList levels;
    for (; !query.Eof(); query.Next()) {
        const QString level = query.Fields(0)->AsString().trimmed();
        const QString degree = query.Fields(1)->AsString().trimmed();
        // A blank level or degree shows as "-". For example, rows with ACL F and ACD 3, and with
        // both blank, give "F/3, -/-".
        levels << (level.isEmpty() ? QStringLiteral("-") : level) + u'/' + (degree.isEmpty() ? QStringLiteral("-") : degree);
    }
    const QString question = QStringLiteral("Charge # %1 already exists with level/degree %2.\r\n"
                                            "Add another charge with this number?")
                                 .arg(ANumber, levels.join(QStringLiteral(", ")));
    return TDialogs::MessageDlg(question, mtConfirmation, mbYes | mbNo) == mrYes;
}

void TfrmCfgChargeList::btnDeleteClick() {
    TVhMSQuery* charges = dtmCharges->tblFSS_AFIS;
    const QString question = QStringLiteral("Delete Charge: <%1 / %2> ?")
                                 .arg(ChargeField("FSN")->AsString(), ChargeField("FSDESC")->AsString());
    if (TDialogs::MessageDlg(question, mtConfirmation, mbYes | mbNo, this) == mrYes)
        charges->Delete();
    // The list is refreshed whether or not the charge was deleted.
    charges->Refresh();
}

void TfrmCfgChargeList::btnEXITClick() {
    close();
}

void TfrmCfgChargeList::mmoShowInactiveClick() {
    TVhMSQuery* charges = dtmCharges->tblFSS_AFIS;
    TDBGrid* grid = ui->wwDBGridCharge;
    // The key of the current charge is remembered before the reopen. An empty list has no current
    // charge.
    const QVariant current = charges->IsEmpty() ? QVariant() : ChargeField("UNIQUEKEY")->Value();
    // Screen updates are paused during the reopen. If Open throws, they are turned back on before
    // the exception is passed on.
    grid->setUpdatesEnabled(false);
    charges->Close();
    charges->SetSQL(mmoShowInactive->isChecked() ? kAllCharges : kActiveCharges);
    // The statement's own order holds until the next sort choice.
    charges->SetOrderBy(QString());
    try {
        charges->Open();
    } catch (...) {
        grid->setUpdatesEnabled(true);
        throw;
    }
    grid->setUpdatesEnabled(true);
    // The charge the user was on stays current while the list still shows it.
    if (!current.isNull())
        charges->Locate(QStringLiteral("UNIQUEKEY"), current);
    grid->viewport()->update();
}

void TfrmCfgChargeList::miHelpClick() {
    // Opens the contents page of the help file that FormCreate set.
    apphelp::HelpCommand(apphelp::HELP_CONTENTS, 0);
}

void TfrmCfgChargeList::miChangeBondAmountClick() {
    // The list is refreshed because the dialog can change bond amounts.
    TDialogs::ShowModal(*frmChangeBondAmount);
    dtmCharges->tblFSS_AFIS->Refresh();
}

// ---- reports and about box, through the shell's hooks ----

void TfrmCfgChargeList::Print1Click() {
    // The detail report is for the current charge and receives the user and the agency name shown
    // in the status bar.
    ChargeListHooks.PreviewDetail(ChargeField("UNIQUEKEY")->AsString(), LoginName, Panel(2)->text());
}

void TfrmCfgChargeList::Summary1Click() {
    // The summary report receives the same user and agency name as the detail report.
    ChargeListHooks.PreviewSummary(LoginName, Panel(2)->text());
}

void TfrmCfgChargeList::AboutFI1Click() {
    // Available only when the about hook is set, since the menu item is otherwise disabled.
    ChargeListHooks.ShowAbout();
}
