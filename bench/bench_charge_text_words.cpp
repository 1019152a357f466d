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
#include "FairRawReader.h"
#include "GeneratedSite.h"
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

// A migrated database with the generated charges, made once per engine and run.
struct TSite {
    explicit TSite(TestEngine AEngine) : Database(AEngine) {
        Database.Migrate();
        TMSConnection connection;
        connection.SetConnectString(Database.ConnectString());
        FillCodeTables(connection);
        AddGeneratedCharges(connection, AEngine, kCharges);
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
