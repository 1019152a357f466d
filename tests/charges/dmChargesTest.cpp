/*
 * Runs the charges data module against each database engine over a seeded site and checks how it
 * opens its charge list and the three detail datasets, keeps the details following the current
 * charge, keys and numbers new rows, re-reads posted or deleted detail rows, hands the master role
 * to other datasets and logs in from a named file. Each test builds its own TdtmCharges on the
 * seeded rows. The static helpers read row keys and the ChargeNum parameter, which shows the
 * charge a detail was last opened for.
 */
#include "charges/dmCharges.h"

#include "config/VhConfigInfo.h"
#include "db/VhSQLDatabase.h"
#include "platform/dac/MSQuery.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "support/EngineSiteTest.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSet>

namespace {

// Three charges in FSN order: 790.01 with two UCR codes, one NIBRS code and
// three crime categories; 812.014 with nothing; an inactive one. Violation types too.
class ChargesModule : public EngineSiteTest {
protected:
    void SetUpDatabase() override {
        EngineSiteTest::SetUpDatabase();
        // TypeID 1 marks UCR rows and 2 NIBRS rows, matching the detail defaults checked at
        // creation. Charge 30 sorts first by FSN ('100.00') but is inactive, so the module's list
        // opens on 790.01, charge 10. Its rows X4 and G4 are reached only when a query that
        // ignores INACTIVE leads the details.
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CfgViolationTypes (UniqueKey, Description, Include, SortOrder) VALUES "
            "('VT2', 'Misdemeanor', TRUE, 2), ('VT1', 'Felony', TRUE, 1);"
            "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) VALUES "
            "(1, '15', 'WEAPONS', 1, 'FL', 'U1'), (2, '08', 'OTHER ASSAULTS', 1, 'FL', 'U2'),"
            "(3, '520', 'WEAPON LAW VIOLATIONS', 2, 'FL', 'N1');"
            "INSERT INTO CfgChoices (ChoiceID, GroupID, Priority, LongDescr, UniqueKey) VALUES "
            "(1, 32, 1, 'WEAPONS', 'C1'), (2, 32, 2, 'VIOLENT', 'C2'), (3, 32, 3, 'GANG', 'C3');"
            "INSERT INTO FSS_AFIS (ChargeNum, UNIQUEKEY, FSN, ACL, INACTIVE) VALUES "
            "(10, 'F10', '790.01', 'F', FALSE), (20, 'F20', '812.014', 'M', FALSE), (30, 'F30', '100.00', "
            "'F', TRUE);"
            "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) VALUES "
            "('X1', 1, 10, 1), ('X2', 2, 10, 1), ('X3', 3, 10, 2), ('X4', 1, 30, 1);"
            "INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) VALUES "
            "('G1', 10, 1), ('G2', 10, 2), ('G3', 10, 3), ('G4', 30, 1)"));
    }

    // The keys of the rows in the dataset's order.
    static QStringList RowKeys(TCustomDADataSet* ADataSet) {
        // Walks rows 0 to RecordCount-1 through RowValue at the UNIQUEKEY field's column index; an
        // empty dataset gives an empty list.
        QStringList keys;
        for (int row = 0; row < ADataSet->RecordCount(); ++row)
            keys.append(ADataSet->RowValue(row, ADataSet->FieldByName(QStringLiteral("UNIQUEKEY"))->Index())
                            .toString());
        return keys;
    }

    static QStringList Keys(TCustomDADataSet* ADataSet) {
        // Sorted, so the assertions do not depend on the order the dataset returns.
        QStringList keys = RowKeys(ADataSet);
        keys.sort();
        return keys;
    }

    static int ChargeNumParam(TCustomDADataSet* ADataSet) {
        // The value the detail was last opened with, e.g. 10 while charge 790.01 is current.
        return ADataSet->ParamByName(QStringLiteral("ChargeNum"))->AsInteger();
    }
};

// Details are opened empty at creation while the charge list stays closed. The TypeID defaults are
// what mark a new row as UCR (1) or NIBRS (2).
TEST_P(ChargesModule, CreationLeavesTheDetailsOpenAndEmptyWithTheirTypeDefaults) {
    TdtmCharges module;
    EXPECT_EQ(module.dbCfg->ProgramName(), "CFG");
    for (TCustomDADataSet* detail : {module.tblFssUcrXref, module.tblFssNibrsXref}) {
        EXPECT_TRUE(detail->Active());
        EXPECT_TRUE(detail->IsEmpty());
    }
    EXPECT_FALSE(module.tblFSS_AFIS->Active());
    EXPECT_EQ(module.tblFssUcrXref->FieldByName("TypeID")->DefaultExpression(), "1");
    EXPECT_EQ(module.tblFssNibrsXref->FieldByName("TypeID")->DefaultExpression(), "2");
    EXPECT_EQ(module.dsFssUcrXref->DataSet(), module.tblFssUcrXref);
}

