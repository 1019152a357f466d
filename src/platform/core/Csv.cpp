#include "platform/core/Csv.h"

#include <QStringDecoder>

namespace {

// The line (from 1) of the first byte that is not UTF-8. A line break never
// falls inside a multi-byte sequence, so each line is decoded alone.
int FirstInvalidUtf8Line(const QByteArray& AData) {
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= AData.size(); ++i) {
        const bool end = i == AData.size();
        if (!end && AData[i] != '\n' && AData[i] != '\r')
            continue;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder(QByteArrayView(AData).sliced(start, i - start));
        if (decoder.hasError())
            return line;
        if (!end && !(AData[i] == '\r' && i + 1 < AData.size() && AData[i + 1] == '\n'))
            ++line;
        start = i + 1;
    }
    return line;
}

QString DecodeUtf8(const QByteArray& AData) {
    // The decoder drops a leading byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(AData);
    if (decoder.hasError())
        throw ECsvError(FirstInvalidUtf8Line(AData), QStringLiteral("The text is not UTF-8."));
    return text;
}

bool IsBreak(QChar AChar) { return AChar == u'\n' || AChar == u'\r'; }

class TCsvParser {
public:
    explicit TCsvParser(const QString& AText) : FText(AText) {}

    QList<TCsvRecord> Records() {
        QList<TCsvRecord> records;
        while (FAt < FText.size()) {
            if (IsBreak(FText[FAt])) {
                SkipBreak();
                continue;
            }
            records.append(Record());
            if (records.size() > 1 && records.last().Fields.size() != records.first().Fields.size())
                throw ECsvError(records.last().Line, QStringLiteral("%1 fields where the first line has %2.")
                                                         .arg(records.last().Fields.size())
                                                         .arg(records.first().Fields.size()));
        }
        return records;
    }

private:
    TCsvRecord Record() {
        TCsvRecord record{FLine, {}};
        for (;;) {
            record.Fields.append(FAt < FText.size() && FText[FAt] == u'"' ? QuotedField() : PlainField());
            if (FAt < FText.size() && FText[FAt] == u',') {
                ++FAt;
                continue;
            }
            if (FAt < FText.size())
                SkipBreak();
            return record;
        }
    }

    QString PlainField() {
        const qsizetype start = FAt;
        while (FAt < FText.size() && FText[FAt] != u',' && !IsBreak(FText[FAt])) {
            if (FText[FAt] == u'"')
                throw ECsvError(FLine, QStringLiteral("A quote inside a field that does not begin with one."));
            ++FAt;
        }
        return FText.mid(start, FAt - start);
    }

    QString QuotedField() {
        const int opened = FLine;
        QString field;
        ++FAt;
        for (;;) {
            const qsizetype quote = FText.indexOf(u'"', FAt);
            if (quote < 0)
                throw ECsvError(opened, QStringLiteral("A quoted field is not closed."));
            const QStringView run = QStringView(FText).sliced(FAt, quote - FAt);
            CountBreaks(run);
            field += run;
            FAt = quote + 1;
            if (FAt < FText.size() && FText[FAt] == u'"') {
                field += u'"';
                ++FAt;
                continue;
            }
            if (FAt < FText.size() && FText[FAt] != u',' && !IsBreak(FText[FAt]))
                throw ECsvError(FLine, QStringLiteral("Text after the closing quote of a field."));
            return field;
        }
    }

    // CRLF, LF and CR each end one line.
    void CountBreaks(QStringView ARun) {
        for (qsizetype i = 0; i < ARun.size(); ++i)
            if (ARun[i] == u'\n' || (ARun[i] == u'\r' && (i + 1 == ARun.size() || ARun[i + 1] != u'\n')))
                ++FLine;
    }

    void SkipBreak() {
        if (FText[FAt] == u'\r' && FAt + 1 < FText.size() && FText[FAt + 1] == u'\n')
            ++FAt;
        ++FAt;
        ++FLine;
    }

    const QString& FText;
    qsizetype FAt = 0;
    int FLine = 1;
};

bool NeedsQuotes(const QString& AField) {
    for (QChar c : AField)
        if (c == u',' || c == u'"' || IsBreak(c))
            return true;
    return false;
}

}  // namespace

QList<TCsvRecord> ReadCsv(const QByteArray& AData) {
    const QString text = DecodeUtf8(AData);
    return TCsvParser(text).Records();
}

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
