#include "DacTestSupport.h"

#include "platform/dac/Engine.h"
#include "platform/dac/Fields.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr int kFirstRows = 10;

// A dataset that reads its first rows at Open and the rest in steps.
class DataSetSteps : public EngineTest {
protected:
    DataSetSteps() : EngineTest(TestSchema::Empty) {}

    void SetUpDatabase() override {
        Connection().ExecSQL(QStringLiteral("CREATE TABLE Item (Id INTEGER PRIMARY KEY, Code VARCHAR(10))"));
        Connection().ExecSQL(
            Sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
                               "INSERT INTO Item (Id, Code) SELECT i, printf('C%04d', i) FROM n"),
                QStringLiteral("INSERT INTO Item (Id, Code) "
                               "SELECT i, 'C' || lpad(i::text, 4, '0') FROM generate_series(1, 1000) i")));
    }

    std::unique_ptr<TMSQuery> StepQuery(const QString& ASql = QStringLiteral("SELECT * FROM Item ORDER BY Id")) const {
        auto q = Query(ASql);
        q->SetFetchAll(false);
        q->SetFetchRows(kFirstRows);
        return q;
    }

    // The first value of a statement's first row, read on the test's connection.
    QVariant Scalar(const QString& ASql) const {
        Connection().Open();
        return Connection().Engine()->FirstRow(ASql, {}).value(0);
    }

    static int Id(const TMSQuery& AQuery) { return AQuery.FieldByName(QStringLiteral("Id"))->AsInteger(); }
    static QString Code(const TMSQuery& AQuery) { return AQuery.FieldByName(QStringLiteral("Code"))->AsString(); }

    // The Id of every row read so far, in the dataset's order.
    static std::vector<int> ReadIds(const TMSQuery& AQuery) {
        std::vector<int> ids;
        for (int row = 0; row < AQuery.FetchedCount(); ++row)
            ids.push_back(AQuery.RowValue(row, 0).toInt());
        return ids;
    }

    static std::vector<int> FirstIds(int ACount) {
        std::vector<int> ids;
        for (int id = 1; id <= ACount; ++id)
            ids.push_back(id);
        return ids;
    }
    static std::vector<int> AllIds() { return FirstIds(kRows); }
};

TEST_P(DataSetSteps, OpenReadsTheFirstRowsAndTheRestFollowsWhileTheProgramWaits) {
    auto q = StepQuery();
    std::vector<std::pair<int, int>> fetched;
    QObject::connect(q.get(), &TCustomDADataSet::RowsFetched,
                     [&fetched](int AFirst, int ALast) { fetched.emplace_back(AFirst, ALast); });
    q->Open();
    EXPECT_EQ(q->FetchedCount(), kFirstRows);
    EXPECT_TRUE(q->Fetching());
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_EQ(Id(*q), 1);
    EXPECT_FALSE(q->IsEmpty());
    EXPECT_EQ(q->FetchedCount(), kFirstRows);  // a dataset with rows is not empty, whatever is left to read

    ASSERT_TRUE(WaitFor([&q] { return !q->Fetching(); }));
    EXPECT_EQ(ReadIds(*q), AllIds());
    // The steps joined the shown rows one after the other, up to the last.
    ASSERT_FALSE(fetched.empty());
    int next = kFirstRows;
    bool contiguous = true;
    for (const auto& [first, last] : fetched) {
        contiguous = contiguous && first == next && last >= first;
        next = last + 1;
    }
    EXPECT_TRUE(contiguous);
    EXPECT_EQ(next, kRows);
    EXPECT_EQ(q->RecNo(), 1);  // the current row stayed where it was
    EXPECT_EQ(Code(*q), QStringLiteral("C0001"));
}

