/*
 * Checks how a query reads results on each engine: typed fields found by name in any case, nulls,
 * trimming, navigation, large results, bound parameters and engine errors. The fixture starts from
 * an empty schema and creates one Item table, with a BLOB column on SQLite and BYTEA on
 * PostgreSQL, through Sql. It inserts three rows. Row 1 has every column set. Row 2 has nulls
 * except Active, which is false. Row 3 has a null Active. INSTANTIATE_ENGINE_TESTS runs each
 * TEST_P once per engine.
 */
#include "DacTestSupport.h"

#include "platform/core/Errors.h"

namespace {

class QueryRead : public EngineTest {
protected:
    QueryRead() : EngineTest(TestSchema::Empty) {}

    void SetUpDatabase() override {
        Connection().ExecSQL(Sql(
            QStringLiteral("CREATE TABLE Item (Id INTEGER PRIMARY KEY, Code VARCHAR(10), Amount NUMERIC(10,2), "
                           "Active BOOLEAN, Stamp TIMESTAMP, Day DATE, Notes TEXT, Data BLOB)"),
            QStringLiteral("CREATE TABLE Item (Id INTEGER PRIMARY KEY, Code VARCHAR(10), Amount NUMERIC(10,2), "
                           "Active BOOLEAN, Stamp TIMESTAMP, Day DATE, Notes TEXT, Data BYTEA)")));
        const QString insert = QStringLiteral(
            "INSERT INTO Item (Id, Code, Amount, Active, Stamp, Day, Notes, Data) "
            "VALUES (:Id, :Code, :Amount, :Active, :Stamp, :Day, :Notes, :Data)");
        // Row 1 carries trailing blanks in Code and Notes, a colon and quotes inside Notes, and
        // bytes including zero and 0xff. Later tests can then see that each survives the round
        // trip.
        Connection().ExecSQL(insert, {{"Id", 1}, {"Code", "AB  "}, {"Amount", 25.5}, {"Active", true},
                               {"Stamp", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 250))},
                               {"Day", QDate(2023, 12, 31)}, {"Notes", "x:y 'z'  "},
                               {"Data", QByteArray("\x00\x01\xff", 3)}});
        // Row 2 keeps Active false while the rest is null, so a null can be told from a false
        // value.
        Connection().ExecSQL(insert, {{"Id", 2}, {"Code", "CD"}, {"Amount", QVariant()}, {"Active", false},
                               {"Stamp", QVariant()}, {"Day", QVariant()}, {"Notes", QVariant()},
                               {"Data", QVariant()}});
        Connection().ExecSQL(insert, {{"Id", 3}, {"Code", "EF"}, {"Amount", 3}, {"Active", QVariant()},
                               {"Stamp", QVariant()}, {"Day", QVariant()}, {"Notes", "three"},
                               {"Data", QVariant()}});
    }
};

TEST_P(QueryRead, FieldsReadTypedValuesByNameWithoutRegardToCase) {
    auto q = Query(QStringLiteral("SELECT * FROM Item WHERE Id = :Id"));
    // Parameter names match without regard to case: "id" finds :Id.
    q->ParamByName(QStringLiteral("id"))->SetValue(1);
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    ASSERT_EQ(q->FieldCount(), 8);
    EXPECT_EQ(q->FieldByName(QStringLiteral("ID"))->DataType(), ftInteger);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 1);
    TField* code = q->FieldByName(QStringLiteral("code"));
    EXPECT_EQ(code->DataType(), ftString);
    // Size is the declared VARCHAR length of 10. DataSize is the length of the value read: 4 for
    // "AB  " with its two blanks.
    EXPECT_EQ(code->Size(), 10);
    EXPECT_EQ(code->AsString(), QStringLiteral("AB  "));
    EXPECT_EQ(code->DataSize(), 4);
    // NUMERIC(10,2) reads as ftFloat, and 25.5 prints as "25.5", without the scale's trailing
    // zero.
    EXPECT_EQ(q->FieldByName(QStringLiteral("AMOUNT"))->DataType(), ftFloat);
    EXPECT_DOUBLE_EQ(q->FieldByName(QStringLiteral("Amount"))->AsFloat(), 25.5);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Amount"))->AsString(), QStringLiteral("25.5"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Active"))->DataType(), ftBoolean);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("Active"))->AsBoolean());
    EXPECT_EQ(q->FieldByName(QStringLiteral("Stamp"))->DataType(), ftDateTime);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Stamp"))->AsDateTime(),
              QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 250)));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Day"))->Value(), QVariant(QDate(2023, 12, 31)));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Notes"))->AsString(), QStringLiteral("x:y 'z'  "));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Data"))->Value().toByteArray(), QByteArray("\x00\x01\xff", 3));
    // For an unknown name, FindField returns null, while FieldByName throws an EDatabaseError that
    // names the field.
    EXPECT_EQ(q->FindField(QStringLiteral("Nope")), nullptr);
    try {
        q->FieldByName(QStringLiteral("Nope"));
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'Nope' not found"));
    }
}

