#include "SiteBackup.h"

#include "PgClient.h"
#include "SiteSetup.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/SQLiteFiles.h"
#include "platform/os/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString Native(const QString& APath) {
    return QDir::toNativeSeparators(APath);
}

// The SQLite file of the connection string, as a connection opened here finds it.
QString SQLiteFile(const QString& AConnectString) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(
        ConnectionStringValue(AConnectString, QStringLiteral("Data Source"))));
}

QString PgBackup(const QString& AConnectString, const QString& AFile, const QString& APgBin) {
    // pg_dump writes beside the backup's name, which the backup takes only once complete.
    os::TPartialFile part(AFile);
    RunPgClient(QStringLiteral("pg_dump"), APgBin, AConnectString,
                {QStringLiteral("--format=custom"), QStringLiteral("--file=") + part.Path()});
    part.Keep(AFile, os::SharedPrivateFileMode);
    return AFile;
}

// Refuses a database that holds tables of its own: a restore never mixes with what is there.
void RequireNoTables(const QString& AConnectString) {
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    connection.Open();
    const QVariantList tables = connection.Engine()->FirstRow(
        QStringLiteral(
            "SELECT COUNT(*) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S') "
            "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'"),
        {});
    if (tables.value(0).toLongLong() > 0)
        throw Exception(
            QStringLiteral("The database %1 already holds tables; a backup is restored only into a new, "
                           "empty database")
                .arg(connection.Database()));
}

void PgRestore(const QString& AConnectString, const QString& AFrom, const QString& APgBin) {
    const QString program = FindPgClient(QStringLiteral("pg_restore"), APgBin);  // before anything is created
    const bool created = CreatePgSiteDatabase(AConnectString);
    try {
        RequireNoTables(AConnectString);
        // The restoring login owns what it restores; one transaction leaves nothing behind on failure.
        RunPgClient(QStringLiteral("pg_restore"), QFileInfo(program).path(), AConnectString,
                    {QStringLiteral("--no-owner"), QStringLiteral("--exit-on-error"),
                     QStringLiteral("--single-transaction"), AFrom});
    } catch (...) {
        if (created)
            DropPgSiteDatabase(AConnectString);
        throw;
    }
}

void SQLiteRestore(const QString& AConnectString, const QString& AFrom) {
    RestoreSQLiteDatabase(AFrom, SQLiteFile(AConnectString));
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    connection.Open();
    // The record locks' file, made now with the database's mode and group rather than by whoever locks first.
    connection.Engine()->PrepareNamedLocks();
}

}  // namespace

QString BackupSite(const QString& AConnectString, const QString& AFile, const QString& APgBin) {
    const QString file = QDir::cleanPath(QDir::current().absoluteFilePath(AFile));
    if (QFileInfo::exists(file))
        throw Exception(
            QStringLiteral("\"%1\" already exists; a backup never replaces a file").arg(Native(file)));
    const QString folder = QFileInfo(file).path();
    if (!QFileInfo(folder).isDir())
        throw Exception(QStringLiteral("The folder \"%1\" does not exist").arg(Native(folder)));
    if (DacEngineKind(AConnectString) == TEngineKind::PostgreSQL)
        return PgBackup(AConnectString, file, APgBin);
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    BackupSQLiteDatabase(connection, file);
    return file;
}

void RestoreSite(const QString& AConnectString, const QString& AFrom, const QString& APgBin) {
    const QString from = QDir::cleanPath(QDir::current().absoluteFilePath(AFrom));
    if (!QFileInfo(from).isFile())
        throw Exception(QStringLiteral("The backup \"%1\" does not exist").arg(Native(from)));
    if (DacEngineKind(AConnectString) == TEngineKind::PostgreSQL)
        PgRestore(AConnectString, from, APgBin);
    else
        SQLiteRestore(AConnectString, from);
}