// Whatever needs rows beyond those read reads them first, and gives the same
// result as a dataset that read every row at Open.
TEST_P(DataSetSteps, WhatNeedsTheRestReadsItFirst) {
    struct TCase {
        const char* Name;
        std::function<void(TMSQuery&)> Act;
        int Id;  // of the current row afterwards
        int Fetched;  // rows read afterwards
    };
    const std::vector<TCase> cases = {
        {"RecordCount", [](TMSQuery& q) { EXPECT_EQ(q.RecordCount(), kRows); }, 1, kRows},
        {"Last", [](TMSQuery& q) { q.Last(); EXPECT_TRUE(q.Eof()); }, kRows, kRows},
        {"MoveBy reads as far as it moves", [](TMSQuery& q) { EXPECT_EQ(q.MoveBy(500), 500); }, 501, 510},
        {"SetRecNo", [](TMSQuery& q) { q.SetRecNo(750); }, 750, 750},
        {"Locate", [](TMSQuery& q) { EXPECT_TRUE(q.Locate(QStringLiteral("Code"), QStringLiteral("c0999"),
                                                         loCaseInsensitive)); }, 999, kRows},
        {"Filter", [](TMSQuery& q) {
             q.SetFilter([](TCustomDADataSet* d) { return d->FieldByName(QStringLiteral("Id"))->AsInteger() > 990; });
             EXPECT_EQ(q.FetchedCount(), 10);
             q.SetFilter({});
         }, 1, kRows},
        {"Edit", [](TMSQuery& q) { q.Edit(); q.Cancel(); }, 1, kRows},
        {"Append", [](TMSQuery& q) { q.Append(); q.Cancel(); }, 1, kRows},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto q = StepQuery();
        q->Open();
        c.Act(*q);
        EXPECT_EQ(Id(*q), c.Id);
        EXPECT_GE(q->FetchedCount(), c.Fetched);
        EXPECT_EQ(ReadIds(*q), FirstIds(q->FetchedCount()));
    }
}

TEST_P(DataSetSteps, NextToTheEndVisitsEveryRowOnce) {
    auto q = StepQuery();
    q->Open();
    std::vector<int> visited;
    for (; !q->Eof(); q->Next())
        visited.push_back(Id(*q));
    EXPECT_EQ(visited, AllIds());
}

// The rest comes from the moment the statement began: a change saved by
// another workstation meanwhile is not mixed into it. On SQLite a write on
// the dataset's own connection reads the rest first, and then succeeds;
// PostgreSQL reads the rows through a session of their own, which leaves the
// connection free for any statement.
TEST_P(DataSetSteps, TheRestIsReadAsItWasWhenTheListOpened) {
    auto q = StepQuery();
    q->Open();
    std::unique_ptr<TMSConnection> other = Connect();
    other->ExecSQL(QStringLiteral("UPDATE Item SET Code = 'OTHER' WHERE Id = 1000"));

    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Item")).toInt(), kRows);
    EXPECT_EQ(q->FetchedCount(), kFirstRows);

    Connection().ExecSQL(QStringLiteral("UPDATE Item SET Code = 'MINE' WHERE Id = 999"));
    EXPECT_EQ(q->FetchedCount(), IsPg() ? kFirstRows : kRows);
    q->Last();
    EXPECT_EQ(Code(*q), QStringLiteral("C1000"));
    q->Prior();
    EXPECT_EQ(Code(*q), QStringLiteral("C0999"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Code FROM Item WHERE Id = 999")).toString(),
              QStringLiteral("MINE"));
    q->Refresh();
    q->Last();
    EXPECT_EQ(Code(*q), QStringLiteral("OTHER"));
}

// A connection whose list reads in steps opens the session that reads it
// while it connects, before the list opens.
TEST_P(DataSetSteps, AConnectionWithAListReadInStepsOpensItsReadingSessionAsItConnects) {
    if (!IsPg())
        GTEST_SKIP() << "SQLite has no server sessions";
    const auto sessions = [this] {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()"))
            .toInt();
    };
    const int before = sessions();
    TMSConnection connection;
    connection.SetConnectString(Database().ConnectString());
    TMSQuery list;
    list.SetConnection(&connection);
    list.SetSQL(QStringLiteral("SELECT * FROM Item ORDER BY Id"));
    list.SetFetchAll(false);
    connection.Open();
    EXPECT_TRUE(WaitFor([&] { return sessions() == before + 2; }));
    list.Open();
    EXPECT_EQ(list.RecordCount(), kRows);
    EXPECT_EQ(sessions(), before + 2);
}

// Inside a transaction the list shows what the transaction changed.
TEST_P(DataSetSteps, InsideATransactionTheRowsIncludeItsOwnChanges) {
    Connection().StartTransaction();
    Connection().ExecSQL(QStringLiteral("INSERT INTO Item (Id, Code) VALUES (1001, 'NEW')"));
    auto q = StepQuery();
    q->Open();
    q->Last();
    EXPECT_EQ(Code(*q), QStringLiteral("NEW"));
    EXPECT_EQ(q->RecordCount(), kRows + 1);
    Connection().Rollback();
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), kRows);
}

