#include "platform/core/Csv.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// The line (from 1) of the first byte that is not UTF-8. A line break never
// falls inside a multi-byte sequence, so each line is decoded alone.
int FirstInvalidUtf8Line(QByteArrayView AData) {
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= AData.size(); ++i) {
        const bool end = i == AData.size();
        if (!end && AData[i] != '\n' && AData[i] != '\r')
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder(AData.sliced(start, i - start));
        if (decoder.hasError())
            return line;
        if (!end && !(AData[i] == '\r' && i + 1 < AData.size() && AData[i + 1] == '\n'))
            ++line;
        start = i + 1;
    }
    return line;
}

bool IsBreak(char AByte) { return AByte == '\n' || AByte == '\r'; }

bool IsBreak(QChar AChar) { return AChar == u'\n' || AChar == u'\r'; }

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
    ARecord = TCsvRecord{FLine, {}, {}};
    for (;;) {
        ARecord.Fields.append(Field(ARecord));
        if (FAt < FData.size() && FData[FAt] == ',') {
            ++FAt;
            continue;
        }
        if (FAt < FData.size())
            SkipBreak();
        break;
    }
    if (FWidth < 0)
        FWidth = ARecord.Fields.size();
    else if (ARecord.Fields.size() != FWidth)
        throw ECsvError(ARecord.Line,
                        QStringLiteral("%1 fields where the first line has %2.").arg(ARecord.Fields.size()).arg(FWidth));
    return true;
}

QString TCsvReader::Field(TCsvRecord& ARecord) {
    return FAt < FData.size() && FData[FAt] == '"' ? QuotedField(ARecord) : PlainField(ARecord);
}

QString TCsvReader::PlainField(TCsvRecord& ARecord) {
    const qsizetype start = FAt;
    while (FAt < FData.size() && FData[FAt] != ',' && !IsBreak(FData[FAt])) {
        if (FData[FAt] == '"')
            throw ECsvError(FLine, QStringLiteral("A quote inside a field that does not begin with one."));
        ++FAt;
    }
    const QByteArrayView bytes = FData.sliced(start, FAt - start);
    return Decoded(bytes, FLine, CodePoints(bytes), ARecord);
}

// Only the field's first characters up to the limit are kept; the rest is counted.
QString TCsvReader::QuotedField(TCsvRecord& ARecord) {
    const int opened = FLine;
    QByteArray kept;
    qsizetype length = 0;
    ++FAt;
    for (;;) {
        const qsizetype quote = FData.indexOf('"', FAt);
        if (quote < 0)
            throw ECsvError(opened, QStringLiteral("A quoted field is not closed."));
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
        if (FAt < FData.size() && FData[FAt] != ',' && !IsBreak(FData[FAt]))
            throw ECsvError(FLine, QStringLiteral("Text after the closing quote of a field."));
        return Decoded(kept, opened, length, ARecord);
    }
}

// The text of a field's bytes, cut to the limit; AFirstLine is the line the bytes begin on.
QString TCsvReader::Decoded(QByteArrayView ABytes, int AFirstLine, qsizetype ALength, TCsvRecord& ARecord) const {
    const bool cut = ALength > FMaxField;
    const QByteArrayView bytes = cut ? FirstCodePoints(ABytes, FMaxField) : ABytes;
    // A field's own leading byte-order mark is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw ECsvError(AFirstLine + FirstInvalidUtf8Line(bytes) - 1, QStringLiteral("The text is not UTF-8."));
    if (cut)
        ARecord.CutLengths.insert(ARecord.Fields.size(), ALength);
    return text;
}

// CRLF, LF and CR each end one line.
void TCsvReader::CountBreaks(QByteArrayView ARun) {
    for (qsizetype i = 0; i < ARun.size(); ++i)
        if (ARun[i] == '\n' || (ARun[i] == '\r' && (i + 1 == ARun.size() || ARun[i + 1] != '\n')))
            ++FLine;
}

void TCsvReader::SkipBreak() {
    if (FData[FAt] == '\r' && FAt + 1 < FData.size() && FData[FAt + 1] == '\n')
        ++FAt;
    ++FAt;
    ++FLine;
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
