// Reading the words of every charge text, which the charge edit window does
// once, the first time spelling suggestions are wanted, so that they offer
// the agency's own words first: a site of 105,000 charges made by the
// administration tool's generator (descriptions and arrest templates), on
// SQLite and on PostgreSQL (CHARGECFG_TEST_PG; without it the PostgreSQL
// cases are skipped with a note). Each iteration is paired with the fair raw
// reader (FairRawReader.h) reading the same two columns on the same
// connection (counters raw_ms; raw_ratio = words time / raw time) and counts
// the distinct words found (words).
#include "BenchMain.h"
#include "ChargeGenerator.h"
#include "FairRawReader.h"
#include "charges/utChargeTextWords.h"
#include "support/EngineTest.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kCharges = 105000;

const char* const kTextsSql = "SELECT FSDESC, CHARGE_TEMPLATE_ARREST FROM FSS_AFIS";

// The code tables the generated charges take their codes and categories from.
const char* const kFillCodeTables[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
    "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) "
    "SELECT i, 'C' || i, 'OFFENSE CODE ' || i, CASE WHEN i <= 100 THEN 1 ELSE 2 END, 'FL', 'U' || i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
    "INSERT INTO CfgChoices (ChoiceID, GroupID, LongDescr, UniqueKey) SELECT i, 32, 'CATEGORY ' || i, 'C' || i FROM n",
};

// A migrated database with the generated charges, made once per engine and run.
struct TSite {
    explicit TSite(TestEngine AEngine) : Database(AEngine) {
        Database.Migrate();
        TMSConnection connection;
        connection.SetConnectString(Database.ConnectString());
        for (const char* sql : kFillCodeTables)
            connection.ExecSQL(QString::fromLatin1(sql));
        GenerateCharges(connection, kCharges, 1);
        if (AEngine == TestEngine::PostgreSQL)
            connection.ExecSQL(QStringLiteral("ANALYZE"));
    }

    TestDatabase Database;
};

// Made before the application object ends, which dropping the PostgreSQL database needs.
std::map<TestEngine, std::unique_ptr<TSite>> Sites;

TSite* Site(benchmark::State& AState, TestEngine AEngine) {
    if (AEngine == TestEngine::PostgreSQL && PgServerConnectString().isEmpty()) {
        std::printf("note: CHARGECFG_TEST_PG is not set; the PostgreSQL cases are skipped\n");
        AState.SkipWithError("CHARGECFG_TEST_PG is not set");
        return nullptr;
    }
    auto& site = Sites[AEngine];
    if (!site)
        site = std::make_unique<TSite>(AEngine);
    return site.get();
}

void BM_TextWords(benchmark::State& AState, TestEngine AEngine) {
    TSite* site = Site(AState, AEngine);
    if (!site)
        return;
    TMSConnection connection;
    connection.SetConnectString(site->Database.ConnectString());
    connection.Open();
    FairRaw::TPairedTimer timer;
    qsizetype words = 0;
    for (auto _ : AState) {
        FairRaw::TRows rows;
        timer.Raw([&] { rows = FairRaw::Read(connection, kTextsSql); });
        if (rows.size() != size_t(kCharges))
            AState.SkipWithError("the raw reader did not read every charge");
        rows = FairRaw::TRows();
        timer.DataSet(AState, [&] { words = ReadChargeTextWords(connection).size(); });
    }
    timer.Report(AState);
    AState.counters["words"] = double(words);
}

BENCHMARK_CAPTURE(BM_TextWords, SQLite, TestEngine::SQLite)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextWords, PostgreSQL, TestEngine::PostgreSQL)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return RunBenchmarks(argc, argv, [] { Sites.clear(); });
}
