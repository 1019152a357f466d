/*
 * Runs the access module's whole login path against a fixture database on each engine. Scripted
 * dialog actions type into the login and change-password windows that Access().Login opens. The
 * tests then read the module's user, password and session, and the LoginSessions, LoginHistory and
 * Users rows. Each TDialogScript replays its OnShowModal actions in order, one per modal show, so
 * the queued count equals the windows a path should open, and Pending() of zero confirms that.
 * LoginTest gives jsmith and o'neil known upper-case passwords, and some tests also run the
 * administration tool or read the PostgreSQL server log.
 */
#include "AccessFixture.h"
#include "support/ChildWidget.h"

#include "access/fmChangePasswordDlg.h"
#include "errorreport/VarnholtEurekaProcs7.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSQuery.h"
#include "platform/os/OsServices.h"
#include "platform/ui/Dialogs.h"
#include "db/VhServerRoutines.h"
#include "support/AdminTool.h"
#include "support/LoginCall.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The caption passed to every Login call; the dialog shows it after its own prefix.
const QString kCaption = QStringLiteral("Charge Configuration");

// Types a name and a password into the login dialog (lower case, as a user
// might) and presses Login, ticking the change request when asked.
std::function<void(QDialog&)> TypeLogin(const char* AName, const char* APassword, bool ARequestChange = false) {
    // Captures by value because the action runs later, when the dialog is shown, after TypeLogin
    // has returned.
    return [=](QDialog& ADialog) {
        QTest::keyClicks(Child<QLineEdit>(ADialog, "edtUserName"), QString::fromUtf8(AName));
        QTest::keyClicks(Child<QLineEdit>(ADialog, "edtPassword"), QString::fromUtf8(APassword));
        // The box is set explicitly on every call, so a tick left from an earlier state cannot
        // leak into a login.
        Child<QCheckBox>(ADialog, "ckRequestChangePassword")->setChecked(ARequestChange);
        Child<QPushButton>(ADialog, "btnLogin")->click();
    };
}

// Types the new password twice into the change-password window and presses OK.
std::function<void(QDialog&)> TypeNewPassword(const char* ANew, const char* AConfirm) {
    return [=](QDialog& ADialog) {
        QTest::keyClicks(Child<QLineEdit>(ADialog, "edtNewPassword"), QString::fromUtf8(ANew));
        QTest::keyClicks(Child<QLineEdit>(ADialog, "edtConfirmNewPassword"), QString::fromUtf8(AConfirm));
        Child<QPushButton>(ADialog, "btnOK")->click();
    };
}

// Cancels whatever modal window it is given.
const auto kCancel = [](QDialog& ADialog) { ADialog.reject(); };

// The users of AccessModuleTest with passwords: jsmith "CORRECT-HORSE", o'neil "BATTERY-STAPLE".
class LoginTest : public AccessModuleTest {
protected:
    void SetUp() override {
        RegisterVhServerRoutines();
        AccessModuleTest::SetUp();
        // Passwords are set only when the base setup neither skipped the engine nor failed, since
        // SetPassword needs its connection.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Stored in upper case, like the text the login dialog sends, so lower-case typing below
        // matches.
        SetPassword("jsmith", "CORRECT-HORSE");
        SetPassword("o'neil", "BATTERY-STAPLE");
    }

    void SetPassword(const QString& AUser, const QString& APassword) {
        SetPasswordAsAdministrator(Connection(), AUser, APassword);
    }

    // Every text of the login history, to look for passwords in.
    QString HistoryText() {
        std::unique_ptr<TCustomDADataSet> query(Connection().CreateDataSet(nullptr));
        query->SetSQL(QStringLiteral("SELECT * FROM LoginHistory"));
        query->Open();
        QString text;
        for (; !query->Eof(); query->Next())
            for (int i = 0; i < query->FieldCount(); ++i)
                text += query->Fields(i)->AsString() + u'|';
        return text;
    }
};

