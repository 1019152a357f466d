#pragma once

#include "platform/core/Errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 has them and spreadsheet programs write
// them: fields in double quotes may hold commas, line breaks and doubled
// quotes; records end with CRLF, LF or CR; the text is UTF-8, with or without
// a byte-order mark.

// A file that is not such text: the line (from 1) where the fault begins.
class ECsvError : public Exception {
public:
    ECsvError(int ALine, const QString& AReason)
        : Exception(QStringLiteral("Line %1: %2").arg(ALine).arg(AReason)), FLine(ALine), FReason(AReason) {}
    QString ClassName() const override { return QStringLiteral("ECsvError"); }
    int Line() const { return FLine; }
    const QString& Reason() const { return FReason; }

private:
    int FLine;
    QString FReason;
};

struct TCsvRecord {
    int Line = 0;  // where the record begins, from 1
    QStringList Fields;
};

// Every record of the text; empty lines between records are skipped. Every
// record must have as many fields as the first. Throws ECsvError for text
// that is not UTF-8, a quoted field left open, text after a closing quote, a
// quote inside an unquoted field, or a record of another width.
QList<TCsvRecord> ReadCsv(const QByteArray& AData);

// Appends one record, its fields quoted where they need it, ended by CRLF.
void AppendCsvRecord(QString& AOut, const QStringList& AFields);

// The byte-order mark that spreadsheet programs look for to read UTF-8.
inline constexpr char CsvUtf8Bom[] = "\xEF\xBB\xBF";
