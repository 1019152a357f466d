#include "platform/dac/NamedLocks_p.h"

#include "platform/core/Errors.h"
#include "platform/dac/DbErrors_p.h"
#include "platform/dac/RowSet_p.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool TNamedLocks::TryLock(const QString& Name, const TNamedLockHolder& Holder) {
    RetryReleases();
    if (FHeld.contains(Name) || FOwed.contains(Name))
        return false;
    bool taken = false;
    try {
        taken = DoTryLock(Name, Holder);
    } catch (...) {
        // Whether the engine took the lock before failing is unknown: drop it, now or later.
        FOwed.insert(Name);
        RetryReleases();
        throw;
    }
    if (taken)
        FHeld.insert(Name);
    return taken;
}

void TNamedLocks::Release(const QString& Name) {
    if (!FHeld.remove(Name))
        return;
    FOwed.insert(Name);
    RetryReleases();
}

void TNamedLocks::RetryReleases() {
    for (auto it = FOwed.begin(); it != FOwed.end();) {
        try {
            DoRelease(*it);
        } catch (const std::exception&) {
            return; // the others would fail for the same reason
        }
        it = FOwed.erase(it);
    }
}

quint64 NamedLockHash(const QString& Name) {
    const QByteArray digest = QCryptographicHash::hash(Name.toUtf8(), QCryptographicHash::Sha256);
    return qFromBigEndian<quint64>(digest.constData());
}

