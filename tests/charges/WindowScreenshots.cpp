#include "ChargeWindowsFixture.h"
#include "access/dmAccess.h"
#include "charges/dmCharges.h"
#include "charges/fmCfgChargeEdit.h"
#include "charges/fmCfgChargeList.h"
#include "charges/fmCfgChargeNew.h"
#include "charges/fmChangeBondAmount.h"
#include "charges/fmChargeHistory.h"
#include "mastcfg/dmMastCfg.h"
#include "shell/ChargeListHooks.h"
#include "db/VhSQLDatabase.h"
#include "platform/ui/Dialogs.h"
#include "support/LoginCall.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Saves pictures of the charge windows on the site of the current folder, for
// looking at their layout; scripts/screenshots.sh runs it on a demo site with
// --gtest_also_run_disabled_tests and the folder in CHARGECFG_SCREENSHOTS.
void Save(QWidget& AWindow, const QString& AFolder, const char* AName) {
    AWindow.show();
    // Without a window manager on the virtual screen, maximising is left to the window itself.
    if (AWindow.isMaximized())
        AWindow.setGeometry(AWindow.screen()->availableGeometry());
    QTest::qWait(200);
    EXPECT_TRUE(AWindow.grab().save(QDir(AFolder).filePath(QLatin1String(AName) + QStringLiteral(".png"))));
}

// The edit window with a misspelt template and the spelling dialog open over it, as
// the screen shows them: the screen's picture of the edit window's place, nothing beside it.
void SaveSpellCheck(const QString& AFolder) {
    auto* memo = frmCfgChargeEdit->findChild<QPlainTextEdit*>(QStringLiteral("dbmChargeTemplateArrest"));
    memo->setPlainText(QStringLiteral("On the above date the defendant was found operating a motor vehcile "
                                      "in violaton of F.S. 316.193 with a BAC of 0.15."));
    TDialogScript script;
    script.OnShowModal([AFolder](QDialog& ADialog) {
        QTest::qWait(300);
        const QRect edit = frmCfgChargeEdit->frameGeometry();
        const QPixmap screen = ADialog.screen()->grabWindow(0, edit.x(), edit.y(), edit.width(), edit.height());
        EXPECT_TRUE(screen.save(QDir(AFolder).filePath(QStringLiteral("spell-check.png"))));
        ADialog.reject();
    });
    frmCfgChargeEdit->findChild<QPushButton*>(QStringLiteral("btnSpellCheck"))->click();
    dtmCharges->tblFSS_AFIS->Cancel();
}

// The edit window on a charge with a long description and a long violation type.
void SaveLongCharge(const QString& AFolder) {
    TVhMSQuery* charges = dtmCharges->tblFSS_AFIS;
    const QString key = charges->FieldByName(QStringLiteral("UNIQUEKEY"))->AsString();
    dtmCharges->dbCfg->ExecSQL(
        QStringLiteral("UPDATE FSS_AFIS SET FSDESC = :Description, FK_ViolationType = "
                       "(SELECT UniqueKey FROM CfgViolationTypes WHERE Description = 'CRIMINAL TRAFFIC') "
                       "WHERE UNIQUEKEY = :Key"),
        {{QStringLiteral("Description"),
          QStringLiteral("OPERATING A MOTOR VEHICLE WHILE LICENSE SUSPENDED OR REVOKED, THIRD OR SUBSEQUENT")},
         {QStringLiteral("Key"), key}});
    charges->Refresh();
    charges->Locate(QStringLiteral("UNIQUEKEY"), key);
    Save(*frmCfgChargeEdit, AFolder, "charge-edit-long");
    const QRect normal = frmCfgChargeEdit->geometry();
    frmCfgChargeEdit->showMaximized();
    Save(*frmCfgChargeEdit, AFolder, "charge-edit-maximised");
    frmCfgChargeEdit->showNormal();
    // Without a window manager nothing gives the window its former place back.
    frmCfgChargeEdit->setGeometry(normal);
    frmCfgChargeEdit->hide();
    frmCfgChargeEdit->show();
}

// The history of the charge whose description the long-charge picture changed, after a bond change too.
void SaveHistory(const QString& AFolder) {
    TVhMSQuery* charges = dtmCharges->tblFSS_AFIS;
    const int chargeNum = charges->FieldByName(QStringLiteral("ChargeNum"))->AsInteger();
    dtmCharges->dbCfg->ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET BONDAMT = 1500 WHERE ChargeNum = :ChargeNum"),
                               {{QStringLiteral("ChargeNum"), chargeNum}});
    TfrmChargeHistory history(*dtmCharges->dbCfg, chargeNum, charges->FieldByName(QStringLiteral("FSN"))->AsString(),
                              frmCfgChargeList);
    Save(history, AFolder, "charge-history");
}

