#include "platform/crash/ReportSenders.h"

#include "platform/core/Errors.h"
#include "platform/crash/CurlTransfer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>

namespace crash {
namespace {

// A plain address: no blanks or control characters, nothing a mail header,
// a mailto address or a command line would read as syntax, and no leading
// '-' that a program would take for an option.
void CheckAddress(const QString& AAddress) {
    static const QRegularExpression plain(QStringLiteral(
        R"(^[^\s\p{Cc}<>()\[\],;:"\\?&@-][^\s\p{Cc}<>()\[\],;:"\\?&@]*@[\p{L}\p{N}]([\p{L}\p{N}.-]*[\p{L}\p{N}])?$)"));
    if (!plain.match(AAddress).hasMatch())
        throw Exception(
            QStringLiteral(
                "The error report could not be sent: \"%1\" is not a mail address it can be sent to.")
                .arg(AAddress));
}

void CheckRecipients(const TMailSettings& AMail) {
    if (AMail.Recipients.isEmpty())
        throw Exception(QStringLiteral("The error report could not be sent: no recipient is set."));
    for (const QString& recipient : AMail.Recipients) CheckAddress(recipient);
}

QUrl CheckedUrl(QUrl AUrl, const QString& AText) {
    if (!AUrl.isValid() || AUrl.host().isEmpty())
        throw Exception(
            QStringLiteral("The error report could not be sent: \"%1\" names no host to send it to.")
                .arg(AText));
    return AUrl;
}

// QUrl makes an address with a port outside 1 to 65535 invalid, which would
// read as a missing host, and takes -1 for the protocol's own port: such a
// setting is refused by its number instead.
int CheckedPort(int APort) {
    if (APort < 1 || APort > 65535)
        throw Exception(QStringLiteral("The error report could not be sent: %1 is no port number; a port is a "
                                       "number from 1 to 65535.")
                            .arg(APort));
    return APort;
}

QString OneLine(QString AText) {
    return AText.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
}

// A mail header value on one line, in encoded words when it is not plain ASCII.
QString HeaderText(const QString& AText) {
    const QString line = OneLine(AText);
    const bool plain = std::all_of(line.cbegin(), line.cend(),
                                   [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; });
    return plain ? line : QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(line.toUtf8().toBase64()));
}

QString Bracketed(const QString& AAddress) {
    return QLatin1Char('<') + AAddress + QLatin1Char('>');
}

// The message: the settings' subject and text, the archive attached in base64.
void SetMailMessage(TCurlTransfer& ATransfer, const TMailSettings& AMail, const QStringList& ARecipients,
                    const QString& AArchivePath) {
    CheckAddress(AMail.From);
    CURL* curl = ATransfer.Handle();
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, Bracketed(AMail.From).toUtf8().constData());
    QStringList bracketed;
    for (const QString& recipient : ARecipients) bracketed.append(Bracketed(recipient));
    ATransfer.SetList(CURLOPT_MAIL_RCPT, bracketed);
    ATransfer.SetList(CURLOPT_HTTPHEADER,
                      {QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date),
                       QStringLiteral("From: ") + Bracketed(AMail.From),
                       QStringLiteral("To: ") + bracketed.join(QStringLiteral(", ")),
                       QStringLiteral("Subject: ") + HeaderText(AMail.Subject)});
    curl_mimepart* body = curl_mime_addpart(ATransfer.Mime());
    const QByteArray text = AMail.Message.toUtf8();
    curl_mime_data(body, text.constData(), size_t(text.size()));
    curl_mime_type(body, "text/plain; charset=utf-8");
    curl_mime_encoder(body, "quoted-printable");
    curl_mimepart* attachment = curl_mime_addpart(ATransfer.Mime());
    curl_mime_filedata(attachment, QFile::encodeName(AArchivePath).constData());
    curl_mime_type(attachment, "application/zip");
    curl_mime_encoder(attachment, "base64");
}

