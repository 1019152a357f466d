/*
 * Tests the modal dialog helpers in TDialogs, and the two ways a test answers them. WhenModalOpens
 * gets the real QMessageBox or QDialog and closes it by hand. TDialogScript records each message
 * and answers it from a queue of results or actions. A modal window that no test answers fails the
 * test without aborting it, and is closed as cancelled or rejected. Every dialog is given a title
 * bar with a close button and no minimise button. Scripts nest, with the innermost taking the
 * messages until it is destroyed.
 */
#include "platform/ui/Dialogs.h"

#include "support/ModalGuard.h"

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Each case maps a type and a set of buttons to a caption, a default button, the button clicked
// and the expected result. For example, Yes|No|Cancel keeps Yes as the default, and clicking
// Cancel returns mrCancel.
TEST(Dialogs, MessageBoxShowsStandardCaptionDefaultButtonAndReturnsTheChoice) {
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton click;
        TModalResult result;
    };
    const Case cases[] = {
        {mtConfirmation, mbYes | mbNo, "Confirm", QMessageBox::Yes, QMessageBox::No, mrNo},
        {mtConfirmation, mbYes | mbNo | mbCancel, "Confirm", QMessageBox::Yes, QMessageBox::Cancel, mrCancel},
        {mtError, mbOK, "Error", QMessageBox::Ok, QMessageBox::Ok, mrOk},
        {mtWarning, mbOK | mbCancel, "Warning", QMessageBox::Ok, QMessageBox::Ok, mrOk},
        {mtInformation, mbOK, "Information", QMessageBox::Ok, QMessageBox::Ok, mrOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QString caption, text;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        WhenModalOpens([&](QWidget& modal) {
            auto& box = dynamic_cast<QMessageBox&>(modal);
            caption = box.windowTitle();
            text = box.text();
            defaultButton = box.standardButton(box.defaultButton());
            // Clicking inside the handler closes the box, which lets MessageDlg return its result.
            box.button(c.click)->click();
        });
        EXPECT_EQ(TDialogs::MessageDlg("Delete this charge?", c.type, c.buttons), c.result);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(text, "Delete this charge?");
        EXPECT_EQ(defaultButton, c.defaultButton);
    }
}