TEST_P(QueryRead, NullValuesReadAsEmptyOfEachType) {
    auto q = Query(QStringLiteral("SELECT * FROM Item WHERE Id = 2"));
    q->Open();
    for (const char* name : {"Amount", "Stamp", "Day", "Notes", "Data"}) {
        SCOPED_TRACE(name);
        TField* f = q->FieldByName(QString::fromLatin1(name));
        // Each null reads as the empty value of its accessor: an empty string, 0, and a DataSize
        // of 0.
        EXPECT_TRUE(f->IsNull());
        EXPECT_EQ(f->AsString(), QString());
        EXPECT_EQ(f->AsInteger(), 0);
        EXPECT_EQ(f->DataSize(), 0);
    }
    // A false boolean is a value, not a null.
    EXPECT_FALSE(q->FieldByName(QStringLiteral("Active"))->IsNull());
    EXPECT_FALSE(q->FieldByName(QStringLiteral("Active"))->AsBoolean());
}

TEST_P(QueryRead, TrimVarCharDropsTrailingBlanksOfTextColumns) {
    // Marked is computed by the server from Code, so its blanks sit before the "|". Trimming only
    // drops what trails a value when it is read, and this value ends with "|".
    auto q = Query(QStringLiteral("SELECT Code, Notes, Code || '|' AS Marked FROM Item WHERE Id = 1"));
    q->Options()->SetTrimVarChar(true);
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("AB"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Notes"))->AsString(), QStringLiteral("x:y 'z'"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Marked"))->AsString(), QStringLiteral("AB  |"));
}

TEST_P(QueryRead, NavigationSetsBofAndEof) {
    auto q = Query(QStringLiteral("SELECT Id FROM Item ORDER BY Id"));
    q->Open();
    EXPECT_EQ(q->RecordCount(), 3);
    // After Open the query stands on the first row, with Bof set and Eof clear.
    EXPECT_TRUE(q->Bof());
    EXPECT_FALSE(q->Eof());
    QList<int> seen;
    for (; !q->Eof(); q->Next())
        seen.append(q->Fields(0)->AsInteger());
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    // Once the loop has passed the last row, the position stays on row 3. Prior then steps back to
    // row 2 and clears Eof.
    EXPECT_EQ(q->RecNo(), 3);
    q->Prior();
    EXPECT_FALSE(q->Eof());
    EXPECT_EQ(q->Fields(0)->AsInteger(), 2);
    q->First();
    // Prior on the first row stays there and sets Bof.
    q->Prior();
    EXPECT_TRUE(q->Bof());
    EXPECT_EQ(q->Fields(0)->AsInteger(), 1);
    q->Last();
    // Last sets Eof while standing on row 3.
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->Fields(0)->AsInteger(), 3);
    // SetRecNo counts from 1, so 2 is the second row.
    q->SetRecNo(2);
    EXPECT_EQ(q->Fields(0)->AsInteger(), 2);
    q->Close();
    EXPECT_FALSE(q->Active());
    // A closed query has no rows, and its fields read as null.
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_TRUE(q->Fields(0)->IsNull());
}

