#include "platform/crash/ReportSenders.h"

#include "platform/core/Errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace crash {
namespace {

// Sending stopped because the progress callback asked for it.
class ESendCancelled : public Exception {
public:
    ESendCancelled() : Exception(QStringLiteral("Sending the error report was cancelled.")) {}
};

void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One curl transfer with what every method shares: time limits, trusted
// authorities, progress with cancel, and errors turned into a sentence that
// names the receiver.
class TCurlTransfer {
public:
    TCurlTransfer(const TSendSettings& ASettings, const TSendProgress& AProgress, const QUrl& AUrl)
        : FCurl(curl_easy_init()), FProgress(AProgress), FHost(AUrl.host()), FPort(AUrl.port()) {
        if (FCurl == nullptr)
            throw Exception(QStringLiteral("The error report could not be sent: the transfer library did not start."));
        curl_easy_setopt(FCurl, CURLOPT_URL, AUrl.toString(QUrl::FullyEncoded).toUtf8().constData());
        curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, AUrl.scheme().toUtf8().constData());
        curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FError);
        if (ASettings.TimeoutSeconds > 0) {
            curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, long(ASettings.TimeoutSeconds));
            // A stalled transfer ends after the same time; a slow one may take longer.
            curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, long(ASettings.TimeoutSeconds));
        }
        // The build's folder of authorities stays in use, so the file adds to the system's trust.
        if (!ASettings.CaFile.isEmpty())
            curl_easy_setopt(FCurl, CURLOPT_CAINFO, QFile::encodeName(ASettings.CaFile).constData());
        curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(FCurl, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::OnProgress);
        curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
    }
    ~TCurlTransfer() {
        curl_easy_cleanup(FCurl);
        curl_mime_free(FMime);
        for (curl_slist* list : FLists)
            curl_slist_free_all(list);
    }
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    CURL* Handle() const { return FCurl; }

    void SetLogin(const QString& AUser, const QString& APassword) {
        if (AUser.isEmpty())
            return;
        curl_easy_setopt(FCurl, CURLOPT_USERNAME, AUser.toUtf8().constData());
        curl_easy_setopt(FCurl, CURLOPT_PASSWORD, APassword.toUtf8().constData());
    }

    curl_mime* Mime() {
        if (FMime == nullptr) {
            FMime = curl_mime_init(FCurl);
            curl_easy_setopt(FCurl, CURLOPT_MIMEPOST, FMime);
        }
        return FMime;
    }

    void SetList(CURLoption AOption, const QStringList& AItems) {
        curl_slist* list = nullptr;
        for (const QString& item : AItems)
            list = curl_slist_append(list, item.toUtf8().constData());
        FLists.push_back(list);
        curl_easy_setopt(FCurl, AOption, list);
    }

    void Perform() {
        const CURLcode code = curl_easy_perform(FCurl);
        if (code == CURLE_ABORTED_BY_CALLBACK)
            throw ESendCancelled();
        if (code != CURLE_OK) {
            QString reason = QString::fromUtf8(FError[0] != 0 ? FError : curl_easy_strerror(code)).trimmed();
            if (reason.endsWith(QLatin1Char('.')))
                reason.chop(1);
            throw Exception(QStringLiteral("The error report could not be sent to %1: %2.").arg(Receiver(), reason));
        }
    }

    long ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    QString Receiver() const { return QStringLiteral("%1 port %2").arg(FHost).arg(FPort); }

private:
    static int OnProgress(void* AThis, curl_off_t, curl_off_t, curl_off_t AUploadTotal, curl_off_t AUploaded) {
        const auto* self = static_cast<const TCurlTransfer*>(AThis);
        return !self->FProgress || self->FProgress(qint64(AUploaded), qint64(AUploadTotal)) ? 0 : 1;
    }

    CURL* FCurl;
    curl_mime* FMime = nullptr;
    std::vector<curl_slist*> FLists;
    const TSendProgress& FProgress;
    QString FHost;
    int FPort;
    char FError[CURL_ERROR_SIZE] = {};
};

// A plain address: no blanks or control characters, nothing a mail header,
// a mailto address or a command line would read as syntax, and no leading
// '-' that a program would take for an option.
void CheckAddress(const QString& AAddress) {
    static const QRegularExpression plain(
        QStringLiteral(R"(^[^\s\p{Cc}<>()\[\],;:"\\?&@-][^\s\p{Cc}<>()\[\],;:"\\?&@]*@[\p{L}\p{N}]([\p{L}\p{N}.-]*[\p{L}\p{N}])?$)"));
    if (!plain.match(AAddress).hasMatch())
        throw Exception(QStringLiteral("The error report could not be sent: \"%1\" is not a mail address it can be sent to.")
                            .arg(AAddress));
}

