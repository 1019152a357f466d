#include "platform/dac/SessionIdentity.h"

#include "platform/core/HashChain.h"
#include "platform/dac/Engines_p.h"
#include "platform/os/OsServices.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct TIdentityState {
    QMutex Lock;
    TDacSessionIdentity Identity;
    QAtomicInteger<quint64> Version{1};

    // The operating system's names are asked for once: history triggers read
    // the identity with every row they write.
    TIdentityState()
        : Identity{os::LogonUserName().left(kDacSessionIdentityWidth),
                   os::ComputerName().left(kDacSessionIdentityWidth),
                   os::ProgramName().left(kDacSessionIdentityWidth)} {}
};

TIdentityState& State() {
    static TIdentityState state;
    return state;
}

// A statement's function that returns one part of the identity.
DacEngines::TSqlFunction IdentityFunction(const char* AName, QString TDacSessionIdentity::*APart) {
    return {QLatin1String(AName), 0, [APart](TDacEngine&, const QVariantList&) {
                TIdentityState& state = State();
                const QMutexLocker locker(&state.Lock);
                return QVariant(state.Identity.*APart);
            }};
}

}  // namespace

void SetDacSessionUser(const QString& AUserName) {
    TIdentityState& state = State();
    {
        const QMutexLocker locker(&state.Lock);
        state.Identity.UserName = (AUserName.isEmpty() ? os::LogonUserName() : AUserName).left(kDacSessionIdentityWidth);
    }
    ++state.Version;
}

TDacSessionIdentity DacSessionIdentity() {
    TIdentityState& state = State();
    const QMutexLocker locker(&state.Lock);
    return state.Identity;
}

quint64 DacSessionIdentityVersion() { return State().Version.loadAcquire(); }

namespace DacEngines {

QList<TSqlFunction> SessionIdentityFunctions() {
    // What the operating system says the process runs as, beside the login it claims.
    TSqlFunction sessionLogin{QStringLiteral("chargecfg_session_login"), 0,
                              [](TDacEngine&, const QVariantList&) {
                                  static const QString account = os::LogonUserName().left(kDacSessionIdentityWidth);
                                  return QVariant(account);
                              }};
    // A history row's link in the chain of hashes over the history: the previous hash, then the row's values.
    TSqlFunction historyHash{QStringLiteral("chargecfg_history_hash"), 16, [](TDacEngine&, const QVariantList& AArgs) {
                                 return QVariant(HashChainLink(AArgs.at(0).toString(), AArgs.mid(1)));
                             }};
    return {IdentityFunction("chargecfg_user", &TDacSessionIdentity::UserName),
            IdentityFunction("chargecfg_computer", &TDacSessionIdentity::ComputerName),
            IdentityFunction("chargecfg_program", &TDacSessionIdentity::ProgramName), std::move(sessionLogin),
            std::move(historyHash)};
}

}  // namespace DacEngines
