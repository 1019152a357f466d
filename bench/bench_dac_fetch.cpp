// Reading the whole charge list (100,000 rows of the charge table's columns)
// into a dataset, against reading it with the engines' C interfaces alone.
// Figures: time per full read, and the heap the open dataset holds.
#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
const char* const kSelect = "SELECT * FROM FSS_AFIS WHERE NOT INACTIVE ORDER BY FSN, ACL DESC";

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
    "'V' || (i % 999), 'VT' || (i % 7), 500 + i % 100, %2, %3, "
    "'On the date above the defendant was observed by the officer ' || i FROM n";

size_t HeapInUse() { return mallinfo2().uordblks; }

// The raw reading copies every value into plain strings, as a program must to keep them.
using TRawRows = std::vector<std::vector<std::string>>;

class TDatabases {
public:
    TDatabases() {
        FSQLite = QStringLiteral("Provider=SQLite;Data Source=%1/bench.db;Mode=Create").arg(FDir.path());
        Fill(FSQLite, "0", "1");
        const QString server = qEnvironmentVariable("CHARGECFG_TEST_PG");
        if (server.isEmpty())
            return;
        TMSConnection admin;
        admin.SetConnectString(server + QStringLiteral(";Initial Catalog=postgres"));
        admin.ExecSQL(QStringLiteral("DROP DATABASE IF EXISTS dac_bench WITH (FORCE)"));
        admin.ExecSQL(QStringLiteral("CREATE DATABASE dac_bench"));
        FPg = server + QStringLiteral(";Initial Catalog=dac_bench");
        Fill(FPg, "false", "true");
    }

    QString FSQLite;
    QString FPg;

private:
    static void Fill(const QString& connectString, const char* no, const char* yes) {
        TMSConnection c;
        c.SetConnectString(connectString);
        c.ExecSQL(QString::fromLatin1(kCreate));
        c.ExecSQL(QString::fromLatin1(kFill).arg(kRows).arg(QLatin1String(no), QLatin1String(yes)));
    }

    QTemporaryDir FDir;
};

TDatabases& Databases() {
    static TDatabases databases;
    return databases;
}

void ReadWithDataSet(benchmark::State& state, const QString& connectString) {
    if (connectString.isEmpty()) {
        state.SkipWithError("CHARGECFG_TEST_PG is not set");
        return;
    }
    TMSConnection connection;
    connection.SetConnectString(connectString);
    connection.Open();
    TMSQuery query;
    query.SetConnection(&connection);
    query.SetSQL(QString::fromLatin1(kSelect));
    query.Options()->SetTrimVarChar(true);
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        query.Open();
        heap = HeapInUse() - before;
        benchmark::DoNotOptimize(query.RecordCount());
        query.Close();
    }
    state.counters["rows"] = kRows;
    state.counters["heap_MB"] = double(heap) / 1e6;
}

void BM_DataSet_SQLite(benchmark::State& state) { ReadWithDataSet(state, Databases().FSQLite); }
void BM_DataSet_PostgreSQL(benchmark::State& state) { ReadWithDataSet(state, Databases().FPg); }

void BM_Raw_SQLite(benchmark::State& state) {
    const QByteArray file = QString(Databases().FSQLite).section(QLatin1Char('='), 2).section(QLatin1Char(';'), 0, 0).toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        TRawRows rows;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
        const int columns = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            row.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(text ? text : "", size_t(sqlite3_column_bytes(st, c)));
            }
        }
        sqlite3_finalize(st);
        heap = HeapInUse() - before;
        benchmark::DoNotOptimize(rows.size());
    }
    sqlite3_close(db);
    state.counters["heap_MB"] = double(heap) / 1e6;
}

void BM_Raw_PostgreSQL(benchmark::State& state) {
    const QString server = qEnvironmentVariable("CHARGECFG_TEST_PG");
    if (Databases().FPg.isEmpty()) {
        state.SkipWithError("CHARGECFG_TEST_PG is not set");
        return;
    }
    const QString source = server.section(QStringLiteral("Data Source="), 1).section(QLatin1Char(';'), 0, 0);
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 dbname=dac_bench user=%3 password=%4")
                                    .arg(source.section(QLatin1Char(','), 0, 0), source.section(QLatin1Char(','), 1, 1),
                                         server.section(QStringLiteral("User ID="), 1).section(QLatin1Char(';'), 0, 0),
                                         server.section(QStringLiteral("Password="), 1).section(QLatin1Char(';'), 0, 0))
                                    .toUtf8();
    PGconn* conn = PQconnectdb(conninfo.constData());
    size_t heap = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        TRawRows rows;
        PGresult* result = PQexec(conn, kSelect);
        const int columns = PQnfields(result);
        for (int r = 0, n = PQntuples(result); r < n; ++r) {
            std::vector<std::string>& row = rows.emplace_back();
            row.reserve(size_t(columns));
            for (int c = 0; c < columns; ++c)
                row.emplace_back(PQgetvalue(result, r, c), size_t(PQgetlength(result, r, c)));
        }
        PQclear(result);
        heap = HeapInUse() - before;
        benchmark::DoNotOptimize(rows.size());
    }
    PQfinish(conn);
    state.counters["heap_MB"] = double(heap) / 1e6;
}

}  // namespace

BENCHMARK(BM_Raw_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSet_SQLite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_PostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataSet_PostgreSQL)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
