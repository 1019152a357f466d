#pragma once

#include "platform/core/Errors.h"
#include "platform/crash/ReportSenders.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <vector>

// The part of a curl transfer that every sending method shares.
namespace crash {

// Sending stopped because the progress callback asked for it.
class ESendCancelled : public Exception {
public:
    ESendCancelled() : Exception(QStringLiteral("Sending the error report was cancelled.")) {}
};

// One transfer: time limits, trusted authorities, progress with cancel, and
// errors turned into a sentence that names the receiver (host and port).
class TCurlTransfer {
public:
    // Throws Exception when the library does not start.
    TCurlTransfer(const TSendSettings& ASettings, const TSendProgress& AProgress, const QUrl& AUrl);
    ~TCurlTransfer();
    TCurlTransfer(const TCurlTransfer&) = delete;
    TCurlTransfer& operator=(const TCurlTransfer&) = delete;

    CURL* Handle() const { return FCurl; }
    // A login through the library's own options, never in the address; none for an empty user.
    void SetLogin(const QString& AUser, const QString& APassword);
    // The multipart body, made on first use.
    curl_mime* Mime();
    // A list option (headers, recipients); the list lives as long as the transfer.
    void SetList(CURLoption AOption, const QStringList& AItems);
    // Throws ESendCancelled or Exception with the sentence for the user.
    void Perform();
    long ResponseCode() const;
    QString Receiver() const;  // "host port N"

private:
    static int OnProgress(void* AThis, curl_off_t, curl_off_t, curl_off_t AUploadTotal, curl_off_t AUploaded);

    CURL* FCurl;
    curl_mime* FMime = nullptr;
    std::vector<curl_slist*> FLists;
    const TSendProgress& FProgress;
    QString FHost;
    int FPort;
    char FError[CURL_ERROR_SIZE] = {};
};

}  // namespace crash