TEST_P(QueryRead, EmptyResultIsAtBothEnds) {
    auto q = Query(QStringLiteral("SELECT Id, Code FROM Item WHERE Code = :Code"));
    EXPECT_EQ(q->ParamCount(), 1);
    q->Open();  // the unset parameter is null and matches nothing
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Bof());
    EXPECT_TRUE(q->Eof());
    // RecNo is 0 when there is no row to stand on.
    EXPECT_EQ(q->RecNo(), 0);
    EXPECT_TRUE(q->FieldByName(QStringLiteral("Code"))->IsNull());
}

// Rows of a result share storage blocks: many rows, and a value larger than a
// block between them, each read back whole.
TEST_P(QueryRead, ManyRowsAndALargeValueReadBackWhole) {
    // The recursive statement inserts 3000 rows with even Ids from 12 to 6010, so no Id collides
    // with the fixture's 1 to 3.
    Connection().ExecSQL(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO Item (Id, Code, Notes) SELECT 2 * i + 10, 'G', 'note ' || i FROM n"));
    const QString large = QString(200000, u'x') + QStringLiteral("end");
    // Id 1001 is odd, so the large value sorts between Id 1000 (i = 495) and Id 1002. It is stored
    // among many small rows, past the size of any one block.
    Connection().ExecSQL(QStringLiteral("INSERT INTO Item (Id, Code, Notes) VALUES (1001, 'L', :Notes)"),
                         {{"Notes", large}});
    QStringList expected;
    for (int i = 1; i <= 3000; ++i) {
        expected.append(QStringLiteral("note %1").arg(i));
        // This follows the query's Id order: the large value comes right after "note 495".
        if (2 * i + 10 == 1000)
            expected.append(large);
    }
    // Id >= 10 leaves the three fixture rows out.
    auto q = Query(QStringLiteral("SELECT Id, Notes FROM Item WHERE Id >= 10 ORDER BY Id"));
    q->Open();
    QStringList read;
    for (; !q->Eof(); q->Next())
        read.append(q->FieldByName(QStringLiteral("Notes"))->AsString());
    EXPECT_EQ(read, expected);
}

TEST_P(QueryRead, ParametersAreBoundNotPasted) {
    // On PostgreSQL a "::bigint" cast follows the parameter's CAST, so the parser must not read
    // "::" as the start of a parameter. SQLite gets the CAST alone.
    const QString cast = IsPg() ? QStringLiteral("CAST(:Min AS integer)::bigint") : QStringLiteral("CAST(:Min AS integer)");
    // The ':Min' literal, the :Nope comment and the doubled quote in 'it''s' are not parameters.
    // :Code appears twice but is one parameter, so the count is 2.
    auto q = Query(QStringLiteral("SELECT Id, ':Min' AS Literal FROM Item /* :Nope */ WHERE Id >= ") + cast +
                   QStringLiteral(" AND (Code = :Code OR :Code IS NULL OR Code = 'it''s') ORDER BY Id"));
    ASSERT_EQ(q->ParamCount(), 2);
    EXPECT_EQ(q->Params(0)->Name(), QStringLiteral("Min"));
    q->ParamByName(QStringLiteral("MIN"))->SetValue(2);
    // Bound as a value, this string matches no Code. Spliced into the text, its quotes would make
    // the condition true for every row.
    q->ParamByName(QStringLiteral("Code"))->SetValue(QStringLiteral("x' OR '1'='1"));
    q->Open();
    EXPECT_TRUE(q->IsEmpty());
    q->Close();
    q->ParamByName(QStringLiteral("Code"))->SetValue(QStringLiteral("EF"));
    q->Open();
    // With Code EF and Id at least 2, only row 3 matches.
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 3);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Literal"))->AsString(), QStringLiteral(":Min"));
    EXPECT_THROW(q->ParamByName(QStringLiteral("Nope")), EDatabaseError);
}

TEST_P(QueryRead, SqlErrorsCarryTheEngineMessage) {
    auto q = Query(QStringLiteral("SELECT Nope FROM Item"));
    try {
        q->Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        // The engine's message names the unknown column, compared without case because PostgreSQL
        // folds unquoted names to lower case.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nope"), Qt::CaseInsensitive)) << e.what();
    }
    // A failed Open leaves the query inactive.
    EXPECT_FALSE(q->Active());
}

INSTANTIATE_ENGINE_TESTS(QueryRead);

}  // namespace
