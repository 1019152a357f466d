/*
 * Tests TCsvReader and AppendCsvRecord. The reader takes UTF-8 bytes and skips a leading
 * byte-order mark and empty lines. It returns each record with the line it starts on, its fields
 * and its fault messages, and accepts LF, CRLF and lone CR breaks as well as quoted fields holding
 * breaks and doubled quotes. It also cuts fields longer than a limit while recording their full
 * length. The table cases compare whole records written as text, and a round trip checks that
 * written records read back unchanged.
 */
#include "platform/core/Csv.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& AText, std::ostream* AStream) {
    *AStream << '"' << AText.toStdString() << '"';
}

namespace {

// Reads every record by calling Next until it returns false. The limit defaults to the largest
// qsizetype, so no field is cut unless a test asks for it.
QList<TCsvRecord> ReadCsv(const QByteArray& AData, qsizetype AMaxField = std::numeric_limits<qsizetype>::max()) {
    TCsvReader reader(AData, AMaxField);
    QList<TCsvRecord> records;
    for (TCsvRecord record; reader.Next(record);)
        records.append(record);
    return records;
}

using TRecords = QList<QStringList>;

// A record as the cases write it: its line, its fields between brackets, then its faults.
QString Described(const TCsvRecord& ARecord) {
    QString text = QStringLiteral("%1 [%2]").arg(ARecord.Line).arg(ARecord.Fields.join(u'|'));
    for (const QString& fault : ARecord.Faults)
        text += u' ' + fault;
    return text;
}

struct TCase {
    const char* Name;
    QByteArray Data;
    QStringList Records;
};

// Every record with the line it begins on; a faulty one with whatever fields could be read and each fault.
const QList<TCase>& Cases() {
    // A 100000-character field read with no limit, so it must come back whole.
    static const QString longField(100000, u'x');
    static const QList<TCase> cases{
        {"plain LF", "a,b\n1,2\n", {"1 [a|b]", "2 [1|2]"}},
        {"CRLF and no final break", "a,b\r\n1,2", {"1 [a|b]", "2 [1|2]"}},
        {"lone CR", "a,b\r1,2\r", {"1 [a|b]", "2 [1|2]"}},
        {"quoted comma and doubled quote", "a,b\r\n\"x, y\",\"say \"\"hi\"\"\"\r\n", {"1 [a|b]", "2 [x, y|say \"hi\"]"}},
        {"line breaks in a field", "a,b\r\n\"one\r\ntwo\nthree\",z\r\n", {"1 [a|b]", "2 [one\r\ntwo\nthree|z]"}},
        {"byte-order mark", "\xEF\xBB\xBF" "a,b\r\n\xC3\xA9,2\r\n", {"1 [a|b]", "2 [\u00E9|2]"}},
        {"empty fields and empty lines", "a,b,c\r\n\r\n,,\r\n\r\n", {"1 [a|b|c]", "3 [||]"}},
        {"empty file", "", {}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"very long field", "a\r\n\"" + longField.toUtf8() + "\"\r\n", {"1 [a]", "2 [" + longField + "]"}},
        {"missing column", "a,b,c\r\n1,2,3\r\n4,5\r\n6,7,8\r\n",
         {"1 [a|b|c]", "2 [1|2|3]", "3 [4|5] This line has 2 fields; the header has 3.", "4 [6|7|8]"}},
        {"one field", "a,b\r\nx\r\n", {"1 [a|b]", "2 [x] This line has 1 field; the header has 2."}},
        {"extra column", "a,b\r\n\"x\ny\",2,3\r\n", {"1 [a|b]", "2 [x\ny|2|3] This line has 3 fields; the header has 2."}},
        {"extra column after a field with breaks", "a,b\r\n\"x\ny\",2\r\n1,2,3\r\n",
         {"1 [a|b]", "2 [x\ny|2]", "4 [1|2|3] This line has 3 fields; the header has 2."}},
        {"unclosed quote", "a,b\r\n1,2\r\n\"open,3\r\n4,5\r\n",
         {"1 [a|b]", "2 [1|2]", "3 [] A quoted field opened on this line is never closed.", "4 [4|5]"}},
        {"unclosed quote holding breaks and doubled quotes", "a,b\r\n1,\"say\r\nx \"\"hi\"\"\r\nthere\r\n3,4\r\n",
         {"1 [a|b]", "2 [1] A quoted field opened on this line is never closed.",
          "3 [] A field on this line holds a quote but does not begin with one.",
          "4 [there] This line has 1 field; the header has 2.", "5 [3|4]"}},
        {"unclosed quote after a field with breaks", "a,b\r\n\"x\r\ny\",\"open\r\n1,2\r\n",
         {"1 [a|b]", "2 [x\r\ny] A quoted field opened on line 3 is never closed.", "4 [1|2]"}},
        {"text after closing quote", "a,b\r\n\"x\"y,2\r\n3,4\r\n",
         {"1 [a|b]", "2 [] Text follows the closing quote of a field on this line.", "3 [3|4]"}},
        {"text after a closing quote on a later line", "a,b\r\n1,\"x\r\ny\"z,2\r\n3,4\r\n",
         {"1 [a|b]", "2 [1] Text follows the closing quote of a field on line 3.", "4 [3|4]"}},
        {"quote in plain field", "a,b\r\n5\" pipe,2\r\n3,4",
         {"1 [a|b]", "2 [] A field on this line holds a quote but does not begin with one.", "3 [3|4]"}},
        {"invalid UTF-8 on a later line of a field", "a,b\r\n1,2\r\n\"x\r\n\xC3\x28\",3\r\n4,5\r\n",
         {"1 [a|b]", "2 [1|2]", "3 [x\r\n\uFFFD(|3] The byte 0xC3 at column 1 of line 4 is not UTF-8.", "5 [4|5]"}},
        {"a byte-order mark is no column", "\xEF\xBB\xBF" "a\xFF,b\r\n",
         {"1 [a\uFFFD|b] The byte 0xFF at column 2 of this line is not UTF-8."}},
        {"columns count characters, and every fault is told",
         "a,b\r\n\xC3\xA9t\xC3\xA9,\xE9\xE9,3\r\n",
         {"1 [a|b]", "2 [\u00E9t\u00E9|\uFFFD\uFFFD|3] The byte 0xE9 at column 5 of this line is not UTF-8. "
                     "This line has 3 fields; the header has 2."}},
        {"a bad byte before a quote out of place", "a,b\r\n\xFF,x\"y\r\n",
         {"1 [a|b]", "2 [\uFFFD] The byte 0xFF at column 1 of this line is not UTF-8. A field on this line holds a "
                     "quote but does not begin with one."}},
    };
    return cases;
}

TEST(Csv, ReadsEveryRecordAndTellsEachFaultWithItsLine) {
    // Each case compares the whole list of records, so a missing or extra record also fails it.
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        QStringList records;
        for (const TCsvRecord& record : ReadCsv(c.Data))
            records.append(Described(record));
        EXPECT_EQ(records, c.Records);
    }
}

