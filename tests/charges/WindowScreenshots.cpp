#include "ChargeWindowsFixture.h"
#include "access/dmAccess.h"
#include "charges/dmCharges.h"
#include "charges/fmCfgChargeEdit.h"
#include "charges/fmCfgChargeList.h"
#include "charges/fmCfgChargeNew.h"
#include "charges/fmChangeBondAmount.h"
#include "mastcfg/dmMastCfg.h"

#include <QComboBox>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Saves pictures of the charge windows on the site of the current folder, for
// looking at their layout; scripts/screenshots.sh runs it on a demo site with
// --gtest_also_run_disabled_tests and the folder in CHARGECFG_SCREENSHOTS.
void Save(QWidget& AWindow, const QString& AFolder, const char* AName) {
    AWindow.show();
    QTest::qWait(200);
    EXPECT_TRUE(AWindow.grab().save(QDir(AFolder).filePath(QLatin1String(AName) + QStringLiteral(".png"))));
}

TEST(WindowScreenshots, DISABLED_SavesEachChargeWindow) {
    const QString folder = qEnvironmentVariable("CHARGECFG_SCREENSHOTS");
    ASSERT_FALSE(folder.isEmpty()) << "CHARGECFG_SCREENSHOTS names the folder for the pictures";
    dtmAccess = new TdtmAccess;
    dtmMastCfg = new TdtmMastCfg;
    dtmCharges = new TdtmCharges;
    frmCfgChargeList = new TfrmCfgChargeList;
    frmCfgChargeEdit = new TfrmCfgChargeEdit;
    frmChangeBondAmount = new TfrmChangeBondAmount;

    Save(*frmCfgChargeList, folder, "charge-list");
    dtmCharges->tblFSS_AFIS->MoveBy(3);
    Save(*frmCfgChargeEdit, folder, "charge-edit");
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
    FreeChargeModulesAndWindows();
}

} // namespace
