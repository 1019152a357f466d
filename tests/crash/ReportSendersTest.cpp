/*
 * Tests the report senders against the loopback servers of ReportSendersLoopback.h, along with the
 * MX-answer parser and the mail program's argument list, which need no network. SetUp writes a
 * password-protected archive, and each test then sends it by HTTP, HTTPS, SMTP, direct mail or FTP
 * through SendReport or SendReportDirect. Afterwards it checks both the returned TSendResult and
 * what the server recorded. The servers serve in threads of their own and are only queried after
 * the blocking send has returned. ExpectNoSecret runs over messages and server logs so that no
 * test password shows anywhere a test looks.
 */
#include "ReportSendersLoopback.h"

#include "platform/core/Errors.h"
#include "platform/crash/ReportArchive.h"
#include "platform/crash/ReportSenders.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

using namespace crash;

namespace {

// Three distinct passwords, one for each use: the archive, the mail login, and the web and FTP
// logins. ExpectNoSecret searches for all three, so none may appear in any text it is given,
// whichever sender ran.
const QString kArchivePassword = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");
const QByteArray kMailPassword = "mail-Secret-71q";
const QByteArray kWebPassword = "web-Secret-38z";
// The only entry of the test archive; ExpectTheReport compares the unpacked bytes with this
// exactly.
const QByteArray kReportText = "Exception class: EDatabaseError\nMessage: The connection broke.\n";
// The name that the HTTP upload, the FTP store path and the mail attachment must all carry; it
// contains spaces.
const QString kArchiveName = QStringLiteral("Report 2026-12-14.zip");
const QString kBody =
    QStringLiteral("An untrapped exception occured, see attached log and screenshot for more details.");

// Converts received bytes to QString so they compare with the QString settings and names.
QString Text(const QByteArray& ABytes) {
    return QString::fromUtf8(ABytes);
}

// No test password may show in what the user is told or what reached a server outside its login.
void ExpectNoSecret(const QByteArray& AText) {
    // The archive password is converted to UTF-8 so all three are searched as bytes; only their
    // literal bytes are looked for.
    for (const QByteArray& secret : {kMailPassword, kWebPassword, kArchivePassword.toUtf8()})
        EXPECT_FALSE(AText.contains(secret)) << "a password in: " << AText.toStdString();
}

void ExpectWhole(const QString& AText, const QString& APattern) {
    // anchoredPattern makes the pattern match the whole text, not just a part of it. APattern is a
    // regular expression, so any literal text in it must first go through Escaped.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(APattern)).match(AText).hasMatch())
        << AText.toStdString() << "\n  does not match\n"
        << APattern.toStdString();
}

QString Escaped(const QString& AText) {
    return QRegularExpression::escape(AText);
}

class ReportSenders : public testing::Test {
protected:
    // Each test gets a fresh TestDir, so the archive is written anew before every test body.
    void SetUp() override {
        FArchive = FDir.file(kArchiveName);
        WriteReportArchive(FArchive, kArchivePassword, {{QStringLiteral("report.txt"), kReportText}});
    }

    // The default login is user "reporter" with the web password; tests that need another login
    // overwrite User and Password afterwards. The port goes in its own field, not in the address.
    static TSendSettings Upload(TSendKind AKind, const QString& AUrl, quint16 APort) {
        TSendSettings settings;
        settings.Kind = AKind;
        settings.Upload = {AUrl, QStringLiteral("reporter"), Text(kWebPassword), APort};
        // Bounds each send to 10 seconds, so a stuck exchange fails the test instead of stalling
        // it.
        settings.TimeoutSeconds = 10;
        return settings;
    }

    static TSendSettings Mail(TSendKind AKind, quint16 APort) {
        TSendSettings settings;
        settings.Kind = AKind;
        // Two recipients in different domains; the tests compare the server's Recipients() with
        // this list in this order.
        settings.Mail.Recipients = {QStringLiteral("support@example.org"),
                                    QStringLiteral("second@example.net")};
        settings.Mail.Subject = QStringLiteral("Technical support from: crash_tests");
        settings.Mail.Message = kBody;
        settings.Mail.From = QStringLiteral("noreply@example.com");
        settings.Mail.Host = QStringLiteral("127.0.0.1");
        settings.Mail.Port = APort;
        settings.TimeoutSeconds = 10;
        return settings;
    }

