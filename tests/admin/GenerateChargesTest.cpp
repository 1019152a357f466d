// Benchmark charges and the demo agency's master data, made by the administration tool.

#include "support/AdminTool.h"

#include "support/EngineTest.h"

#include "db/VhServerRoutines.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSQuery.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <memory>

namespace {

// Runs ASql and returns the first column of its first row. When there is no row it returns a null
// QVariant, which toInt() turns into 0 and toString() into an empty string. The unique_ptr frees
// the data set on return.
QVariant Value(TMSConnection& AConnection, const QString& ASql) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(ASql);
    query->Open();
    return query->IsEmpty() ? QVariant() : query->Fields(0)->Value();
}

// A migrated database with one code of each kind the charges refer to.
class GenerateChargesTest : public EngineTest {
protected:
    // Sets up one violation type VT1, one FL UCR code (TypeID 1), one FL NIBRS code (TypeID 2) and
    // a choice in group 32. The existing charge F0 makes every charge count start at 1.
    void SetUpDatabase() override {
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CfgViolationTypes (UniqueKey, Description) VALUES ('VT1', 'Criminal');"
            "INSERT INTO CfgUcrNibrsChoices (Code, Description, TypeID, STATE, UniqueKey) VALUES "
            "('08', 'OTHER ASSAULTS', 1, 'FL', 'U1'), ('13B', 'SIMPLE ASSAULT', 2, 'FL', 'N1');"
            "INSERT INTO CfgChoices (GroupID, LongDescr, UniqueKey) VALUES (32, 'VIOLENT', 'C1');"
            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN) VALUES ('F0', '784.0300.0001')"));
    }

    int Count(const char* ASql) { return Value(Connection(), QLatin1String(ASql)).toInt(); }
};

// 450 generated charges plus F0 gives 451 rows. 451 distinct FSNs shows that no generated FSN
// repeats F0's or another's. Every generated charge gets one UCR cross-reference, one NIBRS
// cross-reference and one category, and refers to VT1.
TEST_P(GenerateChargesTest, AddsRealisticChargesWithTheirCodesAllAtOnce) {
    const QString connection = WithPassword(Database().ConnectString());
    const TAdminRun run = RunAdmin({"generate-charges", "--connection", connection, "--count", "450"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The printed connection string is the masked one, with the password shown as five asterisks
    // rather than its value.
    EXPECT_EQ(run.Out, MaskConnectionString(connection) + QStringLiteral(": added 450 charges\n"));
    EXPECT_FALSE(run.Out.contains(QStringLiteral("Password=") +
                                  ConnectionStringValue(connection, QStringLiteral("Password"))));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Password=*****"))) << run.Out.toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FSS_AFIS"), 451);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT FSN) FROM FSS_AFIS"), 451);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE TypeID = 1 AND ChargeNum IS NOT NULL"), 450);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE TypeID = 2 AND ChargeNum IS NOT NULL"), 450);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FSS_Category WHERE ChargeNum IS NOT NULL"), 450);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FSS_AFIS WHERE FK_ViolationType = 'VT1'"), 450);

    const std::unique_ptr<TCustomDADataSet> charges(Connection().CreateDataSet(nullptr));
    charges->SetSQL(
        QStringLiteral("SELECT FSN, FCICCODEV, ACL, ACD, BONDAMT FROM FSS_AFIS WHERE UNIQUEKEY <> 'F0'"));
    charges->Open();
    // The pattern is three digits, four digits, four digits, in the same form as F0's
    // "784.0300.0001".
    const QRegularExpression statute(QStringLiteral("^[0-9]{3}\\.[0-9]{4}\\.[0-9]{4}$"));
    QSet<QString> levels;
    for (; !charges->Eof(); charges->Next()) {
        EXPECT_TRUE(statute.match(charges->FieldByName("FSN")->AsString()).hasMatch());
        const QString text = charges->FieldByName("FCICCODEV")->AsString();
        EXPECT_TRUE(!text.isEmpty() && text.size() <= 40) << text.toStdString();
        // Each ACL+ACD pair counts as one level, and the generated set must hold at least six
        // different pairs.
        levels.insert(charges->FieldByName("ACL")->AsString() + charges->FieldByName("ACD")->AsString());
        EXPECT_FALSE(charges->FieldByName("BONDAMT")->IsNull());
    }
    EXPECT_GE(levels.size(), 6);
}

