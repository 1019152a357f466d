#include "ReportSendersLoopback.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>

namespace {

// Up to this long a server waits for its peer; a test that works never comes near it.
constexpr int kWaitMs = 5000;

// Accepts connections as TLS-capable sockets that start in the clear.
class TSslTcpServer : public QTcpServer {
protected:
    // Each accepted socket starts unencrypted, so implicit TLS, STARTTLS and plain protocols all
    // share this type; the casts to QSslSocket in Run and ReadDataConnection depend on it. A
    // socket that cannot take the descriptor is deleted, and the connection is not queued.
    void incomingConnection(qintptr ADescriptor) override {
        auto* socket = new QSslSocket(this);
        if (socket->setSocketDescriptor(ADescriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }
};

TTestCertificate MakeCertificate() {
    static QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return {};
    QFile certFile(cert), keyFile(key);
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    QSslConfiguration server = QSslConfiguration::defaultConfiguration();
    server.setLocalCertificate(QSslCertificate(certFile.readAll()));
    server.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    // The server does not ask clients for certificates.
    server.setPeerVerifyMode(QSslSocket::VerifyNone);
    return {cert, server};
}

// Returns the upper-cased first word of a command line, e.g. "quit" gives "QUIT"; a line without a
// space is all verb.
QByteArray Verb(const QByteArray& ALine) {
    const qsizetype space = ALine.indexOf(' ');
    return (space < 0 ? ALine : ALine.left(space)).toUpper();
}
// Returns everything after the first space, e.g. "STOR dir/report.zip" gives "dir/report.zip", or
// empty when there is no space.
QByteArray Argument(const QByteArray& ALine) {
    const qsizetype space = ALine.indexOf(' ');
    return space < 0 ? QByteArray() : ALine.mid(space + 1);
}

// The text between AStart and the next AEnd after it.
QByteArray Between(const QByteArray& AText, const QByteArray& AStart, const QByteArray& AEnd,
                   qsizetype AFrom = 0) {
    // The search starts at AFrom; e.g. Between("<a@b>", "<", ">") gives "a@b". A missing start or
    // end yields empty.
    const qsizetype start = AText.indexOf(AStart, AFrom);
    if (start < 0)
        return {};
    const qsizetype end = AText.indexOf(AEnd, start + AStart.size());
    return end < 0 ? QByteArray() : AText.mid(start + AStart.size(), end - start - AStart.size());
}

}  // namespace

namespace {

// Takes the data connection the caller's wait has already accepted and reads it, without TLS,
// until the client stops sending.
QByteArray ReadDataConnection(TSslTcpServer& APassive) {
    std::unique_ptr<QTcpSocket> socket(APassive.nextPendingConnection());
    return TConnection(static_cast<QSslSocket&>(*socket), std::nullopt).ReadToEnd();
}

}  // namespace

// Made on first use and shared by every server in the run.
const TTestCertificate& TestCertificate() {
    static const TTestCertificate certificate = MakeCertificate();
    return certificate;
}

TConnection::TConnection(QSslSocket& ASocket, std::optional<QSslConfiguration> ATls)
    : FSocket(ASocket), FTls(std::move(ATls)) {}

// Every blocking read goes through here. No data within kWaitMs, or a closed peer, throws TClosed,
// which Run catches to end the connection.
void TConnection::Wait() {
    if (!FSocket.waitForReadyRead(kWaitMs))
        throw TClosed{};
}

// Strips trailing CR and LF, so "EHLO x\r\n" yields "EHLO x"; an empty result is the blank line
// that ends HTTP headers.
QByteArray TConnection::ReadLine() {
    while (!FSocket.canReadLine()) Wait();
    QByteArray line = FSocket.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return line;
}

// Blocks until ASize bytes are buffered; an ASize of 0 returns an empty array at once.
QByteArray TConnection::Read(qint64 ASize) {
    while (FSocket.bytesAvailable() < ASize) Wait();
    return FSocket.read(ASize);
}

// Collects data until none arrives for kWaitMs, which is how the end of an FTP data stream shows
// once the client closes. A final readAll takes bytes buffered as the wait ended. This read never
// throws.
QByteArray TConnection::ReadToEnd() {
    QByteArray data = FSocket.readAll();
    while (FSocket.waitForReadyRead(kWaitMs)) data += FSocket.readAll();
    return data + FSocket.readAll();
}

// Waits until everything is flushed or a wait times out; a failed write is not reported.
void TConnection::Write(const QByteArray& AData) {
    FSocket.write(AData);
    while (FSocket.bytesToWrite() > 0 && FSocket.waitForBytesWritten(kWaitMs)) {
    }
}

// Needs a configuration: FTls.value() throws std::bad_optional_access when the connection was made
// without one. A handshake not finished within kWaitMs throws TClosed.
void TConnection::StartTls() {
    FSocket.setSslConfiguration(FTls.value());
    FSocket.startServerEncryption();
    if (!FSocket.waitForEncrypted(kWaitMs))
        throw TClosed{};
}

bool TConnection::Encrypted() const {
    return FSocket.isEncrypted();
}

// Blocks until the thread listens and publishes its port, so FPort is valid, and the pointer to
// the local promise is used only while this constructor still waits.
TLoopbackServer::TLoopbackServer(TServe AServe, std::optional<QSslConfiguration> ATls, bool AImplicitTls)
    : FServe(std::move(AServe)), FTls(std::move(ATls)), FImplicitTls(AImplicitTls) {
    std::promise<quint16> port;
    std::future<quint16> listening = port.get_future();
    FThread = std::thread([this, &port] { Run(&port); });
    FPort = listening.get();
}

// Run checks FStop at least every 20 ms between connections, so join returns soon unless a
// connection is being served; that connection ends at the latest when its reads time out.
TLoopbackServer::~TLoopbackServer() {
    FStop = true;
    FThread.join();
}

void TLoopbackServer::Run(std::promise<quint16>* APort) {
    TSslTcpServer server;
    // Port 0 lets the system pick a free port, which is reported through the promise.
    server.listen(QHostAddress::LocalHost, 0);
    APort->set_value(server.serverPort());
    while (!FStop) {
        if (!server.waitForNewConnection(20))
            continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        // Each connection gets its own copy of the TLS configuration, and connections are served
        // one after another on this thread.
        TConnection connection(static_cast<QSslSocket&>(*socket), FTls);
        try {
            if (FImplicitTls)
                connection.StartTls();
            // A timeout or closed peer inside the handshake or Serve ends only this connection.
            // The loop then closes the socket and waits for the next one.
            FServe(connection);
        } catch (const TConnection::TClosed&) {
        }
        // disconnectFromHost first flushes pending data; the wait lets that finish before the
        // socket is destroyed.
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(kWaitMs);
    }
}

// --- HTTP ---

THttpServer::THttpServer(std::optional<TLogin> ALogin, int AStatus, bool ATls)
    : FLogin(std::move(ALogin)),
      FStatus(AStatus),
      FServer(std::make_unique<TLoopbackServer>([this](TConnection& c) { Serve(c); },
                                                ATls ? std::optional(TestCertificate().Server) : std::nullopt,
                                                ATls)) {}

QByteArray THttpServer::UploadName() const {
    std::lock_guard lock(FMutex);
    return FUploadName;
}

QByteArray THttpServer::Upload() const {
    std::lock_guard lock(FMutex);
    return FUpload;
}

// Handles one request. It logs the request line, the headers except Authorization, and the body,
// which it reads by Content-Length. It answers FStatus, or 401 when a login is set and the header
// lacks the matching Basic credentials. Only a 200 answer records the upload.
void THttpServer::Serve(TConnection& AConnection) {
    FLog.Add(AConnection.ReadLine());
    QByteArray authorization, contentType;
    qint64 length = 0;
    for (QByteArray line = AConnection.ReadLine(); !line.isEmpty(); line = AConnection.ReadLine()) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        // Authorization is kept out of FLog; FSawAuthorization records only that it came.
        if (name == "authorization") {
            authorization = value;
            FSawAuthorization = true;
            continue;
        }
        FLog.Add(line);
        if (name == "content-type")
            contentType = value;
        else if (name == "content-length")
            length = value.toLongLong();
        else if (name == "expect" && value.toLower() == "100-continue")
            AConnection.Write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    const QByteArray body = AConnection.Read(length);
    FLog.Add(body);
    int status = FStatus;
    // For user "u" and password "p" the expected header is "Basic " plus the Base64 of "u:p", i.e.
    // "Basic dTpw".
    if (FLogin && authorization != "Basic " + (FLogin->User + ':' + FLogin->Password).toBase64())
        status = 401;
    if (status == 200) {
        // Takes the boundary parameter's value and prefixes "--", as it appears between parts;
        // e.g. "multipart/form-data; boundary=xyz" gives "--xyz".
        const QByteArray boundary = "--" + contentType.mid(contentType.indexOf("boundary=") + 9);
        const qsizetype part = body.indexOf("filename=\"");
        std::lock_guard lock(FMutex);
        FUploadName = Between(body, "filename=\"", "\"");
        // The file's content runs from the first blank line after its filename to the CRLF before
        // the next boundary. Without a filename part the upload is empty.
        FUpload = part < 0 ? QByteArray() : Between(body, "\r\n\r\n", "\r\n" + boundary, part);
    }
    AConnection.Write("HTTP/1.1 " + QByteArray::number(status) +
                      " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// --- SMTP ---

TSmtpServer::TSmtpServer(std::optional<TLogin> ALogin, bool AStartTls)
    : FLogin(std::move(ALogin)),
      FStartTls(AStartTls),
      FServer(std::make_unique<TLoopbackServer>(
          [this](TConnection& c) { Serve(c); },
          AStartTls ? std::optional(TestCertificate().Server) : std::nullopt, false)) {}

QByteArray TSmtpServer::Message() const {
    std::lock_guard lock(FMutex);
    return FMessage;
}

QStringList TSmtpServer::Recipients() const {
    std::lock_guard lock(FMutex);
    return FRecipients;
}

// Plays an SMTP dialog until QUIT: it greets, then answers EHLO, the optional STARTTLS, AUTH,
// MAIL, RCPT and DATA. A client that goes silent ends the dialog through TClosed thrown from
// ReadLine. AUTH lines are handled first and never logged.
void TSmtpServer::Serve(TConnection& AConnection) {
    AConnection.Write("220 loopback ESMTP\r\n");
    bool loggedIn = false;
    for (;;) {
        const QByteArray line = AConnection.ReadLine();
        const QByteArray verb = Verb(line);
        if (verb == "AUTH") {
            loggedIn = Authenticate(AConnection, line);
            AConnection.Write(loggedIn ? "235 2.7.0 Accepted\r\n" : "535 5.7.8 Authentication failed\r\n");
            continue;
        }
        FLog.Add(line);
        // STARTTLS is offered only before encryption. AUTH is advertised only when a login is
        // configured and no STARTTLS offer stands, so with AStartTls it appears only after the
        // handshake.
        const bool offerTls = FStartTls && !AConnection.Encrypted();
        if (verb == "EHLO") {
            AConnection.Write(QByteArray("250-loopback\r\n") + (offerTls ? "250-STARTTLS\r\n" : "") +
                              (FLogin && !offerTls ? "250-AUTH PLAIN LOGIN\r\n" : "") + "250 8BITMIME\r\n");
        } else if (verb == "STARTTLS" && offerTls) {
            AConnection.Write("220 2.0.0 Ready to start TLS\r\n");
            AConnection.StartTls();
        } else if (verb == "MAIL") {
            // With a login configured, MAIL is refused until AUTH has succeeded on this
            // connection.
            AConnection.Write(FLogin && !loggedIn ? "530 5.7.0 Authentication required\r\n"
                                                  : "250 2.1.0 Ok\r\n");
        } else if (verb == "RCPT") {
            std::lock_guard lock(FMutex);
            // Recipients are taken from between the angle brackets, e.g. "RCPT TO:<a@b>" adds
            // "a@b", and are never cleared here, so they gather across connections.
            FRecipients.append(QString::fromUtf8(Between(line, "<", ">")));
            AConnection.Write("250 2.1.5 Ok\r\n");
        } else if (verb == "DATA") {
            AConnection.Write("354 End data with <CR><LF>.<CR><LF>\r\n");
            ReceiveData(AConnection);
            AConnection.Write("250 2.0.0 Queued\r\n");
        } else if (verb == "QUIT") {
            AConnection.Write("221 2.0.0 Bye\r\n");
            return;
        } else {
            AConnection.Write(verb == "RSET" || verb == "NOOP" ? "250 2.0.0 Ok\r\n"
                                                               : "502 5.5.2 Not implemented\r\n");
        }
    }
}

// PLAIN decodes one Base64 response of "\0user\0password" split at the NUL bytes, so fields 1 and
// 2 are the user and the password. LOGIN takes the user from the command or from a prompt, then
// prompts for the password. An unknown mechanism leaves the user empty and fails.
bool TSmtpServer::Authenticate(TConnection& AConnection, const QByteArray& ACommand) {
    const QList<QByteArray> words = ACommand.split(' ');
    const QByteArray mechanism = words.value(1).toUpper();
    QByteArray first = words.value(2);
    QByteArray user, password;
    if (mechanism == "PLAIN") {
        if (first.isEmpty()) {
            AConnection.Write("334 \r\n");
            first = AConnection.ReadLine();
        }
        const QList<QByteArray> fields = QByteArray::fromBase64(first).split('\0');
        user = fields.value(1);
        password = fields.value(2);
    } else if (mechanism == "LOGIN") {
        if (first.isEmpty()) {
            AConnection.Write("334 VXNlcm5hbWU6\r\n");
            first = AConnection.ReadLine();
        }
        user = QByteArray::fromBase64(first);
        AConnection.Write("334 UGFzc3dvcmQ6\r\n");
        password = QByteArray::fromBase64(AConnection.ReadLine());
    }
    // Without a configured login every attempt fails, and an empty user never matches.
    const bool ok = FLogin && !user.isEmpty() && user == FLogin->User && password == FLogin->Password;
    if (ok) {
        FLoggedIn = true;
        // FLoggedInOverTls records whether the successful login ran under TLS.
        FLoggedInOverTls = AConnection.Encrypted();
    }
    return ok;
}

// Reads until a line holding a single dot and undoes dot-stuffing, so "..x" is stored as ".x".
// Each line gets its CRLF back. Only the latest message is kept.
void TSmtpServer::ReceiveData(TConnection& AConnection) {
    QByteArray message;
    for (QByteArray line = AConnection.ReadLine(); line != "."; line = AConnection.ReadLine()) {
        FLog.Add(line);
        message += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
    }
    std::lock_guard lock(FMutex);
    FMessage = message;
}

// --- FTP ---

TFtpServer::TFtpServer(TLogin ALogin)
    : FLogin(std::move(ALogin)),
      FServer(std::make_unique<TLoopbackServer>([this](TConnection& c) { Serve(c); }, std::nullopt, false)) {}

QByteArray TFtpServer::StoredPath() const {
    std::lock_guard lock(FMutex);
    return FStoredPath;
}

QByteArray TFtpServer::Stored() const {
    std::lock_guard lock(FMutex);
    return FStored;
}

// A minimal FTP control connection: USER and PASS log in, and every other command but QUIT needs a
// login. PASS is never logged. A STOR reads the file over the passive data connection set up by a
// preceding PASV or EPSV.
void TFtpServer::Serve(TConnection& AConnection) {
    AConnection.Write("220 loopback FTP\r\n");
    QByteArray user, folder = "/";
    bool loggedIn = false;
    std::unique_ptr<TSslTcpServer> passive;
    for (;;) {
        const QByteArray line = AConnection.ReadLine();
        const QByteArray verb = Verb(line);
        const QByteArray argument = Argument(line);
        if (verb == "PASS") {
            // Checks against the name from the last USER; only PASS changes loggedIn, so a later
            // USER alone does not undo a login.
            loggedIn = !user.isEmpty() && user == FLogin.User && argument == FLogin.Password;
            AConnection.Write(loggedIn ? "230 Logged in\r\n" : "530 Login incorrect\r\n");
            continue;
        }
        FLog.Add(line);
        if (verb == "USER") {
            user = argument;
            AConnection.Write("331 Password required\r\n");
        } else if (verb == "QUIT") {
            AConnection.Write("221 Bye\r\n");
            return;
        } else if (!loggedIn) {
            AConnection.Write("530 Not logged in\r\n");
        } else if (verb == "PWD") {
            AConnection.Write("257 \"" + folder + "\"\r\n");
        } else if (verb == "CWD") {
            // An absolute path replaces the folder and a relative one is appended, each ending
            // with '/'. From "/", "CWD reports" gives "/reports/", then "CWD /up" gives "/up/".
            folder = (argument.startsWith('/') ? argument : folder + argument) + '/';
            AConnection.Write("250 Ok\r\n");
        } else if (verb == "TYPE") {
            AConnection.Write("200 Ok\r\n");
        } else if (verb == "EPSV" || verb == "PASV") {
            // Each request gets a new listener, which replaces any earlier one that went unused.
            passive = std::make_unique<TSslTcpServer>();
            passive->listen(QHostAddress::LocalHost, 0);
            const quint16 port = passive->serverPort();
            // PASV splits the port into its high and low byte, e.g. 50000 becomes "195,80".
            AConnection.Write(verb == "EPSV"
                                  ? "229 Entering Extended Passive Mode (|||" + QByteArray::number(port) +
                                        "|)\r\n"
                                  : "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(port >> 8) +
                                        ',' + QByteArray::number(port & 0xff) + ")\r\n");
        } else if (verb == "STOR" && passive && passive->waitForNewConnection(kWaitMs)) {
            AConnection.Write("150 Ok to send data\r\n");
            const QByteArray data = ReadDataConnection(*passive);
            FLog.Add(data);
            {
                std::lock_guard lock(FMutex);
                // The stored path joins the current folder and the name, e.g. "/reports/" and
                // "r.zip" give "/reports/r.zip".
                FStoredPath = folder + argument;
                FStored = data;
            }
            // Each upload needs a fresh PASV or EPSV.
            passive.reset();
            AConnection.Write("226 Transfer complete\r\n");
        } else {
            AConnection.Write("502 Not implemented\r\n");
        }
    }
}

// Finds the MIME part naming AFileName and takes its body from the next blank line up to the next
// "\r\n--". It drops the line breaks of the Base64 text and decodes it; an absent part gives an
// empty array.
QByteArray MailAttachment(const QByteArray& AMessage, const QByteArray& AFileName) {
    const qsizetype part = AMessage.indexOf("filename=\"" + AFileName + '"');
    if (part < 0)
        return {};
    return QByteArray::fromBase64(Between(AMessage, "\r\n\r\n", "\r\n--", part).replace("\r\n", ""));
}

quint16 ClosedPort() {
    // Bound and never listening, for as long as the test program runs: connections are refused,
    // and no other program can take the port meanwhile.
    static const quint16 port = [] {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Binding to port 0 makes the system choose a port, which getsockname then reads back; any
        // failure throws.
        if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a local port");
        return quint16(ntohs(address.sin_port));
    }();
    return port;
}
