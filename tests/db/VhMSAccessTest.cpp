/*
 * Tests TVhMSQuery, TVhMSTable and TVhMSStoredProc for their shared defaults, for the refusal of
 * legacy properties when stored settings load, and for record locking during edits. The
 * SuiteDataSets fixture builds an Item table holding one row whose Name has trailing blanks. It
 * hands out an ordered query over that table and counts the rows of VhRecordLocks to see how many
 * locks are held. The TEST_P cases run once for each test engine.
 */
#include "db/VhMSAccess.h"
#include "support/EngineTest.h"

#include <memory>

namespace {

class SuiteDataSets : public EngineTest {
protected:
    // The row 'k1' with Name 'ab  ' gives the trim check two trailing blanks to remove.
    void SetUpDatabase() override {
        Connection().ExecSQL("CREATE TABLE Item (UniqueKey VARCHAR(22), Id INTEGER PRIMARY KEY, Name VARCHAR(10))");
        Connection().ExecSQL("INSERT INTO Item VALUES ('k1', 1, 'ab  ')");
    }

    // Each call makes a fresh query owned by the caller. ORDER BY Id puts the open cursor on Id 1
    // first, which is the row the refresh test edits.
    std::unique_ptr<TVhMSQuery> Items() {
        auto q = std::make_unique<TVhMSQuery>();
        q->SetConnection(&Connection());
        q->SetSQL("SELECT * FROM Item ORDER BY Id");
        return q;
    }

    // Uses a plain TMSQuery rather than a suite dataset. 0 means no lock is held and 1 means one
    // lock is held.
    int HolderRows() {
        TMSQuery q;
        q.SetConnection(&Connection());
        q.SetSQL("SELECT * FROM VhRecordLocks");
        q.Open();
        return q.RecordCount();
    }
};

} // namespace

TEST(SuiteDataSetDefaults, LocksOnReReadBeforeEditTrimmedAndQuoted) {
    TVhMSQuery query;
    TVhMSTable table;
    TVhMSStoredProc proc;
    for (TCustomDADataSet* d : std::initializer_list<TCustomDADataSet*>{&query, &table, &proc}) {
        EXPECT_EQ(d->RefreshOptions(), TRefreshOptions(roBeforeEdit));
        EXPECT_TRUE(d->Options()->TrimVarChar());
        EXPECT_TRUE(d->Options()->QuoteNames());
    }
    EXPECT_TRUE(query.RecordLocksMake());
    EXPECT_TRUE(query.RecordLocksCheck());
    EXPECT_EQ(query.VhVersion(), "2.1");
    // Clearing RecordLocksCheck also turns RecordLocksMake off on the same query, while the table
    // and the procedure keep theirs.
    query.SetRecordLocksCheck(false);
    EXPECT_FALSE(query.RecordLocksMake());
    EXPECT_TRUE(table.RecordLocksMake() && proc.RecordLocksMake());
}

// Each property is set between BeginLoading and EndLoading, and EndLoading must throw with a
// message naming the class and the component.
TEST(SuiteDataSetDefaults, LegacyPropertiesAreRefusedWhenStoredSettingsLoad) {
    const struct {
        const char* what;
        std::function<void(TVhMSQuery&)> set;
    } cases[] = {
        {"TableName", [](TVhMSQuery& q) { q.SetTableName("FSS_AFIS"); }},
        {"IndexName", [](TVhMSQuery& q) { q.SetIndexName("ByFsn"); }},
        {"IndexDefs", [](TVhMSQuery& q) { q.IndexDefs().append(TIndexDef{"ByFsn", "FSN"}); }},
        {"AutoLoadIndexDefs", [](TVhMSQuery& q) { q.SetAutoLoadIndexDefs(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TVhMSQuery query;
        query.SetName("tblFSS_AFIS");
        query.BeginLoading();
        c.set(query);
        try {
            query.EndLoading();
            FAIL() << "not refused";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "TVhMSQuery 'tblFSS_AFIS' must be converted to TVhMSSearchQuery");
        }
    }
    // An empty load passes, and a setter called outside loading is not checked at all.
    TVhMSQuery clean;
    clean.BeginLoading();
    EXPECT_NO_THROW(clean.EndLoading());
    TVhMSQuery inCode;
    EXPECT_NO_THROW(inCode.SetTableName("FSS_AFIS")) << "a query made in code is not checked";
}

// Posting an appended row takes no lock. Edit takes one lock named from the database, the table
// and the row's UniqueKey, for example k2 in Item gives ##LOCK-<db>.Item.k2 in tempdb, and Post
// releases it.
TEST_P(SuiteDataSets, InsertTakesNoLockAndEditHoldsOneUntilPost) {
    auto q = Items();
    q->Open();
    EXPECT_EQ(q->FieldByName("Name")->AsString(), "ab") << "trailing blanks of text columns go";
    q->Append();
    q->FieldByName("UniqueKey")->SetAsString("k2");
    q->FieldByName("Id")->SetAsInteger(2);
    EXPECT_TRUE(q->LockTableName().isEmpty());
    q->Post();
    EXPECT_EQ(HolderRows(), 0);

    q->Edit();
    EXPECT_EQ(q->LockTableName(), "[tempdb].[dbo].[##LOCK-" + Connection().Database() + ".Item.k2]");
    EXPECT_EQ(HolderRows(), 1);
    q->FieldByName("Name")->SetAsString("x");
    q->Post();
    EXPECT_TRUE(q->LockTableName().isEmpty());
    EXPECT_EQ(HolderRows(), 0);
}

TEST_P(SuiteDataSets, RefreshBeforeEditSeesAnotherConnectionsChangeOnlyWhenOn) {
    // The two passes write different values. On the second pass, asRead is already "fresh" from
    // the first pass, so seeing it rather than "newer" proves that no re-read happened.
    for (const bool reRead : {true, false}) {
        SCOPED_TRACE(reRead ? "roBeforeEdit" : "no re-read");
        auto q = Items();
        if (!reRead)
            q->SetRefreshOptions({});
        q->Open();
        const QString asRead = q->FieldByName("Name")->AsString();
        TMSConnection other;
        other.SetConnectString(Database().ConnectString());
        other.ExecSQL("UPDATE Item SET Name = :N WHERE Id = 1", {{"N", reRead ? "fresh" : "newer"}});
        q->Edit();
        EXPECT_EQ(q->FieldByName("Name")->AsString(), reRead ? QString("fresh") : asRead);
        q->Cancel();
    }
}

INSTANTIATE_ENGINE_TESTS(SuiteDataSets);
