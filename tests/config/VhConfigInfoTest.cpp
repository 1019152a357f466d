/*
 * Tests TVhConfigInfo, which looks up per-program connection strings, help paths and log paths in
 * the ConnectLib table of the central database named by the site file. A row marked UseInitial
 * gives the site file's own values instead of its columns. Unknown names, empty values and NULL
 * values all give empty strings. Names match in any letter case and are bound as parameters rather
 * than pasted into SQL. The connection-string overlay applies both to reaching the central
 * database and to every string returned. A PostgreSQL-only subclass counts server sessions to show
 * that instances share one login, which closes after the last instance goes and is reopened if the
 * server ends it.
 */
#include "config/VhConfigInfo.h"

#include "support/EngineSiteTest.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"

#include <QDeadlineTimer>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// Site-file text with the given connection string and the shared test paths. These paths supply
// the /site/help and /site/log values expected below.
QByteArray SiteIni(const QString& AConnStr) {
    return SiteIniText(AConnStr, TestSitePaths);
}

// The program list of a migrated database, read through a site file that names it.
class VhConfigInfoTest : public EngineSiteTest {
protected:
    // TestPrograms::None starts ConnectLib empty, so each test adds only the rows it checks.
    VhConfigInfoTest() : EngineSiteTest(TestPrograms::None, TestSitePaths) {}

    // Inserts one ConnectLib row through named parameters. Help and log default to empty strings,
    // and the connection string may be passed as an empty QString or a null QVariant.
    void AddProgram(const QString& AProgramID, const QVariant& AConnString, bool AUseInitial,
                    const QString& AHelpFile = QString(), const QString& ALogFile = QString()) {
        Connection().ExecSQL(
            QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, "
                           "UseInitial) VALUES (:ProgramID, :ConnString, :HelpFile, :LogFile, :UseInitial)"),
            {{QStringLiteral("ProgramID"), AProgramID},
             {QStringLiteral("ConnString"), AConnString},
             {QStringLiteral("HelpFile"), AHelpFile},
             {QStringLiteral("LogFile"), ALogFile},
             {QStringLiteral("UseInitial"), AUseInitial}});
    }
};

TEST_P(VhConfigInfoTest, UseInitialGivesTheSiteFilesValuesAndOtherwiseTheRows) {
    // CFG has UseInitial set, so its /row/help and /row/log columns are ignored in favour of the
    // site file's paths.
    AddProgram(QStringLiteral("CFG"), QVariant(), true, QStringLiteral("/row/help"),
               QStringLiteral("/row/log"));
    AddProgram(QStringLiteral("CAD"), QStringLiteral("Provider=SQLite;Data Source=cad.db"), false,
               QStringLiteral("/cad/help"), QStringLiteral("/cad/log"));
    // EMPTY and NULLS differ only in how the connection string is passed, an empty QString or a
    // null QVariant. Both must look like an unknown program.
    AddProgram(QStringLiteral("EMPTY"), QString(), false);
    AddProgram(QStringLiteral("NULLS"), QVariant(), false);

    TVhConfigInfo info;
    EXPECT_EQ(info.GetConnectString(QStringLiteral("CFG")), SiteConnectString());
    EXPECT_EQ(info.GetHelpPath(QStringLiteral("CFG")), QStringLiteral("/site/help"));
    EXPECT_EQ(info.GetLogPath(QStringLiteral("CFG")), QStringLiteral("/site/log"));

    EXPECT_EQ(info.GetConnectString(QStringLiteral("CAD")),
              QStringLiteral("Provider=SQLite;Data Source=cad.db"));
    EXPECT_EQ(info.GetHelpPath(QStringLiteral("CAD")), QStringLiteral("/cad/help"));
    EXPECT_EQ(info.GetLogPath(QStringLiteral("CAD")), QStringLiteral("/cad/log"));

    // An empty value, a NULL column and an absent row all give an empty result, not an error.
    for (const char* program : {"EMPTY", "NULLS", "NO_SUCH_PROGRAM"}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(info.GetConnectString(QLatin1String(program)), QString());
        EXPECT_EQ(info.GetHelpPath(QLatin1String(program)), QString());
    }
}

