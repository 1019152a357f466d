/*
 * Tests the program's start-up: its list of creation steps and their captions, how RunStartupSteps
 * and RunApplication handle errors raised while objects are created, the access gate, the exit
 * question and the about box. Before each test, StartupOnSiteTest builds a migrated database and a
 * site folder that points at it. RunUntilShown runs the real event loop and acts once the main
 * window is visible. Tests that need a real login dialog, message box or process end start the
 * client program in the site folder and read its standard output, where each message is followed
 * by the 0x1e character.
 */
#include "ShellTestSupport.h"

#include "access/dmAccess.h"
#include "charges/dmCharges.h"
#include "charges/fmCfgChargeEdit.h"
#include "charges/fmCfgChargeList.h"
#include "charges/fmChangeBondAmount.h"
#include "mastcfg/dmMastCfg.h"
#include "platform/dac/ConnectionString.h"
#include "platform/ui/Dialogs.h"
#include "shell/Startup.h"
#include "platform/os/OsServices.h"
#include "config/VarnholtCfg.h"
#include "support/EngineSiteTest.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

using StartupTest = ShellTest;

// Start-up on a site (the current folder) whose migrated database every program
// uses, where the account running the tests signs on as "clerk" without a
// dialog and may run the program.
class StartupOnSiteTest : public ShellTest {
protected:
    // The engine defaults to SQLite; StartupOnPgSiteTest passes PostgreSQL instead.
    explicit StartupOnSiteTest(TestEngine AEngine = TestEngine::SQLite) : FEngine(AEngine) {}

    void SetUp() override {
        // When no PostgreSQL server is available, SetUp stops here and FDatabase stays null; the
        // PostgreSQL test checks for that before doing anything.
        if (FEngine == TestEngine::PostgreSQL && !RequirePg())
            return;
        FDatabase = std::make_unique<TestDatabase>(FEngine);
        FDatabase->Migrate();
        TMSConnection connection;
        connection.SetConnectString(FDatabase->ConnectString());
        FillProgramList(connection);
        // Maps the account running the tests, by the first 30 characters of its logon name, to
        // "clerk" with Windows authentication, so signing on needs no dialog.
        connection.ExecSQL(QStringLiteral("INSERT INTO Users (UserName, PerNo, WindowsUserName, "
                                          "UseWindowsAuthentication, UniqueKey) VALUES ('clerk', 'P1', :Name, TRUE, 'U1')"),
                           {{QStringLiteral("Name"), os::LogonUserName().left(30)}});
        // Gives person P1 the level 'FA' on RUN for this module; a test that changes the level to
        // 'XX' is turned away.
        connection.ExecSQL(QStringLiteral("INSERT INTO AccessV4 (SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY) "
                                          "VALUES ('KXR', 'CHARGECFG', 'RUN', 'FA', 'P1', 'G1')"));
        // The site's ini file names this database and turns on Windows authentication for user
        // access.
        FSite = std::make_unique<TestSite>(
            SiteIniText(FDatabase->ConnectString(), "[UserAccess]\r\nUseWindowsAuthentication=1\r\n"));
    }

    // Runs the program; once the loop shows its main window, AAtShow runs
    // (and closes it). Start-up pumps events too, hence the wait for the loop.
    static int RunUntilShown(const std::function<void()>& AAtShow) {
        // A zero-interval timer fires on each pass of the loop and does nothing until the list
        // window is visible; then it stops itself, so AAtShow runs only once.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!frmCfgChargeList || !frmCfgChargeList->isVisible())
                return;
            closer.stop();
            AAtShow();
        });
        closer.start(0);
        QTimer guard; // ends a loop that the close failed to end
        guard.setSingleShot(true);
        // Exit code 99 makes a hang fail the caller's exit-code check instead of blocking the test
        // run.
        QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        guard.start(20000);
        const int exitCode = RunApplication(StartupItems());
        // Still active means the main window never became visible and AAtShow never ran.
        EXPECT_FALSE(closer.isActive());
        return exitCode;
    }

    // Each statement runs on a connection of its own, made from the test database's connect
    // string.
    void Execute(const QString& ASql) {
        TMSConnection connection;
        connection.SetConnectString(FDatabase->ConnectString());
        connection.ExecSQL(ASql);
    }

    TestEngine FEngine;
    std::unique_ptr<TestDatabase> FDatabase;
    std::unique_ptr<TestSite> FSite;
};