TEST_P(LoginTest, APrimaryLoginKeepsUserPasswordAndSessionAndACancelledOneLeavesNobody) {
    TDialogScript script;
    script.OnShowModal(TypeLogin("jsmith", "correct-horse"));
    EXPECT_EQ(Access().Login(kCaption, true), "JSMITH");
    EXPECT_EQ(Access().UserName(), "JSMITH");
    EXPECT_EQ(Access().Password(), "CORRECT-HORSE");
    const QString session = Access().LoginSessionKey();
    // A successful primary login holds a 22-character session key.
    EXPECT_EQ(session.size(), 22);
    EXPECT_EQ(Access().xsAgencyAbbrev, "TPD");
    EXPECT_TRUE(Access().CanViewJuvenileInfo());

    // A cancelled primary login clears the user, password, session and juvenile flag.
    script.OnShowModal(kCancel);
    EXPECT_EQ(Access().Login(kCaption, true), "");
    EXPECT_EQ(Access().UserName(), "");
    EXPECT_EQ(Access().Password(), "");
    EXPECT_EQ(Access().LoginSessionKey(), "");
    EXPECT_FALSE(Access().CanViewJuvenileInfo());
    // The previous session must have been given a logout time by the cancelled login.
    EXPECT_FALSE(Stored("SELECT LogoutTime FROM LoginSessions WHERE LoginSessionKey = '" + session + "'").isNull());
    EXPECT_EQ(script.Messages().size(), 0);
    EXPECT_EQ(script.Pending(), 0);
}

TEST_P(LoginTest, ErrorReportsCarryTheUserFromTheLoginOnAndUnknownBefore) {
    const QStringList registered = NotReportedClasses();
    // Error reporting is installed with handlers that do nothing, so VhCustomData can be read. The
    // not-reported class list is saved first and registered again at the end, so later tests see
    // it unchanged.
    InstallErrorReporting([](crash::TNotifyHandler, bool) {}, [](crash::TCustomDataHandler, bool) {});
    QStringList lines;
    VhCustomData(lines);
    // Before any login, the user and the agency both read UNKNOWN.
    EXPECT_EQ(lines, (QStringList{"VHUserName=UNKNOWN", "VHAgencyName=UNKNOWN"}));

    TDialogScript script;
    script.OnShowModal(TypeLogin("jsmith", "correct-horse"));
    EXPECT_EQ(Access().Login(kCaption, true), "JSMITH");
    VhCustomData(lines);
    // After the login, the fields come from the user's employee and agency rows.
    EXPECT_EQ(lines, (QStringList{"VHPerNo=P1", "VHUserName=JSMITH", "VHFullName=JOHN DOE",
                                  "VHAgencyName=TOWN POLICE", "VHAgencyAbbrev=TPD", "VHState=FL"}));
    EXPECT_EQ(ErrorReportIdentity().LoginName, "JSMITH");
    EXPECT_EQ(ErrorReportIdentity().AgencyName, "TOWN POLICE");

    UninstallErrorReporting();
    for (const QString& name : registered)
        RegisterNotReportedClass(name);
}

TEST_P(LoginTest, ThreeWrongPasswordsShowThreeTimedMessagesThenTheRightOneLogsIn) {
    TDialogScript script;
    // Three failures each reopen the dialog. The empty password and the quoted text count as
    // ordinary failures, and the fourth, right password logs in.
    script.OnShowModal(TypeLogin("jsmith", "wrong-1"))
        .OnShowModal(TypeLogin("jsmith", "' OR '1'='1"))
        .OnShowModal(TypeLogin("jsmith", ""))
        .OnShowModal(TypeLogin("jsmith", "correct-horse"));
    EXPECT_EQ(Access().Login(kCaption, true), "JSMITH");
    QStringList shown;
    for (const TDialogScript::TTimedMessage& message : script.TimedMessages())
        shown << QStringLiteral("%1|%2|%3").arg(message.Caption, message.Text).arg(message.Seconds);
    EXPECT_EQ(
        shown,
        QStringList(3, QStringLiteral("Invalid Login Attempt|The user name or password is incorrect.|5")));
    EXPECT_EQ(script.Pending(), 0);
    const QString history = HistoryText();
    // No typed password may be stored in the history, checked without regard to case and including
    // the quoted attempt.
    for (const char* password : {"WRONG-1", "CORRECT-HORSE", "' OR"})
        EXPECT_FALSE(history.contains(QLatin1String(password), Qt::CaseInsensitive)) << password;
}

