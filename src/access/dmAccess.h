#pragma once

#include "platform/core/Component.h"

#include <QString>

class TVhConfigInfo;
class TVhMSQuery;
class TVhSQLDatabase;

// The access data module: who the program's user is. It answers the identity
// questions of the master configuration module; the login itself comes later,
// so nobody is logged in yet.
class TdtmAccess : public TComponent {
    Q_OBJECT
public:
    explicit TdtmAccess(QObject* AOwner = nullptr);

    // Name of the logged-in user; empty when nobody is logged in.
    QString UserName() const { return FUserName; }
    // Abbreviation of the user's primary agency (EmpMast.PrimaryAgency), trimmed;
    // empty for an empty name or a user without an employee row.
    QString GetUserPrimaryAgency(const QString& sUserName);
    // Personnel number of a login name (trimmed and upper-cased, like the
    // number); empty when the name is empty or unknown.
    QString GetLoginPERNO(const QString& ALoginName);

    TVhConfigInfo* VhConfigInfo;
    TVhSQLDatabase* dbEmpMast;
    TVhMSQuery* qryFindEmployeeByUserName;

protected:
    QString FUserName;
};

extern TdtmAccess* dtmAccess;