    // The bytes a server received are the archive, and it opens with the password.
    void ExpectTheReport(const QByteArray& AZip) {
        // Writes the received bytes into the test directory and reopens them with the archive
        // password, so a truncated or altered upload fails here.
        const QString copy = FDir.write(QStringLiteral("received/copy.zip"), AZip);
        QList<TArchiveEntry> entries;
        try {
            entries = ReadReportArchive(copy, kArchivePassword);
        } catch (const Exception& error) {
            // FAIL returns from this void helper only, so the entry checks below are skipped and
            // the calling test goes on.
            FAIL() << error.Message().toStdString();
        }
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].Name, QStringLiteral("report.txt"));
        EXPECT_EQ(entries[0].Data, kReportText);
    }

    // Builds the anchored pattern of the common "could not be sent" error. The fixed prefix is
    // escaped, AReason is inserted as a regular expression, and the trailing "\\." matches a
    // literal full stop. For example, port 5000 with "Login denied" matches "...127.0.0.1 port
    // 5000: Login denied.".
    static QString Unreached(quint16 APort, const QString& AReason) {
        return Escaped(
                   QStringLiteral("The error report could not be sent to 127.0.0.1 port %1: ").arg(APort)) +
               AReason + QStringLiteral("\\.");
    }

    TestDir FDir;
    QString FArchive;
};

TEST_F(ReportSenders, HttpsUploadWithLoginReachesTheReceiver) {
    // The certificate is made once per run; an empty CertFile means it could not be made, and
    // every TLS test stops here instead of failing inside the sender.
    ASSERT_FALSE(TestCertificate().CertFile.isEmpty()) << "openssl could not make a test certificate";
    THttpServer server(TLogin{"reporter", kWebPassword}, 200, true);
    TSendSettings settings =
        Upload(TSendKind::Https, QStringLiteral("https://127.0.0.1/Scripts/receive"), server.Port());
    settings.CaFile = TestCertificate().CertFile;
    // Both start at -1, so a callback that was never called fails the greater-than check below.
    qint64 done = -1, total = -1;
    // Returning true lets the send go on; CancellingFromTheProgressStopsTheSending returns false
    // instead.
    const TSendResult result = SendReport(settings, FArchive, [&](qint64 ADone, qint64 ATotal) {
        done = ADone;
        total = ATotal;
        return true;
    });
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_EQ(result.Error, QString());
    EXPECT_EQ(result.Notice, QString());
    EXPECT_TRUE(server.SawAuthorization());
    EXPECT_EQ(Text(server.UploadName()), kArchiveName);
    ExpectTheReport(server.Upload());
    // The log keeps the request line, so this shows that the path of the address reached the
    // server unchanged.
    EXPECT_TRUE(server.Log().startsWith("POST /Scripts/receive HTTP/1.1\n"))
        << server.Log().left(80).toStdString();
    // The total reported to the callback is larger than the archive itself, so it counts the whole
    // request body and not only the file.
    EXPECT_GT(total, QFileInfo(FArchive).size());
    // The last progress call reports completion: done has reached total.
    EXPECT_EQ(done, total);
    ExpectNoSecret(server.Log());
}