TEST_P(LoginTest, AnExpiredPasswordMustBeChangedAndTheLoginKeepsTheTypedOne) {
    // PwdChangeNow makes an accepted login open the change-password window with the expired
    // message.
    Connection().ExecSQL("UPDATE Users SET PwdChangeNow = TRUE WHERE UserName = 'jsmith'");
    TDialogScript script;
    QString message;
    bool oldRowShown = true;
    QWidget* firstFocus = nullptr;
    QString shownName;
    script.OnShowModal(TypeLogin("jsmith", "correct-horse"))
        .OnShowModal([&](QDialog& ADialog) {
            message = Child<QLabel>(ADialog, "lblMessage")->text();
            oldRowShown = Child<QFrame>(ADialog, "pnlOldPassword")->isVisible();
            firstFocus = ADialog.focusWidget();
            shownName = Child<QLineEdit>(ADialog, "edtUserName")->text();
            EXPECT_EQ(firstFocus, Child<QLineEdit>(ADialog, "edtNewPassword"));
            // A mismatched confirmation keeps the window open and shows the mismatch text; the
            // second, matching pair is accepted.
            TypeNewPassword("new-pass-1", "new-pass-2")(ADialog);
            EXPECT_TRUE(ADialog.isVisible());
            TypeNewPassword("new-pass-1", "new-pass-1")(ADialog);
        });
    EXPECT_EQ(Access().Login(kCaption, true), "JSMITH");
    EXPECT_EQ(message, "Your password has expired and must be changed.");
    EXPECT_FALSE(oldRowShown);
    EXPECT_EQ(shownName, "JSMITH");
    EXPECT_EQ(script.Texts(),
              QStringList{"The passwords you typed do not match. Type the same \r\npassword in both text boxes."});
    // The module keeps the password typed at login, while the server now accepts only NEW-PASS-1
    // and has cleared PwdChangeNow.
    EXPECT_EQ(Access().Password(), "CORRECT-HORSE");
    EXPECT_TRUE(Access().CheckUserPassWord("jsmith", "NEW-PASS-1"));
    EXPECT_FALSE(Access().CheckUserPassWord("jsmith", "CORRECT-HORSE"));
    EXPECT_FALSE(Stored("SELECT PwdChangeNow FROM Users WHERE UserName = 'jsmith'").toBool());
}

TEST_P(LoginTest, ACancelledPasswordChangeLogsNobodyIn) {
    struct Case {
        const char* Name;
        bool Expired;
        bool Requested;
    };
    // The window opens either because the password expired, and shows a message, or because the
    // login asked for a change, and shows none.
    for (const Case& c : {Case{"expired", true, false}, Case{"requested", false, true}}) {
        SCOPED_TRACE(c.Name);
        // Each case resets PwdChangeNow, because the first case leaves it TRUE.
        Connection().ExecSQL(QStringLiteral("UPDATE Users SET PwdChangeNow = %1 WHERE UserName = 'jsmith'")
                                 .arg(c.Expired ? "TRUE" : "FALSE"));
        TDialogScript script;
        bool messageShown = true;
        script.OnShowModal(TypeLogin("jsmith", "correct-horse", c.Requested)).OnShowModal([&](QDialog& ADialog) {
            messageShown = Child<QFrame>(ADialog, "pnlMessage")->isVisible();
            ADialog.reject();
        });
        EXPECT_EQ(Access().Login(kCaption, true), "");
        EXPECT_EQ(messageShown, c.Expired);
        EXPECT_EQ(Access().UserName(), "");
        // Cancelling the change must leave no open session and the old password still valid.
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM LoginSessions WHERE LogoutTime IS NULL").toInt(), 0);
        EXPECT_TRUE(Access().CheckUserPassWord("jsmith", "CORRECT-HORSE"));
    }
}

// The second, non-primary login checks o'neil and returns that name, but the module keeps jsmith's
// password and session.
TEST_P(LoginTest, ANonPrimaryLoginChecksAnotherUserAndKeepsTheCurrentOne) {
    TDialogScript script;
    script.OnShowModal(TypeLogin("jsmith", "correct-horse")).OnShowModal(TypeLogin("o'neil", "battery-staple"));
    ASSERT_EQ(Access().Login(kCaption, true), "JSMITH");
    const QString session = Access().LoginSessionKey();
    EXPECT_EQ(Access().Login(kCaption, false), "O'NEIL");
    EXPECT_EQ(Access().UserName(), "JSMITH");
    EXPECT_EQ(Access().Password(), "CORRECT-HORSE");
    EXPECT_EQ(Access().LoginSessionKey(), session);
}

