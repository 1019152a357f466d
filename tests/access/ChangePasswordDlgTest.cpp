/*
 * Drives the change-password dialog through scripted modal shows, once per database engine,
 * through the access fixture. The first test calls ShowChangePasswordDialog for three message and
 * old-password combinations and checks, from inside the OnShowModal callback, the title, visible
 * panels, first focus, masking, upper-casing and layout. It then closes the dialog with Escape, so
 * every call returns false. The second test expects an Exception for an unknown user before any
 * window opens, and no module left in dtmAccess afterwards.
 */
#include "AccessFixture.h"
#include "support/ChildWidget.h"
#include "support/LayoutChecks.h"

#include "access/fmChangePasswordDlg.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <utility>

namespace {

using ChangePasswordWindow = AccessModuleTest;

TEST_P(ChangePasswordWindow, ShowsTheMessageTheUserAndTheRowsAsAsked) {
    struct Case {
        const char* Message;
        bool RequireOld;
        const char* FirstFocus;
    };
    // An empty message hides the message panel. Asking for the old password puts first focus on
    // its box; otherwise focus starts on the new password.
    const Case cases[] = {
        {"Your password has expired and must be changed.", false, "edtNewPassword"},
        {"", false, "edtNewPassword"},
        {"Fish & chips", true, "edtOldPassword"},
    };
    // The module is created before the loop so the last check can confirm that the dialog used it
    // and left it in dtmAccess.
    Access();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        TDialogScript script;
        script.OnShowModal([&](QDialog& ADialog) {
            EXPECT_EQ(ADialog.windowTitle(), "Change Password");
            // *c.Message != 0 is true for any non-empty text, so only the empty case expects the
            // panel hidden.
            EXPECT_EQ(Child<QFrame>(ADialog, "pnlMessage")->isVisible(), *c.Message != 0);
            EXPECT_EQ(Child<QLabel>(ADialog, "lblMessage")->text(), c.Message);
            EXPECT_EQ(Child<QFrame>(ADialog, "pnlOldPassword")->isVisible(), c.RequireOld);
            // The name is passed as "o'neil" and must appear upper-cased and read-only.
            EXPECT_EQ(Child<QLineEdit>(ADialog, "edtUserName")->text(), "O'NEIL");
            EXPECT_TRUE(Child<QLineEdit>(ADialog, "edtUserName")->isReadOnly());
            EXPECT_EQ(ADialog.focusWidget(), Child<QLineEdit>(ADialog, c.FirstFocus));
            for (const char* box : {"edtOldPassword", "edtNewPassword", "edtConfirmNewPassword"})
                EXPECT_EQ(Child<QLineEdit>(ADialog, box)->echoMode(), QLineEdit::Password) << box;
            // Whatever the desktop's font, every row shown shows whole, its label beside its box.
            QList<const char*> controls{
                "lblUserName",           "edtUserName",           "lblNewPassword", "edtNewPassword",
                "lblConfirmNewPassword", "edtConfirmNewPassword", "btnOK",          "btnCancel"};
            // Rows that are hidden are left out of the layout check, because only shown controls
            // must lie whole in the window.
            if (c.RequireOld)
                controls << "lblOldPassword"
                         << "edtOldPassword";
            if (*c.Message != 0)
                controls << "lblMessage";
            ExpectLaidOutWhole(ADialog, controls);
            for (const auto& [label, box] :
                 {std::pair{"lblUserName", "edtUserName"}, std::pair{"lblNewPassword", "edtNewPassword"},
                  std::pair{"lblConfirmNewPassword", "edtConfirmNewPassword"}})
                ExpectLabelBeside(ADialog, label, box);
            // Lower-case "typed" must arrive as "TYPED", so the password boxes upper-case what is
            // typed.
            QTest::keyClicks(Child<QLineEdit>(ADialog, "edtNewPassword"), "typed");
            EXPECT_EQ(Child<QLineEdit>(ADialog, "edtNewPassword")->text(), "TYPED");
            QTest::keyClick(Child<QLineEdit>(ADialog, "edtNewPassword"), Qt::Key_Escape);
            // Escape closes the dialog as a cancel, which is why the call below returns false.
            EXPECT_FALSE(ADialog.isVisible());
        });
        EXPECT_FALSE(ShowChangePasswordDialog("o'neil", c.RequireOld, QString::fromUtf8(c.Message)));
        // Zero pending actions proves the callback ran, and no message boxes may have appeared.
        EXPECT_EQ(script.Pending(), 0);
        EXPECT_TRUE(script.Messages().isEmpty());
    }
    EXPECT_EQ(dtmAccess, &Access());
}

TEST_P(ChangePasswordWindow, AnUnknownUserIsAnErrorBeforeTheWindowShows) {
    struct Case {
        const char* Name;
        const char* Message;
    };
    // The expected message has the name upper-cased with each single quote doubled, e.g. x'
    // becomes X''. An empty name still produces a message.
    const Case cases[] = {
        {"nobody", "User 'NOBODY' does not exist."},
        {"x' OR '1'='1", "User 'X'' OR ''1''=''1' does not exist."},
        {"", "User '' does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDialogScript script;
        try {
            ShowChangePasswordDialog(QString::fromUtf8(c.Name), false, QString());
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), QString::fromUtf8(c.Message));
        }
        // The error comes before any window and leaves no module behind.
        EXPECT_EQ(dtmAccess, nullptr);
    }
}

INSTANTIATE_ENGINE_TESTS(ChangePasswordWindow);

} // namespace
