/*
 * Parses and rewrites "Name=Value;..." connection strings. Entries is the one scanner: it splits
 * at semicolons outside quotes and records each raw value's span and whether its quote runs to the
 * end. Every function except ParseServerAddress works from that list. Names are compared through
 * CanonicalName, so aliases such as Pwd and Password name one entry. Rewriting keeps the other
 * entries' raw text, and masking overwrites the recorded spans in place.
 */
#include "platform/dac/ConnectionString.h"

#include "platform/core/Errors.h"

#include <QStringList>

namespace {

// One entry as Entries found it. Name and Value are trimmed, and Value is also unquoted. The span
// [ValueStart, ValueEnd) covers the raw value between "=" and the ";" or the end of the text,
// quotes and spaces included.
struct TEntry {
    QString Name;
    QString Value;
    qsizetype ValueStart = 0;  // position of the raw value in the text
    qsizetype ValueEnd = 0;
    bool Unclosed = false;  // the value opens a quote that the text never closes
};

// Strips one pair of matching outer quotes. A value with unmatched ends, such as 'abc or a lone
// quote, comes back as it is.
QString Unquote(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// Splits at ";" outside quotes, remembering where each value stands so that
// masking can rewrite the text in place.
QList<TEntry> Entries(const QString& text) {
    QList<TEntry> result;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // The loop runs while start <= n so that a final fragment without ";" is read. For "A=1;" the
    // last pass starts at n, finds no "=" and ends. Empty text yields no entries.
    while (start <= n) {
        qsizetype pos = start;
        QChar quote;
        // A quote mark opens a quoted run wherever it stands, and only the same mark closes it;
        // inside that run ";" does not split.
        while (pos < n) {
            const QChar ch = text.at(pos);
            if (!quote.isNull()) {
                if (ch == quote)
                    quote = QChar();
            } else if (ch == u'"' || ch == u'\'') {
                quote = ch;
            } else if (ch == u';') {
                break;
            }
            ++pos;
        }
        // The "=" must fall before this fragment's end, since indexOf may find one in a later
        // fragment. A fragment with none, or with an empty name, is dropped. Example:
        // "Server=a;x;Pwd=b" gives Server (span 7 to 8) and Pwd, and x is skipped.
        const qsizetype eq = text.indexOf(u'=', start);
        if (eq >= 0 && eq < pos) {
            TEntry e;
            e.Name = text.mid(start, eq - start).trimmed();
            e.ValueStart = eq + 1;
            e.ValueEnd = pos;
            e.Value = Unquote(text.mid(e.ValueStart, pos - e.ValueStart).trimmed());
            // Unclosed means the quote ran to the end of the text, so this entry swallowed
            // everything after it and is always the last one.
            e.Unclosed = !quote.isNull();
            if (!e.Name.isEmpty())
                result.append(e);
        }
        start = pos + 1;
    }
    return result;
}

// Trims and lower-cases a name and maps the four aliases onto one spelling, so "PWD", " pwd " and
// "Password" all compare equal to "password".
QString CanonicalName(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == u"server")
        return QStringLiteral("data source");
    if (n == u"database")
        return QStringLiteral("initial catalog");
    if (n == u"uid")
        return QStringLiteral("user id");
    if (n == u"pwd")
        return QStringLiteral("password");
    return n;
}

}  // namespace

QList<QPair<QString, QString>> ParseConnectionString(const QString& connStr) {
    QList<QPair<QString, QString>> result;
    for (const TEntry& e : Entries(connStr))
        result.append({e.Name, e.Value});
    return result;
}

// Returns the first matching entry's value, or a null QString when none matches.
QString ConnectionStringValue(const QString& connStr, const QString& name) {
    const QString wanted = CanonicalName(name);
    for (const TEntry& e : Entries(connStr))
        if (CanonicalName(e.Name) == wanted)
            return e.Value;
    return QString();
}

