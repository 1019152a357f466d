/*
 * Checks the access module's lookups and grant handling against the fixture database on each
 * engine. These cover employee names, badges and agency data by user name or personnel number, the
 * telephone cache and logout, and the error-report fields filled by an operating-system sign-on.
 * They also cover access levels with and without caching and by agency or report number, writing
 * and deleting the level catalog and grants, the juvenile-information flag, and how a
 * configuration file gives the connections their login. AccessErrors is a plain test of which
 * exception classes VhExceptionNotify marks to be handled.
 */
#include "AccessFixture.h"

#include "config/VhConfigInfo.h"
#include "db/VhMSAccess.h"
#include "db/VhSQLDatabase.h"
#include "db/VhServerRoutines.h"
#include "errorreport/VarnholtEurekaProcs7.h"
#include "platform/dac/MSQuery.h"
#include "platform/os/OsServices.h"
#include "platform/ui/Dialogs.h"
#include "support/DynamicClassName.h"
#include "support/TempDir.h"

#include <QFile>

namespace {

using AccessIdentity = AccessModuleTest;

TEST_P(AccessIdentity, NameAndBadgeFormsOfTheEmployee) {
    struct Case {
        const char* User;
        bool LastNameFirst;
        const char* LongName;
        const char* Badge;
    };
    // User names match in any case. A user without badge values gives "/". Users with no employee,
    // unknown names, quoted names and the empty name all give empty strings.
    const Case cases[] = {
        {"jsmith", true, "DOE, JOHN", "E100/B7"},
        {"jsmith", false, "JOHN DOE", "E100/B7"},
        {"JQDOE", true, "DOE, JOHN Q", "E200/B8"},
        {"jqdoe", false, "JOHN Q DOE", "E200/B8"},
        {"nobadge", false, "ANN LEE", "/"},
        {"O'Neil", false, "PAT O'NEIL", "E400/B4"},
        {"noemp", false, "", ""},
        {"nobody", true, "", ""},
        {"x' OR '1'='1", true, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.User);
        EXPECT_EQ(Access().GetUserLongName(QString::fromUtf8(c.User), c.LastNameFirst), c.LongName);
        EXPECT_EQ(Access().GetLoginOFFBADGE(QString::fromUtf8(c.User)), c.Badge);
    }
}

TEST_P(AccessIdentity, EmployeeValuesByUserNameAndPersonnelNumber) {
    EXPECT_EQ(Access().GetLoginOFFNAME("JSmith"), "DOE, JOHN");
    EXPECT_EQ(Access().GetLoginOFFRANK("jsmith"), "SGT");
    EXPECT_EQ(Access().GetLoginRank("jsmith"), "SGT");
    EXPECT_EQ(Access().GetLoginSSN("jsmith"), "123-45-6789");
    EXPECT_EQ(Access().GetUserUnit("jsmith"), "PATROL");
    // Spaces around the user name are ignored.
    EXPECT_EQ(Access().GetLoginPERNO("  jsmith "), "P1");
    EXPECT_EQ(Access().GetLoginPERNO("nobody"), "");
    EXPECT_EQ(Access().GetLoginName("P2"), "jqdoe");
    EXPECT_EQ(Access().GetLoginName("P7"), "");
    EXPECT_EQ(Access().GetEmployeeNameByPerNo("P4"), "O'NEIL, PAT");
    EXPECT_EQ(Access().GetEmployeeNameByPerNo("P9"), "");
    EXPECT_TRUE(Access().CheckUserExists("JQDOE"));
    // "jq" does not match "JQDOE", so existence needs the whole name.
    EXPECT_FALSE(Access().CheckUserExists("jq"));
    EXPECT_EQ(Access().GetUserPrimaryAgency("jqdoe"), "WPD");
    EXPECT_EQ(Access().GetUserPrimaryAgency("   "), "");
    EXPECT_EQ(Access().GetPrimaryAgency(), "TPD");
    EXPECT_EQ(Access().GetAgencyNameFromAbrev("TPD"), "TOWN POLICE");
    EXPECT_EQ(Access().GetAgencyNameFromAbrev("T'PD"), "");
    EXPECT_EQ(Access().GetPrimaryAgencyState("WPD"), "GA");
    EXPECT_EQ(Access().GetPrimaryAgencyState("   "), "");
    // The operating-system user name is cut to 30 characters.
    EXPECT_EQ(Access().GetWindowsUserName(), os::LogonUserName().left(30));
}

TEST_P(AccessIdentity, TelephoneIsAskedOncePerLoginAndLogoutForgetsTheUser) {
    Access().TakeUser("JSMITH");
    EXPECT_EQ(Access().Telephone(), "555-0101");
    Connection().ExecSQL("UPDATE EmpMast SET Office_No = '555-0199' WHERE PERNO = 'P1'");
    // The office number changed above is not seen, so the telephone is read once per user taken.
    EXPECT_EQ(Access().Telephone(), "555-0101");
    Access().Logout();
    EXPECT_EQ(Access().UserName(), "");
    EXPECT_EQ(Access().Password(), "");
    EXPECT_FALSE(Access().CanViewJuvenileInfo());
    EXPECT_EQ(Access().Telephone(), "");
    Access().TakeUser("jsmith");
    // After a logout, taking the user again reads the new number.
    EXPECT_EQ(Access().Telephone(), "555-0199");
}

// A login fills the error reports' fields from the database: the user's own
// agency with its name and state, else the installation's primary agency.
TEST_P(AccessIdentity, ALoginFillsTheReportFieldsWithTheUserAndTheirAgency) {
    RegisterVhServerRoutines();
    RewriteSite("[UserAccess]\r\nUseWindowsAuthentication=1\r\n");
    struct Case {
        const char* User;
        QStringList Lines;
    };
    const Case cases[] = {
        {"jqdoe",
         {"VHPerNo=P2", "VHUserName=jqdoe", "VHFullName=JOHN Q DOE", "VHAgencyName=WEST POLICE",
          "VHAgencyAbbrev=WPD", "VHState=GA"}},
        {"nobadge",
         {"VHPerNo=P3", "VHUserName=nobadge", "VHFullName=ANN LEE", "VHAgencyName=TOWN POLICE",
          "VHAgencyAbbrev=TPD", "VHState=FL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.User);
        // The account running the tests signs on as this user alone.
        Connection().ExecSQL(
            QStringLiteral("UPDATE Users SET WindowsUserName = NULL, UseWindowsAuthentication = FALSE"));
        Connection().ExecSQL(
            QStringLiteral("UPDATE Users SET WindowsUserName = :Name, UseWindowsAuthentication = TRUE "
                           "WHERE UserName = :User"),
            {{QStringLiteral("Name"), os::LogonUserName().left(30)},
             {QStringLiteral("User"), QString::fromUtf8(c.User)}});
        TDialogScript script;
        // The returned name is the stored lower-case form, since no dialog is involved.
        EXPECT_EQ(Access().Login(QStringLiteral("Charge Configuration"), true), c.User);
        EXPECT_EQ(ErrorReportIdentity().FieldNames,
                  (QStringList{"VHPerNo", "VHUserName", "VHFullName", "VHAgencyName", "VHAgencyAbbrev",
                               "VHState"}));
        QStringList lines;
        VhCustomData(lines);
        EXPECT_EQ(lines, c.Lines);
        EXPECT_EQ(script.Messages().size(), 0) << script.Texts().join(u'\n').toStdString();
    }
}

// A record-lock refusal is shown as a plain message; an error derived from it is reported.
TEST(AccessErrors, TheRecordLockErrorIsNotReportedButAClassDerivedFromItIs) {
    const QString kLocked = QStringLiteral("The record is locked.");
    // A local subclass that inherits the constructors, so its dynamic class name differs from
    // EVhDBLockError's.
    class ELockErrorOfAnotherKind : public EVhDBLockError {
    public:
        using EVhDBLockError::EVhDBLockError;
    };
    const EVhDBLockError lockError(kLocked, "CFG", "FSS_AFIS", "K1", "PC1", "jsmith", "chargecfg", {});
    const ELockErrorOfAnotherKind derived(kLocked, "CFG", "FSS_AFIS", "K1", "PC1", "jsmith", "chargecfg", {});
    const struct {
        QString ClassName;
        bool Handle;
    } cases[] = {
        {DynamicClassName(lockError), false},
        {DynamicClassName(derived), true},
        {DynamicClassName(EDatabaseError(QStringLiteral("failed"))), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ClassName.toStdString());
        crash::TErrorInfo error;
        error.ClassName = c.ClassName;
        crash::TReportOptions options;
        // handle starts opposite to the expected value, so the check only passes if the call sets
        // it.
        bool handle = !c.Handle;
        VhExceptionNotify(error, options, handle);
        EXPECT_EQ(handle, c.Handle);
    }
}

class AccessLevels : public AccessModuleTest {
protected:
    // The unique keys of the rows AQuery returns, sorted; the query is closed again.
    static QStringList KeysOf(TCustomDADataSet& AQuery) {
        AQuery.Open();
        QStringList keys;
        for (; !AQuery.Eof(); AQuery.Next())
            keys << AQuery.FieldByName(QStringLiteral("UNIQUEKEY"))->AsString();
        AQuery.Close();
        keys.sort();
        return keys;
    }
    // The unique keys of every row of ATable, sorted.
    QStringList StoredKeys(const char* ATable) {
        std::unique_ptr<TCustomDADataSet> query(Connection().CreateDataSet(nullptr));
        query->SetSQL(QStringLiteral("SELECT UNIQUEKEY FROM %1").arg(QLatin1String(ATable)));
        return KeysOf(*query);
    }
};

TEST_P(AccessLevels, LevelsByNameAndPersonnelNumber) {
    struct Case {
        const char* User;
        const char* Suite;
        const char* Module;
        const char* Section;
        const char* Level;
    };
    // Suite, module and section are trimmed and matched in any case, as is the user. A user
    // without a grant for the section, an unknown user or an empty name gives "XX".
    const Case cases[] = {
        {"jsmith", "KXR", "CHARGECFG", "RUN", "FA"},
        {"JSMITH", " kxr ", "chargecfg ", " run", "FA"},
        {"jqdoe", "KXR", "CHARGECFG", "RUN", "XX"},
        {"o'neil", "KXR", "CHARGECFG", "RUN", "RO"},
        {"nobadge", "KXR", "CHARGECFG", "RUN", "XX"},
        {"nobody", "KXR", "CHARGECFG", "RUN", "XX"},
        {"", "KXR", "CHARGECFG", "RUN", "XX"},
        {"jsmith", "KXR", "CHARGECFG", "EDIT", "XX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.User);
        EXPECT_EQ(Access().GetAccessLevel(c.User, c.Suite, c.Module, c.Section), c.Level);
    }
    // The personnel number is trimmed and matched in any case: " p1 " finds P1.
    EXPECT_EQ(Access().GetAccessLevelByPerNo(" p1 ", "KXR", "ALL_APPS", "VIEWJUV"), "FA");
    EXPECT_EQ(Access().GetAccessLevelByPerNo("", "KXR", "CHARGECFG", "RUN"), "XX");
}

TEST_P(AccessLevels, TheCachingHelperAsksTheDatabaseOncePerKey) {
    struct Case {
        const char* Setting;
        const char* LevelAfterChange;
        const char* NoGrantLevelAfterInsert;
    };
    // A changed grant is seen only by the plain helper; an "XX" answer is cached
    // too, while a user name without a person is asked again.
    const Case cases[] = {{"", "FA", "XX"}, {"PermissionCaching=0\r\n", "RO", "RO"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Setting);
        // Each case first restores the rows the previous case changed, then rewrites the site and
        // resets the module so the setting takes effect.
        Connection().ExecSQL("UPDATE AccessV4 SET LEVEL = 'FA' WHERE UNIQUEKEY = 'G1'");
        Connection().ExecSQL("DELETE FROM Users WHERE UserName = 'late'");
        Connection().ExecSQL("DELETE FROM AccessV4 WHERE UNIQUEKEY = 'G9'");
        RewriteSite(QByteArray("[UserAccess]\r\n") + c.Setting);
        ResetAccess();
        EXPECT_EQ(Access().GetAccessLevel("jsmith", "KXR", "CHARGECFG", "RUN"), "FA");
        EXPECT_EQ(Access().GetAccessLevel("late", "KXR", "CHARGECFG", "RUN"), "XX");
        EXPECT_EQ(Access().GetAccessLevel("nobadge", "KXR", "CHARGECFG", "RUN"), "XX");
        Connection().ExecSQL("UPDATE AccessV4 SET LEVEL = 'RO' WHERE UNIQUEKEY = 'G1'");
        Connection().ExecSQL("INSERT INTO Users (UserName, PerNo, UniqueKey) VALUES ('late', 'P4', 'U8')");
        Connection().ExecSQL("INSERT INTO AccessV4 (SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY) VALUES "
                             "('KXR', 'CHARGECFG', 'RUN', 'RO', 'P3', 'G9')");
        // With caching on, jsmith still gets the cached FA after G1 changed to RO; with
        // PermissionCaching=0 the new RO is read.
        EXPECT_EQ(Access().GetAccessLevel("jsmith", "KXR", "CHARGECFG", "RUN"), c.LevelAfterChange);
        // "late" had no person at the first call, so it is asked again either way and now gets RO.
        EXPECT_EQ(Access().GetAccessLevel("late", "KXR", "CHARGECFG", "RUN"), "RO");
        EXPECT_EQ(Access().GetAccessLevel("nobadge", "KXR", "CHARGECFG", "RUN"), c.NoGrantLevelAfterInsert);
    }
}

TEST_P(AccessLevels, AgencyAndReportNumberVariants) {
    struct Case {
        bool AllowAll;
        const char* User;
        const char* Agency;
        const char* ReportNumber;
        const char* Level;
    };
    // With all agencies allowed, another agency gets FA. Otherwise jsmith's own agency, even
    // written "tpd", gives FA, while WPD and WPDX give LA. Blank or empty agencies, with the
    // report numbers shown, give FA, and a user without the grant gives XX.
    const Case cases[] = {
        {true, "jsmith", "WPD", "WPD15", "FA"},
        {false, "jsmith", "tpd", "TPD15", "FA"},
        {false, "jsmith", "WPD", "WPD15", "LA"},
        {false, "jsmith", "WPDX", "WPDX15", "LA"},
        {false, "jsmith", "", "", "FA"},
        {false, "jsmith", "   ", "15TPD", "FA"},
        {false, "jsmith", "", "WPDXY15", "FA"},
        {false, "jqdoe", "TPD", "TPD15", "XX"},
        {false, "nobody", "WPD", "WPD15", "XX"},
    };
    for (const bool allowAll : {true, false}) {
        // An empty site file leaves the default, which allows all agencies.
        RewriteSite(allowAll ? QByteArray() : QByteArray("[UserAccess]\r\nAllowAllAgencyAccess=0\r\n"));
        ResetAccess();
        EXPECT_EQ(Access().AllowAllAgencyAccess(), allowAll);
        for (const Case& c : cases) {
            if (c.AllowAll != allowAll)
                continue;
            SCOPED_TRACE(std::string(c.User) + " " + c.Agency + " " + c.ReportNumber);
            EXPECT_EQ(Access().GetAccessLevelByAgency(c.User, "KXR", "CHARGECFG", "RUN", c.Agency), c.Level);
            EXPECT_EQ(Access().GetAccessLevelByReportNumber(c.User, "KXR", "CHARGECFG", "RUN", c.ReportNumber),
                      c.Level);
        }
    }
}

// The catalog and the grants are written as given, and each call leaves the
// module's queries of them as they were: opened, they return every row of their table.
TEST_P(AccessLevels, CatalogAndGrantsAreWrittenAsGiven) {
    // Writing the catalog and the grants is the administrator's work, which a program role may do only where a site allows it.
    if (IsPg())
        Connection().ExecSQL(QStringLiteral("GRANT INSERT, UPDATE, DELETE ON UAMODULES, AccessV4 TO %1").arg(PgProgramRole));
    // The catalog keeps one row per suite, module, section and level: the second FA call adds
    // nothing and does not replace the description.
    Access().AddAccessLevel("KXR", "CHARGECFG", "RUN", "FA", "Charges", "Run", "Full 'access'");
    Access().AddAccessLevel("KXR", "CHARGECFG", "RUN", "FA", "Other", "Other", "Other");
    Access().AddAccessLevel("KXR", "CHARGECFG", "RUN", "RO", "Charges", "Run", "Read only");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM UAMODULES").toInt(), 2);
    EXPECT_EQ(Stored("SELECT LEVELDESC FROM UAMODULES WHERE LEVEL = 'FA'").toString(), "Full 'access'");
    // Each new catalog row is available and has a 22-character unique key.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM UAMODULES WHERE AVAILABLE = TRUE AND LENGTH(UNIQUEKEY) = 22").toInt(), 2);
    EXPECT_EQ(KeysOf(*Access().qryModules), StoredKeys("UAMODULES"));

    Access().AddUserAccess("KXR", "CHARGECFG", "RUN", "RO", "P3");
    // P1 already holds G1 for this section, so its level becomes "ro" as written, and P1 still has
    // two rows; P3 gets a new row.
    Access().AddUserAccess("KXR", "CHARGECFG", "RUN", "ro", "P1");
    EXPECT_EQ(Stored("SELECT LEVEL FROM AccessV4 WHERE PERNO = 'P3' AND MODULE = 'CHARGECFG'").toString(), "RO");
    EXPECT_EQ(Stored("SELECT LEVEL FROM AccessV4 WHERE UNIQUEKEY = 'G1'").toString(), "ro");
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM AccessV4 WHERE PERNO = 'P1'").toInt(), 2);
    // The call leaves qryAccessV4_SelectAll closed, as it was.
    EXPECT_FALSE(Access().qryAccessV4_SelectAll->Active());
    EXPECT_EQ(KeysOf(*Access().qryAccessV4_SelectAll), StoredKeys("AccessV4"));

    // Levels compare without regard to case: the grant written as "ro" goes with level RO.
    Access().DeleteAccessLevel("KXR", "CHARGECFG", "RUN", "RO");
    // The RO catalog row goes, and with it every grant at that level in any case, G1 included.
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM UAMODULES").toInt(), 1);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM AccessV4 WHERE UPPER(LEVEL) = 'RO'").toInt(), 0);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM AccessV4").toInt(), 2);
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM AccessV4 WHERE UNIQUEKEY = 'G1'").toInt(), 0);
    EXPECT_EQ(KeysOf(*Access().qryModules), StoredKeys("UAMODULES"));
}

TEST_P(AccessLevels, JuvenileInformationNeedsExactlyFullAccess) {
    Access().TakeUser("jsmith");
    Access().UpdateCanViewJuvenileInfo();
    EXPECT_TRUE(Access().CanViewJuvenileInfo());
    // "FAX" on G2 must not count as full access.
    Connection().ExecSQL("UPDATE AccessV4 SET LEVEL = 'FAX' WHERE UNIQUEKEY = 'G2'");
    // The module is reset so a level read for the first check is not reused.
    ResetAccess();
    Access().TakeUser("jsmith");
    Access().UpdateCanViewJuvenileInfo();
    EXPECT_FALSE(Access().CanViewJuvenileInfo());
}

using AccessCreation = AccessModuleTest;

TEST_P(AccessCreation, AConfigurationFileGivesTheConnectionsTheirLogin) {
    TestDir folder;
    struct Case {
        const char* Config;    // the configuration file's text, or nullptr for no file
        const char* SiteExtra; // added to the site file
        const char* Overlay;
    };
    // A user name and password in the file become the overlay. A file with a name but no password
    // uses the site defaults, as does a missing file, and neither gives an empty overlay.
    const Case cases[] = {
        {"[SQL]\r\nUsername=clerk\r\nPassword=s3cret\r\n", "", "Integrated Security=;User ID=clerk;Password=s3cret"},
        {"[SQL]\r\nUsername=clerk\r\n", "[SQL]\r\nDefaultUsername=suite\r\nDefaultPassword=dflt\r\n",
         "Integrated Security=;User ID=suite;Password=dflt"},
        {nullptr, "[SQL]\r\nDefaultUsername=suite\r\nDefaultPassword=dflt\r\n",
         "Integrated Security=;User ID=suite;Password=dflt"},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Overlay);
        RewriteSite(c.SiteExtra);
        const QString file = folder.file(QStringLiteral("access.ini"));
        // The file is removed each time so a case without one does not read the previous case's
        // file.
        QFile::remove(file);
        if (c.Config) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.Config);
        }
        TdtmAccess access(nullptr, file);
        EXPECT_EQ(access.VhConfigInfo->ConnectionStringOverlay(), c.Overlay);
        // Each connection gets its own program name whatever the configuration.
        EXPECT_EQ(access.dbEmpMast->ProgramName(), "EmpMast");
        EXPECT_EQ(access.dbUserAccess->ProgramName(), "UserAccess");
        EXPECT_EQ(access.dbCFG->ProgramName(), "Cfg");
    }
    // With true as the third argument, the second argument is taken as overlay text and the
    // settings are overridden.
    TdtmAccess overlaid(nullptr, QStringLiteral("Connect Timeout=5"), true);
    EXPECT_EQ(overlaid.VhConfigInfo->ConnectionStringOverlay(), "Connect Timeout=5");
    EXPECT_TRUE(overlaid.VhConfigInfo->OverrideSettings());
}

INSTANTIATE_ENGINE_TESTS(AccessIdentity);
INSTANTIATE_ENGINE_TESTS(AccessLevels);
INSTANTIATE_ENGINE_TESTS(AccessCreation);

} // namespace
