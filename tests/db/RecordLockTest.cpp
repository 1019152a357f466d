#include "db/VhMSAccess.h"
#include "platform/os/OsServices.h"
#include "support/EngineTest.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>

namespace {

const QString kLongKey = QStringLiteral("0123456789012345678901234567");

class RecordLocks : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Connection().ExecSQL(
            "CREATE TABLE LockItem (UniqueKey VARCHAR(40), Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
        Connection().ExecSQL(
            "INSERT INTO LockItem (UniqueKey, Id, Name) VALUES ('k1', 1, 'one'), ('k2', 2, 'two'), "
            "('', 3, 'empty'), (NULL, 4, 'null'), ('" + kLongKey + "', 5, 'long')");
        Connection().ExecSQL("CREATE TABLE NoKey (Id INTEGER PRIMARY KEY, Name VARCHAR(20))");
        Connection().ExecSQL("INSERT INTO NoKey VALUES (1, 'one')");
    }

    void TearDown() override {
        if (!IsSkipped() && !HasFatalFailure())
            ExpectNoLockLeft();
        workstations_.clear();
        EngineTest::TearDown();
    }

    // A connection of another workstation to the same database.
    TMSConnection& Workstation() {
        workstations_.push_back(std::make_unique<TMSConnection>());
        workstations_.back()->SetConnectString(Database().ConnectString());
        workstations_.back()->Open();
        return *workstations_.back();
    }

    std::unique_ptr<TVhMSQuery> Rows(TMSConnection& connection, const QString& table = "LockItem") {
        auto q = std::make_unique<TVhMSQuery>();
        q->SetConnection(&connection);
        q->SetSQL("SELECT * FROM " + table + " ORDER BY Id");
        q->Open();
        return q;
    }

    // Every lock is gone: no holder row, and a fresh connection can edit every row.
    void ExpectNoLockLeft() {
        TMSConnection probe;
        probe.SetConnectString(Database().ConnectString());
        auto rows = Rows(probe);
        for (rows->First(); !rows->Eof(); rows->Next()) {
            EXPECT_NO_THROW(rows->Edit()) << rows->FieldByName("Id")->AsInteger();
            rows->Cancel();
        }
        auto holders = std::make_unique<TMSQuery>();
        holders->SetConnection(&probe);
        holders->SetSQL("SELECT * FROM VhRecordLocks");
        holders->Open();
        EXPECT_EQ(holders->RecordCount(), 0);
    }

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
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    a->Edit();
    EXPECT_FALSE(a->LockTableName().isEmpty());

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
    EXPECT_TRUE(a->LockTableName().isEmpty());
    EXPECT_NO_THROW(b->Edit());
    EXPECT_NE(RefusalOf([&] { a->Edit(); }), "no refusal");
    b->Cancel();
    a->Edit();
    a->Cancel();
    b->Delete();
    EXPECT_EQ(b->FieldByName("UniqueKey")->AsString(), "k2");
}

TEST_P(RecordLocks, DataSetsOfOneConnectionAndRepeatedTakesExcludeEachOther) {
    TMSConnection& shared = Workstation();
    auto first = Rows(shared);
    auto second = Rows(shared);
    first->Edit();
    EXPECT_NE(RefusalOf([&] { second->Edit(); }), "no refusal");
    QString name = first->LockTableName();
    EXPECT_THROW(AcquireRecordLock(first.get(), name, true), EVhDBLockError) << "a second take by the holder";
    first->Cancel();
    EXPECT_NO_THROW(second->Edit());
    second->Post();
}

TEST_P(RecordLocks, IsLockedTellsWithoutLeavingALock) {
    auto a = Rows(Workstation());
    auto b = Rows(Workstation());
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
    EXPECT_FALSE(b->IsLocked());
    a->Cancel();
}

TEST_P(RecordLocks, EmptyAndNullKeysShareOneLockAndLongKeysAreCutInTheHolderRow) {
    auto a = Rows(Workstation());
    auto b = Rows(Workstation());
    ASSERT_TRUE(a->Locate("Id", 3));
    ASSERT_TRUE(b->Locate("Id", 4));
    a->Edit();
    EXPECT_TRUE(a->LockTableName().endsWith(".LockItem.]"));
    EXPECT_NE(RefusalOf([&] { b->Edit(); }), "no refusal");
    a->Cancel();

    ASSERT_TRUE(a->Locate("Id", 5));
    ASSERT_TRUE(b->Locate("Id", 5));
    a->Edit();
    EXPECT_TRUE(a->LockTableName().endsWith(kLongKey + "]"));
    try {
        b->Edit();
        FAIL() << "not refused";
    } catch (const EVhDBLockError& e) {
        EXPECT_EQ(e.UniqueKey, kLongKey.left(22));
        EXPECT_EQ(e.DatabaseName, Connection().Database().left(30));
    }
    a->Cancel();
}

