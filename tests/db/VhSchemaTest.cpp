/*
 * Tests TVhSchema and the schema it builds. The migration lists must match across SQLite and
 * PostgreSQL. Migrate applies each version once and records it in VhSchemaVersion, refuses a
 * database newer than the program, and rolls back a failed migration. SchemaRulesTest checks what
 * shared statements rely on in the migrated schema: charge numbering, deletes that remove
 * dependent rows, quoted reserved-word columns and boolean columns.
 */
#include "db/VhSchema.h"

#include "support/EngineTest.h"

#include "platform/core/Errors.h"
#include "platform/dac/DataSet.h"

#include <memory>

namespace {

// Versions must run 1, 2, 3 and so on with no gaps, with the same name at each position in both
// engines. LatestVersion equals the list length, so five migrations give a latest version of 5.
TEST(VhSchema, BothEnginesHaveTheSameNumberedMigrations) {
    const QList<TVhMigration> sqlite = TVhSchema::Migrations(TEngineKind::SQLite);
    const QList<TVhMigration> pg = TVhSchema::Migrations(TEngineKind::PostgreSQL);
    ASSERT_FALSE(sqlite.isEmpty());
    ASSERT_EQ(sqlite.size(), pg.size());
    for (int i = 0; i < sqlite.size(); ++i) {
        EXPECT_EQ(sqlite[i].Version, i + 1);
        EXPECT_EQ(pg[i].Version, i + 1);
        EXPECT_EQ(sqlite[i].Name, pg[i].Name);
    }
    EXPECT_EQ(TVhSchema::LatestVersion(TEngineKind::SQLite), sqlite.size());
}

// Returns the first column of the first row as an integer, which suits COUNT(*) queries.
int CountRows(TMSConnection& AConnection, const QString& ASql) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(ASql);
    query->Open();
    return query->Fields(0)->AsInteger();
}

// A database of the engine without any schema.
class VhSchemaTest : public EngineTest {
protected:
    // TestSchema::Empty starts each case at version 0 with no tables.
    VhSchemaTest() : EngineTest(TestSchema::Empty) {}

    TEngineKind Kind() const { return IsPg() ? TEngineKind::PostgreSQL : TEngineKind::SQLite; }
};

// Migrate(3) applies and returns 1, 2 and 3. Migrate() then runs from 4 to the latest version, for
// example {4,5,6,7} when the latest is 7. A third call returns an empty list, and VhSchemaVersion
// ends with one row per version.
TEST_P(VhSchemaTest, MigratesForwardEachVersionOnce) {
    TVhSchema schema(Connection());
    const int latest = TVhSchema::LatestVersion(Kind());
    EXPECT_EQ(schema.CurrentVersion(), 0);

    EXPECT_EQ(schema.Migrate(3), QList<int>({1, 2, 3}));
    EXPECT_EQ(schema.CurrentVersion(), 3);
    QList<int> rest;
    for (int v = 4; v <= latest; ++v) rest.append(v);
    EXPECT_EQ(schema.Migrate(), rest);
    EXPECT_EQ(schema.CurrentVersion(), latest);
    EXPECT_EQ(schema.Migrate(), QList<int>());
    EXPECT_EQ(CountRows(Connection(), QStringLiteral("SELECT COUNT(*) FROM VhSchemaVersion")), latest);
}

// The recorded version 999 is above the latest known version, and the error message must name that
// version.
TEST_P(VhSchemaTest, ADatabaseNewerThanTheProgramIsRefused) {
    TVhSchema schema(Connection());
    schema.Migrate();
    Connection().ExecSQL(
        QStringLiteral("INSERT INTO VhSchemaVersion (Version, Name) VALUES (999, 'future')"));
    try {
        schema.Migrate();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("999"))) << e.what();
    }
}

// An existing ConnectLib table clashes with migration 1. The message gives the version as three
// digits followed by the migration's name. No transaction may stay open and the version must stay
// 0. After the clashing table is dropped, every migration runs.
TEST_P(VhSchemaTest, AFailedMigrationLeavesNothingOfItself) {
    // A table in the way makes the first migration fail half-way.
    Connection().ExecSQL(QStringLiteral("CREATE TABLE ConnectLib (X INTEGER)"));
    TVhSchema schema(Connection());
    try {
        schema.Migrate();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Migration 001 (central) failed: "))) << e.what();
    }
    EXPECT_FALSE(Connection().InTransaction());
    EXPECT_EQ(schema.CurrentVersion(), 0);

    Connection().ExecSQL(QStringLiteral("DROP TABLE ConnectLib"));
    EXPECT_EQ(schema.Migrate().size(), TVhSchema::LatestVersion(Kind()));
}

INSTANTIATE_ENGINE_TESTS(VhSchemaTest);

