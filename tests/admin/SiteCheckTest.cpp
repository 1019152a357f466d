// The administration tool's check of a site, its history head and its
// program role, run as a real process on real files and the real server.

#include "support/AdminTool.h"

#include "support/EngineSiteTest.h"

#include "db/VhHistoryChain.h"
#include "db/VhSchema.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"

#include <QDir>
#include <span>
#include <QFile>

namespace {

// Tests run against the fixture's database. Site() adds the password so the tool, a separate
// process, can connect, while the expected stdout uses its masked form.
class SiteCheckTest : public EngineTest {
protected:
    QString Site() const { return WithPassword(Database().ConnectString()); }

    // The lines of a check that finds nothing wrong, after the first (the storage).
    QString SoundLines(int AHistoryRows, const QString& AHead) const {
        // Builds the expected text from the engine's latest schema version, the history row count
        // and the head. The roles line is expected only on PostgreSQL, since SQLite has no
        // database roles.
        QString lines = QStringLiteral("  schema version %1, as this program expects\n"
                                       "  tables, indexes, triggers and routines: as this version makes them\n"
                                       "  charge history: %2 rows, each in an unbroken chain; its head is %3\n")
                            .arg(TVhSchema::LatestVersion(Connection().EngineKind()))
                            .arg(AHistoryRows)
                            .arg(AHead);
        if (IsPg())
            lines += QStringLiteral("  database roles: none but the owner holds more than the program's rights\n");
        return lines;
    }

    // Two history rows: a charge added and its number changed.
    void WriteHistory() {
        Connection().ExecSQL(QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN) VALUES ('K1', '1.1')"));
        // The update makes the second history row, ChainSeq 2, whose hash the head test keeps.
        Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET FSN = '1.2' WHERE UNIQUEKEY = 'K1'"));
    }

    // Returns the first column of the query's first row as text; the query object is freed on
    // return.
    QString Value(const QString& ASql) const {
        const std::unique_ptr<TMSQuery> query = Query(ASql);
        query->Open();
        return query->Fields(0)->AsString();
    }

