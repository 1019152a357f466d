// The charge list of a site of 105,000 charges made by the administration
// tool's generator (about 100,000 active ones), on SQLite and on PostgreSQL (CHARGECFG_TEST_PG; without it the PostgreSQL
// cases are skipped with a note):
//   Open      opening the list through the program's dataset, paired in each
//             iteration with the fair raw reader (FairRawReader.h) on the list's
//             own connection (counters raw_ms; raw_ratio = dataset time / raw
//             time; heap_B_per_row = heap the open list holds per row);
//   Locate    a case-insensitive prefix of FSN on the open list, paired with
//             a search of the same values held as a vector of QString with
//             QString::startsWith (counters raw_ms, raw_ratio); the first
//             search, which reads the rows, and the second, which also
//             copies the column, apart (first_ms, second_ms, their processor
//             times *_cpu_ms, and the copy's heap per row copy_B_per_row);
//   Details   re-opening the three detail queries for one ChargeNum, which
//             every scroll of the list does;
//   Memory    peak resident memory (VmHWM) once the list is open;
//   Grid      a grid over the open list: a reset of its rows and one paint.
// Run one engine's Memory case alone for a figure free of the other cases:
//   bench_charge_list --benchmark_filter=Memory/SQLite
#include "BenchMain.h"
#include "FairRawReader.h"
#include "GeneratedSite.h"
#include "db/VhDBLib.h"
#include "db/VhMSAccess.h"
#include "platform/ui/DBGrid.h"
#include "support/EngineTest.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kCharges = 105000;

// PostgreSQL has no "=" between a boolean and a number, so the list's "INACTIVE = 0"
// is written with FALSE there; both select the same rows.
QString ListSql(TestEngine AEngine) {
    return AEngine == TestEngine::SQLite
               ? QStringLiteral("SELECT * FROM FSS_AFIS WHERE INACTIVE = 0 ORDER BY FSN, ACL DESC")
               : QStringLiteral("SELECT * FROM FSS_AFIS WHERE INACTIVE = FALSE ORDER BY FSN, ACL DESC");
}

// The three detail statements of the charge data module, in the SQL both engines speak.
const char* const kDetailSql[] = {
    "SELECT\n  F.*,\n  C.Code UcrCode,\n  C.Description UcrDescription,\n  C.Code || ' - ' || C.Description "
    "UcrCodeDescr\nFROM\n  FssUcrNibrsXref F\n  LEFT JOIN CfgUcrNibrsChoices C ON (F.CodeID = C.CodeID)\nWHERE\n"
    "  F.TypeID = 1 /* 1 = UCR */ AND\n  F.ChargeNum = :ChargeNum\nORDER BY\n  F.ChargeNum;",
    "SELECT\n  F.*,\n  C.Code NibrsCode,\n  C.Description NibrsDescription,\n  C.Code || ' - ' || C.Description "
    "NibrsCodeDescr\nFROM\n  FssUcrNibrsXref F\n  LEFT JOIN CfgUcrNibrsChoices C ON (F.CodeID = C.CodeID)\nWHERE\n"
    "  F.TypeID = 2 /* 2 = NIBRS */ AND\n  F.ChargeNum = :ChargeNum\nORDER BY\n  F.ChargeNum;",
    "SELECT\n  F.*,\n  C.LongDescr ChoiceDescription\nFROM\n  FSS_Category F\n  LEFT JOIN CfgChoices C ON "
    "(F.ChoiceID = C.ChoiceID)\nWHERE\n  F.ChargeNum = :ChargeNum\nORDER BY\n  F.ChargeNum;",
};

// A migrated database with the generated charges, made once per engine and run.
class TSite {
public:
    explicit TSite(TestEngine AEngine) : FEngine(AEngine), FDatabase(AEngine) {
        FDatabase.Migrate();
        TMSConnection connection;
        connection.SetConnectString(FDatabase.ConnectString());
        FillCodeTables(connection);
        AddGeneratedCharges(connection, AEngine, kCharges);
        TMSQuery count;
        count.SetConnection(&connection);
        count.SetSQL(ListSql(AEngine).replace(QStringLiteral("SELECT *"), QStringLiteral("SELECT COUNT(*)"))
                         .section(QStringLiteral(" ORDER BY"), 0, 0));
        count.Open();
        FListed = count.Fields(0)->AsInteger();
    }

    TestEngine Engine() const { return FEngine; }
    QString ConnectString() const { return FDatabase.ConnectString(); }
    // Rows of the list: the active charges.
    int Listed() const { return FListed; }

private:
    TestEngine FEngine;
    TestDatabase FDatabase;
    int FListed = 0;
};

