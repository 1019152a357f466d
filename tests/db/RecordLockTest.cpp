/*
 * Tests the record locks that TVhMSQuery takes when a row is edited or deleted, on each engine. A
 * second workstation is refused with the holder's details until post or cancel. Locks also exclude
 * across data sets of one connection and across table-name case, and nothing is locked without a
 * key field or with locks off. A lock must not outlive a failed action, a killed holder or an
 * ended server session. RecordLocks hands each test fresh connections through Workstation() and,
 * in TearDown, checks that every row can be locked again. Other workstations are played by the
 * LOCK_HOLDER_PATH program, and the RecordLockFile tests check the SQLite .locks file beside the
 * database.
 */
#include "db/VhMSAccess.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engine.h"
#include "platform/os/OsServices.h"
#include "support/EngineTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 28 characters; the lock name keeps all of them, but the holder's row reports only the first 22.
const QString kLongKey = QStringLiteral("0123456789012345678901234567");

// Waits, without spinning, until the condition holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, int deadlineMsecs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > deadlineMsecs)
            return false;
        QThread::msleep(25);
    }
    return true;
}

// The SQLite database file is the connect string's Data Source value.
QString SQLiteFile(const TestDatabase& database) {
    return ConnectionStringValue(database.ConnectString(), QStringLiteral("Data Source"));
}

class RecordLocks : public EngineTest {
protected:
    // The keys cover the edge cases of lock names: k1 and K1 differ only in case, one key is
    // empty, one NULL, and one long; NoKey has no UniqueKey column at all.
    void SetUpDatabase() override {
        Connection().ExecSQL(
            "CREATE TABLE LockItem (UniqueKey VARCHAR(40), Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
        Connection().ExecSQL(
            "INSERT INTO LockItem (UniqueKey, Id, Name) VALUES ('k1', 1, 'one'), ('k2', 2, 'two'), "
            "('', 3, 'empty'), (NULL, 4, 'null'), ('" + kLongKey + "', 5, 'long'), ('K1', 6, 'upper')");
        Connection().ExecSQL("CREATE TABLE NoKey (Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
        Connection().ExecSQL("INSERT INTO NoKey VALUES (1, 'one')");
    }

    void TearDown() override {
        // Skipped or fatally failed tests may have stopped halfway, so only the others are
        // checked. The check runs while the workstations are still open, so each test must release
        // its locks itself rather than rely on closing connections.
        if (!IsSkipped() && !HasFatalFailure())
            ExpectNoLockLeft();
        workstations_.clear();
        EngineTest::TearDown();
    }

    // A connection of another workstation to the same database.
    TMSConnection& Workstation() {
        // Each connection lives in workstations_ until TearDown, and its heap address stays fixed
        // as the vector grows, so the returned reference stays valid.
        workstations_.push_back(Connect());
        return *workstations_.back();
    }

    // Ordered by Id, so the first record is Id 1 with key k1.
    std::unique_ptr<TVhMSQuery> Rows(TMSConnection& connection, const QString& table = "LockItem") {
        auto q = std::make_unique<TVhMSQuery>();
        q->SetConnection(&connection);
        q->SetSQL("SELECT * FROM " + table + " ORDER BY Id");
        q->Open();
        return q;
    }

    // Every lock is gone: no holder recorded, and a fresh connection can edit every row.
    void ExpectNoLockLeft() {
        // A fresh probe walks every row. No holder may be recorded under the row's lock name, and
        // Edit must succeed, with Cancel releasing it again. The table must not be empty, or the
        // check would prove nothing.
        const std::unique_ptr<TMSConnection> probe = Connect();
        auto rows = Rows(*probe);
        ASSERT_GT(rows->RecordCount(), 0);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const QString name = RecordLockName(rows.get());
            EXPECT_FALSE(probe->Engine()->NamedLockHolder(name).has_value()) << name.toStdString();
            EXPECT_NO_THROW(rows->Edit()) << rows->FieldByName("Id")->AsInteger();
            rows->Cancel();
        }
    }

    // Another connection can take the lock of the row with key k1 (the row is put back if it is gone).
    void ExpectRowK1Free() {
        // Row 1 is put back if a case deleted it, so the first record is k1 again.
        const std::unique_ptr<TMSConnection> probe = Connect();
        probe->ExecSQL("INSERT INTO LockItem (UniqueKey, Id, Name) SELECT 'k1', 1, 'one' "
                      "WHERE NOT EXISTS (SELECT 1 FROM LockItem WHERE Id = 1)");
        auto rows = Rows(*probe);
        ASSERT_EQ(rows->FieldByName("UniqueKey")->AsString(), "k1");
        EXPECT_NO_THROW(rows->Edit());
        rows->Cancel();
    }

    // Returns the refusal's message, or "no refusal" when the action ran; other exceptions
    // propagate.
    static QString RefusalOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EVhDBLockError& e) {
            return e.Message();
        }
        return "no refusal";
    }