TEST(WindowScreenshots, DISABLED_SavesEachChargeWindow) {
    const QString folder = qEnvironmentVariable("CHARGECFG_SCREENSHOTS");
    ASSERT_FALSE(folder.isEmpty()) << "CHARGECFG_SCREENSHOTS names the folder for the pictures";
    SetChargeListHooks();
    dtmAccess = new TdtmAccess;
    dtmMastCfg = new TdtmMastCfg;
    dtmCharges = new TdtmCharges;
    frmCfgChargeList = new TfrmCfgChargeList;
    frmCfgChargeEdit = new TfrmCfgChargeEdit;
    frmChangeBondAmount = new TfrmChangeBondAmount;

    // The demo administrator logs in at the list's first show, with a password of the test's own.
    const QString password = QStringLiteral("PICTURES-2026");
    SetPasswordAsAdministrator(*dtmAccess->dbEmpMast, QStringLiteral("ADMIN"), password);
    // The demo's first password must be changed at once; the pictures show the windows after the login.
    dtmAccess->dbEmpMast->ExecSQL(QStringLiteral("UPDATE Users SET PwdChangeNow = :Now WHERE UserName = 'ADMIN'"),
                                  {{QStringLiteral("Now"), false}});
    TDialogScript login;
    login.OnShowModal([&](QDialog& ADialog) {
        ADialog.findChild<QLineEdit*>(QStringLiteral("edtUserName"))->setText(QStringLiteral("ADMIN"));
        ADialog.findChild<QLineEdit*>(QStringLiteral("edtPassword"))->setText(password);
        QTest::qWait(200);
        EXPECT_TRUE(ADialog.grab().save(QDir(folder).filePath(QStringLiteral("login.png"))));
        ADialog.findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
    });
    Save(*frmCfgChargeList, folder, "charge-list");
    EXPECT_EQ(dtmAccess->UserName(), "ADMIN");
    frmCfgChargeList->resize(800, 600);
    Save(*frmCfgChargeList, folder, "charge-list-800x600");
    frmCfgChargeList->showMaximized();
    Save(*frmCfgChargeList, folder, "charge-list-maximised");
    frmCfgChargeList->showNormal();
    {
        TDialogScript preview;
        preview.OnShowModal([&](QDialog& ADialog) { Save(ADialog, folder, "summary-preview"); });
        frmCfgChargeList->findChild<QAction*>(QStringLiteral("Summary1"))->trigger();
    }
    dtmCharges->tblFSS_AFIS->MoveBy(3);
    Save(*frmCfgChargeEdit, folder, "charge-edit");
    frmCfgChargeEdit->hide();
    SaveLongCharge(folder);
    SaveSpellCheck(folder);
    frmCfgChargeEdit->hide();
    {
        TfrmCfgChargeNew dialog(frmCfgChargeList);
        dialog.SetAllowFreeText(false);
        Save(dialog, folder, "charge-new");
    }
    frmChangeBondAmount->show();
    for (const char* name : {"cbACL", "cbACD"}) {
        auto* box = frmChangeBondAmount->findChild<QComboBox*>(QLatin1String(name));
        box->setCurrentIndex(0);
        emit box->activated(0);
    }
    Save(*frmChangeBondAmount, folder, "bond-amount");
    auto* amount = frmChangeBondAmount->findChild<QLineEdit*>(QStringLiteral("edBondAmount"));
    amount->clear();
    QTest::keyClicks(amount, QStringLiteral("12,50"));
    Save(*frmChangeBondAmount, folder, "bond-amount-refused");
    frmChangeBondAmount->hide();
    frmCfgChargeEdit->show();
    auto* bond = frmCfgChargeEdit->findChild<QLineEdit*>(QStringLiteral("dbedBondAmt"));
    bond->selectAll();
    QTest::keyClicks(bond, QStringLiteral("1e9"));
    Save(*frmCfgChargeEdit, folder, "charge-edit-bond-refused");
    dtmCharges->tblFSS_AFIS->Cancel();
    frmCfgChargeEdit->hide();
    SaveHistory(folder);
    FreeChargeModulesAndWindows();
}

} // namespace