TEST_P(LoginTest, ANameLongerThanTheColumnIsCutBeforeTheLogin) {
    // A 15-character user, matching the column width used by this test.
    Connection().ExecSQL("INSERT INTO Users (UserName, PerNo, UniqueKey) VALUES ('abcdefghijklmno', 'P3', 'U7')");
    SetPassword("abcdefghijklmno", "LONG-NAME-PASS");
    TDialogScript script;
    // Twenty typed characters are cut to the first 15, "ABCDEFGHIJKLMNO", before the server check,
    // so the login succeeds.
    script.OnShowModal(TypeLogin("abcdefghijklmnopqrst", "long-name-pass"));
    EXPECT_EQ(Access().Login(kCaption, true), "ABCDEFGHIJKLMNO");
}

TEST_P(LoginTest, OperatingSystemSignOnRunsTheHandlersTwiceWithoutADialog) {
    // Operating-system sign-on needs both the site switch and the user's own switch, along with
    // the logon name cut to 30 characters.
    RewriteSite("[UserAccess]\r\nUseWindowsAuthentication=1\r\n");
    Connection().ExecSQL(QStringLiteral("UPDATE Users SET WindowsUserName = :Name, UseWindowsAuthentication = TRUE "
                                        "WHERE UserName = 'jsmith'"),
                         {{QStringLiteral("Name"), os::LogonUserName().left(30)}});
    int handlerCalls = 0;
    QObject* sender = nullptr;
    Access().AddAfterLoginEvent([&](QObject* ASender) {
        ++handlerCalls;
        sender = ASender;
    });
    TDialogScript script;
    // No dialog is queued. The login returns the name as stored, in lower case, with no password
    // and no session key, and calls the handler twice with the module as sender.
    EXPECT_EQ(Access().Login(kCaption, true), "jsmith");
    EXPECT_EQ(Access().UserName(), "jsmith");
    EXPECT_EQ(Access().Password(), "");
    EXPECT_EQ(Access().LoginSessionKey(), "");
    EXPECT_EQ(handlerCalls, 2);
    EXPECT_EQ(sender, &Access());
    EXPECT_EQ(script.Messages().size(), 0);
    // The sign-on is recorded as one successful history row with PrimaryLogin false.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'jsmith' AND Success = TRUE AND "
                     "PrimaryLogin = FALSE")
                  .toInt(),
              1);

    // Without the user's own switch the dialog is shown.
    Connection().ExecSQL("UPDATE Users SET UseWindowsAuthentication = FALSE WHERE UserName = 'jsmith'");
    // With the user's switch off, the dialog is shown again; cancelling it must not run the
    // handlers a third time.
    script.OnShowModal(kCancel);
    EXPECT_EQ(Access().Login(kCaption, true), "");
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(handlerCalls, 2);
}

TEST_P(LoginTest, TheChangePasswordWindowTellsWhatIsWrong) {
    TDialogScript script;
    QString oldBox;
    script
        .OnShowModal([&](QDialog& ADialog) {
            QTest::keyClicks(Child<QLineEdit>(ADialog, "edtOldPassword"), "not-it");
            TypeNewPassword("brand-new-1", "brand-new-1")(ADialog);
            oldBox = Child<QLineEdit>(ADialog, "edtOldPassword")->text();
            QTest::keyClicks(Child<QLineEdit>(ADialog, "edtOldPassword"), "correct-horse");
            TypeNewPassword("short", "short")(ADialog);
            auto* confirm = Child<QLineEdit>(ADialog, "edtConfirmNewPassword");
            QTest::keyClicks(Child<QLineEdit>(ADialog, "edtNewPassword"), "brand-new-1");
            QTest::keyClick(Child<QLineEdit>(ADialog, "edtNewPassword"), Qt::Key_Return);
            EXPECT_EQ(ADialog.focusWidget(), confirm);
            QTest::keyClicks(confirm, "brand-new-1");
            QTest::keyClick(confirm, Qt::Key_Return);
        });
    // Without the program's module the window makes one for the call.
    EXPECT_TRUE(ShowChangePasswordDialog("jsmith", true, QString()));
    // The module made for the call must not be left in dtmAccess.
    EXPECT_EQ(dtmAccess, nullptr);
    EXPECT_EQ(oldBox, "");
    ASSERT_EQ(script.Messages().size(), 2);
    EXPECT_EQ(script.Messages()[0].Text, "The old password is incorrect.");
    EXPECT_EQ(script.Messages()[1].Type, mtWarning);
    EXPECT_EQ(script.Messages()[1].Text, "The password must be at least 8 characters long.");
    EXPECT_TRUE(Access().CheckUserPassWord("JSMITH", "BRAND-NEW-1"));

    // An unknown user is still an error here, with the name upper-cased and its quote doubled.
    try {
        ShowChangePasswordDialog("nob'ody", false, QString());
        ADD_FAILURE() << "no error for an unknown user";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "User 'NOB''ODY' does not exist.");
    }
}