private:
    std::vector<std::unique_ptr<TMSConnection>> workstations_;
};

} // namespace

TEST_P(RecordLocks, SecondWorkstationIsRefusedWithTheHoldersNameUntilPostOrCancel) {
    auto a = Rows(Workstation());
    auto b = Rows(Workstation());
    // Set one second back, so the lock time taken just after still compares as not earlier.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    a->Edit();
    EXPECT_FALSE(a->LockTableName().isEmpty());

    // Both Edit and Delete are refused with the same eight CRLF-separated lines, and b stays
    // browsing on k1.
    for (const auto& attempt : {std::function<void()>([&] { b->Edit(); }), std::function<void()>([&] { b->Delete(); })}) {
        try {
            attempt();
            FAIL() << "not refused";
        } catch (const EVhDBLockError& e) {
            const QStringList lines = e.Message().split("\r\n");
            ASSERT_EQ(lines.size(), 8) << e.what();
            EXPECT_EQ(lines[0], "The requested lock could not be granted.");
            EXPECT_EQ(lines[1], "");
            EXPECT_EQ(lines[2], "The record is already being edited.");
            EXPECT_EQ(lines[3], "     User Name: " + os::LogonUserName().left(30));
            EXPECT_EQ(lines[4], "     Computer Name: " + os::ComputerName().left(30));
            EXPECT_EQ(lines[5], "     Program Name: " + QFileInfo(os::ProgramFileName()).fileName().left(30));
            EXPECT_TRUE(lines[6].startsWith("     Time Locked: ")) << e.what();
            EXPECT_EQ(lines[7], "     Table Name: LockItem");
            EXPECT_EQ(e.UniqueKey, "k1");
            EXPECT_EQ(e.TableName, "LockItem");
            EXPECT_GE(e.TimeLocked, before);
        }
        EXPECT_EQ(b->State(), dsBrowse);
        EXPECT_EQ(b->FieldByName("UniqueKey")->AsString(), "k1");
    }

    a->FieldByName("Name")->SetAsString("changed");
    a->Post();
    // Post drops the lock, so b can edit and a is now the one refused.
    EXPECT_TRUE(a->LockTableName().isEmpty());
    EXPECT_NO_THROW(b->Edit());
    EXPECT_NE(RefusalOf([&] { a->Edit(); }), "no refusal");
    b->Cancel();
    a->Edit();
    a->Cancel();
    // With a's lock released, b deletes k1 and moves on to k2.
    b->Delete();
    EXPECT_EQ(b->FieldByName("UniqueKey")->AsString(), "k2");
}

TEST_P(RecordLocks, DataSetsOfOneConnectionAndRepeatedTakesExcludeEachOther) {
    TMSConnection& shared = Workstation();
    auto first = Rows(shared);
    auto second = Rows(shared);
    first->Edit();
    // Two data sets on one connection still exclude each other.
    EXPECT_NE(RefusalOf([&] { second->Edit(); }), "no refusal");
    QString name = first->LockTableName();
    // Taking the same lock name again, even by its holder, is refused.
    EXPECT_THROW(AcquireRecordLock(first.get(), name, true), EVhDBLockError) << "a second take by the holder";
    first->Cancel();
    EXPECT_NO_THROW(second->Edit());
    second->Post();
}

