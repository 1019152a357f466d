#pragma once

#include <QSet>
#include <QString>
#include <memory>

class TDacEngine;

// Named locks of one open connection: taken without waiting, refused to every
// other connection and to a second take here, and gone when the connection
// ends by any means, since the engine's session or file description holds them.
class TNamedLocks {
public:
    virtual ~TNamedLocks() = default;

    // False when the name is held, here or elsewhere.
    bool TryLock(const QString& Name);
    void Release(const QString& Name);
    bool Holds(const QString& Name) const { return FHeld.contains(Name); }
    // Identifies this connection to HeldBy calls of other connections.
    virtual QString SessionId() const = 0;
    // True when the session ASessionId (of any connection) still holds the name.
    virtual bool HeldBy(const QString& Name, const QString& ASessionId) = 0;

protected:
    virtual bool DoTryLock(const QString& Name) = 0;
    virtual void DoRelease(const QString& Name) = 0;

private:
    // Both engines grant a held name again to its holder, so a second take is refused here.
    QSet<QString> FHeld;
};

// The first 64 bits of the name's SHA-256 digest.
quint64 NamedLockHash(const QString& Name);

// Byte locks (open-file-description locks) in a lock file beside the database.
std::unique_ptr<TNamedLocks> NewFileNamedLocks(const QString& DatabaseFile);
// Session advisory locks of the server.
std::unique_ptr<TNamedLocks> NewPgNamedLocks(TDacEngine& Engine);