TEST_P(LoginTest, FiveWrongPasswordsInTheDialogLockTheAccountAndTheRightOneIsRefusedThen) {
    TDialogScript script;
    // Five wrong passwords lock the account; the sixth, right password is refused, and the queued
    // cancel ends the seventh show.
    for (int attempt = 0; attempt < 5; ++attempt)
        script.OnShowModal(TypeLogin("jsmith", "wrong-horse"));
    script.OnShowModal(TypeLogin("jsmith", "correct-horse")).OnShowModal(kCancel);
    EXPECT_EQ(Access().Login(kCaption, true), "");
    const QString wrong = QStringLiteral("The user name or password is incorrect.");
    QStringList shown;
    for (const TDialogScript::TTimedMessage& message : script.TimedMessages())
        shown << message.Caption + u'|' + message.Text;
    const QString caption = QStringLiteral("Invalid Login Attempt|");
    // Only the fifth message adds the lock notice; the refused right password gets the locked
    // message instead of the usual text.
    EXPECT_EQ(shown, QStringList({caption + wrong, caption + wrong, caption + wrong, caption + wrong,
                                  caption + wrong + " The account is now locked for 15 minutes.",
                                  caption + "The account is locked after too many failed login attempts. "
                                            "Try again in 15 minutes."}));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(Access().UserName(), "");
    // No session may have been opened by any attempt.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM LoginSessions").toInt(), 0);
}

// Whatever fails once the server has accepted the user, the login ends with
// nobody logged in and the server's session for it ended.
TEST_P(LoginTest, AFailureAfterTheServerAcceptedTheUserEndsItsSession) {
    struct Case {
        const char* Name;
        bool FailInPasswordWindow;
    };
    int ended = 0;
    for (const Case& c : {Case{"the change-password window", true}, Case{"an after-login handler", false}}) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh module, so the throwing handler added in one case does not
        // stay registered.
        ResetAccess();
        if (!c.FailInPasswordWindow)
            Access().AddAfterLoginEvent([](QObject*) { throw EDatabaseError(QStringLiteral("Lost the server")); });
        TDialogScript script;
        script.OnShowModal(TypeLogin("jsmith", "correct-horse", c.FailInPasswordWindow));
        if (c.FailInPasswordWindow)
            script.OnShowModal([](QDialog&) { throw EDatabaseError(QStringLiteral("Lost the server")); });
        EXPECT_EQ(Access().Login(kCaption, true), "");
        // The error text is shown to the user once, as a message.
        EXPECT_EQ(script.Texts(), QStringList{"Lost the server"});
        EXPECT_EQ(script.Pending(), 0);
        EXPECT_EQ(Access().UserName(), "");
        EXPECT_EQ(Access().LoginSessionKey(), "");
        // ended counts across cases, 1 after the first and 2 after the second, because ended
        // sessions stay in the table.
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM LoginSessions WHERE LogoutTime IS NOT NULL").toInt(), ++ended);
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM LoginSessions WHERE LogoutTime IS NULL").toInt(), 0);
    }
}