TEST_P(RecordLocks, IsLockedTellsWithoutLeavingALock) {
    auto a = Rows(Workstation());
    auto b = Rows(Workstation());
    // IsLocked checks without taking a lock, so b stays browsing.
    EXPECT_FALSE(b->IsLocked());
    EXPECT_EQ(b->State(), dsBrowse);
    a->Edit();
    EXPECT_TRUE(a->IsLocked());
    EXPECT_TRUE(b->IsLocked());
    EXPECT_EQ(b->State(), dsBrowse);
    a->Cancel();
    EXPECT_FALSE(b->IsLocked());
    b->SetRecordLocksMake(false);
    a->Edit();
    // With lock making off, b's IsLocked answers false even though a holds the lock.
    EXPECT_FALSE(b->IsLocked());
    a->Cancel();
}

TEST_P(RecordLocks, EmptyAndNullKeysShareOneLockAndLongKeysAreCutInTheHolderRow) {
    auto a = Rows(Workstation());
    auto b = Rows(Workstation());
    // Ids 3 and 4 carry the empty and the NULL key.
    ASSERT_TRUE(a->Locate("Id", 3));
    ASSERT_TRUE(b->Locate("Id", 4));
    a->Edit();
    // Both rows map to the name ending ".LOCKITEM.]", with the database and table upper-cased, so
    // they exclude each other.
    EXPECT_EQ(a->LockTableName(), "[tempdb].[dbo].[##LOCK-" + Connection().Database().toUpper() + ".LOCKITEM.]");
    EXPECT_NE(RefusalOf([&] { b->Edit(); }), "no refusal");
    a->Cancel();

    ASSERT_TRUE(a->Locate("Id", 5));
    ASSERT_TRUE(b->Locate("Id", 5));
    a->Edit();
    // The lock name keeps the whole 28-character key.
    EXPECT_TRUE(a->LockTableName().endsWith(kLongKey + "]"));
    try {
        b->Edit();
        FAIL() << "not refused";
    } catch (const EVhDBLockError& e) {
        // The refusal reports the key cut to 22 characters and the database name cut to 30.
        EXPECT_EQ(e.UniqueKey, kLongKey.left(22));
        EXPECT_EQ(e.DatabaseName, Connection().Database().left(30));
    }
    a->Cancel();
}

TEST_P(RecordLocks, NothingIsLockedWithoutAKeyFieldOrWithLocksOff) {
    auto a = Rows(Workstation(), "NoKey");
    auto b = Rows(Workstation(), "NoKey");
    a->Edit();
    // A table without a UniqueKey column gets no lock, so both workstations edit the same row.
    EXPECT_TRUE(a->LockTableName().isEmpty());
    EXPECT_NO_THROW(b->Edit());
    a->Cancel();
    b->Cancel();

    auto c = Rows(Workstation());
    auto d = Rows(Workstation());
    c->SetRecordLocksCheck(false);
    // Turning the lock check off also reports lock making as off.
    EXPECT_FALSE(c->RecordLocksMake());
    d->SetRecordLocksMake(false);
    c->Edit();
    EXPECT_TRUE(c->LockTableName().isEmpty());
    // d makes no locks, and c holds none, so d edits freely.
    EXPECT_NO_THROW(d->Edit());
    c->Cancel();
    d->Cancel();
}

TEST_P(RecordLocks, DeleteTakesAndDropsTheLockAndCloseReleases) {
    auto a = Rows(Workstation());
    // Delete takes the lock for k1 and drops it after deleting the row, moving on to k2.
    a->Delete();
    EXPECT_TRUE(a->LockTableName().isEmpty());
    EXPECT_EQ(a->FieldByName("UniqueKey")->AsString(), "k2");
    a->Edit();
    // Close releases the lock taken by Edit without a post or cancel.
    a->Close();
    EXPECT_TRUE(a->LockTableName().isEmpty());
}

