/*
 * Compares a site database's schema objects with those this program's migrations produce.
 * ReadObjects turns either engine's catalog into a map from "kind name" to definition. It strips
 * schema names, so that objects read from two schemas compare equal. PgObjects builds the
 * reference in a scratch schema inside a transaction that is always rolled back. SQLiteObjects
 * migrates a new file in a temporary folder. SchemaObjectDifferences walks both maps and writes
 * one sentence per missing, disabled, differing or extra object.
 */
#include "db/VhSchemaCheck.h"

#include "db/VhSchema.h"
#include "db/VhDBLib.h"
#include "platform/core/Errors.h"
#include "platform/dac/Fields.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <QMap>
#include <QTemporaryDir>

namespace {

// Object "kind name" → its definition.
using TSchemaObjects = QMap<QString, QString>;

// The scratch schema's name; it is stripped like the live schema's, and the rollback removes the
// schema.
const QString kReferenceSchema = QStringLiteral("chargecfg_reference");

// A server function's settings (its search path) depend on the schema it was made in, not on the version.
const char* const kPgObjects = R"(
SELECT 'table' AS Kind, c.relname::TEXT AS Name,
       c.relkind::TEXT || c.relpersistence::TEXT || ' ' ||
       COALESCE((SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod)
                                   || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END
                                   || COALESCE(' collate ' || co.collname, '')
                                   || COALESCE(' default ' || pg_get_expr(d.adbin, d.adrelid), '')
                                   || CASE WHEN a.attidentity <> '' THEN ' identity' ELSE '' END, ', '
                                   ORDER BY a.attnum)
                   FROM pg_attribute a
                   LEFT JOIN pg_collation co ON co.oid = a.attcollation AND co.collname <> 'default'
                   LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum
                  WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), '') AS Definition
  FROM pg_class c
 WHERE c.relnamespace = to_regnamespace(:Schema) AND c.relkind IN ('r', 'p', 'v', 'm')
UNION ALL
SELECT 'index', c.relname::TEXT, pg_get_indexdef(c.oid)
  FROM pg_class c WHERE c.relnamespace = to_regnamespace(:Schema) AND c.relkind = 'i'
UNION ALL
SELECT 'constraint', t.relname || '.' || con.conname, pg_get_constraintdef(con.oid)
  FROM pg_constraint con JOIN pg_class t ON t.oid = con.conrelid
 WHERE t.relnamespace = to_regnamespace(:Schema)
UNION ALL
SELECT 'trigger', t.relname || '.' || tg.tgname,
       pg_get_triggerdef(tg.oid) || CASE WHEN tg.tgenabled = 'D' THEN ' DISABLED' ELSE '' END
  FROM pg_trigger tg JOIN pg_class t ON t.oid = tg.tgrelid
 WHERE t.relnamespace = to_regnamespace(:Schema) AND NOT tg.tgisinternal
UNION ALL
SELECT 'routine', p.oid::regprocedure::TEXT,
       regexp_replace(pg_get_functiondef(p.oid), '^ SET search_path.*$', '', 'gn')
  FROM pg_proc p
 WHERE p.pronamespace = to_regnamespace(:Schema) AND p.prokind IN ('f', 'p')
   AND NOT EXISTS (SELECT 1 FROM pg_depend dep WHERE dep.classid = 'pg_proc'::regclass AND dep.objid = p.oid
                   AND dep.deptype = 'e')
)";

// Names starting with sqlite_ belong to SQLite itself and are left out; COALESCE gives an empty
// definition to an entry without sql.
const char* const kSQLiteObjects =
    "SELECT type AS Kind, name AS Name, COALESCE(sql, '') AS Definition FROM sqlite_master "
    "WHERE name NOT LIKE 'sqlite_%'";

// Names and definitions without the schema they were read from, so that two schemas compare.
QString WithoutSchemas(QString AText, const QStringList& ASchemas) {
    for (const QString& schema : ASchemas) {
        // The quoted form needs its own removal because the quote stands between name and dot.
        // Example: with schema site, "\"site\".charges" and "site.charges" both become "charges".
        AText.remove(u'"' + schema + QStringLiteral("\"."));
        AText.remove(schema + u'.');
    }
    return AText;
}

TSchemaObjects ReadObjects(TMSConnection& AConnection, const QString& ASchema, const QStringList& ASchemas) {
    TMSQuery query;
    query.SetConnection(&AConnection);
    query.SetReadOnly(true);
    const bool pg = AConnection.EngineKind() == TEngineKind::PostgreSQL;
    query.SetSQL(QLatin1String(pg ? kPgObjects : kSQLiteObjects));
    if (pg)
        query.ParamByName(QStringLiteral("Schema"))->SetAsString(ASchema);
    query.Open();
    TSchemaObjects objects;
    // Names are lower-cased only in the key, so case differences in names still match, while
    // definitions are compared exactly as read.
    for (; !query.Eof(); query.Next()) {
        const QString name = WithoutSchemas(query.FieldByName(QStringLiteral("Name"))->AsString(), ASchemas);
        objects.insert(query.FieldByName(QStringLiteral("Kind"))->AsString() + u' ' + name.toLower(),
                       WithoutSchemas(query.FieldByName(QStringLiteral("Definition"))->AsString(), ASchemas));
    }
    return objects;
}

