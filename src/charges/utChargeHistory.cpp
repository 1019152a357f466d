#include "charges/utChargeHistory.h"

#include "platform/dac/MSQuery.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

const QString kSelect = QStringLiteral(
    "SELECT HistoryID, ChangedAt, UserName, ComputerName, ProgramName, TableName, Action, ChargeNum, FSN, "
    "ColumnName, OldValue, NewValue FROM ChargeHistory");

// A charge is known by the numbers its own rows had: so a charge whose number
// changed, or which is deleted, is still found by its old number.
const QString kByChargeNumber = QStringLiteral(
    "ChargeNum IN (SELECT ChargeNum FROM FSS_AFIS WHERE FSN = :FSN "
    "UNION SELECT ChargeNum FROM ChargeHistory WHERE TableName = 'FSS_AFIS' AND FSN = :FSN)");

QString Statement(const TChargeHistoryFilter& AFilter) {
    QStringList terms;
    if (AFilter.ChargeNum != 0)
        terms << QStringLiteral("ChargeNum = :ChargeNum");
    if (!AFilter.ChargeNumber.isEmpty())
        terms << kByChargeNumber;
    if (AFilter.Since.isValid())
        terms << QStringLiteral("ChangedAt >= :Since");
    const QString where = terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return kSelect + where + QStringLiteral(" ORDER BY HistoryID DESC");
}

// The stored time is UTC, which the column does not say.
QDateTime Utc(const QDateTime& AStored) {
    return AStored.isValid() ? QDateTime(AStored.date(), AStored.time(), Qt::UTC) : AStored;
}

// The keys of a JSON object in the order its text gives them (a parsed
// object sorts them): the table's order. A quote inside a value is escaped,
// so a key's first appearance in quotes is the key itself.
QStringList OrderedKeys(const QString& AText, const QJsonObject& AObject) {
    QStringList keys = AObject.keys();
    std::sort(keys.begin(), keys.end(), [&](const QString& A, const QString& B) {
        return AText.indexOf(u'"' + A + u'"') < AText.indexOf(u'"' + B + u'"');
    });
    return keys;
}

}  // namespace

QList<TChargeHistoryEntry> ReadChargeHistory(TMSConnection& AConnection, const TChargeHistoryFilter& AFilter) {
    TMSQuery query;
    query.SetConnection(&AConnection);
    query.SetReadOnly(true);
    query.SetSQL(Statement(AFilter));
    if (AFilter.ChargeNum != 0)
        query.ParamByName(QStringLiteral("ChargeNum"))->SetValue(AFilter.ChargeNum);
    if (!AFilter.ChargeNumber.isEmpty())
        query.ParamByName(QStringLiteral("FSN"))->SetValue(AFilter.ChargeNumber);
    if (AFilter.Since.isValid())
        query.ParamByName(QStringLiteral("Since"))->SetValue(AFilter.Since.toUTC());
    query.Open();
    QList<TChargeHistoryEntry> entries;
    auto text = [&](const char* AName) { return query.FieldByName(QLatin1String(AName))->AsString(); };
    for (; !query.Eof(); query.Next()) {
        TChargeHistoryEntry entry;
        entry.HistoryID = query.FieldByName(QStringLiteral("HistoryID"))->Value().toLongLong();
        entry.ChangedAt = Utc(query.FieldByName(QStringLiteral("ChangedAt"))->AsDateTime());
        entry.UserName = text("UserName");
        entry.ComputerName = text("ComputerName");
        entry.ProgramName = text("ProgramName");
        entry.TableName = text("TableName");
        entry.Action = text("Action");
        entry.ChargeNum = query.FieldByName(QStringLiteral("ChargeNum"))->AsInteger();
        entry.FSN = text("FSN");
        entry.ColumnName = text("ColumnName");
        entry.OldValue = query.FieldByName(QStringLiteral("OldValue"))->Value();
        entry.NewValue = query.FieldByName(QStringLiteral("NewValue"))->Value();
        entries.append(entry);
    }
    return entries;
}

QString ChargeHistoryTableCaption(const QString& ATableName) {
    if (ATableName.compare(u"FSS_AFIS", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Charge");
    if (ATableName.compare(u"FssUcrNibrsXref", Qt::CaseInsensitive) == 0)
        return QStringLiteral("UCR/NIBRS Code");
    if (ATableName.compare(u"FSS_Category", Qt::CaseInsensitive) == 0)
        return QStringLiteral("Crime Category");
    return ATableName;
}

QString ChargeHistoryActionCaption(const QString& AAction) {
    if (AAction == u"INSERT")
        return QStringLiteral("Added");
    if (AAction == u"UPDATE")
        return QStringLiteral("Changed");
    if (AAction == u"DELETE")
        return QStringLiteral("Deleted");
    return AAction;
}

QString ChargeHistoryValueText(const QVariant& AValue, TRowKeys AKeys) {
    const QString text = AValue.toString();
    if (!text.startsWith(u'{'))
        return text;
    QJsonParseError error;
    const QJsonDocument row = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !row.isObject())
        return text;
    QStringList parts;
    const QJsonObject columns = row.object();
    static const QStringList keys{QStringLiteral("UNIQUEKEY"), QStringLiteral("ChargeNum")};
    for (const QString& column : OrderedKeys(text, columns))
        if (!columns.value(column).isNull() && (AKeys == TRowKeys::Shown || !keys.contains(column)))
            parts << column + QStringLiteral(": ") + columns.value(column).toVariant().toString();
    return parts.join(QStringLiteral("; "));
}