TEST_P(RecordLocks, KilledHolderLeavesNoLockBehind) {
    // The second pass starts the holder with --spawn-child, so it starts another program before
    // being killed; the lock must still be freed.
    for (const bool withChild : {false, true}) {
        SCOPED_TRACE(withChild ? "holder started a program" : "holder alone");
        QProcess holder;
        QStringList args{Database().ConnectString(), "k1"};
        if (withChild)
            args << "--spawn-child";
        holder.start(LOCK_HOLDER_PATH, args);
        // The holder has 15 s to print its first line, which starts with LOCKED once it holds k1;
        // its stderr is shown on failure.
        ASSERT_TRUE(holder.waitForReadyRead(15000)) << holder.readAllStandardError().toStdString();
        ASSERT_TRUE(holder.readLine().startsWith("LOCKED"));

        auto b = Rows(Workstation());
        EXPECT_NE(RefusalOf([&] { b->Edit(); }), "no refusal");
        ::kill(pid_t(holder.processId()), SIGKILL);
        holder.waitForFinished();

        // The lock must free itself within WaitUntil's 30 s, with Edit retried until it succeeds.
        EXPECT_TRUE(WaitUntil([&] { return RefusalOf([&] { b->Edit(); }) == "no refusal"; }))
            << "still locked after 30 s";
        b->Cancel();
    }
}

TEST_P(RecordLocks, TableNamesOfOtherLetterCaseExcludeEachOtherAndKeysOfOtherCaseDoNot) {
    auto a = Rows(Workstation());
    auto b = Rows(Workstation(), "LOCKITEM");
    auto c = Rows(Workstation(), "lockitem");
    a->Edit();
    // The lock name upper-cases the table but keeps the key's case: LOCKITEM.k1.
    EXPECT_EQ(a->LockTableName(), "[tempdb].[dbo].[##LOCK-" + Connection().Database().toUpper() + ".LOCKITEM.k1]");
    // Data sets naming LOCKITEM and lockitem hit the same lock and are refused.
    EXPECT_NE(RefusalOf([&] { b->Edit(); }), "no refusal");
    EXPECT_NE(RefusalOf([&] { c->Delete(); }), "no refusal");
    ASSERT_TRUE(b->Locate("Id", 6));
    ASSERT_EQ(b->FieldByName("UniqueKey")->AsString(), "K1");
    // Row 6 has key K1, a different lock from k1, so it can be edited at the same time.
    EXPECT_NO_THROW(b->Edit());
    a->Cancel();
    b->Cancel();
}

namespace {

// Keeps this process from writing files beyond a size (and from being killed for trying).
class TFileSizeLimit {
public:
    // SIGXFSZ is ignored before the soft limit is lowered, so a write past the limit fails with an
    // error instead of ending the process. The previous limit and handler are restored in the
    // destructor, and copying is deleted so the restore happens once.
    explicit TFileSizeLimit(rlim_t ABytes) : FHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &FPrevious);
        rlimit limit = FPrevious;
        limit.rlim_cur = ABytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FPrevious);
        std::signal(SIGXFSZ, FHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FPrevious{};
    void (*FHandler)(int);
};

// Passes only on a database error that is not a lock refusal; the refusal is caught first, and
// finishing without an error fails as well.
void ExpectErrorThatIsNoRefusal(const std::function<void()>& AAction) {
    try {
        AAction();
        ADD_FAILURE() << "no error";
    } catch (const EVhDBLockError& e) {
        ADD_FAILURE() << "reported as a refusal: " << e.what();
    } catch (const EDatabaseError&) {
    }
}

} // namespace

