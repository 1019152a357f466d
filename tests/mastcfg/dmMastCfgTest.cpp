/*
 * Tests TdtmMastCfg against a site database that the fixture seeds with agencies, employees,
 * users, a division, an area code, the area names, juvenile ages and next-number counters. Each
 * test builds a module on the stack and calls it: creation and its fallbacks, agency lookups by
 * primary agency, by logged-in user or by site file, logo caching, shared-setting reads and
 * writes, next numbers and server keys. The globals dtmMastCfg, dtmAccess and MastCfgAreaInfo are
 * shared with the module and are reset after each test. TDialogScript records the messages the
 * module shows, so tests can check errors that are shown rather than thrown.
 */
#include "mastcfg/dmMastCfg.h"

#include "access/dmAccess.h"
#include "config/VhConfigInfo.h"
#include "db/VhSQLDatabase.h"
#include "platform/core/Errors.h"
#include "platform/dac/MSQuery.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/Dialogs.h"
#include "support/EngineSiteTest.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QSet>

namespace {

// The access module with a user logged in, as the login would leave it.
class TLoggedInAccess : public TdtmAccess {
public:
    // Sets only the user name held by the access module, so the module under test sees this user
    // as logged in without any login step running.
    void LogIn(const QString& AUserName) { FUserName = AUserName; }
};

// Two agencies (CHPD primary, MCSO without population or server key), three
// users with their employees, a division, an area code, the CAD area names,
// two of the three juvenile ages and the next-number counters.
class MastCfgModule : public EngineSiteTest {
protected:
    // A table of the suite's other programs, made here as the site's owner: a server site
    // lets the programs' role write it, as those programs' set-up does.
    void GrantProgramRoleWriting(const QString& ATable) {
        // The grant runs only when IsPg holds; otherwise the call does nothing.
        if (IsPg())
            Connection().ExecSQL(
                QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(ATable, PgProgramRole));
    }

    void SetUpDatabase() override {
        EngineSiteTest::SetUpDatabase();
        // Rows that matter below: A1/CHPD is the primary agency with population 48500 and key
        // KEYCHPD; A2/MCSO is not primary and has NULL population and server key; P1's call number
        // is padded as '  12'; P3 names agency ZZZZ and division D9, and neither exists; counter
        // N4 is at 9 with NUMBERLENGTH 1, so no further one-digit number is left.
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG, ORG_COUNTY, ORG_STATE, "
            "ORG_STATEA, "
            "ORG_HEAD, ORG_TITLE, ORG_ADD, ORG_CITY, ORG_ZIP, ORG_MADD, ORG_MCITY, ORG_MSTATE, ORG_MZIP, "
            "ORG_PHONE, "
            "ORI, Pop_Served, UseNIBRS, ServerKey) VALUES "
            "('A1', TRUE, 'CHPD', 'CORAL HAVEN POLICE DEPARTMENT', 'MARLIN COUNTY', 'FLORIDA', 'FL', 'PAT "
            "REYES', "
            "'CHIEF OF POLICE', '100 HARBOR WAY', 'CORAL HAVEN', '32999', 'P.O. BOX 100', 'PORT CORAL', "
            "'GA', "
            "'32998', '(555) 010-0100', 'FL0999900', 48500, TRUE, 'KEYCHPD'),"
            "('A2', FALSE, 'MCSO', 'MARLIN COUNTY SHERIFF', NULL, NULL, 'FL', NULL, NULL, NULL, NULL, NULL, "
            "NULL, "
            "NULL, NULL, NULL, NULL, NULL, NULL, FALSE, NULL);"
            "INSERT INTO EmpMast (PERNO, NAME, CALLNO, PrimaryAgency, DIVISION, UniqueKey) VALUES "
            "('P1', 'DOE, JANE', '  12', 'MCSO', 'D1', 'E1'), ('P2', 'ROE, RICK', '7 ', NULL, NULL, 'E2'),"
            "('P3', 'POE, PAM', NULL, 'ZZZZ', 'D9', 'E3');"
            "INSERT INTO Users (UserName, PerNo, UniqueKey) VALUES "
            "('jdoe', 'P1', 'U1'), ('rroe', 'P2', 'U2'), ('ppoe', 'P3', 'U3');"
            "INSERT INTO CFGDivisions (DIVISION, ORG_ABBREV, UNIQUEKEY) VALUES ('PATROL', 'CHPD', 'D1');"
            "INSERT INTO AREACODE (AREACODE, UniqueKey) VALUES ('555', 'AC1');"
            "INSERT INTO CfgGeoAreaNames (GEO_PRIMARY_NAME, GEO_LAW_SUB1_NAME, GEO_LAW_SUB2_NAME, "
            "GEO_LAW_SUB3_NAME, GEO_FIRE_SUB1_NAME, GEO_FIRE_SUB2_NAME, GEO_FIRE_SUB3_NAME, "
            "GEO_EMS_SUB1_NAME, "
            "GEO_EMS_SUB2_NAME, GEO_EMS_SUB3_NAME, UniqueKey) VALUES "
            "('SECTOR', 'DISTRICT', 'BEAT', 'POST', 'FIRE DIST', 'STATION', 'FIRE GRID', 'EMS DIST', "
            "'EMS STATION', 'EMS GRID', 'G1');"
            "INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) VALUES "
            "('JuvenileAges', 'S', '16', 'S1'), ('JuvenileAges', 'V', '17', 'S2');"
            "INSERT INTO CfgNextNumber (TYPE, AGENCY, ServerKey, PREFIX, LASTNUMBER, NUMBERLENGTH, "
            "UniqueKey) VALUES "
            "('ARR', 'CHPD', '', 'A', 0, 6, 'N1'), ('ARR', 'CHPD', 'SERVERKEY0000000000001', 'S', 41, 6, "
            "'N2'),"
            "('CIT', 'MCSO', '', '', 0, 7, 'N3'), ('FUL', 'CHPD', '', 'F', 9, 1, 'N4')"));
    }

    // Clears the module and access pointers, which may still point at stack objects of the
    // finished test, and empties the area info that the module's creation fills.
    void TearDown() override {
        dtmMastCfg = nullptr;
        dtmAccess = nullptr;
        MastCfgAreaInfo = {};
        EngineSiteTest::TearDown();
    }

    // Reads the database straight through the site connection and not through the module's
    // datasets, giving the first column of the first row, or a null QVariant when no row comes
    // back.
    QVariant Stored(const QString& ASql) {
        TMSQuery query;
        query.SetConnection(&Connection());
        query.SetSQL(ASql);
        query.Open();
        return query.IsEmpty() ? QVariant() : query.Fields(0)->Value();
    }

    // Turns on override settings together with the mobile flag. Tests call this after the module
    // is built, so the constructor's creation has already run on the non-mobile path unless
    // DataModuleCreate is called again.
    static void MakeMobile(TdtmMastCfg& AModule) {
        AModule.VhConfigInfo->SetOverrideSettings(true);
        AModule.VhConfigInfo->SetIsMobile(true);
    }
};