// A login over plain HTTP would be readable by everyone on the way: the report goes without it.
TEST_F(ReportSenders, PlainHttpSendsNoLoginAndSaysHttpsWould) {
    // Expected verbatim as the %2 of every message in the table below.
    const QString withheld = QStringLiteral(
        "HTTP offers no encryption, so the login was not sent (Method=5 in ErrorReporting.ini sends it over HTTPS)");
    struct Case {
        const char* What;
        bool ReceiverWantsLogin;
        QString Url;
        QString User;
        QByteArray Password;
        bool Ok;
        const char* Told;  // %1 the receiver, %2 why the login was withheld
    };
    // Every case that carries a login drops it, whether it is user and password, a password alone
    // or a login written into the address, and the upload still succeeds with a notice. Only a
    // receiver that demands the login turns into a 401 failure, and that error still gives the
    // reason. The last case has no login, so nothing is reported.
    const Case cases[] = {
        {"user and password", false, QStringLiteral("http://127.0.0.1/r"), QStringLiteral("reporter"),
         kWebPassword, true, "The error report was sent to %1 without its login: %2."},
        {"password only", false, QStringLiteral("http://127.0.0.1/r"), QString(), kWebPassword, true,
         "The error report was sent to %1 without its login: %2."},
        {"login in the address", false,
         QStringLiteral("http://reporter:%1@127.0.0.1/r").arg(Text(kWebPassword)), QString(), QByteArray(),
         true, "The error report was sent to %1 without its login: %2."},
        {"receiver that wants the login", true, QStringLiteral("http://127.0.0.1/r"), QStringLiteral("reporter"),
         kWebPassword, false,
         "The error report could not be sent to %1: the receiver answered with HTTP status 401; %2."},
        {"no login given", false, QStringLiteral("http://127.0.0.1/r"), QString(), QByteArray(), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh server for each case, so neither SawAuthorization nor an earlier upload carries
        // over.
        THttpServer server(c.ReceiverWantsLogin ? std::optional(TLogin{"reporter", kWebPassword}) : std::nullopt,
                           200, false);
        TSendSettings settings = Upload(TSendKind::Http, c.Url, server.Port());
        settings.Upload.User = c.User;
        settings.Upload.Password = Text(c.Password);
        const TSendResult result = SendReport(settings, FArchive);
        const QString told =
            *c.Told ? QString::fromLatin1(c.Told).arg(QStringLiteral("127.0.0.1 port %1").arg(server.Port()), withheld)
                    : QString();
        EXPECT_EQ(result.Ok, c.Ok);
        // On success the text is in Notice and Error is empty; on failure the two swap.
        EXPECT_EQ(c.Ok ? result.Notice : result.Error, told);
        EXPECT_EQ(c.Ok ? result.Error : result.Notice, QString());
        // Holds in every case, the 401 case included: the refused request carried no login either.
        EXPECT_FALSE(server.SawAuthorization());
        ExpectNoSecret(result.Error.toUtf8() + result.Notice.toUtf8() + server.Log());
        if (c.Ok)
            ExpectTheReport(server.Upload());
    }
}

TEST_F(ReportSenders, HttpsRefusalsAreFailuresThatNameTheStatus) {
    ASSERT_FALSE(TestCertificate().CertFile.isEmpty()) << "openssl could not make a test certificate";
    struct Case {
        const char* What;
        int ServerStatus;
        QString User;
        QByteArray Password;
        int Expected;
    };
    const Case cases[] = {
        {"wrong password", 200, QStringLiteral("reporter"), "web-Secret-38y", 401},
        {"no login", 200, QString(), QByteArray(), 401},
        {"server error", 503, QStringLiteral("reporter"), kWebPassword, 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        THttpServer server(TLogin{"reporter", kWebPassword}, c.ServerStatus, true);
        TSendSettings settings = Upload(TSendKind::Https, QStringLiteral("https://127.0.0.1/r"), server.Port());
        settings.CaFile = TestCertificate().CertFile;
        settings.Upload.User = c.User;
        settings.Upload.Password = Text(c.Password);
        const TSendResult result = SendReport(settings, FArchive);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Error,
                  QStringLiteral("The error report could not be sent to 127.0.0.1 port %1: the receiver "
                                 "answered with HTTP status %2.")
                      .arg(server.Port())
                      .arg(c.Expected));
        ExpectNoSecret(result.Error.toUtf8() + server.Log());
        // With no password given, the shared prefix "web-Secret" is searched for instead, which
        // covers both test web passwords.
        EXPECT_FALSE(result.Error.contains(Text(c.Password.isEmpty() ? "web-Secret" : c.Password)));
    }
}

TEST_F(ReportSenders, HttpsTrustsTheCertificateOfItsCaFileAndNoOther) {
    ASSERT_FALSE(TestCertificate().CertFile.isEmpty()) << "openssl could not make a test certificate";
    THttpServer trusted(TLogin{"reporter", kWebPassword}, 200, true);
    // An address without scheme gets the method's.
    TSendSettings settings =
        Upload(TSendKind::Https, QStringLiteral("127.0.0.1/Scripts/receive"), trusted.Port());
    settings.CaFile = TestCertificate().CertFile;
    const TSendResult result = SendReport(settings, FArchive);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    ExpectTheReport(trusted.Upload());
    ExpectNoSecret(trusted.Log());

    // Serves the same self-signed certificate, but with CaFile cleared the sender has no reason to
    // trust it.
    THttpServer untrusted(TLogin{"reporter", kWebPassword}, 200, true);
    settings.CaFile.clear();
    settings.Upload.Port = untrusted.Port();
    const TSendResult refused = SendReport(settings, FArchive);
    EXPECT_FALSE(refused.Ok);
    ExpectWhole(refused.Error, Unreached(untrusted.Port(),
                                         QStringLiteral("SSL certificate problem: self-signed certificate")));
    // The refusal happens in the handshake, before any request line reaches the server, so its log
    // stays empty.
    EXPECT_EQ(untrusted.Log(), QByteArray());

    // The trusted certificate names 127.0.0.1 only; another name for the same server is refused.
    settings.CaFile = TestCertificate().CertFile;
    // localhost reaches the same loopback server, but the error names the host as it was given,
    // together with the port.
    settings.Upload.Url = QStringLiteral("https://localhost/Scripts/receive");
    settings.Upload.Port = trusted.Port();
    const TSendResult otherName = SendReport(settings, FArchive);
    EXPECT_FALSE(otherName.Ok);
    EXPECT_EQ(otherName.Error,
              QStringLiteral("The error report could not be sent to localhost port %1: SSL: no alternative "
                             "certificate subject name matches target host name 'localhost'.")
                  .arg(trusted.Port()));
}

TEST_F(ReportSenders, SmtpWithLoginTurnsToTlsFirstAndDeliversTheArchive) {
    ASSERT_FALSE(TestCertificate().CertFile.isEmpty()) << "openssl could not make a test certificate";
    TSmtpServer server(TLogin{"mailer", kMailPassword}, true);
    TSendSettings settings = Mail(TSendKind::MailSmtp, server.Port());
    settings.Mail.UserID = QStringLiteral("mailer");
    settings.Mail.Password = Text(kMailPassword);
    settings.CaFile = TestCertificate().CertFile;
    const TSendResult result = SendReport(settings, FArchive);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    // The AUTH exchange took place only after STARTTLS had succeeded.
    EXPECT_TRUE(server.LoggedInOverTls());
    EXPECT_EQ(server.Recipients(), settings.Mail.Recipients);
    const QByteArray message = server.Message();
    EXPECT_TRUE(message.contains("\r\nSubject: Technical support from: crash_tests\r\n"))
        << message.toStdString();
    // The sender is expected to put the From address in angle brackets.
    EXPECT_TRUE(message.contains("\r\nFrom: <noreply@example.com>\r\n"));
    // Removes the soft line breaks of quoted-printable wrapping, so the body can be found as one
    // unbroken string.
    EXPECT_TRUE(QByteArray(message).replace("=\r\n", "").contains(kBody.toUtf8()));
    // Finds the attachment part by its file name and decodes it from base64 before opening it as
    // the archive.
    ExpectTheReport(MailAttachment(message, kArchiveName.toUtf8()));
    ExpectNoSecret(server.Log());
}

TEST_F(ReportSenders, SmtpServerOfferingAnUntrustedCertificateNeverSeesTheLogin) {
    ASSERT_FALSE(TestCertificate().CertFile.isEmpty()) << "openssl could not make a test certificate";
    TSmtpServer server(TLogin{"mailer", kMailPassword}, true);
    TSendSettings settings = Mail(TSendKind::MailSmtp, server.Port());
    settings.Mail.UserID = QStringLiteral("mailer");
    settings.Mail.Password = Text(kMailPassword);
    // No CaFile is set here, so the certificate offered after STARTTLS is refused and the send
    // stops before the login.
    const TSendResult result = SendReport(settings, FArchive);
    EXPECT_FALSE(result.Ok);
    ExpectWhole(result.Error,
                Unreached(server.Port(), QStringLiteral("SSL certificate problem: self-signed certificate")));
    EXPECT_FALSE(server.LoggedIn());
    // STARTTLS was asked for, but neither the login nor MAIL FROM followed it.
    EXPECT_TRUE(server.Log().contains("STARTTLS\n"));
    EXPECT_FALSE(server.Log().contains("MAIL FROM"));
}

TEST_F(ReportSenders, SmtpServerWithoutTlsGetsTheMailWhenNoLoginIsGiven) {
    TSmtpServer server(std::nullopt, false);
    TSendSettings settings = Mail(TSendKind::MailSmtp, server.Port());
    // A non-ASCII letter together with a CR LF that tries to add a Bcc header.
    settings.Mail.Subject = QStringLiteral("Störung: Programm\r\nBcc: x@example.org");
    const TSendResult result = SendReport(settings, FArchive);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    EXPECT_FALSE(server.LoggedIn());
    EXPECT_EQ(server.Recipients(), settings.Mail.Recipients);
    // The line break becomes a single space, and the whole subject travels as one base64 encoded
    // word, so no Bcc header can appear in the message.
    const QByteArray subject = "Subject: =?UTF-8?B?" +
                               QStringLiteral("Störung: Programm Bcc: x@example.org").toUtf8().toBase64() +
                               "?=\r\n";
    EXPECT_TRUE(server.Message().contains("\r\n" + subject)) << server.Message().toStdString();
    EXPECT_FALSE(server.Message().contains("\r\nBcc:"));
    ExpectTheReport(MailAttachment(server.Message(), kArchiveName.toUtf8()));
}

TEST_F(ReportSenders, SmtpServerWithoutTlsNeverSeesTheLogin) {
    // Any part of a login, even a user without a password, makes the sender refuse a server
    // without STARTTLS. Plain HTTP behaves differently: it sends the report and drops the login.
    struct Case {
        const char* What;
        QString UserID;
        QByteArray Password;
    };
    const Case cases[] = {
        {"user and password", QStringLiteral("mailer"), kMailPassword},
        {"password only", QString(), kMailPassword},
        {"user only", QStringLiteral("mailer"), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The server would accept the login but offers no STARTTLS.
        TSmtpServer server(TLogin{"mailer", kMailPassword}, false);
        TSendSettings settings = Mail(TSendKind::MailSmtp, server.Port());
        settings.Mail.UserID = c.UserID;
        settings.Mail.Password = Text(c.Password);
        const TSendResult result = SendReport(settings, FArchive);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Error, QStringLiteral("The error report could not be sent to 127.0.0.1 port %1: the "
                                               "mail server offers no encryption, so the login was not sent.")
                                    .arg(server.Port()));
        EXPECT_FALSE(server.LoggedIn());
        EXPECT_EQ(server.Message(), QByteArray());
        // The sender gives up before the envelope, so the server never sees MAIL FROM.
        EXPECT_FALSE(server.Log().contains("MAIL FROM")) << server.Log().toStdString();
    }
}

TEST_F(ReportSenders, SmtpWrongLoginFailsWithoutShowingThePassword) {
    ASSERT_FALSE(TestCertificate().CertFile.isEmpty()) << "openssl could not make a test certificate";
    TSmtpServer server(TLogin{"mailer", kMailPassword}, true);
    TSendSettings settings = Mail(TSendKind::MailSmtp, server.Port());
    settings.Mail.UserID = QStringLiteral("mailer");
    settings.Mail.Password = QStringLiteral("mail-Secret-72q");
    settings.CaFile = TestCertificate().CertFile;
    const TSendResult result = SendReport(settings, FArchive);
    EXPECT_FALSE(result.Ok);
    // The server's refusal is reported as "Login denied", and the wrong password never appears in
    // the error.
    ExpectWhole(result.Error, Unreached(server.Port(), QStringLiteral("Login denied")));
    EXPECT_FALSE(result.Error.contains(QStringLiteral("mail-Secret-72q")));
    EXPECT_FALSE(server.LoggedIn());
    EXPECT_EQ(server.Message(), QByteArray());
}

TEST_F(ReportSenders, DirectMailTriesTheExchangersOfEachDomainInOrder) {
    TSmtpServer server(std::nullopt, false);
    const quint16 down = ClosedPort();
    QStringList asked;
    // Records each domain asked for. For every domain it returns the closed port first and the
    // live server second, so delivery succeeds only if the sender moves on to the next exchanger
    // after a refusal.
    const TExchangerLookup lookup = [&](const QString& ADomain) {
        asked.append(ADomain);
        return QList<TMailExchanger>{{QStringLiteral("127.0.0.1"), down},
                                     {QStringLiteral("127.0.0.1"), server.Port()}};
    };
    TSendSettings settings = Mail(TSendKind::MailDirect, 25);
    settings.Mail.Recipients = {QStringLiteral("support@example.org"), QStringLiteral("second@Example.NET"),
                                QStringLiteral("third@example.org")};
    // Mail.Port stays 25 here; the ports used are the ones the lookup returns.
    const TSendResult result = SendReportDirect(settings, FArchive, lookup);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    // Each domain is asked for once, in lower case, with example.net before example.org, even
    // though an example.org recipient is listed first.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("example.net"), QStringLiteral("example.org")}));
    // Recipients arrive grouped by domain, and each keeps the spelling it was given, such as
    // "Example.NET".
    EXPECT_EQ(server.Recipients(),
              (QStringList{QStringLiteral("second@Example.NET"), QStringLiteral("support@example.org"),
                           QStringLiteral("third@example.org")}));
    EXPECT_FALSE(server.LoggedIn());
    ExpectTheReport(MailAttachment(server.Message(), kArchiveName.toUtf8()));

    // No exchanger for the first domain fails the whole send, and the error names that domain.
    const TSendResult nowhere =
        SendReportDirect(settings, FArchive, [](const QString&) { return QList<TMailExchanger>{}; });
    EXPECT_FALSE(nowhere.Ok);
    EXPECT_EQ(
        nowhere.Error,
        QStringLiteral("The error report could not be sent: no mail server is known for \"example.net\"."));
}

TEST(ReportSendersMx, AnswerIsOrderedByPreferenceAndSkipsOtherRecords) {
    // Two bytes, high byte first; for example 3600 gives the bytes 14 and 16.
    const auto u16 = [](int AValue) {
        QByteArray bytes(2, '\0');
        bytes[0] = char(AValue >> 8);
        bytes[1] = char(AValue & 0xff);
        return bytes;
    };
    // Length-prefixed labels ending in a zero byte; {"example", "org"} gives 7, "example", 3,
    // "org", 0, which is 13 bytes.
    const auto name = [](std::initializer_list<const char*> ALabels) {
        QByteArray bytes;
        for (const char* label : ALabels) bytes += char(qstrlen(label)) + QByteArray(label);
        return bytes + '\0';
    };
    // Each answer record: a fixed two-byte owner field, the type, three fixed two-byte fields, the
    // data length and then the data.
    const auto record = [&](int AType, const QByteArray& AData) {
        return QByteArray("\xC0\x0C", 2) + u16(AType) + u16(1) + u16(0) + u16(3600) + u16(int(AData.size())) +
               AData;
    };
    // The header is six two-byte fields (the counts are 1 question and 3 answers), followed by the
    // question. The answers are a type-15 record with preference 20 for mx2, a type-1 record with
    // four bytes of data, and a type-15 record with preference 10 for mx1.
    const QByteArray packet =
        u16(0x1234) + u16(0x8180) + u16(1) + u16(3) + u16(0) + u16(0) + name({"example", "org"}) + u16(15) +
        u16(1) + record(15, u16(20) + name({"mx2", "example", "org"})) +
        record(1, QByteArray("\x7f\x00\x00\x01", 4)) + record(15, u16(10) + name({"mx1", "example", "org"}));
    const QList<TMailExchanger> exchangers =
        ParseMxAnswer(reinterpret_cast<const unsigned char*>(packet.constData()), int(packet.size()));
    // The type-1 record is skipped, and mx1 (10) comes before mx2 (20) even though it is listed
    // last.
    ASSERT_EQ(exchangers.size(), 2);
    EXPECT_EQ(exchangers[0].Host, QStringLiteral("mx1.example.org"));
    EXPECT_EQ(exchangers[1].Host, QStringLiteral("mx2.example.org"));
    EXPECT_EQ(exchangers[0].Port, 25);
    // Three bytes are shorter than a header, so the result is an empty list.
    EXPECT_TRUE(ParseMxAnswer(reinterpret_cast<const unsigned char*>("\x12\x34\x81"), 3).isEmpty());
}

TEST_F(ReportSenders, FtpStoresTheArchiveUnderItsNameInTheFolder) {
    TFtpServer server(TLogin{"uploader", kWebPassword});
    TSendSettings settings =
        Upload(TSendKind::Ftp, QStringLiteral("ftp://127.0.0.1/incoming/reports"), server.Port());
    // The password stays the web password that Upload sets, which matches this server's login.
    settings.Upload.User = QStringLiteral("uploader");
    const TSendResult result = SendReport(settings, FArchive);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    // The folder path of the address with the archive name appended, spaces kept.
    EXPECT_EQ(Text(server.StoredPath()), QStringLiteral("/incoming/reports/") + kArchiveName);
    ExpectTheReport(server.Stored());
    ExpectNoSecret(server.Log());

    // This server expects another password, so the same settings are refused with status 530 and
    // nothing is stored.
    TFtpServer refusing(TLogin{"uploader", "another-password"});
    settings.Upload.Port = refusing.Port();
    const TSendResult refused = SendReport(settings, FArchive);
    EXPECT_FALSE(refused.Ok);
    ExpectWhole(refused.Error, Unreached(refusing.Port(), QStringLiteral("Access denied: 530")));
    ExpectNoSecret(refused.Error.toUtf8());
    EXPECT_EQ(refusing.Stored(), QByteArray());
}

TEST_F(ReportSenders, AReceiverThatIsDownFailsAtOnce) {
    const quint16 port = ClosedPort();
    // The same closed port for HTTP, HTTPS, FTP and SMTP; every one must fail the same way.
    const TSendSettings cases[] = {
        Upload(TSendKind::Http, QStringLiteral("http://127.0.0.1/r"), port),
        Upload(TSendKind::Https, QStringLiteral("https://127.0.0.1/r"), port),
        Upload(TSendKind::Ftp, QStringLiteral("ftp://127.0.0.1/r/"), port),
        Mail(TSendKind::MailSmtp, port),
    };
    for (TSendSettings settings : cases) {
        SCOPED_TRACE(int(settings.Kind));
        // The timeout is set to 30 seconds, but the check below requires failure in under 10, so a
        // refused connection must be reported at once and not waited out.
        settings.TimeoutSeconds = 30;
        QElapsedTimer timer;
        timer.start();
        const TSendResult result = SendReport(settings, FArchive);
        EXPECT_LT(timer.elapsed(), 10000);
        EXPECT_FALSE(result.Ok);
        ExpectWhole(
            result.Error,
            Unreached(port, QStringLiteral("Failed to connect to 127\\.0\\.0\\.1 port %1 after \\d+ ms: "
                                           "Couldn't connect to server")
                                .arg(port)));
        ExpectNoSecret(result.Error.toUtf8());
    }
}

TEST_F(ReportSenders, ASilentServerEndsTheSendingAfterTheTimeout) {
    // Reads one line and never writes anything. An SMTP client waits for the greeting before it
    // sends, so neither side writes and the client's timeout has to end the exchange.
    TLoopbackServer silent([](TConnection& AConnection) { AConnection.ReadLine(); }, std::nullopt, false);
    TSendSettings settings = Mail(TSendKind::MailSmtp, silent.Port());
    settings.TimeoutSeconds = 1;
    const TSendResult result = SendReport(settings, FArchive);
    EXPECT_FALSE(result.Ok);
    ExpectWhole(
        result.Error,
        Unreached(silent.Port(),
                  QStringLiteral("Operation timed out after \\d+ milliseconds with 0 bytes received")));
}

TEST_F(ReportSenders, ALoginWrittenIntoTheAddressIsUsedButNeverShown) {
    ASSERT_FALSE(TestCertificate().CertFile.isEmpty()) << "openssl could not make a test certificate";
    THttpServer server(TLogin{"reporter", kWebPassword}, 200, true);
    // The login appears only in the address; the separate fields are cleared below, so the address
    // is the only source of the login.
    TSendSettings settings =
        Upload(TSendKind::Https, QStringLiteral("https://reporter:%1@127.0.0.1/r").arg(Text(kWebPassword)),
               server.Port());
    settings.CaFile = TestCertificate().CertFile;
    settings.Upload.User.clear();
    settings.Upload.Password.clear();
    const TSendResult result = SendReport(settings, FArchive);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    ExpectTheReport(server.Upload());
    ExpectNoSecret(server.Log());

    // The same settings aimed at a closed port: the error names the host and port, but not the
    // login from the address.
    settings.Upload.Port = ClosedPort();
    const TSendResult failed = SendReport(settings, FArchive);
    EXPECT_FALSE(failed.Ok);
    ExpectNoSecret(failed.Error.toUtf8());
    // The user name must not show either, not only the password.
    EXPECT_FALSE(failed.Error.contains(QStringLiteral("reporter")));
}

TEST_F(ReportSenders, CancellingFromTheProgressStopsTheSending) {
    THttpServer server(std::nullopt, 200, false);
    const TSendResult result =
        SendReport(Upload(TSendKind::Http, QStringLiteral("http://127.0.0.1/r"), server.Port()), FArchive,
                   [](qint64, qint64) { return false; });
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, QStringLiteral("Sending the error report was cancelled."));
    EXPECT_EQ(server.Upload(), QByteArray());
}