// The server's objects beside those its migrations make in a scratch schema that is then dropped unseen.
std::pair<TSchemaObjects, TSchemaObjects> PgObjects(TMSConnection& AConnection) {
    // CREATE on the database is what CREATE SCHEMA needs; a program role lacks it, so the check
    // stops here naming the user, before any transaction starts.
    if (!GetSQLValue(&AConnection, QStringLiteral("SELECT has_database_privilege(current_database(), 'CREATE')")).toBool())
        throw Exception(QStringLiteral("Comparing the schema with this version's needs the owner's connection; %1 "
                                       "is not the owner (a site file names the program's role)")
                            .arg(GetSQLValue(&AConnection, QStringLiteral("SELECT current_user")).toString()));
    // current_schema() is the first existing schema on the search path; the live objects are read
    // from it.
    const QString live = GetSQLValue(&AConnection, QStringLiteral("SELECT current_schema()")).toString();
    const QStringList schemas{live, kReferenceSchema};
    AConnection.StartTransaction();
    try {
        // Read before the scratch schema exists, so none of its objects mix in.
        TSchemaObjects found = ReadObjects(AConnection, live, schemas);
        AConnection.ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(kReferenceSchema));
        // true makes the setting local to the transaction, so the rollback restores the search
        // path; with the scratch schema first, objects Build makes without a schema name land
        // there.
        AConnection.ExecSQL(QStringLiteral("SELECT set_config('search_path', :Path, true)"),
                            {{QStringLiteral("Path"), QStringLiteral("%1, %2").arg(kReferenceSchema, live)}});
        TVhSchema(AConnection).Build();
        TSchemaObjects expected = ReadObjects(AConnection, kReferenceSchema, schemas);
        // Rolled back even on success, which drops the scratch schema and all that Build made.
        AConnection.Rollback();
        return {std::move(found), std::move(expected)};
    } catch (const Exception&) {
        AConnection.Rollback();
        throw;
    }
}

std::pair<TSchemaObjects, TSchemaObjects> SQLiteObjects(TMSConnection& AConnection) {
    // QTemporaryDir deletes the folder and the reference file when it goes out of scope, after
    // reference is closed.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw Exception(QStringLiteral("Cannot make a temporary folder to compare the schema in"));
    TMSConnection reference;
    reference.SetConnectString(QStringLiteral("Provider=SQLite;Mode=Create;Data Source=%1")
                                   .arg(folder.filePath(QStringLiteral("reference.db"))));
    // Migrate on the empty file applies every script with its version row, so the reference holds
    // the version table as the site's does.
    TVhSchema(reference).Migrate();
    // SQLite names carry no schema prefix, so nothing is stripped.
    TSchemaObjects expected = ReadObjects(reference, QString(), {});
    reference.Close();
    return {ReadObjects(AConnection, QString(), {}), std::move(expected)};
}

}  // namespace

QMap<QString, QString> SchemaObjects(TMSConnection& AConnection) {
    AConnection.Open();
    if (AConnection.EngineKind() != TEngineKind::PostgreSQL)
        return ReadObjects(AConnection, QString(), {});
    // Only the live schema is stripped, since no scratch schema is involved here.
    const QString live = GetSQLValue(&AConnection, QStringLiteral("SELECT current_schema()")).toString();
    return ReadObjects(AConnection, live, {live});
}

QStringList SchemaObjectDifferences(TMSConnection& AConnection) {
    AConnection.Open();
    const auto [found, expected] = AConnection.EngineKind() == TEngineKind::PostgreSQL
                                       ? PgObjects(AConnection)
                                       : SQLiteObjects(AConnection);
    QStringList differences;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const auto have = found.constFind(it.key());
        if (have == found.cend())
            differences << QStringLiteral("the %1 is missing").arg(it.key());
        else if (*have == *it + QStringLiteral(" DISABLED"))
            differences << QStringLiteral("the %1 is disabled").arg(it.key());
        else if (*have != *it)
            differences << QStringLiteral("the %1 differs from this version's").arg(it.key());
    }
    // The second pass finds objects only in the database; its sentences follow the first pass's,
    // each in key order.
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        if (!expected.contains(it.key()))
            differences << QStringLiteral("the %1 is not part of this version").arg(it.key());
    return differences;
}
