/*
 * Tests of the crash reporter inside the running program: the order of handlers and refusal by a
 * handler, what goes to the error box instead of a report, and how repeats are suppressed. They
 * also cover the terminate button, whether reports are deleted or kept after sending, the steps
 * and screenshot in a report, the progress dialog, errors from other threads, and the offer of
 * kept reports at the next start. Each test throws through one site, scripts the modal dialogs
 * with TDialogScript, and checks the archive bytes the fixture's sender collected.
 */
#include "CrashReporterFixture.h"

#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressDialog>
#include <QThread>

#include <thread>

namespace crashtest {

// Throws from one place, so that repeats of one error come from one site.
[[gnu::noinline]] void ThrowDatabaseErrorWith(const QString& AMessage) { throw EDatabaseError(AMessage); }

} // namespace crashtest

namespace {

using crash::TErrorInfo;
using crash::TReportOptions;

// Every call throws from ThrowDatabaseErrorWith, so equal messages give equal errors for the
// repeat check; the result is ProcessException's answer, which is false for a refused or repeated
// error in these tests.
bool ReportThrow(crash::TCrashReporter& AReporter, const QString& AMessage) {
    try {
        crashtest::ThrowDatabaseErrorWith(AMessage);
    } catch (const std::exception& error) {
        return AReporter.ProcessException(error);
    }
    return false;
}

// Sets the application's error reporter for one test.
class TInstalled {
public:
    // Installs on construction and uninstalls on destruction, so a test that stops at a failed
    // ASSERT still unhooks the reporter before later tests.
    explicit TInstalled(crash::TCrashReporter& AReporter) : FReporter(AReporter) { FReporter.Install(); }
    ~TInstalled() { FReporter.Uninstall(); }

private:
    crash::TCrashReporter& FReporter;
};

// The handler placed with true runs before the one placed with false even though it was added
// later; it clears AHandle, yet the other handler still runs, and the refusal leaves no report, no
// error count and no kept file.
TEST_F(CrashReporterFixture, NotifyHandlersRunInTheirPlacedOrderAndOneMayRefuse) {
    QStringList order;
    const auto named = [&order](const QString& AName, bool ARefuse) {
        return [&order, AName, ARefuse](const TErrorInfo& AError, TReportOptions&, bool& AHandle) {
            order << AName + QLatin1Char(':') + AError.ClassName;
            if (ARefuse)
                AHandle = false;
        };
    };
    FReporter.AddNotifyHandler(named("last", false), false);
    FReporter.AddNotifyHandler(named("first", true), true);
    TDialogScript script; // no dialog may show
    EXPECT_FALSE(ReportThrow(FReporter, "refused"));
    EXPECT_EQ(order, QStringList({"first:EDatabaseError", "last:EDatabaseError"}));
    EXPECT_EQ(FReporter.ErrorCount(), 0);
    EXPECT_TRUE(KeptFiles().isEmpty());
}

// True puts a handler at the front and false at the end: B, then A placed before it, then C after
// it, gives A, B, C.
TEST_F(CrashReporterFixture, CustomDataHandlersFillTheLinesInTheirPlacedOrder) {
    FReporter.AddCustomDataHandler([](QStringList& ALines) { ALines << "B=2"; }, false);
    FReporter.AddCustomDataHandler([](QStringList& ALines) { ALines << "A=1"; }, true);
    FReporter.AddCustomDataHandler([](QStringList& ALines) { ALines << "C=3"; }, false);
    EXPECT_EQ(FReporter.CustomDataLines(), QStringList({"A=1", "B=2", "C=3"}));
}

// An accepted error shows the report dialog, with the message in lblMessage, and is sent without
// any error box. A refused error goes only to the error box, and EAbort produces neither a report
// nor a box.
TEST_F(CrashReporterFixture, AnErrorReachingTheErrorHandlingIsReportedAndARefusedOneShowsTheErrorBox) {
    bool refuse = false;
    FReporter.AddNotifyHandler([&refuse](const TErrorInfo&, TReportOptions&, bool& AHandle) { AHandle = !refuse; },
                               true);
    FReporter.AddCustomDataHandler([](QStringList& ALines) { ALines << "VHUserName=UNKNOWN"; }, true);
    const TInstalled installed(FReporter);
    TDialogScript script;
    QString shownMessage;
    script.OnShowModal([&shownMessage](QDialog& ADialog) {
        shownMessage = ADialog.findChild<QLabel*>("lblMessage")->text();
        ADialog.accept();
    });
    RunGuarded([] { throw Exception(QStringLiteral("Reported error")); });
    EXPECT_EQ(shownMessage, "Reported error");
    EXPECT_EQ(script.Pending(), 0);
    ASSERT_EQ(FSent.size(), 1);
    // The sent report pads its labels to a fixed column, so the match includes that exact spacing.
    EXPECT_TRUE(FSent[0].contains("Message:                Reported error\n"));
    EXPECT_TRUE(FSent[0].contains("  VHUserName=UNKNOWN\n"));
    // No message box follows a successful send; if one appears, its texts are printed with the
    // failure.
    EXPECT_TRUE(script.Texts().isEmpty()) << script.Texts().join('|').toStdString();

    refuse = true;
    RunGuarded([] { throw Exception(QStringLiteral("Refused error")); });
    EXPECT_EQ(script.Texts(), QStringList({"Refused error"}));
    EXPECT_EQ(FSent.size(), 1);

    RunGuarded([] { throw EAbort(); });
    EXPECT_EQ(script.Texts(), QStringList({"Refused error"}));
}

// The sender's reason is one sentence that names where it tried; the message adds where the report stays.
TEST_F(CrashReporterFixture, AFailedSendingTellsItsReasonOnceAndWhereTheReportIsKept) {
    const QString reason = QStringLiteral("The error report could not be sent to reports.agency.example port 80: "
                                          "Could not resolve host: reports.agency.example.");
    FSendResult = {false, reason};
    TDialogScript script;
    script.OnShowModal([](QDialog& ADialog) { ADialog.accept(); });
    EXPECT_TRUE(ReportThrow(FReporter, "Unsent"));
    // A single text in total means the reason is not shown a second time; the folder appears with
    // native separators.
    EXPECT_EQ(script.Texts(), QStringList{reason + "\nIt is kept in " + QDir::toNativeSeparators(FDir.path()) +
                                          " and will be offered for sending at the next start."});
    EXPECT_EQ(KeptFiles().size(), 1);
}

// A sender that had to leave something out (a login over plain HTTP) says so after sending.
TEST_F(CrashReporterFixture, WhatASentReportWentWithoutIsShownAsAWarning) {
    const QString notice = QStringLiteral("The error report was sent to reports.agency.example port 80 without its "
                                          "login: HTTP offers no encryption, so the login was not sent.");
    // The third member of TSendResult is the notice that is shown as a warning after a successful
    // send.
    FSendResult = {true, {}, notice};
    {
        TDialogScript script;
        script.OnShowModal([](QDialog& ADialog) { ADialog.accept(); });
        EXPECT_TRUE(ReportThrow(FReporter, "Sent without login"));
        ASSERT_EQ(script.Messages().size(), 1);
        EXPECT_EQ(script.Messages()[0].Type, mtWarning);
        EXPECT_EQ(script.Messages()[0].Text, notice);
        EXPECT_EQ(KeptFiles().size(), 0);
    }
    // A fake kept report, answered with mrYes, checks that the notice also follows a send started
    // by OfferKeptReports; Messages()[0] there is the offer's own question.
    FDir.write("chargecfg_1.zip", "kept");
    TDialogScript script;
    script.Answer(mrYes);
    FReporter.OfferKeptReports(FReporter.CurrentOptions());
    ASSERT_EQ(script.Messages().size(), 2);
    EXPECT_EQ(script.Messages()[1].Type, mtWarning);
    EXPECT_EQ(script.Messages()[1].Text, notice);
}

// Two dialogs are scripted and Pending() ends at 0, so exactly two dialogs show. The second
// "Twice" comes from the same site with the same message, so it returns false with no dialog and
// no send. "Once" from that site counts as a new error.
TEST_F(CrashReporterFixture, ARepeatOfAnErrorIsNotReportedAgainButLeftToTheErrorBox) {
    TDialogScript script;
    script.OnShowModal([](QDialog& ADialog) { ADialog.accept(); });
    script.OnShowModal([](QDialog& ADialog) { ADialog.accept(); });
    EXPECT_TRUE(ReportThrow(FReporter, "Twice"));
    EXPECT_FALSE(ReportThrow(FReporter, "Twice"));
    // Another message from the same place is another error.
    EXPECT_TRUE(ReportThrow(FReporter, "Once"));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(FSent.size(), 2);
    EXPECT_EQ(FReporter.ErrorCount(), 2);
}

TEST_F(CrashReporterFixture, TheTerminateButtonShowsFromTheSecondErrorAndEndsTheProgramAfterTheReport) {
    TDialogScript script;
    // Each flag starts at the opposite of its expected value, so a dialog that never shows fails
    // the check.
    bool firstHasTerminate = true;
    bool secondHasTerminate = false;
    script.OnShowModal([&](QDialog& ADialog) {
        firstHasTerminate = Button(ADialog, "btnTerminate")->isVisibleTo(&ADialog);
        ADialog.accept();
    });
    script.OnShowModal([&](QDialog& ADialog) {
        QPushButton* terminate = Button(ADialog, "btnTerminate");
        secondHasTerminate = terminate->isVisibleTo(&ADialog);
        terminate->click();
    });
    EXPECT_TRUE(ReportThrow(FReporter, "First"));
    EXPECT_FALSE(firstHasTerminate);
    EXPECT_EQ(FExitCode, 0);
    // Clicking btnTerminate on the second dialog still sends that report, and the terminate hook
    // receives EXIT_FAILURE instead of the process ending.
    EXPECT_TRUE(ReportThrow(FReporter, "Second"));
    EXPECT_TRUE(secondHasTerminate);
    EXPECT_EQ(FExitCode, EXIT_FAILURE);
    ASSERT_EQ(FSent.size(), 2);
    EXPECT_TRUE(FSent[1].contains("Message:                Second\n"));
}

// One delivery scenario: the send method, whether chkSend is ticked, and the sender's outcome,
// then the expected send count, whether a file is kept, and the type of the single message shown
// when it is.
struct TDeliveryCase {
    const char* Name;
    crash::TSendKind Kind;
    bool SendTicked;
    bool SendOk;
    int Sent;
    bool Kept;
    TMsgDlgType MessageType;
};

TEST_F(CrashReporterFixture, AReportIsDeletedOnceSentAndOtherwiseKeptAndTheUserToldWhere) {
    // Only a sent report is removed. A failed send gives an mtError message, while an unticked box
    // or TSendKind::None keeps the report with an mtInformation message. In "method none" the
    // sender is never called, even with the box ticked.
    const TDeliveryCase cases[] = {
        {"sent", crash::TSendKind::Http, true, true, 1, false, mtInformation},
        {"failed", crash::TSendKind::Http, true, false, 1, true, mtError},
        {"unticked", crash::TSendKind::Http, false, true, 0, true, mtInformation},
        {"method none", crash::TSendKind::None, true, true, 0, true, mtInformation},
    };
    crash::TSendKind kind = crash::TSendKind::Http;
    // The handler reads kind through a reference when each report is made, so every case's report
    // uses that case's kind.
    FReporter.AddNotifyHandler(
        [&kind](const TErrorInfo&, TReportOptions& AOptions, bool&) { AOptions.Send.Kind = kind; }, false);
    const QString folder = QDir::toNativeSeparators(FDir.path());
    for (const TDeliveryCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with an empty folder and no collected archives, so the counts belong to
        // that case alone.
        RemoveKeptFiles();
        FSent.clear();
        kind = c.Kind;
        FSendResult = {c.SendOk, c.SendOk ? QString() : QStringLiteral("The receiver 127.0.0.1:9 did not answer.")};
        TDialogScript script;
        script.OnShowModal([&c](QDialog& ADialog) {
            ADialog.findChild<QCheckBox*>("chkSend")->setChecked(c.SendTicked);
            ADialog.accept();
        });
        EXPECT_TRUE(ReportThrow(FReporter, QString::fromLatin1(c.Name)));
        EXPECT_EQ(FSent.size(), c.Sent);
        EXPECT_EQ(KeptFiles().size(), c.Kept ? 1 : 0);
        const QList<TDialogScript::TMessage> expected =
            c.Kept ? QList<TDialogScript::TMessage>{{c.MessageType, {}, mbOK}} : QList<TDialogScript::TMessage>{};
        ASSERT_EQ(script.Messages().size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(script.Messages()[i].Type, expected[i].Type);
            // Every message about a kept report names the folder with native separators.
            EXPECT_TRUE(script.Messages()[i].Text.contains(folder)) << script.Messages()[i].Text.toStdString();
        }
    }
}

// The typed steps appear under a heading with each line indented by two spaces, and the active
// window is named by class and title. screenshot.png is an entry only when chkScreenshot is
// ticked, and its data starts with the PNG signature.
TEST_F(CrashReporterFixture, TheReportHoldsTheStepsTypedAndTheScreenshotWhenTicked) {
    QWidget window;
    window.setWindowTitle("Charges");
    window.resize(200, 100);
    window.show();
    // The reporter takes the active window both for the window line and for the screenshot.
    QApplication::setActiveWindow(&window);
    for (const bool attach : {true, false}) {
        SCOPED_TRACE(attach);
        FSent.clear();
        TDialogScript script;
        script.OnShowModal([attach](QDialog& ADialog) {
            ADialog.findChild<QPlainTextEdit*>("edtSteps")->setPlainText("Opened the charge list\nPressed F5");
            ADialog.findChild<QCheckBox*>("chkScreenshot")->setChecked(attach);
            ADialog.accept();
        });
        EXPECT_TRUE(ReportThrow(FReporter, attach ? "With picture" : "Without picture"));
        ASSERT_EQ(FSent.size(), 1);
        EXPECT_TRUE(FSent[0].contains("Steps to reproduce\n------------------\n  Opened the charge list\n  Pressed F5\n"));
        EXPECT_TRUE(FSent[0].contains("Window:                 QWidget \"Charges\"\n"));
        EXPECT_EQ(FSent[0].contains("== screenshot.png ==\n\x89PNG"), attach);
    }
}

// A reporter process (a fatal signal's) has no window to take: no box offers a screenshot.
TEST_F(CrashReporterFixture, WithoutAWindowToTakeNoScreenshotIsOffered) {
    QApplication::setActiveWindow(nullptr);
    TDialogScript script;
    bool offered = true;
    bool ticked = true;
    script.OnShowModal([&](QDialog& ADialog) {
        offered = ADialog.findChild<QCheckBox*>("chkScreenshot")->isVisibleTo(&ADialog);
        ticked = ADialog.findChild<QCheckBox*>("chkScreenshot")->isChecked();
        ADialog.accept();
    });
    EXPECT_TRUE(ReportThrow(FReporter, "No window"));
    // Without an active window the screenshot box is both hidden and unticked, and no screenshot
    // entry is written to the archive.
    EXPECT_FALSE(offered);
    EXPECT_FALSE(ticked);
    ASSERT_EQ(FSent.size(), 1);
    EXPECT_FALSE(FSent[0].contains("== screenshot.png =="));
}

// TakeScreenshot returns PNG bytes of the active window, at the size QWidget::grab gives, and
// empty bytes when no window is active.
TEST(CrashScreenshot, IsOfTheActiveWindowOnlyAndNothingWithoutOne) {
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(crash::TakeScreenshot(true).isEmpty());
    QWidget window;
    window.resize(120, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(crash::TakeScreenshot(true), "PNG"));
    EXPECT_EQ(picture.size(), window.grab().size());
}

// The replacement sender counts visible QProgressDialog windows while it runs and returns
// AProgress(5, 10)'s answer as its success. A false answer would fail the send and keep a file,
// which the empty KeptFiles check rules out.
TEST_F(CrashReporterFixture, TheSendingShowsAProgressDialog) {
    FShowProgress = true;
    int progressShown = 0;
    FReporter.SetSender(
        [&progressShown](const crash::TSendSettings&, const QString&, const crash::TSendProgress& AProgress) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog*>(widget) && widget->isVisible())
                    ++progressShown;
            return crash::TSendResult{AProgress(5, 10), {}};
        });
    TDialogScript script;
    script.OnShowModal([](QDialog& ADialog) { ADialog.accept(); });
    EXPECT_TRUE(ReportThrow(FReporter, "Progress"));
    EXPECT_EQ(progressShown, 1);
    EXPECT_TRUE(KeptFiles().isEmpty());
}

