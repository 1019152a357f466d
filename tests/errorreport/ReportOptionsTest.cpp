// What each report is told by the program's settings: which errors it takes,
// its fixed options, and the sending settings of a site's "ErrorReporting.ini".

#include "errorreport/ErrorReportingSettings.h"
#include "errorreport/VarnholtEurekaProcs7.h"
#include "platform/crash/CrashReporter.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/TextInput.h"
#include "support/DynamicClassName.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <functional>

namespace {

using crash::TSendKind;
using crash::TSendSettings;

// Fixed values written into the site files so the results can be matched against them; the two
// secrets are what the password test searches for.
const QString kSiteReceiver = QStringLiteral("https://reports.agency.example/Scripts/EurekaDispatcher.exe");
const QString kSitePassword = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
const QString kMailSecret = QStringLiteral("Mail-Secret-4711");
const QString kWebSecret = QStringLiteral("Web-Secret-0815");

// The sending settings the reporter has before the program's handler sets them.
TSendSettings ReportersOwn() {
    // Every field differs from what any site file sets. A field the handler leaves alone therefore
    // still reads old, and a case that changes nothing expects exactly these values.
    TSendSettings send;
    send.Kind = TSendKind::MailSmtp;
    send.Mail = {{QStringLiteral("old@reporter.example")},
                 QStringLiteral("old subject"),
                 QStringLiteral("old text"),
                 QStringLiteral("old-from@reporter.example"),
                 QStringLiteral("old.reporter.example"),
                 2525,
                 QStringLiteral("old-user"),
                 QStringLiteral("old-mail-password")};
    send.Upload = {QStringLiteral("ftp://old.reporter.example/"), QStringLiteral("old-web-user"),
                   QStringLiteral("old-web-password"), 2121};
    send.CaFile = QStringLiteral("/etc/old-ca.pem");
    send.TimeoutSeconds = 7;
    return send;
}

// Every value of the settings, one per line, so that a difference shows where it is.
QString Describe(const TSendSettings& ASend) {
    // One value per line makes a failed comparison point at the line that differs.
    const crash::TMailSettings& m = ASend.Mail;
    const crash::TUploadSettings& u = ASend.Upload;
    return QStringLiteral(
               "kind %1\nto %2\nsubject %3\nmessage %4\nfrom %5\nhost %6:%7 %8/%9\n"
               "url %10 port %11 %12/%13\nca %14 timeout %15")
        .arg(static_cast<int>(ASend.Kind))
        .arg(m.Recipients.join(u'|'), m.Subject, m.Message, m.From, m.Host)
        .arg(m.Port)
        .arg(m.UserID, m.Password, u.Url)
        .arg(u.Port)
        .arg(u.User, u.Password, ASend.CaFile)
        .arg(ASend.TimeoutSeconds);
}

// Every text of the options that is not a sending password.
QString TextsBesidesSendPasswords(const crash::TReportOptions& AOptions) {
    // Works on a copy, so the caller's options keep their passwords; the archive password and keep
    // folder are added because they are texts of the options too.
    TSendSettings send = AOptions.Send;
    send.Mail.Password.clear();
    send.Upload.Password.clear();
    return Describe(send) + AOptions.ArchivePassword + AOptions.KeepFolder;
}

// A site made as init-site makes one, with the program started in its folder.
class ReportSettings : public testing::Test {
protected:
    void SetUp() override {
        // Saved so TearDown can return to it; the tests run with the site folder current, which is
        // where Varnholt.Cfg is written.
        FPrevious = QDir::currentPath();
        QDir::setCurrent(FDir.mkdir(QStringLiteral("site")));
        // Both handlers are dropped; the tests call VhExceptionNotify directly or give it to a
        // reporter of their own.
        InstallErrorReporting([](crash::TNotifyHandler, bool) {}, [](crash::TCustomDataHandler, bool) {});
    }
    void TearDown() override {
        // The reverse of SetUp: reporting is uninstalled first, then the folder is restored.
        UninstallErrorReporting();
        QDir::setCurrent(FPrevious);
    }

