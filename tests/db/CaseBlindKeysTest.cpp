/*
 * Checks that text keys this program writes match lookups in another letter case, that such
 * lookups still read through the table's index, and that keys differing only in case collide as
 * duplicates. kRows writes one row per table. Each TLookup pairs a parameterised query and the
 * value it must find with the index it should use on SQLite and on PostgreSQL. PlanSteps fetches
 * the engine's plan and IndexStep builds the pattern that exactly one plan line must match. A
 * further fixture stops at version 8, fills the tables, runs the single step to version 9 and
 * checks that rows, logos and code numbers come through it.
 */
#include "db/VhSchema.h"

#include "support/EngineTest.h"

#include "platform/core/Errors.h"
#include "platform/dac/DataSet.h"

#include <QRegularExpression>
#include <memory>

namespace {

// Rows in the letter case this program writes; the lookups below ask in another.
const char* const kRows =
    "INSERT INTO ConnectLib (ProgramID, ConnString) VALUES ('CFG', 'cfg string');"
    "INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) VALUES "
    "('JuvenileAges', 'S', '16', 'S1');"
    "INSERT INTO CFGAGNCY (UNIQUEKEY, ORG_ABBREV, ORG) VALUES ('A1', 'CHPD', 'CORAL HAVEN');"
    "INSERT INTO CfgNextNumber (TYPE, AGENCY, PREFIX, UniqueKey) VALUES ('ARR', 'CHPD', 'A', 'N1');"
    "INSERT INTO CfgUcrNibrsChoices (Code, Description, TypeID, STATE, UniqueKey) VALUES "
    "('13A', 'AGGRAVATED ASSAULT', 1, 'FL', 'C1')";

// Name labels the case in traces; Found is the single value the query must return. Table and the
// two index names serve only to build the expected plan line.
struct TLookup {
    const char* Name;
    const char* Sql;
    QVariantMap Params;
    const char* Found;
    const char* Table;
    const char* SQLiteIndex;
    const char* PgIndex;
};

// The program's lookups by the text keys that other programs of the suite write too.
const TLookup kLookups[] = {
    {"program", "SELECT ConnString FROM ConnectLib WHERE ProgramID = :ProgramID", {{"ProgramID", "cfg"}},
     "cfg string", "ConnectLib", "sqlite_autoindex_ConnectLib_1", "connectlib_pkey"},
    {"shared setting",
     "SELECT VariableValue FROM SHAREDINI WHERE VariableGroup = :VariableGroup AND VariableId = :VariableId",
     {{"VariableGroup", "JUVENILEAGES"}, {"VariableId", "s"}}, "16", "SHAREDINI", "SHAREDINI_Variable",
     "sharedini_variable"},
    {"agency", "SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = :ORG_ABBREV", {{"ORG_ABBREV", "Chpd"}},
     "CORAL HAVEN", "CFGAGNCY", "sqlite_autoindex_CFGAGNCY_2", "cfgagncy_org_abbrev_key"},
    {"number counter",
     "SELECT PREFIX FROM CfgNextNumber WHERE TYPE = :NumberType AND AGENCY = :Agency AND ServerKey = ''",
     {{"NumberType", "ARR"}, {"Agency", "chpd"}}, "A", "CfgNextNumber", "sqlite_autoindex_CfgNextNumber_2",
     "cfgnextnumber_type_agency_serverkey_key"},
    {"codes of a state", "SELECT Code FROM CfgUcrNibrsChoices WHERE STATE = :State AND TypeID = :TypeID",
     {{"State", "fl"}, {"TypeID", 1}}, "13A", "CfgUcrNibrsChoices", "CfgUcrNibrsChoices_State",
     "cfgucrnibrschoices_state"},
};

// The first column of every row of a statement.
QStringList Column(TMSConnection& AConnection, const QString& ASql, const QVariantMap& AParams = {}) {
    // The data set is owned here and read-only; parameters are bound by name before Open, and the
    // values come back in row order, or as an empty list when no row matches.
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetReadOnly(true);
    query->SetSQL(ASql);
    for (auto it = AParams.cbegin(); it != AParams.cend(); ++it)
        query->ParamByName(it.key())->SetValue(it.value());
    query->Open();
    QStringList values;
    for (; !query->Eof(); query->Next())
        values.append(query->Fields(0)->AsString());
    return values;
}

// The plan lines that name the index a statement reads through.
QStringList PlanSteps(TMSConnection& AConnection, TestEngine AEngine, const TLookup& ALookup) {
    // SQLite reports its plan through EXPLAIN QUERY PLAN, one row per step, with the text in the
    // detail column.
    if (AEngine == TestEngine::SQLite) {
        const std::unique_ptr<TCustomDADataSet> plan(AConnection.CreateDataSet(nullptr));
        plan->SetSQL(QStringLiteral("EXPLAIN QUERY PLAN ") + QLatin1String(ALookup.Sql));
        for (auto it = ALookup.Params.cbegin(); it != ALookup.Params.cend(); ++it)
            plan->ParamByName(it.key())->SetValue(it.value());
        plan->Open();
        QStringList steps;
        for (; !plan->Eof(); plan->Next())
            steps.append(plan->FieldByName(QStringLiteral("detail"))->AsString());
        return steps;
    }
    // The test tables are tiny: without this the server would rightly read them whole.
    AConnection.ExecSQL(QStringLiteral("SET enable_seqscan = off"));
    // PostgreSQL indents child plan nodes and marks them with "-> ", so trimming and removing that
    // prefix leaves lines such as "Index Scan using connectlib_pkey on connectlib".
    QStringList steps;
    for (const QString& line : Column(AConnection, QStringLiteral("EXPLAIN (COSTS OFF) ") +
                                                       QLatin1String(ALookup.Sql),
                                      ALookup.Params))
        steps.append(line.trimmed().remove(QRegularExpression(QStringLiteral("^->\\s+"))));
    return steps;
}

// The whole plan line of a read through the index.
QRegularExpression IndexStep(TestEngine AEngine, const TLookup& ALookup) {
    // For the program lookup on SQLite, the line must read "SEARCH ConnectLib USING INDEX
    // sqlite_autoindex_ConnectLib_1 (...)"; the word COVERING is optional.
    if (AEngine == TestEngine::SQLite)
        return QRegularExpression(QStringLiteral("^SEARCH %1 USING (COVERING )?INDEX %2 \\(.*\\)$")
                                      .arg(QLatin1String(ALookup.Table), QLatin1String(ALookup.SQLiteIndex)));
    // The table name is lower-cased because PostgreSQL folds unquoted names; an index scan, an
    // index-only scan or a bitmap index scan on the named index all count.
    return QRegularExpression(
        QStringLiteral("^((Index|Index Only) Scan using %1 on %2|Bitmap Index Scan on %1)$")
            .arg(QLatin1String(ALookup.PgIndex), QString::fromLatin1(ALookup.Table).toLower()));
}

class CaseBlindKeysTest : public EngineTest {};

TEST_P(CaseBlindKeysTest, KeysMatchInOtherLetterCaseThroughTheirIndexes) {
    Connection().ExecSQL(QLatin1String(kRows));
    for (const TLookup& lookup : kLookups) {
        SCOPED_TRACE(lookup.Name);
        // The lookup must return exactly the one stored value, and exactly one plan line must read
        // through the index; on failure the whole plan is printed.
        EXPECT_EQ(Column(Connection(), QLatin1String(lookup.Sql), lookup.Params),
                  QStringList{QLatin1String(lookup.Found)});
        const QStringList steps = PlanSteps(Connection(), GetParam(), lookup);
        EXPECT_EQ(steps.filter(IndexStep(GetParam(), lookup)).size(), 1) << steps.join(u'\n').toStdString();
    }
}

TEST_P(CaseBlindKeysTest, KeysThatDifferOnlyInLetterCaseAreOneKey) {
    Connection().ExecSQL(QLatin1String(kRows));
    // Each insert repeats an existing key in another case (cfg against CFG, chpd against CHPD, ARR
    // with Chpd against ARR with CHPD) and must be refused.
    for (const char* duplicate :
         {"INSERT INTO ConnectLib (ProgramID) VALUES ('cfg')",
          "INSERT INTO CFGAGNCY (UNIQUEKEY, ORG_ABBREV) VALUES ('A2', 'chpd')",
          "INSERT INTO CfgNextNumber (TYPE, AGENCY, UniqueKey) VALUES ('ARR', 'Chpd', 'N2')"}) {
        SCOPED_TRACE(duplicate);
        EXPECT_THROW(Connection().ExecSQL(QLatin1String(duplicate)), EDatabaseError);
    }
}

INSTANTIATE_ENGINE_TESTS(CaseBlindKeysTest);

// A database migrated up to the version before the keys became case-blind.
class CaseBlindMigrationTest : public EngineTest {
protected:
    // The step from this version to the next is the one under test.
    static constexpr int kVersionBefore = 8;

