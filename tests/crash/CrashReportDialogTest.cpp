#include "platform/crash/CrashReportDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using crash::TCrashReportDialog;
using crash::TDialogOptions;

crash::TErrorInfo LockError() {
    crash::TErrorInfo error;
    error.ClassName = QStringLiteral("EVhDBLockError");
    error.Message = QStringLiteral("The record is locked by another user.");
    return error;
}

TDialogOptions StayingOpen() {
    TDialogOptions options;
    options.AutoCloseSeconds = 0;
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
        TDialogOptions options = StayingOpen();
        options.SendBoxShown = options.ScreenshotBoxShown = c.Shown;
        options.SendBoxChecked = options.ScreenshotBoxChecked = c.Checked;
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
    TDialogOptions options = StayingOpen();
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

    options.DetailsButton = false;
    const TCrashReportDialog plain(LockError(), options, report, 1);
    EXPECT_FALSE(Child<QPushButton>(plain, "btnDetails")->isVisibleTo(&plain));
}

TEST(CrashReportDialog, TheTerminateButtonShowsFromTheConfiguredErrorOn) {
    TDialogOptions options = StayingOpen();
    options.TerminateButtonFromError = 2;
    for (const int number : {1, 2, 3}) {
        const TCrashReportDialog dialog(LockError(), options, {}, number);
        EXPECT_EQ(Child<QPushButton>(dialog, "btnTerminate")->isVisibleTo(&dialog), number >= 2) << number;
    }
    options.TerminateButtonFromError = 0;
    const TCrashReportDialog never(LockError(), options, {}, 5);
    EXPECT_FALSE(Child<QPushButton>(never, "btnTerminate")->isVisibleTo(&never));
}

TEST(CrashReportDialog, ClosesByItselfAfterItsTimeWithTheDefaultAction) {
    TDialogOptions options;
    options.AutoCloseSeconds = 1;
    TCrashReportDialog dialog(LockError(), options, {}, 1);
    EXPECT_EQ(Child<QLabel>(dialog, "lblCountdown")->text(), "This window closes by itself in 1 second.");
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    EXPECT_TRUE(finished.wait(10000));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.SendChecked());
}

TEST(CrashReportDialog, TheCountdownStopsOnceTheUserStartsToAnswer) {
    TDialogOptions options;
    options.AutoCloseSeconds = 1;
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

} // namespace