// However the reading ends early, the connection serves the next statement.
TEST_P(DataSetSteps, ClosingRefreshingOrFreeingBeforeTheEndLeavesTheConnectionFree) {
    const std::vector<std::pair<const char*, std::function<void(std::unique_ptr<TMSQuery>&)>>> endings = {
        {"Close", [](std::unique_ptr<TMSQuery>& q) { q->Close(); }},
        {"Refresh", [](std::unique_ptr<TMSQuery>& q) { q->Refresh(); EXPECT_EQ(q->FetchedCount(), kRows); }},
        {"reopen", [](std::unique_ptr<TMSQuery>& q) { q->Close(); q->Open(); }},
        {"free", [](std::unique_ptr<TMSQuery>& q) { q.reset(); }},
        {"another dataset reading in steps", [this](std::unique_ptr<TMSQuery>& q) {
             auto second = StepQuery(QStringLiteral("SELECT * FROM Item ORDER BY Id DESC"));
             second->Open();
             EXPECT_EQ(Id(*second), kRows);
             EXPECT_EQ(q->FetchedCount(), kRows);  // one reading at a time per connection
             EXPECT_EQ(second->RecordCount(), kRows);
         }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        auto q = StepQuery();
        q->Open();
        end(q);
        EXPECT_EQ(Scalar(QStringLiteral("SELECT Code FROM Item WHERE Id = 7")).toString(),
                  QStringLiteral("C0007"));
        Connection().ExecSQL(QStringLiteral("UPDATE Item SET Code = Code WHERE Id = 7"));
    }
}

// A statement that fails on a row beyond the first ones fails in a step; the
// error is told at the next need of the rest, once, and the rows read stay
// (SQLite's rows before the failing one; PostgreSQL's step brings none).
TEST_P(DataSetSteps, AnErrorInAStepIsToldAtTheNextNeedOfTheRest) {
    auto q = StepQuery(Sql(
        QStringLiteral("SELECT Id, CASE WHEN Id = 500 THEN abs(-9223372036854775807 - 1) ELSE Id END AS V "
                       "FROM Item ORDER BY Id"),
        QStringLiteral("SELECT Id, 1 / (Id - 500) AS V FROM Item ORDER BY Id")));
    q->Open();
    EXPECT_EQ(q->FetchedCount(), kFirstRows);
    ASSERT_TRUE(WaitFor([&q] { return !q->Fetching(); }));
    EXPECT_EQ(q->FetchedCount(), IsPg() ? kFirstRows : 499);
    const QString error = DatabaseErrorOf([&q] { q->RecordCount(); }).section(u'\n', 0, 0);
    EXPECT_EQ(error, IsPg() ? QStringLiteral("division by zero") : QStringLiteral("integer overflow"));
    const int read = q->FetchedCount();
    EXPECT_EQ(q->RecordCount(), read);
    q->Last();
    EXPECT_EQ(q->RecNo(), read);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Item")).toInt(), kRows);
}

INSTANTIATE_ENGINE_TESTS(DataSetSteps);

}  // namespace
