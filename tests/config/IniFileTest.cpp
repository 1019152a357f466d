/*
 * Feeds TIniFileReader byte strings and files and checks the values it returns. The same sample
 * must read alike in UTF-8 with or without a mark, in UTF-16 of either byte order with a mark, and
 * in Latin-1. Section and key names match in any letter case once the spaces around them are
 * trimmed. The first value of a repeated key wins, and a repeated section adds to the earlier one.
 * Numbers read as whole numbers or give the default, and malformed, huge, empty or missing input
 * gives defaults.
 */
#include "config/IniFile.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding) {
    // WriteBom puts the byte-order mark first, which is what tells the reader the encoding and
    // byte order.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// Lines end in CRLF, in a lone CR before HelpPath and in LF. The é is the character that decodes
// differently in each encoding. "Extra=x=y" splits at the first "=", giving "x=y" under the
// repeated section.
const QString kSample = QStringLiteral(
    "ignored=before any section\r\n"
    "; a comment\r\n"
    "  [ DataProvider ]  \r\n"
    "ConnStr = Provider=SQLite;Data Source=site.db \r\n"
    "connstr=second wins nothing\r\n"
    "no equals sign here\r\n"
    "[Paths]\rHelpPath=C:\\Help\\Caf\u00e9\n"
    "[dataprovider]\nExtra=x=y\n");

} // namespace

TEST(IniFileReader, ReadsTheSameKeysWhateverTheEncoding) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 without mark", kSample.toUtf8()},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + kSample.toUtf8()},
        {"UTF-16 little-endian", Utf16(kSample, QStringConverter::Utf16LE)},
        {"UTF-16 big-endian", Utf16(kSample, QStringConverter::Utf16BE)},
        {"Latin-1 without mark", kSample.toLatin1()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ini = TIniFileReader::FromBytes(c.bytes);
        EXPECT_EQ(ini.ReadString("dataPROVIDER", "CONNSTR", "-"), "Provider=SQLite;Data Source=site.db");
        EXPECT_EQ(ini.ReadString("Paths", "HelpPath", "-"), QStringLiteral("C:\\Help\\Caf\u00e9"));
        EXPECT_EQ(ini.ReadString("DataProvider", "Extra", "-"), "x=y");
        EXPECT_EQ(ini.ReadString("DataProvider", "ignored", "-"), "-");
        EXPECT_EQ(ini.ReadString("DataProvider", "no equals sign here", "-"), "-");
        EXPECT_EQ(ini.ReadString("Missing", "ConnStr", "default"), "default");
    }
}

TEST(IniFileReader, BooleansAreWholeNumbers) {
    // A boolean is read as a whole number, so nonzero is true, including -5 and " 7 " after
    // trimming. Anything else, such as yes, 1.5 or an empty value, gives the default, which is why
    // word is listed with both defaults.
    const auto ini = TIniFileReader::FromBytes(
        "[S]\nzero=0\none=1\nminus=-5\nword=yes\nempty=\nfloat=1.5\nspaced= 7 \n");
    const struct {
        const char* key;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"zero", true, false},   {"one", false, true},    {"minus", false, true},
        {"word", true, true},    {"word", false, false},  {"empty", true, true},
        {"float", false, false}, {"spaced", false, true}, {"absent", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadBool("s", c.key, c.defaultValue), c.expected);
    }
}

TEST(IniFileReader, IntegersAreWholeNumbersElseTheDefault) {
    // A sign is accepted. 99999999999 is beyond int and, like 25a, 1.5 or an empty value, gives
    // the default 42.
    const auto ini = TIniFileReader::FromBytes(
        "[S]\nport=2525\nminus=-5\nplus=+7\nword=25a\nempty=\nfloat=1.5\nhuge=99999999999\n");
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"port", 2525}, {"minus", -5}, {"plus", 7},     {"word", 42},
        {"empty", 42},  {"float", 42}, {"huge", 42},    {"absent", 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadInteger("s", c.key, 42), c.expected);
    }
}

TEST(IniFileReader, SurvivesHostileInput) {
    // A 4 MiB value comes back whole.
    const QByteArray megabyteLine = "[DataProvider]\nConnStr=" + QByteArray(4 << 20, 'x') + "\n";
    EXPECT_EQ(TIniFileReader::FromBytes(megabyteLine).ReadString("DataProvider", "ConnStr", "").size(),
              4 << 20);

    QByteArray binary;
    // 64 KiB of scrambled bytes, empty input, a lone UTF-16 mark and a missing file each give the
    // default instead of failing.
    for (int i = 0; i < 65536; ++i)
        binary.append(char((i * 7919) & 0xFF));
    EXPECT_EQ(TIniFileReader::FromBytes(binary).ReadString("DataProvider", "ConnStr", "none"), "none");
    EXPECT_EQ(TIniFileReader::FromBytes({}).ReadString("A", "B", "none"), "none");
    EXPECT_EQ(TIniFileReader::FromBytes("\xFF\xFE").ReadString("A", "B", "none"), "none");
    EXPECT_EQ(TIniFileReader::FromFile("/nonexistent/Varnholt.ini").ReadString("A", "B", "none"), "none");
}
