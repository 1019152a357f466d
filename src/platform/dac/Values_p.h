#pragma once

#include "platform/dac/FieldTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// Conversions shared by fields and parameters. Null converts to the empty
// value of the target (0, "", false, an invalid date); text that is not a
// valid value of the target raises EDatabaseError naming `what`.
namespace DacValues {

bool IsNull(const QVariant& v);
QString AsString(const QVariant& v);
qint64 AsLargeInt(const QVariant& v, const QString& what);
double AsFloat(const QVariant& v, const QString& what);
bool AsBoolean(const QVariant& v, const QString& what);
QDateTime AsDateTime(const QVariant& v, const QString& what);

// The value as the given field type holds it (null stays null).
QVariant Coerce(const QVariant& v, TFieldType type, const QString& what);

// Parses the engines' text forms of dates and times ("YYYY-MM-DD HH:MM:SS.fff",
// ISO "T" form, an optional zone offset); invalid when the text is none of them.
QDateTime ParseDateTime(QStringView text);
QDate ParseDate(QStringView text);
QTime ParseTime(QStringView text);

// The text form written to the engines for dates and times.
QString DateTimeText(const QDateTime& v);
QString DateText(const QDate& v);
QString TimeText(const QTime& v);

}  // namespace DacValues
