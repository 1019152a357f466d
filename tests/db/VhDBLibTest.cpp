/*
 * Tests the dataset helper routines against each database engine that EngineTest provides. The
 * DBLib fixture seeds an Item table with four rows, where 'k3' and 'K3' differ only in case, and
 * builds named queries that start closed. Each test drives a helper and then checks the dataset's
 * state: whether it is open, its row position, its parameters, its order clause, or the message of
 * the error it raised. The last test, on comma-text splitting, needs no database and runs once.
 */
#include "db/VhDBLib.h"
#include "platform/core/Errors.h"
#include "platform/dac/MSQuery.h"
#include "support/EngineTest.h"

#include <QApplication>
#include <memory>

namespace {

// Fixture whose seed rows give ChargeNum 10 to 'alpha' and 'beta' and ChargeNum 20 to 'gamma' and
// 'delta', so parameter filters and sort orders have outcomes the tests can predict.
class DBLib : public EngineTest {
protected:
    void SetUpDatabase() override {
        Connection().ExecSQL(
            "CREATE TABLE Item (UniqueKey VARCHAR(22) PRIMARY KEY, TypeID INTEGER, ChargeNum INTEGER, "
            "Name VARCHAR(20))");
        Connection().ExecSQL(
            "INSERT INTO Item VALUES ('k1', 1, 10, 'alpha'), ('k2', 2, 10, 'beta'), ('k3', 1, 20, 'gamma'), "
            "('K3', 2, 20, 'delta')");
    }

    // Builds a query that is bound to the fixture's connection but left closed. The name it is
    // given is the one the helpers put into their error messages.
    std::unique_ptr<TMSQuery> Query(const QString& name, const QString& sql) {
        auto q = std::make_unique<TMSQuery>();
        q->SetName(name);
        q->SetConnection(&Connection());
        q->SetSQL(sql);
        return q;
    }
};

} // namespace

TEST_P(DBLib, ReopenWithParamsSetsOneOrSeveralParameters) {
    auto byNum = Query("qryByNum", "SELECT Name FROM Item WHERE ChargeNum = :ChargeNum ORDER BY Name");
    // ChargeNum 20 matches 'gamma' and 'delta', and sorting by Name puts 'delta' first.
    ReopenWithParams(byNum.get(), "ChargeNum", 20);
    EXPECT_EQ(byNum->RecordCount(), 2);
    EXPECT_EQ(byNum->FieldByName("Name")->AsString(), "delta");

    auto a = Query("qryA", "SELECT Name FROM Item WHERE TypeID = :TypeID AND ChargeNum = :ChargeNum");
    auto b = Query("qryB", "SELECT Name FROM Item WHERE ChargeNum = :ChargeNum AND TypeID = :TypeID");
    // Each name in the ';' list takes the list element at the same position, whatever order the
    // parameters have in the SQL. TypeID 2 with ChargeNum 10 matches only 'beta' in both queries.
    ReopenWithParams({a.get(), b.get()}, "TypeID;ChargeNum", QVariantList{2, 10});
    for (TMSQuery* q : {a.get(), b.get()}) {
        SCOPED_TRACE(q->Name().toStdString());
        ASSERT_EQ(q->RecordCount(), 1);
        EXPECT_EQ(q->FieldByName("Name")->AsString(), "beta");
    }
}

// The datasets are handled in list order. The first is reopened, the failing second one is named
// in the error, and the third is never reached.
TEST_P(DBLib, ReopenWithParamsNamesTheDataSetThatFailed) {
    auto first = Query("qryFirst", "SELECT * FROM Item WHERE ChargeNum = :ChargeNum");
    auto second = Query("qrySecond", "SELECT * FROM NoSuchTable WHERE ChargeNum = :ChargeNum");
    auto third = Query("qryThird", "SELECT * FROM Item WHERE ChargeNum = :ChargeNum");
    // The third query is opened on 20 first, so a later value of 20 proves it was not reopened
    // with 10.
    third->ParamByName("ChargeNum")->SetValue(20);
    third->Open();
    try {
        ReopenWithParams({first.get(), second.get(), third.get()}, "ChargeNum", 10);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().endsWith("\r\nDataSet: qrySecond")) << e.what();
    }
    EXPECT_TRUE(first->Active());
    EXPECT_EQ(first->RecordCount(), 2);
    EXPECT_FALSE(second->Active());
    EXPECT_EQ(third->FieldByName("ChargeNum")->AsInteger(), 20);
    // No override cursor may be left behind once the error has propagated.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A failed call must leave the dataset open on its old parameters, TypeID 2 and ChargeNum 10.
