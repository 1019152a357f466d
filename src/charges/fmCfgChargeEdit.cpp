/*
 * A dialog that edits the charge row currently selected in dtmCharges->tblFSS_AFIS, together with
 * that charge's UCR, NIBRS and category codes. BindControls ties every field control to
 * dtsFSS_AFIS and routes each change to DataChanged, which enables "Save so far" only while the
 * row is being edited or inserted. Each show that the program requests runs FormShow, which stores
 * the charge number in xiChargeNum and reopens the three detail datasets filtered on that number.
 * AddCode and DeleteCode write code rows straight to the database and then reload the affected
 * detail dataset. done() posts the row before the window closes, and every button action runs
 * through RunGuarded.
 */
#include "charges/fmCfgChargeEdit.h"

#include "ui_fmCfgChargeEdit.h"

#include "access/dmAccess.h"
#include "charges/dmCharges.h"
#include "charges/fmChargeHistory.h"
#include "charges/utChargeTextWords.h"
#include "config/VhConfigInfo.h"
#include "db/VhDBLib.h"
#include "db/VhSQLDatabase.h"
#include "db/VhUniqueID.h"
#include "mastcfg/dmMastCfg.h"
#include "platform/core/Errors.h"
#include "platform/os/OsServices.h"
#include "platform/spell/LiveSpell.h"
#include "platform/spell/SpellChecker.h"
#include "platform/spell/SpellDialog.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LookupDialog.h"
#include "platform/ui/TextInput.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QShowEvent>

// The single instance that the charge list shows modally for every view and add. It starts out
// null, and the list dereferences it, so it must be assigned before either of those buttons is
// used.
TfrmCfgChargeEdit* frmCfgChargeEdit = nullptr;

namespace {

// Matches the column alias that both selection statements in SelectionSQL use, so the lookup
// dialog in AddCode can find the text to show. Renaming one without the other breaks the lookup.
const QString kCodeDescription = QStringLiteral("Code Description");
// The lines the longest bond amount reason takes in its column.
constexpr int kReasonLines = 5;

// Shown by AddCode when the agency has no state. The check runs for every kind, not only the kinds
// whose statement uses the state.
const QString kAgencyIncomplete = QStringLiteral(
    "The configuration for your Agency is not complete.\r\n"
    "Please see your administrator to have the \"Primary Agency\"  \r\n"
    "configured correctly in the Master Configuration Utility.");
const QString kNoCodesLeft = QStringLiteral(
    "There are no codes available to select from.\r\n"
    "Please see your administrator to have your agency  \r\n"
    "configured correctly in the Master Configuration Utility.");

// The codes of a kind, of the agency's state where the kind has one, that the
// charge does not have yet.
QString SelectionSQL(int AKind) {
    switch (AKind) {
    // UCR and NIBRS codes share one choices table. The kind number itself is bound as TYPEID, so
    // ckUCR = 1 and ckNIBRS = 2 also serve as the stored type ids.
    case TfrmCfgChargeEdit::ckUCR:
    case TfrmCfgChargeEdit::ckNIBRS:
        return QStringLiteral("SELECT CODEID, CODE || ' - ' || DESCRIPTION AS \"Code Description\" "
                              "FROM CFGUCRNIBRSCHOICES WHERE STATE = :State AND TYPEID = :TypeID AND CODEID NOT IN "
                              "(SELECT CODEID FROM FSSUCRNIBRSXREF WHERE CHARGENUM = :ChargeNum AND TYPEID = :TypeID) "
                              "ORDER BY CODE");
    // Categories are the choices of one fixed group that are marked INCLUDE. This statement names
    // neither :State nor :TypeID, which is why AddCode binds every parameter through BindIfNamed.
    case TfrmCfgChargeEdit::ckCategory:
        return QStringLiteral("SELECT CHOICEID, LONGDESCR AS \"Code Description\" FROM CFGCHOICES "
                              "WHERE GROUPID = 32 AND INCLUDE = TRUE AND CHOICEID NOT IN "
                              "(SELECT CHOICEID FROM FSS_CATEGORY WHERE CHARGENUM = :ChargeNum) "
                              "ORDER BY \"Code Description\"");
    // Any other kind, such as 0 or 4, raises an exception before a query is opened.
    default:
        throw Exception(QStringLiteral("Invalid type: %1").arg(AKind));
    }
}

// Any kind other than a category is written to the UCR/NIBRS cross-reference, where TYPEID tells
// the two apart.
QString InsertSQL(int AKind) {
    if (AKind == TfrmCfgChargeEdit::ckCategory)
        return QStringLiteral("INSERT INTO FSS_CATEGORY (UNIQUEKEY, CHARGENUM, CHOICEID) "
                              "VALUES (:UniqueKey, :ChargeNum, :ChoiceID)");
    return QStringLiteral("INSERT INTO FSSUCRNIBRSXREF (UNIQUEKEY, CODEID, CHARGENUM, TYPEID) "
                          "VALUES (:UniqueKey, :CodeID, :ChargeNum, :TypeID)");
}

// Binds the values a statement names, leaving out those it does not name.
void BindIfNamed(TCustomDADataSet& AQuery, const char* AName, const QVariant& AValue) {
    // This lets one binding sequence serve statements with different parameters. For example, the
    // category insert receives UniqueKey, ChoiceID and ChargeNum, and the CodeID and TypeID
    // bindings are skipped.
    if (TParam* param = AQuery.FindParam(QLatin1String(AName)))
        param->SetValue(AValue);
}

} // namespace

