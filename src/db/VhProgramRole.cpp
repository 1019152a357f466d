/*
 * Makes a PostgreSQL role into the program's role and reports rights in the site's schema that go
 * beyond it. kProgramRights is the one list of what the program may do. GrantProgramRole revokes
 * everything from the role and grants exactly that list in one transaction. ExcessRoleRights runs
 * the catalog query kRoleRights and keeps each row that does not match AllowedRights as a sentence
 * from Finding. Both open the connection and check its engine first; an SQLite site has no roles,
 * so granting throws and checking returns no findings.
 */
#include "db/VhProgramRole.h"

#include "db/VhDBLib.h"
#include "platform/core/Errors.h"
#include "platform/dac/Engine.h"
#include "platform/dac/Fields.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <QSet>

namespace {

struct TTableRights {
    const char* Table;   // as the server names it: unquoted names are lower case
    const char* Rights;  // as GRANT takes them
};

// Every right the program uses; a table not named here is not the program's to touch.
const TTableRights kProgramRights[] = {
    {"accessv4", "SELECT"},
    {"areacode", "SELECT"},
    {"cfgagncy", "SELECT"},
    {"cfgchoices", "SELECT"},
    {"cfgdivisions", "SELECT"},
    {"cfggeoareanames", "SELECT"},
    {"cfglogo", "SELECT"},
    {"cfgnextnumber", "SELECT, UPDATE"},
    {"cfgucrnibrschoices", "SELECT"},
    {"cfgviolationtypes", "SELECT"},
    {"chargehistory", "SELECT"},
    {"connectlib", "SELECT"},
    {"empmast", "SELECT"},
    {"fss_afis", "SELECT, INSERT, UPDATE, DELETE"},
    {"fss_category", "SELECT, INSERT, UPDATE, DELETE"},
    {"fssucrnibrsxref", "SELECT, INSERT, UPDATE, DELETE"},
    {"sharedini", "SELECT, INSERT, UPDATE"},
    {"uamodules", "SELECT"},
    {"users", "SELECT"},
    {"vhrecordlocks", "SELECT, INSERT, UPDATE, DELETE"},
    {"vhschemaversion", "SELECT"},
    {"vwvh_cfggeoareanames", "SELECT"},
};

// "table privilege" keys of what a program role may do.
QSet<QString> AllowedRights() {
    // Splits each Rights text at ", ". For example, {"cfgnextnumber", "SELECT, UPDATE"} gives
    // "cfgnextnumber SELECT" and "cfgnextnumber UPDATE", the same shape that ExcessRoleRights
    // builds from Object and Privilege.
    QSet<QString> allowed;
    for (const TTableRights& table : kProgramRights)
        for (const QString& right : QString::fromLatin1(table.Rights).split(QStringLiteral(", ")))
            allowed.insert(QLatin1String(table.Table) + u' ' + right);
    return allowed;
}

// Rights and ownerships in the schema held by roles other than its owner (the role that migrated it).
const char* const kRoleRights = R"(
WITH Owner AS (SELECT relowner AS Id FROM pg_class WHERE oid = to_regclass('vhschemaversion')),
     Here AS (SELECT oid AS Id, nspowner, nspacl FROM pg_namespace WHERE nspname = current_schema())
SELECT CASE g.grantee WHEN 0 THEN 'PUBLIC' ELSE g.grantee::regrole::TEXT END AS Role,
       'right' AS Kind, c.relname::TEXT AS Object, g.privilege_type AS Privilege
  FROM pg_class c CROSS JOIN LATERAL aclexplode(c.relacl) g
 WHERE c.relnamespace = (SELECT Id FROM Here) AND c.relkind IN ('r', 'p', 'v', 'm', 'S')
   AND g.grantee NOT IN ((SELECT Id FROM Owner), c.relowner)
UNION ALL
SELECT CASE g.grantee WHEN 0 THEN 'PUBLIC' ELSE g.grantee::regrole::TEXT END, 'right',
       c.relname || '.' || a.attname, g.privilege_type
  FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid CROSS JOIN LATERAL aclexplode(a.attacl) g
 WHERE c.relnamespace = (SELECT Id FROM Here) AND g.grantee NOT IN ((SELECT Id FROM Owner), c.relowner)
UNION ALL
SELECT c.relowner::regrole::TEXT, 'owns', c.relname::TEXT, ''
  FROM pg_class c
 WHERE c.relnamespace = (SELECT Id FROM Here) AND c.relowner <> (SELECT Id FROM Owner)
   AND c.relkind IN ('r', 'p', 'v', 'm', 'S', 'f')
UNION ALL
SELECT p.proowner::regrole::TEXT, 'owns', p.oid::regprocedure::TEXT, ''
  FROM pg_proc p
 WHERE p.pronamespace = (SELECT Id FROM Here) AND p.proowner <> (SELECT Id FROM Owner)
   AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid
                   AND d.deptype = 'e')
UNION ALL
SELECT m.member::regrole::TEXT, 'member', (SELECT Id FROM Owner)::regrole::TEXT, ''
  FROM pg_auth_members m WHERE m.roleid = (SELECT Id FROM Owner)
UNION ALL
SELECT CASE g.grantee WHEN 0 THEN 'PUBLIC' ELSE g.grantee::regrole::TEXT END, 'create', current_schema(), ''
  FROM Here CROSS JOIN LATERAL aclexplode(Here.nspacl) g
 WHERE g.privilege_type = 'CREATE' AND g.grantee NOT IN ((SELECT Id FROM Owner), Here.nspowner)
