/*
 * Tests TVhSQLDatabase, which looks up its connection string, help path and log path in the
 * ConnectLib row for its program name through a TVhConfigInfo. The fixture's site uses the test
 * database as its central database and gets a new TVhConfigInfo for each test. SetProgramRow
 * rewrites one ConnectLib row. The cases check that the string is fetched again at every Open,
 * what changing the program name or the link does, and that the link clears when the component is
 * destroyed. They also check failed openings, the defaults and options copying, and opening with
 * no configuration component.
 */
#include "db/VhSQLDatabase.h"

#include "support/EngineSiteTest.h"

#include "config/VhConfigInfo.h"
#include "db/VhMSAccess.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/DataSet.h"

#include <memory>

namespace {

// A site whose central database is the test's database, with program CFG in its list.
class VhSQLDatabaseTest : public EngineSiteTest {
protected:
    VhSQLDatabaseTest() : EngineSiteTest(TestPrograms::None, TestSitePaths) {}

    // The configuration component is made only after the base set-up has run.
    void SetUpDatabase() override {
        EngineSiteTest::SetUpDatabase();
        FInfo = std::make_unique<TVhConfigInfo>();
    }
    // The component is released before the base tear-down runs.
    void TearDown() override {
        FInfo.reset();
        EngineSiteTest::TearDown();
    }

    // Deleting before inserting keeps at most one row per ProgramID, so a second call for CFG
    // replaces the string. The help and log paths are always '/cfg/help' and '/cfg/log'.
    void SetProgramRow(const QString& AProgramID, const QString& AConnString) {
        Connection().ExecSQL(QStringLiteral("DELETE FROM ConnectLib WHERE ProgramID = :ProgramID"),
                             {{QStringLiteral("ProgramID"), AProgramID}});
        Connection().ExecSQL(
            QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, HelpFile, LogFile, UseInitial) "
                           "VALUES (:ProgramID, :ConnString, '/cfg/help', '/cfg/log', FALSE)"),
            {{QStringLiteral("ProgramID"), AProgramID}, {QStringLiteral("ConnString"), AConnString}});
    }

    std::unique_ptr<TVhConfigInfo> FInfo;
};

// Reads the first field of the first Marker row, which shows which of the two databases is open.
QString Marker(TMSConnection& AConnection) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(QStringLiteral("SELECT Name FROM Marker"));
    query->Open();
    return query->Fields(0)->AsString();
}

TEST_P(VhSQLDatabaseTest, FetchesItsConnectionStringAtEveryOpening) {
    // Two databases told apart by a marker row.
    TestDatabase other(GetParam());
    Connection().ExecSQL(
        QStringLiteral("CREATE TABLE Marker (Name VARCHAR(10)); INSERT INTO Marker VALUES ('first')"));
    {
        // The inner block ends this connection once the second database has been seeded.
        TMSConnection second;
        second.SetConnectString(other.ConnectString());
        second.ExecSQL(
            QStringLiteral("CREATE TABLE Marker (Name VARCHAR(10)); INSERT INTO Marker VALUES ('second')"));
    }
    SetProgramRow(QStringLiteral("CFG"), Database().ConnectString());

    TVhSQLDatabase db;
    db.SetVhConfigInfo(FInfo.get());
    db.SetProgramName(QStringLiteral("CFG"));
    db.Open();
    EXPECT_EQ(Marker(db), QStringLiteral("first"));
    db.Close();

    // The row is changed between Close and Open, so the next Open must fetch the new string and
    // land on the second database.
    SetProgramRow(QStringLiteral("CFG"), other.ConnectString());
    db.Open();
    EXPECT_EQ(db.ConnectString(), other.ConnectString());
    EXPECT_EQ(Marker(db), QStringLiteral("second"));
    db.Close();

    // A changed overlay also takes effect at the next opening.
    const QString key =
        GetParam() == TestEngine::SQLite ? QStringLiteral("Data Source") : QStringLiteral("Initial Catalog");
    FInfo->SetConnectionStringOverlay(key + u'=' + ConnectionStringValue(Database().ConnectString(), key));
    db.Open();
    EXPECT_EQ(Marker(db), QStringLiteral("first"));
}

