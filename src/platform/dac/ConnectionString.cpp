#include "platform/dac/ConnectionString.h"

namespace {

struct TEntry {
    QString Name;
    QString Value;
    qsizetype ValueStart = 0;  // position of the raw value in the text
    qsizetype ValueEnd = 0;
};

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
    while (start <= n) {
        qsizetype pos = start;
        QChar quote;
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
        const qsizetype eq = text.indexOf(u'=', start);
        if (eq >= 0 && eq < pos) {
            TEntry e;
            e.Name = text.mid(start, eq - start).trimmed();
            e.ValueStart = eq + 1;
            e.ValueEnd = pos;
            e.Value = Unquote(text.mid(e.ValueStart, pos - e.ValueStart).trimmed());
            if (!e.Name.isEmpty())
                result.append(e);
        }
        start = pos + 1;
    }
    return result;
}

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

QString ConnectionStringValue(const QString& connStr, const QString& name) {
    const QString wanted = CanonicalName(name);
    for (const TEntry& e : Entries(connStr))
        if (CanonicalName(e.Name) == wanted)
            return e.Value;
    return QString();
}

QString MaskConnectionString(const QString& connStr) {
    QString result = connStr;
    const QList<TEntry> entries = Entries(connStr);
    // Back to front, so that earlier positions stay valid while rewriting.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it)
        if (CanonicalName(it->Name) == u"password")
            result.replace(it->ValueStart, it->ValueEnd - it->ValueStart, QStringLiteral("*****"));
    return result;
}
