#include "access/dmAccess.h"

#include "config/VhConfigInfo.h"
#include "db/VhDBLib.h"
#include "db/VhMSAccess.h"
#include "db/VhSQLDatabase.h"

TdtmAccess* dtmAccess = nullptr;

TdtmAccess::TdtmAccess(QObject* AOwner) : TComponent(AOwner) {
    VhConfigInfo = new TVhConfigInfo(this);
    VhConfigInfo->SetName(QStringLiteral("VhConfigInfo"));
    dbEmpMast = new TVhSQLDatabase(this);
    dbEmpMast->SetName(QStringLiteral("dbEmpMast"));
    dbEmpMast->Options()->SetProvider(QStringLiteral("SQLOLEDB.1"));
    dbEmpMast->SetVhConfigInfo(VhConfigInfo);
    dbEmpMast->SetProgramName(QStringLiteral("EmpMast"));

    qryFindEmployeeByUserName = new TVhMSQuery(this);
    qryFindEmployeeByUserName->SetName(QStringLiteral("qryFindEmployeeByUserName"));
    qryFindEmployeeByUserName->SetConnection(dbEmpMast);
    qryFindEmployeeByUserName->SetSQL(
        QStringLiteral("SELECT\n"
                       "  Users.UserName,\n"
                       "  EmpMast.*\n"
                       "FROM\n"
                       "  Users\n"
                       "  LEFT JOIN EmpMast ON (Users.PerNo = EmpMast.PerNo)\n"
                       "WHERE\n"
                       "  UserName = :UserName"));
    qryFindEmployeeByUserName->ParamByName(QStringLiteral("UserName"))->SetDataType(ftString);
}

QString TdtmAccess::GetUserPrimaryAgency(const QString& sUserName) {
    if (sUserName.trimmed().isEmpty())
        return QString();
    ReopenWithParams(qryFindEmployeeByUserName, QStringLiteral("UserName"), sUserName);
    const QString agency =
        qryFindEmployeeByUserName->IsEmpty()
            ? QString()
            : qryFindEmployeeByUserName->FieldByName(QStringLiteral("PrimaryAgency"))->AsString().trimmed();
    qryFindEmployeeByUserName->Close();
    return agency;
}

QString TdtmAccess::GetLoginPERNO(const QString& ALoginName) {
    const QString name = ALoginName.trimmed().toUpper();
    if (name.isEmpty())
        return QString();
    // The name is looked for in capitals, so the stored one is compared in capitals too.
    return GetSQLValue(dbEmpMast,
                       QStringLiteral("SELECT PerNo FROM Users WHERE UPPER(UserName) = :UserName LIMIT 1"),
                       {name})
        .toString()
        .trimmed()
        .toUpper();
}
