/*
 * Wraps one libcurl easy handle for a single report transfer. The constructor sets everything
 * every sending method shares: the address, protocols limited to the address's scheme, time
 * limits, an extra authority file and the progress callback. A sender then adds its own options
 * through Handle, SetLogin, Mime and SetList, and calls Perform once. The destructor frees the
 * handle, the multipart body and every list. The progress function is held by reference, so the
 * caller's object must outlive the transfer.
 */
#include "platform/crash/CurlTransfer.h"

#include <QFile>

#include <mutex>

namespace crash {
namespace {

// Global setup runs once per process, before the first handle, whichever thread gets here first.
void InitCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Why the transfer failed, as a clause without a closing full stop.
QString Reason(CURLcode ACode, const char* AError) {
    // Only the mail sender demands encryption, and only to protect a login.
    if (ACode == CURLE_USE_SSL_FAILED)
        return QStringLiteral("the mail server offers no encryption, so the login was not sent");
    // FError holds curl's detailed text when it left one; its first byte is zero otherwise, and
    // the generic text for the code is used. The closing full stop is dropped because Perform adds
    // its own, so "Couldn't connect." does not end in two.
    QString reason = QString::fromUtf8(AError[0] != 0 ? AError : curl_easy_strerror(ACode)).trimmed();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

}  // namespace

TCurlTransfer::TCurlTransfer(const TSendSettings& ASettings, const TSendProgress& AProgress, const QUrl& AUrl)
    : FCurl((InitCurl(), curl_easy_init())), FProgress(AProgress), FHost(AUrl.host()), FPort(AUrl.port()) {
    if (FCurl == nullptr)
        throw Exception(
            QStringLiteral("The error report could not be sent: the transfer library did not start."));
    curl_easy_setopt(FCurl, CURLOPT_URL, AUrl.toString(QUrl::FullyEncoded).toUtf8().constData());
    curl_easy_setopt(FCurl, CURLOPT_PROTOCOLS_STR, AUrl.scheme().toUtf8().constData());
    curl_easy_setopt(FCurl, CURLOPT_NOSIGNAL, 1L);
    // The buffer is a member, so it lives as long as the handle that writes into it.
    curl_easy_setopt(FCurl, CURLOPT_ERRORBUFFER, FError);
    // Zero or less keeps curl's own defaults. With 60, connecting must finish within 60 s, and a
    // transfer below 1 byte/s for 60 s is aborted.
    if (ASettings.TimeoutSeconds > 0) {
        curl_easy_setopt(FCurl, CURLOPT_CONNECTTIMEOUT, long(ASettings.TimeoutSeconds));
        // A stalled transfer ends after the same time; a slow one may take longer.
        curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(FCurl, CURLOPT_LOW_SPEED_TIME, long(ASettings.TimeoutSeconds));
    }
    // The build's folder of authorities stays in use, so the file adds to the system's trust.
    if (!ASettings.CaFile.isEmpty())
        curl_easy_setopt(FCurl, CURLOPT_CAINFO, QFile::encodeName(ASettings.CaFile).constData());
    // Turning progress on is needed for the callback to be called at all; this object is passed
    // back to it.
    curl_easy_setopt(FCurl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::OnProgress);
    curl_easy_setopt(FCurl, CURLOPT_XFERINFODATA, this);
}

TCurlTransfer::~TCurlTransfer() {
    // The handle goes first, while the body and lists it still points to exist.
    curl_easy_cleanup(FCurl);
    curl_mime_free(FMime);
    for (curl_slist* list : FLists) curl_slist_free_all(list);
}

void TCurlTransfer::SetLogin(const QString& AUser, const QString& APassword) {
    // An empty user sets no login options at all, so the transfer goes without one.
    if (AUser.isEmpty())
        return;
    curl_easy_setopt(FCurl, CURLOPT_USERNAME, AUser.toUtf8().constData());
    curl_easy_setopt(FCurl, CURLOPT_PASSWORD, APassword.toUtf8().constData());
}

curl_mime* TCurlTransfer::Mime() {
    if (FMime == nullptr) {
        // Made once and attached as the request body; later calls return the same body.
        FMime = curl_mime_init(FCurl);
        curl_easy_setopt(FCurl, CURLOPT_MIMEPOST, FMime);
    }
    return FMime;
}

void TCurlTransfer::SetList(CURLoption AOption, const QStringList& AItems) {
    curl_slist* list = nullptr;
    for (const QString& item : AItems) list = curl_slist_append(list, item.toUtf8().constData());
    // curl does not copy a list, so each is kept until the destructor; setting one option twice
    // keeps both lists.
    FLists.push_back(list);
    curl_easy_setopt(FCurl, AOption, list);
}

void TCurlTransfer::Perform() {
    const CURLcode code = curl_easy_perform(FCurl);
    // A cancel from the progress callback is told apart from a failure, so no error sentence is
    // built for it.
    if (code == CURLE_ABORTED_BY_CALLBACK)
        throw ESendCancelled();
    if (code != CURLE_OK)
        throw Exception(QStringLiteral("The error report could not be sent to %1: %2.")
                            .arg(Receiver(), Reason(code, FError)));
}

long TCurlTransfer::ResponseCode() const {
    // Stays 0 when no response was received.
    long code = 0;
    curl_easy_getinfo(FCurl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

QString TCurlTransfer::Receiver() const {
    return QStringLiteral("%1 port %2").arg(FHost).arg(FPort);
}

int TCurlTransfer::OnProgress(void* AThis, curl_off_t, curl_off_t, curl_off_t AUploadTotal,
                              curl_off_t AUploaded) {
    const auto* self = static_cast<const TCurlTransfer*>(AThis);
    // Only the upload counts are passed on. No progress function means go on; it returning false
    // aborts the transfer.
    return !self->FProgress || self->FProgress(qint64(AUploaded), qint64(AUploadTotal)) ? 0 : 1;
}

}  // namespace crash