void CheckRecipients(const TMailSettings& AMail) {
    if (AMail.Recipients.isEmpty())
        throw Exception(QStringLiteral("The error report could not be sent: no recipient is set."));
    for (const QString& recipient : AMail.Recipients)
        CheckAddress(recipient);
}

QUrl CheckedUrl(QUrl AUrl, const QString& AText) {
    if (!AUrl.isValid() || AUrl.host().isEmpty())
        throw Exception(QStringLiteral("The error report could not be sent: \"%1\" names no host to send it to.").arg(AText));
    return AUrl;
}

QString OneLine(QString AText) {
    return AText.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
}

// A mail header value on one line, in encoded words when it is not plain ASCII.
QString HeaderText(const QString& AText) {
    const QString line = OneLine(AText);
    const bool plain = std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; });
    return plain ? line : QStringLiteral("=?UTF-8?B?%1?=").arg(QString::fromLatin1(line.toUtf8().toBase64()));
}

QString Bracketed(const QString& AAddress) { return QLatin1Char('<') + AAddress + QLatin1Char('>'); }

// The message: the settings' subject and text, the archive attached in base64.
void SetMailMessage(TCurlTransfer& ATransfer, const TMailSettings& AMail, const QStringList& ARecipients,
                    const QString& AArchivePath) {
    CheckAddress(AMail.From);
    CURL* curl = ATransfer.Handle();
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, Bracketed(AMail.From).toUtf8().constData());
    QStringList bracketed;
    for (const QString& recipient : ARecipients)
        bracketed.append(Bracketed(recipient));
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
// to TLS when the server offers it; a server that offers none gets the mail
// (and the login) in the clear, as mail servers commonly are spoken to.
void DeliverMail(const TSendSettings& ASettings, const TMailExchanger& AServer, const QStringList& ARecipients,
                 bool ALogin, const QString& AArchivePath, const TSendProgress& AProgress) {
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(AServer.Host);
    url.setPort(AServer.Port);
    TCurlTransfer transfer(ASettings, AProgress, CheckedUrl(url, AServer.Host));
    curl_easy_setopt(transfer.Handle(), CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (ALogin)
        transfer.SetLogin(ASettings.Mail.UserID, ASettings.Mail.Password);
    SetMailMessage(transfer, ASettings.Mail, ARecipients, AArchivePath);
    transfer.Perform();
}

void SendMailSmtp(const TSendSettings& ASettings, const QString& AArchivePath, const TSendProgress& AProgress) {
    CheckRecipients(ASettings.Mail);
    DeliverMail(ASettings, {ASettings.Mail.Host, ASettings.Mail.Port}, ASettings.Mail.Recipients, true, AArchivePath,
                AProgress);
}

// Tries the domain's exchangers in their order until one takes the mail.
void DeliverToDomain(const TSendSettings& ASettings, const QString& ADomain, const QStringList& ARecipients,
                     const TExchangerLookup& ALookup, const QString& AArchivePath, const TSendProgress& AProgress) {
    QString lastError = QStringLiteral("The error report could not be sent: no mail server is known for \"%1\".").arg(ADomain);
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

void SendMailDirect(const TSendSettings& ASettings, const QString& AArchivePath, const TExchangerLookup& ALookup,
                    const TSendProgress& AProgress) {
    CheckRecipients(ASettings.Mail);
    QMap<QString, QStringList> byDomain;
    for (const QString& recipient : ASettings.Mail.Recipients)
        byDomain[recipient.section(QLatin1Char('@'), -1).toLower()].append(recipient);
    for (auto it = byDomain.cbegin(); it != byDomain.cend(); ++it)
        DeliverToDomain(ASettings, it.key(), it.value(), ALookup, AArchivePath, AProgress);
}

void SendMailShell(const TSendSettings& ASettings, const QString& AArchivePath) {
    if (!QProcess::startDetached(QStringLiteral("xdg-email"), MailShellArguments(ASettings.Mail, AArchivePath)))
        throw Exception(QStringLiteral("The error report could not be handed to the desktop's mail program: xdg-email did not start."));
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
    url.setPort(AUpload.Port);
    return CheckedUrl(url, url.toDisplayString());
}

void SendHttp(const TSendSettings& ASettings, const QString& AArchivePath, const TSendProgress& AProgress, bool ATls) {
    QString user, password;
    TCurlTransfer transfer(ASettings, AProgress,
                           UploadUrl(ASettings.Upload, QLatin1String(ATls ? "https" : "http"), user, password));
    transfer.SetLogin(user, password);
    curl_easy_setopt(transfer.Handle(), CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
    curl_mimepart* part = curl_mime_addpart(transfer.Mime());
    curl_mime_name(part, "file");
    curl_mime_filedata(part, QFile::encodeName(AArchivePath).constData());
    curl_mime_type(part, "application/zip");
    // No waiting for a "100 Continue" that a small receiver may never send.
    transfer.SetList(CURLOPT_HTTPHEADER, {QStringLiteral("Expect:")});
    transfer.Perform();
    const long status = transfer.ResponseCode();
    if (status < 200 || status > 299)
        throw Exception(QStringLiteral("The error report could not be sent to %1: the receiver answered with HTTP status %2.")
                            .arg(transfer.Receiver())
                            .arg(status));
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
        throw Exception(QStringLiteral("The error report archive \"%1\" could not be read: %2.").arg(AArchivePath, archive.errorString()));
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
    for (const QString& secret : {ASettings.Mail.Password, ASettings.Upload.Password, QUrl(ASettings.Upload.Url).password()})
        if (!secret.isEmpty())
            AText.replace(secret, QStringLiteral("********"));
    return AText;
}

TSendResult Guarded(const TSendSettings& ASettings, const QString& AArchivePath, const std::function<void()>& ASend) {
    try {
        if (!QFileInfo(AArchivePath).isFile())
            throw Exception(QStringLiteral("The error report archive \"%1\" is missing.").arg(AArchivePath));
        InitCurl();
        ASend();
        return {true, {}};
    } catch (const Exception& error) {
        return {false, Masked(error.Message(), ASettings)};
    }
}

} // namespace

QStringList MailShellArguments(const TMailSettings& AMail, const QString& AArchivePath) {
    for (const QString& recipient : AMail.Recipients)
        CheckAddress(recipient);
    return QStringList{QStringLiteral("--utf8"), QStringLiteral("--subject"), OneLine(AMail.Subject),
                       QStringLiteral("--body"), AMail.Message, QStringLiteral("--attach"), AArchivePath} +
           AMail.Recipients;
}

QList<TMailExchanger> ParseMxAnswer(const unsigned char* AAnswer, int ALength) {
    ns_msg message;
    if (ns_initparse(AAnswer, ALength, &message) < 0)
        return {};
    std::vector<std::pair<int, QString>> found;
    for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
        ns_rr record;
        if (ns_parserr(&message, ns_s_an, i, &record) < 0 || ns_rr_type(record) != ns_t_mx || ns_rr_rdlen(record) < 3)
            continue;
        char name[NS_MAXDNAME];
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record) + 2, name, sizeof name) < 0 ||
            name[0] == 0)
            continue;
        found.emplace_back(ns_get16(ns_rr_rdata(record)), QString::fromUtf8(name));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TMailExchanger> exchangers;
    for (const auto& [preference, host] : found)
        exchangers.append({host, 25});
    return exchangers;
}

