#include "platform/core/Csv.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

inline void PrintTo(const QString& AText, std::ostream* AStream) {
    *AStream << '"' << AText.toStdString() << '"';
}

namespace {

QList<TCsvRecord> ReadCsv(const QByteArray& AData, qsizetype AMaxField = std::numeric_limits<qsizetype>::max()) {
    TCsvReader reader(AData, AMaxField);
    QList<TCsvRecord> records;
    for (TCsvRecord record; reader.Next(record);)
        records.append(record);
    return records;
}

using TRecords = QList<QStringList>;

struct TCase {
    const char* Name;
    QByteArray Data;
    TRecords Records;   // when read
    int ErrorLine;      // 0: read without error
    QString ErrorReason;
};

// Records with the lines they begin on, or the line-numbered error.
const QList<TCase>& Cases() {
    static const QString longField(100000, u'x');
    static const QList<TCase> cases{
        {"plain LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, 0, {}},
        {"CRLF and no final break", "a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}, 0, {}},
        {"lone CR", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}, 0, {}},
        {"quoted comma and doubled quote", "a,b\r\n\"x, y\",\"say \"\"hi\"\"\"\r\n",
         {{"a", "b"}, {"x, y", "say \"hi\""}}, 0, {}},
        {"line breaks in a field", "a,b\r\n\"one\r\ntwo\nthree\",z\r\n", {{"a", "b"}, {"one\r\ntwo\nthree", "z"}}, 0, {}},
        {"byte-order mark", "\xEF\xBB\xBF" "a,b\r\n\xC3\xA9,2\r\n", {{"a", "b"}, {QString::fromUtf8("\xC3\xA9"), "2"}}, 0, {}},
        {"empty fields and empty lines", "a,b,c\r\n\r\n,,\r\n\r\n", {{"a", "b", "c"}, {"", "", ""}}, 0, {}},
        {"empty file", "", {}, 0, {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}, 0, {}},
        {"very long field", "a\r\n\"" + longField.toUtf8() + "\"\r\n", {{"a"}, {longField}}, 0, {}},
        {"missing column", "a,b,c\r\n1,2,3\r\n4,5\r\n", {}, 3, "2 fields where the first line has 3."},
        {"extra column", "a,b\r\n\"x\ny\",2,3\r\n", {}, 2, "3 fields where the first line has 2."},
        {"extra column after a field with breaks", "a,b\r\n\"x\ny\",2\r\n1,2,3\r\n", {}, 4,
         "3 fields where the first line has 2."},
        {"unclosed quote", "a,b\r\n1,2\r\n\"open,3\r\n4,5\r\n", {}, 3, "A quoted field is not closed."},
        {"text after closing quote", "a,b\r\n\"x\"y,2\r\n", {}, 2, "Text after the closing quote of a field."},
        {"quote in plain field", "a,b\r\n5\" pipe,2\r\n", {}, 2, "A quote inside a field that does not begin with one."},
        {"invalid UTF-8", "a,b\r\n1,2\r\n\"x\r\n\xC3\x28\",3\r\n", {}, 4, "The text is not UTF-8."},
        {"overlong UTF-8", "a\n\xC0\xAF\n", {}, 2, "The text is not UTF-8."},
    };
    return cases;
}

TEST(Csv, ReadsRecordsOrTellsTheLine) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        if (c.ErrorLine == 0) {
            const QList<TCsvRecord> records = ReadCsv(c.Data);
            TRecords fields;
            for (const TCsvRecord& record : records)
                fields.append(record.Fields);
            EXPECT_EQ(fields, c.Records);
        } else {
            try {
                ReadCsv(c.Data);
                ADD_FAILURE() << "read without error";
            } catch (const ECsvError& error) {
                EXPECT_EQ(error.Line(), c.ErrorLine);
                EXPECT_EQ(error.Reason(), c.ErrorReason);
                EXPECT_EQ(error.Message(), QStringLiteral("Line %1: %2").arg(c.ErrorLine).arg(c.ErrorReason));
            }
        }
    }
}

TEST(Csv, RecordsKnowTheLineTheyBeginOn) {
    const QList<TCsvRecord> records = ReadCsv("h1,h2\r\n\r\n\"a\r\nb\",1\r\nc,2\nd,\"3\r4\"\re,5");
    QList<int> lines;
    for (const TCsvRecord& record : records)
        lines.append(record.Line);
    EXPECT_EQ(lines, (QList<int>{1, 3, 5, 6, 8}));
}

// A field over the reader's limit keeps its first characters and tells its whole length.
TEST(Csv, FieldsOverTheLimitAreCutAndMeasured) {
    const QString e = QString::fromUtf8("\xC3\xA9");
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
    const QList<TCsvRecord> records =
        ReadCsv(("a,b,c\r\nabcdefgh,\"" + e.repeated(7) + "\",xyz\r\n\"q\"\"q\"\"q\"\"q\",\"" + clef.repeated(6) +
                 "\",\"x\r\ny\"\r\n")
                    .toUtf8(),
                5);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records.at(1).Fields, (QStringList{"abcde", e.repeated(5), "xyz"}));
    EXPECT_EQ(records.at(1).CutLengths, (QHash<qsizetype, qsizetype>{{0, 8}, {1, 7}}));
    EXPECT_EQ(records.at(2).Fields, (QStringList{"q\"q\"q", clef.repeated(5), "x\r\ny"}));
    EXPECT_EQ(records.at(2).CutLengths, (QHash<qsizetype, qsizetype>{{0, 7}, {1, 6}}));
    EXPECT_EQ((QList<qsizetype>{records.at(2).Length(0), records.at(2).Length(1), records.at(2).Length(2)}),
              (QList<qsizetype>{7, 6, 4}));
}

// What the writer makes, the reader gives back field for field.
TEST(Csv, WrittenRecordsReadBackUnchanged) {
    const TRecords records{{"plain", "", "with, comma", "\"quoted\"", "two\r\nlines", "lf\nonly", "cr\ronly"},
                           {QString::fromUtf8("\xC3\xA9\xE2\x82\xAC"), " blanks ", "=1+2", "'", ";", "x", "y"}};
    QString text;
    for (const QStringList& record : records)
        AppendCsvRecord(text, record);
    EXPECT_EQ(text.section(QStringLiteral("\r\n"), 0, 0),
              QStringLiteral("plain,,\"with, comma\",\"\"\"quoted\"\"\",\"two"));
    TRecords read;
    for (const TCsvRecord& record : ReadCsv(QByteArray(CsvUtf8Bom) + text.toUtf8()))
        read.append(record.Fields);
    EXPECT_EQ(read, records);
}

}  // namespace