// Building the module runs creation. The suspect and victim ages come from SHAREDINI as 16 and 17,
// and the third age has no row, so it falls back to 18. The area code and the ten geo names land
// in the global MastCfgAreaInfo, and the first three names become the zone, district and grid
// captions.
TEST_P(MastCfgModule, CreationReadsTheAgesAndTheSitesAreaValues) {
    TDialogScript script;
    TdtmMastCfg module;
    // No message was shown, so creation met no error with the seeded rows.
    EXPECT_TRUE(script.Texts().isEmpty());
    EXPECT_EQ(module.JuvenileSuspectAge(), 16);
    EXPECT_EQ(module.JuvenileVictimAge(), 17);
    EXPECT_EQ(module.JuvenileAge(), 18);
    EXPECT_EQ(module.tblEMPMAST_TableName, "EMPMAST");
    EXPECT_EQ(MastCfgAreaInfo.AreaCode, "555");
    EXPECT_EQ(MastCfgAreaInfo.GeoAreaNames,
              (QStringList{"SECTOR", "DISTRICT", "BEAT", "POST", "FIRE DIST", "STATION", "FIRE GRID",
                           "EMS DIST", "EMS STATION", "EMS GRID"}));
    EXPECT_EQ(MastCfgAreaInfo.ZoneCaption, "SECTOR");
    EXPECT_EQ(MastCfgAreaInfo.DistrictCaption, "DISTRICT");
    EXPECT_EQ(MastCfgAreaInfo.GridCaption, "BEAT");
    // Creation leaves these two tables closed.
    EXPECT_FALSE(module.tblAREACODE->Active());
    EXPECT_FALSE(module.tblCFG_CAD->Active());
    EXPECT_EQ(module.tblCFGAGNCY->OrderFields(), "\"PRIMARY\", ORG_ABBREV");
    EXPECT_EQ(module.tblCfgChoices->OrderFields(), "GroupID, Priority, LongDescr");
    EXPECT_EQ(module.qryEmpMast->OrderBy(), "CALLNO");
    // Each of the module's six connections uses the site's connect string.
    for (TVhSQLDatabase* connection :
         {module.dbCFG, module.dbCAD, module.dbCADMain, module.dbEmpMast, module.dbMCT_WEB, module.dbOffense})
        EXPECT_EQ(connection->ConnectString(), SiteConnectString())
            << connection->Name().toStdString();
}

TEST_P(MastCfgModule, OnAMobileComputerCreationTouchesNeitherTheAreaCodesNorTheCadView) {
    TdtmMastCfg module;
    // After these drops any read of the view or of AREACODE would fail, so the defaults checked
    // below show the mobile path reads neither.
    Connection().ExecSQL(QStringLiteral("DROP VIEW vwvh_CfgGeoAreaNames; DROP TABLE AREACODE"));
    // Cleared so that values left by the constructor's non-mobile run cannot pass for this run's.
    MastCfgAreaInfo = {};
    MakeMobile(module);
    module.DataModuleCreate();
    EXPECT_EQ(MastCfgAreaInfo.AreaCode, "");
    EXPECT_EQ(MastCfgAreaInfo.ZoneCaption, "ZONE");
    EXPECT_EQ(MastCfgAreaInfo.DistrictCaption, "DIST");
    EXPECT_EQ(MastCfgAreaInfo.GridCaption, "GRID");
    EXPECT_EQ(module.JuvenileSuspectAge(), 16);
    // The steps after the area code still ran.
    EXPECT_EQ(module.qryEmpMast->OrderBy(), "CALLNO");
}

TEST_P(MastCfgModule, AnErrorInCreationIsShownAndTheModuleStays) {
    // Without the view, the area-name step fails inside the constructor. The error goes to a
    // message and is not thrown, since the module below is still built.
    Connection().ExecSQL(QStringLiteral("DROP VIEW vwvh_CfgGeoAreaNames"));
    TDialogScript script;
    TdtmMastCfg module;
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Type, mtError);
    EXPECT_EQ(MastCfgAreaInfo.AreaCode, "555");   // the steps before the failing one ran
    EXPECT_EQ(module.qryEmpMast->OrderBy(), "");  // the ones after it did not
}