TEST_P(ChargesModule, ScrollingTheChargesReopensTheDetailsForTheCurrentCharge) {
    TdtmCharges module;
    module.tblFSS_AFIS->Open();
    // Three charges are seeded and 100.00 is inactive, so 790.01 (10) and 812.014 (20) remain,
    // with 10 current after opening.
    EXPECT_EQ(module.tblFSS_AFIS->RecordCount(), 2);  // the inactive charge is not listed
    for (TCustomDADataSet* detail : {module.tblFssUcrXref, module.tblFssNibrsXref, module.tblFSS_Category})
        EXPECT_EQ(ChargeNumParam(detail), 10);
    EXPECT_EQ(Keys(module.tblFssUcrXref), (QStringList{"X1", "X2"}));
    EXPECT_EQ(Keys(module.tblFssNibrsXref), QStringList{"X3"});
    EXPECT_EQ(Keys(module.tblFSS_Category), (QStringList{"G1", "G2", "G3"}));
    ASSERT_TRUE(module.tblFssNibrsXref->Locate("UNIQUEKEY", "X3"));
    // Code and description come from CfgUcrNibrsChoices through the row's CodeID 3; NibrsCodeDescr
    // joins them as "code - description".
    EXPECT_EQ(module.tblFssNibrsXref->FieldByName("NibrsCode")->AsString(), "520");
    EXPECT_EQ(module.tblFssNibrsXref->FieldByName("NibrsDescription")->AsString(), "WEAPON LAW VIOLATIONS");
    EXPECT_EQ(module.tblFssNibrsXref->FieldByName("NibrsCodeDescr")->AsString(),
              "520 - WEAPON LAW VIOLATIONS");
    ASSERT_TRUE(module.tblFSS_Category->Locate("UNIQUEKEY", "G2"));
    EXPECT_EQ(module.tblFSS_Category->FieldByName("ChoiceDescription")->AsString(), "VIOLENT");

    // Charge 20 has no codes or categories: the details are reopened with 20 and stay active but
    // empty, not closed.
    module.tblFSS_AFIS->Next();
    for (TCustomDADataSet* detail : {module.tblFssUcrXref, module.tblFssNibrsXref, module.tblFSS_Category}) {
        EXPECT_EQ(ChargeNumParam(detail), 20);
        EXPECT_TRUE(detail->Active());
        EXPECT_TRUE(detail->IsEmpty());
    }
}

TEST_P(ChargesModule, AnEmptyChargeListGivesTheDetailsTheChargeNumberZero) {
    // With every charge inactive the list is empty, and the parameter must still hold a real 0,
    // which matches no seeded charge, rather than null.
    Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET INACTIVE = TRUE"));
    TdtmCharges module;
    module.tblFSS_AFIS->Open();
    for (TCustomDADataSet* detail : {module.tblFssUcrXref, module.tblFssNibrsXref, module.tblFSS_Category}) {
        EXPECT_TRUE(detail->FindParam("ChargeNum")->Value().isValid());
        EXPECT_EQ(ChargeNumParam(detail), 0);
        EXPECT_TRUE(detail->Active());
        EXPECT_TRUE(detail->IsEmpty());
    }
}

TEST_P(ChargesModule, ANewRowOfEveryDatasetHasAFreshKeyBeforeAnyOtherField) {
    TdtmCharges module;
    module.tblFSS_AFIS->Open();
    module.qryViolationTypes->Open();
    QSet<QString> keys;
    for (TCustomDADataSet* dataSet :
         QList<TCustomDADataSet*>{module.tblFSS_AFIS, module.tblFssUcrXref, module.tblFssNibrsXref,
                                  module.tblFSS_Category, module.qryViolationTypes}) {
        SCOPED_TRACE(dataSet->Name().toStdString());
        // What the first handler after the insert sees is what the caller sees first.
        QString keySeen;
        bool othersEmpty = true;
        // Runs only for the scroll caused by the insert, so it sees the row as the first handler
        // does. TypeID is allowed because the two code details give it a default.
        dataSet->AfterScroll = [&](TCustomDADataSet* DataSet) {
            if (DataSet->State() != dsInsert)
                return;
            keySeen = DataSet->FieldByName("UniqueKey")->AsString();
            for (int i = 0; i < DataSet->FieldCount(); ++i) {
                TField* field = DataSet->Fields(i);
                if (field->FieldName().compare("UniqueKey", Qt::CaseInsensitive) != 0 &&
                    field->FieldName() != "TypeID" && !field->IsNull())
                    othersEmpty = false;
            }
        };
        dataSet->Insert();
        // A generated key is 22 characters; the set checks that no two of the five datasets
        // received the same one.
        EXPECT_EQ(keySeen.size(), 22);
        EXPECT_TRUE(othersEmpty);
        EXPECT_FALSE(keys.contains(keySeen));
        keys.insert(keySeen);
        // The handler captures this iteration's locals, so it is cleared before they go out of
        // scope and before the next dataset inserts.
        dataSet->Cancel();
        dataSet->AfterScroll = nullptr;
    }
}

