/*
 * Checks the tamper evidence of the ChargeHistory table. Each history row carries a chain sequence
 * number and a hash linked to the row before it, and VerifyHistoryChain walks the chain and
 * reports the first break it finds. The fixture first makes one more change through the site's own
 * connection, so some rows record that login. The tests then change, delete or insert rows behind
 * the table's guarding triggers and check that the report names the row. The last test shows the
 * limit: a full rewrite verifies again, and only a head kept elsewhere exposes it.
 */
#include "ChargeWindowsFixture.h"

#include "db/VhHistoryChain.h"
#include "platform/core/HashChain.h"
#include "platform/dac/MSConnection.h"
#include "platform/os/OsServices.h"

#include <QVariantList>
#include <gtest/gtest.h>

namespace {

// The fixture's charges and history, changed once more through the site's own connection.
class HistoryChain : public ChargeWindowsTest {
protected:
    void SetUpDatabase() override {
        // The fixture's data comes first; the update then adds history rows for AON and REF_NUM of
        // K1, which the first test checks.
        ChargeWindowsTest::SetUpDatabase();
        // A connection of its own, using the site's connect string, so the history records the
        // program's login and not the test's.
        TMSConnection program;
        program.SetConnectString(SiteConnectString());
        program.ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET AON = 'X1', REF_NUM = 'R7' WHERE UNIQUEKEY = 'K1'"));
    }

    // Takes one of the history's guards away, as the owner of a server or anybody who can write an SQLite file can.
    void DisableGuard(const char* APgTrigger, const char* ASQLiteTrigger) {
        // PostgreSQL can disable a trigger and enable it again. SQLite has no such switch, so
        // there the trigger is dropped and stays gone for the rest of the test.
        Connection().ExecSQL(IsPg() ? QStringLiteral("ALTER TABLE ChargeHistory DISABLE TRIGGER %1").arg(QLatin1String(APgTrigger))
                                    : QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(ASQLiteTrigger)));
    }

    // Runs ASql without the guard, which a server then has again.
    void Tamper(const QString& ASql, const char* APgTrigger, const char* ASQLiteTrigger) {
        DisableGuard(APgTrigger, ASQLiteTrigger);
        Connection().ExecSQL(ASql);
        // Only the server gets its trigger back. On SQLite, a later Tamper in the same test must
        // therefore name a different trigger, since dropping a missing trigger fails.
        if (IsPg())
            Connection().ExecSQL(QStringLiteral("ALTER TABLE ChargeHistory ENABLE TRIGGER %1").arg(QLatin1String(APgTrigger)));
    }

    // Asks the database for the row at ASeq in the form used by the expected messages: history row
    // <id> (<action> <table> of charge <FSN>).
    QString RowName(qint64 ASeq) {
        return Stored(QStringLiteral("SELECT 'history row ' || HistoryID || ' (' || Action || ' ' || TableName || "
                                     "' of charge ' || FSN || ')' FROM ChargeHistory WHERE ChainSeq = %1")
                          .arg(ASeq))
            .toString();
    }

    qint64 Rows() { return Stored(QStringLiteral("SELECT COUNT(*) FROM ChargeHistory")).toLongLong(); }
};

TEST_P(HistoryChain, EveryRowIsChainedInOrderWithTheLoginThatReallyWroteIt) {
    const qint64 rows = Rows();
    ASSERT_GE(rows, 3);
    // Distinct ChainSeq values that run from 1 up to the row count, for example "7 1 7" for seven
    // rows, mean the chain has no gap and no duplicate.
    EXPECT_EQ(Stored("SELECT COUNT(DISTINCT ChainSeq) || ' ' || MIN(ChainSeq) || ' ' || MAX(ChainSeq) "
                     "FROM ChargeHistory")
                  .toString(),
              QStringLiteral("%1 1 %1").arg(rows));
    // The program's own change: on a server the site's role, whatever user name the connection claims.
    const QString who = IsPg() ? PgProgramRole + QStringLiteral("|127.0.0.1") : os::LogonUserName() + QStringLiteral("|local");
    // Groups the rows for the two columns changed in SetUpDatabase by login and address. One group
    // with a count of 2 means both rows were written under the same identity.
    EXPECT_EQ(Stored("SELECT SessionLogin || '|' || ClientAddress || '|' || COUNT(*) FROM ChargeHistory "
                     "WHERE ColumnName IN ('AON', 'REF_NUM') GROUP BY SessionLogin, ClientAddress")
                  .toString(),
              who + QStringLiteral("|2"));

    const THistoryChainReport chain = VerifyHistoryChain(Connection());
    EXPECT_EQ(chain.Problem, QString());
    EXPECT_EQ(chain.Rows, rows);
    // Head is the hash of the last row in the chain.
    EXPECT_EQ(chain.Head, Stored(QStringLiteral("SELECT RowHash FROM ChargeHistory WHERE ChainSeq = %1").arg(rows)).toString());
    // The chain starts from HistoryChainStart, so a chain with rows must have moved past it.
    EXPECT_NE(chain.Head, HistoryChainStart);
}

