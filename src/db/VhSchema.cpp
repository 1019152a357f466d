/*
 * Collects the migration scripts built into the program's resources and applies them to a site's
 * database. Migrations reads the shared folder, expanding its engine words, then the engine's
 * folder, and merges both by their three-digit number. Migrate checks an SQLite file, ensures the
 * version table, compares the current version with the latest and hands each newer script to
 * Apply. Apply runs each script in its own transaction together with its version row. Build runs
 * every script without version rows, for the schema comparison. The connection is held by
 * reference and must outlive the object.
 */
#include "db/VhSchema.h"

#include "platform/core/Errors.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/SQLiteFiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <functional>
#include <memory>

// The scripts live in a resource of this static library; a program only links
// the resource in when something refers to it.
static void InitSchemaResource() {
    // Q_INIT_RESOURCE may not be used inside a namespace, so it sits in this file-scope function.
    Q_INIT_RESOURCE(VhSchema);
}

namespace {

const QString kVersionTable = QStringLiteral("VhSchemaVersion");

QString EngineFolder(TEngineKind AEngine) {
    return AEngine == TEngineKind::SQLite ? QStringLiteral(":/schema/sqlite")
                                          : QStringLiteral(":/schema/postgresql");
}

QString ReadScript(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot read the migration script %1").arg(APath));
    return QString::fromUtf8(file.readAll());
}

// Adds the scripts of one folder to the migrations by version: a script of a
// version already there is appended to its text, so the shared text runs first.
void AddScripts(QMap<int, TVhMigration>& AMigrations, const QString& AFolder,
                const std::function<QString(const QString&)>& AExpand) {
    // Three digits, an underscore and a word: "005_charges.sql" gives version 5 and name
    // "charges"; any other .sql file in the folder throws instead of being skipped.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{3})_(\\w+)\\.sql$"));
    const QDir folder(AFolder);
    for (const QString& file : folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = pattern.match(file);
        if (!match.hasMatch())
            throw EDatabaseError(QStringLiteral("Migration script %1 is not named NNN_name.sql").arg(file));
        // operator[] makes an empty migration the first time a number is seen; the shared folder
        // is read first, so its text precedes the engine's.
        TVhMigration& migration = AMigrations[match.captured(1).toInt()];
        // Both folders must give a number the same name: 005_charges beside 005_fees throws.
        if (!migration.Name.isEmpty() && migration.Name != match.captured(2))
            throw EDatabaseError(QStringLiteral("Migration scripts %1 and %2_%3.sql have different names")
                                     .arg(file, match.captured(1), migration.Name));
        migration.Version = match.captured(1).toInt();
        migration.Name = match.captured(2);
        // The newline keeps the last statement of one script apart from the first of the next.
        migration.Script += AExpand(ReadScript(folder.filePath(file))) + QStringLiteral("\n");
    }
}

}  // namespace

QList<TVhMigration> TVhSchema::Migrations(TEngineKind AEngine) {
    InitSchemaResource();
    QMap<int, TVhMigration> migrations;
    AddScripts(migrations, QStringLiteral(":/schema/shared"),
               [AEngine](const QString& AScript) { return ExpandSchemaWords(AEngine, AScript); });
    AddScripts(migrations, EngineFolder(AEngine), [](const QString& AScript) { return AScript; });
    // QMap keeps its keys sorted, so values() come in ascending version order, which LatestVersion
    // and Migrate rely on.
    return migrations.values();
}

int TVhSchema::LatestVersion(TEngineKind AEngine) {
    const QList<TVhMigration> migrations = Migrations(AEngine);
    return migrations.isEmpty() ? 0 : migrations.last().Version;
}

int TVhSchema::CurrentVersion() {
    FConnection.Open();
    // Without this check the SELECT would fail on a database never migrated.
    if (!HasVersionTable())
        return 0;
    const std::unique_ptr<TCustomDADataSet> query(FConnection.CreateDataSet(nullptr));
    query->SetReadOnly(true);
    query->SetSQL(QStringLiteral("SELECT MAX(Version) AS Version FROM VhSchemaVersion"));
    query->Open();
    return query->FieldByName(QStringLiteral("Version"))->AsInteger();
}

