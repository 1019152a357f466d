// Writes whose answer does not come: a server session stopped while the
// statement waits in it (PostgreSQL), and a file whose write lock another
// connection holds (SQLite). What the user is told must be what the database holds.

#include "db/VhMSAccess.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engine.h"
#include "support/EngineSiteTest.h"
#include "support/StalledSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

enum class TWrite { Insert, Update, Delete };

const char* WriteName(TWrite AWrite) {
    switch (AWrite) {
    case TWrite::Insert: return "insert";
    case TWrite::Update: return "update";
    case TWrite::Delete: return "delete";
    }
    return "?";
}

// Two charges; each case starts from them again.
class StalledWrite : public EngineTest {
protected:
    void SetUpDatabase() override {
        Connection().Options()->SetReconnectDelay(20);
        admin_ = Connect();
    }

    void TearDown() override {
        SetDacWaitHook({});
        SetDacSettledHook({});
        admin_.reset();
        EngineTest::TearDown();
    }

    void ResetCharges() {
        admin_->ExecSQL("DELETE FROM FSS_AFIS");
        admin_->ExecSQL("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, FSDESC) VALUES ('K1', '316.193', 'DUI'), "
                        "('K2', '790.01', 'WEAPON')");
    }

    // The charges with the write begun: the values typed, nothing sent yet. A
    // delete takes no record lock, whose own statements would meet the stalled
    // database first. The table is described before, as by any earlier edit.
    std::unique_ptr<TVhMSQuery> BeginWrite(TWrite AWrite) {
        auto charges = std::make_unique<TVhMSQuery>();
        charges->SetConnection(&Connection());
        charges->SetSQL("SELECT * FROM FSS_AFIS ORDER BY FSN");
        charges->SetRecordLocksMake(AWrite != TWrite::Delete);
        charges->Open();
        Connection().TableInfo("FSS_AFIS");
        switch (AWrite) {
        case TWrite::Insert:
            charges->Append();
            charges->FieldByName("UNIQUEKEY")->SetAsString("K3");
            charges->FieldByName("FSN")->SetAsString("999.99");
            charges->FieldByName("FSDESC")->SetAsString("NEW ONE");
            break;
        case TWrite::Update:
            charges->Locate("UNIQUEKEY", "K1");
            charges->Edit();
            charges->FieldByName("FSDESC")->SetAsString("TYPED");
            break;
        case TWrite::Delete:
            charges->Locate("UNIQUEKEY", "K2");
            break;
        }
        return charges;
    }

    static void FinishWrite(TVhMSQuery& ACharges, TWrite AWrite) {
        if (AWrite == TWrite::Delete)
            ACharges.Delete();
        else
            ACharges.Post();
    }

    // The charges as another workstation reads them, "key=description" in key order.
    QStringList Stored() {
        TMSQuery query;
        query.SetConnection(admin_.get());
        query.SetSQL("SELECT UNIQUEKEY, FSDESC FROM FSS_AFIS ORDER BY UNIQUEKEY");
        query.Open();
        QStringList rows;
        for (; !query.Eof(); query.Next())
            rows << query.Fields(0)->AsString() + "=" + query.Fields(1)->AsString();
        return rows;
    }

    static QStringList Done(TWrite AWrite) {
        switch (AWrite) {
        case TWrite::Insert: return {"K1=DUI", "K2=WEAPON", "K3=NEW ONE"};
        case TWrite::Update: return {"K1=TYPED", "K2=WEAPON"};
        case TWrite::Delete: return {"K1=DUI"};
        }
        return {};
    }

    int HistoryRows() {
        TMSQuery query;
        query.SetConnection(admin_.get());
        query.SetSQL("SELECT COUNT(*) FROM ChargeHistory");
        query.Open();
        return query.Fields(0)->AsInteger();
    }

    // The dataset after the write was done: the row added with the key the
    // database gave it, the row edited, or the row gone.
    static void ExpectDone(TVhMSQuery& ACharges, TWrite AWrite) {
        EXPECT_EQ(ACharges.State(), dsBrowse);
        switch (AWrite) {
        case TWrite::Insert:
            EXPECT_EQ(ACharges.FieldByName("FSDESC")->AsString(), "NEW ONE");
            EXPECT_GT(ACharges.FieldByName("ChargeNum")->AsInteger(), 0);
            break;
        case TWrite::Update:
            EXPECT_EQ(ACharges.FieldByName("FSDESC")->AsString(), "TYPED");
            break;
        case TWrite::Delete:
            EXPECT_EQ(ACharges.RecordCount(), 1);
            break;
        }
    }