TEST_P(HistoryChain, ARowDeletedChangedOrPutInPastTheTriggersIsNamed) {
    const qint64 rows = Rows();
    // The name is taken before tampering because every later expected message refers to the third
    // row by it.
    const QString third = RowName(3);
    Tamper(QStringLiteral("UPDATE ChargeHistory SET NewValue = 'forged' WHERE ChainSeq = 3"),
           "ChargeHistory_RefuseChange", "ChargeHistory_RefuseUpdate");
    EXPECT_EQ(VerifyHistoryChain(Connection()).Problem,
              third + QStringLiteral(" does not match its hash: it, or the row before it in the chain, was changed "
                                     "or put in"));

    // With row 2 deleted, the gap before the already forged row 3 is what gets reported.
    Tamper(QStringLiteral("DELETE FROM ChargeHistory WHERE ChainSeq = 2"), "ChargeHistory_RefuseChange",
           "ChargeHistory_RefuseDelete");
    EXPECT_EQ(VerifyHistoryChain(Connection()).Problem,
              QStringLiteral("row 2 of the chain, before %1, is missing: the history was cut").arg(third));

    // With the chaining trigger off, the inserted row gets no place in the chain.
    Tamper(QStringLiteral("INSERT INTO ChargeHistory (ChangedAt, UserName, ComputerName, ProgramName, TableName, "
                          "Action, FSN) VALUES (CURRENT_TIMESTAMP, 'JSMITH', 'PC', 'Tool', 'FSS_AFIS', 'UPDATE', '1.2')"),
           "ChargeHistory_Chain", "ChargeHistory_Chain");
    const qint64 forged = Stored("SELECT MAX(HistoryID) FROM ChargeHistory").toLongLong();
    const THistoryChainReport chain = VerifyHistoryChain(Connection());
    EXPECT_EQ(chain.Rows, rows);  // one deleted, one put in
    // SQLite lists a row without a place first, the server last; either way it is named.
    const QString outside = QStringLiteral("history row %1 (UPDATE FSS_AFIS of charge 1.2) is outside the chain: it "
                                           "was written past the history's triggers")
                                .arg(forged);
    // Only one problem is reported, whichever comes first in the engine's row order.
    EXPECT_EQ(chain.Problem, IsPg() ? QStringLiteral("row 2 of the chain, before %1, is missing: the history was cut").arg(third)
                                    : outside);
}

// Whoever may rewrite the whole history can make a chain that holds together
// again; a head kept elsewhere is then no longer in it.
TEST_P(HistoryChain, AKeptHeadProvesNothingBeforeItWasRewritten) {
    const QString kept = VerifyHistoryChain(Connection()).Head;
    TMSConnection program;
    program.SetConnectString(SiteConnectString());
    program.ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET AON = 'X2' WHERE UNIQUEKEY = 'K1'"));
    // The kept head is passed upper-cased, so finding it requires a comparison that ignores letter
    // case.
    const THistoryChainReport later = VerifyHistoryChain(Connection(), kept.toUpper());
    EXPECT_EQ(later.Problem, QString());
    EXPECT_TRUE(later.KeptHeadFound);
    EXPECT_NE(later.Head, kept);
    // A head that never occurred, 64 'a' characters, is not found.
    EXPECT_FALSE(VerifyHistoryChain(Connection(), QString(64, u'a')).KeptHeadFound);

    // The rewrite: the first row goes, and every later row is renumbered and hashed anew.
    DisableGuard("ChargeHistory_RefuseChange", "ChargeHistory_RefuseDelete");
    DisableGuard("ChargeHistory_RefuseChange", "ChargeHistory_RefuseUpdate");
    Connection().ExecSQL(QStringLiteral("DELETE FROM ChargeHistory WHERE ChainSeq = 1"));
    // Renumbering goes one million below and back in two updates, so no row takes, mid-update, a
    // number that another row still holds.
    Connection().ExecSQL(QStringLiteral("UPDATE ChargeHistory SET ChainSeq = ChainSeq - 1 - 1000000"));
    Connection().ExecSQL(QStringLiteral("UPDATE ChargeHistory SET ChainSeq = ChainSeq + 1000000"));
    QString previous = HistoryChainStart;
    // Rehashes rows 1 to Rows-1 in order, each link built from the previous hash and the row's
    // values read as text; PostgreSQL formats the timestamp to microseconds.
    for (qint64 seq = 1; seq < later.Rows; ++seq) {
        const std::unique_ptr<TMSQuery> row = Query(
            Sql(QStringLiteral("SELECT CAST(ChainSeq AS TEXT), CAST(ChangedAt AS TEXT), UserName, ComputerName, "
                               "ProgramName, SessionLogin, ClientAddress, TableName, Action, CAST(ChargeNum AS TEXT), "
                               "FSN, RowKey, ColumnName, OldValue, NewValue FROM ChargeHistory WHERE ChainSeq = %1"),
                QStringLiteral("SELECT ChainSeq::TEXT, to_char(ChangedAt, 'YYYY-MM-DD HH24:MI:SS.US'), UserName, "
                               "ComputerName, ProgramName, SessionLogin, ClientAddress, TableName, Action, "
                               "ChargeNum::TEXT, FSN, RowKey, ColumnName, OldValue, NewValue FROM ChargeHistory "
                               "WHERE ChainSeq = %1"))
                .arg(seq));
        row->Open();
        QVariantList values;
        // Only the first HistoryChainValues columns of the row go into the link.
        for (int i = 0; i < HistoryChainValues; ++i)
            values << row->Fields(i)->Value();
        previous = HashChainLink(previous, values);
        Connection().ExecSQL(QStringLiteral("UPDATE ChargeHistory SET RowHash = '%1' WHERE ChainSeq = %2").arg(previous).arg(seq));
    }
    const THistoryChainReport rewritten = VerifyHistoryChain(Connection(), kept);
    EXPECT_EQ(rewritten.Problem, QString());
    EXPECT_EQ(rewritten.Rows, later.Rows - 1);
    // The rewritten chain verifies without a problem and is one row shorter; only the missing kept
    // head gives the rewrite away.
    EXPECT_FALSE(rewritten.KeptHeadFound);
}

INSTANTIATE_ENGINE_TESTS(HistoryChain);

}  // namespace