bool TVhSchema::HasVersionTable() {
    const std::unique_ptr<TCustomDADataSet> query(FConnection.CreateDataSet(nullptr));
    query->SetReadOnly(true);
    // SQLite compares the name case-insensitively against the stored name; on PostgreSQL
    // to_regclass gives NULL for a missing table, so no row matches.
    query->SetSQL(FConnection.EngineKind() == TEngineKind::SQLite
                      ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :Name "
                                       "COLLATE NOCASE")
                      : QStringLiteral("SELECT relname FROM pg_class WHERE oid = to_regclass(:Name)"));
    query->ParamByName(QStringLiteral("Name"))->SetAsString(kVersionTable);
    query->Open();
    return !query->IsEmpty();
}

QList<int> TVhSchema::Migrate(int AUpToVersion) {
    FConnection.Open();
    // A damaged file is refused before anything is written to it.
    if (FConnection.EngineKind() == TEngineKind::SQLite)
        CheckSQLiteIntegrity(FConnection);
    // Made before CurrentVersion runs, so even a new database has the table; IF NOT EXISTS leaves
    // a present one untouched.
    CreateVersionTable();
    const QList<TVhMigration> migrations = Migrations(FConnection.EngineKind());
    const int current = CurrentVersion();
    const int latest = migrations.isEmpty() ? 0 : migrations.last().Version;
    // A database migrated by a newer program is refused before any script runs.
    if (current > latest)
        throw EDatabaseError(
            QStringLiteral("The database has schema version %1, newer than this program's %2")
                .arg(current)
                .arg(latest));
    QList<int> applied;
    // Example: current 3, scripts 1 to 7, AUpToVersion 5 applies and returns 4 and 5; a throw from
    // Apply stops the loop with the earlier versions already committed.
    for (const TVhMigration& migration : migrations) {
        if (migration.Version <= current || migration.Version > AUpToVersion)
            continue;
        Apply(migration);
        applied.append(migration.Version);
    }
    return applied;
}

void TVhSchema::CreateVersionTable() {
    FConnection.ExecSQL(
        QStringLiteral("CREATE TABLE IF NOT EXISTS VhSchemaVersion ("
                       "Version INTEGER NOT NULL PRIMARY KEY, "
                       "Name VARCHAR(100) NOT NULL, "
                       "AppliedAt TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP)"));
}

void TVhSchema::Build() {
    // The version table is made too, so the reference holds it just as a migrated database does.
    CreateVersionTable();
    for (const TVhMigration& migration : Migrations(FConnection.EngineKind()))
        FConnection.Engine()->ExecScript(migration.Script);
}

void TVhSchema::Apply(const TVhMigration& AMigration) {
    FConnection.StartTransaction();
    try {
        // The version row goes first: a second program migrating at the same
        // time waits on it and then fails instead of applying the script twice.
        FConnection.ExecSQL(
            QStringLiteral("INSERT INTO VhSchemaVersion (Version, Name) VALUES (:Version, :Name)"),
            {{QStringLiteral("Version"), AMigration.Version}, {QStringLiteral("Name"), AMigration.Name}});
        FConnection.Engine()->ExecScript(AMigration.Script);
        FConnection.Commit();
    } catch (const Exception& E) {
        // Rolls back only while a transaction is still open; the rollback takes the version row
        // with it.
        if (FConnection.InTransaction())
            FConnection.Rollback();
        // The version is padded to three digits as in the file name: "Migration 005 (charges)
        // failed: ...".
        throw EDatabaseError(QStringLiteral("Migration %1 (%2) failed: %3")
                                 .arg(AMigration.Version, 3, 10, QLatin1Char('0'))
                                 .arg(AMigration.Name, E.Message()));
    }
}
