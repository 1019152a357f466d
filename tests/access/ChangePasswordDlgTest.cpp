#include "AccessFixture.h"
#include "support/ChildWidget.h"

#include "access/fmChangePasswordDlg.h"
#include "platform/core/Errors.h"
#include "platform/ui/Dialogs.h"
#include "stdlib/_stdlib.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using ChangePasswordWindow = AccessModuleTest;

TEST_P(ChangePasswordWindow, ShowsTheMessageTheUserAndTheRowsAsAsked) {
    struct Case {
        const char* Message;
        bool RequireOld;
        const char* FirstFocus;
    };
    const Case cases[] = {
        {"Your password has expired and must be changed.", false, "edtNewPassword"},
        {"", false, "edtNewPassword"},
        {"Fish & chips", true, "edtOldPassword"},
    };
    Access();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        TDialogScript script;
        script.OnShowModal([&](QDialog& ADialog) {
            EXPECT_EQ(ADialog.windowTitle(), "Change Password");
            EXPECT_EQ(Child<QFrame>(ADialog, "pnlMessage")->isVisible(), *c.Message != 0);
            EXPECT_EQ(Child<QLabel>(ADialog, "lblMessage")->text(), c.Message);
            EXPECT_EQ(Child<QFrame>(ADialog, "pnlOldPassword")->isVisible(), c.RequireOld);
            EXPECT_EQ(Child<QLineEdit>(ADialog, "edtUserName")->text(), "O'NEIL");
            EXPECT_TRUE(Child<QLineEdit>(ADialog, "edtUserName")->isReadOnly());
            EXPECT_EQ(ADialog.focusWidget(), Child<QLineEdit>(ADialog, c.FirstFocus));
            for (const char* box : {"edtOldPassword", "edtNewPassword", "edtConfirmNewPassword"}) {
                auto* edit = Child<QLineEdit>(ADialog, box);
                EXPECT_EQ(edit->geometry().size(), QSize(200, 21));
                EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            }
            const int shift = Child<QLineEdit>(ADialog, "edtNewPassword")->x() - 136;
            EXPECT_GE(shift, 0);
            EXPECT_EQ(Child<QPushButton>(ADialog, "btnOK")->geometry(), QRect(160 + shift, 8, 81, 25));
            EXPECT_EQ(Child<QPushButton>(ADialog, "btnCancel")->geometry(), QRect(256 + shift, 8, 81, 25));
            for (const char* label : {"lblUserName", "lblOldPassword", "lblNewPassword", "lblConfirmNewPassword"}) {
                auto* text = Child<QLabel>(ADialog, label);
                EXPECT_GE(text->width(), text->sizeHint().width()) << label;
                EXPECT_LT(text->geometry().right(), 136 + shift) << label;
            }
            QTest::keyClicks(Child<QLineEdit>(ADialog, "edtNewPassword"), "typed");
            EXPECT_EQ(Child<QLineEdit>(ADialog, "edtNewPassword")->text(), "TYPED");
            QTest::keyClick(Child<QLineEdit>(ADialog, "edtNewPassword"), Qt::Key_Escape);
            EXPECT_FALSE(ADialog.isVisible());
        });
        EXPECT_FALSE(ShowChangePasswordDialog("o'neil", c.RequireOld, QString::fromUtf8(c.Message)));
        EXPECT_EQ(script.Pending(), 0);
        EXPECT_TRUE(script.Messages().isEmpty());
    }
    EXPECT_EQ(dtmAccess, &Access());
}

TEST_P(ChangePasswordWindow, AnUnknownUserIsAnErrorBeforeTheWindowShows) {
    for (const char* name : {"nobody", "x' OR '1'='1", ""}) {
        SCOPED_TRACE(name);
        TDialogScript script;
        try {
            ShowChangePasswordDialog(QString::fromUtf8(name), false, QString());
            ADD_FAILURE() << "no error";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), "User " + QuotedStr(QString::fromUtf8(name).toUpper()) + " does not exist.");
        }
        EXPECT_EQ(dtmAccess, nullptr);
    }
}

INSTANTIATE_ENGINE_TESTS(ChangePasswordWindow);

} // namespace
