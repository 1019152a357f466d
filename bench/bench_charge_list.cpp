// The charge list of a site of 100,000 active charges (and 5,000 inactive ones),
// on SQLite and on PostgreSQL (CHARGECFG_TEST_PG; without it the PostgreSQL
// cases are skipped with a note):
//   Open      opening the list through the program's dataset, against fetching
//             the same rows with the engine's C interface in the same run
//             (counter raw_ratio = dataset time / raw time);
//   Locate    a case-insensitive prefix of FSN on the open list;
//   Details   re-opening the three detail queries for one ChargeNum, which
//             every scroll of the list does;
//   Memory    peak resident memory (VmHWM) once the list is open;
//   Grid      a grid over the open list: a reset of its rows and one paint.
// Run one engine's Memory case alone for a figure free of the other cases:
//   bench_charge_list --benchmark_filter=Memory/SQLite
#include "db/VhDBLib.h"
#include "db/VhMSAccess.h"
#include "platform/ui/DBGrid.h"
#include "support/EngineTest.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QSqlDriver>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCharges = 100000;
constexpr int kInactive = 5000;

// PostgreSQL has no "=" between a boolean and a number, so the list's "INACTIVE = 0"
// is written with FALSE there; both select the same rows.
QString ListSql(TestEngine AEngine) {
    return AEngine == TestEngine::SQLite
               ? QStringLiteral("SELECT * FROM FSS_AFIS WHERE INACTIVE = 0 ORDER BY FSN, ACL DESC")
               : QStringLiteral("SELECT * FROM FSS_AFIS WHERE INACTIVE = FALSE ORDER BY FSN, ACL DESC");
}

const char* const kFillCharges =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC, VIOLATIONCODE, "
    "FK_ViolationType, BONDAMT, INACTIVE, SHOWUCM, CHARGE_TEMPLATE_ARREST) "
    "SELECT 'K' || i, substr('ABCDEFGHIJKLMNOPQRSTUVWXYZ', 1 + i % 26, 1) || (i * 7919 % 100003), 'R' || i, "
    "'13A', CASE i % 3 WHEN 0 THEN 'F' WHEN 1 THEN 'M' ELSE 'N' END, '3', CASE i % 2 WHEN 0 THEN 'J' ELSE 'N' END, "
    "'BATTERY ON A LAW ENFORCEMENT OFFICER ' || (i % 1000), "
    "'KNOWINGLY AND INTENTIONALLY TOUCHES OR STRIKES A LAW ENFORCEMENT OFFICER AGAINST THE WILL OF THE OFFICER, "
    "CASE ' || i, 'V' || (i % 999), 'VT' || (i % 7), 500 + i % 100, i > %2, i % 2 = 0, "
    "'On the date and at the time above the defendant was observed by the arresting officer at the location "
    "named in this report, where the defendant knowingly committed the offense described above, case ' || i "
    "FROM n";

const char* const kFillDetails[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
    "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) "
    "SELECT i, 'C' || i, 'OFFENSE CODE ' || i, CASE WHEN i <= 100 THEN 1 ELSE 2 END, 'FL', 'U' || i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
    "INSERT INTO CfgChoices (ChoiceID, GroupID, LongDescr, UniqueKey) SELECT i, 32, 'CATEGORY ' || i, 'C' || i FROM n",
    "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
    "SELECT 'U' || ChargeNum, 1 + ChargeNum % 100, ChargeNum, 1 FROM FSS_AFIS",
    "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
    "SELECT 'N' || ChargeNum, 101 + ChargeNum % 100, ChargeNum, 2 FROM FSS_AFIS",
    "INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) SELECT 'G' || ChargeNum, ChargeNum, 1 + ChargeNum % 20 "
    "FROM FSS_AFIS",
};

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

// A migrated database with the charges, made once per engine and run.
class TSite {
public:
    explicit TSite(TestEngine AEngine) : FEngine(AEngine), FDatabase(AEngine) {
        FDatabase.Migrate();
        TMSConnection connection;
        connection.SetConnectString(FDatabase.ConnectString());
        connection.ExecSQL(QString::fromLatin1(kFillCharges).arg(kCharges + kInactive).arg(kCharges));
        for (const char* sql : kFillDetails)
            connection.ExecSQL(QString::fromLatin1(sql));
        if (AEngine == TestEngine::PostgreSQL)
            connection.ExecSQL(QStringLiteral("ANALYZE"));
    }

    TestEngine Engine() const { return FEngine; }
    QString ConnectString() const { return FDatabase.ConnectString(); }

private:
    TestEngine FEngine;
    TestDatabase FDatabase;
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

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point AStart) { return std::chrono::duration<double>(TClock::now() - AStart).count(); }

// Each row's values copied into one buffer, as a program must keep what it fetched.
using TRawRows = std::vector<std::string>;