TEST_P(DBLib, ReopenWithParamsRefusesANameWithoutItsValue) {
    auto a = Query("qryA", "SELECT Name FROM Item WHERE TypeID = :TypeID AND ChargeNum = :ChargeNum");
    ReopenWithParams(a.get(), "TypeID;ChargeNum", QVariantList{2, 10});
    struct Case {
        const char* Name;
        QVariant Value;
        const char* Message;
    };
    // A list with one element covers only TypeID and so fails on ChargeNum. A plain value that is
    // not a list is not taken for the first name, and the call fails on TypeID.
    const Case cases[] = {
        {"one element for two names", QVariantList{1}, "No value for parameter 'ChargeNum'\r\nDataSet: qryA"},
        {"no list", 1, "No value for parameter 'TypeID'\r\nDataSet: qryA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReopenWithParams(a.get(), "TypeID;ChargeNum", c.Value);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
        // The dataset stays as it was, open on its former parameters.
        EXPECT_TRUE(a->Active());
        EXPECT_EQ(a->ParamByName("ChargeNum")->Value().toInt(), 10);
        EXPECT_EQ(a->FieldByName("Name")->AsString(), "beta");
    }
}

TEST_P(DBLib, SetOrderFieldsReadsAnOpenTableAgainInTheNewOrder) {
    TMSTable table;
    table.SetConnection(&Connection());
    table.SetTableName("Item");
    // Setting the order on a closed table only stores it, so the later Open reads the rows in Name
    // order.
    SetOrderFields(&table, "Name");
    table.Open();
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "alpha");
    // The table is open, so it is read again at once, and descending order puts 'gamma' first.
    SetOrderFields(&table, "Name DESC");
    ASSERT_TRUE(table.Active());
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "gamma");
    table.Close();
    // The table is closed, so the new order must not open it.
    SetOrderFields(&table, "ChargeNum");
    EXPECT_FALSE(table.Active());
}

TEST_P(DBLib, SetOrderByIgnoresBlanksAndCase) {
    auto q = Query("qry", "SELECT * FROM Item");
    q->SetOrderBy("ChargeNum, Name");
    q->Open();
    q->Next();
    // The two clauses are equal once blanks and case are ignored, so the stored spelling stays and
    // the row position (2, set by Next) proves there was no reopen.
    SetOrderBy(q.get(), "chargenum,name");
    EXPECT_EQ(q->OrderBy(), "ChargeNum, Name");
    EXPECT_EQ(q->RecNo(), 2) << "an equal clause must not reopen the query";

    // A clause that really differs replaces the stored one and reopens the open query.
    SetOrderBy(q.get(), "Name DESC");
    EXPECT_EQ(q->OrderBy(), "Name DESC");
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(q->FieldByName("Name")->AsString(), "gamma");

    q->Close();
    SetOrderBy(q.get(), "Name");
    EXPECT_FALSE(q->Active());
    // Blanks around each item are dropped and the letters are upper-cased.
    EXPECT_EQ(NormalizeOrderBy(" org_abbrev , Org_Unit "), "ORG_ABBREV,ORG_UNIT");
}

TEST_P(DBLib, RefreshKeepingPositionReturnsToTheSameKeyOrTheFirstRow) {
    auto q = Query("qry", "SELECT * FROM Item ORDER BY UniqueKey");
    q->Open();
    // 'k3' is located while the case-differing 'K3' row also exists.
    ASSERT_TRUE(q->Locate("UniqueKey", "k3"));
    RefreshKeepingPosition(q.get());
    EXPECT_EQ(q->FieldByName("UniqueKey")->AsString(), "k3") << "keys compare with case";

    // A second connection deletes the current row behind the query's back. The refresh cannot find
    // the key again and falls back to row 1.
    TMSConnection other;
    other.SetConnectString(Database().ConnectString());
    other.ExecSQL("DELETE FROM Item WHERE UniqueKey = 'k3'");
    RefreshKeepingPosition(q.get());
    EXPECT_EQ(q->RecNo(), 1);

    q->Close();
    // The SQL passed in is stored, but a closed query stays closed.
    RefreshKeepingPosition(q.get(), "SELECT * FROM Item WHERE ChargeNum = 10");
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->SQL(), "SELECT * FROM Item WHERE ChargeNum = 10");
}

TEST_P(DBLib, GetSQLValueReturnsTheFirstColumnOrNull) {
    // Only the first column counts when there are several; 'k2' gives Name 'beta'.
    EXPECT_EQ(GetSQLValue(&Connection(), "SELECT Name, TypeID FROM Item WHERE UniqueKey = :K", {"k2"}).toString(),
              "beta");
    // A query that returns no row yields a null QVariant, not an error.
    EXPECT_TRUE(GetSQLValue(&Connection(), "SELECT Name FROM Item WHERE UniqueKey = :K", {"none"}).isNull());
    // Values beyond the SQL's parameters are ignored. ChargeNum 20 counts two rows.
    EXPECT_EQ(GetSQLValue(&Connection(), "SELECT COUNT(*) FROM Item WHERE ChargeNum = :N", {20, "extra", 3})
                  .toInt(),
              2);
    // An engine error reaches the caller as EDatabaseError.
    EXPECT_THROW(GetSQLValue(&Connection(), "SELECT * FROM NoSuchTable"), EDatabaseError);
}

INSTANTIATE_ENGINE_TESTS(DBLib);

// Commas and blanks both separate items, and empty items are dropped. Double quotes group words
// into one item, and a doubled quote inside them stands for one quote character.
TEST(CommaText, BlanksAndCommasSeparateAndQuotesGroup) {
    EXPECT_EQ(SplitCommaText("TypeID,ChargeNum"), QStringList({"TypeID", "ChargeNum"}));
    EXPECT_EQ(SplitCommaText(" a , b c,,"), QStringList({"a", "b", "c"}));
    EXPECT_EQ(SplitCommaText("\"two words\",x \"say \"\"hi\"\"\""), QStringList({"two words", "x", "say \"hi\""}));
    EXPECT_EQ(SplitCommaText(""), QStringList());
}