    // The migration in SetUpDatabase builds the tables from nothing.
    CaseBlindMigrationTest() : EngineTest(TestSchema::Empty) {}
    void SetUpDatabase() override { TVhSchema(Connection()).Migrate(kVersionBefore); }
};

TEST_P(CaseBlindMigrationTest, KeepsEveryRowTheLogosAndTheCodeNumbers) {
    TMSConnection& db = Connection();
    db.ExecSQL(QLatin1String(kRows));
    // The logo is binary; the comparison below needs the same six bytes back after the migration.
    db.ExecSQL(QStringLiteral("INSERT INTO CFGLOGO (UniqueKey, AGENCY, AgencyLogo) VALUES ('L1', 'A1', :Logo)"),
               {{QStringLiteral("Logo"), QByteArray("\xff\xd8logo", 6)}});
    // This second code takes a CodeID and is then deleted, so the test can show that its number is
    // not reused after the migration.
    db.ExecSQL(QStringLiteral("INSERT INTO CfgUcrNibrsChoices (Code, TypeID, STATE, UniqueKey) "
                              "VALUES ('90Z', 2, 'GA', 'C2')"));
    const QStringList codeIds = Column(db, QStringLiteral("SELECT CodeID FROM CfgUcrNibrsChoices ORDER BY CodeID"));
    ASSERT_EQ(codeIds.size(), 2);
    db.ExecSQL(QStringLiteral("DELETE FROM CfgUcrNibrsChoices WHERE UniqueKey = 'C2'"));

    // Migrate returns the versions it applied, and only the next one should run.
    EXPECT_EQ(TVhSchema(db).Migrate(kVersionBefore + 1), QList<int>{kVersionBefore + 1});

    // Lookups in another case must work on the migrated tables too.
    for (const TLookup& lookup : kLookups) {
        SCOPED_TRACE(lookup.Name);
        EXPECT_EQ(Column(db, QLatin1String(lookup.Sql), lookup.Params), QStringList{QLatin1String(lookup.Found)});
    }
    EXPECT_EQ(Column(db, QStringLiteral("SELECT AGENCY FROM CFGLOGO")), QStringList{"A1"});
    const std::unique_ptr<TCustomDADataSet> logo(db.CreateDataSet(nullptr));
    logo->SetSQL(QStringLiteral("SELECT AgencyLogo FROM CFGLOGO"));
    logo->Open();
    EXPECT_EQ(logo->Fields(0)->Value().toByteArray(), QByteArray("\xff\xd8logo", 6));
    // The logos still go with their agency.
    db.ExecSQL(QStringLiteral("DELETE FROM CFGAGNCY"));
    // Removing every agency must also remove its logo, so the migration kept the tie between the
    // two tables.
    EXPECT_EQ(Column(db, QStringLiteral("SELECT COUNT(*) FROM CFGLOGO")), QStringList{"0"});

    // A code number handed out before, also of a deleted code, is not handed out again.
    db.ExecSQL(QStringLiteral("INSERT INTO CfgUcrNibrsChoices (Code, TypeID, STATE, UniqueKey) "
                              "VALUES ('13B', 1, 'FL', 'C3')"));
    // Rows C1 and C3 remain. C1 keeps its number, and C3 must get one above the deleted C2's: if
    // C1 had 1 and C2 had 2, C3 gets more than 2.
    const QStringList after = Column(db, QStringLiteral("SELECT CodeID FROM CfgUcrNibrsChoices ORDER BY CodeID"));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], codeIds[0]);
    EXPECT_GT(after[1].toInt(), codeIds[1].toInt());
}

INSTANTIATE_ENGINE_TESTS(CaseBlindMigrationTest);

}  // namespace