TEST_P(GenerateChargesTest, AFailureAddsNothing) {
    // Without the code tables' statements the run fails part way and leaves the database as it was.
    Connection().ExecSQL(QStringLiteral("DROP TABLE FSS_Category"));
    const TAdminRun run =
        RunAdmin({"generate-charges", "--connection", Database().ConnectString(), "--count", "300"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FSS_AFIS"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FssUcrNibrsXref"), 0);
}

INSTANTIATE_ENGINE_TESTS(GenerateChargesTest);

// Every case exits with 2 and its message on standard error. --connection is checked before
// --count; 0 and a word share one message; a missing value has its own message.
TEST(GenerateChargesCommand, MistakesShowTheUsage) {
    const struct {
        QStringList Args;
        const char* Message;
    } cases[] = {
        {{"generate-charges", "--count", "5"}, "generate-charges needs --connection CONNSTR"},
        {{"generate-charges", "--connection", "Provider=SQLite;Data Source=x.db"},
         "generate-charges needs --count N"},
        {{"generate-charges", "--connection", "Provider=SQLite;Data Source=x.db", "--count", "0"},
         "--count needs a whole number of at least 1"},
        {{"generate-charges", "--connection", "Provider=SQLite;Data Source=x.db", "--count", "many"},
         "--count needs a whole number of at least 1"},
        {{"generate-charges", "--connection", "Provider=SQLite;Data Source=x.db", "--count"},
         "--count needs a number of charges"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const TAdminRun run = RunAdmin(c.Args);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.Message))) << run.Err.toStdString();
    }
}

TEST(DemoSite, TheDemoAgencyHasALogoAndNextNumberCounters) {
    const TestDir dir;
    // --demo creates the site folder, with its SQLite database at site/Varnholt.Cfg/Varnholt.db.
    const TAdminRun run = RunAdmin({"init-site", dir.file("site"), "--demo"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The server routines are registered before the demo database is opened and its stored
    // procedure is called below.
    RegisterVhServerRoutines();
    TMSConnection db;
    db.SetConnectString(QStringLiteral("Provider=SQLite;Data Source=") +
                        dir.file("site/Varnholt.Cfg/Varnholt.db"));

    QImage logo;
    // The primary agency's logo must decode as a JPEG image.
    EXPECT_TRUE(
        logo.loadFromData(Value(db, QStringLiteral("SELECT L.AgencyLogo FROM CFGLOGO L JOIN CFGAGNCY A "
                                                   "ON L.AGENCY = A.UNIQUEKEY WHERE A.\"PRIMARY\" = TRUE"))
                              .toByteArray(),
                          "JPEG"));
    EXPECT_FALSE(logo.isNull());

    TMSStoredProc proc;
    proc.SetConnection(&db);
    proc.SetStoredProcName(QStringLiteral("vhsp_GetNextNumber;1"));
    // The parameters are created in this order: return value, number type, agency, an empty server
    // key, and NextNumber as input and output. The first ARR number for CHPD must come back as
    // "A0000001", with a return value of 0.
    proc.ParamList().CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    proc.ParamList().CreateParam(ftString, QStringLiteral("NumberType"), ptInput)->SetValue("ARR");
    proc.ParamList().CreateParam(ftString, QStringLiteral("Agency"), ptInput)->SetValue("CHPD");
    proc.ParamList().CreateParam(ftString, QStringLiteral("ServerKey"), ptInput);
    proc.ParamList().CreateParam(ftString, QStringLiteral("NextNumber"), ptInputOutput);
    proc.ExecProc();
    EXPECT_EQ(proc.ParamByName("RETURN_VALUE")->AsInteger(), 0);
    EXPECT_EQ(proc.ParamByName("NextNumber")->AsString(), "A0000001");

    // The rest of the demo master data: juvenile age, area code, NIBRS use for the primary agency,
    // and the geographic area name.
    EXPECT_EQ(
        Value(db, QStringLiteral("SELECT VariableValue FROM SHAREDINI WHERE VariableGroup = 'JuvenileAges' "
                                 "AND VariableId = 'General'"))
            .toString(),
        "18");
    EXPECT_EQ(Value(db, QStringLiteral("SELECT AREACODE FROM AREACODE")).toString(), "555");
    EXPECT_TRUE(Value(db, QStringLiteral("SELECT UseNIBRS FROM CFGAGNCY WHERE \"PRIMARY\" = TRUE")).toBool());
    EXPECT_EQ(Value(db, QStringLiteral("SELECT GEO_PRIMARY_NAME FROM vwvh_CfgGeoAreaNames")).toString(),
              "ZONE");
}

}  // namespace