    // The write as the dataset still holds it when it was not done: the row
    // being added or edited with the typed values, or the row to delete.
    static void ExpectKept(TVhMSQuery& ACharges, TWrite AWrite) {
        switch (AWrite) {
        case TWrite::Insert:
            EXPECT_EQ(ACharges.State(), dsInsert);
            EXPECT_EQ(ACharges.FieldByName("FSDESC")->AsString(), "NEW ONE");
            break;
        case TWrite::Update:
            EXPECT_EQ(ACharges.State(), dsEdit);
            EXPECT_EQ(ACharges.FieldByName("FSDESC")->AsString(), "TYPED");
            break;
        case TWrite::Delete:
            EXPECT_EQ(ACharges.RecordCount(), 2);
            EXPECT_EQ(ACharges.FieldByName("UNIQUEKEY")->AsString(), "K2");
            break;
        }
    }

    std::unique_ptr<TMSConnection> admin_;  // another workstation
};

const QString kNotSaved = QStringLiteral("Your change was not saved. Your values are still in the window; save again.");
const QString kNotDeleted = QStringLiteral("The record was not deleted.");
const QString kTimedOut = QStringLiteral(
    "The database server did not answer within 1 second. The connection was dropped; try again: the program "
    "connects anew.");
const QString kCancelled = QStringLiteral(
    "The wait for the database server was cancelled. The connection was dropped; try again: the program connects "
    "anew.");

// The server process of the test's session is stopped before the write is sent.
class StalledServerWrite : public StalledWrite {};

TEST_P(StalledServerWrite, WhatTheUserIsToldOfAWriteWithoutAnswerIsWhatTheDatabaseHolds) {
    struct Case {
        TWrite Write;
        TStallFate Fate;
        bool UserCancels;  // the user stops the wait long before the command timeout
        QString Told;      // the sentence of a write done after all, or the error's message
    };
    const QString saved = QStringLiteral("The database server answered late, but your change was saved.");
    const QString unknown = QStringLiteral(
        "Whether your change was saved is not known: the database server cannot be asked now. Your values are "
        "still in the window; save again once it answers.\n\nThe database server has not yet ended the session "
        "whose answer was lost. Try again in a moment.\n\nserver process <pid>");
    const Case cases[] = {
        {TWrite::Update, TStallFate::Ended, false, kNotSaved + "\n\n" + kTimedOut},
        {TWrite::Update, TStallFate::DoesIt, false, saved},
        {TWrite::Update, TStallFate::Ended, true, kNotSaved + "\n\n" + kCancelled},
        {TWrite::Update, TStallFate::StaysStopped, false, unknown},
        {TWrite::Insert, TStallFate::Ended, false, kNotSaved + "\n\n" + kTimedOut},
        {TWrite::Insert, TStallFate::DoesIt, false, saved},
        {TWrite::Delete, TStallFate::Ended, false, kNotDeleted + "\n\n" + kTimedOut},
        {TWrite::Delete, TStallFate::DoesIt, true, "The database server answered late, but the record was deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, fate %2, user cancels: %3")
                         .arg(WriteName(c.Write))
                         .arg(int(c.Fate))
                         .arg(c.UserCancels)
                         .toStdString());
        ResetCharges();
        const QStringList before = Stored();
        const int history = HistoryRows();
        Connection().Options()->SetCommandTimeout(c.UserCancels ? 120000 : 1000);
        const std::unique_ptr<TVhMSQuery> charges = BeginWrite(c.Write);
        const qint64 pid = SessionProcess(Connection());
        if (!RequireLocalBackend(pid, Connection().Database()))
            return;
        const bool done = c.Fate == TStallFate::DoesIt;
        const QString told = QString(c.Told).replace("<pid>", QString::number(pid));

        QStringList settled;
        SetDacSettledHook([&settled](const QString& ASentence) { settled.append(ASentence); });
        QString error;
        QElapsedTimer clock;
        {
            TStalledSession stalled(*admin_, pid, c.Fate, c.UserCancels);
            ASSERT_TRUE(stalled.Stopped());
            clock.start();
            try {
                FinishWrite(*charges, c.Write);
            } catch (const EDacConnectionLost& e) {
                error = e.Message();
            }
            EXPECT_EQ(Stored(), done ? Done(c.Write) : before);
            EXPECT_TRUE(stalled.Resume());
        }
        SetDacSettledHook({});
        // Well before the command timeout when the user cancels.
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_EQ(error, done ? QString() : told);
        EXPECT_EQ(settled, done ? QStringList{told} : QStringList{});
        EXPECT_EQ(Stored(), done ? Done(c.Write) : before);
        EXPECT_EQ(HistoryRows(), history + (done ? 1 : 0));
        if (done) {
            ExpectDone(*charges, c.Write);
        } else {
            ExpectKept(*charges, c.Write);
            FinishWrite(*charges, c.Write);  // done when tried again
            EXPECT_EQ(Stored(), Done(c.Write));
        }
        // The stopped session's record lock has gone with it.
        if (c.Write == TWrite::Update) {
            TVhMSQuery other;
            other.SetConnection(admin_.get());
            other.SetSQL("SELECT * FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'");
            other.Open();
            EXPECT_NO_THROW(other.Edit());
            other.Cancel();
        }
    }
}