// The sites made so far; they go before the application object, which dropping
// the PostgreSQL database needs.
std::map<TestEngine, std::unique_ptr<TSite>> Sites;

// The site of an engine; null when PostgreSQL is not configured.
TSite* Site(TestEngine AEngine) {
    auto& site = Sites[AEngine];
    if (!site) {
        if (AEngine == TestEngine::PostgreSQL && PgServerConnectString().isEmpty())
            return nullptr;
        site = std::make_unique<TSite>(AEngine);
    }
    return site.get();
}

bool SkipWithoutSite(benchmark::State& AState, TestEngine AEngine) {
    if (Site(AEngine))
        return false;
    std::printf("note: CHARGECFG_TEST_PG is not set; the PostgreSQL cases are skipped\n");
    AState.SkipWithError("CHARGECFG_TEST_PG is not set");
    return true;
}

// The program's view of the site: a connection and the open charge list.
struct TList {
    explicit TList(TSite& ASite) {
        Connection.SetConnectString(ASite.ConnectString());
        Connection.Open();
        Query.SetConnection(&Connection);
        Query.SetSQL(ListSql(ASite.Engine()));
    }

    TMSConnection Connection;
    TVhMSQuery Query;
};

void BM_Open(benchmark::State& AState, TestEngine AEngine) {
    if (SkipWithoutSite(AState, AEngine))
        return;
    TList list(*Site(AEngine));
    const int listed = Site(AEngine)->Listed();
    const QByteArray sql = ListSql(AEngine).toUtf8();
    FairRaw::TPairedTimer timer;
    size_t heap = 0;
    for (auto _ : AState) {
        FairRaw::TRows rows;
        timer.Raw([&] { rows = FairRaw::Read(list.Connection, sql); });
        if (rows.size() != size_t(listed))
            AState.SkipWithError("the raw reader did not read the whole list");
        rows = FairRaw::TRows();

        const size_t before = FairRaw::HeapInUse();
        timer.DataSet(AState, [&] { list.Query.Open(); });
        heap = FairRaw::HeapInUse() - before;
        if (list.Query.RecordCount() != listed)
            AState.SkipWithError("the dataset did not read the whole list");
        list.Query.Close();
    }
    timer.Report(AState);
    AState.counters["rows"] = listed;
    AState.counters["heap_B_per_row"] = double(heap) / listed;
}

// Processor time of the calling thread: on a loaded machine a single run's wall time is mostly waiting.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_Locate(benchmark::State& AState, TestEngine AEngine, bool AFound) {
    if (SkipWithoutSite(AState, AEngine))
        return;
    TList list(*Site(AEngine));
    list.Query.Open();
    const int fsn = list.Query.FieldByName(QStringLiteral("FSN"))->Index();
    // The baseline: the same values in the same order as plain strings, searched with Qt's own comparison.
    std::vector<QString> values;
    values.reserve(size_t(list.Query.RecordCount()));
    for (int row = 0; row < list.Query.RecordCount(); ++row)
        values.push_back(list.Query.RowValue(row, fsn).toString());
    // The last charge of the list, typed in lower case: the search reads nearly every row.
    const QString prefix = AFound ? values.back().toLower() : QStringLiteral("zz");
    const auto matches = [&prefix](const QString& AValue) {
        return AValue.startsWith(prefix, Qt::CaseInsensitive);
    };
    const auto locate = [&] { return list.Query.Locate(QStringLiteral("FSN"), prefix, loCaseInsensitive | loPartialKey); };
    // The first search of the column reads the rows; the second also makes the dataset's copy of the
    // column, which later searches read. Each timed apart: wall and processor time (ms).
    bool found = false;
    const auto once = [&] {
        const double cpuStart = ThreadCpuMs();
        const auto start = FairRaw::TPairedTimer::TClock::now();
        found = locate();
        const std::chrono::duration<double, std::milli> wall = FairRaw::TPairedTimer::TClock::now() - start;
        return std::pair{wall.count(), ThreadCpuMs() - cpuStart};
    };
    const auto first = once();
    const size_t heapBefore = FairRaw::HeapInUse();
    const auto second = once();
    const size_t copyHeap = FairRaw::HeapInUse() - heapBefore;
    FairRaw::TPairedTimer timer;
    size_t rawFound = 0;
    for (auto _ : AState) {
        timer.Raw([&] {
            rawFound = size_t(std::find_if(values.begin(), values.end(), matches) - values.begin());
        });
        timer.DataSet(AState, [&] { found = locate(); });
    }
    if (found != AFound || (AFound && list.Query.RecNo() < list.Query.RecordCount() - 10))
        AState.SkipWithError("Locate did not find what it should");
    if (rawFound != (found ? size_t(list.Query.RecNo() - 1) : values.size()))
        AState.SkipWithError("the baseline found another row than Locate");
    timer.Report(AState);
    AState.counters["rows"] = list.Query.RecordCount();
    AState.counters["first_ms"] = first.first;
    AState.counters["first_cpu_ms"] = first.second;
    AState.counters["second_ms"] = second.first;
    AState.counters["second_cpu_ms"] = second.second;
    AState.counters["copy_B_per_row"] = double(copyHeap) / list.Query.RecordCount();
}

