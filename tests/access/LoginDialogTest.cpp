/*
 * Exercises the login dialog on its own. Each test queues one scripted action, calls
 * ShowLoginDialog through RunLoginDialog and reads the result and the three written-back values
 * from a TLogin. Widget states are captured inside the action, because the dialog is closed by the
 * time the call returns. The tests cover upper-casing, Enter moving from the name to the password
 * and then logging in, the change-request box, four ways of closing without logging in, layout
 * with and without the change-request row, and a second call starting empty.
 */
#include "access/fmLoginDialog.h"
#include "support/ChildWidget.h"
#include "support/LayoutChecks.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Holds ShowLoginDialog's return value and the name, password and change request it writes back
// through its reference parameters.
struct TLogin {
    bool Pressed = false;
    QString UserName;
    QString Password;
    bool RequestChange = false;
};

// Shows the login dialog once and lets AAction work it.
TLogin RunLoginDialog(const std::function<void(QDialog&)>& AAction, bool AAllowChangePassword = true) {
    TDialogScript script;
    script.OnShowModal(AAction);
    TLogin login;
    // The references are read even when the dialog is cancelled, and the cancel test expects them
    // filled with what was typed.
    login.Pressed = ShowLoginDialog(QStringLiteral("Charge Configuration"), AAllowChangePassword, login.UserName,
                                    login.Password, login.RequestChange);
    // Zero pending actions confirms the dialog was shown and consumed AAction.
    EXPECT_EQ(script.Pending(), 0);
    return login;
}

TEST(LoginDialog, TypedTextIsUpperCaseAndEnterMovesOnThenLogsIn) {
    QString caption;
    bool stillOpenAfterFirstEnter = false;
    QWidget* focusAfterFirstEnter = nullptr;
    QLineEdit* password = nullptr;
    // The lambda captures by reference so the values seen inside the dialog survive after it
    // closes.
    const TLogin login = RunLoginDialog([&](QDialog& ADialog) {
        caption = ADialog.windowTitle();
        auto* name = Child<QLineEdit>(ADialog, "edtUserName");
        password = Child<QLineEdit>(ADialog, "edtPassword");
        EXPECT_EQ(ADialog.focusWidget(), name);
        // Punctuation passes through unchanged apart from case: "jsmith o'neil;--" must come back
        // as "JSMITH O'NEIL;--".
        QTest::keyClicks(name, "jsmith o'neil;--");
        QTest::keyClick(name, Qt::Key_Return);
        // The first Return must not close the dialog; it only moves focus to the password box.
        stillOpenAfterFirstEnter = ADialog.isVisible();
        focusAfterFirstEnter = ADialog.focusWidget();
        QTest::keyClicks(password, "s3cret");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // The keypad Enter key logs in just as Return would.
        QTest::keyClick(password, Qt::Key_Enter);
    });
    // The dialog's title is the given caption with a fixed prefix.
    EXPECT_EQ(caption, "Brisvale Login: Charge Configuration");
    EXPECT_TRUE(stillOpenAfterFirstEnter);
    EXPECT_EQ(focusAfterFirstEnter, password);
    EXPECT_TRUE(login.Pressed);
    EXPECT_EQ(login.UserName, "JSMITH O'NEIL;--");
    EXPECT_EQ(login.Password, "S3CRET");
    EXPECT_FALSE(login.RequestChange);
}