TfrmCfgChargeEdit::TfrmCfgChargeEdit(QWidget* AOwner)
    : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmCfgChargeEdit>()),
      FSpellChecker(new TSpellChecker(this)) {
    // The generated widgets must exist before BindControls and ConnectButtons reach them through
    // ui.
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The window can be maximized because the code grids and the description columns stretch to
    // fill the extra room.
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    BindControls();
    ConnectButtons();
    AfterConstruction();
}

TfrmCfgChargeEdit::~TfrmCfgChargeEdit() = default;

// ---- construction ----

void TfrmCfgChargeEdit::BindControls() {
    // The list window's grid uses this same data source, so this dialog edits whichever row the
    // list has current.
    TDataSource* charge = dtmCharges->dtsFSS_AFIS;
    const struct {
        TDBEdit* Edit;
        const char* Field;
    } edits[] = {{ui->dbedRef_Num, "REF_NUM"},       {ui->dbedAON, "AON"},
                 {ui->dbedACL, "ACL"},               {ui->dbedACD, "ACD"},
                 {ui->edViolationCode, "ViolationCode"}, {ui->dbedCharge, "FCICCODEV"},
                 {ui->dbedDescription, "FSDESC"}};
    // Each edit is bound to its field and forced to upper case. Every text change re-checks
    // whether "Save so far" should be enabled.
    for (const auto& edit : edits) {
        edit.Edit->SetDataSource(charge);
        edit.Edit->SetDataField(QLatin1String(edit.Field));
        edit.Edit->SetCharCase(ecUpperCase);
        connect(edit.Edit, &QLineEdit::textChanged, this, &TfrmCfgChargeEdit::DataChanged);
    }
    ui->dbedBondAmt->SetDataSource(charge);
    ui->dbedBondAmt->SetDataField(QStringLiteral("BONDAMT"));
    // The bond box reports why it refuses a text in this label, and SaveCharge checks that refusal
    // before posting.
    ui->dbedBondAmt->SetReasonLabel(ui->lblBondAmtReason);
    ui->lblBondAmtReason->SetLines(kReasonLines);
    connect(ui->dbedBondAmt, &QLineEdit::textChanged, this, &TfrmCfgChargeEdit::DataChanged);
    const struct {
        TDBCheckBox* Box;
        const char* Field;
    } boxes[] = {{ui->dbcbJuv, "JUV"}, {ui->dbcbUCMOnly, "SHOWUCM"}, {ui->dbcbInactive, "INACTIVE"}};
    // The boxes react to clicked, which Qt emits only for user actions, so moving between rows
    // does not call DataChanged.
    for (const auto& box : boxes) {
        box.Box->SetDataSource(charge);
        box.Box->SetDataField(QLatin1String(box.Field));
        connect(box.Box, &QCheckBox::clicked, this, &TfrmCfgChargeEdit::DataChanged);
    }
    // JUV holds letters rather than a boolean. The list's btnAddClick seeds new rows with "N" to
    // match.
    ui->dbcbJuv->SetValueChecked(QStringLiteral("J"));
    ui->dbcbJuv->SetValueUnchecked(QStringLiteral("N"));

    // The row stores the UniqueKey of the violation type in FK_ViolationType, and the box shows
    // that type's Description. The event filter narrows the list while the box has focus.
    ui->dblcViolationType->SetDataSource(charge);
    ui->dblcViolationType->SetDataField(QStringLiteral("FK_ViolationType"));
    ui->dblcViolationType->SetListSource(dtmCharges->dsViolationTypes);
    ui->dblcViolationType->SetKeyField(QStringLiteral("UniqueKey"));
    ui->dblcViolationType->SetListField(QStringLiteral("Description"));
    ui->dblcViolationType->installEventFilter(this);

    ui->dbmChargeTemplateArrest->SetDataSource(charge);
    ui->dbmChargeTemplateArrest->SetDataField(QStringLiteral("CHARGE_TEMPLATE_ARREST"));
    // Checking as you type shares FSpellChecker with the spell-check button, so both use the
    // settings that ConfigureSpellChecker applies on each show.
    new TLiveSpell(ui->dbmChargeTemplateArrest, FSpellChecker);
    // Read once per window, when suggestions are first wanted: the texts change
    // little while it is in use, and reading them all takes a moment.
    FSpellChecker->SetUsedWordsSource([] {
        // The busy cursor lasts only for the read, since it is released when the lambda returns.
        TBusyCursor busy;
        return ReadChargeTextWords(*dtmCharges->dbCfg);
    });

    // Each grid shows one of the three detail datasets that FormShow reopens for the current
    // charge.
    ui->dbgrUCRChoices->SetDataSource(dtmCharges->dsFssUcrXref);
    ui->dbgrUCRChoices->SetColumns({{QStringLiteral("UcrCode"), 8, QStringLiteral("Code")},
                                    {QStringLiteral("UcrDescription"), 40, QStringLiteral("Description")}});
    ui->dbgrNibrsChoices->SetDataSource(dtmCharges->dsFssNibrsXref);
    ui->dbgrNibrsChoices->SetColumns({{QStringLiteral("NibrsCode"), 8, QStringLiteral("Code")},
                                      {QStringLiteral("NibrsDescription"), 40, QStringLiteral("Description")}});
    ui->dbgrJailChoices->SetDataSource(dtmCharges->dsFSS_Category);
    ui->dbgrJailChoices->SetColumns({{QStringLiteral("ChoiceDescription"), 40, QStringLiteral("Description")}});
    // The descriptions take the room a larger window gives the grids.
    ui->dbgrUCRChoices->SetStretchColumn(1);
    ui->dbgrNibrsChoices->SetStretchColumn(1);
    ui->dbgrJailChoices->SetStretchColumn(0);

    // Without mouse tracking, MouseMove arrives only while a button is held, so the tooltip for
    // cut-off text would rarely update.
    ui->dbedDescription->setMouseTracking(true);
    ui->dbedDescription->installEventFilter(this);
}