TEST_F(ReportSenders, NothingToSendAndNothingToSendWith) {
    // Nothing is sent with kind None, so a missing archive still counts as success.
    EXPECT_TRUE(SendReport(Upload(TSendKind::None, QString(), 0), FDir.file(QStringLiteral("none.zip"))).Ok);
    const QString missing = FDir.file(QStringLiteral("none.zip"));
    const TSendResult result =
        SendReport(Upload(TSendKind::Http, QStringLiteral("http://127.0.0.1/r"), ClosedPort()), missing);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, QStringLiteral("The error report archive \"%1\" is missing.").arg(missing));
    const TSendResult noHost = SendReport(Upload(TSendKind::Http, QString(), 80), FArchive);
    EXPECT_FALSE(noHost.Ok);
    EXPECT_EQ(
        noHost.Error,
        QStringLiteral("The error report could not be sent: \"http://:80\" names no host to send it to."));
    TSendSettings noRecipient = Mail(TSendKind::MailSmtp, 25);
    noRecipient.Mail.Recipients.clear();
    EXPECT_EQ(SendReport(noRecipient, FArchive).Error,
              QStringLiteral("The error report could not be sent: no recipient is set."));
}

TEST_F(ReportSenders, APortOutsideOneTo65535IsRefusedByItsNumber) {
    const TSendKind kinds[] = {TSendKind::MailSmtp, TSendKind::Http, TSendKind::Https, TSendKind::Ftp};
    // Each value is outside 1 to 65535, including both ends of int; the error prints the number as
    // given, such as -65535.
    const int ports[] = {-1, 0, -65535, 65536, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (const TSendKind kind : kinds) {
        for (const int port : ports) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " port " << port);
            // Mail() is used for the upload kinds as well. Mail.Port and Upload.Port get the same
            // value below, so whichever field a kind reads is out of range.
            TSendSettings settings = Mail(kind, 25);
            settings.Mail.Port = port;
            settings.Upload = {QStringLiteral("127.0.0.1/r"), QString(), QString(), port};
            const TSendResult result = SendReport(settings, FArchive);
            EXPECT_FALSE(result.Ok);
            EXPECT_EQ(result.Error, QStringLiteral("The error report could not be sent: %1 is no port number; a port "
                                                   "is a number from 1 to 65535.")
                                        .arg(port));
        }
    }
}

