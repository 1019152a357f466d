#pragma once

#include "platform/dac/Engine.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>

// Named locks of one open connection: taken without waiting, refused to every
// other connection and to a second take here, and gone when the connection
// ends by any means, since the engine's session or file description holds them.
// Each lock taken records its holder where other connections read it.
class TNamedLocks {
public:
    virtual ~TNamedLocks() = default;

    // False when the name is held, here or elsewhere. Throws when the holder
    // cannot be recorded; the lock is then dropped (or owed, see Release).
    bool TryLock(const QString& Name, const TNamedLockHolder& Holder);
    // Never throws: a lock that cannot be dropped now (a failed transaction
    // on the server refuses every statement) is owed and dropped at the next
    // call or when the transaction ends.
    void Release(const QString& Name);
    void RetryReleases();
    // The recorded holder of a lock some connection holds.
    virtual std::optional<TNamedLockHolder> Holder(const QString& Name) = 0;
    // Identifies this connection to the server or the lock file.
    virtual QString SessionId() const = 0;

protected:
    // Takes the lock and records its holder; false when it is held elsewhere.
    virtual bool DoTryLock(const QString& Name, const TNamedLockHolder& Holder) = 0;
    // Drops the lock and its holder record; harmless for a lock not held.
    virtual void DoRelease(const QString& Name) = 0;

private:
    // Both engines grant a held name again to its holder, so a second take is refused here.
    QSet<QString> FHeld;
    QSet<QString> FOwed;
};

// The first 64 bits of the name's SHA-256 digest.
quint64 NamedLockHash(const QString& Name);

// Byte locks (open-file-description locks) in a lock file beside the
// database; the holders are recorded in the same file.
std::unique_ptr<TNamedLocks> NewFileNamedLocks(const QString& DatabaseFile);
// Session advisory locks of the server; the holders in a table of their own.
std::unique_ptr<TNamedLocks> NewPgNamedLocks(TDacEngine& Engine);
