#include "platform/crash/CrashReportDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using crash::TCrashReportDialog;
using crash::TReportOptions;

crash::TErrorInfo LockError() {
    crash::TErrorInfo error;
    error.ClassName = QStringLiteral("EVhDBLockError");
    error.Message = QStringLiteral("The record is locked by another user.");
    return error;
}

TReportOptions StayingOpen() {
    TReportOptions options;
    options.Dialog.AutoCloseSeconds = 0;
    return options;
}

template <typename TWidget>
TWidget* Child(const QDialog& ADialog, const char* AName) {
    return ADialog.findChild<TWidget*>(AName);
}

TEST(CrashReportDialog, ShowsAndTicksTheBoxesAsTheOptionsSay) {
    struct TCase {
        bool Shown;
        bool Checked;
    };
    for (const TCase c : {TCase{true, true}, TCase{true, false}, TCase{false, true}, TCase{false, false}}) {
        SCOPED_TRACE(testing::Message() << "shown " << c.Shown << ", checked " << c.Checked);
        TReportOptions options = StayingOpen();
        options.Dialog.SendBoxShown = options.Dialog.ScreenshotBoxShown = c.Shown;
        options.Dialog.SendBoxChecked = options.Dialog.ScreenshotBoxChecked = c.Checked;
        const TCrashReportDialog dialog(LockError(), options, QStringLiteral("report"), 1);
        for (const char* name : {"chkSend", "chkScreenshot"}) {
            EXPECT_EQ(Child<QCheckBox>(dialog, name)->isVisibleTo(&dialog), c.Shown) << name;
            EXPECT_EQ(Child<QCheckBox>(dialog, name)->isChecked(), c.Checked) << name;
        }
        EXPECT_EQ(dialog.SendChecked(), c.Checked);
        EXPECT_EQ(dialog.ScreenshotChecked(), c.Checked);
    }
}

TEST(CrashReportDialog, TellsTheErrorAndShowsTheReportBehindTheDetailsButton) {
    TReportOptions options = StayingOpen();
    const QString report = QStringLiteral("Application\n-----------\nName: chargecfg\n");
    TCrashReportDialog dialog(LockError(), options, report, 1);
    dialog.show();
    EXPECT_EQ(Child<QLabel>(dialog, "lblMessage")->text(), "The record is locked by another user.");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QPushButton* details = Child<QPushButton>(dialog, "btnDetails");
    QPlainTextEdit* text = Child<QPlainTextEdit>(dialog, "txtDetails");
    EXPECT_FALSE(text->isVisible());
    details->click();
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->toPlainText(), report);
    EXPECT_TRUE(text->isReadOnly());
    details->click();
    EXPECT_FALSE(text->isVisible());

    options.Dialog.DetailsButton = false;
    const TCrashReportDialog plain(LockError(), options, report, 1);
    EXPECT_FALSE(Child<QPushButton>(plain, "btnDetails")->isVisibleTo(&plain));
}

TEST(CrashReportDialog, TheTerminateButtonShowsFromTheConfiguredErrorOn) {
    TReportOptions options = StayingOpen();
    options.Dialog.TerminateButtonFromError = 2;
    for (const int number : {1, 2, 3}) {
        const TCrashReportDialog dialog(LockError(), options, {}, number);
        EXPECT_EQ(Child<QPushButton>(dialog, "btnTerminate")->isVisibleTo(&dialog), number >= 2) << number;
    }
    options.Dialog.TerminateButtonFromError = 0;
    const TCrashReportDialog never(LockError(), options, {}, 5);
    EXPECT_FALSE(Child<QPushButton>(never, "btnTerminate")->isVisibleTo(&never));
}

TEST(CrashReportDialog, ClosesByItselfAfterItsTimeWithTheDefaultAction) {
    TReportOptions options;
    options.Dialog.AutoCloseSeconds = 1;
    TCrashReportDialog dialog(LockError(), options, {}, 1);
    EXPECT_EQ(Child<QLabel>(dialog, "lblCountdown")->text(), "This window closes by itself in 1 second and sends the report.");
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    EXPECT_TRUE(finished.wait(10000));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.SendChecked());
}

TEST(CrashReportDialog, TheCountdownStopsOnceTheUserStartsToAnswer) {
    TReportOptions options;
    options.Dialog.AutoCloseSeconds = 1;
    TCrashReportDialog dialog(LockError(), options, {}, 1);
    dialog.show();
    QTest::keyClicks(Child<QPlainTextEdit>(dialog, "edtSteps"), "I pressed Save");
    EXPECT_EQ(dialog.SecondsLeft(), 0);
    EXPECT_FALSE(Child<QLabel>(dialog, "lblCountdown")->isVisible());
    QSignalSpy finished(&dialog, &QDialog::finished);
    EXPECT_FALSE(finished.wait(1200));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.StepsToReproduce(), "I pressed Save");
}

// A site that sends nothing: no send box, and the dialog says where the report stays.
TEST(CrashReportDialog, WithoutSendingItTellsWhereTheReportIsKept) {
    TReportOptions options;
    options.Dialog.AutoCloseSeconds = 30;
    options.Dialog.SendBoxShown = options.Dialog.SendBoxChecked = false;
    options.KeepFolder = QStringLiteral("/site/log");
    const TCrashReportDialog dialog(LockError(), options, {}, 1);
    EXPECT_FALSE(Child<QCheckBox>(dialog, "chkSend")->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.SendChecked());
    EXPECT_EQ(Child<QLabel>(dialog, "lblHint")->text(),
              "A report of this error is kept in /site/log; this site sends no error reports. It tells about the "
              "program, this computer and what went wrong; no password is included.");
    EXPECT_EQ(Child<QLabel>(dialog, "lblCountdown")->text(),
              "This window closes by itself in 30 seconds and keeps the report.");
}

TEST(CrashReportDialog, TheCountdownSaysWhatClosingDoesAsTheSendBoxStands) {
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked);
        TReportOptions options;
        options.Dialog.AutoCloseSeconds = 30;
        options.Dialog.SendBoxChecked = checked;
        const TCrashReportDialog dialog(LockError(), options, {}, 1);
        EXPECT_EQ(Child<QLabel>(dialog, "lblCountdown")->text(),
                  checked ? "This window closes by itself in 30 seconds and sends the report."
                          : "This window closes by itself in 30 seconds and keeps the report.");
    }
}

// The report is wide and long: with its details open the window still fits the
// screen's free area, and the report scrolls inside it.
TEST(CrashReportDialog, WithItsDetailsOpenTheWindowStaysOnTheScreen) {
    TCrashReportDialog dialog(LockError(), StayingOpen(), QString(200, u'x') + QString(300, u'\n'), 1);
    dialog.show();
    Child<QPushButton>(dialog, "btnDetails")->click();
    ASSERT_TRUE(dialog.DetailsShown());
    const QRect room = dialog.screen()->availableGeometry();
    EXPECT_TRUE(room.contains(dialog.frameGeometry())) << room.width() << "x" << room.height();
    EXPECT_GE(dialog.width(), qMin(760, room.width()) - 20);
}

} // namespace
