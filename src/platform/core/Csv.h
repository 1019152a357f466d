#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <limits>

// Comma-separated values as RFC 4180 has them and spreadsheet programs write
// them: fields in double quotes may hold commas, line breaks and doubled
// quotes; records end with CRLF, LF or CR; the text is UTF-8, with or without
// a byte-order mark.

struct TCsvRecord {
    int Line = 0;  // where the record begins, from 1
    QStringList Fields;
    // The whole length in characters of each field the reader cut to its limit, by the field's index.
    QHash<qsizetype, qsizetype> CutLengths;
    // Why the record is not well-formed, each reason a sentence; its fields are then those that could be read.
    QStringList Faults;

    // A field's length in characters (code points), cut or not.
    qsizetype Length(qsizetype AField) const;
};

// Reads the records of a text one at a time, so that neither the records nor
// a second copy of the text are held at once. Empty lines between records are
// skipped. Every record must have as many fields as the first. A record that
// is not well-formed comes with its faults, and reading goes on after it: a
// quoted field that is never closed, or a quote out of place, ends the record,
// and reading goes on at the next line after the one where it was found.
class TCsvReader {
public:
    // A field longer than AMaxField characters comes cut to that many, with
    // its whole length in CutLengths; so a huge field costs no memory of its own.
    explicit TCsvReader(QByteArrayView AData, qsizetype AMaxField = std::numeric_limits<qsizetype>::max());

    // The next record; false at the end of the text. Its faults name bytes
    // that are not UTF-8, a quoted field left open, text after a closing
    // quote, a quote inside an unquoted field, or another width than the first record's.
    bool Next(TCsvRecord& ARecord);

    // How far the reading has come, in bytes of the text.
    qsizetype Position() const { return FAt; }

private:
    bool ReadFields(TCsvRecord& ARecord);
    bool Field(TCsvRecord& ARecord);
    bool PlainField(TCsvRecord& ARecord);
    bool QuotedField(TCsvRecord& ARecord);
    QString Decoded(QByteArrayView ABytes, qsizetype ALength, TCsvRecord& ARecord) const;
    void CountBreaks(QByteArrayView ARun);
    void SkipBreak();
    void SkipLine();

    QByteArrayView FData;
    qsizetype FMaxField;
    qsizetype FMaxBytes;
    qsizetype FAt = 0;
    int FLine = 1;
    qsizetype FWidth = -1;  // the first record's fields
};

// Appends one record, its fields quoted where they need it, ended by CRLF.
void AppendCsvRecord(QString& AOut, const QStringList& AFields);

// The byte-order mark that spreadsheet programs look for to read UTF-8.
inline constexpr char CsvUtf8Bom[] = "\xEF\xBB\xBF";
