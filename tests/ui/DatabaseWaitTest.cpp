// The wait window over a long wait for a database, driven as an engine
// drives it: a wait that begins, goes on in slices, and ends.

#include "platform/dac/Engines_p.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/Dialogs.h"
#include "support/ChildWidget.h"
#include "support/EngineSiteTest.h"
#include "support/ModalGuard.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

using DacEngines::TWaiting;

// With no override cursor set, the shape counts as the normal arrow.
Qt::CursorShape CurrentCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

QString Text(const QWidget& AWindow, const char* ALabel) {
    return Child<QLabel>(AWindow, ALabel)->text();
}

class DatabaseWait : public testing::Test {
protected:
    // The asking window is shown and made active first, because the wait window is expected to
    // take it as its parent.
    void SetUp() override {
        ShowDatabaseWaits();
        asking_.setWindowTitle("Asking");
        asking_.resize(600, 400);
        asking_.show();
        asking_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&asking_));
    }
    // Resets both engine hooks to empty functions, so a later test starts without them.
    void TearDown() override {
        SetDacWaitHook({});
        SetDacSettledHook({});
    }

    // Goes on with the wait, as an engine does between looks at the server,
    // until AUntil holds or a generous deadline passes; true when the wait
    // was asked to stop before AUntil held.
    static bool GoOnUntil(TWaiting& AWaiting, const std::function<bool()>& AUntil) {
        // Polls at most 30 seconds, sleeping one engine slice between calls to GoOn. A stop
        // reported at the same moment AUntil becomes true counts as false.
        const QDeadlineTimer deadline(30000);
        while (!AUntil() && !deadline.hasExpired()) {
            if (AWaiting.GoOn() && !AUntil())
                return true;
            QThread::msleep(DacEngines::kSliceMsecs);
        }
        return false;
    }

    // Finds the wait window as the active modal widget. The result is null when there is none or
    // it is of another type.
    static TfrmDatabaseWait* Shown() { return qobject_cast<TfrmDatabaseWait*>(QApplication::activeModalWidget()); }

    QWidget asking_;
};

TEST_F(DatabaseWait, AfterASecondTheWindowShowsOverTheAskingWindowAndItsCancelStopsTheWait) {
    QElapsedTimer clock;
    clock.start();
    qint64 shownAt = -1;
    QPointer<TfrmDatabaseWait> window;
    QStringList texts;  // the window's texts when shown, and once Cancel is clicked
    // Runs when the wait window appears. It records the texts, clicks Cancel, and checks that the
    // label changes and the button is disabled.
    WhenModalShows([&](QWidget& AWindow) {
        shownAt = clock.elapsed();
        window = qobject_cast<TfrmDatabaseWait*>(&AWindow);
        texts << AWindow.windowTitle() << Text(AWindow, "lblWaiting") << Text(AWindow, "lblElapsed");
        EXPECT_EQ(AWindow.parentWidget(), &asking_);
        EXPECT_EQ(AWindow.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(CurrentCursor(), Qt::BusyCursor);
        QPushButton* cancel = AWindow.findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        cancel->click();
        texts << Text(AWindow, "lblWaiting");
        EXPECT_FALSE(cancel->isEnabled());
    });
    // Held in an optional, so the wait can be ended partway through the test with reset().
    std::optional<TWaiting> waiting(std::in_place);
    // Before the window appears, only the wait cursor is shown. While it is up, the cursor is
    // expected to be the busy cursor.
    EXPECT_EQ(CurrentCursor(), Qt::WaitCursor);
    // GoOnUntil gives false because the window appeared before any stop was asked. The next GoOn
    // then reports the Cancel clicked inside the handler.
    EXPECT_FALSE(GoOnUntil(*waiting, [&] { return shownAt >= 0; }));
    EXPECT_GE(shownAt, 1000);
    EXPECT_TRUE(waiting->GoOn());
    EXPECT_EQ(texts, (QStringList{"Please Wait", "Waiting for the database\u2026", "1 second", "Cancelling\u2026"}));
    EXPECT_TRUE(window);

    // The window stays until the wait has ended, and the cursor comes back.
    waiting.reset();
    // The QPointer becomes null once the window is deleted, which shows the window closes when the
    // wait ends.
    EXPECT_FALSE(window);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DatabaseWait, TheWindowCountsTheSecondsAndAWaitWithinTheWaitKeepsIt) {
    WhenModalShows([](QWidget&) {});
    std::optional<TWaiting> outer(std::in_place);
    // No handler answers here, so the test finds the window itself through Shown().
    GoOnUntil(*outer, [] { return Shown() != nullptr; });
    const QPointer<TfrmDatabaseWait> window = Shown();
    ASSERT_TRUE(window);
    // Goes on until the elapsed label reads "2 seconds", checking that the count moves on past "1
    // second".
    GoOnUntil(*outer, [&] { return Text(*window, "lblElapsed") == "2 seconds"; });
    EXPECT_EQ(Text(*window, "lblElapsed"), "2 seconds");
    {
        // A nested wait that begins and ends must not close the outer wait's window.
        TWaiting inner;
        inner.GoOn();
    }
    EXPECT_TRUE(window);
    EXPECT_EQ(Shown(), window);
    outer.reset();
    EXPECT_FALSE(window);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DatabaseWait, AShortWaitShowsOnlyTheHourglass) {
    {
        TWaiting waiting;
        // An immediate GoOn is not asked to stop, and no window appears. Only the wait cursor
        // shows, and it is gone once the wait ends.
        EXPECT_FALSE(waiting.GoOn());
        EXPECT_EQ(CurrentCursor(), Qt::WaitCursor);
        EXPECT_EQ(Shown(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DatabaseWait, AChangeFoundDoneAfterAllIsToldInAMessage) {
    TDialogScript script;
    // TellDacSettled must show its text in an information box with OK as the only button.
    TellDacSettled("The database server answered late, but your change was saved.");
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Type, mtInformation);
    EXPECT_EQ(script.Messages()[0].Text, "The database server answered late, but your change was saved.");
    EXPECT_EQ(script.Messages()[0].Buttons, TMsgDlgButtons(mbOK));
}

}  // namespace