TEST(Dialogs, EveryDialogHasATitleWithAClosingButtonAndNoMinimisingOne) {
    // Masking with these hints and CustomizeWindowHint keeps only the title-bar buttons. The
    // expected set is a close button alone.
    const Qt::WindowFlags buttons =
        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    const Qt::WindowFlags closing = Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint;

    Qt::WindowFlags box;
    WhenModalOpens([&](QWidget& modal) {
        box = modal.windowFlags();
        static_cast<QMessageBox&>(modal).button(QMessageBox::Ok)->click();
    });
    TDialogs::MessageDlg("Saved.", mtInformation, mbOK);
    EXPECT_EQ(box & (buttons | Qt::CustomizeWindowHint), closing);

    QDialog plain;
    QDialog maximisable;
    maximisable.setWindowFlag(Qt::WindowMaximizeButtonHint);
    // A plain dialog gets only the close button. One that asked for maximise keeps it alongside.
    for (QDialog* dialog : {&plain, &maximisable}) {
        Qt::WindowFlags shown;
        WhenModalOpens([&](QWidget& modal) {
            shown = modal.windowFlags();
            static_cast<QDialog&>(modal).accept();
        });
        TDialogs::ShowModal(*dialog);
        EXPECT_EQ(shown & (buttons | Qt::CustomizeWindowHint),
                  dialog == &plain ? closing : closing | Qt::WindowMaximizeButtonHint);
    }

    // A window without any button named is given every one by some window managers.
    QWidget timed(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    const TDialogScript script;
    // The active script stops ShowTimed's message from needing an answer. Only the flags are
    // checked afterwards.
    TDialogs::ShowTimed(timed, "Wrong password.", 5);
    // The stay-on-top hint the widget was created with must survive, next to the close button.
    EXPECT_EQ(timed.windowFlags() & (buttons | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
              closing | Qt::WindowStaysOnTopHint);
}

TEST(Dialogs, ShowModalReturnsTheDialogsResult) {
    QDialog dialog;
    // The arbitrary code 5 passed to done() must come back unchanged from ShowModal.
    WhenModalOpens([](QWidget& modal) { static_cast<QDialog&>(modal).done(5); });
    EXPECT_EQ(TDialogs::ShowModal(dialog), 5);
}

TEST(Dialogs, AModalWindowNoTestAnswersFailsTheTestAtOnce) {
    TModalResult answer = mrNone;
    // An unanswered box fails the test with its caption and text in the message, and returns
    // mrCancel.
    EXPECT_NONFATAL_FAILURE(answer = TDialogs::MessageDlg("Delete this charge?", mtConfirmation, mbYes | mbNo),
                            "A modal window opened that the test does not answer: \"Confirm\": Delete this charge?");
    EXPECT_EQ(answer, mrCancel);

    QDialog dialog;
    dialog.setWindowTitle("Lookup");
    int result = -1;
    // An unanswered dialog is named by its title, returns Rejected and is hidden again.
    EXPECT_NONFATAL_FAILURE(result = TDialogs::ShowModal(dialog),
                            "A modal window opened that the test does not answer: \"Lookup\"");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(DialogScript, RecordsMessagesAndAnswersFromTheQueue) {
    TDialogScript script;
    script.Answer(mrNo).Answer(mrYes);
    EXPECT_EQ(TDialogs::MessageDlg("First?", mtConfirmation, mbYes | mbNo), mrNo);
    EXPECT_EQ(TDialogs::MessageDlg("Saved", mtInformation, mbOK), mrYes); // the queue comes first
    EXPECT_EQ(TDialogs::MessageDlg("Failed", mtError, mbOK), mrOk);      // a lone button needs no answer
    ASSERT_EQ(script.Messages().size(), 3);
    EXPECT_EQ(script.Messages()[0].Type, mtConfirmation);
    EXPECT_EQ(script.Messages()[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(script.Texts(), (QStringList{"First?", "Saved", "Failed"}));
    // Both queued answers were used, so nothing is left pending.
    EXPECT_EQ(script.Pending(), 0);
}

TEST(DialogScript, UnscriptedChoiceThrows) {
    TDialogScript script;
    // With an empty queue, a box offering a choice throws logic_error, and so does ShowModal with
    // no action queued. The message is still recorded before the throw.
    EXPECT_THROW(TDialogs::MessageDlg("Exit?", mtConfirmation, mbYes | mbNo), std::logic_error);
    QDialog dialog;
    EXPECT_THROW(TDialogs::ShowModal(dialog), std::logic_error);
    EXPECT_EQ(script.Texts(), QStringList{"Exit?"});
}

TEST(DialogScript, ModalDialogIsShownAndHandedToTheAction) {
    TDialogScript script;
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("edtName");
    // Actions are used in order, one for each ShowModal. The first fills the edit and accepts the
    // dialog.
    script.OnShowModal([](QDialog& d) {
        EXPECT_TRUE(d.isVisible());
        d.findChild<QLineEdit*>("edtName")->setText("ADMIN");
        d.accept();
    });
    script.OnShowModal([](QDialog&) {}); // leaves the dialog open
    EXPECT_EQ(TDialogs::ShowModal(dialog), QDialog::Accepted);
    EXPECT_EQ(edit->text(), "ADMIN");
    // The second action leaves the dialog open, so ShowModal ends it as Rejected and hides it.
    EXPECT_EQ(TDialogs::ShowModal(dialog), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

// A dialog whose layout grows it is centred over the window that asked at the size
// it shows at, not at the size it had before.
TEST(Dialogs, ADialogIsCentredOverTheAskingWindowAtItsLaidOutSize) {
    QWidget owner;
    owner.setGeometry(100, 80, 500, 400);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QDialog dialog(&owner);
    auto* layout = new QVBoxLayout(&dialog);
    auto* content = new QWidget(&dialog);
    content->setMinimumSize(300, 200);
    layout->addWidget(content);
    // The dialog is made 100x100, smaller than its layout's 300x200 minimum, so it grows when
    // shown.
    dialog.resize(100, 100);
    TDialogScript script;
    QRect shown;
    script.OnShowModal([&](QDialog& ADialog) {
        shown = ADialog.geometry();
        ADialog.accept();
    });
    TDialogs::ShowModal(dialog);
    EXPECT_GE(shown.width(), 300);
    // Within the few pixels of the owner's window frame.
    EXPECT_LE((shown.center() - owner.frameGeometry().center()).manhattanLength(), 6)
        << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
}

TEST(DialogScript, InnerScriptHandsBackToTheOuterOne) {
    TDialogScript outer;
    {
        TDialogScript inner;
        // Messages shown while the inner script is alive go to it alone, so the outer script
        // records only "outer".
        TDialogs::MessageDlg("inner", mtError, mbOK);
    }
    TDialogs::MessageDlg("outer", mtError, mbOK);
    EXPECT_EQ(outer.Texts(), QStringList{"outer"});
}

} // namespace
