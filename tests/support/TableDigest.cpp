#include "TableDigest.h"

#include "platform/dac/MSConnection.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

QString TableDigest(TMSConnection& AConnection, const QString& ATable, const QString& AWhere) {
    AConnection.Open();
    const QString table = TDacEngine::QuoteName(ATable);
    QSqlQuery shape(AConnection.Handle());
    shape.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(table));
    QStringList order;
    for (int c = 1; c <= shape.record().count(); ++c) order << QString::number(c);
    QSqlQuery rows(AConnection.Handle());
    rows.setForwardOnly(true);
    rows.exec(
        QStringLiteral("SELECT * FROM %1%2 ORDER BY %3")
            .arg(table, AWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + AWhere, order.join(u',')));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    qint64 count = 0;
    while (rows.next()) {
        ++count;
        for (int c = 0; c < order.size(); ++c)
            hash.addData(
                (rows.value(c).isNull() ? QStringLiteral("<null>") : rows.value(c).toString()).toUtf8() +
                '\x1f');
        hash.addData("\x1e");
    }
    return QStringLiteral("%1:%2").arg(count).arg(QString::fromLatin1(hash.result().toHex()));
}

QMap<QString, QString> DatabaseDigest(TMSConnection& AConnection) {
    AConnection.Open();
    const bool sqlite = AConnection.EngineKind() == TEngineKind::SQLite;
    QSqlQuery tables(AConnection.Handle());
    tables.exec(sqlite ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                       : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                        "WHERE table_schema = 'public' AND table_type = 'BASE TABLE'"));
    QStringList names;
    while (tables.next()) names << tables.value(0).toString();
    QMap<QString, QString> digests;
    for (const QString& name : names) digests.insert(name, TableDigest(AConnection, name));
    return digests;
}
