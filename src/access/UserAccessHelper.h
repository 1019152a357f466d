#pragma once

#include <QHash>
#include <QString>

class TMSConnection;

// Answers which level a person has at a place of the suite (suite, module,
// section), and who the person of a login name is. The level "XX" means no
// access; it is also the answer for a missing person or grant.
class TUserAccessHelper {
public:
    // The connections are not owned.
    TUserAccessHelper(TMSConnection* AEmpMastConnection, TMSConnection* AUserAccessConnection);
    virtual ~TUserAccessHelper() = default;
    TUserAccessHelper(const TUserAccessHelper&) = delete;
    TUserAccessHelper& operator=(const TUserAccessHelper&) = delete;

    TMSConnection* EmpMastConnection() const { return FEmpMastConnection; }
    TMSConnection* UserAccessConnection() const { return FUserAccessConnection; }

    // The stored level, trimmed and upper-cased; "XX" when there is none.
    virtual QString GetAccessLevelByPerNo(const QString& APerNo, const QString& ASuite, const QString& AModule,
                                          const QString& ASection);
    // The personnel number of the user, trimmed and upper-cased; empty when unknown.
    virtual QString GetLoginPerNo(const QString& ALoginName);

private:
    TMSConnection* FEmpMastConnection;
    TMSConnection* FUserAccessConnection;
};

// Remembers every answer for its whole life, keyed exactly as asked: a grant
// changed meanwhile is seen after a restart. A login name that has no person
// is asked again each time.
class TUserAccessCachingHelper : public TUserAccessHelper {
public:
    using TUserAccessHelper::TUserAccessHelper;

    QString GetAccessLevelByPerNo(const QString& APerNo, const QString& ASuite, const QString& AModule,
                                  const QString& ASection) override;
    QString GetLoginPerNo(const QString& ALoginName) override;

private:
    QHash<QString, QString> FUserNamePerNoCache;
    QHash<QString, QString> FPerNoAccessLevelCache;
};