TEST_F(StartupOnSiteTest, CreatesTheSixObjectsAfterTheirStepTexts) {
    QStringList captions;
    for (const TVhCreationItem& item : StartupItems())
        captions << item.Caption();
    EXPECT_EQ(captions, (QStringList{"Opening Access", "Opening Master Configuration", "Opening Charges",
                                     "Opening Charge List", "Opening Charge Edit", "Running Application"}));

    // Runs the creation steps without the event loop, so the windows are created but not shown.
    RunStartupSteps(StartupItems());
    EXPECT_EQ(VisibleSplash(), nullptr);
    const QObject* objects[] = {dtmAccess, dtmMastCfg, dtmCharges, frmCfgChargeList, frmCfgChargeEdit,
                                frmChangeBondAmount};
    for (const QObject* object : objects)
        ASSERT_NE(object, nullptr);
    EXPECT_EQ(dtmCharges->objectName(), "dtmCharges");
    EXPECT_TRUE(dtmCharges->tblFssUcrXref->Active());  // the data module itself, created
    // The list window becomes the main form but stays hidden; showing it is left to the loop.
    EXPECT_EQ(Application().MainForm(), frmCfgChargeList);
    EXPECT_FALSE(frmCfgChargeList->isVisible());
    EXPECT_FALSE(frmCfgChargeEdit->isVisible());
}

TEST_F(StartupTest, FailingCreationHandlerIsShownAndStartUpGoesOn) {
    TDialogScript script;
    TComponent* access = nullptr;
    TFailingModule* charges = nullptr;
    TComponent* list = nullptr;
    const TFreeApplicationObjects freeAll;
    QList<int> positions;
    const QList<TVhCreationItem> items{
        {access, [] { return new TComponent; }, "Opening Access", true},
        {charges, [] { return new TFailingModule; }, "Opening Charges", true},
        {list,
         [&] {
             positions << VisibleSplash()->findChild<QProgressBar*>("pbarPrimary")->value();
             return new TComponent;
         },
         "Opening Charge List", true},
    };
    // The failing module's creation handler throws; the error is shown as a message and the next
    // step still runs.
    RunStartupSteps(items);
    EXPECT_EQ(script.Texts(), QStringList{"Cannot open database CFG"});
    EXPECT_EQ(script.Messages()[0].Type, mtError);
    EXPECT_NE(charges, nullptr); // kept, possibly incomplete
    EXPECT_NE(list, nullptr);
    // With three items, the last one sees the bar at 100, so the failed step still counted.
    EXPECT_EQ(positions, QList<int>{100});
}

TEST_F(StartupOnSiteTest, AnErrorInADataModulesCreationIsShownAndStartUpGoesOn) {
    TMSConnection connection;
    connection.SetConnectString(FDatabase->ConnectString());
    // Dropping a table that start-up reads makes a data module's creation fail.
    connection.ExecSQL(QStringLiteral("DROP TABLE SHAREDINI"));
    TDialogScript script;
    RunStartupSteps(StartupItems());
    ASSERT_EQ(script.Messages().size(), 1);
    const QString file = ConnectionStringValue(FDatabase->ConnectString(), QStringLiteral("Data Source"));
    // The message names the missing table and the database file taken from the connection string's
    // Data Source.
    EXPECT_EQ(script.Messages()[0].Text, "no such table: SHAREDINI\n\nDatabase file: \"" + file + u'"');
    EXPECT_NE(dtmMastCfg, nullptr);
    EXPECT_NE(dtmCharges, nullptr);
    EXPECT_NE(frmChangeBondAmount, nullptr);
}

TEST_F(StartupTest, OtherStartUpErrorIsShownAndEndsTheProgramWithoutTheLoop) {
    TDialogScript script;
    TComponent* access = nullptr;
    TComponent* charges = nullptr;
    const TFreeApplicationObjects freeAll;
    const QList<TVhCreationItem> items{
        {access, [] { return new TComponent; }, "Opening Access", true},
        {charges, []() -> TComponent* { throw EIniFileException("Varnholt.ini not found."); },
         "Opening Charges", true},
    };
    // An ini error is not a creation-handler error: RunApplication shows it and returns 1 without
    // entering the loop.
    EXPECT_EQ(RunApplication(items), 1);
    EXPECT_EQ(script.Texts(), QStringList{"Varnholt.ini not found."});
    EXPECT_EQ(VisibleSplash(), nullptr);
    EXPECT_EQ(access, nullptr); // freed with the application
}