// Each case runs plainly and inside a transaction that is rolled back. After Act the data set must
// be browsing with no lock name, and once Undo has run another connection must be able to lock k1.
TEST_P(RecordLocks, FailedEditDeletePostOrHolderRecordLeaveNoLockBehind) {
    const bool pg = GetParam() == TestEngine::PostgreSQL;
    struct TCase {
        const char* What;
        std::function<void(TMSConnection& Other)> Prepare;
        std::function<void(TVhMSQuery& A)> Act;
        std::function<void(TMSConnection& Other)> Undo;
    };
    const auto nothing = [](TMSConnection&) {};
    const TCase cases[] = {
        {"edit of a row deleted elsewhere", [](TMSConnection& other) { other.ExecSQL("DELETE FROM LockItem WHERE Id = 1"); },
         [](TVhMSQuery& a) { ExpectErrorThatIsNoRefusal([&] { a.Edit(); }); }, nothing},
        {"delete refused by a reference",
         [](TMSConnection& other) {
             // IF NOT EXISTS because the case runs twice.
             other.ExecSQL("CREATE TABLE IF NOT EXISTS LockChild (ItemId INTEGER REFERENCES LockItem (Id))");
             other.ExecSQL("INSERT INTO LockChild VALUES (1)");
         },
         [](TVhMSQuery& a) { ExpectErrorThatIsNoRefusal([&] { a.Delete(); }); },
         [](TMSConnection& other) { other.ExecSQL("DELETE FROM LockChild"); }},
        {"post refused, then cancel", nothing,
         [](TVhMSQuery& a) {
             a.Edit();
             // Id 2 belongs to another row, so the post fails on the primary key and the data set
             // stays in edit.
             a.FieldByName("Id")->SetAsInteger(2);
             ExpectErrorThatIsNoRefusal([&] { a.Post(); });
             EXPECT_EQ(a.State(), dsEdit);
             a.Cancel();
         },
         nothing},
        {"holder not recorded",
         [pg](TMSConnection& other) {
             // On PostgreSQL a check constraint keeps the holder row of k1 out of VhRecordLocks.
             if (pg)
                 other.ExecSQL("ALTER TABLE VhRecordLocks ADD CONSTRAINT NoHolder CHECK (UniqueKey <> 'k1')");
         },
         [pg](TVhMSQuery& a) {
             // SQLite records holders in the lock file, whose writes the limit makes fail.
             const std::unique_ptr<TFileSizeLimit> limit(pg ? nullptr : new TFileSizeLimit(512));
             // On SQLite the 512-byte file limit makes the write of the holder fail during Edit.
             ExpectErrorThatIsNoRefusal([&] { a.Edit(); });
         },
         [pg](TMSConnection& other) {
             if (pg)
                 other.ExecSQL("ALTER TABLE VhRecordLocks DROP CONSTRAINT NoHolder");
         }},
    };
    for (const TCase& c : cases) {
        for (const bool inTransaction : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (inTransaction ? ", in a transaction rolled back" : ""));
            // Connections of this case only, so that a lock left behind goes with them.
            const std::unique_ptr<TMSConnection> other = Connect();
            // other prepares and undoes the case, while mine holds the data set under test.
            const std::unique_ptr<TMSConnection> mine = Connect();
            auto a = Rows(*mine);
            ASSERT_EQ(a->FieldByName("UniqueKey")->AsString(), "k1");
            c.Prepare(*other);
            if (inTransaction)
                mine->StartTransaction();
            c.Act(*a);
            EXPECT_EQ(a->State(), dsBrowse);
            EXPECT_TRUE(a->LockTableName().isEmpty());
            if (inTransaction)
                mine->Rollback();
            c.Undo(*other);
            ExpectRowK1Free();
        }
    }
}

INSTANTIATE_ENGINE_TESTS(RecordLocks);

class PgRecordLocks : public RecordLocks {};

TEST_P(PgRecordLocks, TerminatedServerSessionLeavesNoLockBehind) {
    QProcess holder;
    holder.start(LOCK_HOLDER_PATH, {Database().ConnectString(), "k1"});
    ASSERT_TRUE(holder.waitForReadyRead(15000)) << holder.readAllStandardError().toStdString();
    // The holder's first line carries the backend's pid after a space; the part after it is taken.
    const QString session = QString::fromLatin1(holder.readLine()).section(' ', 1).trimmed();

    auto b = Rows(Workstation());
    EXPECT_NE(RefusalOf([&] { b->Edit(); }), "no refusal");
    // Ending the holder's server session must free the lock within 30 s even though its process
    // still runs; the process is killed only afterwards.
    Connection().ExecSQL("SELECT pg_terminate_backend(:Pid)", {{"Pid", session.toInt()}});
    EXPECT_TRUE(WaitUntil([&] { return RefusalOf([&] { b->Edit(); }) == "no refusal"; }))
        << "still locked after 30 s";
    b->Cancel();
    holder.kill();
    holder.waitForFinished();
}

