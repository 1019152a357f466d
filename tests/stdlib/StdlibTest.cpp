/*
 * Tests the text helpers and ShowTimedMessage. The helper cases are worked examples: out-of-range
 * counts give the whole text or an empty one. ReportNumberPrefix is checked case by case against
 * the expected agency prefix. ShowTimedMessage runs twice. Under a TDialogScript the script only
 * records the call. Without one, the real modal window is inspected from a timer that runs inside
 * its own event loop, while a paint counter watches its label.
 */
#include "stdlib/_stdlib.h"

#include "platform/ui/Dialogs.h"
#include "support/ModalGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

// LeftStr clamps its count: 5 on "ab" gives all of "ab", and -1 gives nothing. Spaces(-2) is empty
// as well. QuotedStr doubles each inner quote and wraps the result in quotes, so "" becomes two
// quotes.
TEST(Stdlib, TextHelpers) {
    // Every space goes, the inner ones too: " 316. 193 .0001 " keeps only its digits and dots.
    EXPECT_EQ(RemoveSpaces(" 316. 193 .0001 "), "316.193.0001");
    EXPECT_EQ(LeftStr("abcdef", 3), "abc");
    EXPECT_EQ(LeftStr("ab", 5), "ab");
    EXPECT_EQ(LeftStr("ab", -1), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(-2), "");
    EXPECT_EQ(UpperCaseText(QStringLiteral("clerk \u00e9 1")), QStringLiteral("CLERK \u00c9 1"));
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuotedStr(""), "''");
}

TEST(Stdlib, ReportNumberPrefixIsTheAgencyBeforeTheFirstDigit) {
    struct Case {
        const char* Number;
        const char* Prefix;
    };
    // The expected prefix is what precedes the first digit, if it has one to four characters,
    // letters or not ("tpd-", "'; "). Five characters ("TPDXY15"), a leading digit ("15TPD") or no
    // digit at all ("TPD", "") give an empty prefix.
    const Case cases[] = {{"TPD15", "TPD"},  {"TPDX15", "TPDX"}, {"TPDXY15", ""}, {"15TPD", ""},
                          {"T1", "T"},       {"", ""},           {"TPD", ""},     {"tpd-9", "tpd-"},
                          {"'; 1", "'; "}};
    for (const Case& c : cases) {
        // Names the report number in a failure, since all cases share one expectation.
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(ReportNumberPrefix(QString::fromUtf8(c.Number)), c.Prefix);
    }
}

TEST(Stdlib, TimedMessageShowsItsTextForTheGivenTime) {
    // While the script lives, the message is recorded in it. The loop at the end expects no
    // top-level window named "TimedMessage".
    TDialogScript script;
    ShowTimedMessage("Invalid Login Attempt", "Invalid user name or password.", 5);
    ASSERT_EQ(script.TimedMessages().size(), 1);
    EXPECT_EQ(script.TimedMessages()[0].Caption, "Invalid Login Attempt");
    EXPECT_EQ(script.TimedMessages()[0].Text, "Invalid user name or password.");
    EXPECT_EQ(script.TimedMessages()[0].Seconds, 5);
    for (const QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->objectName(), "TimedMessage");
}

namespace {

// Counts the paint events of the timed window's label, as the display asks for them.
class TLabelPaints : public QObject {
public:
    // A filter on the application sees the events of every object, so the label is counted
    // wherever it sits. The destructor removes the filter, so it does not outlive the test.
    TLabelPaints() { qApp->installEventFilter(this); }
    ~TLabelPaints() override { qApp->removeEventFilter(this); }
    int Count() const { return FCount; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Paint && AWatched->objectName() == u"lblMessage")
            ++FCount;
        // Hands the event on, so counting never stops a paint.
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    int FCount = 0;
};

// Null once the window has been closed and is no longer a top-level widget.
QWidget* TimedWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == u"TimedMessage")
            return window;
    return nullptr;
}

} // namespace

// Without a script the real window shows: modal, its text drawn while the time
// runs, and the program's timers go on meanwhile.
TEST(Stdlib, TimedMessageIsDrawnAndModalWhileItsTimeRuns) {
    TLabelPaints paints;
    bool looked = false;
    bool visible = false;
    bool modal = false;
    int paintsWhileShown = 0;
    QString caption;
    QString shownText;
    // Looks at the window 500 ms after it opens, well inside its 2 seconds. The timer firing at
    // all shows that timers keep running during the modal wait.
    WhenModalOpens([&](QWidget& AWindow) {
        QTimer::singleShot(500, &AWindow, [&] {
            looked = true;
            visible = AWindow.isVisible();
            modal = QApplication::activeModalWidget() == &AWindow && AWindow.objectName() == u"TimedMessage";
            caption = AWindow.windowTitle();
            if (const auto* label = AWindow.findChild<QLabel*>(QStringLiteral("lblMessage")))
                shownText = label->text();
            paintsWhileShown = paints.Count();
        });
    });
    QElapsedTimer shown;
    shown.start();
    ShowTimedMessage("Invalid Login Attempt", "The user name or password is incorrect.", 2);
    // The call returns only after the window's time has run out, so at least 2000 ms have passed.
    EXPECT_GE(shown.elapsed(), 2000);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(modal);
    EXPECT_EQ(caption, "Invalid Login Attempt");
    EXPECT_EQ(shownText, "The user name or password is incorrect.");
    EXPECT_GT(paintsWhileShown, 0);
    // Once the call returns, the window must be gone and nothing modal left open.
    EXPECT_EQ(TimedWindow(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