TEST_F(StartupOnSiteTest, AFailureInTheFirstShowEndsTheProcessWithExitCode1AfterItsMessage) {
    // Dropping this table lets creation finish and makes the first showing of the main window
    // fail.
    Execute(QStringLiteral("DROP TABLE FSS_Category"));
    QProcess program;
    program.setWorkingDirectory(FSite->Folder());
    program.start(QStringLiteral(STARTUP_CLIENT_PATH), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    // The output is split on the separator the client writes after each message; exactly one
    // message must come before the exit.
    const QStringList messages = QString::fromUtf8(program.readAllStandardOutput()).split(QChar(0x1e), Qt::SkipEmptyParts);
    ASSERT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
    const QString file = ConnectionStringValue(FDatabase->ConnectString(), QStringLiteral("Data Source"));
    EXPECT_EQ(messages[0], "no such table: FSS_Category\n\nDatabase file: \"" + file + "\"\r\nDataSet: tblFSS_Category");
}

// Without a site the program has nothing to run and no site whose error reports it
// could send: it says where it looked, as a plain message, and ends with exit code 1.
TEST_F(StartupTest, WithoutASiteTheProgramSaysWhereItLookedAndEndsWithExitCode1) {
    const TestDir folder;
    QString expected;
    {
        // The expected text comes from running FindSiteConfigFile in-process in the same empty
        // folder; the current folder is then restored for the other tests.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        try {
            FindSiteConfigFile(QStringLiteral(STARTUP_CLIENT_PATH));
        } catch (const EIniFileException& error) {
            expected = error.Message();
        }
        QDir::setCurrent(previous);
    }
    ASSERT_TRUE(expected.startsWith("Varnholt.ini not found.\nLooked in ")) << expected.toStdString();
    QProcess program;
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(STARTUP_CLIENT_PATH), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    // The process must print that message and nothing else, followed by one separator.
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), expected + QChar(0x1e));
}

TEST_F(StartupOnSiteTest, TheProcessEndsOnceItsWindowIsClosedWithYes) {
    QProcess program;
    program.setWorkingDirectory(FSite->Folder());
    program.start(QStringLiteral(STARTUP_CLIENT_PATH), {QStringLiteral("--close-with-yes")});
    QByteArray output;
    QDeadlineTimer startUp(60000);
    // Reads until the client reports closing or the 60-second start-up deadline runs out; each
    // wait gets only the time that is left.
    while (!output.contains("closing\x1e") && program.waitForReadyRead(int(startUp.remainingTime())))
        output += program.readAllStandardOutput();
    ASSERT_TRUE(output.contains("closing\x1e")) << output.toStdString();
    // The end takes a fraction of a second; the deadline only keeps a process that
    // never ends (a thread or session waited for) from holding the test for good.
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    output += program.readAllStandardOutput();
    // The output holds only the closing mark and the single exit question.
    EXPECT_EQ(QString::fromUtf8(output), QStringLiteral("closing\x1e" "Are you sure you want to exit?\x1e"));
}

TEST_F(StartupOnSiteTest, AUserWithoutAccessIsTurnedAwayAndTheProgramEnds) {
    // With the level changed, the access check refuses the user.
    Execute(QStringLiteral("UPDATE AccessV4 SET LEVEL = 'XX'"));
    TDialogScript script;
    QTimer guard; // ends a loop that the gate failed to end
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(20000);
    EXPECT_EQ(RunApplication(StartupItems()), 0);
    // The guard still running shows that the program ended by itself with 0, not through the
    // guard's 99.
    EXPECT_TRUE(guard.isActive());
    EXPECT_EQ(script.Texts(), QStringList{"You do not have sufficient rights to access this module"});
}

