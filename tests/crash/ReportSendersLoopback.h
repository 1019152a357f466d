#pragma once

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QSslSocket;

// Small servers on 127.0.0.1 for the senders' tests. Each runs in a thread of
// its own, so the blocking send in the test's thread cannot deadlock with it,
// and records what it received.

// A self-signed certificate for 127.0.0.1, made once per test run.
struct TTestCertificate {
    QString CertFile;  // PEM, the file a client trusts through its CA file
    QSslConfiguration Server;
};
const TTestCertificate& TestCertificate();

// One accepted connection, read and written with blocking calls under a generous deadline.
class TConnection {
public:
    // Thrown when the peer closes or goes silent; ends the connection's serving.
    struct TClosed {};

    TConnection(QSslSocket& ASocket, std::optional<QSslConfiguration> ATls);
    QByteArray ReadLine();  // without the line end
    QByteArray Read(qint64 ASize);
    QByteArray ReadToEnd();  // until the peer closes
    void Write(const QByteArray& AData);
    void StartTls();
    bool Encrypted() const;

private:
    void Wait();
    QSslSocket& FSocket;
    std::optional<QSslConfiguration> FTls;
};

// Listens and serves one connection after another until destroyed.
class TLoopbackServer {
public:
    using TServe = std::function<void(TConnection&)>;
    TLoopbackServer(TServe AServe, std::optional<QSslConfiguration> ATls, bool AImplicitTls);
    ~TLoopbackServer();
    quint16 Port() const { return FPort; }

private:
    void Run(std::promise<quint16>* APort);
    TServe FServe;
    std::optional<QSslConfiguration> FTls;
    bool FImplicitTls;
    std::atomic<bool> FStop{false};
    quint16 FPort = 0;
    std::thread FThread;
};

// Appends to a record that the test reads after the send (thread-safe).
class TRecord {
public:
    void Add(const QByteArray& AData) {
        std::lock_guard lock(FMutex);
        FData += AData + '\n';
    }
    QByteArray Data() const {
        std::lock_guard lock(FMutex);
        return FData;
    }

private:
    mutable std::mutex FMutex;
    QByteArray FData;
};

struct TLogin {
    QByteArray User;
    QByteArray Password;
};

// HTTP or HTTPS: takes a multipart POST, checks Basic login, answers Status.
class THttpServer {
public:
    THttpServer(std::optional<TLogin> ALogin, int AStatus, bool ATls);
    quint16 Port() const { return FServer->Port(); }
    QByteArray Log() const { return FLog.Data(); }  // everything but the Authorization header
    bool SawAuthorization() const { return FSawAuthorization; }  // in any request so far
    QByteArray UploadName() const;
    QByteArray Upload() const;

private:
    void Serve(TConnection& AConnection);
    std::optional<TLogin> FLogin;
    int FStatus;
    TRecord FLog;
    std::atomic<bool> FSawAuthorization{false};
    mutable std::mutex FMutex;
    QByteArray FUploadName, FUpload;
    std::unique_ptr<TLoopbackServer> FServer;  // last: stops before the rest goes
};

// SMTP: EHLO, optional STARTTLS, AUTH PLAIN/LOGIN when a login is set, MAIL, RCPT, DATA.
class TSmtpServer {
public:
    TSmtpServer(std::optional<TLogin> ALogin, bool AStartTls);
    quint16 Port() const { return FServer->Port(); }
    QByteArray Log() const { return FLog.Data(); }  // everything but the AUTH exchange
    QByteArray Message() const;                     // the last message's DATA
    QStringList Recipients() const;
    bool LoggedInOverTls() const { return FLoggedInOverTls; }
    bool LoggedIn() const { return FLoggedIn; }

private:
    void Serve(TConnection& AConnection);
    bool Authenticate(TConnection& AConnection, const QByteArray& ACommand);
    void ReceiveData(TConnection& AConnection);
    std::optional<TLogin> FLogin;
    bool FStartTls;
    TRecord FLog;
    mutable std::mutex FMutex;
    QByteArray FMessage;
    QStringList FRecipients;
    std::atomic<bool> FLoggedIn{false}, FLoggedInOverTls{false};
    std::unique_ptr<TLoopbackServer> FServer;
};

// FTP: USER/PASS, TYPE, CWD, PWD, EPSV/PASV and STOR.
class TFtpServer {
public:
    explicit TFtpServer(TLogin ALogin);
    quint16 Port() const { return FServer->Port(); }
    QByteArray Log() const { return FLog.Data(); }  // everything but the PASS line
    QByteArray StoredPath() const;
    QByteArray Stored() const;

private:
    void Serve(TConnection& AConnection);
    TLogin FLogin;
    TRecord FLog;
    mutable std::mutex FMutex;
    QByteArray FStoredPath, FStored;
    std::unique_ptr<TLoopbackServer> FServer;
};

// The attachment of a MIME mail, decoded from base64.
QByteArray MailAttachment(const QByteArray& AMessage, const QByteArray& AFileName);
// A port on 127.0.0.1 that refuses connections and that nothing else can take while the test program runs.
quint16 ClosedPort();
