#include "CrashReporterFixture.h"

#include "platform/crash/ReportPackage.h"

namespace {

const QDateTime When(QDate(2026, 12, 14), QTime(1, 23, 45));

TEST(CrashReportPackage, TheArchiveIsNamedAfterTheProgramAndTheTimeWhenAsked) {
    EXPECT_EQ(crash::ArchiveFileName("chargecfg", When, true), "chargecfg_2026-12-14_01-23-45.zip");
    EXPECT_EQ(crash::ArchiveFileName("chargecfg", When, false), "chargecfg.zip");
}

TEST(CrashReportPackage, AKeptReportIsNeverReplacedByTheNext) {
    TestDir dir;
    crash::TReportOptions options;
    options.KeepFolder = dir.file("reports/kept");
    options.DateInArchiveName = false;
    const QString first = crash::KeepReport(options, "chargecfg", When, {{"report.txt", "one"}}, WritePlainArchive);
    const QString second = crash::KeepReport(options, "chargecfg", When, {{"report.txt", "two"}}, WritePlainArchive);
    EXPECT_EQ(first, dir.file("reports/kept/chargecfg.zip"));
    EXPECT_EQ(second, dir.file("reports/kept/chargecfg_2.zip"));
    EXPECT_EQ(FileBytes(first), "== report.txt ==\none\n");
    EXPECT_EQ(FileBytes(second), "== report.txt ==\ntwo\n");
    EXPECT_EQ(crash::KeptReports(options.KeepFolder), QStringList({first, second}));
}

TEST(CrashReportPackage, AFolderThatCannotBeMadeIsAnError) {
    TestDir dir;
    crash::TReportOptions options;
    options.KeepFolder = dir.write("occupied", "a file, not a folder") + "/reports";
    EXPECT_THROW(crash::KeepReport(options, "chargecfg", When, {{"report.txt", "one"}}, WritePlainArchive), Exception);
}

TEST(CrashReportPackage, ASenderThatFailsOrThrowsLeavesTheArchive) {
    TestDir dir;
    const QString archive = dir.write("chargecfg.zip", "archive");
    const crash::TSendResult failed = crash::SendKeptReport(
        {}, archive, [](const crash::TSendSettings&, const QString&, const crash::TSendProgress&) {
            return crash::TSendResult{false, QStringLiteral("The receiver refused it.")};
        });
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Error, "The receiver refused it.");
    const crash::TSendResult thrown = crash::SendKeptReport(
        {}, archive, [](const crash::TSendSettings&, const QString&, const crash::TSendProgress&) -> crash::TSendResult {
            throw Exception(QStringLiteral("No route to the receiver."));
        });
    EXPECT_FALSE(thrown.Ok);
    EXPECT_EQ(thrown.Error, "No route to the receiver.");
    EXPECT_TRUE(QFileInfo::exists(archive));
    const crash::TSendResult sent = crash::SendKeptReport(
        {}, archive, [](const crash::TSendSettings&, const QString&, const crash::TSendProgress&) {
            return crash::TSendResult{true, {}};
        });
    EXPECT_TRUE(sent.Ok);
    EXPECT_FALSE(QFileInfo::exists(archive));
}

} // namespace