TEST_P(RecordLocks, NothingIsLockedWithoutAKeyFieldOrWithLocksOff) {
    auto a = Rows(Workstation(), "NoKey");
    auto b = Rows(Workstation(), "NoKey");
    a->Edit();
    EXPECT_TRUE(a->LockTableName().isEmpty());
    EXPECT_NO_THROW(b->Edit());
    a->Cancel();
    b->Cancel();

    auto c = Rows(Workstation());
    auto d = Rows(Workstation());
    c->SetRecordLocksCheck(false);
    EXPECT_FALSE(c->RecordLocksMake());
    d->SetRecordLocksMake(false);
    c->Edit();
    EXPECT_TRUE(c->LockTableName().isEmpty());
    EXPECT_NO_THROW(d->Edit());
    c->Cancel();
    d->Cancel();
}

TEST_P(RecordLocks, DeleteTakesAndDropsTheLockAndCloseReleases) {
    auto a = Rows(Workstation());
    a->Delete();
    EXPECT_TRUE(a->LockTableName().isEmpty());
    EXPECT_EQ(a->FieldByName("UniqueKey")->AsString(), "k2");
    a->Edit();
    a->Close();
    EXPECT_TRUE(a->LockTableName().isEmpty());
}

TEST_P(RecordLocks, KilledHolderLeavesNoLockBehind) {
    for (const bool withChild : {false, true}) {
        SCOPED_TRACE(withChild ? "holder started a program" : "holder alone");
        QProcess holder;
        QStringList args{Database().ConnectString(), "k1"};
        if (withChild)
            args << "--spawn-child";
        holder.start(LOCK_HOLDER_PATH, args);
        ASSERT_TRUE(holder.waitForReadyRead(15000)) << holder.readAllStandardError().toStdString();
        ASSERT_TRUE(holder.readLine().startsWith("LOCKED"));

        auto b = Rows(Workstation());
        EXPECT_NE(RefusalOf([&] { b->Edit(); }), "no refusal");
        ::kill(pid_t(holder.processId()), SIGKILL);
        holder.waitForFinished();

        QElapsedTimer clock;
        clock.start();
        QString refusal;
        do {
            refusal = RefusalOf([&] { b->Edit(); });
            if (refusal != "no refusal")
                QThread::msleep(50);
        } while (refusal != "no refusal" && clock.elapsed() < 1000);
        EXPECT_EQ(refusal, "no refusal") << "still locked after " << clock.elapsed() << " ms";
        b->Cancel();
    }
}

INSTANTIATE_ENGINE_TESTS(RecordLocks);

class PgRecordLocks : public RecordLocks {};

TEST_P(PgRecordLocks, TerminatedServerSessionLeavesNoLockBehind) {
    QProcess holder;
    holder.start(LOCK_HOLDER_PATH, {Database().ConnectString(), "k1"});
    ASSERT_TRUE(holder.waitForReadyRead(15000)) << holder.readAllStandardError().toStdString();
    const QString session = QString::fromLatin1(holder.readLine()).section(' ', 1).trimmed();

    auto b = Rows(Workstation());
    EXPECT_NE(RefusalOf([&] { b->Edit(); }), "no refusal");
    Connection().ExecSQL("SELECT pg_terminate_backend(:Pid)", {{"Pid", session.toInt()}});
    QElapsedTimer clock;
    clock.start();
    QString refusal;
    do {
        refusal = RefusalOf([&] { b->Edit(); });
    } while (refusal != "no refusal" && clock.elapsed() < 1000);
    EXPECT_EQ(refusal, "no refusal");
    b->Cancel();
    holder.kill();
    holder.waitForFinished();
}

INSTANTIATE_TEST_SUITE_P(Engines, PgRecordLocks, testing::Values(TestEngine::PostgreSQL), TestEngineName);
