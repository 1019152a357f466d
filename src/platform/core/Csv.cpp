#include "platform/core/Csv.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool IsBreak(char AByte) { return AByte == '\n' || AByte == '\r'; }

bool IsBreak(QChar AChar) { return AChar == u'\n' || AChar == u'\r'; }

// Whether byte AAt ends a line: CRLF, LF and CR each end one.
bool EndsLine(QByteArrayView AText, qsizetype AAt) {
    return AText[AAt] == '\n' || (AText[AAt] == '\r' && (AAt + 1 == AText.size() || AText[AAt + 1] != '\n'));
}

// The characters (code points) of UTF-8 text: every byte but the continuation bytes.
qsizetype CodePoints(QByteArrayView ABytes) {
    return std::count_if(ABytes.begin(), ABytes.end(), [](char AByte) { return (uchar(AByte) & 0xC0) != 0x80; });
}

// The first ACount code points' bytes, never a sequence cut in two.
QByteArrayView FirstCodePoints(QByteArrayView ABytes, qsizetype ACount) {
    qsizetype end = 0;
    for (qsizetype seen = 0; end < ABytes.size(); ++end)
        if ((uchar(ABytes[end]) & 0xC0) != 0x80 && seen++ == ACount)
            break;
    return ABytes.first(end);
}

// Where the first byte is that does not begin a well-formed UTF-8 sequence
// (overlong forms, surrogates and code points past U+10FFFF are not); -1 for none.
qsizetype FirstInvalidUtf8(QByteArrayView ABytes) {
    for (qsizetype i = 0; i < ABytes.size();) {
        const uchar lead = uchar(ABytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The sequence's length, and the range of its second byte that keeps it well-formed.
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        const uchar low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        const uchar high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (lead < 0xC2 || lead > 0xF4 || i + length > ABytes.size() || uchar(ABytes[i + 1]) < low ||
            uchar(ABytes[i + 1]) > high)
            return i;
        for (qsizetype k = 2; k < length; ++k)
            if ((uchar(ABytes[i + k]) & 0xC0) != 0x80)
                return i;
        i += length;
    }
    return -1;
}

// A line as a record's fault names it.
QString LineName(int ALine, int ARecordLine) {
    return ALine == ARecordLine ? QStringLiteral("this line") : QStringLiteral("line %1").arg(ALine);
}

// Why a record's bytes are not UTF-8: the first bad byte with its line and
// column (in characters, as an editor counts them); empty when they are UTF-8.
// ABytes begin a line.
QString NotUtf8(QByteArrayView ABytes, int ARecordLine) {
    const qsizetype bad = FirstInvalidUtf8(ABytes);
    if (bad < 0)
        return QString();
    int line = ARecordLine;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < bad; ++i)
        if (EndsLine(ABytes, i)) {
            ++line;
            lineStart = i + 1;
        }
    return QStringLiteral("The byte 0x%1 at column %2 of %3 is not UTF-8.")
        .arg(QString::number(uchar(ABytes[bad]), 16).toUpper().rightJustified(2, u'0'))
        .arg(CodePoints(ABytes.sliced(lineStart, bad - lineStart)) + 1)
        .arg(LineName(line, ARecordLine));
}

const QByteArrayView kBom(CsvUtf8Bom);

}  // namespace

