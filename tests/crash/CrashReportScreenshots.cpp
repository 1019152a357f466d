#include "platform/core/Errors.h"
#include "platform/crash/CrashReportDialog.h"
#include "platform/crash/ErrorCapture.h"
#include "platform/crash/ReportText.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace crashtest {

[[gnu::noinline]] void PostCharge() {
    throw EDatabaseError(TDbErrorKind::ValueTooLong, QStringLiteral("The description is too long for its column."),
                         QStringLiteral("value too long for type character varying(255)"));
}

} // namespace crashtest

namespace {

// Saves pictures of the error report dialog as it opens and with its details open, for the
// second error of a run; scripts/screenshots.sh runs it with the folder in CHARGECFG_SCREENSHOTS.
TEST(CrashReportScreenshots, DISABLED_SavesTheReportDialogWithItsDetails) {
    const QString folder = qEnvironmentVariable("CHARGECFG_SCREENSHOTS");
    ASSERT_FALSE(folder.isEmpty()) << "CHARGECFG_SCREENSHOTS names the folder for the pictures";
    crash::TErrorInfo error;
    try {
        crashtest::PostCharge();
    } catch (const std::exception& caught) {
        error = crash::CaptureError(caught);
    }
    const crash::TReportOptions options;
    const QString report = crash::BuildReportText(error, options, {"VHUserName=UNKNOWN", "VHAgencyName=UNKNOWN"});
    crash::TCrashReportDialog dialog(error, options, report, 2);
    dialog.show();
    QTest::qWait(200);
    EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(QStringLiteral("crash-report-dialog-opened.png"))));
    dialog.findChild<QPushButton*>(QStringLiteral("btnDetails"))->click();
    QTest::qWait(200);
    EXPECT_TRUE(dialog.grab().save(QDir(folder).filePath(QStringLiteral("crash-report-dialog.png"))));
}

} // namespace
