#include "platform/dac/NamedLocks_p.h"

#include "platform/core/Errors.h"
#include "platform/dac/Engine.h"
#include "platform/dac/RowSet_p.h"
#include "platform/os/OsServices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

bool TNamedLocks::TryLock(const QString& Name) {
    if (FHeld.contains(Name) || !DoTryLock(Name))
        return false;
    FHeld.insert(Name);
    return true;
}

void TNamedLocks::Release(const QString& Name) {
    if (FHeld.remove(Name))
        DoRelease(Name);
}

quint64 NamedLockHash(const QString& Name) {
    const QByteArray digest = QCryptographicHash::hash(Name.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(digest.constData());
}

namespace {

class TFileNamedLocks final : public TNamedLocks {
public:
    explicit TFileNamedLocks(const QString& DatabaseFile) {
        const QString lockFile = DatabaseFile + QStringLiteral(".locks");
        // Close-on-exec, so that a program started by this one cannot keep our locks alive.
        FFd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (FFd < 0)
            throw EDatabaseError(QStringLiteral("Cannot open the lock file \"%1\": %2")
                                     .arg(lockFile, QString::fromLocal8Bit(std::strerror(errno))));
        static quint64 serial = 0;
        FSessionId = QStringLiteral("%1:%2:%3").arg(os::ComputerName()).arg(::getpid()).arg(++serial);
        LiveSessions().insert(FSessionId, this);
    }
    ~TFileNamedLocks() override {
        LiveSessions().remove(FSessionId);
        ::close(FFd); // drops every byte lock of this file description
    }

    QString SessionId() const override { return FSessionId; }

    bool HeldBy(const QString& Name, const QString& ASessionId) override {
        if (const TFileNamedLocks* live = LiveSessions().value(ASessionId))
            return live->Holds(Name);
        const QStringList parts = ASessionId.split(QLatin1Char(':'));
        if (parts.size() != 3)
            return false;
        const pid_t pid = pid_t(parts[1].toLongLong());
        if (parts[0] == os::ComputerName()) {
            if (pid == ::getpid())
                return false; // a connection of this process that has closed
            if (::kill(pid, 0) != 0 && errno == ESRCH)
                return false;
        }
        return ByteLockedElsewhere(Name);
    }

protected:
    bool DoTryLock(const QString& Name) override {
        struct flock lock = ByteLock(Name, F_WRLCK);
        if (::fcntl(FFd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw EDatabaseError(QStringLiteral("Cannot lock: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    void DoRelease(const QString& Name) override {
        struct flock lock = ByteLock(Name, F_UNLCK);
        ::fcntl(FFd, F_OFD_SETLK, &lock);
    }

private:
    static QHash<QString, TFileNamedLocks*>& LiveSessions() {
        static QHash<QString, TFileNamedLocks*> sessions;
        return sessions;
    }

    // One byte at an offset made from 63 bits of the name's hash.
    static struct flock ByteLock(const QString& Name, short Type) {
        struct flock lock {};
        lock.l_type = Type;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t(NamedLockHash(Name) >> 1);
        lock.l_len = 1;
        return lock;
    }

    bool ByteLockedElsewhere(const QString& Name) const {
        struct flock lock = ByteLock(Name, F_WRLCK);
        return ::fcntl(FFd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    }

    int FFd = -1;
    QString FSessionId;
};

class TPgNamedLocks final : public TNamedLocks {
public:
    explicit TPgNamedLocks(TDacEngine& Engine) : FEngine(Engine) {
        FSessionId = QString::number(QueryInt(QStringLiteral("SELECT pg_backend_pid()"), {}));
    }

    QString SessionId() const override { return FSessionId; }

    bool HeldBy(const QString& Name, const QString& ASessionId) override {
        bool ok = false;
        const qint64 pid = ASessionId.toLongLong(&ok);
        if (!ok)
            return false;
        const quint64 key = NamedLockHash(Name);
        return QueryInt(QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND pid = %1 "
                                       "AND classid::bigint = %2 AND objid::bigint = %3 AND objsubid = 1 "
                                       "AND granted")
                            .arg(FEngine.Placeholder(0), FEngine.Placeholder(1), FEngine.Placeholder(2)),
                        {pid, qint64(key >> 32), qint64(key & 0xFFFFFFFFu)}) > 0;
    }

protected:
    bool DoTryLock(const QString& Name) override {
        return QueryInt(QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(%1) THEN 1 ELSE 0 END")
                            .arg(FEngine.Placeholder(0)),
                        {qint64(NamedLockHash(Name))}) == 1;
    }
    void DoRelease(const QString& Name) override {
        QueryInt(QStringLiteral("SELECT CASE WHEN pg_advisory_unlock(%1) THEN 1 ELSE 0 END").arg(FEngine.Placeholder(0)),
                 {qint64(NamedLockHash(Name))});
    }

private:
    qint64 QueryInt(const QString& Sql, const QVariantList& Values) {
        DacRows::TRowSet rows;
        FEngine.Execute(Sql, Values, &rows);
        if (rows.Rows.empty())
            throw EDatabaseError(QStringLiteral("The lock query returned no row"));
        return DacRows::CellValue(rows.Rows.front(), 0, ftInteger).toLongLong();
    }

    TDacEngine& FEngine;
    QString FSessionId;
};

} // namespace

std::unique_ptr<TNamedLocks> NewFileNamedLocks(const QString& DatabaseFile) {
    return std::make_unique<TFileNamedLocks>(DatabaseFile);
}

std::unique_ptr<TNamedLocks> NewPgNamedLocks(TDacEngine& Engine) {
    return std::make_unique<TPgNamedLocks>(Engine);
}