// What is not UTF-8 by the standard's table of well-formed sequences: the first byte of the bad sequence.
TEST(Csv, BytesThatAreNotUtf8AreFoundWhereTheirSequenceBegins) {
    const struct {
        const char* Name;
        QByteArray Field;
        QString Fault;  // empty: read without a fault
    } cases[] = {
        {"two, three and four bytes", "\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {}},
        {"overlong two bytes", "x\xC0\xAF", "The byte 0xC0 at column 2 of this line is not UTF-8."},
        {"overlong three bytes", "x\xE0\x9F\xBF", "The byte 0xE0 at column 2 of this line is not UTF-8."},
        {"overlong four bytes", "x\xF0\x8F\xBF\xBF", "The byte 0xF0 at column 2 of this line is not UTF-8."},
        {"surrogate", "x\xED\xA0\x80", "The byte 0xED at column 2 of this line is not UTF-8."},
        {"past U+10FFFF", "x\xF4\x90\x80\x80", "The byte 0xF4 at column 2 of this line is not UTF-8."},
        {"no lead byte", "\xC3\xA9\x80", "The byte 0x80 at column 2 of this line is not UTF-8."},
        {"continuation missing", "\xE2\x82x", "The byte 0xE2 at column 1 of this line is not UTF-8."},
        {"cut at the end of the text", "ab\xE2\x82", "The byte 0xE2 at column 3 of this line is not UTF-8."},
        {"never a lead byte", "\xF8\x88\x80\x80\x80", "The byte 0xF8 at column 1 of this line is not UTF-8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The field sits on the line after a one-field header, so columns count from the field's
        // first character.
        const QList<TCsvRecord> records = ReadCsv("a\n" + c.Field);
        ASSERT_EQ(records.size(), 2);
        EXPECT_EQ(records.at(1).Faults.join(u' '), c.Fault);
    }
    // A sequence that the end of the text cuts is not read on past the text's end.
    const QByteArray text = "a\nab\xE2\x82\x82";
    // chopped(1) ends the view after the first 0x82, so the last 0x82 in the buffer lies outside
    // the text. The fault still names the cut sequence's lead byte at column 3.
    TCsvReader reader(QByteArrayView(text).chopped(1));
    TCsvRecord record;
    ASSERT_TRUE(reader.Next(record) && reader.Next(record));
    EXPECT_EQ(record.Faults, QStringList{"The byte 0xE2 at column 3 of this line is not UTF-8."});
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
    // With a limit of 5, "abcdefgh" keeps abcde and records 8, and seven é characters keep five
    // and record 7. "xyz" fits, so it gets no entry. The limit counts characters after unquoting:
    // q"q"q"q is 7, and six clefs of two UTF-16 units each count as 6, not 12.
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
    // Length gives the recorded full length for a cut field and the field's own length otherwise.
    // "x\r\ny" fits and is 4.
    EXPECT_EQ((QList<qsizetype>{records.at(2).Length(0), records.at(2).Length(1), records.at(2).Length(2)}),
              (QList<qsizetype>{7, 6, 4}));
}

// What the writer makes, the reader gives back field for field.
TEST(Csv, WrittenRecordsReadBackUnchanged) {
    // The fields cover what the writer must quote (commas, quotes and each kind of line break)
    // alongside text that needs no quoting.
    const TRecords records{{"plain", "", "with, comma", "\"quoted\"", "two\r\nlines", "lf\nonly", "cr\ronly"},
                           {QString::fromUtf8("\xC3\xA9\xE2\x82\xAC"), " blanks ", "=1+2", "'", ";", "x", "y"}};
    QString text;
    for (const QStringList& record : records)
        AppendCsvRecord(text, record);
    // Only the first line of the output is checked. Fields with a comma or quote are quoted with
    // their quotes doubled, plain and empty fields are written bare, and the field holding a CRLF
    // continues onto the next line.
    EXPECT_EQ(text.section(QStringLiteral("\r\n"), 0, 0),
              QStringLiteral("plain,,\"with, comma\",\"\"\"quoted\"\"\",\"two"));
    TRecords read;
    // CsvUtf8Bom is prepended as a file would begin, and the reader must skip it.
    for (const TCsvRecord& record : ReadCsv(QByteArray(CsvUtf8Bom) + text.toUtf8()))
        read.append(record.Fields);
    EXPECT_EQ(read, records);
}

}  // namespace