TEST_P(VhConfigInfoTest, OverlayReachesTheCentralDatabaseAndEveryProgramString) {
    // The site file names a database that does not exist; only the overlay makes the lookup work.
    const bool sqlite = GetParam() == TestEngine::SQLite;
    // The overlay replaces only the database key, Data Source for SQLite and Initial Catalog
    // otherwise, with the value copied from the working database's own connection string.
    const QString key = sqlite ? QStringLiteral("Data Source") : QStringLiteral("Initial Catalog");
    const QString overlay = key + u'=' + ConnectionStringValue(Database().ConnectString(), key);
    // The site file gets the same string with that key pointing at a database that does not exist,
    // so the first lookup must fail.
    const QString broken = ApplyConnectionStringOverlay(Database().ConnectString(),
                                                        key + QStringLiteral("=chargecfg_no_such_db"));
    Site().Rewrite(SiteIni(broken));
    const QString rowString = QStringLiteral("Provider=SQLite;%1=other;User ID=clerk").arg(key);
    AddProgram(QStringLiteral("CFG"), QVariant(), true);
    AddProgram(QStringLiteral("MCT_WEB"), rowString, false);

    TVhConfigInfo info;
    // Without the overlay the central database cannot be reached, and the failure arrives as
    // EDatabaseError.
    EXPECT_THROW(info.GetConnectString(QStringLiteral("CFG")), EDatabaseError);
    info.SetConnectionStringOverlay(overlay);
    // Both the site-derived string and the row's string come back with the overlay applied. The
    // EXPECT_NE confirms that the row's other=... value was really replaced.
    EXPECT_EQ(info.GetConnectString(QStringLiteral("CFG")), ApplyConnectionStringOverlay(broken, overlay));
    EXPECT_EQ(info.GetConnectString(QStringLiteral("MCT_WEB")),
              ApplyConnectionStringOverlay(rowString, overlay));
    EXPECT_NE(info.GetConnectString(QStringLiteral("MCT_WEB")), rowString);
}

TEST_P(VhConfigInfoTest, ProgramNamesAreBoundNotSpliced) {
    // The apostrophe in O'BRIEN must match literally. The second lookup below would select the CFG
    // row if it were pasted into the SQL text, but instead it matches nothing.
    AddProgram(QStringLiteral("O'BRIEN"), QStringLiteral("Provider=SQLite;Data Source=obrien.db"), false);
    AddProgram(QStringLiteral("CFG"), QStringLiteral("Provider=SQLite;Data Source=cfg.db"), false);

    TVhConfigInfo info;
    EXPECT_EQ(info.GetConnectString(QStringLiteral("O'BRIEN")),
              QStringLiteral("Provider=SQLite;Data Source=obrien.db"));
    EXPECT_EQ(info.GetConnectString(QStringLiteral("x' OR ProgramID = 'CFG")), QString());
}