    void WriteSiteFile(const QByteArray& AExtra) {
        // Names the database and points LogPath at site/Logs. AExtra follows the Paths section, so
        // it is normally a whole ErrorReporting section.
        FDir.write(
            QStringLiteral("site/Varnholt.Cfg/Varnholt.ini"),
            "[DataProvider]\r\nConnStr=Provider=SQLite;Data Source=Varnholt.db\r\n[Paths]\r\nLogPath=" +
                LogFolder().toUtf8() + "\r\n" + AExtra);
    }
    void WriteSettings(const QByteArray& AText) {
        FDir.write(QStringLiteral("site/Varnholt.Cfg/ErrorReporting.ini"), AText);
    }
    // This folder is written into LogPath and expected back as KeepFolder.
    QString LogFolder() const { return FDir.file(QStringLiteral("site/Logs")); }

    // The options of a report of AError, starting from the reporter's own.
    crash::TReportOptions Notify(const QString& AClassName = QStringLiteral("Exception"),
                                 bool* AHandle = nullptr) {
        crash::TReportOptions options;
        // Starting from the reporter's own settings shows which fields the handler changed.
        options.Send = ReportersOwn();
        crash::TErrorInfo error;
        error.ClassName = AClassName;
        bool handle = false;
        VhExceptionNotify(error, options, handle);
        if (AHandle)
            *AHandle = handle;
        return options;
    }

    TestDir FDir;

private:
    QString FPrevious;
};

// Derives from EDBEditError so a test can show that refusing a class by name still reports classes
// derived from it.
class ETestEditError : public EDBEditError {
public:
    using EDBEditError::EDBEditError;
};

}  // namespace