TEST_P(MastCfgModule, AgencyInfoGivesTheColumnOfEveryKeyWord) {
    TdtmMastCfg module;
    // The free GetAgencyInfo answers through this global, so it has to point at the module before
    // the loop.
    dtmMastCfg = &module;
    struct Case {
        const char* Key;
        const char* Expected;
    };
    // Keys match without regard to letter case ('name', 'Boss_Title'). STATE gives ORG_STATEA
    // while ORGSTATE gives ORG_STATE, and POPULATION comes back as text. COUNTY, which is not a
    // key word, and the empty key both give XXXX.
    const Case cases[] = {
        {"NAME", "CORAL HAVEN POLICE DEPARTMENT"},
        {"name", "CORAL HAVEN POLICE DEPARTMENT"},
        {"ABBREV", "CHPD"},
        {"ORGCOUNTY", "MARLIN COUNTY"},
        {"ORGSTATE", "FLORIDA"},
        {"ORG_STATEA", "FL"},
        {"BOSS", "PAT REYES"},
        {"Boss_Title", "CHIEF OF POLICE"},
        {"STREET", "100 HARBOR WAY"},
        {"CITY", "CORAL HAVEN"},
        {"STATE", "FL"},
        {"ZIP", "32999"},
        {"MSTREET", "P.O. BOX 100"},
        {"MCITY", "PORT CORAL"},
        {"MSTATE", "GA"},
        {"MZIP", "32998"},
        {"PHONE", "(555) 010-0100"},
        {"ORI", "FL0999900"},
        {"UNIQUEKEY", "A1"},
        {"POPULATION", "48500"},
        {"population", "48500"},
        {"COUNTY", "XXXX"},
        {"", "XXXX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(module.GetAgencyInfo(QString::fromLatin1(c.Key)), c.Expected);
        EXPECT_EQ(GetAgencyInfo(QString::fromLatin1(c.Key)), c.Expected);
    }
    IPrimaryAgencyInfoProvider& provider = module;
    EXPECT_EQ(provider.GetAgencyName(), "CORAL HAVEN POLICE DEPARTMENT");
    // After answering, the lookup leaves the agency table open and unfiltered.
    EXPECT_TRUE(module.tblCFGAGNCY->Active());
    EXPECT_FALSE(module.tblCFGAGNCY->Filtered());
    // Without the module there is no agency to describe.
    dtmMastCfg = nullptr;
    EXPECT_EQ(GetAgencyInfo("NAME"), "XXXX");
}

TEST_P(MastCfgModule, AgencyInfoFollowsChangesAndGivesXXXXWithoutAnAgency) {
    TdtmMastCfg module;
    EXPECT_EQ(module.GetAgencyInfo("ABBREV"), "CHPD");
    // Flipping both flags makes MCSO the primary agency. The same module then answers MCSO, so the
    // lookup reads the table again and does not keep its first answer.
    Connection().ExecSQL(QStringLiteral("UPDATE CFGAGNCY SET \"PRIMARY\" = NOT \"PRIMARY\""));
    EXPECT_EQ(module.GetAgencyInfo("ABBREV"), "MCSO");
    // A NULL population comes back as "0", while a NULL county comes back as an empty string.
    EXPECT_EQ(module.GetAgencyInfo("POPULATION"), "0");  // no population given
    EXPECT_EQ(module.GetAgencyInfo("ORGCOUNTY"), "");
    // With no primary agency, every key gives XXXX rather than an empty string.
    Connection().ExecSQL(QStringLiteral("UPDATE CFGAGNCY SET \"PRIMARY\" = FALSE"));
    for (const char* key : {"NAME", "ABBREV", "POPULATION", "UNIQUEKEY"})
        EXPECT_EQ(module.GetAgencyInfo(QLatin1String(key)), "XXXX") << key;
}

TEST_P(MastCfgModule, TheLoggedInUsersPrimaryAgencyIsTheCurrentAgency) {
    TLoggedInAccess access;
    dtmAccess = &access;
    TdtmMastCfg module;
    struct Case {
        const char* User;
        const char* Expected;
    };
    // Users map through Users.PerNo to EmpMast.PrimaryAgency, so jdoe's P1 gives MCSO. An
    // abbreviation missing from CFGAGNCY gives XXXX and does not fall back to the primary agency,
    // while a NULL agency or no logged-in user does fall back.
    const Case cases[] = {
        {"jdoe", "MARLIN COUNTY SHERIFF"},
        {"rroe", "CORAL HAVEN POLICE DEPARTMENT"},  // no primary agency of his own
        {"ppoe", "XXXX"},                           // hers is not in the table
        {"", "CORAL HAVEN POLICE DEPARTMENT"},      // nobody logged in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.User);
        // One module answers all four users, so the user is looked up again on each call.
        access.LogIn(QString::fromLatin1(c.User));
        EXPECT_EQ(module.GetAgencyInfo("NAME"), c.Expected);
    }
}

TEST_P(MastCfgModule, OnAMobileComputerTheSiteFilesAgencyIsTheCurrentAgency) {
    TLoggedInAccess access;
    dtmAccess = &access;
    // jdoe's own agency is MCSO. The empty case below gives CHPD, which shows that the mobile path
    // does not consult the user's agency.
    access.LogIn("jdoe");
    TdtmMastCfg module;
    MakeMobile(module);
    struct Case {
        const char* SiteFile;
        const char* Expected;
    };
    // The Agency key of the site file's USER_DATA section picks the agency. A missing or empty key
    // falls back to the primary agency, and a value holding a quote matches no agency and gives
    // XXXX rather than an error.
    const Case cases[] = {
        {"[USER_DATA]\r\nAgency=MCSO\r\n", "MARLIN COUNTY SHERIFF"},
        // Without the key the primary agency is taken: the user's agency is not asked for.
        {"", "CORAL HAVEN POLICE DEPARTMENT"},
        {"[USER_DATA]\r\nAgency=\r\n", "CORAL HAVEN POLICE DEPARTMENT"},
        {"[USER_DATA]\r\nAgency=O'NE\r\n", "XXXX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SiteFile);
        // The site file is rewritten between calls, and each answer follows the new contents, so
        // the file is read on each lookup.
        RewriteSite(c.SiteFile);
        EXPECT_EQ(module.GetAgencyInfo("NAME"), c.Expected);
    }
}

TEST_P(MastCfgModule, TheLogoIsDecodedOnceAndKept) {
    TdtmMastCfg module;
    // No logo row yet gives null. That null is not kept: the calls after the inserts look again.
    EXPECT_EQ(module.GetLogoAsJpeg(), nullptr);
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "JPEG"));
    // Inserts through bound parameters. AGENCY holds the agency's UNIQUEKEY (A1, A2), not its
    // abbreviation, so the logo stored for A2 is not the primary agency's.
    const auto storeLogo = [&](const char* AKey, const char* AAgency, const QByteArray& ABytes) {
        Connection().ExecSQL(
            QStringLiteral(
                "INSERT INTO CFGLOGO (UniqueKey, AGENCY, AgencyLogo) VALUES (:Key, :Agency, :Logo)"),
            {{"Key", QString::fromLatin1(AKey)}, {"Agency", QString::fromLatin1(AAgency)}, {"Logo", ABytes}});
    };
    storeLogo("L2", "A2", jpeg);  // not the primary agency's
    EXPECT_EQ(module.GetLogoAsJpeg(), nullptr);
    storeLogo("L1", "A1", jpeg);
    IPrimaryAgencyInfoProvider& provider = module;
    const QImage* logo = provider.GetLogoAsJpeg();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(8, 4));
    // Once decoded, the logo table is closed again.
    EXPECT_FALSE(module.tblCFGLOGO->Active());
    Connection().ExecSQL(QStringLiteral("DELETE FROM CFGLOGO"));
    // The same pointer comes back after the rows are deleted, so the decoded image is kept by the
    // module and the table is not read again.
    EXPECT_EQ(module.GetLogoAsJpeg(), logo);
}