// One mail to a mail server; with a login when one is given. The session turns
// to TLS when the server offers it. Without a login a server that offers none
// still gets the mail in the clear, as mail servers commonly are spoken to; a
// login is only ever sent encrypted, so such a server then gets nothing.
void DeliverMail(const TSendSettings& ASettings, const TMailExchanger& AServer,
                 const QStringList& ARecipients, bool ALogin, const QString& AArchivePath,
                 const TSendProgress& AProgress) {
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(AServer.Host);
    url.setPort(CheckedPort(AServer.Port));
    TCurlTransfer transfer(ASettings, AProgress, CheckedUrl(url, AServer.Host));
    curl_easy_setopt(transfer.Handle(), CURLOPT_USE_SSL, long(ALogin ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    if (ALogin)
        transfer.SetLogin(ASettings.Mail.UserID, ASettings.Mail.Password);
    SetMailMessage(transfer, ASettings.Mail, ARecipients, AArchivePath);
    transfer.Perform();
}

void SendMailSmtp(const TSendSettings& ASettings, const QString& AArchivePath,
                  const TSendProgress& AProgress) {
    CheckRecipients(ASettings.Mail);
    const bool login = !ASettings.Mail.UserID.isEmpty() || !ASettings.Mail.Password.isEmpty();
    DeliverMail(ASettings, {ASettings.Mail.Host, ASettings.Mail.Port}, ASettings.Mail.Recipients, login,
                AArchivePath, AProgress);
}

// Tries the domain's exchangers in their order until one takes the mail.
void DeliverToDomain(const TSendSettings& ASettings, const QString& ADomain, const QStringList& ARecipients,
                     const TExchangerLookup& ALookup, const QString& AArchivePath,
                     const TSendProgress& AProgress) {
    QString lastError =
        QStringLiteral("The error report could not be sent: no mail server is known for \"%1\".")
            .arg(ADomain);
    for (const TMailExchanger& exchanger : ALookup(ADomain)) {
        try {
            DeliverMail(ASettings, exchanger, ARecipients, false, AArchivePath, AProgress);
            return;
        } catch (const ESendCancelled&) {
            throw;
        } catch (const Exception& error) {
            lastError = error.Message();
        }
    }
    throw Exception(lastError);
}

void SendMailDirect(const TSendSettings& ASettings, const QString& AArchivePath,
                    const TExchangerLookup& ALookup, const TSendProgress& AProgress) {
    CheckRecipients(ASettings.Mail);
    QMap<QString, QStringList> byDomain;
    for (const QString& recipient : ASettings.Mail.Recipients)
        byDomain[recipient.section(QLatin1Char('@'), -1).toLower()].append(recipient);
    for (auto it = byDomain.cbegin(); it != byDomain.cend(); ++it)
        DeliverToDomain(ASettings, it.key(), it.value(), ALookup, AArchivePath, AProgress);
}

void SendMailShell(const TSendSettings& ASettings, const QString& AArchivePath) {
    if (!QProcess::startDetached(QStringLiteral("xdg-email"),
                                 MailShellArguments(ASettings.Mail, AArchivePath)))
        throw Exception(QStringLiteral(
            "The error report could not be handed to the desktop's mail program: xdg-email did not start."));
}

// The upload address with the method's scheme and the port of the settings. A
// login written into the address is taken out of it and used as the login
// unless the settings name one, so that it never appears in a message.
QUrl UploadUrl(const TUploadSettings& AUpload, const QString& AScheme, QString& AUser, QString& APassword) {
    QString text = AUpload.Url.trimmed();
    if (!text.contains(QStringLiteral("://")))
        text.prepend(AScheme + QStringLiteral("://"));
    QUrl url(text);
    AUser = AUpload.User;
    APassword = AUpload.Password;
    if (AUser.isEmpty() && !url.userName().isEmpty()) {
        AUser = url.userName();
        APassword = url.password();
    }
    url.setUserInfo(QString());
    url.setScheme(AScheme);
    url.setPort(CheckedPort(AUpload.Port));
    return CheckedUrl(url, url.toDisplayString());
}

// Why an upload over plain HTTP went without the login it was given.
const char* const kHttpLoginWithheld =
    "HTTP offers no encryption, so the login was not sent (Method=5 in ErrorReporting.ini sends it over HTTPS)";

// Uploads the archive; returns the notice for the user, empty unless a login was held back.
QString SendHttp(const TSendSettings& ASettings, const QString& AArchivePath, const TSendProgress& AProgress,
                 bool ATls) {
    QString user, password;
    TCurlTransfer transfer(
        ASettings, AProgress,
        UploadUrl(ASettings.Upload, QLatin1String(ATls ? "https" : "http"), user, password));
    // Basic authentication shows the login to everyone on the way unless the connection is encrypted.
    const bool withheld = !ATls && (!user.isEmpty() || !password.isEmpty());
    if (!withheld) {
        transfer.SetLogin(user, password);
        curl_easy_setopt(transfer.Handle(), CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    }
    curl_mimepart* part = curl_mime_addpart(transfer.Mime());
    curl_mime_name(part, "file");
    curl_mime_filedata(part, QFile::encodeName(AArchivePath).constData());
    curl_mime_type(part, "application/zip");
    // No waiting for a "100 Continue" that a small receiver may never send.
    transfer.SetList(CURLOPT_HTTPHEADER, {QStringLiteral("Expect:")});
    transfer.Perform();
    const long status = transfer.ResponseCode();
    const QString withheldClause = withheld ? QStringLiteral("; ") + QLatin1String(kHttpLoginWithheld) : QString();
    if (status < 200 || status > 299)
        throw Exception(
            QStringLiteral(
                "The error report could not be sent to %1: the receiver answered with HTTP status %2%3.")
                .arg(transfer.Receiver())
                .arg(status)
                .arg(withheldClause));
    if (!withheld)
        return QString();
    return QStringLiteral("The error report was sent to %1 without its login: %2.")
        .arg(transfer.Receiver(), QLatin1String(kHttpLoginWithheld));
}

size_t ReadFromFile(char* ABuffer, size_t ASize, size_t ACount, void* AFile) {
    const qint64 read = static_cast<QFile*>(AFile)->read(ABuffer, qint64(ASize * ACount));
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

void SendFtp(const TSendSettings& ASettings, const QString& AArchivePath, const TSendProgress& AProgress) {
    QString user, password;
    QUrl url = UploadUrl(ASettings.Upload, QStringLiteral("ftp"), user, password);
    QString folder = url.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    url.setPath(folder + QFileInfo(AArchivePath).fileName());
    QFile archive(AArchivePath);
    if (!archive.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The error report archive \"%1\" could not be read: %2.")
                            .arg(AArchivePath, archive.errorString()));
    TCurlTransfer transfer(ASettings, AProgress, url);
    transfer.SetLogin(user, password);
    curl_easy_setopt(transfer.Handle(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(transfer.Handle(), CURLOPT_READFUNCTION, &ReadFromFile);
    curl_easy_setopt(transfer.Handle(), CURLOPT_READDATA, &archive);
    curl_easy_setopt(transfer.Handle(), CURLOPT_INFILESIZE_LARGE, curl_off_t(archive.size()));
    transfer.Perform();
}

// A message can quote what a server or the transfer library said; a password
// that came back that way is masked before anyone sees it.
QString Masked(QString AText, const TSendSettings& ASettings) {
    for (const QString& secret :
         {ASettings.Mail.Password, ASettings.Upload.Password, QUrl(ASettings.Upload.Url).password()})
        if (!secret.isEmpty())
            AText.replace(secret, QStringLiteral("********"));
    return AText;
}

TSendResult Guarded(const TSendSettings& ASettings, const QString& AArchivePath,
                    const std::function<void()>& ASend) {
    try {
        if (!QFileInfo(AArchivePath).isFile())
            throw Exception(QStringLiteral("The error report archive \"%1\" is missing.").arg(AArchivePath));
        ASend();
        return {true, {}};
    } catch (const Exception& error) {
        return {false, Masked(error.Message(), ASettings)};
    }
}

}  // namespace

QStringList MailShellArguments(const TMailSettings& AMail, const QString& AArchivePath) {
    for (const QString& recipient : AMail.Recipients) CheckAddress(recipient);
    return QStringList{QStringLiteral("--utf8"),
                       QStringLiteral("--subject"),
                       OneLine(AMail.Subject),
                       QStringLiteral("--body"),
                       AMail.Message,
                       QStringLiteral("--attach"),
                       AArchivePath} +
           AMail.Recipients;
}

bool ArchiveReadAfterSending(TSendKind AKind) {
    return AKind == TSendKind::MailShell;
}

TSendResult SendReportDirect(const TSendSettings& ASettings, const QString& AArchivePath,
                             const TExchangerLookup& ALookup, const TSendProgress& AProgress) {
    return Guarded(ASettings, AArchivePath,
                   [&] { SendMailDirect(ASettings, AArchivePath, ALookup, AProgress); });
}

TSendResult SendReport(const TSendSettings& ASettings, const QString& AArchivePath,
                       const TSendProgress& AProgress) {
    switch (ASettings.Kind) {
        case TSendKind::None:
            return {true, {}};
        case TSendKind::MailShell:
            return Guarded(ASettings, AArchivePath, [&] { SendMailShell(ASettings, AArchivePath); });
        case TSendKind::MailDirect:
            return SendReportDirect(ASettings, AArchivePath, &LookupMailExchangers, AProgress);
        case TSendKind::MailSmtp:
            return Guarded(ASettings, AArchivePath,
                           [&] { SendMailSmtp(ASettings, AArchivePath, AProgress); });
        case TSendKind::Http:
        case TSendKind::Https: {
            QString notice;
            TSendResult result = Guarded(ASettings, AArchivePath, [&] {
                notice = SendHttp(ASettings, AArchivePath, AProgress, ASettings.Kind == TSendKind::Https);
            });
            result.Notice = notice;
            return result;
        }
        case TSendKind::Ftp:
            return Guarded(ASettings, AArchivePath, [&] { SendFtp(ASettings, AArchivePath, AProgress); });
    }
    return {false, QStringLiteral("The error report could not be sent: the sending method is unknown.")};
}

}  // namespace crash