TEST_P(PgRecordLocks, ALockTakenOnASessionTheServerEndedIsALostConnectionNotARefusal) {
    // The lost session must be reported the same way whether or not the connection has taken a
    // lock before.
    for (const bool locksUsedBefore : {false, true}) {
        SCOPED_TRACE(locksUsedBefore ? "after a lock was taken and dropped" : "first lock of the connection");
        const std::unique_ptr<TMSConnection> mine = Connect();
        auto a = Rows(*mine);
        if (locksUsedBefore) {
            a->Edit();
            a->Cancel();
        }
        TVhMSQuery pid;
        pid.SetConnection(mine.get());
        pid.SetSQL("SELECT pg_backend_pid() AS Pid");
        pid.Open();
        // The server stays out of reach, so that the connection cannot quietly connect anew.
        TMSConnection server;
        // Commands go to the postgres database because the test database is about to refuse new
        // sessions; the scope guard opens it again on every way out.
        server.SetConnectString(PgServerConnectString() + ";Initial Catalog=postgres");
        const QString database = TDacEngine::QuoteName(mine->Database());
        server.ExecSQL(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(database));
        const auto allow = qScopeGuard(
            [&] { server.ExecSQL(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(database)); });
        // The session ends only after new sessions are refused, so Edit meets a lost connection it
        // cannot replace.
        Connection().ExecSQL("SELECT pg_terminate_backend(:Pid)", {{"Pid", pid.FieldByName("Pid")->AsInteger()}});
        try {
            a->Edit();
            ADD_FAILURE() << "no error";
        } catch (const EVhDBLockError& e) {
            ADD_FAILURE() << "reported as a refusal: " << e.what();
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Kind(), TDbErrorKind::ConnectionLost) << e.what();
            // Found lost before the lock is tried, or by the lock's own statement.
            const QString first = e.Message().section('\n', 0, 0);
            EXPECT_TRUE(first == "The connection to the database server was lost and could not be made again." ||
                        first == "The connection to the database server was lost. Try again: the program connects anew.")
                << e.what();
        }
        // The failed Edit leaves the data set browsing and holding no lock.
        EXPECT_EQ(a->State(), dsBrowse);
        EXPECT_TRUE(a->LockTableName().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PgRecordLocks, testing::Values(TestEngine::PostgreSQL), TestEngineName);

// Another workstation's program, run as the user nobody so that file modes bite
// even when the tests run as root, tries the lock of row "k1".
static void RunLockHolderAsNobody(QProcess& AHolder, const TestDatabase& ADatabase) {
    // Runs in the child before the program starts. Supplementary groups and the group id are
    // dropped before the user id, since they can no longer be changed after it. Any failure exits
    // with 3, which the caller sees instead of the expected 1.
    AHolder.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
    });
    AHolder.start(LOCK_HOLDER_PATH, {ADatabase.ConnectString(), "k1"});
}