TEST_P(StalledServerWrite, ASaveWhoseSessionTheServerEndsMeanwhileIsToldNotSaved) {
    ResetCharges();
    const QStringList before = Stored();
    Connection().Options()->SetDefaultLockTimeout(-1);
    const std::unique_ptr<TVhMSQuery> charges = BeginWrite(TWrite::Update);
    const qint64 pid = SessionProcess(Connection());
    // The save waits for another workstation's lock on the row; meanwhile the server ends its session.
    admin_->StartTransaction();
    admin_->ExecSQL("SELECT * FROM FSS_AFIS WHERE UNIQUEKEY = 'K1' FOR UPDATE");
    auto server = Connect();
    bool ended = false;
    SetDacWaitHook([&](TDacWait AStep) {
        if (AStep == TDacWait::GoesOn && !ended) {
            ended = true;
            server->Engine()->FirstRow("SELECT pg_terminate_backend($1)", {pid});
        }
        return false;
    });
    QString error;
    try {
        charges->Post();
    } catch (const EDacConnectionLost& e) {
        error = e.Message();
    }
    SetDacWaitHook({});
    admin_->Rollback();
    EXPECT_TRUE(ended);
    // The server's own words follow, with where it was (which row) in a line of their own.
    EXPECT_EQ(error.section("\n\n", 0, 1),
              kNotSaved + "\n\nThe connection to the database server was lost. Try again: the program connects anew.");
    EXPECT_EQ(error.section("\n\n", 2).section('\n', 0, 0),
              "FATAL:  terminating connection due to administrator command");
    ExpectKept(*charges, TWrite::Update);
    EXPECT_EQ(Stored(), before);
    charges->Post();
    EXPECT_EQ(Stored(), Done(TWrite::Update));
}

INSTANTIATE_TEST_SUITE_P(Pg, StalledServerWrite, testing::Values(TestEngine::PostgreSQL), TestEngineName);

// Another connection holds the file's write lock past the wait, or until the
// user stops the wait: the write is not done and says so, as SQLite knows.
class LockedFileWrite : public StalledWrite {};

TEST_P(LockedFileWrite, AWriteHeldUpByAnotherConnectionsLockIsNotDoneAndKeepsTheValues) {
    const QString locked =
        QStringLiteral("database is locked\n\nDatabase file: \"%1\"")
            .arg(QDir::toNativeSeparators(ConnectionStringValue(Database().ConnectString(), "Data Source")));
    struct Case {
        TWrite Write;
        bool UserCancels;  // otherwise the lock timeout passes
        QString Told;
    };
    const Case cases[] = {
        {TWrite::Update, false, locked},
        {TWrite::Update, true, "The wait for the database was cancelled; nothing was saved."},
        {TWrite::Insert, false, locked},
        {TWrite::Delete, true, "The wait for the database was cancelled; nothing was saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, user cancels: %2").arg(WriteName(c.Write)).arg(c.UserCancels).toStdString());
        ResetCharges();
        const QStringList before = Stored();
        Connection().Options()->SetDefaultLockTimeout(c.UserCancels ? -1 : 400);
        const std::unique_ptr<TVhMSQuery> charges = BeginWrite(c.Write);
        admin_->StartTransaction();  // takes the file's write lock
        QList<TDacWait> steps;
        SetDacWaitHook([&](TDacWait AStep) {
            if (steps.isEmpty() || steps.back() != AStep)
                steps.append(AStep);
            return c.UserCancels && AStep == TDacWait::GoesOn;
        });
        QString error;
        try {
            FinishWrite(*charges, c.Write);
        } catch (const EDatabaseError& e) {
            error = e.Message();
        }
        SetDacWaitHook({});
        admin_->Rollback();

        EXPECT_EQ(error, c.Told);
        EXPECT_EQ(steps, (QList<TDacWait>{TDacWait::Begins, TDacWait::GoesOn, TDacWait::Ends}));
        ExpectKept(*charges, c.Write);
        EXPECT_EQ(Stored(), before);
        FinishWrite(*charges, c.Write);
        EXPECT_EQ(Stored(), Done(c.Write));
    }
}

INSTANTIATE_TEST_SUITE_P(File, LockedFileWrite, testing::Values(TestEngine::SQLite), TestEngineName);

}  // namespace
