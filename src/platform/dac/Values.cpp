/*
 * Converts QVariant values, read from the engines or bound to them, into what a field or parameter
 * holds. AsString gives the display text that the other readers fall back on for text values.
 * Invalid raises the EDatabaseError used when no reading fits. Coerce picks the reader that
 * matches the field type. The Parse and Text functions read and write the fixed date and time text
 * forms the engines exchange.
 */
#include "platform/dac/Values_p.h"

#include "platform/core/Errors.h"

#include <QLocale>
#include <cmath>

namespace DacValues {
namespace {

[[noreturn]] void Invalid(const QVariant& v, const char* kind, const QString& what) {
    // The message shows the value as AsString renders it, plus the field or parameter name when
    // what is given.
    QString message = QStringLiteral("'%1' is not a valid %2 value").arg(AsString(v), QLatin1String(kind));
    if (!what.isEmpty())
        message += QStringLiteral(" for '%1'").arg(what);
    throw EDatabaseError(message);
}

bool IsNumber(const QVariant& v) {
    // Doubles and floats are included, but AsLargeInt tests for them first so that it rounds
    // rather than truncates.
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool IsText(const QVariant& v) {
    // Byte arrays count as text, and AsString reads them as UTF-8.
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

}  // namespace

// An invalid variant and a typed null both count as null.
bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

QString AsString(const QVariant& v) {
    if (IsNull(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: case QMetaType::Float:
        // Fifteen significant digits, so 0.1 + 0.2 shows as "0.3" rather than with its binary
        // tail.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDate:
        // Unlike the fixed forms of DateTimeText, dates and times here follow the system locale's
        // formats.
        return QLocale::system().toString(v.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return QLocale::system().toString(v.toTime(), QLocale::LongFormat);
    case QMetaType::QDateTime:
        return QLocale::system().toString(v.toDateTime(), QLocale::ShortFormat);
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

qint64 AsLargeInt(const QVariant& v, const QString& what) {
    if (IsNull(v))
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return std::llround(v.toDouble());
    if (IsNumber(v))
        return v.toLongLong();
    if (IsText(v)) {
        bool ok = false;
        // After trimming, the text must be a whole integer. " 42 " gives 42, while "4.2" fails and
        // raises.
        const qint64 result = AsString(v).trimmed().toLongLong(&ok);
        if (ok)
            return result;
    }
    Invalid(v, "integer", what);
}

double AsFloat(const QVariant& v, const QString& what) {
    if (IsNull(v))
        return 0.0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    if (IsNumber(v))
        return v.toDouble();
    if (IsText(v)) {
        const QString text = AsString(v).trimmed();
        bool ok = false;
        // The C-locale reading comes first, so "1.5" works everywhere. The system locale is tried
        // only after it fails, which lets "1,5" be read where the comma is the decimal sign.
        double result = text.toDouble(&ok);
        if (!ok)
            result = QLocale::system().toDouble(text, &ok);
        if (ok)
            return result;
    }
    Invalid(v, "floating point", what);
}

bool AsBoolean(const QVariant& v, const QString& what) {
    if (IsNull(v))
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // Any nonzero number is true, 0.5 included.
    if (IsNumber(v))
        return v.toDouble() != 0.0;
    if (IsText(v)) {
        const QString text = AsString(v).trimmed().toLower();
        // The test ignores case, and empty text after trimming is false. Any word outside these
        // two sets raises.
        if (text.isEmpty() || text == u"f" || text == u"false" || text == u"n" || text == u"no" || text == u"0")
            return false;
        if (text == u"t" || text == u"true" || text == u"y" || text == u"yes" || text == u"1")
            return true;
    }
    Invalid(v, "boolean", what);
}

QDateTime AsDateTime(const QVariant& v, const QString& what) {
    if (IsNull(v))
        return QDateTime();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QTime:
        // A time with no date is set on the fixed date 1899-12-30.
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        break;
    }
    if (IsText(v)) {
        const QString text = AsString(v).trimmed();
        // The engines' fixed forms are tried first, then the locale's short date and time, then
        // its short date alone at the start of the day.
        QDateTime result = ParseDateTime(text);
        if (!result.isValid())
            result = QLocale::system().toDateTime(text, QLocale::ShortFormat);
        if (!result.isValid()) {
            const QDate date = QLocale::system().toDate(text, QLocale::ShortFormat);
            if (date.isValid())
                result = date.startOfDay();
        }
        if (result.isValid())
            return result;
    }
    Invalid(v, "date and time", what);
}

// Null stays null for every type. ftString, ftBlob and ftTime keep a value already of their own
// type. ftDate keeps only the date of the date-time reading, and ftUnknown returns the value
// unchanged.
QVariant Coerce(const QVariant& v, TFieldType type, const QString& what) {
    if (IsNull(v))
        return QVariant();
    switch (type) {
    case ftString:
        return v.typeId() == QMetaType::QString ? v : QVariant(AsString(v));
    case ftInteger:
        return QVariant(AsLargeInt(v, what));
    case ftFloat:
        return QVariant(AsFloat(v, what));
    case ftBoolean:
        return QVariant(AsBoolean(v, what));
    case ftDate:
        return QVariant(AsDateTime(v, what).date());
    case ftTime:
        return v.typeId() == QMetaType::QTime ? v : QVariant(AsDateTime(v, what).time());
    case ftDateTime:
        return QVariant(AsDateTime(v, what));
    case ftBlob:
        return v.typeId() == QMetaType::QByteArray ? v : QVariant(AsString(v).toUtf8());
    case ftUnknown:
        break;
    }
    return v;
}

QDateTime ParseDateTime(QStringView text) {
    QString s = text.trimmed().toString();
    // A 10-character text holds only a date and gets midnight added. A blank at position 10
    // becomes the ISO "T".
    if (s.size() == 10)
        s += QStringLiteral("T00:00:00");
    if (s.size() > 10 && s.at(10) == u' ')
        s[10] = u'T';
    // Zone offsets come as "+01" from the server; the ISO reader wants "+01:00".
    const qsizetype sign = qMax(s.lastIndexOf(u'+'), s.lastIndexOf(u'-'));
    // The check requires the sign to be past position 10 so that a date's own "-" signs are not
    // taken, and a sign followed by exactly two digits gets ":00" added.
    if (sign > 10 && s.size() - sign == 3)
        s += QStringLiteral(":00");
    QDateTime result = QDateTime::fromString(s, Qt::ISODateWithMs);
    // Times carrying a zone or UTC are converted, so a valid result is in local time.
    if (result.isValid() && result.timeSpec() != Qt::LocalTime)
        result = result.toLocalTime();
    return result;
}

QDate ParseDate(QStringView text) {
    // Only the first 10 characters are read, so date-time text yields its date.
    return QDate::fromString(text.trimmed().left(10).toString(), Qt::ISODate);
}

QTime ParseTime(QStringView text) {
    return QTime::fromString(text.trimmed().toString(), Qt::ISODateWithMs);
}

// Fixed forms that do not depend on locale, with milliseconds always written.
QString DateTimeText(const QDateTime& v) { return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }
QString DateText(const QDate& v) { return v.toString(QStringLiteral("yyyy-MM-dd")); }
QString TimeText(const QTime& v) { return v.toString(QStringLiteral("HH:mm:ss.zzz")); }

}  // namespace DacValues
