// What the structure checks of an SQLite site cost, on a site of 100,000
// charges that the administration tool generates (init-site --demo, then
// generate-charges):
//   FirstWrite  a new connection's first write: opening, the quick check that
//               the program runs once per session before it writes (started in
//               the background at the opening, waited for by the write that
//               comes right after), a one-row update; paired in each iteration
//               with the same opening, settings and update on a plain connection
//               without the check (counters raw_ms, check_ms = the difference,
//               ratio);
//   FirstWriteAfterWork  the same, with 200 ms of other work on the opening
//               thread between the opening and the write, as at the program's
//               start: the time of the write alone (write_ms, raw_write_ms on
//               the plain connection, wait_ms = the difference);
//   QuickCheck  PRAGMA quick_check alone on an open connection of the program;
//   FullCheck   the full check of migrate, check, backup and restore.
// Set the figures beside the program's start-up on such a site
// (scripts/bench-startup.sh): the quick check stays off the start-up path.
#include "BenchMain.h"
#include "platform/dac/MSConnection.h"
#include "platform/dac/SQLiteFiles.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr int kCharges = 100000;
const char* const kUpdate = "UPDATE VhSchemaVersion SET Name = Name WHERE Version = 1";

void Admin(const QStringList& AArgs) {
    QProcess admin;
    admin.start(QStringLiteral(CHARGECFG_ADMIN_PATH), AArgs);
    admin.waitForFinished(-1);
    if (admin.exitStatus() != QProcess::NormalExit || admin.exitCode() != 0) {
        std::fprintf(stderr, "chargecfg-admin %s failed: %s\n", qPrintable(AArgs.join(u' ')),
                     admin.readAllStandardError().constData());
        std::exit(1);
    }
}

// The site, made once per run.
class TSite {
public:
    TSite() {
        Admin({QStringLiteral("init-site"), FDir.file(QStringLiteral("site")), QStringLiteral("--demo")});
        Admin({QStringLiteral("generate-charges"), QStringLiteral("--connection"), ConnectString(),
               QStringLiteral("--count"), QString::number(kCharges)});
    }
    QString File() const { return FDir.file(QStringLiteral("site/Varnholt.Cfg/Varnholt.db")); }
    QString ConnectString() const { return QStringLiteral("Provider=SQLite;Data Source=") + File(); }

private:
    TestDir FDir;
};

TSite& Site() {
    static TSite site;
    return site;
}

// Work on the calling thread for AMsecs, as building the main window is.
void Work(int AMsecs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < AMsecs) {
    }
}

// Time of the update alone, in nanoseconds.
qint64 TimedUpdate(const std::function<void()>& AUpdate) {
    QElapsedTimer clock;
    clock.start();
    AUpdate();
    return clock.nsecsElapsed();
}

// The baseline: the program's opening settings, AWorkMsecs of other work and
// the update on a plain connection; returns the time of the update.
qint64 PlainFirstWrite(const QString& AFile, int AWorkMsecs = 0) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(AFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db,
                 "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA cache_size = -32768; "
                 "PRAGMA mmap_size = 268435456",
                 nullptr, nullptr, nullptr);
    Work(AWorkMsecs);
    const qint64 update = TimedUpdate([db] {
        if (sqlite3_exec(db, kUpdate, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "baseline update failed: %s\n", sqlite3_errmsg(db));
    });
    sqlite3_close(db);
    return update;
}

void BM_FirstWrite(benchmark::State& AState) {
    TSite& site = Site();
    QElapsedTimer clock;
    qint64 ours = 0;
    qint64 raw = 0;
    for (auto _ : AState) {
        clock.start();
        {
            TMSConnection connection;
            connection.SetConnectString(site.ConnectString());
            connection.ExecSQL(QString::fromLatin1(kUpdate));
        }
        const qint64 checked = clock.nsecsElapsed();
        clock.start();
        PlainFirstWrite(site.File());
        const qint64 plain = clock.nsecsElapsed();
        ours += checked;
        raw += plain;
        AState.SetIterationTime(double(checked) / 1e9);
    }
    const double n = double(AState.iterations());
    AState.counters["raw_ms"] = double(raw) / n / 1e6;
    AState.counters["check_ms"] = double(ours - raw) / n / 1e6;
    AState.counters["ratio"] = double(ours) / double(raw);
}

void BM_FirstWriteAfterWork(benchmark::State& AState) {
    constexpr int kWorkMsecs = 200;
    TSite& site = Site();
    qint64 ours = 0;
    qint64 raw = 0;
    for (auto _ : AState) {
        {
            TMSConnection connection;
            connection.SetConnectString(site.ConnectString());
            connection.Open();
            Work(kWorkMsecs);
            const qint64 checked =
                TimedUpdate([&connection] { connection.ExecSQL(QString::fromLatin1(kUpdate)); });
            ours += checked;
            AState.SetIterationTime(double(checked) / 1e9);
        }
        raw += PlainFirstWrite(site.File(), kWorkMsecs);
    }
    const double n = double(AState.iterations());
    AState.counters["write_ms"] = double(ours) / n / 1e6;
    AState.counters["raw_write_ms"] = double(raw) / n / 1e6;
    AState.counters["wait_ms"] = double(ours - raw) / n / 1e6;
}

void BM_QuickCheck(benchmark::State& AState) {
    TMSConnection connection;
    connection.SetConnectString(Site().ConnectString());
    connection.Open();
    for (auto _ : AState) {
        QSqlQuery check(connection.Handle());
        check.exec(QStringLiteral("PRAGMA quick_check"));
        check.next();
        if (check.value(0).toString() != u"ok")
            AState.SkipWithError("the site is damaged");
    }
}

void BM_FullCheck(benchmark::State& AState) {
    TMSConnection connection;
    connection.SetConnectString(Site().ConnectString());
    for (auto _ : AState)
        CheckSQLiteIntegrity(connection);
}

}  // namespace

BENCHMARK(BM_FirstWrite)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstWriteAfterWork)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickCheck)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullCheck)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