void TfrmCfgChargeEdit::ConnectButtons() {
    // Each button action runs through RunGuarded, the same wrapper that showEvent and eventFilter
    // use, so an exception from an action such as SaveCharge is handled there rather than leaving
    // the slot.
    auto on = [this](QPushButton* AButton, std::function<void()> AAction) {
        connect(AButton, &QPushButton::clicked, this, [this, AAction] { RunGuarded(AAction); });
    };
    on(ui->btnSaveSoFar, [this] { SaveCharge(); });
    on(ui->bbAddUcrCode, [this] { AddCode(ckUCR); });
    on(ui->bbAddNibrsCode, [this] { AddCode(ckNIBRS); });
    on(ui->bbAddCategory, [this] { AddCode(ckCategory); });
    on(ui->bbDeleteUcrCode, [this] { DeleteCode(dtmCharges->tblFssUcrXref); });
    on(ui->bbDeleteNibrsCode, [this] { DeleteCode(dtmCharges->tblFssNibrsXref); });
    on(ui->bbDeleteCategory, [this] { DeleteCode(dtmCharges->tblFSS_Category); });
    on(ui->btnSpellCheck, [this] { btnSpellCheckClick(); });
    // The History button is created in code and placed just left of "Save so far" at the same
    // minimum size. Turning autoDefault off keeps it from becoming the Enter button when it has
    // focus.
    auto* history = new QPushButton(QStringLiteral("&History"), ui->pnlBottom);
    history->setObjectName(QStringLiteral("btnHistory"));
    history->setMinimumSize(ui->btnSaveSoFar->minimumSize());
    history->setAutoDefault(false);
    ui->layBottom->insertWidget(ui->layBottom->indexOf(ui->btnSaveSoFar), history);
    on(history, [this] { btnHistoryClick(); });
    // Close goes through accept, and so through done(), which means closing posts the row.
    connect(ui->bbClose, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- showing and closing ----

void TfrmCfgChargeEdit::showEvent(QShowEvent* AEvent) {
    TBvlThemeForm::showEvent(AEvent);
    // Spontaneous shows come from the window system, for example when the window is restored. Only
    // shows the program requests reload the charge, so each ShowModal from the list picks up that
    // list's current row.
    if (AEvent->spontaneous())
        return;
    RunGuarded(this, &TfrmCfgChargeEdit::FormShow);
}

void TfrmCfgChargeEdit::FormShow() {
    TVhMSQuery* charge = dtmCharges->tblFSS_AFIS;
    const QString number = charge->FieldByName(QStringLiteral("FSN"))->AsString();
    setWindowTitle(QStringLiteral("Edit Charge # ") + number);
    ui->lblFSN->setText(number);
    // Cached for AddCode, the history window and the detail filters. It is read again on every
    // show because the dialog is reused for different charges.
    xiChargeNum = charge->FieldByName(QStringLiteral("ChargeNum"))->AsInteger();
    // The order is set before the reopen so that the first read already comes back sorted.
    SetOrderBy({dtmCharges->tblFssNibrsXref, dtmCharges->tblFssUcrXref}, QStringLiteral("CODE"));
    SetOrderBy(dtmCharges->tblFSS_Category, QStringLiteral("CHOICEDESCRIPTION"));
    const TArrayOfTCustomDADataSet details{dtmCharges->tblFssUcrXref, dtmCharges->tblFssNibrsXref,
                                           dtmCharges->tblFSS_Category};
    // Every detail dataset is filtered on CHARGENUM with this charge's number. AddCode later
    // reopens them with this same value.
    ReopenWithParams(details, QStringLiteral("CHARGENUM"), xiChargeNum);
    for (TCustomDADataSet* detail : details)
        detail->First();
    // Long texts show from their beginning, as they read.
    for (TDBEdit* edit : findChildren<TDBEdit*>())
        edit->setCursorPosition(0);
    ui->dbedRef_Num->setFocus();
    // The setting is read on every show, so a change made in the master configuration takes effect
    // the next time the window opens.
    TVhMSQuery* isNibrs = dtmMastCfg->qryIsNIBRS;
    isNibrs->Open();
    const bool useNibrs = isNibrs->FieldByName(QStringLiteral("UseNIBRS"))->AsBoolean();
    isNibrs->Close();
    ui->pgcCodes->setCurrentWidget(useNibrs ? ui->tsNIBRS : ui->tsUCR);
    ConfigureSpellChecker();
    // The violation types must be open before sizeHint is measured, so the width covers every
    // type. At this point no Include filter is in force yet.
    dtmCharges->qryViolationTypes->Open();
    // Wide enough for every type's whole name, also while the list is filtered.
    ui->dblcViolationType->setMinimumWidth(ui->dblcViolationType->sizeHint().width());
    // A row that btnAddClick has just appended and posted is in browse state, so "Save so far"
    // starts disabled.
    DataChanged();
}

// QDialog's reject also calls done, so Escape and the title-bar close post the edits as well. The
// base done runs only after a successful save.
void TfrmCfgChargeEdit::done(int AResult) {
    try {
        SaveCharge();
    } catch (const std::exception& error) {
        HandleException(error);
        return;
    }
    TBvlThemeForm::done(AResult);
}

// ---- the charge row ----

void TfrmCfgChargeEdit::DataChanged() {
    const TDataSetState state = dtmCharges->dtsFSS_AFIS->State();
    // The button is enabled only in dsEdit or dsInsert, because in any other state there is
    // nothing to post.
    ui->btnSaveSoFar->setEnabled(state == dsEdit || state == dsInsert);
}

void TfrmCfgChargeEdit::SaveCharge() {
    // The row holds the last amount that was one, not the text the box shows.
    if (ui->dbedBondAmt->Refused()) {
        ui->dbedBondAmt->setFocus();
        throw EDBEditError(QStringLiteral("The bond amount \"%1\" cannot be saved.\r\n%2")
                               .arg(ui->dbedBondAmt->text(), ui->dbedBondAmt->Reason()));
    }
    TVhMSQuery* charge = dtmCharges->tblFSS_AFIS;
    // In browse state there is nothing pending, and Post is skipped.
    if (charge->State() == dsEdit || charge->State() == dsInsert)
        charge->Post();
    // After a successful post the row is back in browse state, so "Save so far" turns off.
    DataChanged();
}

// ---- spelling ----

void TfrmCfgChargeEdit::ConfigureSpellChecker() {
    // The spelling files live beside the site configuration file, shared by every workstation.
    const QDir folder = QFileInfo(dtmCharges->VhConfigInfo->VarnholtIni()).absoluteDir();
    // Until somebody logs in, the files belong to the account the program runs under.
    QString user = dtmAccess ? dtmAccess->UserName() : QString();
    // The account's logon name is used when dtmAccess is null or returns no name.
    if (user.isEmpty())
        user = os::LogonUserName();
    TSpellSettings settings;
    settings.ConfigFile = folder.filePath(QStringLiteral("spell.cfg"));
    settings.ConfigID = user;
    settings.DictionaryFolder = folder.path();
    // Each user gets a separate learning file in the shared folder, while the settings file and
    // the dictionaries are common to all users.
    settings.LearningFile = folder.filePath(SafeFileNamePart(user) + QStringLiteral("_sp.adl"));
    FSpellChecker->Configure(settings);
}

void TfrmCfgChargeEdit::btnSpellCheckClick() {
    TDBMemo* editor = ui->dbmChargeTemplateArrest;
    // A read-only memo is not checked, since corrections could not be written to it.
    if (editor->isReadOnly())
        return;
    TVhMSQuery* charge = dtmCharges->tblFSS_AFIS;
    // The row is put into edit state so that corrections reach the field and are posted later by
    // SaveCharge or done.
    if (charge->State() != dsEdit && charge->State() != dsInsert)
        charge->Edit();
    CheckSpelling(editor, FSpellChecker);
}

void TfrmCfgChargeEdit::btnHistoryClick() {
    // The history window gets the connection, the charge number and the displayed FSN for its
    // caption. It is destroyed when this handler returns.
    TfrmChargeHistory window(*dtmCharges->dbCfg, xiChargeNum, ui->lblFSN->text(), this);
    TDialogs::ShowModal(window);
}

// ---- codes and categories ----

void TfrmCfgChargeEdit::AddCode(int AKind) {
    TMSQuery query;
    query.SetConnection(dtmCharges->dbCfg);
    // The state is required even for categories, whose statement does not use it.
    const QString state = GetAgencyInfo(QStringLiteral("STATE"));
    if (state.isEmpty()) {
        TDialogs::MessageDlg(kAgencyIncomplete, mtWarning, mbOK);
        return;
    }
    query.SetSQL(SelectionSQL(AKind));
    BindIfNamed(query, "State", state);
    BindIfNamed(query, "TypeID", AKind);
    BindIfNamed(query, "ChargeNum", xiChargeNum);
    query.Open();
    // This covers both a charge that already has every code of the kind and a kind that has no
    // configured choices.
    if (query.IsEmpty()) {
        TDialogs::MessageDlg(kNoCodesLeft, mtWarning, mbOK);
        return;
    }
    TDataSource lookupSource;
    lookupSource.SetDataSet(&query);
    {
        // The dialog is scoped so that it is gone before the query is closed and reused for the
        // insert.
        TLookupDialog dbcbdlgUCRNIBRSCodes(&lookupSource, kCodeDescription, this);
        dbcbdlgUCRNIBRSCodes.setFont(font());
        bCodeSelected = TDialogs::ShowModal(dbcbdlgUCRNIBRSCodes) == QDialog::Accepted;
    }
    if (!bCodeSelected)
        return;
    // The lookup dialog moves the query through lookupSource, so the current row is the one
    // chosen. Field 0 is CODEID or CHOICEID, depending on the statement.
    const QVariant chosen = query.Fields(0)->Value();
    if (chosen.isNull() || chosen.toString().isEmpty())
        return;
    // The data source is detached before the query is closed and its SQL is replaced.
    lookupSource.SetDataSet(nullptr);
    query.Close();
    query.SetSQL(InsertSQL(AKind));
    BindIfNamed(query, "UniqueKey", NewUniqueKey());
    BindIfNamed(query, "CodeID", chosen);
    BindIfNamed(query, "ChoiceID", chosen);
    BindIfNamed(query, "ChargeNum", xiChargeNum);
    BindIfNamed(query, "TypeID", AKind);
    // The insert is written to the database at once, with no post step. The detail dataset does
    // not see the new row until it is reopened.
    query.ExecSQL();
    TVhMSQuery* detail = AKind == ckUCR     ? dtmCharges->tblFssUcrXref
                         : AKind == ckNIBRS ? dtmCharges->tblFssNibrsXref
                                            : dtmCharges->tblFSS_Category;
    // Reopening re-reads the dataset with the CHARGENUM parameter that FormShow set, which brings
    // in the new code.
    detail->Close();
    detail->Open();
    detail->First();
    DataChanged();
}

void TfrmCfgChargeEdit::DeleteCode(TCustomDADataSet* ADataSet) {
    // An empty grid has no current code to delete, so nothing is asked.
    if (ADataSet->IsEmpty())
        return;
    if (TDialogs::MessageDlg(QStringLiteral("Delete this code?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    try {
        ADataSet->Delete();
    } catch (const std::exception&) {
        // A code that cannot go is simply shown again as the database holds it.
        RefreshKeepingPosition(ADataSet);
    }
    // After a delete or a refresh, the grid is moved to its first remaining code.
    if (!ADataSet->IsEmpty())
        ADataSet->First();
}

// ---- controls ----

bool TfrmCfgChargeEdit::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Moving the mouse over the description re-checks whether its text fits.
    if (AWatched == ui->dbedDescription && AEvent->type() == QEvent::MouseMove) {
        UpdateTruncatedHint(ui->dbedDescription);
    } else if (AWatched == ui->dblcViolationType &&
               (AEvent->type() == QEvent::FocusIn || AEvent->type() == QEvent::FocusOut)) {
        // The list's own popup takes the focus for a moment; that is not leaving the box.
        if (static_cast<QFocusEvent*>(AEvent)->reason() != Qt::PopupFocusReason) {
            if (AEvent->type() == QEvent::FocusIn)
                RunGuarded(this, &TfrmCfgChargeEdit::dblcViolationTypeEnter);
            else
                RunGuarded(this, &TfrmCfgChargeEdit::dblcViolationTypeExit);
        }
    }
    // The filter never consumes an event, so the watched controls still receive everything.
    return TBvlThemeForm::eventFilter(AWatched, AEvent);
}

void TfrmCfgChargeEdit::UpdateTruncatedHint(QLineEdit* AEdit) {
    const QString text = AEdit->text();
    // For example, a text 230 px wide in a box with 200 px of content sets the full text as the
    // tooltip. A text that fits clears the tooltip, so nothing pops up.
    const bool cutShort = AEdit->fontMetrics().horizontalAdvance(text) >= AEdit->contentsRect().width();
    AEdit->setToolTip(cutShort ? text : QString());
}

void TfrmCfgChargeEdit::dblcViolationTypeEnter() {
    // While the box has focus, only the types marked Include can be chosen.
    dtmCharges->qryViolationTypes->SetFilter(
        [](TCustomDADataSet* DataSet) { return DataSet->FieldByName(QStringLiteral("Include"))->AsBoolean(); });
}

void TfrmCfgChargeEdit::dblcViolationTypeExit() {
    // The filter is cleared so that the box can find the description of any type a row holds,
    // including types that are no longer marked Include.
    dtmCharges->qryViolationTypes->SetFilter({});
}
