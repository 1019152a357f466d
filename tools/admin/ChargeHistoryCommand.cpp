/*
 * Serves the charge-history command. ParseHistorySince turns the --since text into a UTC moment.
 * PrintChargeHistory builds a filter from that moment and the charge number, reads the entries
 * through ReadChargeHistory, and writes a heading and one tab-separated line per entry. Line
 * formats the fields of an entry, and Escaped keeps each value on one line and inside its own
 * column.
 */
#include "ChargeHistoryCommand.h"

#include "charges/utChargeHistory.h"
#include "platform/core/Errors.h"
#include "platform/dac/MSConnection.h"

#include <QStringList>
#include <QTextStream>

namespace {

// One value in one field of a line.
QString Escaped(const QString& AText) {
    // The backslash is doubled first, so a stored backslash followed by n stays distinct from an
    // escaped line break. Other control characters become \x with two hex digits: the escape
    // character is written \x1b.
    QString text;
    text.reserve(AText.size());
    for (const QChar c : AText) {
        if (c == u'\\')
            text += QStringLiteral("\\\\");
        else if (c == u'\t')
            text += QStringLiteral("\\t");
        else if (c == u'\n')
            text += QStringLiteral("\\n");
        else if (c == u'\r')
            text += QStringLiteral("\\r");
        else if (c.category() == QChar::Other_Control)
            // A stored escape sequence must not steer the terminal that shows it.
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

QString Line(const TChargeHistoryEntry& AEntry) {
    // Field order matches the heading that PrintChargeHistory writes, so the two must change
    // together.
    const QStringList fields{AEntry.ChangedAt.toString(Qt::ISODateWithMs),
                             AEntry.UserName,
                             AEntry.ComputerName,
                             AEntry.ProgramName,
                             AEntry.FSN,
                             ChargeHistoryTableCaption(AEntry.TableName),
                             ChargeHistoryActionCaption(AEntry.Action),
                             AEntry.ColumnName,
                             ChargeHistoryValueText(AEntry.OldValue),
                             ChargeHistoryValueText(AEntry.NewValue)};
    QStringList escaped;
    for (const QString& field : fields)
        escaped << Escaped(field);
    return escaped.join(u'\t');
}

}  // namespace

QDateTime ParseHistorySince(const QString& AText) {
    const QString text = AText.trimmed();
    // A strict pattern: the ISO reading of a date would also take a date and time.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // A date alone means the start of that day in local time; anything else must be a full ISO
    // date and time, with or without milliseconds.
    QDateTime moment = date.isValid() ? date.startOfDay() : QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        throw Exception(QStringLiteral("--since needs a date (2026-03-31) or a date and time "
                                       "(2026-03-31T14:30:00), not \"%1\"")
                            .arg(AText));
    // Converted to UTC, matching the Time (UTC) heading of the output.
    return moment.toUTC();
}

void PrintChargeHistory(const QString& AConnectString, const QString& ACharge, const QString& ASince,
                        QTextStream& AOut) {
    TChargeHistoryFilter filter;
    filter.ChargeNumber = ACharge;
    // Parsed before the connection is set up, so a bad --since fails without touching the
    // database.
    if (!ASince.isEmpty())
        filter.Since = ParseHistorySince(ASince);
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    const QList<TChargeHistoryEntry> entries = ReadChargeHistory(connection, filter);
    AOut << "Time (UTC)\tUser\tComputer\tProgram\tCharge #\tItem\tAction\tField\tOld Value\tNew Value\n";
    for (const TChargeHistoryEntry& entry : entries)
        AOut << Line(entry) << '\n';
}
