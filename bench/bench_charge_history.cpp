// What the charge history costs: each case runs on two migrated databases of
// 2,000 charges, one as the program has it and one with the history triggers
// dropped, paired in every iteration, on SQLite and on PostgreSQL
// (CHARGECFG_TEST_PG; without it the PostgreSQL cases are skipped with a note):
//   Post        a charge post as the edit window makes it: edit a row of the
//               open charge list (which takes its record lock), change its
//               description and bond amount, post (counters with_ms,
//               without_ms; ratio and median_ratio = with / without, the
//               goal below 1.2);
//   BondChange  the bond window's update of the bond amount of 200 charges
//               of one level and degree (one history row per charge).
#include "BenchMain.h"
#include "db/VhMSAccess.h"
#include "platform/dac/MSConnection.h"
#include "support/EngineTest.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kCharges = 2000;

const char* const kFill =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
    "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC, BONDAMT) "
    "SELECT 'K' || i, '316.' || i, 'R' || i, '13A', CASE WHEN i % 10 = 0 THEN 'F' ELSE 'M' END, 'T', 'N', "
    "'CHARGE ' || i, 'DESCRIPTION OF CHARGE ' || i, 100 FROM n";

const char* const kDropHistory[] = {
    "DROP TRIGGER FSS_AFIS_HistoryOnInsert; DROP TRIGGER FSS_AFIS_HistoryOnUpdate; "
    "DROP TRIGGER FSS_AFIS_HistoryOnDelete",
    "DROP TRIGGER FSS_AFIS_HistoryOnInsert ON FSS_AFIS; DROP TRIGGER FSS_AFIS_HistoryOnUpdate ON FSS_AFIS; "
    "DROP TRIGGER FSS_AFIS_HistoryOnDelete ON FSS_AFIS",
};

// A database of the generated charges, with or without its history.
class TSite {
public:
    TSite(TestEngine AEngine, bool AHistory) : FDatabase(AEngine) {
        FDatabase.Migrate();
        TMSConnection connection;
        connection.SetConnectString(FDatabase.ConnectString());
        connection.ExecSQL(QLatin1String(kFill));
        if (!AHistory)
            connection.ExecSQL(QLatin1String(kDropHistory[AEngine == TestEngine::SQLite ? 0 : 1]));
    }
    QString ConnectString() const { return FDatabase.ConnectString(); }

private:
    TestDatabase FDatabase;
};

// The sites made so far, by engine and history; they go before the application object.
std::map<std::pair<TestEngine, bool>, std::unique_ptr<TSite>> Sites;

TSite* Site(TestEngine AEngine, bool AHistory) {
    auto& site = Sites[{AEngine, AHistory}];
    if (!site) {
        if (AEngine == TestEngine::PostgreSQL && PgServerConnectString().isEmpty())
            return nullptr;
        site = std::make_unique<TSite>(AEngine, AHistory);
    }
    return site.get();
}

// The program's open charge list on one site.
struct TList {
    explicit TList(TSite& ASite) {
        Connection.SetConnectString(ASite.ConnectString());
        Query.SetConnection(&Connection);
        Query.SetSQL(QStringLiteral("SELECT * FROM FSS_AFIS ORDER BY FSN"));
        Query.Open();
    }
    TMSConnection Connection;
    TVhMSQuery Query;
};

// Times both sides of each iteration; reports the one with history as the case's time.
class TPairedTimer {
public:
    template <typename F>
    void With(benchmark::State& AState, F&& AWork) {
        const double seconds = Time(AWork);
        FWith += seconds;
        FRatios.push_back(seconds / FLastWithout);
        AState.SetIterationTime(seconds);
    }
    template <typename F>
    void Without(F&& AWork) {
        FLastWithout = Time(AWork);
        FWithout += FLastWithout;
    }
    // ratio: of the total times; median_ratio: the middle of the iterations'
    // own ratios, which a moment of load on a shared machine moves less.
    void Report(benchmark::State& AState) {
        const double n = double(AState.iterations());
        AState.counters["with_ms"] = FWith * 1e3 / n;
        AState.counters["without_ms"] = FWithout * 1e3 / n;
        AState.counters["ratio"] = FWith / FWithout;
        std::nth_element(FRatios.begin(), FRatios.begin() + std::ptrdiff_t(FRatios.size() / 2), FRatios.end());
        AState.counters["median_ratio"] = FRatios.empty() ? 0.0 : FRatios[FRatios.size() / 2];
    }

private:
    template <typename F>
    static double Time(F&& AWork) {
        const auto start = std::chrono::steady_clock::now();
        AWork();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double FWith = 0;
    double FWithout = 0;
    double FLastWithout = 0;
    std::vector<double> FRatios;
};

bool Skipped(benchmark::State& AState, TestEngine AEngine) {
    if (Site(AEngine, true) && Site(AEngine, false))
        return false;
    std::printf("note: CHARGECFG_TEST_PG is not set; the PostgreSQL cases are skipped\n");
    AState.SkipWithError("CHARGECFG_TEST_PG is not set");
    return true;
}

// One post of the row at ARow: two columns change.
void Post(TVhMSQuery& AList, int ARow, int ARound) {
    AList.SetRecNo(ARow + 1);
    AList.Edit();
    AList.FieldByName(QStringLiteral("FSDESC"))->SetAsString(QStringLiteral("DESCRIPTION, ROUND %1").arg(ARound));
    AList.FieldByName(QStringLiteral("BONDAMT"))->SetValue(100.0 + ARound % 100);
    AList.Post();
}

void BM_Post(benchmark::State& AState, TestEngine AEngine) {
    if (Skipped(AState, AEngine))
        return;
    TList with(*Site(AEngine, true));
    TList without(*Site(AEngine, false));
    TPairedTimer timer;
    int round = 0;
    for (auto _ : AState) {
        const int row = round % kCharges;
        ++round;
        timer.Without([&] { Post(without.Query, row, round); });
        timer.With(AState, [&] { Post(with.Query, row, round); });
    }
    timer.Report(AState);
}

void BM_BondChange(benchmark::State& AState, TestEngine AEngine) {
    if (Skipped(AState, AEngine))
        return;
    TMSConnection with;
    with.SetConnectString(Site(AEngine, true)->ConnectString());
    TMSConnection without;
    without.SetConnectString(Site(AEngine, false)->ConnectString());
    TPairedTimer timer;
    int round = 0;
    auto change = [&](TMSConnection& AConnection) {
        AConnection.ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET BONDAMT = :Amount WHERE ACD = 'T' AND ACL = 'F'"),
                            {{QStringLiteral("Amount"), 200.0 + round % 2}});
    };
    for (auto _ : AState) {
        ++round;
        timer.Without([&] { change(without); });
        timer.With(AState, [&] { change(with); });
    }
    timer.Report(AState);
}

BENCHMARK_CAPTURE(BM_Post, SQLite, TestEngine::SQLite)->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Post, PostgreSQL, TestEngine::PostgreSQL)
    ->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BondChange, SQLite, TestEngine::SQLite)
    ->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BondChange, PostgreSQL, TestEngine::PostgreSQL)
    ->UseManualTime()->MinTime(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    return RunBenchmarks(argc, argv, [] { Sites.clear(); });
}