TEST_F(ReportSettings, EachMethodTakesItsKeysFromTheSettingsFileAndDefaultsForMissingOnes) {
    // The site's ReceiverURL is the fallback for the HTTP cases whose settings give no URL.
    WriteSiteFile("[ErrorReporting]\r\nReceiverURL=" + kSiteReceiver.toUtf8() + "\r\n");
    // The default subject ends in the program name.
    const QString subject = QStringLiteral("Technical support from: errorreport_tests");
    const QString message =
        QStringLiteral("An untrapped exception occured, see attached log and screenshot for more details.");
    const QStringList support{QStringLiteral("support@varnholt-software.example")};
    const struct {
        const char* Name;
        QByteArray Settings;
        std::function<void(TSendSettings&)> Change;  // from the reporter's own settings
    } cases[] = {
        {"0 sends nothing", "Method=0\nURL=http://x.example/\nEmailDestAddress=a@x.example\n",
         [](TSendSettings& s) { s.Kind = TSendKind::None; }},
        {"1 the desktop's mail program",
         "Method=1\nEmailDestAddress=help@agency.example; chief@agency.example,\nSubject=Crash\nMessage=See "
         "it\n"
         "SMTPFrom=unused@agency.example\nSMTPHost=unused.agency.example\nURL=http://unused.example/\n",
         [](TSendSettings& s) {
             // Recipients are split at semicolons and commas, blanks are trimmed, and the empty
             // entry after the trailing comma is dropped; the SMTP keys and URL are ignored.
             s.Kind = TSendKind::MailShell;
             s.Mail.Recipients = {"help@agency.example", "chief@agency.example"};
             s.Mail.Subject = "Crash";
             s.Mail.Message = "See it";
         }},
        {"2 to the built-in support address sends nothing", "Method=2\nSMTPHost=unused.agency.example\n",
         [&](TSendSettings& s) {
             // Method 2 fills in the built-in support address with the default subject, message
             // and sender, yet sends nothing.
             s.Kind = TSendKind::None;
             s.Mail.Recipients = support;
             s.Mail.Subject = subject;
             s.Mail.Message = message;
             s.Mail.From = "no-reply@varnholt-software.example";
         }},
        {"3 the site's mail server",
         "Method=3\nEmailDestAddress=help@agency.example\nSubject=\nSMTPFrom=charges@agency.example\n"
         "SMTPHost=mail.agency.example\nSMTPPort=587\nSMTPUserID=reporter\nSMTPPassword=" +
             kMailSecret.toUtf8() + "\n",
         [&](TSendSettings& s) {
             // An empty Subject key stays empty, while the missing Message key takes the default
             // text.
             s.Kind = TSendKind::MailSmtp;
             s.Mail = {{"help@agency.example"}, "",  message,    "charges@agency.example",
                       "mail.agency.example",   587, "reporter", kMailSecret};
         }},
        {"3 through the built-in mail server sends nothing", "Method=3\nEmailDestAddress=help@agency.example\n",
         [&](TSendSettings& s) {
             // Without SMTPHost, the built-in server and port 25 are filled in with no login, and
             // nothing is sent.
             s.Kind = TSendKind::None;
             s.Mail = {{"help@agency.example"},
                       subject,
                       message,
                       "no-reply@varnholt-software.example",
                       "mail.varnholt-software.example",
                       25,
                       "",
                       ""};
         }},
        {"4 HTTP",
         "Method=4\nURL=http://reports.agency.example/in\nWebUser=uploader\nWebPassword=" +
             kWebSecret.toUtf8() + "\nEmailDestAddress=unused@agency.example\n",
         [&](TSendSettings& s) {
             s.Kind = TSendKind::Http;
             // HTTP takes port 80 when WebPort is missing.
             s.Upload = {"http://reports.agency.example/in", "uploader", kWebSecret, 80};
         }},
        {"no Method is 4", "URL=http://reports.agency.example/in\n",
         [&](TSendSettings& s) {
             s.Kind = TSendKind::Http;
             // A settings file without Method counts as method 4, using its URL.
             s.Upload = {"http://reports.agency.example/in", "", "", 80};
         }},
        {"a Method that is no number is 4", "Method=four\n",
         [&](TSendSettings& s) {
             s.Kind = TSendKind::Http;
             // Method is no number and no URL is given, so the report goes over HTTP to the site's
             // ReceiverURL.
             s.Upload = {kSiteReceiver, "", "", 80};
         }},
        {"5 HTTPS", "Method=5\n",
         [&](TSendSettings& s) {
             s.Kind = TSendKind::Https;
             // HTTPS takes port 443 unless WebPort is given.
             s.Upload = {kSiteReceiver, "", "", 443};
         }},
        {"5 HTTPS on another port", "Method=5\nWebPort=8443\n",
         [&](TSendSettings& s) {
             s.Kind = TSendKind::Https;
             // The written WebPort replaces 443.
             s.Upload = {kSiteReceiver, "", "", 8443};
         }},
        {"6 FTP",
         "Method=6\nURL=ftp://ftp.agency.example/reports\nWebUser=ftpuser\nWebPassword=" +
             kWebSecret.toUtf8() + "\n",
         [&](TSendSettings& s) {
             s.Kind = TSendKind::Ftp;
             // FTP takes port 21.
             s.Upload = {"ftp://ftp.agency.example/reports", "ftpuser", kWebSecret, 21};
         }},
        {"9 leaves the reporter's settings", "Method=9\nURL=http://unused.example/\nWebPort=1\n",
         [](TSendSettings&) {}},
        {"-1 leaves the reporter's settings", "Method=-1\nEmailDestAddress=unused@agency.example\n",
         [](TSendSettings&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The leading comment line and the mix of CRLF and LF line ends are part of every case.
        WriteSettings("; written by hand\r\n[ErrorReporting]\r\n" + c.Settings);
        TSendSettings expected = ReportersOwn();
        c.Change(expected);
        // The file is read again on each Notify, so every case sees only its own settings.
        EXPECT_EQ(Describe(Notify().Send), Describe(expected));
    }
}

TEST_F(ReportSettings, WithoutASettingsFileReportsGoOverHttpToTheSitesReceiver) {
    WriteSiteFile("[ErrorReporting]\r\nReceiverURL=" + kSiteReceiver.toUtf8() + "\r\n");
    TSendSettings expected = ReportersOwn();
    expected.Kind = TSendKind::Http;
    // Without ErrorReporting.ini, only the kind and the upload settings change: HTTP on port 80 to
    // the site's receiver.
    expected.Upload = {kSiteReceiver, QString(), QString(), 80};
    EXPECT_EQ(Describe(Notify().Send), Describe(expected));
}

// A port that is no whole number of int's range takes the default; any other
// number is kept as written, and the sending refuses one that is no port.
TEST_F(ReportSettings, APortThatIsNoNumberTakesTheDefaultAndAnyOtherIsKeptAsWritten) {
    WriteSiteFile("[ErrorReporting]\r\nReceiverURL=" + kSiteReceiver.toUtf8() + "\r\n");
    // 2147483648 is one past the largest int. It, the two values just past the 64-bit range, text
    // and an empty value all take the defaults, 25 for SMTP and 443 for HTTPS, while -1, 0 and
    // 65536 are kept.
    const struct {
        const char* Written;
        int SmtpPort;
        int WebPort;
    } cases[] = {
        {"587", 587, 587},          {"-1", -1, -1},
        {"0", 0, 0},                {"65536", 65536, 65536},
        {"2147483648", 25, 443},    {"-9223372036854775809", 25, 443},
        {"9223372036854775808", 25, 443}, {"twenty-five", 25, 443},
        {"", 25, 443},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        // Method 3 with a host, so the mail settings and their port are read.
        WriteSettings("[ErrorReporting]\nMethod=3\nEmailDestAddress=help@agency.example\n"
                      "SMTPHost=mail.agency.example\nSMTPPort=" + QByteArray(c.Written) + "\n");
        EXPECT_EQ(Notify().Send.Mail.Port, c.SmtpPort);
        // Method 5 reads WebPort, with the HTTPS default.
        WriteSettings("[ErrorReporting]\nMethod=5\nWebPort=" + QByteArray(c.Written) + "\n");
        EXPECT_EQ(Notify().Send.Upload.Port, c.WebPort);
    }
}

// The built-in receiver is a placeholder that reaches nobody: such a site keeps its
// reports and the dialog offers no sending.
TEST_F(ReportSettings, ASiteThatNamesNoReceiverPasswordOrLogFolderGetsTheBuiltInOnesAndSendsNothing) {
    // There is no LogPath, no ErrorReporting section and no ErrorReporting.ini.
    FDir.write(QStringLiteral("site/Varnholt.Cfg/Varnholt.ini"), "[DataProvider]\r\nConnStr=x\r\n");
    const crash::TReportOptions options = Notify();
    EXPECT_EQ(options.Send.Kind, TSendKind::None);
    // With nothing to send, the send box is neither shown nor checked.
    EXPECT_FALSE(options.Dialog.SendBoxShown);
    EXPECT_FALSE(options.Dialog.SendBoxChecked);
    EXPECT_EQ(options.Send.Upload.Url,
              QStringLiteral("http://support.varnholt-software.example/Scripts/EurekaDispatcher.exe"));
    EXPECT_EQ(options.Send.Upload.Port, 80);
    // The built-in archive password; the regex below checks its form.
    EXPECT_EQ(options.ArchivePassword, BuiltInArchivePassword);
    // Without LogPath, reports are kept under the generic data folder, in a folder named after the
    // program.
    EXPECT_EQ(options.KeepFolder, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                      QStringLiteral("/errorreport_tests/ErrorReports"));
    // A GUID in its text form, braces around groups of 8, 4, 4, 4 and 12 hexadecimal digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                    .match(BuiltInArchivePassword)
                    .hasMatch());
}

// A report of a site that names no receiver, or sends with Method=0, goes the whole
// way through the real dialog: no send box, the text says where it is kept, it is
// kept there, and nothing is sent.
TEST_F(ReportSettings, ASiteThatSendsNothingKeepsTheReportAndOffersNoSending) {
    // LogPath is set but no receiver is named, so reports are kept in site/Logs.
    WriteSiteFile({});
    for (const QByteArray& settings : {QByteArray(), QByteArray("[ErrorReporting]\nMethod=0\n")}) {
        SCOPED_TRACE(settings.isEmpty() ? "no settings file" : "Method=0");
        // Removed at the start of each pass, so the first pass runs without a settings file and
        // the second writes a fresh one.
        QFile::remove(FDir.file(QStringLiteral("site/Varnholt.Cfg/ErrorReporting.ini")));
        if (!settings.isEmpty())
            WriteSettings(settings);
        // Emptied each pass so the file count below counts only this pass's report.
        QDir(LogFolder()).removeRecursively();
        crash::TCrashReporter reporter;
        // The program's handler goes in first position, as the install asks for it.
        reporter.AddNotifyHandler(VhExceptionNotify, true);
        int sent = 0;
        // Counts its calls and reports success, so a report that went out would show in the count.
        reporter.SetSender([&sent](const crash::TSendSettings&, const QString&, const crash::TSendProgress&) {
            ++sent;
            return crash::TSendResult{true, {}};
        });
        TDialogScript script;
        bool sendOffered = true;
        QString hint;
        // Runs in place of the modal dialog: it records whether the send box is visible and the
        // hint text, then accepts so the report goes on.
        script.OnShowModal([&](QDialog& ADialog) {
            sendOffered = ADialog.findChild<QCheckBox*>(QStringLiteral("chkSend"))->isVisibleTo(&ADialog);
            hint = ADialog.findChild<QLabel*>(QStringLiteral("lblHint"))->text();
            ADialog.accept();
        });
        EXPECT_TRUE(reporter.ProcessException(Exception(QStringLiteral("Lost the charge list"))));
        EXPECT_FALSE(sendOffered);
        EXPECT_EQ(hint, QStringLiteral("A report of this error is kept in %1; this site sends no error reports. It "
                                       "tells about the program, this computer and what went wrong; no password "
                                       "is included.")
                            .arg(QDir::toNativeSeparators(LogFolder())));
        // The one message shown after the dialog tells where the report was kept.
        EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("The error report was not sent. It is kept in %1.")
                                                  .arg(QDir::toNativeSeparators(LogFolder()))});
        EXPECT_EQ(QDir(LogFolder()).entryList(QDir::Files).size(), 1);
        EXPECT_EQ(sent, 0);
    }
}