TEST(LoginDialog, EnterOnTheTickedBoxLogsInWithTheChangeRequest) {
    const TLogin login = RunLoginDialog([](QDialog& ADialog) {
        QTest::keyClicks(Child<QLineEdit>(ADialog, "edtUserName"), "jsmith");
        auto* box = Child<QCheckBox>(ADialog, "ckRequestChangePassword");
        box->setFocus();
        // Space ticks the box; Return while the box has focus still logs in and carries the tick
        // as RequestChange.
        QTest::keyClick(box, Qt::Key_Space);
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_TRUE(login.Pressed);
    EXPECT_TRUE(login.RequestChange);
    EXPECT_EQ(login.UserName, "JSMITH");
}

TEST(LoginDialog, EscapeOrCancelReturnsFalseWithWhatWasTyped) {
    struct Case {
        const char* Name;
        std::function<void(QDialog&)> Close;
    };
    // Escape in either box, the Cancel button and closing the window must each return false.
    const Case cases[] = {
        {"Esc in the user name", [](QDialog& D) { QTest::keyClick(Child<QLineEdit>(D, "edtUserName"), Qt::Key_Escape); }},
        {"Esc in the password", [](QDialog& D) { QTest::keyClick(Child<QLineEdit>(D, "edtPassword"), Qt::Key_Escape); }},
        {"Cancel", [](QDialog& D) { Child<QPushButton>(D, "btnCancel")->click(); }},
        {"window closed", [](QDialog& D) { D.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool closed = false;
        const TLogin login = RunLoginDialog([&](QDialog& ADialog) {
            QTest::keyClicks(Child<QLineEdit>(ADialog, "edtUserName"), "ab");
            QTest::keyClicks(Child<QLineEdit>(ADialog, "edtPassword"), "cd");
            c.Close(ADialog);
            closed = !ADialog.isVisible();
        });
        EXPECT_TRUE(closed);
        EXPECT_FALSE(login.Pressed);
        // Text typed before a cancel is still written back, upper-cased.
        EXPECT_EQ(login.UserName, "AB");
        EXPECT_EQ(login.Password, "CD");
    }
}

// Whatever the desktop's font, every control shows whole in the window, the
// labels beside their boxes; without the change request row the window is shorter.
TEST(LoginDialog, LayoutWithAndWithoutTheChangeRequestRow) {
    QList<int> heights;
    // Allowed comes first, so heights[0] is the window with the row and heights[1] is the window
    // without it.
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        const TLogin login = RunLoginDialog(
            [&](QDialog& ADialog) {
                EXPECT_EQ(Child<QFrame>(ADialog, "pnlRequestChangePassword")->isVisible(), allow);
                QList<const char*> controls{"lblUserName", "edtUserName", "lblPassword", "edtPassword",
                                            "imgVarnholt", "btnLogin",    "btnCancel"};
                if (allow)
                    controls << "ckRequestChangePassword";
                ExpectLaidOutWhole(ADialog, controls);
                ExpectLabelBeside(ADialog, "lblUserName", "edtUserName");
                ExpectLabelBeside(ADialog, "lblPassword", "edtPassword");
                EXPECT_EQ(Child<QPushButton>(ADialog, "btnLogin")->text(), "&Login");
                // The check box is looked up even when its row is hidden, so it must exist in both
                // cases.
                EXPECT_EQ(Child<QCheckBox>(ADialog, "ckRequestChangePassword")->text(), "&Change password after login");
                heights << ADialog.height();
                // Space goes to the box in both cases; RequestChange is expected true only when
                // the row is allowed.
                QTest::keyClick(Child<QCheckBox>(ADialog, "ckRequestChangePassword"), Qt::Key_Space);
                Child<QPushButton>(ADialog, "btnLogin")->click();
            },
            allow);
        EXPECT_TRUE(login.Pressed);
        EXPECT_EQ(login.RequestChange, allow);
    }
    ASSERT_EQ(heights.size(), 2);
    // Hiding the row must make the window shorter.
    EXPECT_LT(heights[1], heights[0]);
}

TEST(LoginDialog, EachCallShowsAFreshDialog) {
    RunLoginDialog([](QDialog& ADialog) {
        QTest::keyClicks(Child<QLineEdit>(ADialog, "edtUserName"), "first");
        Child<QPushButton>(ADialog, "btnLogin")->click();
    });
    // The "unread" start value tells a callback that never ran apart from one that saw empty
    // boxes.
    QString shown = QStringLiteral("unread");
    RunLoginDialog([&](QDialog& ADialog) {
        shown = Child<QLineEdit>(ADialog, "edtUserName")->text() + Child<QLineEdit>(ADialog, "edtPassword")->text();
        ADialog.reject();
    });
    // Nothing typed in the first dialog may show in the second.
    EXPECT_EQ(shown, "");
}

} // namespace