TEST_P(MastCfgModule, ALogoThatIsNoJpegIsAnErrorAndStaysCached) {
    TdtmMastCfg module;
    Connection().ExecSQL(
        QStringLiteral("INSERT INTO CFGLOGO (UniqueKey, AGENCY, AgencyLogo) VALUES ('L1', 'A1', :Logo)"),
        {{"Logo", QByteArray("not an image")}});
    try {
        module.GetLogoAsJpeg();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The agency logo is not a valid JPEG image");
    }
    EXPECT_FALSE(module.tblCFGLOGO->Active());
    // The failed decode is cached as well: the next call throws nothing and gives a null image
    // instead of null.
    const QImage* cached = module.GetLogoAsJpeg();
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(cached->isNull());
}

TEST_P(MastCfgModule, EmployeeDivisionAndTrimmedCallNumbers) {
    TdtmMastCfg module;
    // EmpMast.DIVISION holds the division's UNIQUEKEY, and D1 resolves to PATROL. A missing
    // division, an unknown key such as D9 and an unknown employee all give an empty string.
    EXPECT_EQ(module.GetEmployeeDivision("P1"), "PATROL");
    EXPECT_EQ(module.GetEmployeeDivision("P2"), "");  // no division
    EXPECT_EQ(module.GetEmployeeDivision("P3"), "");  // a division that does not exist
    EXPECT_EQ(module.GetEmployeeDivision("P9"), "");  // no employee

    // Both the table and the query over EmpMast carry CALLNOTRIM, labelled "CALL NO", with the
    // call number trimmed at both ends: '  12' gives 12, '7 ' gives 7, and NULL gives an empty
    // string.
    for (TCustomDADataSet* employees : QList<TCustomDADataSet*>{module.tblEmpMast, module.qryEmpMast}) {
        SCOPED_TRACE(employees->Name().toStdString());
        employees->Open();
        EXPECT_EQ(employees->FieldByName("CALLNOTRIM")->DisplayLabel(), "CALL NO");
        QStringList callNumbers;
        for (employees->First(); !employees->Eof(); employees->Next())
            callNumbers << employees->FieldByName("PERNO")->AsString() + '=' +
                               employees->FieldByName("CALLNOTRIM")->AsString();
        EXPECT_EQ(callNumbers.size(), 3);
        EXPECT_TRUE(callNumbers.contains("P1=12"));
        EXPECT_TRUE(callNumbers.contains("P2=7"));
        EXPECT_TRUE(callNumbers.contains("P3="));
    }
}