TEST_P(ChargesModule, ANewChargeCarriesItsAssignedNumberAndItsRowsFollow) {
    TdtmCharges module;
    module.tblFSS_AFIS->Open();
    module.tblFSS_AFIS->Append();
    module.tblFSS_AFIS->FieldByName("FSN")->SetAsString("999.99");
    module.tblFSS_AFIS->Post();
    // Post gives the charge a number unused by the seeded 10, 20 and 30, along with its
    // 22-character key.
    const int chargeNum = module.tblFSS_AFIS->FieldByName("ChargeNum")->AsInteger();
    EXPECT_GT(chargeNum, 0);
    EXPECT_FALSE(QSet<int>({10, 20, 30}).contains(chargeNum));
    EXPECT_EQ(module.tblFSS_AFIS->FieldByName("UNIQUEKEY")->AsString().size(), 22);

    // Called directly, as a scroll would, so the details are reopened with the new number before a
    // row is added to them.
    module.MasterAfterScroll(module.tblFSS_AFIS);
    EXPECT_EQ(ChargeNumParam(module.tblFssUcrXref), chargeNum);
    module.tblFssUcrXref->Append();
    module.tblFssUcrXref->FieldByName("ChargeNum")->SetAsInteger(chargeNum);
    module.tblFssUcrXref->FieldByName("CodeID")->SetAsInteger(2);
    module.tblFssUcrXref->Post();
    // The posted row was read back with its code, which only the statement's join gives.
    ASSERT_EQ(module.tblFssUcrXref->RecordCount(), 1);
    EXPECT_EQ(module.tblFssUcrXref->FieldByName("UcrCodeDescr")->AsString(), "08 - OTHER ASSAULTS");
    // TypeID 1 comes from the UCR detail's default; Default was never set, so it stays null.
    EXPECT_EQ(module.tblFssUcrXref->FieldByName("TypeID")->AsInteger(), 1);
    EXPECT_TRUE(module.tblFssUcrXref->FieldByName("Default")->IsNull());
}

TEST_P(ChargesModule, APostedOrDeletedDetailRowIsReReadInPlace) {
    TdtmCharges module;
    module.tblFSS_AFIS->Open();
    TCustomDADataSet* categories = module.tblFSS_Category;
    ASSERT_EQ(categories->RecordCount(), 3);

    // A row another user added meanwhile shows after the re-read; the position stays on the edited row.
    ASSERT_TRUE(categories->Locate("UNIQUEKEY", "G2"));
    Connection().ExecSQL(
        QStringLiteral("INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) VALUES ('G5', 10, 1)"));
    categories->Edit();
    categories->FieldByName("ChoiceID")->SetAsInteger(3);
    categories->Post();
    // Posting re-reads the detail, so G5, written straight to the table, now shows: G1, G2, G3 and
    // G5. ChoiceID 3 reads back as GANG through the join.
    EXPECT_EQ(categories->RecordCount(), 4);
    EXPECT_EQ(categories->FieldByName("UNIQUEKEY")->AsString(), "G2");
    EXPECT_EQ(categories->FieldByName("ChoiceDescription")->AsString(), "GANG");

    // After a delete the row that took the deleted one's place is current again.
    ASSERT_TRUE(categories->Locate("UNIQUEKEY", "G2"));
    const QStringList before = RowKeys(categories);
    // RecNo is 1-based. The expected current row after the delete is the next row, or the previous
    // one when G2 is last.
    const int index = categories->RecNo() - 1;
    const QString neighbour = before.value(index + 1 < before.size() ? index + 1 : index - 1);
    categories->Delete();
    // Charge 10 is left with G1, G3 and G5.
    EXPECT_EQ(categories->RecordCount(), 3);
    EXPECT_FALSE(Keys(categories).contains("G2"));
    EXPECT_EQ(categories->FieldByName("UNIQUEKEY")->AsString(), neighbour);

    // A row that moved to another charge is gone after the re-read: the first row is current.
    ASSERT_TRUE(categories->Locate("UNIQUEKEY", "G3"));
    // Moving G3 to charge 20 takes it out of charge 10's detail on the re-read, leaving G1 and G5
    // with the cursor on the first.
    categories->Edit();
    categories->FieldByName("ChargeNum")->SetAsInteger(20);
    categories->Post();
    EXPECT_EQ(categories->RecordCount(), 2);
    EXPECT_EQ(categories->RecNo(), 1);
    EXPECT_FALSE(Keys(categories).contains("G3"));
}