qsizetype TCsvRecord::Length(qsizetype AField) const {
    const auto cut = CutLengths.constFind(AField);
    if (cut != CutLengths.constEnd())
        return *cut;
    const QString& field = Fields.at(AField);
    return field.size() - std::count_if(field.cbegin(), field.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

TCsvReader::TCsvReader(QByteArrayView AData, qsizetype AMaxField)
    : FData(AData),
      FMaxField(AMaxField),
      // Enough bytes for the kept characters at four bytes each, and one more character to tell a cut.
      FMaxBytes(AMaxField < std::numeric_limits<qsizetype>::max() / 4 - 1 ? AMaxField * 4 + 4
                                                                          : std::numeric_limits<qsizetype>::max()),
      FAt(AData.startsWith(kBom) ? kBom.size() : 0) {}

bool TCsvReader::Next(TCsvRecord& ARecord) {
    while (FAt < FData.size() && IsBreak(FData[FAt]))
        SkipBreak();
    if (FAt >= FData.size())
        return false;
    ARecord = TCsvRecord{FLine, {}, {}, {}};
    const qsizetype start = FAt;
    const bool whole = ReadFields(ARecord);
    if (const QString fault = NotUtf8(FData.sliced(start, FAt - start), ARecord.Line); !fault.isEmpty())
        ARecord.Faults.prepend(fault);
    if (FWidth < 0)
        FWidth = ARecord.Fields.size();
    else if (whole && ARecord.Fields.size() != FWidth)
        ARecord.Faults.append(QStringLiteral("This line has %1 field%2; the header has %3.")
                                  .arg(ARecord.Fields.size())
                                  .arg(ARecord.Fields.size() == 1 ? "" : "s")
                                  .arg(FWidth));
    return true;
}

// The record's fields up to its end; false when a fault ended it early, after
// which reading goes on at the next line.
bool TCsvReader::ReadFields(TCsvRecord& ARecord) {
    for (;;) {
        if (!Field(ARecord)) {
            SkipLine();
            return false;
        }
        if (FAt < FData.size() && FData[FAt] == ',') {
            ++FAt;
            continue;
        }
        if (FAt < FData.size())
            SkipBreak();
        return true;
    }
}

// Appends the next field; false, with the fault, when the field cannot be read.
bool TCsvReader::Field(TCsvRecord& ARecord) {
    return FAt < FData.size() && FData[FAt] == '"' ? QuotedField(ARecord) : PlainField(ARecord);
}

bool TCsvReader::PlainField(TCsvRecord& ARecord) {
    const qsizetype start = FAt;
    while (FAt < FData.size() && FData[FAt] != ',' && !IsBreak(FData[FAt])) {
        if (FData[FAt] == '"') {
            ARecord.Faults.append(QStringLiteral("A field on %1 holds a quote but does not begin with one.")
                                      .arg(LineName(FLine, ARecord.Line)));
            return false;
        }
        ++FAt;
    }
    const QByteArrayView bytes = FData.sliced(start, FAt - start);
    ARecord.Fields.append(Decoded(bytes, CodePoints(bytes), ARecord));
    return true;
}

// Only the field's first characters up to the limit are kept; the rest is counted.
bool TCsvReader::QuotedField(TCsvRecord& ARecord) {
    const qsizetype openedAt = FAt;
    const int opened = FLine;
    QByteArray kept;
    qsizetype length = 0;
    ++FAt;
    for (;;) {
        const qsizetype quote = FData.indexOf('"', FAt);
        if (quote < 0) {
            // The field would run to the end of the text; only the line where it opened is lost.
            FAt = openedAt;
            FLine = opened;
            ARecord.Faults.append(
                QStringLiteral("A quoted field opened on %1 is never closed.").arg(LineName(opened, ARecord.Line)));
            return false;
        }
        // A doubled quote is one quote of the field's text.
        const bool doubled = quote + 1 < FData.size() && FData[quote + 1] == '"';
        const QByteArrayView run = FData.sliced(FAt, quote + (doubled ? 1 : 0) - FAt);
        CountBreaks(run);
        length += CodePoints(run);
        if (kept.size() < FMaxBytes)
            kept += run.first(std::min(run.size(), FMaxBytes - kept.size()));
        FAt = quote + (doubled ? 2 : 1);
        if (doubled)
            continue;
        if (FAt < FData.size() && FData[FAt] != ',' && !IsBreak(FData[FAt])) {
            ARecord.Faults.append(QStringLiteral("Text follows the closing quote of a field on %1.")
                                      .arg(LineName(FLine, ARecord.Line)));
            return false;
        }
        ARecord.Fields.append(Decoded(kept, length, ARecord));
        return true;
    }
}

// The text of a field's bytes, cut to the limit; bytes that are not UTF-8 become replacement characters.
QString TCsvReader::Decoded(QByteArrayView ABytes, qsizetype ALength, TCsvRecord& ARecord) const {
    const bool cut = ALength > FMaxField;
    const QByteArrayView bytes = cut ? FirstCodePoints(ABytes, FMaxField) : ABytes;
    // A field's own leading byte-order mark is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    if (cut)
        ARecord.CutLengths.insert(ARecord.Fields.size(), ALength);
    return text;
}

void TCsvReader::CountBreaks(QByteArrayView ARun) {
    for (qsizetype i = 0; i < ARun.size(); ++i)
        if (EndsLine(ARun, i))
            ++FLine;
}

void TCsvReader::SkipBreak() {
    if (FData[FAt] == '\r' && FAt + 1 < FData.size() && FData[FAt + 1] == '\n')
        ++FAt;
    ++FAt;
    ++FLine;
}

void TCsvReader::SkipLine() {
    while (FAt < FData.size() && !IsBreak(FData[FAt]))
        ++FAt;
    if (FAt < FData.size())
        SkipBreak();
}

namespace {

bool NeedsQuotes(const QString& AField) {
    for (QChar c : AField)
        if (c == u',' || c == u'"' || IsBreak(c))
            return true;
    return false;
}

}  // namespace

void AppendCsvRecord(QString& AOut, const QStringList& AFields) {
    for (qsizetype i = 0; i < AFields.size(); ++i) {
        if (i > 0)
            AOut += u',';
        const QString& field = AFields.at(i);
        if (NeedsQuotes(field)) {
            AOut += u'"';
            AOut += QString(field).replace(u'"', QStringLiteral("\"\""));
            AOut += u'"';
        } else {
            AOut += field;
        }
    }
    AOut += QStringLiteral("\r\n");
}
