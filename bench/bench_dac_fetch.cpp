// A plain scan of a table of 100,000 rows (SELECT * with neither WHERE nor
// ORDER BY) into the program's dataset, on SQLite and on PostgreSQL
// (CHARGECFG_TEST_PG; without it the PostgreSQL case is skipped with a note).
// Each iteration reads the table with the fair raw reader (FairRawReader.h) on
// the dataset's own connection, then opens the dataset. Counters:
//   raw_ms, raw_ratio   the raw reader's time, and the dataset's time over it;
//   heap_B_per_row      heap the open dataset holds per row (raw_heap_B_per_row:
//                       the raw reader's rows).
#include "BenchMain.h"
#include "FairRawReader.h"
#include "platform/dac/MSQuery.h"
#include "support/EngineTest.h"

#include <QCoreApplication>
#include <cstdio>
#include <map>

namespace {

constexpr int kRows = 100000;
const char* const kSelect = "SELECT * FROM FSS_AFIS";

const char* const kCreate =
    "CREATE TABLE FSS_AFIS (UNIQUEKEY VARCHAR(22) NOT NULL, ChargeNum INTEGER PRIMARY KEY, FSN VARCHAR(30), "
    "REF_NUM VARCHAR(10), AON VARCHAR(4), ACL VARCHAR(1), ACD VARCHAR(1), JUV VARCHAR(1), FCICCODEV VARCHAR(40), "
    "FSDESC VARCHAR(250), VIOLATIONCODE VARCHAR(5), FK_ViolationType VARCHAR(22), BONDAMT NUMERIC(10,2), "
    "INACTIVE BOOLEAN NOT NULL, SHOWUCM BOOLEAN NOT NULL, CHARGE_TEMPLATE_ARREST TEXT)";

const char* const kFill =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "INSERT INTO FSS_AFIS SELECT substr('0123456789ABCDEFGHIJKLMNOPQRSTUV' || i, 1, 22), i, "
    "'316.' || (i * 7919 % 100000), 'R' || i, '13A', 'F', '3', 'N', 'Battery on an officer ' || i, "
    "'Knowingly and intentionally touches or strikes a law enforcement officer against his will, case ' || i, "
    "'V' || (i % 999), 'VT' || (i % 7), 500 + i % 100, i % 50 = 0, i % 2 = 0, "
    "'On the date above the defendant was observed by the officer ' || i FROM n";

// A database with the filled table, made once per engine and run.
class TTable {
public:
    explicit TTable(TestEngine AEngine) : FDatabase(AEngine) {
        TMSConnection connection;
        connection.SetConnectString(FDatabase.ConnectString());
        connection.ExecSQL(QString::fromLatin1(kCreate));
        connection.ExecSQL(QString::fromLatin1(kFill).arg(kRows));
        if (AEngine == TestEngine::PostgreSQL)
            connection.ExecSQL(QStringLiteral("ANALYZE"));
    }

    QString ConnectString() const { return FDatabase.ConnectString(); }

private:
    TestDatabase FDatabase;
};

// Made before the application object goes, which dropping the PostgreSQL database needs.
std::map<TestEngine, std::unique_ptr<TTable>> Tables;

TTable* Table(TestEngine AEngine) {
    auto& table = Tables[AEngine];
    if (!table && (AEngine == TestEngine::SQLite || !PgServerConnectString().isEmpty()))
        table = std::make_unique<TTable>(AEngine);
    return table.get();
}

void BM_Scan(benchmark::State& AState, TestEngine AEngine) {
    TTable* table = Table(AEngine);
    if (!table) {
        std::printf("note: CHARGECFG_TEST_PG is not set; the PostgreSQL case is skipped\n");
        AState.SkipWithError("CHARGECFG_TEST_PG is not set");
        return;
    }
    TMSConnection connection;
    connection.SetConnectString(table->ConnectString());
    connection.Open();
    TMSQuery query;
    query.SetConnection(&connection);
    query.SetSQL(QString::fromLatin1(kSelect));
    query.Options()->SetTrimVarChar(true);
    FairRaw::TPairedTimer timer;
    size_t heap = 0, rawHeap = 0;
    for (auto _ : AState) {
        FairRaw::TRows rows;
        size_t before = FairRaw::HeapInUse();
        timer.Raw([&] { rows = FairRaw::Read(connection, kSelect); });
        rawHeap = FairRaw::HeapInUse() - before;
        if (rows.size() != size_t(kRows))
            AState.SkipWithError("the raw reader did not read the whole table");
        rows = FairRaw::TRows();

        before = FairRaw::HeapInUse();
        timer.DataSet(AState, [&] { query.Open(); });
        heap = FairRaw::HeapInUse() - before;
        if (query.RecordCount() != kRows)
            AState.SkipWithError("the dataset did not read the whole table");
        query.Close();
    }
    timer.Report(AState);
    AState.counters["rows"] = kRows;
    AState.counters["heap_B_per_row"] = double(heap) / kRows;
    AState.counters["raw_heap_B_per_row"] = double(rawHeap) / kRows;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Scan, SQLite, TestEngine::SQLite)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, PostgreSQL, TestEngine::PostgreSQL)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return RunBenchmarks(argc, argv, [] { Tables.clear(); });
}