TEST_P(MastCfgModule, ANewRowHasAFreshKeyBeforeAnyOtherField) {
    TdtmMastCfg module;
    QSet<QString> keys;
    for (TCustomDADataSet* dataSet : QList<TCustomDADataSet*>{
             module.tblCFGAGNCY, module.tblCfgChoices, module.tblAREACODE, module.tblNextNumber,
             module.tblCFGDivisions, module.tblEmpMast, module.qryEmpMast, module.tblCFGLOGO}) {
        SCOPED_TRACE(dataSet->Name().toStdString());
        dataSet->Open();
        QString keySeen;
        int othersSet = 0;
        // Records the row only while it is in insert state, once Append has reached it, and
        // ignores other scrolls. It counts non-calculated fields other than UniqueKey that already
        // hold a value.
        dataSet->AfterScroll = [&](TCustomDADataSet* DataSet) {
            if (DataSet->State() != dsInsert)
                return;
            keySeen = DataSet->FieldByName("UniqueKey")->AsString();
            for (int i = 0; i < DataSet->FieldCount(); ++i)
                if (DataSet->Fields(i)->FieldName().compare("UniqueKey", Qt::CaseInsensitive) != 0 &&
                    !DataSet->Fields(i)->IsCalculated() && !DataSet->Fields(i)->IsNull())
                    ++othersSet;
        };
        dataSet->Append();
        // A 22-character key is in place with no other stored field set, and no key repeats across
        // the eight datasets.
        EXPECT_EQ(keySeen.size(), 22);
        EXPECT_EQ(othersSet, 0);
        EXPECT_FALSE(keys.contains(keySeen));
        keys.insert(keySeen);
        dataSet->Cancel();
    }
    // Statements and code tables read as they are get no key handler.
    for (TCustomDADataSet* dataSet : QList<TCustomDADataSet*>{module.qryIsNIBRS, module.qrySharedIni,
                                                              module.qryCfgCourt, module.tblIBRSXRef})
        EXPECT_FALSE(dataSet->AfterInsert) << dataSet->Name().toStdString();
}

TEST_P(MastCfgModule, ACourtNeedsItsCodeAndItsName) {
    // The table is created here, then opened to the program role on a server site.
    Connection().ExecSQL(QStringLiteral(
        "CREATE TABLE CfgCourtTypes (CourtCode VARCHAR(10) NOT NULL PRIMARY KEY, CourtDesc VARCHAR(60), "
        "UniqueKey VARCHAR(22))"));
    GrantProgramRoleWriting(QStringLiteral("CfgCourtTypes"));
    TdtmMastCfg module;
    module.qryCfgCourt->Open();
    struct Case {
        const char* Code;
        const char* Name;
        const char* Message;  // null: the court is stored
    };
    // Whitespace counts as blank: two spaces for the code with one space for the name gives the
    // combined message. Only the last case, with both filled in, reaches the database.
    const Case cases[] = {
        {"  ", " ", "Court Code and Court Name cannot be blank"},
        {"", "COUNTY COURT", "Court Code cannot be blank"},
        {"CC", "   ", "Court Name cannot be blank"},
        {" CC ", "COUNTY COURT", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        TDialogScript script;
        module.qryCfgCourt->Append();
        module.qryCfgCourt->FieldByName("CourtCode")->SetAsString(QString::fromLatin1(c.Code));
        module.qryCfgCourt->FieldByName("CourtDesc")->SetAsString(QString::fromLatin1(c.Name));
        bool aborted = false;
        try {
            module.qryCfgCourt->Post();
        } catch (const EAbort& error) {
            aborted = true;
            HandleException(error);  // silent: the message above said it all
        }
        if (!c.Message) {
            EXPECT_FALSE(aborted);
            EXPECT_TRUE(script.Messages().isEmpty());
            EXPECT_EQ(Stored("SELECT CourtDesc FROM CfgCourtTypes").toString(), "COUNTY COURT");
            continue;
        }
        EXPECT_TRUE(aborted);
        ASSERT_EQ(script.Messages().size(), 1);
        EXPECT_EQ(script.Messages()[0].Text, c.Message);
        EXPECT_EQ(script.Messages()[0].Type, mtInformation);
        EXPECT_EQ(script.Messages()[0].Buttons, TMsgDlgButtons(mbOK));
        // After the abort the row stays in insert state with the values entered. Cancel clears it
        // before the next case appends.
        EXPECT_EQ(module.qryCfgCourt->State(), dsInsert);
        EXPECT_EQ(module.qryCfgCourt->FieldByName("CourtDesc")->AsString(), c.Name);
        module.qryCfgCourt->Cancel();
    }
}

TEST_P(MastCfgModule, APropertyTypeRemembersWhenAndByWhomItWasChanged) {
    Connection().ExecSQL(QStringLiteral(
        "CREATE TABLE CfgPropertyType (UniqueKey VARCHAR(22) NOT NULL PRIMARY KEY, Description VARCHAR(30), "
        "LastModified TIMESTAMP, ModifiedBy VARCHAR(10))"));
    GrantProgramRoleWriting(QStringLiteral("CfgPropertyType"));
    TLoggedInAccess access;
    dtmAccess = &access;
    // Spaces around the name do not stop the lookup, since ModifiedBy below still gets P1.
    access.LogIn(" jdoe ");
    TdtmMastCfg module;
    module.qryProperty->Open();
    // One second of slack before the append, for the lower bound of the stamp check.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    module.qryProperty->Append();
    module.qryProperty->FieldByName("Description")->SetAsString("FIREARM");
    module.qryProperty->Post();
    // Posting stores the logged-in user's employee number, not the user name, as ModifiedBy.
    EXPECT_EQ(Stored("SELECT ModifiedBy FROM CfgPropertyType").toString(), "P1");
    const QDateTime stamped = module.qryProperty->FieldByName("LastModified")->AsDateTime();
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, QDateTime::currentDateTime());
}