TEST_F(ReportSettings, EveryReportIsSetUpAlikeWithTheSitesPasswordAndLogFolder) {
    WriteSiteFile("[ErrorReporting]\r\nArchivePassword=" + kSitePassword.toUtf8() + "\r\nReceiverURL=" +
                  kSiteReceiver.toUtf8() + "\r\n");
    crash::TReportOptions options;
    // Every option starts false or zero, so each true or nonzero value afterwards was set by the
    // handler.
    options.Dialog = {false, false, false, false, false, false, 0, 0};
    options.ShowSendProgress = options.DateInArchiveName = options.ScreenshotActiveWindowOnly = false;
    options.NoDuplicates = options.AppendStepsToReproduce = false;
    options.ModulesSection = options.ProcessesSection = options.CpuSection = false;
    options.HangTimeoutSeconds = 0;
    bool handle = false;
    // A default error info, whose class name is empty, is handled.
    VhExceptionNotify(crash::TErrorInfo{}, options, handle);
    EXPECT_TRUE(handle);
    const crash::TDialogOptions& d = options.Dialog;
    EXPECT_TRUE(d.TopMost && d.DetailsButton && d.SendBoxShown && d.SendBoxChecked && d.ScreenshotBoxShown &&
                d.ScreenshotBoxChecked);
    EXPECT_EQ(d.AutoCloseSeconds, 30);
    EXPECT_EQ(d.TerminateButtonFromError, 2);
    EXPECT_TRUE(options.ShowSendProgress && options.DateInArchiveName && options.ScreenshotActiveWindowOnly);
    EXPECT_TRUE(options.NoDuplicates && options.AppendStepsToReproduce);
    EXPECT_TRUE(options.ModulesSection && options.ProcessesSection && options.CpuSection);
    EXPECT_EQ(options.HangTimeoutSeconds, 60);
    // The archive password comes from the site file's ArchivePassword key, and the keep folder
    // from its LogPath.
    EXPECT_EQ(options.ArchivePassword, kSitePassword);
    EXPECT_EQ(options.KeepFolder, LogFolder());
}