QString WithConnectionStringValue(const QString& connStr, const QString& name, const QString& value) {
    const QString wanted = CanonicalName(name);
    QStringList kept;
    // Every entry under any spelling of name is dropped. The others keep their raw text, quotes
    // included, so their meaning does not change.
    for (const TEntry& e : Entries(connStr))
        if (CanonicalName(e.Name) != wanted)
            kept << e.Name + u'=' + connStr.mid(e.ValueStart, e.ValueEnd - e.ValueStart).trimmed();
    QString written = value;
    // A value needs quotes when it holds ";", has outer spaces that trimming would lose, or starts
    // with a quote mark that Entries would take as opening a quoted run.
    const bool plain = !value.contains(u';') && value.trimmed() == value && !value.startsWith(u'"') &&
                       !value.startsWith(u'\'');
    if (!plain) {
        // A value is quoted with a mark it does not hold; one that holds both cannot be written.
        const QChar mark = value.contains(u'"') ? u'\'' : u'"';
        if (value.contains(mark))
            throw EDatabaseError(QStringLiteral("The value of \"%1\" cannot hold both kinds of quotation mark "
                                                "together with a semicolon or outer spaces").arg(name));
        // Example: a;b becomes "a;b". The value 'x' starts with a single quote and holds no double
        // quote, so it becomes "'x'", which Unquote strips back to 'x'.
        written = mark + value + mark;
    }
    // The new entry goes last, spelled as the caller passed name.
    kept << name + u'=' + written;
    return kept.join(u';');
}

void CheckConnectionString(const QString& connStr) {
    // Only an entry flagged Unclosed can fail, and at most one is, since its quote runs to the
    // end. For Database='abc;Pwd=x the message shows Database='abc.
    for (const TEntry& e : Entries(connStr)) {
        if (!e.Unclosed)
            continue;
        if (CanonicalName(e.Name) == u"password")
            throw EDatabaseError(QStringLiteral("The value of \"%1\" in the connection string has an unclosed quote.")
                                     .arg(e.Name));
        // Only up to the next ";": the quote swallowed the entries after it, a password among them.
        const QString typed = connStr.mid(e.ValueStart, e.ValueEnd - e.ValueStart).section(u';', 0, 0).trimmed();
        throw EDatabaseError(QStringLiteral("The value of \"%1\" in the connection string has an unclosed quote: %1=%2")
                                 .arg(e.Name, typed));
    }
}

// Splits at the first comma. Without one, the whole trimmed text is the host and Port stays 0. A
// host left empty by a leading comma is not rejected.
TServerAddress ParseServerAddress(const QString& dataSource) {
    const qsizetype comma = dataSource.indexOf(u',');
    TServerAddress address;
    address.Host = (comma < 0 ? dataSource : dataSource.left(comma)).trimmed();
    if (comma < 0)
        return address;
    const QString port = dataSource.mid(comma + 1).trimmed();
    bool number = false;
    address.Port = port.toInt(&number);
    // A leading "+" is refused even where toInt reads it as a number, and an empty port after a
    // trailing comma fails the number check. Example: "db1, 1433" gives host db1 and port 1433.
    if (!number || address.Port < 1 || address.Port > 65535 || port.startsWith(u'+'))
        throw EDatabaseError(QStringLiteral("\"Data Source=%1\" has no valid port after the comma: "
                                            "write a number from 1 to 65535, as in \"Data Source=%2,5432\".")
                                 .arg(dataSource.trimmed(), address.Host));
    return address;
}

// The whole raw span is replaced, quotes and spaces included, so "Uid=sa;Pwd='x;y'" becomes
// "Uid=sa;Pwd=*****". A password with an unclosed quote hides the rest of the text.
QString MaskConnectionString(const QString& connStr) {
    QString result = connStr;
    const QList<TEntry> entries = Entries(connStr);
    // Back to front, so that earlier positions stay valid while rewriting.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (CanonicalName(it->Name) == u"password")
            result.replace(it->ValueStart, it->ValueEnd - it->ValueStart, QStringLiteral("*****"));
    return result;
}