namespace {

QString SystemError(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

// The lock file: each lock is one byte at an offset from 2^62 up, made from
// the name's hash. Below that, each connection that takes locks owns a slot
// (by a byte lock on the slot's first byte) where it records the holders of
// its locks, so that recording never waits for anyone else; a slot whose
// owner has gone is free, whatever it still contains.
constexpr off_t kNameBytes = off_t(1) << 62;
constexpr off_t kEntrySize = 1024;
constexpr int kEntriesPerSlot = 15; // entry 0 is the slot's owner byte
constexpr off_t kSlotSize = kEntrySize * (kEntriesPerSlot + 1);
constexpr int kMaxSlots = 4096;

// An entry: magic, payload length, lock offset, checksum, then the holder.
constexpr quint32 kEntryMagic = 0x4B4C4856;
constexpr qsizetype kEntryHeader = 20;

off_t NameOffset(const QString& Name) { return kNameBytes | off_t(NamedLockHash(Name) >> 2); }
off_t SlotOffset(int Slot) { return off_t(Slot) * kSlotSize; }

struct flock ByteLock(off_t Offset, short Type) {
    struct flock lock {};
    lock.l_type = Type;
    lock.l_whence = SEEK_SET;
    lock.l_start = Offset;
    lock.l_len = 1;
    return lock;
}

quint16 EntryChecksum(off_t LockOffset, const QByteArray& Payload) {
    QByteArray data(8, Qt::Uninitialized);
    qToLittleEndian<quint64>(quint64(LockOffset), data.data());
    return qChecksum(QByteArrayView(data + Payload));
}

QByteArray EntryBytes(off_t LockOffset, const TNamedLockHolder& Holder) {
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << Holder.DatabaseName << Holder.TableName << Holder.UniqueKey << Holder.ComputerName
            << Holder.UserName << Holder.ProgramName << Holder.TimeLocked;
    }
    if (payload.size() > kEntrySize - kEntryHeader)
        throw EDatabaseError(QStringLiteral("The holder of a lock is too long to record"));
    QByteArray entry(kEntryHeader, '\0');
    qToLittleEndian<quint32>(kEntryMagic, entry.data());
    qToLittleEndian<quint32>(quint32(payload.size()), entry.data() + 4);
    qToLittleEndian<quint64>(quint64(LockOffset), entry.data() + 8);
    qToLittleEndian<quint32>(EntryChecksum(LockOffset, payload), entry.data() + 16);
    return entry + payload;
}

// The holder in an entry of the lock at LockOffset, unless the entry is of
// another lock, empty, or half written.
std::optional<TNamedLockHolder> EntryHolder(const char* Entry, off_t LockOffset) {
    if (qFromLittleEndian<quint32>(Entry) != kEntryMagic ||
        qFromLittleEndian<quint64>(Entry + 8) != quint64(LockOffset))
        return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(Entry + 4);
    if (size > quint32(kEntrySize - kEntryHeader))
        return std::nullopt;
    const QByteArray payload(Entry + kEntryHeader, qsizetype(size));
    if (qFromLittleEndian<quint32>(Entry + 16) != EntryChecksum(LockOffset, payload))
        return std::nullopt;
    TNamedLockHolder holder;
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    in >> holder.DatabaseName >> holder.TableName >> holder.UniqueKey >> holder.ComputerName >> holder.UserName >>
        holder.ProgramName >> holder.TimeLocked;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return holder;
}

QString UserName(uid_t Uid) {
    const passwd* user = ::getpwuid(Uid);
    return user ? QString::fromLocal8Bit(user->pw_name) : QString::number(Uid);
}

QString GroupName(gid_t Gid) {
    const group* g = ::getgrgid(Gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(Gid);
}

// A failed operation on the lock file, of the kind its errno says.
EDatabaseError LockFileError(int Error, const QString& Text) {
    return DacErrors::Error(DacErrors::FileKind(Error), QStringLiteral("%1: %2").arg(Text, SystemError(Error)));
}

// Why the lock file could not be opened, with what decides access to it: a
// lock file or folder that may not be written is told as such, first.
[[noreturn]] void ThrowLockFileError(const QString& LockFile, int Error) {
    QString details = QStringLiteral("Cannot open the lock file \"%1\": %2").arg(LockFile, SystemError(Error));
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(LockFile).constData(), &st) == 0;
    const QString folder = QFileInfo(LockFile).absolutePath();
    if (Error == EACCES && exists)
        details += QStringLiteral(" (owner %1, group %2, mode %3; this program runs as %4)")
                       .arg(UserName(st.st_uid), GroupName(st.st_gid))
                       .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                       .arg(UserName(::geteuid()));
    else if (Error == EACCES)
        details += QStringLiteral(" (the folder \"%1\" does not let %2 create it)").arg(folder, UserName(::geteuid()));
    const TDbErrorKind kind = DacErrors::FileKind(Error);
    if (kind != TDbErrorKind::ReadOnly)
        throw DacErrors::Error(kind, details);
    throw EDatabaseError(kind,
                         exists ? QStringLiteral("The lock file \"%1\" beside the database is read-only.").arg(LockFile)
                                : QStringLiteral("The folder \"%1\" of the database is read-only.").arg(folder),
                         details);
}

// Opens the lock file, creating it when missing with the database file's
// mode and group (not this user's umask), so that every user who may write
// the database may lock in it too.
int OpenLockFile(const QString& DatabaseFile) {
    const QString lockFile = DatabaseFile + QStringLiteral(".locks");
    const QByteArray path = QFile::encodeName(lockFile);
    // Close-on-exec, so that a program started by this one cannot keep our locks alive.
    int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        struct stat database {};
        const bool known = ::stat(QFile::encodeName(DatabaseFile).constData(), &database) == 0;
        const mode_t mode = known ? (database.st_mode & 0666) : 0666;
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 && known) {
            // A group this user is not a member of stays the user's own; the mode still lets the owner in.
            const int chowned = ::fchown(fd, uid_t(-1), database.st_gid);
            Q_UNUSED(chowned);
            ::fchmod(fd, mode);
        } else if (fd < 0 && errno == EEXIST) {
            fd = ::open(path.constData(), O_RDWR | O_CLOEXEC); // another program created it meanwhile
        }
    }
    if (fd < 0)
        ThrowLockFileError(lockFile, errno);
    return fd;
}

class TFileNamedLocks final : public TNamedLocks {
public:
    explicit TFileNamedLocks(const QString& DatabaseFile) : FFd(OpenLockFile(DatabaseFile)) {
        static quint64 serial = 0;
        FSessionId = QStringLiteral("%1:%2").arg(::getpid()).arg(++serial);
    }
    ~TFileNamedLocks() override { ::close(FFd); } // drops every byte lock of this file description