// The real login dialog and message box in a process of the program's own:
// Esc on the dialog, then the refusal stays on screen until OK, then the end.
TEST_F(StartupOnSiteTest, ACancelledLoginShowsTheRefusalThenTheProgramEnds) {
    // With Windows authentication off for the user, the real login dialog appears and the client
    // cancels it.
    Execute(QStringLiteral("UPDATE Users SET UseWindowsAuthentication = FALSE"));
    QProcess program;
    program.setWorkingDirectory(FSite->Folder());
    program.start(QStringLiteral(STARTUP_CLIENT_PATH), {QStringLiteral("--cancel-login")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()),
              QStringLiteral("login\x1e" "You do not have sufficient rights to access this module\x1e"));
}

TEST_F(StartupOnSiteTest, ProgramRunsUntilTheMainWindowIsClosedWithYes) {
    TDialogScript script;
    // The first exit question is answered No and the second Yes, so only the second close ends the
    // program.
    script.Answer(mrNo).Answer(mrYes);
    QString statusUser;
    QString statusAccess;
    EXPECT_EQ(RunUntilShown([&] {
                  // The status bar's first two panels show the signed-on user and the access
                  // level.
                  statusUser = frmCfgChargeList->findChild<QLabel*>(QStringLiteral("Panel0"))->text();
                  statusAccess = frmCfgChargeList->findChild<QLabel*>(QStringLiteral("Panel1"))->text();
                  frmCfgChargeList->close(); // answered No: the program goes on
                  frmCfgChargeList->close();
              }),
              0);
    EXPECT_EQ(statusUser, "clerk");
    EXPECT_EQ(statusAccess, "Access: FA");
    EXPECT_EQ(script.Texts(), QStringList(2, QStringLiteral("Are you sure you want to exit?")));
    EXPECT_EQ(QCoreApplication::applicationName(), "Charge Configuration");
    // After the loop, the program's objects are freed and their global pointers are cleared.
    EXPECT_EQ(frmCfgChargeList, nullptr);
    EXPECT_EQ(dtmAccess, nullptr);
}

class StartupOnPgSiteTest : public StartupOnSiteTest {
protected:
    StartupOnPgSiteTest() : StartupOnSiteTest(TestEngine::PostgreSQL) {}
};

// The start opens the site's server sessions ahead: each of them serves one of
// its connections (a session never used would wait idle on the server).
TEST_F(StartupOnPgSiteTest, EverySessionOpenedAheadServesTheStart) {
    // FDatabase is null when SetUp found no PostgreSQL server, and the test then ends without
    // checking anything.
    if (!FDatabase)
        return;
    // A separate connection, opened before start-up, watches the server; its own session is left
    // out of the count.
    TMSConnection watch;
    watch.SetConnectString(FDatabase->ConnectString());
    watch.Open();
    TDialogScript script;
    script.Answer(mrYes);
    QVariantList sessions;  // never used, all
    EXPECT_EQ(RunUntilShown([&] {
                  // Counts the other sessions on this database that never ran a query, seen as
                  // empty query text, and all the other sessions.
                  sessions = watch.Engine()->FirstRow(
                      QStringLiteral("SELECT COUNT(*) FILTER (WHERE query = ''), COUNT(*) FROM pg_stat_activity "
                                     "WHERE datname = current_database() AND pid <> pg_backend_pid()"),
                      {});
                  frmCfgChargeList->close();
              }),
              0);
    ASSERT_EQ(sessions.size(), 2);
    // No session opened ahead may be left unused.
    EXPECT_EQ(sessions[0].toInt(), 0);
    EXPECT_GE(sessions[1].toInt(), 7);
}

TEST_F(StartupOnSiteTest, TheAboutItemShowsTheAboutBoxOfTheProgramAndItsDatabase) {
    TDialogScript script;
    QStringList shown;
    // Records the about box's title and its database-type label, then closes it with its OK
    // button.
    script.OnShowModal([&shown](QDialog& ADialog) {
        shown << ADialog.windowTitle() << ADialog.findChild<QLabel*>(QStringLiteral("lblDBAccessTypes"))->text();
        ADialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    script.Answer(mrYes);
    EXPECT_EQ(RunUntilShown([] {
                  frmCfgChargeList->findChild<QAction*>(QStringLiteral("AboutFI1"))->trigger();
                  frmCfgChargeList->close();
              }),
              0);
    EXPECT_EQ(shown, (QStringList{"About Charge Configuration", "SQLite"}));
    // Zero pending shows that the scripted Yes was used by the exit question.
    EXPECT_EQ(script.Pending(), 0);
}

} // namespace
