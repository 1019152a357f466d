/*
 * Checks how TVarnholtIni reads a site file: the values it takes from each section when it is
 * constructed, the error it raises when no connection string can be found, and its refusal of
 * setters while the override switches are off. Each test moves the working folder into a fresh
 * temporary site folder, so construction finds that test's own file. Switching an override back
 * off makes the object report the file's values again.
 */
#include "config/VarnholtCfg.h"
#include "platform/core/Errors.h"
#include "support/TempDir.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A site file with all four sections, used by every test in this file. The getters below are
// compared against these values.
const QByteArray kFullSite =
    "[DataProvider]\nConnStr=Provider=SQLite;Integrated Security=SSPI;Data Source=site.db\n"
    "[Paths]\nHelpPath=/help\nLogPath=/log\nLibPath=..\\Lib\n"
    "[Paging]\nEnabled=1\n[Server]\nServerKey=KEY123\n";

// The program finds its site file relative to the working folder, so each test
// works inside a fresh site folder.
class SiteComponent : public testing::Test {
protected:
    // The previous folder is saved before the change so that TearDown can restore it, and each
    // test starts from the same folder.
    void SetUp() override {
        previous_ = QDir::currentPath();
        QDir::setCurrent(tmp.mkdir("site"));
        // Written after the folder change, at Varnholt.Cfg/Varnholt.ini under the site folder.
        // This is the path the tests expect VarnholtIni() to report.
        siteFile = tmp.write("site/Varnholt.Cfg/Varnholt.ini", kFullSite);
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    TestDir tmp;
    QString siteFile;

private:
    QString previous_;
};

// Runs the action and returns the message of an E it throws, or "no error" if it returns normally.
// An exception of any other type propagates and fails the test.
template <typename E>
QString MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

// Construction alone finds and reads the site file. LibPath expands the relative ..\Lib against
// the Varnholt.Cfg folder that holds the file, giving site/Lib, while LibPathUnexpanded keeps the
// raw text.
TEST_F(SiteComponent, ReadsTheSiteFileWhenCreated) {
    TVarnholtIni ini;
    EXPECT_EQ(ini.VarnholtIni(), siteFile);
    EXPECT_EQ(ini.ConnectionString(), "Provider=SQLite;Integrated Security=SSPI;Data Source=site.db");
    EXPECT_EQ(ini.HelpFilePath(), "/help");
    EXPECT_EQ(ini.LogFilePath(), "/log");
    EXPECT_EQ(ini.ServerKey(), "KEY123");
    EXPECT_TRUE(ini.PagingEnabled());
    EXPECT_FALSE(ini.IsMobile());
    EXPECT_EQ(ini.LibPathUnexpanded(), "..\\Lib");
    EXPECT_EQ(ini.LibPath(), tmp.file("site/Lib"));

    // The overlay's empty Integrated Security removes that key and appends User ID. The remaining
    // keys keep their order: Provider, Data Source, then User ID.
    ini.SetConnectionStringOverlay("Integrated Security=;User ID=clerk");
    EXPECT_EQ(ini.ConnectionString(), "Provider=SQLite;Data Source=site.db;User ID=clerk");
}

TEST_F(SiteComponent, MissingConnectionStringNamesTheFile) {
    // Four files without a usable ConnStr: an empty file, no DataProvider section, an empty value,
    // and a DataProvider section holding only another key after a UTF-8 byte-order mark.
    const QByteArray files[] = {"", "[Paths]\nHelpPath=x\n", "[DataProvider]\nConnStr=\n",
                                "\xEF\xBB\xBF[DataProvider]\nOther=1\n"};
    for (const QByteArray& content : files) {
        SCOPED_TRACE(content.toStdString());
        tmp.write("site/Varnholt.Cfg/Varnholt.ini", content);
        // The constructor itself throws. Its message names the full site-file path and the
        // Section.Key that was looked for.
        EXPECT_EQ(MessageOf<EIniFileException>([] { TVarnholtIni ini; }),
                  "Database connection information not found in " + siteFile + " (DataProvider.ConnStr)");
    }
}

TEST_F(SiteComponent, SettersThatNeedOverrideSettingsRefuseAndKeepTheValue) {
    TVarnholtIni ini;
    // Each case pairs a setter with a check that the value read from the file survived the refused
    // call.
    const struct {
        const char* property;
        std::function<void()> set;
        std::function<bool()> unchanged;
    } cases[] = {
        {"ConnectionString", [&] { ini.SetConnectionString("x"); },
         [&] { return ini.ConnectionString().startsWith("Provider=SQLite"); }},
        {"HelpFilePath", [&] { ini.SetHelpFilePath("x"); }, [&] { return ini.HelpFilePath() == "/help"; }},
        {"IsMobile", [&] { ini.SetIsMobile(true); }, [&] { return !ini.IsMobile(); }},
        {"LogFilePath", [&] { ini.SetLogFilePath("x"); }, [&] { return ini.LogFilePath() == "/log"; }},
        {"PagingEnabled", [&] { ini.SetPagingEnabled(false); }, [&] { return ini.PagingEnabled(); }},
        {"ServerKey", [&] { ini.SetServerKey("x"); }, [&] { return ini.ServerKey() == "KEY123"; }},
        {"LibPathUnexpanded", [&] { ini.SetLibPathUnexpanded("x"); },
         [&] { return ini.LibPathUnexpanded() == "..\\Lib"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // Every refusal message is built from the property name, so each case's name must match
        // the property exactly.
        EXPECT_EQ(MessageOf<Exception>(c.set),
                  QStringLiteral("Cannot set %1 when OverrideSettings is False").arg(c.property));
        EXPECT_TRUE(c.unchanged());
    }
    // The file name has its own switch, OverrideIniFileName, separate from OverrideSettings.
    EXPECT_EQ(MessageOf<Exception>([&] { ini.SetVarnholtIni(siteFile); }),
              "Cannot set VarnholtIni when OverrideIniFileName is False");
}

// While OverrideSettings is on, the getters start from the file's values and the setters change
// them. Turning it off returns ServerKey and ConnectionString to the file's KEY123 and SQLite
// string.
TEST_F(SiteComponent, OverrideSettingsKeepsValuesUntilSwitchedBackOff) {
    TVarnholtIni ini;
    ini.SetOverrideSettings(true);
    EXPECT_EQ(ini.ServerKey(), "KEY123");
    ini.SetServerKey("OTHER");
    ini.SetConnectionString("Provider=PostgreSQL");
    ini.SetIsMobile(true);
    EXPECT_EQ(ini.ConnectionString(), "Provider=PostgreSQL");

    ini.SetOverrideSettings(false);
    EXPECT_EQ(ini.ServerKey(), "KEY123");
    EXPECT_EQ(ini.ConnectionString(), "Provider=SQLite;Integrated Security=SSPI;Data Source=site.db");
    EXPECT_TRUE(ini.IsMobile()); // only the search decides mobility, and it did not run
}

TEST_F(SiteComponent, NamedFileIsReadAndMissingFilesAreRefused) {
    TVarnholtIni ini;
    ini.SetOverrideIniFileName(true);
    // The apostrophe in this name shows up doubled in the error message tested below.
    const QString other = tmp.write("other/it's.ini", "[DataProvider]\nConnStr=Provider=Other\n");
    ini.SetVarnholtIni(other);
    EXPECT_EQ(ini.VarnholtIni(), other);
    EXPECT_EQ(ini.ConnectionString(), "Provider=Other");

    const QString missing = tmp.file("other/isn't there.ini");
    // For a missing file, the message quotes the path with each apostrophe doubled ("isn't"
    // becomes "isn''t"). The previously set name stays in place.
    EXPECT_EQ(MessageOf<EIniFileException>([&] { ini.SetVarnholtIni(missing); }),
              "File not found: '" + tmp.file("other/isn''t there.ini") + "'");
    EXPECT_EQ(ini.VarnholtIni(), other);

    const QString empty = tmp.write("other/empty.ini", "");
    // A file that exists but has no connection string is refused too. Unlike a missing file, its
    // name is kept.
    EXPECT_THROW(ini.SetVarnholtIni(empty), EIniFileException);
    EXPECT_EQ(ini.VarnholtIni(), empty);

    // Switching the name override off returns to the site file found from the working folder,
    // together with its values.
    ini.SetOverrideIniFileName(false);
    EXPECT_EQ(ini.VarnholtIni(), siteFile);
    EXPECT_EQ(ini.ServerKey(), "KEY123");
}