TEST_F(ReportSettings, AChangedSettingsFileCountsFromTheNextError) {
    WriteSiteFile({});
    WriteSettings("[ErrorReporting]\nMethod=0\n");
    // The settings file is read at each error: Method=0 hides the send box, and after the rewrite
    // Method=6 shows and checks it.
    EXPECT_EQ(Notify().Send.Kind, TSendKind::None);
    EXPECT_FALSE(Notify().Dialog.SendBoxShown);
    WriteSettings("[ErrorReporting]\nMethod=6\nURL=ftp://ftp.agency.example/reports\n");
    EXPECT_EQ(Notify().Send.Kind, TSendKind::Ftp);
    EXPECT_TRUE(Notify().Dialog.SendBoxShown);
    EXPECT_TRUE(Notify().Dialog.SendBoxChecked);
}

TEST_F(ReportSettings, OnlyTheExactNotReportedClassesAreRefused) {
    WriteSiteFile({});
    // EDBEditError is refused too, though only EVhDBLockError is registered here; the last check
    // shows it is listed once.
    RegisterNotReportedClass(QStringLiteral("EVhDBLockError"));
    // Matching is exact and case-sensitive: a subclass name and a lower-case spelling are both
    // handled.
    const struct {
        QString ClassName;
        bool Handle;
    } cases[] = {
        {DynamicClassName(EDBEditError(QStringLiteral("bad amount"))), false},
        {QStringLiteral("EVhDBLockError"), false},
        {DynamicClassName(ETestEditError(QStringLiteral("bad amount"))), true},
        {DynamicClassName(Exception(QStringLiteral("x"))), true},
        {QStringLiteral("edbediterror"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ClassName.toStdString());
        // Starts opposite the expectation, so a handler that never writes handle fails the check.
        bool handle = !c.Handle;
        const crash::TReportOptions options = Notify(c.ClassName, &handle);
        // A handled error gets this site's sending, which is not SMTP, so MailSmtp marks exactly
        // the refused ones.
        EXPECT_EQ(handle, c.Handle);
        // A refused error leaves the options to the ordinary error message.
        EXPECT_EQ(options.Send.Kind == TSendKind::MailSmtp, !c.Handle);
    }
    EXPECT_EQ(NotReportedClasses().count(QStringLiteral("EDBEditError")), 1);
}

TEST_F(ReportSettings, SendingPasswordsStayInTheSendingSettings) {
    WriteSiteFile({});
    // Both passwords are written for each method; the one the method uses must land in its own
    // password field.
    for (const QByteArray method : {"3", "5"}) {
        SCOPED_TRACE(method.toStdString());
        WriteSettings("[ErrorReporting]\nMethod=" + method + "\nSMTPPassword=" + kMailSecret.toUtf8() +
                      "\nWebPassword=" + kWebSecret.toUtf8() + "\nSubject=s\n");
        const crash::TReportOptions options = Notify();
        EXPECT_EQ(method == "3" ? options.Send.Mail.Password : options.Send.Upload.Password,
                  method == "3" ? kMailSecret : kWebSecret);
        // Neither secret may appear in any other text of the options, the archive password and
        // keep folder included.
        const QString others = TextsBesidesSendPasswords(options);
        EXPECT_FALSE(others.contains(kMailSecret)) << others.toStdString();
        EXPECT_FALSE(others.contains(kWebSecret)) << others.toStdString();
    }
}
