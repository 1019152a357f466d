/*
 * Sets BONDAMT on every FSS_AFIS row that matches one ACD and one ACL value, each chosen from a
 * list that is refilled on every show with the distinct values the table holds. Choosing in either
 * list clears the last result, rechecks Apply and recounts the matching rows. Typing an amount
 * only rechecks Apply and its reason label, since the counts do not depend on it. Apply runs one
 * update, reports the rows it changed and recounts, so the summary then shows the new amount. An
 * event filter on each list's popup tracks whether a list is open, so that Esc closes only the
 * list.
 */
#include "charges/fmChangeBondAmount.h"

#include "ui_fmChangeBondAmount.h"

#include "charges/dmCharges.h"
#include "db/VhDBLib.h"
#include "db/VhSQLDatabase.h"
#include "platform/core/Errors.h"
#include "platform/dac/MSQuery.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/TextInput.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QShowEvent>

TfrmChangeBondAmount* frmChangeBondAmount = nullptr;

namespace {

// The shared tail of the three queries in UpdateMatches; the value list built there holds ACD then
// ACL, in the order of these placeholders.
const QString kLevelAndDegree = QStringLiteral(" from FSS_AFIS where ACD = :ACD and ACL = :ACL");

} // namespace

TfrmChangeBondAmount::TfrmChangeBondAmount(QWidget* AOwner)
    : TBvlThemeForm(AOwner), ui(std::make_unique<Ui::TfrmChangeBondAmount>()) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QComboBox* box : {ui->cbACL, ui->cbACD}) {
        connect(box, &QComboBox::activated, this, Guarded(this, &TfrmChangeBondAmount::cbSelect));
        // The list's popup shows and hides with the list.
        box->view()->window()->installEventFilter(this);
    }
    MarkAsInputReason(ui->lblBondAmountReason);
    connect(ui->edBondAmount, &QLineEdit::textChanged, this, &TfrmChangeBondAmount::edBondAmountChange);
    connect(ui->btnApply, &QPushButton::clicked, this, Guarded(this, &TfrmChangeBondAmount::btnApplyClick));
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    CenterOnScreen();
    AfterConstruction();
}

TfrmChangeBondAmount::~TfrmChangeBondAmount() = default;

void TfrmChangeBondAmount::showEvent(QShowEvent* AEvent) {
    TBvlThemeForm::showEvent(AEvent);
    // A spontaneous show comes from the window system, as on a restore, so the lists and result
    // are reset only when the program itself shows the window.
    if (!AEvent->spontaneous())
        RunGuarded(this, &TfrmChangeBondAmount::FormShow);
}

// The lists are filled before the checks, because filling leaves neither list chosen, which
// disables Apply and clears the match count.
void TfrmChangeBondAmount::FormShow() {
    FAmountEdited = false;
    ui->lblResult->clear();
    FillDistinctValues(QStringLiteral("ACD"), QStringLiteral("FSS_AFIS"), ui->cbACD);
    FillDistinctValues(QStringLiteral("ACL"), QStringLiteral("FSS_AFIS"), ui->cbACL);
    UpdateApplyEnabled();
    UpdateMatches();
    FDroppedDown = false;
}

// The names are joined into the SQL text unquoted, so they come only from this file's own calls.
// Values with empty text are left out. No item is chosen afterwards, so the user must pick a level
// and a degree before Apply enables.
void TfrmChangeBondAmount::FillDistinctValues(const QString& AColumn, const QString& ATable, QComboBox* AList) {
    AList->clear();
    TMSQuery query;
    query.SetConnection(dtmCharges->dbCfg);
    query.SetSQL(QStringLiteral("select distinct %1 from %2 order by %1").arg(AColumn, ATable));
    query.Open();
    for (; !query.Eof(); query.Next()) {
        const QString value = query.Fields(0)->AsString();
        if (!value.isEmpty())
            AList->addItem(value);
    }
    AList->setCurrentIndex(-1);
}

// Connected to activated, which fires only on a choice by the user, so the refill in FormShow does
// not reach it.
void TfrmChangeBondAmount::cbSelect() {
    ui->lblResult->clear();
    UpdateApplyEnabled();
    UpdateMatches();
}

void TfrmChangeBondAmount::edBondAmountChange() {
    FAmountEdited = true;
    ui->lblResult->clear();
    UpdateApplyEnabled();
}

TMoneyInput TfrmChangeBondAmount::BondAmount() const {
    TMoneyInput amount = ParseMoney(ui->edBondAmount->text());
    if (amount.Kind == TMoneyInput::Empty)
        amount.Reason = MoneyRequiredReason();
    return amount;
}