TEST_P(MastCfgModule, SharedSettingsAreReadWithTheirDefaults) {
    Connection().ExecSQL(
        QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) VALUES "
                       "('T', 'Empty', '', 'T1'), ('T', 'Null', NULL, 'T2'), ('T', 'Twelve', '12', 'T3'), "
                       "('T', 'Word', 'ten', 'T4'),"
                       "('T', 'One', '1', 'T5'), ('T', 'TrueWord', 'True', 'T6'), ('T', 'true', 'true', "
                       "'T7'), ('T', 'Zero', '0', 'T8'),"
                       "('T', 'FalseWord', 'False', 'T9'), ('T', 'Minus', '-1', 'T10')"));
    TdtmMastCfg module;
    // A missing identifier gives the default. An empty value and a NULL value both give an empty
    // string instead of the default.
    EXPECT_EQ(module.SharedIniReadString("T", "Missing", "dflt"), "dflt");
    EXPECT_EQ(module.SharedIniReadString("T", "Empty", "dflt"), "");
    EXPECT_EQ(module.SharedIniReadString("T", "Null", "dflt"), "");
    // Other programs of the suite write group and identifier in their own letter case.
    EXPECT_EQ(module.SharedIniReadString("t", "twelve", "dflt"), QStringLiteral("12"));
    EXPECT_EQ(module.SharedIniReadString("T", "TWELVE", "dflt"), QStringLiteral("12"));

    // Text that is not a number, and an empty value, give the default just as a missing row does.
    EXPECT_EQ(module.SharedIniReadInteger("T", "Twelve", 18), 12);
    EXPECT_EQ(module.SharedIniReadInteger("T", "Word", 18), 18);
    EXPECT_EQ(module.SharedIniReadInteger("T", "Empty", 18), 18);
    EXPECT_EQ(module.SharedIniReadInteger("T", "Missing", 21), 21);

    struct BoolCase {
        const char* Ident;
        bool Default;
        bool Expected;
    };
    // "1", "-1" and "True" in any letter case read as true, and "0" and "False" read as false.
    // Only a missing row uses the default.
    const BoolCase bools[] = {
        {"One", false, true},  {"TrueWord", false, true},  {"true", false, true},   {"Minus", false, true},
        {"Zero", true, false}, {"FalseWord", true, false}, {"Missing", true, true}, {"Missing", false, false},
    };
    for (const BoolCase& c : bools)
        EXPECT_EQ(module.SharedIniReadBool("T", QString::fromLatin1(c.Ident), c.Default), c.Expected)
            << c.Ident;
    // Unlike the integer read, a word that is not a boolean raises an error instead of giving the
    // default.
    try {
        module.SharedIniReadBool("T", "Word", true);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "'ten' is not a valid boolean value");
    }
    // A row with a NULL value still counts as existing, and the checks leave qrySharedIni closed.
    EXPECT_TRUE(module.SharedIniCheckIfExist("T", "Null"));
    EXPECT_FALSE(module.SharedIniCheckIfExist("T", "Missing"));
    EXPECT_FALSE(module.qrySharedIni->Active());
}

TEST_P(MastCfgModule, WritingASharedSettingChangesItsRowOrAddsOne) {
    TdtmMastCfg module;
    TDialogScript script;
    const auto rows = [&] { return Stored("SELECT COUNT(*) FROM SHAREDINI").toInt(); };
    const int before = rows();
    // An existing identifier is updated in place: the row count stays the same and the other row
    // of the group keeps its value.
    module.SharedIniWriteString("JuvenileAges", "S", "15");
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(module.SharedIniReadInteger("JuvenileAges", "S", 18), 15);
    EXPECT_EQ(module.SharedIniReadInteger("JuvenileAges", "V", 18), 17);  // the other rows of the group stay

    // Apostrophes in the identifier and in the value come back unchanged, and the new row gets a
    // 22-character key.
    module.SharedIniWriteString("KXR_SectionCfg", "It's", "a 'quoted' value");
    EXPECT_EQ(rows(), before + 1);
    EXPECT_EQ(module.SharedIniReadString("KXR_SectionCfg", "It's", ""), "a 'quoted' value");
    EXPECT_EQ(
        Stored("SELECT UniqueKey FROM SHAREDINI WHERE VariableGroup = 'KXR_SectionCfg'").toString().size(),
        22);
    EXPECT_TRUE(script.Messages().isEmpty());

    // An error is shown and goes no further.
    Connection().ExecSQL(QStringLiteral("DROP TABLE SHAREDINI"));
    // With the table gone, the write shows one error whose text ends with the procedure name, and
    // it throws nothing.
    module.SharedIniWriteString("KXR_SectionCfg", "Other", "1");
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_EQ(script.Messages()[0].Type, mtError);
    EXPECT_TRUE(script.Messages()[0].Text.endsWith(" / Procedure : TdtmMastCfg.SharedIniWriteString"));
}

TEST_P(MastCfgModule, NextNumbersComeFromTheServerPerTypeAndAgency) {
    TdtmMastCfg module;
    TDialogScript script;
    // The installation's own counter wins over the agency's counter for every server.
    EXPECT_EQ(module.GetNextNumber("ARR", ""), "S000042");
    EXPECT_EQ(module.GetNextNumber("ARR", "CHPD"), "S000043");
    // The CIT counter has no prefix and length 7, so 0 + 1 gives 0000001.
    EXPECT_EQ(module.GetNextNumber("CIT", "MCSO"), "0000001");
    EXPECT_EQ(Stored("SELECT LASTNUMBER FROM CfgNextNumber WHERE UniqueKey = 'N2'").toInt(), 43);
    EXPECT_EQ(Stored("SELECT LASTNUMBER FROM CfgNextNumber WHERE UniqueKey = 'N1'").toInt(), 0);
    Connection().ExecSQL(QStringLiteral("DELETE FROM CfgNextNumber WHERE UniqueKey = 'N2'"));
    // With the server counter gone, the blank-key counter is used: 0 + 1 with prefix A gives
    // A000001.
    EXPECT_EQ(module.GetNextNumber("ARR", "CHPD"), "A000001");
    EXPECT_TRUE(script.Messages().isEmpty());
}

