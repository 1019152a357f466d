/*
 * Looks up a person's access level for one suite, module and section, and the personnel number
 * behind a login name. Each lookup is one parameterised query that returns at most one value. The
 * plain helper queries on every call. The caching subclass puts a hash in front of each base
 * method and calls the base only on a miss.
 */
#include "access/UserAccessHelper.h"

#include "db/VhDBLib.h"

namespace {

// The no-access code that both the helper and its callers compare against.
const QString kNoAccess = QStringLiteral("XX");

} // namespace

TUserAccessHelper::TUserAccessHelper(TMSConnection* AEmpMastConnection, TMSConnection* AUserAccessConnection)
    : FEmpMastConnection(AEmpMastConnection), FUserAccessConnection(AUserAccessConnection) {}

QString TUserAccessHelper::GetAccessLevelByPerNo(const QString& APerNo, const QString& ASuite,
                                                 const QString& AModule, const QString& ASection) {
    // An empty personnel number is refused without a query.
    if (APerNo.isEmpty())
        return kNoAccess;
    const QString level =
        GetSQLValue(FUserAccessConnection,
                    QStringLiteral("SELECT LEVEL FROM AccessV4 WHERE PERNO = :PerNo AND SUITE = :Suite "
                                   "AND MODULE = :Module AND SECTION = :Section LIMIT 1"),
                    {APerNo, ASuite, AModule, ASection})
            .toString()
            .trimmed()
            .toUpper();
    // A missing row and a blank stored level both become "XX", so callers never get an empty
    // level.
    return level.isEmpty() ? kNoAccess : level;
}

QString TUserAccessHelper::GetLoginPerNo(const QString& ALoginName) {
    if (ALoginName.isEmpty())
        return QString();
    // User names compare without regard to letter case, as the suite's server does.
    return GetSQLValue(FEmpMastConnection,
                       QStringLiteral("SELECT PerNo FROM Users WHERE UPPER(UserName) = UPPER(:UserName) LIMIT 1"),
                       {ALoginName})
        .toString()
        .trimmed()
        .toUpper();
}

QString TUserAccessCachingHelper::GetAccessLevelByPerNo(const QString& APerNo, const QString& ASuite,
                                                        const QString& AModule, const QString& ASection) {
    const QChar separator(28);
    // Joining with a separator keeps ("AB", "C") and ("A", "BC") apart as keys, as long as no part
    // contains that character.
    const QString key = APerNo + separator + ASuite + separator + AModule + separator + ASection;
    const auto cached = FPerNoAccessLevelCache.constFind(key);
    if (cached != FPerNoAccessLevelCache.constEnd())
        return *cached;
    // "XX" answers are cached as well, because the base method never returns empty.
    const QString level = TUserAccessHelper::GetAccessLevelByPerNo(APerNo, ASuite, AModule, ASection);
    FPerNoAccessLevelCache.insert(key, level);
    return level;
}

QString TUserAccessCachingHelper::GetLoginPerNo(const QString& ALoginName) {
    const auto cached = FUserNamePerNoCache.constFind(ALoginName);
    if (cached != FUserNamePerNoCache.constEnd())
        return *cached;
    const QString perNo = TUserAccessHelper::GetLoginPerNo(ALoginName);
    if (!perNo.isEmpty())
        FUserNamePerNoCache.insert(ALoginName, perNo);
    return perNo;
}
