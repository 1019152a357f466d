#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engine.h"
#include "platform/dac/PgSessions_p.h"
#include "platform/dac/PreparedSessions.h"
#include "platform/os/OsServices.h"

#include <QCoreApplication>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The sessions prepared for one login, opened one after another by a thread
// of their own: logins at once would contend for the processor with each
// other and with the program, and the first would be ready later.
class TPreparedBatch {
public:
    TPreparedBatch(TPgLogin Login, int Count) : FLogin(std::move(Login)), FWanted(Count) {
        FThread = std::thread([this] { Run(); });
    }
    TPreparedBatch(const TPreparedBatch&) = delete;
    TPreparedBatch& operator=(const TPreparedBatch&) = delete;
    ~TPreparedBatch() {
        Stop();
        FThread.join();
    }

    const TPgLogin& Login() const { return FLogin; }

    // The next session, waited for while its login is under way; null when none is left.
    PGconn* Take() {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return !FSessions.empty() || FWanted == 0; });
        if (FSessions.empty())
            return nullptr;
        PGconn* session = FSessions.front();
        FSessions.pop_front();
        return session;
    }

    bool Exhausted() {
        const std::lock_guard lock(FMutex);
        return FSessions.empty() && FWanted == 0;
    }

    // Ends the sessions not taken and the logins not begun.
    void Stop() {
        const std::lock_guard lock(FMutex);
        FWanted = 0;
        for (PGconn* session : FSessions)
            PQfinish(session);
        FSessions.clear();
        FChanged.notify_all();
    }

private:
    void Run() {
        for (;;) {
            {
                const std::lock_guard lock(FMutex);
                if (FWanted == 0)
                    return;
            }
            PGconn* session = PgConnect(FLogin);
            const std::lock_guard lock(FMutex);
            if (FWanted == 0) {  // stopped during the login
                PQfinish(session);
                return;
            }
            --FWanted;
            // A refused login is handed on as it is and not tried again.
            if (PQstatus(session) != CONNECTION_OK)
                FWanted = 0;
            FSessions.push_back(session);
            FChanged.notify_all();
        }
    }

    const TPgLogin FLogin;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<PGconn*> FSessions;  // ready, in the order they were opened
    int FWanted;                    // logins still to be made, the one under way included
    std::thread FThread;
};

class TPreparedSessions {
public:
    void Prepare(TPgLogin Login, int Count, int LifeMsecs) {
        auto batch = std::make_shared<TPreparedBatch>(std::move(Login), Count);
        {
            const std::lock_guard lock(FMutex);
            FBatches.push_back(batch);
        }
        if (QCoreApplication* application = QCoreApplication::instance())
            QTimer::singleShot(LifeMsecs, application, [this, weak = std::weak_ptr(batch)] {
                if (const std::shared_ptr<TPreparedBatch> expired = weak.lock()) {
                    expired->Stop();
                    Remove(expired.get());
                }
            });
    }

    PGconn* Take(const TPgLogin& Login) {
        for (;;) {
            const std::shared_ptr<TPreparedBatch> batch = Find(Login);
            if (!batch)
                return nullptr;
            // Waited for without the list's lock, so that other logins go on meanwhile.
            if (PGconn* session = batch->Take())
                return session;
            Remove(batch.get());
        }
    }

private:
    std::shared_ptr<TPreparedBatch> Find(const TPgLogin& Login) {
        const std::lock_guard lock(FMutex);
        for (const std::shared_ptr<TPreparedBatch>& batch : FBatches)
            if (batch->Login() == Login && !batch->Exhausted())
                return batch;
        return nullptr;
    }

    void Remove(const TPreparedBatch* Batch) {
        std::shared_ptr<TPreparedBatch> removed;  // joined outside the lock
        const std::lock_guard lock(FMutex);
        std::erase_if(FBatches, [&](const std::shared_ptr<TPreparedBatch>& batch) {
            if (batch.get() != Batch)
                return false;
            removed = batch;
            return true;
        });
    }

    std::mutex FMutex;
    std::vector<std::shared_ptr<TPreparedBatch>> FBatches;
};

TPreparedSessions& PreparedSessions() {
    static TPreparedSessions sessions;
    return sessions;
}

}  // namespace

TPgLogin PgSessionLogin(const QString& ConnectString) {
    auto value = [&](const char* name) { return ConnectionStringValue(ConnectString, QLatin1String(name)); };
    const TServerAddress address = ParseServerAddress(value("Data Source"));
    const QString security = value("Integrated Security");
    const bool osUser = security.compare(u"SSPI", Qt::CaseInsensitive) == 0
                        || security.compare(u"True", Qt::CaseInsensitive) == 0
                        || security.compare(u"Yes", Qt::CaseInsensitive) == 0;
    TPgLogin login;
    // The operating-system user is known to the server only over the local
    // socket; a socket folder may still be given as the Data Source.
    if (!osUser || address.Host.startsWith(u'/'))
        login.emplace_back("host", address.Host.toUtf8());
    if (address.Port)
        login.emplace_back("port", QByteArray::number(address.Port));
    login.emplace_back("dbname", value("Initial Catalog").toUtf8());
    if (!osUser) {
        login.emplace_back("user", value("User ID").toUtf8());
        login.emplace_back("password", value("Password").toUtf8());
    }
    const QString timeout = value("Connect Timeout");
    login.emplace_back("connect_timeout", timeout.isEmpty() ? QByteArray("15") : timeout.toUtf8());
    // Keepalives let the client find a server that vanished from the network
    // while no statement runs, as the server's own settings do the other way round.
    login.emplace_back("keepalives", "1");
    login.emplace_back("keepalives_idle", "15");
    login.emplace_back("keepalives_interval", "5");
    login.emplace_back("keepalives_count", "4");
    login.emplace_back("client_encoding", "UTF8");
    login.emplace_back("application_name", PgSessionName().toUtf8());
    return login;
}

QString PgSessionName() {
    return QStringLiteral("%1 (%2@%3)").arg(os::ProgramName(), os::LogonUserName(), os::ComputerName()).left(63);
}

PGconn* PgConnect(const TPgLogin& Login) {
    std::vector<const char*> keys, values;
    for (const auto& [key, value] : Login) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 0);
}

PGconn* TakePreparedPgSession(const TPgLogin& Login) { return PreparedSessions().Take(Login); }

void DacPrepareSessions(const QString& ConnectString, int Count, int LifeMsecs) {
    if (Count <= 0)
        return;
    TPgLogin login;
    try {
        if (DacEngineKind(ConnectString) != TEngineKind::PostgreSQL)
            return;
        login = PgSessionLogin(ConnectString);
    } catch (const std::exception&) {
        return;  // the connection that opens it tells what is wrong
    }
    PreparedSessions().Prepare(std::move(login), Count, LifeMsecs);
}