TEST_P(MastCfgModule, AProcedureErrorIsShownInEightLines) {
    // The first line of the message names the application, so its name is fixed here.
    QCoreApplication::setApplicationName("Charge Configuration");
    TdtmMastCfg module;
    struct Case {
        const char* Type;
        const char* Agency;
        const char* Code;
        const char* Description;
        const char* AgencyUsed;
    };
    // Codes 1 to 3 come from vhsp_GetNextNumber: an unknown type, an unknown agency, and a counter
    // with no room left (FUL is at 9 with length 1). An empty agency is resolved to CHPD before
    // the call, as the last line shows.
    const Case cases[] = {
        {"XXX", "CHPD", "Code: 1", "Description: No number type XXX for agency CHPD", "Agency: CHPD"},
        {"ARR", "ZZZZ", "Code: 2", "Description: Agency ZZZZ does not exist", "Agency: ZZZZ"},
        {"FUL", "", "Code: 3", "Description: Number type FUL for agency CHPD has run out of numbers",
         "Agency: CHPD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        TDialogScript script;
        EXPECT_EQ(module.GetNextNumber(QString::fromLatin1(c.Type), QString::fromLatin1(c.Agency)),
                  "ERRORERRORERROR");
        ASSERT_EQ(script.Messages().size(), 1);
        EXPECT_EQ(script.Messages()[0].Type, mtError);
        EXPECT_EQ(script.Messages()[0].Buttons, TMsgDlgButtons(mbOK));
        // Eight lines joined by CR LF, each with a fixed text, the procedure's code and
        // description, and the type, agency and server key that were passed.
        EXPECT_EQ(script.Messages()[0].Text.split("\r\n"),
                  (QStringList{"Could not obtain next number for Charge Configuration.  ",
                               "Please contact your administrator with the following information:  ",
                               "Error returned by vhsp_GetNextNumber.  ", c.Code, c.Description,
                               QStringLiteral("Number Type: ") + c.Type, c.AgencyUsed,
                               "Server Key: SERVERKEY0000000000001"}));
    }
    // The failed call left the FUL counter at 9.
    EXPECT_EQ(Stored("SELECT LASTNUMBER FROM CfgNextNumber WHERE UniqueKey = 'N4'").toInt(), 9);

    // Without a current agency the procedure is asked for agency "XXXX".
    Connection().ExecSQL(QStringLiteral("UPDATE CFGAGNCY SET \"PRIMARY\" = FALSE"));
    TDialogScript script;
    EXPECT_EQ(module.GetNextNumber("ARR", ""), "ERRORERRORERROR");
    ASSERT_EQ(script.Messages().size(), 1);
    EXPECT_TRUE(script.Messages()[0].Text.contains("\r\nAgency: XXXX\r\n"));
}

TEST_P(MastCfgModule, AnyOtherNextNumberFailureIsSilent) {
    TdtmMastCfg module;
    Connection().ExecSQL(QStringLiteral("DROP TABLE CfgNextNumber"));
    TDialogScript script;
    // A failure that is not a procedure error still gives ERRORERRORERROR, but shows no message.
    EXPECT_EQ(module.GetNextNumber("ARR", "CHPD"), "ERRORERRORERROR");
    EXPECT_TRUE(script.Messages().isEmpty());
}

TEST_P(MastCfgModule, ConcurrentProgramsNeverGetTheSameNumber) {
    constexpr int perProcess = 500;
    // Well inside ctest's time-out, so that stuck clients fail here and say how far they got.
    const QDeadlineTimer deadline(std::chrono::minutes(3));
    // Two client processes each draw 500 CIT numbers for MCSO from the same database at the same
    // time.
    QProcess clients[2];
    for (QProcess& client : clients) {
        client.setProgram(QStringLiteral(NEXT_NUMBER_CLIENT_PATH));
        client.setArguments({Site().Folder(), "CIT", "MCSO", QString::number(perProcess)});
        client.start();
    }
    QSet<QString> numbers;
    for (QProcess& client : clients) {
        // Both waits share one deadline, so the second client gets only the time the first one
        // left.
        const bool finished = client.waitForFinished(int(deadline.remainingTime()));
        const QStringList lines =
            QString::fromLatin1(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Checked after the output is read, so a failure can report how many numbers the stuck
        // client gave.
        ASSERT_TRUE(finished) << "a client gave " << lines.size() << " numbers in three minutes";
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
        EXPECT_EQ(lines.size(), perProcess);
        for (const QString& line : lines)
            numbers.insert(line);
    }
    QSet<QString> expected;
    for (int n = 1; n <= 2 * perProcess; ++n)
        expected.insert(QString::number(n).rightJustified(7, '0'));
    EXPECT_EQ(numbers, expected);
}

TEST_P(MastCfgModule, ServerKeyOfAnAgencyOrOfThePrimaryAgency) {
    TdtmMastCfg module;
    EXPECT_EQ(module.GetServerKey("CHPD"), "KEYCHPD");
    // An empty abbreviation gives the primary agency's key.
    EXPECT_EQ(module.GetServerKey(""), "KEYCHPD");
    // An agency whose ServerKey is NULL (MCSO) raises the same error as one that is absent (ZZZZ).
    // The quote in O'NE is taken as data, so it also raises that error.
    for (const char* abbrev : {"MCSO", "ZZZZ", "O'NE"}) {
        SCOPED_TRACE(abbrev);
        try {
            module.GetServerKey(QString::fromLatin1(abbrev));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Agency '%1' does not exist in table CfgAgncy.").arg(abbrev));
        }
    }
    Connection().ExecSQL(QStringLiteral("UPDATE CFGAGNCY SET \"PRIMARY\" = FALSE"));
    // With no primary agency, the empty abbreviation gives an empty key instead of an error.
    EXPECT_EQ(module.GetServerKey(""), "");
}

TEST_P(MastCfgModule, SharedSettingsWrittenInOtherLetterCaseAreFoundAndChanged) {
    // Another program of the suite wrote the group and an identifier in its own letter case.
    Connection().ExecSQL(QStringLiteral("UPDATE SHAREDINI SET VariableGroup = 'juvenileages'; "
                                        "UPDATE SHAREDINI SET VariableId = 'v' WHERE VariableId = 'V'"));
    TDialogScript script;
    TdtmMastCfg module;
    EXPECT_EQ(module.JuvenileSuspectAge(), 16);
    EXPECT_EQ(module.JuvenileVictimAge(), 17);
    EXPECT_EQ(module.SharedIniReadString("JUVENILEAGES", "s", "none"), "16");
    EXPECT_TRUE(module.SharedIniCheckIfExist("JuvenileAges", "V"));

    const auto rows = [&] { return Stored("SELECT COUNT(*) FROM SHAREDINI").toInt(); };
    const int before = rows();
    // Writing V updates the row now stored as 'juvenileages'/'v' (S2) instead of adding a row with
    // the caller's letter case.
    module.SharedIniWriteString("JuvenileAges", "V", "15");
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(Stored("SELECT VariableValue FROM SHAREDINI WHERE UniqueKey = 'S2'").toString(), "15");
    EXPECT_TRUE(script.Messages().isEmpty());
}

TEST_P(MastCfgModule, AgencyAbbreviationsInOtherLetterCaseAreFound) {
    // The user's agency, a counter and the abbreviations asked for are written in other letter case.
    Connection().ExecSQL(QStringLiteral("UPDATE EmpMast SET PrimaryAgency = 'mcso' WHERE PERNO = 'P1'; "
                                        "UPDATE CfgNextNumber SET AGENCY = 'mcso' WHERE UniqueKey = 'N3'"));
    TLoggedInAccess access;
    dtmAccess = &access;
    TDialogScript script;
    TdtmMastCfg module;
    access.LogIn("jdoe");
    // The user's agency, stored as 'mcso', still resolves to MARLIN COUNTY SHERIFF.
    EXPECT_EQ(module.GetAgencyInfo("NAME"), "MARLIN COUNTY SHERIFF");
    access.LogIn("");
    EXPECT_EQ(module.GetServerKey("chpd"), "KEYCHPD");
    module.qryGetOrgFromOrg_Abbrev->ParamByName("ORG_ABBREV")->SetAsString("Chpd");
    module.qryGetOrgFromOrg_Abbrev->Open();
    ASSERT_EQ(module.qryGetOrgFromOrg_Abbrev->RecordCount(), 1);
    EXPECT_EQ(module.qryGetOrgFromOrg_Abbrev->FieldByName("ORG")->AsString(), "CORAL HAVEN POLICE DEPARTMENT");
    // "chpd" reaches the same server counter as CHPD, so 41 + 1 gives S000042. The counter now
    // stored as 'mcso' is still found for MCSO.
    EXPECT_EQ(module.GetNextNumber("ARR", "chpd"), "S000042");
    EXPECT_EQ(module.GetNextNumber("CIT", "MCSO"), "0000001");
    EXPECT_TRUE(script.Messages().isEmpty());
}

TEST_P(MastCfgModule, AFailedAgencyLookupLeavesNoFilterOn) {
    // Without the ORG column the NAME lookup fails and gives XXXX.
    Connection().ExecSQL(QStringLiteral("ALTER TABLE CFGAGNCY DROP COLUMN ORG"));
    TdtmMastCfg module;
    EXPECT_EQ(module.GetAgencyInfo("NAME"), "XXXX");
    // After the failure no filter is left on: both agency rows stay visible and the next key is
    // looked up normally.
    EXPECT_FALSE(module.tblCFGAGNCY->Filtered());
    EXPECT_EQ(module.tblCFGAGNCY->RecordCount(), 2);
    EXPECT_EQ(module.GetAgencyInfo("ABBREV"), "CHPD");
}

TEST_P(MastCfgModule, TheFileConstructorSetsTheLoginEvenWithoutItsSection) {
    const QString file = Site().Folder() + QStringLiteral("/other.ini");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The file has no section the constructor reads from, only Other.
    out.write("[Other]\r\nUsername=clerk\r\n");
    out.close();
    TDialogScript script;
    TdtmMastCfg module(nullptr, file);
    // Even so, the overlay carries all three keys, each with an empty value.
    EXPECT_EQ(module.VhConfigInfo->ConnectionStringOverlay(), "Integrated Security=;User ID=;Password=");
}

INSTANTIATE_ENGINE_TESTS(MastCfgModule);

}  // namespace