// ProcessError called on a worker thread returns true, but nothing is shown or sent before the
// join. The dialog runs on the user interface thread once it processes events, and only then is
// the hang report written and sent.
TEST_F(CrashReporterFixture, AnErrorFromAnotherThreadIsReportedOnTheUserInterfaceThread) {
    TDialogScript script;
    QThread* shownOn = nullptr;
    script.OnShowModal([&shownOn](QDialog& ADialog) {
        shownOn = QThread::currentThread();
        ADialog.accept();
    });
    TErrorInfo hang;
    hang.Kind = TErrorInfo::TKind::Hang;
    hang.ClassName = QStringLiteral("Hang");
    hang.Message = QStringLiteral("The program did not respond for 60 seconds.");
    bool taken = false;
    std::thread watcher([&] { taken = FReporter.ProcessError(hang); });
    watcher.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(FSent.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(shownOn, qApp->thread());
    ASSERT_EQ(FSent.size(), 1);
    EXPECT_TRUE(FSent[0].contains("Kind:                   the user interface stopped responding\n"));
}

// Two fake kept reports are offered. Answering mrNo sends nothing and leaves both files. Answering
// mrYes sends both in name order and removes only the one that was sent. The closing message
// counts the failures, quotes the sender's reason and names the folder.
TEST_F(CrashReporterFixture, KeptReportsAreOfferedAtTheNextStartAndOnlyTheSentOnesRemoved) {
    FDir.write("chargecfg_1.zip", "first");
    FDir.write("chargecfg_2.zip", "second");
    FReporter.SetSender([this](const crash::TSendSettings&, const QString& APath, const crash::TSendProgress&) {
        FSent << FileBytes(APath);
        return APath.endsWith("_2.zip") ? crash::TSendResult{false, QStringLiteral("The receiver refused it.")}
                                        : crash::TSendResult{true, {}};
    });
    const TReportOptions options = FReporter.CurrentOptions();
    {
        TDialogScript script;
        script.Answer(mrNo);
        FReporter.OfferKeptReports(options);
        EXPECT_EQ(script.Texts(),
                  QStringList({"2 error reports of earlier runs have not been sent yet. Send them now?"}));
        EXPECT_TRUE(FSent.isEmpty());
    }
    TDialogScript script;
    script.Answer(mrYes);
    FReporter.OfferKeptReports(options);
    EXPECT_EQ(FSent, QList<QByteArray>({"first", "second"}));
    EXPECT_EQ(KeptFiles(), QStringList({"chargecfg_2.zip"}));
    ASSERT_EQ(script.Messages().size(), 2);
    EXPECT_EQ(script.Messages()[1].Text,
              "1 of 2 error reports could not be sent. The receiver refused it.\nThey are kept in " +
                  QDir::toNativeSeparators(FDir.path()) + ".");
}

} // namespace
