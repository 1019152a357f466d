#include "CrashReporterFixture.h"

#include "platform/crash/ReportPackage.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

const QDateTime When(QDate(2026, 12, 14), QTime(1, 23, 45));

// A stand-in for the desktop's mail program: it records its arguments and
// reads the attachment, as a mail program does once its new mail opens. The
// record appears whole, so a test may wait for it.
const QByteArray StandInMailProgram = R"(#!/bin/sh
PATH=/usr/bin:/bin
out="${0%/bin/xdg-email}/mail"
mkdir -p "$out"
printf '%s\n' "$@" > "$out/arguments.tmp"
while [ $# -gt 1 ]; do
    if [ "$1" = --attach ]; then cp "$2" "$out/attachment"; fi
    shift
done
mv "$out/arguments.tmp" "$out/arguments"
)";

// Puts AFolder alone on PATH while it lives, so that no mail program of the
// user's is ever started.
class TSearchPath {
public:
    explicit TSearchPath(const QString& AFolder) : FSaved(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(AFolder)); }
    ~TSearchPath() { qputenv("PATH", FSaved); }
    TSearchPath(const TSearchPath&) = delete;
    TSearchPath& operator=(const TSearchPath&) = delete;

private:
    QByteArray FSaved;
};

crash::TSendSettings MailProgramSettings() {
    crash::TSendSettings settings;
    settings.Kind = crash::TSendKind::MailShell;
    settings.Mail.Recipients = {QStringLiteral("support@example.org")};
    settings.Mail.Subject = QStringLiteral("Technical support from: chargecfg");
    settings.Mail.Message = QStringLiteral("See the attached report.");
    return settings;
}

crash::TSendResult SendThroughTheRealSender(const QString& AArchivePath) {
    return crash::SendKeptReport(MailProgramSettings(), AArchivePath,
                                 [](const crash::TSendSettings& ASettings, const QString& APath,
                                    const crash::TSendProgress& AProgress) {
                                     return crash::SendReport(ASettings, APath, AProgress);
                                 });
}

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

TEST(CrashReportPackage, TheMailProgramsAttachmentStaysAfterTheSendingAndIsNotOfferedAgain) {
    TestDir dir;
    const QString program = dir.write("bin/xdg-email", StandInMailProgram);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const TSearchPath path(dir.file("bin"));
    const QString archive = dir.write("kept/chargecfg.zip", "the archive");

    const crash::TSendResult result = SendThroughTheRealSender(archive);

    const QString attachment = dir.file("kept/Mailed/chargecfg.zip");
    EXPECT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_EQ(result.Notice, "The error report waits in a new mail of the mail program to be sent. Its attachment "
                             "stays in " + attachment + "; delete it once the mail is sent.");
    EXPECT_EQ(FileBytes(attachment), "the archive");
    EXPECT_FALSE(QFileInfo::exists(archive));
    EXPECT_EQ(crash::KeptReports(dir.file("kept")), QStringList());

    const QString arguments = dir.file("mail/arguments");
    const QDeadlineTimer deadline(30000);
    while (!QFileInfo::exists(arguments) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(FileBytes(arguments), "--utf8\n--subject\nTechnical support from: chargecfg\n--body\nSee the attached "
                                    "report.\n--attach\n" + attachment.toUtf8() + "\nsupport@example.org\n");
    EXPECT_EQ(FileBytes(dir.file("mail/attachment")), "the archive");
}

TEST(CrashReportPackage, WithoutAMailProgramTheReportStaysKeptAndNoCopyIsLeft) {
    TestDir dir;
    const TSearchPath path(dir.mkdir("bin"));
    const QString archive = dir.write("kept/chargecfg.zip", "the archive");

    const crash::TSendResult result = SendThroughTheRealSender(archive);

    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error,
              "The error report could not be handed to the desktop's mail program: xdg-email did not start.");
    EXPECT_EQ(crash::KeptReports(dir.file("kept")), QStringList{archive});
    EXPECT_EQ(QDir(dir.file("kept/Mailed")).entryList(QDir::Files), QStringList());
}

} // namespace
