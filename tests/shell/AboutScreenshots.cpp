#include "access/dmAccess.h"
#include "charges/dmCharges.h"
#include "db/VhSQLDatabase.h"
#include "mastcfg/dmMastCfg.h"
#include "shell/fmAbout.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void Save(QWidget& AWindow, const QString& AFolder, const char* AName) {
    QTest::qWait(200);
    EXPECT_TRUE(AWindow.grab().save(QDir(AFolder).filePath(QLatin1String(AName) + QStringLiteral(".png"))));
}

// Saves pictures of the about box and its module list on the site of the current
// folder; scripts/screenshots.sh runs it with the folder in CHARGECFG_SCREENSHOTS.
TEST(AboutScreenshots, DISABLED_SavesBothPagesOfTheAboutBox) {
    const QString folder = qEnvironmentVariable("CHARGECFG_SCREENSHOTS");
    ASSERT_FALSE(folder.isEmpty()) << "CHARGECFG_SCREENSHOTS names the folder for the pictures";
    dtmAccess = new TdtmAccess;
    dtmMastCfg = new TdtmMastCfg;
    dtmCharges = new TdtmCharges;
    dtmCharges->dbCfg->Open();
    {
        TfrmAbout form;
        form.show();
        Save(form, folder, "about");
        form.findChild<QPushButton*>(QStringLiteral("btnFileVersions"))->click();
        Save(form, folder, "about-file-versions");
    }
    delete dtmCharges;
    delete dtmMastCfg;
    delete dtmAccess;
    dtmCharges = nullptr;
    dtmMastCfg = nullptr;
    dtmAccess = nullptr;
}

} // namespace