TRawRows FetchSQLite(sqlite3* ADb, const QByteArray& ASql) {
    TRawRows rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(ADb, ASql.constData(), -1, &statement, nullptr);
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string& row = rows.emplace_back();
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(statement, c);
                row.append(reinterpret_cast<const char*>(&v), sizeof v);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(statement, c);
                row.append(reinterpret_cast<const char*>(&v), sizeof v);
                break;
            }
            case SQLITE_NULL:
                row.push_back('\0');
                break;
            default:
                row.append(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                           size_t(sqlite3_column_bytes(statement, c)));
            }
        }
    }
    sqlite3_finalize(statement);
    return rows;
}

TRawRows FetchPg(PGconn* AConn, const QByteArray& ASql) {
    TRawRows rows;
    PGresult* result = PQexec(AConn, ASql.constData());
    const int columns = PQnfields(result);
    rows.reserve(size_t(PQntuples(result)));
    for (int r = 0, n = PQntuples(result); r < n; ++r) {
        std::string& row = rows.emplace_back();
        for (int c = 0; c < columns; ++c)
            row.append(PQgetvalue(result, r, c), size_t(PQgetlength(result, r, c)));
    }
    PQclear(result);
    return rows;
}

// Fetches the list with the engine's C interface on a session of its own.
class TRawReader {
public:
    explicit TRawReader(TSite& ASite) : FEngine(ASite.Engine()), FSql(ListSql(ASite.Engine()).toUtf8()) {
        if (FEngine == TestEngine::SQLite) {
            const QString file = ASite.ConnectString().section(QStringLiteral("Data Source="), 1).section(u';', 0, 0);
            sqlite3_open_v2(QFile::encodeName(file).constData(), &FSQLite, SQLITE_OPEN_READONLY, nullptr);
        } else {
            FConnection.SetConnectString(ASite.ConnectString());
            FConnection.Open();
        }
    }
    ~TRawReader() { sqlite3_close(FSQLite); }

    TRawRows Fetch() {
        if (FEngine == TestEngine::SQLite)
            return FetchSQLite(FSQLite, FSql);
        return FetchPg(*static_cast<PGconn* const*>(FConnection.Handle().driver()->handle().constData()), FSql);
    }

private:
    TestEngine FEngine;
    QByteArray FSql;
    sqlite3* FSQLite = nullptr;
    TMSConnection FConnection;
};

void BM_Open(benchmark::State& AState, TestEngine AEngine) {
    if (SkipWithoutSite(AState, AEngine))
        return;
    TList list(*Site(AEngine));
    TRawReader raw(*Site(AEngine));
    double dataSetTime = 0, rawTime = 0;
    for (auto _ : AState) {
        auto start = TClock::now();
        TRawRows rows = raw.Fetch();
        const double rawSeconds = Seconds(start);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != size_t(kCharges))
            AState.SkipWithError("the raw fetch did not read the whole list");
        rows = TRawRows();

        start = TClock::now();
        list.Query.Open();
        const double dataSetSeconds = Seconds(start);
        if (list.Query.RecordCount() != kCharges)
            AState.SkipWithError("the dataset did not read the whole list");
        list.Query.Close();

        AState.SetIterationTime(dataSetSeconds);
        dataSetTime += dataSetSeconds;
        rawTime += rawSeconds;
    }
    AState.counters["rows"] = kCharges;
    AState.counters["raw_ms"] = benchmark::Counter(rawTime * 1e3 / double(AState.iterations()));
    AState.counters["raw_ratio"] = dataSetTime / rawTime;
}

void BM_Locate(benchmark::State& AState, TestEngine AEngine, bool AFound) {
    if (SkipWithoutSite(AState, AEngine))
        return;
    TList list(*Site(AEngine));
    list.Query.Open();
    // The last charge of the list, typed in lower case: the search reads nearly every row.
    list.Query.Last();
    const QString prefix = AFound ? list.Query.FieldByName(QStringLiteral("FSN"))->AsString().toLower()
                                  : QStringLiteral("zz");
    list.Query.First();
    bool found = false;
    for (auto _ : AState)
        found = list.Query.Locate(QStringLiteral("FSN"), prefix, loCaseInsensitive | loPartialKey);
    if (found != AFound || (AFound && list.Query.RecNo() < kCharges - 10))
        AState.SkipWithError("Locate did not find what it should");
    AState.counters["rows"] = list.Query.RecordCount();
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
        chargeNum = chargeNum % kCharges + 7;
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
BENCHMARK_CAPTURE(BM_Locate, SQLite/found, TestEngine::SQLite, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Locate, SQLite/missing, TestEngine::SQLite, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Locate, PostgreSQL/found, TestEngine::PostgreSQL, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Details, SQLite, TestEngine::SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Details, PostgreSQL, TestEngine::PostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Grid, SQLite, TestEngine::SQLite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);  // the busy cursor and the grid need one
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Sites.clear();
    return 0;
}