    TAdminRun Check(const QStringList& AMore = {}) const {
        return RunAdmin(QStringList{QStringLiteral("check"), QStringLiteral("--connection"), Site()} + AMore);
    }
};

TEST_P(SiteCheckTest, CheckPassesASoundSiteAndRefusesAnOldSchema) {
    const QString site = Site();
    const int latest = TVhSchema::LatestVersion(Connection().EngineKind());
    // The storage line differs by engine: PostgreSQL names the database from Initial Catalog,
    // while SQLite names the file from Data Source and reports its integrity check.
    const QString checked =
        IsPg() ? QStringLiteral("connected to database %1 (the server checks its own storage)")
                     .arg(ConnectionStringValue(site, QStringLiteral("Initial Catalog")))
               : QStringLiteral("database file \"%1\": the integrity check found no problems")
                     .arg(ConnectionStringValue(site, QStringLiteral("Data Source")));
    const TAdminRun sound = Check();
    EXPECT_EQ(sound.ExitCode, 0) << sound.Err.toStdString();
    // A fresh site has no history, so its head is HistoryChainStart.
    EXPECT_EQ(sound.Out, QStringLiteral("%1:\n  %2\n").arg(MaskConnectionString(site), checked) +
                             SoundLines(0, HistoryChainStart));

    // Removing the newest version row makes the site report the previous migration's version,
    // which the expected message reads as the second-to-last entry of the migration list. The
    // refusal goes to stderr with exit 1.
    Connection().ExecSQL(QStringLiteral("DELETE FROM VhSchemaVersion WHERE Version = %1").arg(latest));
    const TAdminRun old = Check();
    EXPECT_EQ(old.ExitCode, 1);
    const QList<TVhMigration> migrations = TVhSchema::Migrations(Connection().EngineKind());
    EXPECT_EQ(old.Err, QStringLiteral("chargecfg-admin: Schema version %1, older than this program's %2: run "
                                      "chargecfg-admin migrate\n")
                           .arg(migrations.at(migrations.size() - 2).Version)
                           .arg(latest));
}

// What an attacker with the owner's rights (or an SQLite file's) does to
// stop the history, and the problem line that check and migrate then print.
TEST_P(SiteCheckTest, CheckAndMigrateNameATriggerOrRoutineThatIsNotThisVersions) {
    struct TCase {
        const char* Sql;
        const char* Problem;
    };
    static const TCase pgCases[] = {
        {"CREATE OR REPLACE FUNCTION fss_afis_history_update() RETURNS trigger LANGUAGE plpgsql "
         "AS $$ BEGIN RETURN NULL; END $$",
         "the routine fss_afis_history_update() differs from this version's"},
        {"DROP TRIGGER ChargeHistory_Chain ON ChargeHistory", "the trigger chargehistory.chargehistory_chain is missing"},
        {"ALTER TABLE FSS_AFIS DISABLE TRIGGER FSS_AFIS_HistoryOnUpdate",
         "the trigger fss_afis.fss_afis_historyonupdate is disabled"},
    };
    static const TCase sqliteCases[] = {
        {"DROP TRIGGER FSS_AFIS_HistoryOnUpdate", "the trigger fss_afis_historyonupdate is missing"},
        {"CREATE TRIGGER Quiet AFTER INSERT ON Users BEGIN SELECT 1; END", "the trigger quiet is not part of this version"},
    };
    // Each engine has its own tampering, since the trigger names the check prints differ:
    // PostgreSQL's carry the table, SQLite's do not.
    const std::span<const TCase> cases = IsPg() ? std::span<const TCase>(pgCases) : std::span<const TCase>(sqliteCases);
    QString problems;
    // All tamperings are applied before one check, and the expected problem lines are joined in
    // the same order, so the output must end by listing them in that order.
    for (const TCase& tampering : cases) {
        Connection().ExecSQL(QLatin1String(tampering.Sql));
        problems += QStringLiteral("  PROBLEM: ") + QLatin1String(tampering.Problem) + u'\n';
    }
    const TAdminRun check = Check();
    EXPECT_EQ(check.ExitCode, 1) << check.Err.toStdString();
    EXPECT_TRUE(check.Out.endsWith(problems)) << check.Out.toStdString();
    // Migrate finds nothing to migrate, yet it still prints the same problems and exits 1.
    const TAdminRun migrate = RunAdmin({QStringLiteral("migrate"), QStringLiteral("--connection"), Site()});
    EXPECT_EQ(migrate.ExitCode, 1) << migrate.Err.toStdString();
    EXPECT_EQ(migrate.Out, MaskConnectionString(Site()) + QStringLiteral(": already up to date\n") + problems);
}

TEST_P(SiteCheckTest, AKeptHeadIsFoundUntilTheHistoryBeforeItIsCut) {
    WriteHistory();
    const TAdminRun head = RunAdmin({QStringLiteral("history"), QStringLiteral("--connection"), Site(),
                                     QStringLiteral("--head")});
    ASSERT_EQ(head.ExitCode, 0) << head.Err.toStdString();
    const QString kept = head.Out.trimmed();
    // The head is printed alone on a single line.
    EXPECT_EQ(head.Out, kept + u'\n');
    // With two history rows, the head is the RowHash of ChainSeq 2.
    EXPECT_EQ(kept, Value(QStringLiteral("SELECT RowHash FROM ChargeHistory WHERE ChainSeq = 2")));

    // A third change moves the head on. The kept hash is still in the chain, so check passes with
    // exit 0.
    Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET FSN = '1.3' WHERE UNIQUEKEY = 'K1'"));
    const TAdminRun found = Check({QStringLiteral("--head"), kept});
    EXPECT_EQ(found.ExitCode, 0) << found.Out.toStdString();
    // On SQLite the kept-head line ends the output; on PostgreSQL the roles line follows it.
    EXPECT_TRUE(found.Out.endsWith(QStringLiteral("  the kept head %1 is in the chain: nothing before it was rewritten\n")
                                       .arg(kept) +
                                   (IsPg() ? QStringLiteral("  database roles: none but the owner holds more than "
                                                            "the program's rights\n")
                                           : QString())))
        << found.Out.toStdString();

    // The guard against deleting history rows is turned off first; otherwise the delete of row 1
    // below would be refused.
    Connection().ExecSQL(IsPg() ? QStringLiteral("ALTER TABLE ChargeHistory DISABLE TRIGGER ChargeHistory_RefuseChange")
                                : QStringLiteral("DROP TRIGGER ChargeHistory_RefuseDelete"));
    // Read before the cut, to name row 2 in the expected problem.
    const QString second = Value(QStringLiteral("SELECT HistoryID FROM ChargeHistory WHERE ChainSeq = 2"));
    // Row 2 now lacks its predecessor. The problem describes row 2 by its change, the update that
    // set FSN to 1.2, and the exit code becomes 1.
    Connection().ExecSQL(QStringLiteral("DELETE FROM ChargeHistory WHERE ChainSeq = 1"));
    const TAdminRun cut = Check({QStringLiteral("--head"), kept});
    EXPECT_EQ(cut.ExitCode, 1);
    EXPECT_TRUE(cut.Out.contains(QStringLiteral("\n  PROBLEM: row 1 of the chain, before history row %1 (UPDATE "
                                                "FSS_AFIS of charge 1.2), is missing: the history was cut\n")
                                     .arg(second)))
        << cut.Out.toStdString();

    // --head with no hash is a usage error with exit 2, and the message gives the form a head must
    // take.
    const TAdminRun noHash = Check({QStringLiteral("--head")});
    EXPECT_EQ(noHash.ExitCode, 2);
    EXPECT_TRUE(noHash.Err.startsWith(QStringLiteral("chargecfg-admin: check --head needs the 64 hexadecimal digits "
                                                     "that history --head printed\n")))
        << noHash.Err.toStdString();
}

INSTANTIATE_ENGINE_TESTS(SiteCheckTest);

}  // namespace
