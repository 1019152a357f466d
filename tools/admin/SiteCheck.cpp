/*
 * Opens the site's database and collects a TSiteCheck: a storage line and a schema-version line
 * first, both of which can throw, then lines from comparing schema objects, walking the history
 * chain and, on PostgreSQL, checking role rights. Each later step appends to Checked when sound
 * and to Problems otherwise, so one run can report several problems. HistoryHead walks the same
 * chain only to return its head.
 */
#include "SiteCheck.h"

#include "db/VhHistoryChain.h"
#include "db/VhProgramRole.h"
#include "db/VhSchema.h"
#include "db/VhSchemaCheck.h"
#include "platform/core/Errors.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/SQLiteFiles.h"

#include <QDir>

namespace {

QString SchemaLine(TMSConnection& AConnection) {
    const int current = TVhSchema(AConnection).CurrentVersion();
    const int latest = TVhSchema::LatestVersion(AConnection.EngineKind());
    // Any version other than the program's stops the check, naming the command that brings the two
    // together.
    if (current < latest)
        throw Exception(
            QStringLiteral("Schema version %1, older than this program's %2: run chargecfg-admin migrate")
                .arg(current)
                .arg(latest));
    if (current > latest)
        throw Exception(
            QStringLiteral("Schema version %1, newer than this program's %2: use a newer chargecfg-admin")
                .arg(current)
                .arg(latest));
    return QStringLiteral("schema version %1, as this program expects").arg(current);
}

QString StorageLine(TMSConnection& AConnection) {
    // A server gets only its database name here; the file check applies to SQLite alone.
    if (AConnection.EngineKind() != TEngineKind::SQLite)
        return QStringLiteral("connected to database %1 (the server checks its own storage)")
            .arg(AConnection.Database());
    CheckSQLiteIntegrity(AConnection);
    return QStringLiteral("database file \"%1\": the integrity check found no problems")
        .arg(QDir::toNativeSeparators(AConnection.Handle().databaseName()));
}

void CheckSchemaObjects(TMSConnection& AConnection, TSiteCheck& ACheck) {
    const QStringList differences = SchemaObjectDifferences(AConnection);
    if (differences.isEmpty())
        ACheck.Checked << QStringLiteral("tables, indexes, triggers and routines: as this version makes them");
    // Appending an empty list changes nothing, so Problems grows only by the differences found.
    ACheck.Problems << differences;
}

void CheckHistory(TMSConnection& AConnection, const QString& AKeptHead, TSiteCheck& ACheck) {
    const THistoryChainReport chain = VerifyHistoryChain(AConnection, AKeptHead);
    // A broken chain is reported alone: neither its head nor the kept head can be judged then.
    if (!chain.Problem.isEmpty()) {
        ACheck.Problems << chain.Problem;
        return;
    }
    ACheck.Checked << QStringLiteral("charge history: %1 rows, each in an unbroken chain; its head is %2")
                          .arg(chain.Rows)
                          .arg(chain.Head);
    // Without a kept head only the chain itself is checked.
    if (AKeptHead.isEmpty())
        return;
    if (chain.KeptHeadFound)
        ACheck.Checked << QStringLiteral("the kept head %1 is in the chain: nothing before it was rewritten")
                              .arg(AKeptHead);
    else
        ACheck.Problems << QStringLiteral("the kept head %1 is not in the chain: the history up to it was "
                                          "rewritten or cut")
                               .arg(AKeptHead);
}

void CheckRoles(TMSConnection& AConnection, TSiteCheck& ACheck) {
    if (AConnection.EngineKind() != TEngineKind::PostgreSQL)
        return;
    const QStringList excess = ExcessRoleRights(AConnection);
    if (excess.isEmpty())
        ACheck.Checked << QStringLiteral("database roles: none but the owner holds more than the program's rights");
    ACheck.Problems << excess;
}

}  // namespace

TSiteCheck CheckSite(const QString& AConnectString, const QString& AKeptHead) {
    // The kept head is checked before any connection is made, so a mistyped value fails without
    // touching the database.
    if (!AKeptHead.isEmpty() && !IsHistoryChainHash(AKeptHead))
        throw Exception(QStringLiteral("A kept head is 64 hexadecimal digits, as history --head prints it"));
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    connection.Open();
    TSiteCheck check;
    // C++17 evaluates the left operand of << first, so the storage check runs before the schema
    // version is read.
    check.Checked << StorageLine(connection) << SchemaLine(connection);
    CheckSchemaObjects(connection, check);
    CheckHistory(connection, AKeptHead, check);
    CheckRoles(connection, check);
    return check;
}

QString HistoryHead(const QString& AConnectString) {
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    // The chain is walked without a kept head; a break throws instead of being listed, since there
    // is no head to give.
    const THistoryChainReport chain = VerifyHistoryChain(connection);
    if (!chain.Problem.isEmpty())
        throw Exception(QStringLiteral("The history's chain is broken, so it has no head to keep: %1").arg(chain.Problem));
    return chain.Head;
}