void BM_Details(benchmark::State& AState, TestEngine AEngine) {
    if (SkipWithoutSite(AState, AEngine))
        return;
    TMSConnection connection;
    connection.SetConnectString(Site(AEngine)->ConnectString());
    std::vector<std::unique_ptr<TVhMSQuery>> details;
    TArrayOfTCustomDADataSet dataSets;
    for (const char* sql : kDetailSql) {
        details.push_back(std::make_unique<TVhMSQuery>());
        details.back()->SetConnection(&connection);
        details.back()->SetSQL(QString::fromLatin1(sql));
        dataSets.append(details.back().get());
    }
    int chargeNum = 1;
    for (auto _ : AState) {
        ReopenWithParams(dataSets, QStringLiteral("ChargeNum"), chargeNum);
        if (details.front()->RecordCount() != 1)
            AState.SkipWithError("a charge's UCR code was not read");
        chargeNum = (chargeNum + 6) % kCharges + 1;
    }
}

QString ProcStatus(const char* AKey) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(AKey))
            return QString::fromLatin1(line.mid(qsizetype(strlen(AKey)))).trimmed();
    return QString();
}

double ProcStatusMB(const char* AKey) { return ProcStatus(AKey).section(u' ', 0, 0).toDouble() / 1024.0; }

// Starts a new peak of resident memory from the present one.
void ResetPeakResident() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

void BM_Memory(benchmark::State& AState, TestEngine AEngine) {
    if (SkipWithoutSite(AState, AEngine))
        return;
    double before = 0, peak = 0, open = 0;
    for (auto _ : AState) {
        TList list(*Site(AEngine));
        ResetPeakResident();
        before = ProcStatusMB("VmRSS:");
        list.Query.Open();
        peak = ProcStatusMB("VmHWM:");
        open = ProcStatusMB("VmRSS:");
    }
    AState.counters["rss_before_MB"] = before;
    AState.counters["rss_open_MB"] = open;
    AState.counters["VmHWM_MB"] = peak;
}

void BM_Grid(benchmark::State& AState, TestEngine AEngine) {
    if (SkipWithoutSite(AState, AEngine))
        return;
    TList list(*Site(AEngine));
    list.Query.Open();
    TDataSource source;
    source.SetDataSet(&list.Query);
    TDBGrid grid;
    grid.SetColumns({{QStringLiteral("FSN"), 17, QStringLiteral("Charge #")},
                     {QStringLiteral("FSDESC"), 70, QStringLiteral("Description")},
                     {QStringLiteral("BONDAMT"), 10, QStringLiteral("Bond Amount")}});
    grid.SetDataSource(&source);
    grid.resize(1000, 700);
    for (auto _ : AState) {
        source.SetEnabled(false);
        source.SetEnabled(true);
        list.Query.Last();
        benchmark::DoNotOptimize(grid.viewport()->grab());
    }
    AState.counters["rows"] = grid.model()->rowCount();
}

}  // namespace

BENCHMARK_CAPTURE(BM_Memory, SQLite, TestEngine::SQLite)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Memory, PostgreSQL, TestEngine::PostgreSQL)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, SQLite, TestEngine::SQLite)->UseManualTime()->MinTime(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, PostgreSQL, TestEngine::PostgreSQL)->UseManualTime()->MinTime(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Locate, SQLite/found, TestEngine::SQLite, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Locate, SQLite/missing, TestEngine::SQLite, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Locate, PostgreSQL/found, TestEngine::PostgreSQL, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Locate, PostgreSQL/missing, TestEngine::PostgreSQL, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Details, SQLite, TestEngine::SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Details, PostgreSQL, TestEngine::PostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid, SQLite, TestEngine::SQLite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);  // the busy cursor and the grid need one
    return RunBenchmarks(argc, argv, [] { Sites.clear(); });
}