// What the program's shared statements rely on in the migrated schema.
class SchemaRulesTest : public EngineTest {
protected:
    // Inserts a charge keyed "K" plus the FSN and leaves ChargeNum for the database to assign.
    QString AddCharge(const QString& AFsn) {
        const QString key = QStringLiteral("K") + AFsn;
        Connection().ExecSQL(
            QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, JUV) VALUES (:Key, :FSN, 'N')"),
            {{QStringLiteral("Key"), key}, {QStringLiteral("FSN"), AFsn}});
        return key;
    }
    int ChargeNum(const QString& AKey) {
        const std::unique_ptr<TCustomDADataSet> query(Connection().CreateDataSet(nullptr));
        query->SetSQL(QStringLiteral("SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = :Key"));
        query->ParamByName(QStringLiteral("Key"))->SetAsString(AKey);
        query->Open();
        // The field is looked up in lower case, so the lookup must find the column whatever case
        // the engine reports.
        return query->FieldByName(QStringLiteral("chargenum"))->AsInteger();
    }
};

// Numbers are positive and increase with each insert. Deleting the second charge must also delete
// its FssUcrNibrsXref and FSS_Category rows, and the next charge gets a number above the deleted
// one.
TEST_P(SchemaRulesTest, TheDatabaseNumbersChargesAndTheirCodesGoWithThem) {
    const int first = ChargeNum(AddCharge(QStringLiteral("316.1930.0001")));
    const QString secondKey = AddCharge(QStringLiteral("316.1930.0002"));
    const int second = ChargeNum(secondKey);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);

    const QVariantMap params{{QStringLiteral("ChargeNum"), second}};
    Connection().ExecSQL(QStringLiteral("INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
                                        "VALUES ('X1', 1, :ChargeNum, 1)"),
                         params);
    Connection().ExecSQL(
        QStringLiteral(
            "INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) VALUES ('C1', :ChargeNum, 1)"),
        params);
    Connection().ExecSQL(QStringLiteral("DELETE FROM FSS_AFIS WHERE UNIQUEKEY = :Key"),
                         {{QStringLiteral("Key"), secondKey}});
    EXPECT_EQ(CountRows(Connection(), QStringLiteral("SELECT COUNT(*) FROM FssUcrNibrsXref")), 0);
    EXPECT_EQ(CountRows(Connection(), QStringLiteral("SELECT COUNT(*) FROM FSS_Category")), 0);

    // A deleted number is not handed out again.
    EXPECT_GT(ChargeNum(AddCharge(QStringLiteral("316.1930.0003"))), second);
}

// Table and column names are given in mixed case. "Default" and "PRIMARY" must be quoted, bind
// from parameters of the same name, and compare with TRUE and FALSE. An omitted "Default",
// UseNIBRS, INACTIVE or SHOWUCM reads as false.
TEST_P(SchemaRulesTest, ReservedWordColumnsAnswerToTheirQuotedNamesAndYesNoColumnsToTrueAndFalse) {
    const int charge = ChargeNum(AddCharge(QStringLiteral("812.0140.0001")));
    // Default is left to the database when a statement does not name it.
    Connection().ExecSQL(QStringLiteral("INSERT INTO FSSUCRNIBRSXREF (UNIQUEKEY, CODEID, CHARGENUM, TYPEID) "
                                        "VALUES ('X1', '12', %1, 2)")
                             .arg(charge));
    EXPECT_EQ(CountRows(Connection(),
                        QStringLiteral("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE \"Default\" = FALSE")),
              1);
    Connection().ExecSQL(
        QStringLiteral("update FssUcrNibrsXref set \"Default\" = :Default where UNIQUEKEY = :OLD_UNIQUEKEY"),
        {{QStringLiteral("Default"), true}, {QStringLiteral("OLD_UNIQUEKEY"), QStringLiteral("X1")}});
    EXPECT_EQ(CountRows(Connection(),
                        QStringLiteral("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE \"Default\" = TRUE")),
              1);

    Connection().ExecSQL(QStringLiteral("INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG) "
                                        "VALUES ('A1', :Primary, 'CHPD', 'CORAL HAVEN')"),
                         {{QStringLiteral("Primary"), true}});
    const std::unique_ptr<TCustomDADataSet> query(Connection().CreateDataSet(nullptr));
    query->SetSQL(QStringLiteral("SELECT * FROM CFGAGNCY A WHERE A.\"PRIMARY\" = TRUE"));
    query->Open();
    ASSERT_EQ(query->RecordCount(), 1);
    EXPECT_TRUE(query->FieldByName(QStringLiteral("PRIMARY"))->AsBoolean());
    EXPECT_EQ(query->FieldByName(QStringLiteral("Org_Abbrev"))->AsString(), QStringLiteral("CHPD"));
    EXPECT_FALSE(query->FieldByName(QStringLiteral("UseNIBRS"))->AsBoolean());

    EXPECT_EQ(
        CountRows(Connection(),
                  QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE INACTIVE = FALSE AND SHOWUCM = FALSE")),
        1);
}

INSTANTIATE_ENGINE_TESTS(SchemaRulesTest);

}  // namespace