// An empty name replacing an empty name changes nothing. A name with no component fetches nothing.
// Attaching the component fetches the string and the paths and turns LoginPrompt off. Clearing the
// name, or removing the component, empties the fetched values.
TEST_P(VhSQLDatabaseTest, ProgramNameAndLinkFetchOrClearTheString) {
    SetProgramRow(QStringLiteral("CFG"), QStringLiteral("Provider=SQLite;Data Source=cfg.db"));
    TVhSQLDatabase db;
    db.SetConnectString(QStringLiteral("Provider=SQLite;Data Source=own.db"));
    db.SetProgramName(QString());  // empty before and after: nothing changes
    EXPECT_EQ(db.ConnectString(), QStringLiteral("Provider=SQLite;Data Source=own.db"));

    db.SetProgramName(QStringLiteral("CFG"));  // no configuration component yet: nothing fetched
    EXPECT_EQ(db.ConnectString(), QStringLiteral("Provider=SQLite;Data Source=own.db"));
    db.SetLoginPrompt(true);
    db.SetVhConfigInfo(FInfo.get());
    EXPECT_EQ(db.ConnectString(), FInfo->GetConnectString(QStringLiteral("CFG")));
    EXPECT_FALSE(db.LoginPrompt());
    EXPECT_EQ(db.HelpFilePath(), QStringLiteral("/cfg/help"));
    EXPECT_EQ(db.LogFilePath(), QStringLiteral("/cfg/log"));

    db.SetProgramName(QString());
    EXPECT_EQ(db.ConnectString(), QString());
    db.SetProgramName(QStringLiteral("CFG"));
    db.SetVhConfigInfo(nullptr);
    EXPECT_EQ(db.ConnectString(), QString());
    EXPECT_EQ(db.HelpFilePath(), QString());
}

// Destroying the component through FInfo.reset() must reach the database: its link becomes null
// and the fetched string and help path are emptied.
TEST_P(VhSQLDatabaseTest, TheLinkGoesWithTheConfigurationComponent) {
    SetProgramRow(QStringLiteral("CFG"), QStringLiteral("Provider=SQLite;Data Source=cfg.db"));
    TVhSQLDatabase db;
    db.SetVhConfigInfo(FInfo.get());
    db.SetProgramName(QStringLiteral("CFG"));
    FInfo.reset();
    EXPECT_EQ(db.VhConfigInfo(), nullptr);
    EXPECT_EQ(db.ConnectString(), QString());
    EXPECT_EQ(db.HelpFilePath(), QString());
}

// A program with no row leaves the string empty, and Open throws EDatabaseError without
// connecting.
TEST_P(VhSQLDatabaseTest, AProgramWithoutARowCannotOpenAndALookupErrorStopsTheOpening) {
    TVhSQLDatabase db;
    db.SetVhConfigInfo(FInfo.get());
    db.SetProgramName(QStringLiteral("NO_SUCH_PROGRAM"));
    EXPECT_EQ(db.ConnectString(), QString());
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_FALSE(db.Connected());

    SetProgramRow(QStringLiteral("CFG"), Database().ConnectString());
    db.SetProgramName(QStringLiteral("CFG"));
    // The row exists, but dropping ConnectLib makes the lookup itself fail during Open, and that
    // error also leaves the database closed.
    Connection().ExecSQL(QStringLiteral("DROP TABLE ConnectLib"));
    EXPECT_THROW(db.Open(), EDatabaseError);
    EXPECT_FALSE(db.Connected());
}

INSTANTIATE_ENGINE_TESTS(VhSQLDatabaseTest);

// Besides the defaults, SetOptions copies another database's options: both the provider setting,
// kept as Text, and the lock timeout of 5000 come across.
TEST(VhSQLDatabase, DefaultsAndOptions) {
    TVhSQLDatabase db;
    EXPECT_EQ(db.VhVersion(), QStringLiteral("2.1"));
    EXPECT_FALSE(db.LoginPrompt());
    EXPECT_EQ(db.ConnectString(), QString());
    EXPECT_EQ(db.Options()->DefaultLockTimeout(), -1);
    EXPECT_FALSE(db.Options()->KeepDesignConnected());
    EXPECT_EQ(db.Options()->ProviderSetting(), TVhProviderSetting());

    // The provider is kept in the form it was given.
    const TVhProviderSetting text{TProviderValueType::Text, QStringLiteral("SQLOLEDB.1")};
    TVhSQLDatabase other;
    other.Options()->SetProviderSetting(text);
    other.Options()->SetDefaultLockTimeout(5000);
    db.SetOptions(*other.Options());
    EXPECT_EQ(db.Options()->ProviderSetting(), text);
    EXPECT_EQ(db.Options()->Provider(), QStringLiteral("SQLOLEDB.1"));
    EXPECT_EQ(db.Options()->DefaultLockTimeout(), 5000);
}

// With no component, the database opens on its own connect string. Its CreateDataSet yields a
// TVhMSQuery bound to it, with record locks made.
TEST(VhSQLDatabase, WithoutAConfigurationComponentItOpensWithItsOwnSettings) {
    TestDatabase database(TestEngine::SQLite);
    TVhSQLDatabase db;
    db.SetConnectString(database.ConnectString());
    db.Open();
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(db.Database(), QStringLiteral("test"));

    // Its datasets are the suite's queries, with record locks on.
    const std::unique_ptr<TCustomDADataSet> query(db.CreateDataSet(nullptr));
    const auto* suiteQuery = dynamic_cast<TVhMSQuery*>(query.get());
    ASSERT_NE(suiteQuery, nullptr);
    EXPECT_TRUE(suiteQuery->RecordLocksMake());
    EXPECT_EQ(suiteQuery->Connection(), &db);
}

}  // namespace