void TfrmChangeBondAmount::UpdateApplyEnabled() {
    const TMoneyInput amount = BondAmount();
    // An empty box is told about only once the user has typed in it.
    ui->lblBondAmountReason->setText(amount.Kind == TMoneyInput::Empty && !FAmountEdited ? QString()
                                                                                         : amount.Reason);
    // Apply needs a choice in both lists and a valid amount; an empty box counts as not valid.
    ui->btnApply->setEnabled(ui->cbACD->currentIndex() >= 0 && ui->cbACL->currentIndex() >= 0 &&
                             amount.Kind == TMoneyInput::Valid);
}

void TfrmChangeBondAmount::UpdateMatches() {
    if (ui->cbACD->currentIndex() < 0 || ui->cbACL->currentIndex() < 0) {
        ui->lblMatches->clear();
        return;
    }
    const QVariantList levelAndDegree{ui->cbACD->currentText(), ui->cbACL->currentText()};
    auto value = [&](const char* ASelect) {
        return GetSQLValue(dtmCharges->dbCfg, QLatin1String(ASelect) + kLevelAndDegree, levelAndDegree);
    };
    // For n of 0 or 1 there is no suffix: "0 records found", "1 record found".
    const int n = value("select count(*) as RecCount").toInt();
    QString suffix;
    if (n >= 2) {
        // Like other SQL counts of distinct values, nulls are not counted, so d is 0 when no
        // matching charge has an amount, giving ", 0 distinct values".
        const int d = value("select count(distinct BONDAMT) as DistinctCount").toInt();
        // With one distinct amount, "distinct" also lists the charges without one.
        if (d == 1)
            suffix = QStringLiteral(", %1 distinct value: $%2")
                         .arg(d)
                         .arg(MoneyDisplayText(value("select max(BONDAMT) as BONDAMT")));
        else
            suffix = QStringLiteral(", %1 distinct values").arg(d);
    }
    ui->lblMatches->setText((n == 1 ? QStringLiteral("%1 record found%2") : QStringLiteral("%1 records found%2"))
                                .arg(n)
                                .arg(suffix));
}

void TfrmChangeBondAmount::btnApplyClick() {
    const TMoneyInput amount = BondAmount();
    // This repeats the check that enables Apply; an invalid amount throws before any row is
    // touched.
    if (amount.Kind != TMoneyInput::Valid)
        throw EDBEditError(amount.Reason);
    TMSQuery update;
    update.SetConnection(dtmCharges->dbCfg);
    update.SetSQL(QStringLiteral("update FSS_AFIS set BONDAMT = :BondAmt where ACD = :ACD and ACL = :ACL"));
    update.ParamByName(QStringLiteral("BondAmt"))->SetValue(MoneyValue(amount.Cents));
    update.ParamByName(QStringLiteral("ACD"))->SetValue(ui->cbACD->currentText());
    update.ParamByName(QStringLiteral("ACL"))->SetValue(ui->cbACL->currentText());
    // Every row with both values is set, including rows that already hold this amount.
    update.ExecSQL();
    // With 0 rows changed the plural form is used: "The bond amounts of 0 charges were set to
    // ...".
    const qint64 changed = update.RowsAffected();
    const QString newAmount = QStringLiteral("$") + MoneyDisplayText(MoneyValue(amount.Cents));
    ui->lblResult->setText(changed == 1
                               ? QStringLiteral("The bond amount of 1 charge was set to %1.").arg(newAmount)
                               : QStringLiteral("The bond amounts of %1 charges were set to %2.")
                                     .arg(changed)
                                     .arg(newAmount));
    // Recounting after the update makes the summary show one distinct value, the new amount, when
    // a non-empty amount was set.
    UpdateMatches();
}

bool TfrmChangeBondAmount::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // The filter is installed only on the two list popups, so a Show or Hide here means a list
    // opened or closed.
    if (AEvent->type() == QEvent::Show)
        FDroppedDown = true;
    else if (AEvent->type() == QEvent::Hide)
        FDroppedDown = false;
    // The event is passed on, never consumed, so the popups show and hide as usual.
    return TBvlThemeForm::eventFilter(AWatched, AEvent);
}

void TfrmChangeBondAmount::keyPressEvent(QKeyEvent* AEvent) {
    // An open list takes Esc for itself: only the list closes.
    if (AEvent->key() == Qt::Key_Escape && FDroppedDown)
        return;
    TBvlThemeForm::keyPressEvent(AEvent);
}