TEST(ReportSendersMailShell, ArgumentsKeepEachValueApart) {
    TMailSettings mail;
    mail.Recipients = {QStringLiteral("support@example.org"),
                       QStringLiteral("o'brien+crash@sub.example-mail.net")};
    // The newline in the subject becomes a space, so no second header line can be added.
    mail.Subject = QStringLiteral("Technical support from: chargecfg\nX-Extra: 1");
    mail.Message = QStringLiteral("-body that looks like an option");
    // The expected order is --utf8, then the subject, body and attachment each as its own option
    // and value, then the recipients. A body that starts with "-" and a path with a space each
    // stay one argument.
    EXPECT_EQ(
        MailShellArguments(mail, QStringLiteral("/var/log/site/Report 1.zip")),
        (QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"),
                     QStringLiteral("Technical support from: chargecfg X-Extra: 1"), QStringLiteral("--body"),
                     QStringLiteral("-body that looks like an option"), QStringLiteral("--attach"),
                     QStringLiteral("/var/log/site/Report 1.zip"), QStringLiteral("support@example.org"),
                     QStringLiteral("o'brien+crash@sub.example-mail.net")}));
}

TEST(ReportSendersMailShell, RecipientsThatAreNoPlainAddressAreRefused) {
    // Option-like text, spaces, header injection, URL schemes, query parts, a name with no domain
    // and the empty string. Each is refused even though the first recipient is valid.
    const QString refused[] = {
        QStringLiteral("-oProxyCommand=x@example.org"),
        QStringLiteral("--attach=/etc/passwd"),
        QStringLiteral("a b@example.org"),
        QStringLiteral("a@example.org\nBcc: x@example.net"),
        QStringLiteral("mailto:a@example.org"),
        QStringLiteral("a@example.org?attach=/etc/passwd"),
        QStringLiteral("nobody"),
        QString(),
    };
    for (const QString& recipient : refused) {
        SCOPED_TRACE(recipient.toStdString());
        TMailSettings mail;
        mail.Recipients = {QStringLiteral("support@example.org"), recipient};
        const QString expected =
            QStringLiteral(
                "The error report could not be sent: \"%1\" is not a mail address it can be sent to.")
                .arg(recipient);
        // Stays empty if nothing is thrown, so a recipient that is accepted fails the comparison
        // below.
        QString thrown;
        try {
            MailShellArguments(mail, QStringLiteral("/tmp/r.zip"));
        } catch (const Exception& error) {
            thrown = error.Message();
        }
        EXPECT_EQ(thrown, expected);
    }
}

TEST_F(ReportSenders, TheMailProgramIsNotStartedForARefusedRecipient) {
    TSendSettings settings = Mail(TSendKind::MailShell, 25);
    // An option-like recipient, which MailShellArguments refuses.
    settings.Mail.Recipients = {QStringLiteral("--help@example.org")};
    // For the MailShell kind the refusal comes back as the result's Error, with the same text that
    // MailShellArguments throws, and not as an exception.
    const TSendResult result = SendReport(settings, FArchive);
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, QStringLiteral("The error report could not be sent: \"--help@example.org\" is "
                                           "not a mail address it can be sent to."));
}

}  // namespace