// The tool stores what the dialog sends, and a personnel number typed in lower
// case finds the grant: the user logs in with the password typed in any case.
TEST_P(LoginTest, AUserTheToolAddedInLowerCaseLogsInAndMayRunTheProgram) {
    const QStringList connection{QStringLiteral("--connection"), Database().ConnectString()};
    // The password is given on the tool's standard input, and the tool reports that it was stored
    // in upper case.
    const TAdminRun added = RunAdmin(QStringList{"add-user", "W", "--perno", "w1"} + connection, "Walker2024x\n");
    ASSERT_EQ(added.ExitCode, 0) << added.Err.toStdString();
    EXPECT_EQ(added.Out, "User W added\n  the password was stored in upper case, as the login dialog sends it: "
                         "passwords are not case-sensitive\n");
    const TAdminRun granted = RunAdmin(QStringList{"grant", "W", "kxr", "chargecfg", "run", "fa"} + connection);
    ASSERT_EQ(granted.ExitCode, 0) << granted.Err.toStdString();
    // The personnel number is stored as typed, "w1"; G1 to G4 are the fixture's own grants.
    EXPECT_EQ(Stored("SELECT PERNO FROM AccessV4 WHERE UNIQUEKEY NOT IN ('G1', 'G2', 'G3', 'G4')").toString(), "w1");

    TDialogScript script;
    script.OnShowModal(TypeLogin("w", "walker2024x"));
    // Typing "walker2024x" in lower case logs in, because the dialog upper-cases it to match the
    // stored form.
    EXPECT_EQ(Access().Login(kCaption, true), "W");
    EXPECT_EQ(script.TimedMessages().size(), 0);
    // Looking up "W" finds the grant even though its personnel number was stored in lower case.
    EXPECT_EQ(Access().GetAccessLevel(QStringLiteral("W"), QStringLiteral("KXR"), QStringLiteral("CHARGECFG"),
                                      QStringLiteral("RUN")),
              "FA");
}

// With every statement of the program's sessions in the server's log, no
// password typed at a login, a change or the administration tool is there.
TEST_P(LoginTest, NoPasswordReachesTheServerLog) {
    // Only PostgreSQL writes a statement log to search.
    if (GetParam() != TestEngine::PostgreSQL)
        GTEST_SKIP() << "SQLite has no server log";
    const QString logPath = qEnvironmentVariable("CHARGECFG_TEST_PG_LOG");
    ASSERT_FALSE(logPath.isEmpty()) << "CHARGECFG_TEST_PG_LOG names the server log (scripts/start-test-postgres.sh)";
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << logPath.toStdString();
    // Reading starts from the current end, so only statements from this test are searched.
    log.seek(log.size());
    const QString database = TDacEngine::QuoteName(ConnectionStringValue(Database().ConnectString(),
                                                                          QStringLiteral("Initial Catalog")));
    // Every statement and its full parameter values are logged, so a password sent as a parameter
    // would appear.
    Connection().ExecSQL(QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all'").arg(database));
    Connection().ExecSQL(QStringLiteral("ALTER DATABASE %1 SET log_parameter_max_length = -1").arg(database));

    TDialogScript script;
    script.OnShowModal(TypeLogin("jsmith", "wrong-horse"))
        .OnShowModal(TypeLogin("jsmith", "correct-horse", true))
        .OnShowModal(TypeNewPassword("fresh-pass-9", "fresh-pass-9"));
    ASSERT_EQ(Access().Login(kCaption, true), "JSMITH");
    EXPECT_TRUE(Access().CheckUserPassWord("jsmith", "FRESH-PASS-9"));
    const QStringList connection{QStringLiteral("--connection"), Database().ConnectString()};
    const TAdminRun added = RunAdmin(QStringList{"add-user", "W", "--perno", "w1"} + connection, "Walker2024x\n");
    ASSERT_EQ(added.ExitCode, 0) << added.Err.toStdString();
    const TAdminRun reset = RunAdmin(QStringList{"set-password", "W"} + connection, "Reset-Pass-7\n");
    ASSERT_EQ(reset.ExitCode, 0) << reset.Err.toStdString();

    const QString logged = QString::fromUtf8(log.readAll());
    // Each routine must appear, proving the login, the change and the tool all reached the logged
    // connection.
    for (const char* statement : {"vhsp_Login", "vhsp_ChangePassword", "fnvh_CheckPassword",
                                  "vhsp_CheckPasswordStrength", "fnvh_EncryptPassword", "vhsp_GetPasswordKey"})
        EXPECT_TRUE(logged.contains(QLatin1String(statement))) << statement;
    // Parameters are present in the log, so the missing passwords below mean something.
    EXPECT_TRUE(logged.contains(QStringLiteral("parameters: $1 = '")));
    // Each password is searched as typed and upper-cased, the form the dialog sends.
    for (const char* password : {"wrong-horse", "correct-horse", "fresh-pass-9", "Walker2024x", "Reset-Pass-7"})
        for (const QString& form : {QString::fromUtf8(password), QString::fromUtf8(password).toUpper()})
            EXPECT_FALSE(logged.contains(form, Qt::CaseSensitive)) << form.toStdString();
}

INSTANTIATE_ENGINE_TESTS(LoginTest);

} // namespace