    QString SessionId() const override { return FSessionId; }

    std::optional<TNamedLockHolder> Holder(const QString& Name) override {
        const off_t target = NameOffset(Name);
        struct stat st {};
        if (::fstat(FFd, &st) != 0)
            return std::nullopt;
        const int slotCount = int(std::min<off_t>((st.st_size + kSlotSize - 1) / kSlotSize, kMaxSlots));
        QByteArray slot(kSlotSize, '\0');
        for (int s = 0; s < slotCount; ++s) {
            const ssize_t size = ::pread(FFd, slot.data(), size_t(kSlotSize), SlotOffset(s));
            for (int e = 1; e <= kEntriesPerSlot && (e + 1) * kEntrySize <= size; ++e)
                if (auto holder = EntryHolder(slot.constData() + e * kEntrySize, target); holder && SlotLive(s))
                    return holder;
        }
        return std::nullopt;
    }

protected:
    bool DoTryLock(const QString& Name, const TNamedLockHolder& Holder) override {
        const off_t offset = NameOffset(Name);
        if (!TryByteLock(offset))
            return false;
        try {
            if (FFreeEntries.empty())
                ClaimSlot();
            const QByteArray entry = EntryBytes(offset, Holder);
            const off_t at = FFreeEntries.back();
            if (::pwrite(FFd, entry.constData(), size_t(entry.size()), at) != entry.size())
                throw LockFileError(errno, QStringLiteral("Cannot record the holder of a lock"));
            FFreeEntries.pop_back();
            FEntries.insert(offset, at);
        } catch (...) {
            UnlockByte(offset);
            throw;
        }
        return true;
    }