TEST_P(VhConfigInfoTest, ProgramNamesMatchInAnyLetterCase) {
    // Rows as other programs of the suite write them.
    AddProgram(QStringLiteral("cfg"), QStringLiteral("Provider=SQLite;Data Source=cfg.db"), false,
               QStringLiteral("/cfg/help"), QStringLiteral("/cfg/log"));
    // Rows stored in lower and mixed case are found by upper-case, lower-case and mixed-case
    // lookups alike.
    AddProgram(QStringLiteral("EmpMast"), QStringLiteral("Provider=SQLite;Data Source=emp.db"), false);

    TVhConfigInfo info;
    struct Case {
        const char* Program;
        const char* ConnString;
    };
    const Case cases[] = {
        {"CFG", "Provider=SQLite;Data Source=cfg.db"},
        {"Cfg", "Provider=SQLite;Data Source=cfg.db"},
        {"EMPMAST", "Provider=SQLite;Data Source=emp.db"},
        {"empmast", "Provider=SQLite;Data Source=emp.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Program);
        EXPECT_EQ(info.GetConnectString(QLatin1String(c.Program)), QLatin1String(c.ConnString));
    }
    EXPECT_EQ(info.GetHelpPath(QStringLiteral("CFG")), QStringLiteral("/cfg/help"));
    EXPECT_EQ(info.GetLogPath(QStringLiteral("CFG")), QStringLiteral("/cfg/log"));
    // One program has one row, whatever the letter case of its name.
    EXPECT_THROW(AddProgram(QStringLiteral("CFG"), QVariant(), true), EDatabaseError);
}

TEST_P(VhConfigInfoTest, ProgramListIsSorted) {
    // Inserted out of order, to show that the sort comes from the lookup and not from insertion
    // order.
    for (const char* program : {"OFFENSE", "CFG", "EMPMAST", "CAD"})
        AddProgram(QLatin1String(program), QVariant(), true);
    TVhConfigInfo info;
    // The list is sorted by name and replaces whatever it held before, as the discarded "stale"
    // entry shows.
    QStringList programs{QStringLiteral("stale")};
    info.GetProgramList(programs);
    EXPECT_EQ(programs, QStringList({"CAD", "CFG", "EMPMAST", "OFFENSE"}));
}

TEST_P(VhConfigInfoTest, LookupsFailWithTheDatabasesError) {
    // With the table dropped, each of the four lookups must throw EDatabaseError with a message
    // mentioning connectlib, in any letter case.
    Connection().ExecSQL(QStringLiteral("DROP TABLE ConnectLib"));
    TVhConfigInfo info;
    for (const auto& lookup :
         std::initializer_list<std::function<void()>>{[&] { info.GetConnectString(QStringLiteral("CFG")); },
                                                      [&] { info.GetHelpPath(QStringLiteral("CFG")); },
                                                      [&] { info.GetLogPath(QStringLiteral("CFG")); },
                                                      [&] {
                                                          QStringList programs;
                                                          info.GetProgramList(programs);
                                                      }}) {
        try {
            lookup();
            // Reached only when a lookup returns normally instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("connectlib"), Qt::CaseInsensitive)) << e.what();
        }
    }
}

// The server sessions on the test's database other than the test's own connection.
// A session is a server login (the cost shared lookups save) and what the server
// may end, so these tests run on PostgreSQL.
class VhConfigInfoSessionTest : public VhConfigInfoTest {
protected:
    // The server's own workers (autovacuum) visit the database too; they are not logins.
    static inline const QString kOtherClients = QStringLiteral(
        "datname = current_database() AND pid <> pg_backend_pid() AND backend_type = 'client backend'");

    // Counts client sessions on this database other than the test's own, which is excluded by
    // pg_backend_pid().
    int OtherSessions() const {
        return Stored(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE ") + kOtherClients).toInt();
    }

    // Ended sessions leave the server a moment after their client closes them.
    bool SessionsFallTo(int ACount) const {
        // Polls every 10 ms for up to 10 seconds and returns false if the count never reaches
        // ACount.
        const QDeadlineTimer deadline(10000);
        while (OtherSessions() != ACount) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }

    // Runs the statement through the test's connection and returns the first field of its first
    // row.
    QVariant Stored(const QString& ASql) const {
        const std::unique_ptr<TMSQuery> query = Query(ASql);
        query->Open();
        return query->Fields(0)->Value();
    }
};

// After three rounds of lookups through two instances there is exactly one session. A third
// instance opens no second session, and all sessions go once the last instance is destroyed at the
// closing brace.
TEST_P(VhConfigInfoSessionTest, LookupsOfAllComponentsShareOneSessionUntilTheLastGoes) {
    AddProgram(QStringLiteral("CFG"), QVariant(), true, QStringLiteral("/row/help"));
    // Waits for sessions left from setup to close, so the counts below start from zero.
    ASSERT_TRUE(SessionsFallTo(0));
    {
        TVhConfigInfo access;
        TVhConfigInfo charges;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(access.GetConnectString(QStringLiteral("CFG")), SiteConnectString());
            EXPECT_EQ(charges.GetHelpPath(QStringLiteral("CFG")), QStringLiteral("/site/help"));
        }
        EXPECT_EQ(OtherSessions(), 1);
        {
            TVhConfigInfo report;
            QStringList programs;
            report.GetProgramList(programs);
            EXPECT_EQ(programs, QStringList{"CFG"});
        }
        EXPECT_EQ(OtherSessions(), 1);
    }
    EXPECT_TRUE(SessionsFallTo(0));
}

// A server can end an idle session (a restart, an idle timeout).
TEST_P(VhConfigInfoSessionTest, ALookupAfterTheServerEndedTheSharedSessionLogsInAnew) {
    AddProgram(QStringLiteral("CFG"), QVariant(), true);
    TVhConfigInfo info;
    ASSERT_EQ(info.GetConnectString(QStringLiteral("CFG")), SiteConnectString());
    // Ends every other client session and expects exactly one: the shared session opened by the
    // lookup above.
    ASSERT_EQ(
        Stored(QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE ") + kOtherClients)
            .toInt(),
        1);
    ASSERT_TRUE(SessionsFallTo(0));
    // The next lookup must notice the ended session and log in again instead of failing, leaving
    // exactly one session.
    EXPECT_EQ(info.GetConnectString(QStringLiteral("CFG")), SiteConnectString());
    EXPECT_EQ(OtherSessions(), 1);
}

INSTANTIATE_ENGINE_TESTS(VhConfigInfoTest);
// The session tests run on PostgreSQL only, because they read pg_stat_activity and call
// pg_terminate_backend.
INSTANTIATE_TEST_SUITE_P(Server, VhConfigInfoSessionTest, testing::Values(TestEngine::PostgreSQL),
                         TestEngineName);

TEST(VhConfigInfo, EmptyNamesAndAnEmptyCentralStringGiveEmptyResultsWithoutAQuery) {
    // Any query would fail: the central database does not exist.
    TestSite site(SiteIni(QStringLiteral("Provider=SQLite;Data Source=/nonexistent/folder/central.db")));
    TVhConfigInfo info;
    // Empty program names return empty without touching the database. The named lookup that
    // follows does query, and fails on the missing file.
    EXPECT_EQ(info.GetConnectString(QString()), QString());
    EXPECT_EQ(info.GetHelpPath(QString()), QString());
    EXPECT_EQ(info.GetLogPath(QString()), QString());
    EXPECT_THROW(info.GetConnectString(QStringLiteral("CFG")), EDatabaseError);

    info.SetOverrideSettings(true);
    // With an empty central connection string set through the override, named lookups also return
    // empty without a query.
    info.SetConnectionString(QString());
    EXPECT_EQ(info.GetConnectString(QStringLiteral("CFG")), QString());
    EXPECT_EQ(info.GetHelpPath(QStringLiteral("CFG")), QString());
    EXPECT_EQ(info.GetLogPath(QStringLiteral("CFG")), QString());
}

TEST(VhConfigInfo, IdentityAndDesignerSwitches) {
    TestSite site(SiteIni(QStringLiteral("Provider=SQLite;Data Source=central.db")));
    TVhConfigInfo info;
    // VhVersion is expected to read 2.1, and VarnholtIni reports the path of the TestSite's file.
    EXPECT_EQ(info.VhVersion(), QStringLiteral("2.1"));
    info.SetSkipLookups(true);
    EXPECT_FALSE(info.SkipLookups());
    EXPECT_EQ(info.VarnholtIni(), site.IniPath());
}

}  // namespace
