// Record-lock contention: two processes try to edit ten rows 1,000 times each
// and report acquire+release latency (not the time spent holding a row); a
// shared counter per row checks that no
// row ever had two holders. Prints figures for SQLite and, with
// CHARGECFG_TEST_PG set, for PostgreSQL.
#include "db/VhMSAccess.h"
#include "platform/dac/MSConnection.h"
#include "support/EngineTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Ten rows shared by two workers of 1,000 attempts each, with the row drawn at random on every
// attempt, so the two processes often want the same row.
constexpr int kRows = 10;
constexpr int kAttempts = 1000;
constexpr int kWorkers = 2;

// Lives in a temporary file that the parent and both workers map shared. Holders counts the
// current holders of each row, Violations the times a new holder found someone already there, and
// Ready the workers that have finished connecting.
struct TShared {
    std::atomic<int> Holders[kRows];
    std::atomic<int> Violations;
    std::atomic<int> Ready; // workers connected and waiting to start
};

// Maps the start of the file read-write and shared, so a store by one process is seen by the
// others; the descriptor can be closed at once because a mapping stays valid after its descriptor
// is closed.
TShared* MapShared(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
    void* memory = ::mmap(nullptr, sizeof(TShared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return static_cast<TShared*>(memory);
}

// One workstation: prints "<acquired> <refused>" and then one acquire+release time in nanoseconds per line.
int Worker(const QString& connectString, const QString& sharedFile) {
    TShared* shared = MapShared(sharedFile);
    TMSConnection connection;
    connection.SetConnectString(connectString);
    TVhMSQuery rows;
    rows.SetConnection(&connection);
    rows.SetRefreshOptions({});
    rows.SetSQL(QStringLiteral("SELECT * FROM LockItem ORDER BY Id"));
    rows.Open();
    // Start together: a worker still connecting while the other runs would leave it alone with the rows.
    shared->Ready.fetch_add(1);
    while (shared->Ready.load() < kWorkers)
        ::usleep(100);
    // Only an acquired edit adds a latency. A refused edit counts in refused and skips the rest of
    // the attempt, so the first number printed is also the count of lines that follow it.
    std::vector<qint64> latencies;
    int refused = 0;
    QElapsedTimer clock;
    for (int i = 0; i < kAttempts; ++i) {
        // Both workers read the rows in Id order, so the same index names the same row and the
        // same Holders slot in both processes.
        const int row = int(QRandomGenerator::global()->bounded(kRows));
        rows.SetRecNo(row + 1);
        clock.start();
        try {
            rows.Edit();
        } catch (const EVhDBLockError&) {
            ++refused;
            continue;
        }
        const qint64 acquire = clock.nsecsElapsed();
        // Stay a moment in the row, so that a second holder would overlap; not counted.
        if (shared->Holders[row].fetch_add(1) != 0)
            shared->Violations.fetch_add(1);
        ::usleep(200);
        // fetch_add returned the count from before this holder joined, so a non-zero value means
        // the other process held the same row during this edit. The holder leaves before Cancel
        // releases the row, so a later holder can only arrive after this one has left.
        shared->Holders[row].fetch_sub(1);
        clock.start();
        rows.Cancel();
        latencies.push_back(acquire + clock.nsecsElapsed());
    }
    std::printf("%zu %d\n", latencies.size(), refused);
    for (qint64 l : latencies)
        std::printf("%lld\n", static_cast<long long>(l));
    return 0;
}

void Run(const char* engine, TestDatabase& database) {
    database.Migrate();
    {
        TMSConnection setup;
        setup.SetConnectString(database.ConnectString());
        setup.ExecSQL(QStringLiteral("CREATE TABLE LockItem (UniqueKey VARCHAR(22) NOT NULL, Id INTEGER PRIMARY KEY)"));
        for (int i = 0; i < kRows; ++i)
            setup.ExecSQL(QStringLiteral("INSERT INTO LockItem VALUES (:K, :Id)"),
                          {{QStringLiteral("K"), QStringLiteral("key%1").arg(i)}, {QStringLiteral("Id"), i}});
    }
    QTemporaryFile sharedFile;
    sharedFile.open();
    sharedFile.resize(sizeof(TShared));
    TShared* shared = MapShared(sharedFile.fileName());

    std::vector<std::unique_ptr<QProcess>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::make_unique<QProcess>());
        // Each worker is this same executable run again with --worker, the connect string and the
        // shared file's name, which main hands to Worker.
        workers.back()->start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--worker"), database.ConnectString(), sharedFile.fileName()});
    }
    std::vector<qint64> latencies;
    int acquired = 0, refused = 0;
    for (auto& worker : workers) {
        // A worker's output is read only after it ends: the first line gives acquired and refused,
        // and each later non-empty line gives one latency in ns.
        worker->waitForFinished(-1);
        const QList<QByteArray> lines = worker->readAllStandardOutput().split('\n');
        const QList<QByteArray> head = lines.value(0).split(' ');
        acquired += head.value(0).toInt();
        refused += head.value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines[i].isEmpty())
                latencies.push_back(lines[i].toLongLong());
        if (worker->exitCode() != 0)
            std::printf("%s: a worker failed: %s\n", engine, worker->readAllStandardError().constData());
    }
    std::sort(latencies.begin(), latencies.end());
    const auto msAt = [&](double q) {
        // Nearest rank on the sorted list, with the index truncated. With 2,000 latencies, p99 is
        // element int(0.99 × 1,999) = 1,979 and the median is element 999; ns become ms.
        return latencies.empty() ? 0.0 : double(latencies[size_t(q * double(latencies.size() - 1))]) / 1e6;
    };
    std::printf("%-10s %d processes x %d attempts on %d rows: %d acquired, %d refused; "
                "acquire+release median %.3f ms, p99 %.3f ms; rows with two holders at once: %d\n",
                engine, kWorkers, kAttempts, kRows, acquired, refused, msAt(0.5), msAt(0.99),
                shared->Violations.load());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly four arguments with --worker select the worker role; any other call is the parent,
    // which builds the tables and starts the workers.
    if (args.size() == 4 && args[1] == QLatin1String("--worker"))
        return Worker(args[2], args[3]);
    {
        TestDatabase sqlite(TestEngine::SQLite);
        Run("SQLite", sqlite);
    }
    if (PgServerConnectString().isEmpty()) {
        std::printf("PostgreSQL: skipped (CHARGECFG_TEST_PG is not set)\n");
        return 0;
    }
    TestDatabase pg(TestEngine::PostgreSQL);
    Run("PostgreSQL", pg);
    return 0;
}