TEST_P(ChargesModule, ASecondMasterGivesTheFirstItsOwnHandlerBack) {
    TdtmCharges module;
    TMSQuery first;
    first.SetConnection(&Connection());
    first.SetSQL(QStringLiteral("SELECT ChargeNum AS Num FROM FSS_AFIS ORDER BY ChargeNum"));
    int ownCalls = 0;
    first.AfterScroll = [&](TCustomDADataSet*) { ++ownCalls; };
    TMSQuery second;
    second.SetConnection(&Connection());
    second.SetSQL(QStringLiteral("SELECT ChargeNum FROM FSS_AFIS WHERE ChargeNum = 20"));
    TDataSource secondSource;
    secondSource.SetDataSet(&second);

    // The plain query lists all three charges, inactive 30 included, and leads the details through
    // its Num field. The module's list loses its scroll handler, while the query keeps its own and
    // runs it after the details.
    module.SetChargesMasterDetail(&first, QStringLiteral("Num"));
    EXPECT_FALSE(module.tblFSS_AFIS->AfterScroll);  // the module's own master got its empty handler back
    first.Open();
    first.Last();
    // Last lands on charge 30, whose only UCR row is X4.
    EXPECT_EQ(ChargeNumParam(module.tblFssUcrXref), 30);
    EXPECT_EQ(Keys(module.tblFssUcrXref), QStringList{"X4"});
    EXPECT_EQ(ownCalls, 2);  // opening and moving, each after the details followed

    // Handing the role to the second master through its data source leaves the first with only its
    // own handler: First still counts a call, but the details stay on 30.
    module.SetChargesMasterDetail(&secondSource, QStringLiteral("ChargeNum"));
    first.First();
    EXPECT_EQ(ownCalls, 3);
    EXPECT_EQ(ChargeNumParam(module.tblFssUcrXref), 30);  // the first master no longer leads
    second.Open();
    // Opening the second master on its single row, charge 20, moves the details to it.
    EXPECT_EQ(ChargeNumParam(module.tblFSS_Category), 20);
}

TEST_P(ChargesModule, TheFileConstructorLogsInWithTheFilesNamedLogin) {
    struct Case {
        const char* File;
        const char* Overlay;
        const char* Refusal;  // the server's reason, at the end of the one message
    };
    // A [SQL] section's Username and Password become User ID and Password, and Integrated Security
    // is emptied. Without that section both are left empty.
    const Case cases[] = {
        {"[SQL]\r\nUsername=clerk\r\nPassword=s3cret-Word\r\n",
         "Integrated Security=;User ID=clerk;Password=s3cret-Word", "password authentication failed for user \"clerk\""},
        {"[Other]\r\nUsername=clerk\r\n", "Integrated Security=;User ID=;Password=", "no password supplied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TDialogScript script;
        const QString file = Site().Folder() + QStringLiteral("/login.ini");
        // Truncate keeps the second case from reading what the first wrote.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.File);
        out.close();
        TdtmCharges module(nullptr, file);
        EXPECT_EQ(module.VhConfigInfo->ConnectionStringOverlay(), c.Overlay);
        // The server refuses the file's login and says why, never with the password; SQLite has no logins.
        const QString shown = script.Texts().join(u'\n');
        // Only the PostgreSQL engine shows the one refusal message; SQLite shows none.
        EXPECT_EQ(script.Texts().size(), IsPg() ? 1 : 0) << shown.toStdString();
        EXPECT_EQ(shown.startsWith(QStringLiteral("The database server refused the login: check the user name and "
                                                  "password.\n\n")) &&
                      shown.endsWith(QLatin1String(c.Refusal)),
                  IsPg())
            << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("s3cret-Word"))) << shown.toStdString();
    }
}

// Each TEST_P runs once per engine; IsPg tells the engine in the login test.
INSTANTIATE_ENGINE_TESTS(ChargesModule);

}  // namespace