QList<TMailExchanger> LookupMailExchangers(const QString& ADomain) {
    struct __res_state state = {};
    QList<TMailExchanger> exchangers;
    if (res_ninit(&state) == 0) {
        unsigned char answer[8192];
        const int length = res_nquery(&state, QUrl::toAce(ADomain).constData(), ns_c_in, ns_t_mx, answer, sizeof answer);
        if (length > 0)
            exchangers = ParseMxAnswer(answer, length);
        res_nclose(&state);
    }
    // A domain without exchangers takes mail itself.
    if (exchangers.isEmpty())
        exchangers.append({ADomain, 25});
    return exchangers;
}

TSendResult SendReportDirect(const TSendSettings& ASettings, const QString& AArchivePath,
                             const TExchangerLookup& ALookup, const TSendProgress& AProgress) {
    return Guarded(ASettings, AArchivePath, [&] { SendMailDirect(ASettings, AArchivePath, ALookup, AProgress); });
}

TSendResult SendReport(const TSendSettings& ASettings, const QString& AArchivePath, const TSendProgress& AProgress) {
    switch (ASettings.Kind) {
    case TSendKind::None:
        return {true, {}};
    case TSendKind::MailShell:
        return Guarded(ASettings, AArchivePath, [&] { SendMailShell(ASettings, AArchivePath); });
    case TSendKind::MailDirect:
        return SendReportDirect(ASettings, AArchivePath, &LookupMailExchangers, AProgress);
    case TSendKind::MailSmtp:
        return Guarded(ASettings, AArchivePath, [&] { SendMailSmtp(ASettings, AArchivePath, AProgress); });
    case TSendKind::Http:
    case TSendKind::Https:
        return Guarded(ASettings, AArchivePath,
                       [&] { SendHttp(ASettings, AArchivePath, AProgress, ASettings.Kind == TSendKind::Https); });
    case TSendKind::Ftp:
        return Guarded(ASettings, AArchivePath, [&] { SendFtp(ASettings, AArchivePath, AProgress); });
    }
    return {false, QStringLiteral("The error report could not be sent: the sending method is unknown.")};
}

} // namespace crash