TEST(RecordLockFile, IsCreatedWithTheDatabaseFilesModeAndGroupWhateverTheUmask) {
    TestDatabase database(TestEngine::SQLite);
    const QByteArray file = QFile::encodeName(SQLiteFile(database));
    // Root can give the file any group; another user only its own.
    const gid_t group = ::geteuid() == 0 ? gid_t(4321) : ::getegid();
    ASSERT_EQ(::chmod(file.constData(), 0664), 0);
    ASSERT_EQ(::chown(file.constData(), uid_t(-1), group), 0);
    TMSConnection connection;
    connection.SetConnectString(database.ConnectString());
    connection.ExecSQL("CREATE TABLE LockItem (UniqueKey VARCHAR(40), Id INTEGER PRIMARY KEY)");
    connection.ExecSQL("INSERT INTO LockItem VALUES ('k1', 1)");
    TVhMSQuery rows;
    rows.SetConnection(&connection);
    rows.SetSQL("SELECT * FROM LockItem");
    rows.Open();
    // Even under a umask of 077, Edit must create the .locks file with the database file's mode
    // 0664 and its group; the old umask comes back right after.
    const mode_t umask = ::umask(077);
    EXPECT_NO_THROW(rows.Edit());
    ::umask(umask);
    rows.Cancel();
    struct stat st {};
    ASSERT_EQ(::stat((file + ".locks").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_gid, group);
}

TEST(RecordLockFile, ALockFileTheUserMayNotWriteIsNamedWithTheCause) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the other workstation's program as another user, which needs root";
    TestDatabase database(TestEngine::SQLite);
    const QString file = SQLiteFile(database);
    {
        TMSConnection setup;
        setup.SetConnectString(database.ConnectString());
        setup.ExecSQL("CREATE TABLE LockItem (UniqueKey VARCHAR(40), Id INTEGER PRIMARY KEY)");
        setup.ExecSQL("INSERT INTO LockItem VALUES ('k1', 1)");
    }
    // The site is shared, but its lock file was left by a user whose umask kept the others out.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), 0777), 0);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        if (QFileInfo::exists(file + suffix)) {
            ASSERT_EQ(::chmod(QFile::encodeName(file + suffix).constData(), 0666), 0);
        }
    }
    const QByteArray lockFile = QFile::encodeName(file + ".locks");
    // The lock file is created if absent and set to exactly 0644, owned by root, so nobody cannot
    // write it.
    const int fd = ::open(lockFile.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_EQ(::chmod(lockFile.constData(), 0644), 0);
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    const QString nobodyName = QString::fromLocal8Bit(nobody->pw_name);

    QProcess holder;
    RunLockHolderAsNobody(holder, database);
    ASSERT_TRUE(holder.waitForFinished(30000));
    // The holder exits 1 and names the file, its owner, group and mode, and the user it runs as.
    EXPECT_EQ(holder.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(holder.readAllStandardError()),
              "The lock file \"" + file + ".locks\" beside the database is read-only.\n\nCannot open the lock file \"" +
                  file + ".locks\": Permission denied (owner root, group root, mode 0644; this program runs as " +
                  nobodyName + ")\n");
}

TEST(RecordLockFile, AReadOnlySiteFolderIsToldAsItselfNotAsARefusal) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "runs the other workstation's program as another user, which needs root";
    TestDatabase database(TestEngine::SQLite);
    const QString file = SQLiteFile(database);
    const QString folder = QFileInfo(file).absolutePath();
    // A workstation keeps the site open, so that the files SQLite needs beside it are there.
    TMSConnection site;
    site.SetConnectString(database.ConnectString());
    site.ExecSQL("CREATE TABLE LockItem (UniqueKey VARCHAR(40), Id INTEGER PRIMARY KEY)");
    site.ExecSQL("INSERT INTO LockItem VALUES ('k1', 1)");
    for (const char* suffix : {"", "-wal", "-shm"})
        ASSERT_EQ(::chmod(QFile::encodeName(file + suffix).constData(), 0666), 0) << suffix;
    // A folder of 0555 lets nobody open the existing files but not create .locks beside them.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);

    QProcess holder;
    RunLockHolderAsNobody(holder, database);
    ASSERT_TRUE(holder.waitForFinished(30000));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // The holder's message must name the folder, not report a refused lock.
    EXPECT_EQ(holder.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(holder.readAllStandardError()),
              "The folder \"" + folder + "\" of the database is read-only.\n\nCannot open the lock file \"" + file +
                  ".locks\": Permission denied (the folder \"" + folder + "\" does not let " +
                  QString::fromLocal8Bit(nobody->pw_name) + " create it)\n");
}
