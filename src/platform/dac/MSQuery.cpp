/*
 * TMSQuery can swap the sort clause of its SQL text: SelectStatement cuts the text at its
 * top-level ORDER BY and appends the one set, and OrderBy reads back whichever applies. TMSTable
 * builds its SELECT from the table name and OrderFields, and TMSStoredProc hands its routine and
 * parameters to the engine.
 */
#include "platform/dac/MSQuery.h"

#include "platform/core/Errors.h"
#include "platform/dac/SqlText_p.h"

QString TMSQuery::OrderBy() const {
    if (!FOrderBy.isEmpty())
        return FOrderBy;
    const qsizetype at = DacSql::TopLevelOrderBy(SQL());
    if (at < 0)
        return QString();
    const QString clause = DacSql::StripTrailing(SQL().mid(at));
    // Everything after "BY" is the clause: "SELECT * FROM T ORDER BY A, B" gives "A, B".
    return clause.mid(clause.indexOf(QLatin1String("BY"), 0, Qt::CaseInsensitive) + 2).trimmed();
}

void TMSQuery::SetOrderBy(const QString& AValue) {
    if (AValue == FOrderBy)
        return;
    // Closes first so that the new order takes effect at the next Open; the query is not reopened
    // here.
    Close();
    FOrderBy = AValue;
}

QString TMSQuery::SelectStatement() const {
    if (FOrderBy.trimmed().isEmpty())
        return SQL();
    QString sql = SQL();
    const qsizetype at = DacSql::TopLevelOrderBy(sql);
    if (at >= 0)
        sql.truncate(at);
    return DacSql::StripTrailing(sql) + QStringLiteral("\nORDER BY ") + FOrderBy;
}

void TMSTable::SetTableName(const QString& AValue) {
    FTableName = AValue;
    UpdateSQL();
}

void TMSTable::SetOrderFields(const QString& AValue) {
    if (AValue == FOrderFields)
        return;
    const bool wasOpen = Active();
    FOrderFields = AValue;
    UpdateSQL();
    if (wasOpen)
        Open();
}

// "A; ;B DESC" with table T gives "SELECT * FROM T ORDER BY A, B DESC", blank parts being dropped.
void TMSTable::UpdateSQL() {
    QString sql = QStringLiteral("SELECT * FROM ") + FTableName;
    QStringList order;
    for (const QString& part : FOrderFields.split(u';', Qt::SkipEmptyParts))
        if (!part.trimmed().isEmpty())
            order.append(part.trimmed());
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    SetSQL(sql);
}

void TMSStoredProc::ExecProc() {
    if (FStoredProcName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No routine name given for '%1'").arg(Name()));
    TMSConnection* connection = CheckConnection();
    connection->Open();
    connection->Engine()->CallRoutine(*connection, FStoredProcName, ParamList());
}