    void DoRelease(const QString& Name) override {
        const off_t offset = NameOffset(Name);
        // The holder's entry goes first: an entry in a live slot always names a held lock.
        if (const auto it = FEntries.constFind(offset); it != FEntries.cend()) {
            const quint32 cleared = 0;
            // A failed clear leaves a stale entry, which readers may show until this connection ends.
            if (::pwrite(FFd, &cleared, sizeof cleared, it.value()) == ssize_t(sizeof cleared))
                FFreeEntries.push_back(it.value());
            FEntries.erase(it);
        }
        UnlockByte(offset);
    }

private:
    bool TryByteLock(off_t Offset) {
        struct flock lock = ByteLock(Offset, F_WRLCK);
        if (::fcntl(FFd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw LockFileError(errno, QStringLiteral("Cannot lock"));
    }

    void UnlockByte(off_t Offset) {
        struct flock lock = ByteLock(Offset, F_UNLCK);
        ::fcntl(FFd, F_OFD_SETLK, &lock);
    }

    bool SlotLive(int Slot) const {
        if (std::find(FSlots.begin(), FSlots.end(), Slot) != FSlots.end())
            return true;
        struct flock lock = ByteLock(SlotOffset(Slot), F_WRLCK);
        return ::fcntl(FFd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    }

    // Takes the first free slot and clears what a former owner left in it.
    void ClaimSlot() {
        for (int s = 0; s < kMaxSlots; ++s) {
            if (std::find(FSlots.begin(), FSlots.end(), s) != FSlots.end() || !TryByteLock(SlotOffset(s)))
                continue;
            static const QByteArray empty(kSlotSize, '\0');
            if (::pwrite(FFd, empty.constData(), size_t(kSlotSize), SlotOffset(s)) != kSlotSize) {
                const int error = errno;
                UnlockByte(SlotOffset(s));
                throw LockFileError(error, QStringLiteral("Cannot record the holder of a lock"));
            }
            FSlots.push_back(s);
            for (int e = kEntriesPerSlot; e >= 1; --e)
                FFreeEntries.push_back(SlotOffset(s) + e * kEntrySize);
            return;
        }
        throw EDatabaseError(QStringLiteral("Too many connections hold record locks at once"));
    }

    int FFd = -1;
    QString FSessionId;
    std::vector<int> FSlots;
    std::vector<off_t> FFreeEntries;
    QHash<off_t, off_t> FEntries; // lock offset -> its holder's entry
};

// The holder table's statements; the advisory lock's key is the name's hash.
class TPgNamedLocks final : public TNamedLocks {
public:
    explicit TPgNamedLocks(TDacEngine& Engine) : FEngine(Engine) {
        DacRows::TRowSet rows;
        FEngine.Execute(QStringLiteral("SELECT pg_backend_pid()"), {}, &rows);
        if (rows.Rows.empty())
            throw EDatabaseError(QStringLiteral("The server did not tell its session"));
        FSessionId = QString::number(DacRows::IntAt(rows.Rows.front(), 0));
    }

    QString SessionId() const override { return FSessionId; }

    std::optional<TNamedLockHolder> Holder(const QString& Name) override {
        const quint64 key = NamedLockHash(Name);
        DacRows::TRowSet rows;
        FEngine.Execute(
            QStringLiteral("SELECT r.DatabaseName, r.TableName, r.UniqueKey, r.ComputerName, r.UserName, "
                           "r.ProgramName, r.TimeLocked FROM VhRecordLocks r "
                           "WHERE r.LockName = $1 AND EXISTS (SELECT 1 FROM pg_locks l "
                           "WHERE l.locktype = 'advisory' AND l.pid::text = r.HolderSession "
                           "AND l.classid::bigint = $2 AND l.objid::bigint = $3 AND l.objsubid = 1 AND l.granted)"),
            {Name, qint64(key >> 32), qint64(key & 0xFFFFFFFFu)}, &rows);
        if (rows.Rows.empty())
            return std::nullopt;
        auto text = [&](int column) { return DacRows::CellValue(rows.Rows.front(), column, ftString).toString(); };
        return TNamedLockHolder{text(0), text(1), text(2), text(3), text(4), text(5),
                                DacRows::CellValue(rows.Rows.front(), 6, ftDateTime).toDateTime()};
    }

protected:
    // One statement takes the lock and, when it got it, writes the holder row;
    // a row left by a session that ended is overwritten. Both statements stay
    // prepared in the session, so that the server parses them once.
    bool DoTryLock(const QString& Name, const TNamedLockHolder& Holder) override {
        const QString sql = QStringLiteral(
            "WITH taken AS (SELECT pg_try_advisory_lock($1::bigint) AS ok) "
            "INSERT INTO VhRecordLocks (LockName, DatabaseName, TableName, UniqueKey, ComputerName, "
            "UserName, ProgramName, TimeLocked, HolderSession) "
            "SELECT $2, $3, $4, $5, $6, $7, $8, $9::timestamp, pg_backend_pid()::text FROM taken WHERE ok "
            "ON CONFLICT (LockName) DO UPDATE SET DatabaseName = excluded.DatabaseName, "
            "TableName = excluded.TableName, UniqueKey = excluded.UniqueKey, "
            "ComputerName = excluded.ComputerName, UserName = excluded.UserName, "
            "ProgramName = excluded.ProgramName, TimeLocked = excluded.TimeLocked, "
            "HolderSession = excluded.HolderSession");
        const QVariantList values{qint64(NamedLockHash(Name)), Name, Holder.DatabaseName, Holder.TableName,
                                  Holder.UniqueKey, Holder.ComputerName, Holder.UserName, Holder.ProgramName,
                                  Holder.TimeLocked};
        return FEngine.ExecutePrepared(QStringLiteral("chargecfg_take_named_lock"), sql, values) > 0;
    }

    void DoRelease(const QString& Name) override {
        const QString sql = QStringLiteral(
            "WITH gone AS (DELETE FROM VhRecordLocks WHERE LockName = $1 "
            "AND HolderSession = pg_backend_pid()::text) "
            "SELECT pg_advisory_unlock($2::bigint)");
        FEngine.ExecutePrepared(QStringLiteral("chargecfg_release_named_lock"), sql,
                                {Name, qint64(NamedLockHash(Name))});
    }

private:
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