ORDER BY 1, 2, 3, 4
)";

// Turns one row of kRoleRights into a sentence by its Kind; any other kind is read as a table or
// column right.
QString Finding(const QString& ARole, const QString& AKind, const QString& AObject, const QString& APrivilege) {
    if (AKind == u"owns")
        return QStringLiteral("role %1 owns %2").arg(ARole, AObject);
    if (AKind == u"member")
        return QStringLiteral("role %1 is a member of the owner role %2 and so holds all its rights").arg(ARole, AObject);
    if (AKind == u"create")
        return QStringLiteral("role %1 may create objects in the schema %2").arg(ARole, AObject);
    return QStringLiteral("role %1 may %2 %3, beyond the program's rights").arg(ARole, APrivilege, AObject);
}

void RequireServer(TMSConnection& AConnection) {
    AConnection.Open();
    if (AConnection.EngineKind() != TEngineKind::PostgreSQL)
        throw Exception(QStringLiteral("Only a server site has database roles; an SQLite site is guarded by "
                                       "the modes of its files"));
}

// Refuses a role that cannot, or must not, become a program role.
void CheckProgramRole(TMSConnection& AOwner, const QString& ARole) {
    // Owner compares the role with the owner of vhschemaversion, the same owner that kRoleRights
    // starts from. The owner check comes first, so a superuser that owns the schema is told that
    // it owns it.
    TMSQuery role;
    role.SetConnection(&AOwner);
    role.SetSQL(QStringLiteral("SELECT r.rolsuper AS Super, r.oid = (SELECT relowner FROM pg_class "
                               "WHERE oid = to_regclass('vhschemaversion')) AS Owner "
                               "FROM pg_roles r WHERE r.rolname = :Role"));
    role.ParamByName(QStringLiteral("Role"))->SetAsString(ARole);
    role.Open();
    // No row means there is no role of that name; this routine never creates one.
    if (role.IsEmpty())
        throw Exception(QStringLiteral("There is no database role %1: a server administrator creates it first "
                                       "(CREATE ROLE ... LOGIN PASSWORD ...)")
                            .arg(ARole));
    if (role.FieldByName(QStringLiteral("Owner"))->AsBoolean())
        throw Exception(QStringLiteral("%1 owns the site's schema; the program needs a role of its own").arg(ARole));
    if (role.FieldByName(QStringLiteral("Super"))->AsBoolean())
        throw Exception(QStringLiteral("%1 is a superuser, which no right can limit").arg(ARole));
}

}  // namespace

void GrantProgramRole(TMSConnection& AOwner, const QString& ARole) {
    RequireServer(AOwner);
    CheckProgramRole(AOwner, ARole);
    // The role is quoted as a name. Table names go in unquoted because kProgramRights holds them
    // in the lower case the server folds to.
    const QString role = TDacEngine::QuoteName(ARole);
    AOwner.StartTransaction();
    try {
        // current_schema() names the schema in the revokes; the grants name tables without a
        // schema.
        const QString schema = TDacEngine::QuoteName(GetSQLValue(&AOwner, QStringLiteral("SELECT current_schema()")).toString());
        // Revoking all table, sequence and schema CREATE rights first leaves the role with exactly
        // the listed grants, whatever it held before.
        for (const char* objects : {"ALL ON ALL TABLES IN SCHEMA", "ALL ON ALL SEQUENCES IN SCHEMA", "CREATE ON SCHEMA"})
            AOwner.ExecSQL(QStringLiteral("REVOKE %1 %2 FROM %3").arg(QLatin1String(objects), schema, role));
        for (const TTableRights& table : kProgramRights)
            AOwner.ExecSQL(QStringLiteral("GRANT %1 ON %2 TO %3").arg(QLatin1String(table.Rights),
                                                                    QLatin1String(table.Table), role));
        AOwner.Commit();
    } catch (const Exception&) {
        AOwner.Rollback();
        throw;
    }
}

QStringList ExcessRoleRights(TMSConnection& AConnection) {
    AConnection.Open();
    if (AConnection.EngineKind() != TEngineKind::PostgreSQL)
        return {};
    const QSet<QString> allowed = AllowedRights();
    TMSQuery rights;
    rights.SetConnection(&AConnection);
    rights.SetReadOnly(true);
    // The rows come sorted by role, kind, object and privilege, so the findings keep that order.
    rights.SetSQL(QLatin1String(kRoleRights));
    rights.Open();
    QStringList findings;
    for (; !rights.Eof(); rights.Next()) {
        const QString role = rights.FieldByName(QStringLiteral("Role"))->AsString();
        const QString kind = rights.FieldByName(QStringLiteral("Kind"))->AsString();
        const QString object = rights.FieldByName(QStringLiteral("Object"))->AsString();
        const QString privilege = rights.FieldByName(QStringLiteral("Privilege"))->AsString();
        // Only a table right of a named role that matches an allowed key passes. Grants to PUBLIC
        // and column rights are always reported, since a column's Object is "table.column" and
        // never a key. Ownerships, memberships in the owner role and CREATE on the schema are
        // always reported too.
        const bool programRight = kind == u"right" && role != u"PUBLIC" && allowed.contains(object + u' ' + privilege);
        if (!programRight)
            findings << Finding(role, kind, object, privilege);
    }
    // An empty list means the query found nothing outside the program's rights.
    return findings;
}
