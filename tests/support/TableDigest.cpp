/*
 * Reduces a table or a whole database to strings that are equal when the contents are equal, so a
 * database can be compared with itself before and after an operation. TableDigest reads the rows
 * in a fixed order and hashes every value; DatabaseDigest lists the tables of SQLite or of
 * PostgreSQL's public schema, digests each, and adds the schema objects SchemaObjects reports.
 */
#include "TableDigest.h"

#include "db/VhSchemaCheck.h"

#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <QCryptographicHash>
#include <QStringList>

namespace {

// A query read whole, values as stored (no trimming).
void OpenQuery(TMSQuery& AQuery, TMSConnection& AConnection, const QString& ASql) {
    AQuery.SetConnection(&AConnection);
    AQuery.SetReadOnly(true);
    AQuery.SetSQL(ASql);
    AQuery.Open();
}

}  // namespace

QString TableDigest(TMSConnection& AConnection, const QString& ATable, const QString& AWhere) {
    AConnection.Open();
    const QString table = TDacEngine::QuoteName(ATable);
    TMSQuery shape;
    // LIMIT 0 reads no rows but gives the column count, from which the ORDER BY list is built, so
    // rows come in the same order however they were stored: three columns give "ORDER BY 1,2,3".
    OpenQuery(shape, AConnection, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table));
    QStringList order;
    for (int c = 1; c <= shape.FieldCount(); ++c) order << QString::number(c);
    TMSQuery rows;
    OpenQuery(rows, AConnection,
              QStringLiteral("SELECT * FROM %1%2 ORDER BY %3")
                  .arg(table, AWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + AWhere, order.join(u',')));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    qint64 count = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        ++count;
        for (int c = 0; c < rows.FieldCount(); ++c)
            hash.addData((rows.Fields(c)->IsNull() ? QStringLiteral("<null>") : rows.Fields(c)->AsString()).toUtf8() +
                         '\x1f');
        hash.addData("\x1e");
    }
    // The row count goes in front, so a lost or added row shows plainly: five rows give "5:"
    // followed by the 40 hex digits of the SHA-1.
    return QStringLiteral("%1:%2").arg(count).arg(QString::fromLatin1(hash.result().toHex()));
}

QMap<QString, QString> DatabaseDigest(TMSConnection& AConnection) {
    AConnection.Open();
    const bool sqlite = AConnection.EngineKind() == TEngineKind::SQLite;
    TMSQuery tables;
    OpenQuery(tables, AConnection,
              sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                     : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                      "WHERE table_schema = 'public' AND table_type = 'BASE TABLE'"));
    QStringList names;
    for (tables.First(); !tables.Eof(); tables.Next()) names << tables.Fields(0)->AsString();
    QMap<QString, QString> digests;
    for (const QString& name : names) digests.insert(name, TableDigest(AConnection, name));
    // A restore that lost an index, a trigger or a routine is not the database it came from.
    const QMap<QString, QString> objects = SchemaObjects(AConnection);
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        digests.insert(QStringLiteral("schema ") + it.key(), it.value());
    return digests;
}
