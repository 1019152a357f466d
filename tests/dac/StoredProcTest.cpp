/*
 * Tests stored routine calls on each engine, plus tables and queries ordered by fields. On
 * PostgreSQL the routines are real plpgsql and sql functions. On SQLite the same behaviour is
 * registered as C++ callbacks through TDacEngine::RegisterRoutine and removed again afterwards.
 * TMSStoredProc is given input, in-out and result parameters by hand, and the checks cover
 * outputs, undo on failure, unknown names and a single return value. A second fixture checks
 * TMSTable's OrderFields and a query's replaceable ORDER BY. A last test registers a scalar SQL
 * function for SQLite.
 */
#include "DacTestSupport.h"

namespace {

// One routine, written for each engine: Sum := A + 1, a result of 7, a row in
// Log with B; a negative A fails after the insert, which must not remain.
class StoredProc : public EngineTest {
protected:
    StoredProc() : EngineTest(TestSchema::Empty) {}

    void SetUpDatabase() override {
        Connection().ExecSQL(QStringLiteral("CREATE TABLE Log (Text VARCHAR(20))"));
        if (IsPg()) {
            Connection().ExecSQL(QStringLiteral(
                "CREATE FUNCTION vhsp_Test(A integer, B text, INOUT Sum integer, OUT Result integer) "
                "LANGUAGE plpgsql AS $$ BEGIN Sum := A + 1; Result := 7; INSERT INTO Log VALUES (B); "
                "IF A < 0 THEN RAISE EXCEPTION 'negative'; END IF; END $$;"
                "CREATE FUNCTION fn_Twice(X integer) RETURNS integer LANGUAGE sql AS 'SELECT X * 2'"));
            return;
        }
        // On SQLite the routine is a callback given the connection and the call's parameters. It
        // writes the same outputs and Log row, then throws for a negative A after the insert.
        TDacEngine::RegisterRoutine(QStringLiteral("vhsp_Test"), [](TMSConnection& c, TParams& p) {
            p.ParamByName(QStringLiteral("Sum"))->SetValue(p.ParamByName(QStringLiteral("A"))->AsInteger() + 1);
            p.ParamByName(QStringLiteral("Result"))->SetValue(7);
            c.ExecSQL(QStringLiteral("INSERT INTO Log VALUES (:B)"), {{"B", p.ParamByName(QStringLiteral("B"))->Value()}});
            if (p.ParamByName(QStringLiteral("A"))->AsInteger() < 0)
                throw EDatabaseError(QStringLiteral("negative"));
        });
    }
    // Removes the callback so that later tests do not find it.
    void TearDown() override { TDacEngine::UnregisterRoutine(QStringLiteral("vhsp_Test")); }

    std::unique_ptr<TMSStoredProc> Proc(const QString& name) const {
        auto sp = std::make_unique<TMSStoredProc>();
        sp->SetConnection(&Connection());
        sp->SetStoredProcName(name);
        // The parameters are declared here, not read from the server. Result takes the return
        // value, and Sum both sends and receives.
        sp->ParamList().CreateParam(ftInteger, QStringLiteral("Result"), ptResult);
        sp->ParamList().CreateParam(ftInteger, QStringLiteral("A"), ptInput);
        sp->ParamList().CreateParam(ftString, QStringLiteral("B"), ptInput);
        sp->ParamList().CreateParam(ftInteger, QStringLiteral("Sum"), ptInputOutput);
        return sp;
    }

    int LogRows() const {
        auto q = Query(QStringLiteral("SELECT COUNT(*) FROM Log"));
        q->Open();
        return q->Fields(0)->AsInteger();
    }
};

TEST_P(StoredProc, CallFillsOutputsAndResult) {
    // The lower-case name with a ";1" suffix still reaches vhsp_Test, which the expected outputs
    // prove.
    auto sp = Proc(QStringLiteral("vhsp_test;1"));
    sp->ParamByName(QStringLiteral("A"))->SetValue(41);
    sp->ParamByName(QStringLiteral("B"))->SetValue(QStringLiteral("it's"));
    sp->ExecProc();
    // A = 41 gives Sum 42 although Sum had no input. Result is the fixed 7.
    EXPECT_EQ(sp->ParamByName(QStringLiteral("Sum"))->AsInteger(), 42);
    EXPECT_EQ(sp->ParamList().ResultParam()->AsInteger(), 7);
    EXPECT_EQ(LogRows(), 1);
}

TEST_P(StoredProc, FailureUndoesTheRoutinesWork) {
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        if (inTransaction)
            Connection().StartTransaction();
        auto sp = Proc(QStringLiteral("vhsp_Test"));
        sp->ParamByName(QStringLiteral("A"))->SetValue(-1);
        // The routine inserted into Log before it raised. Outside a transaction the failed call
        // itself must leave no row; inside one, the rollback removes it.
        EXPECT_TRUE(DatabaseErrorOf([&] { sp->ExecProc(); }).contains(QStringLiteral("negative")));
        if (inTransaction)
            Connection().Rollback();
        EXPECT_EQ(LogRows(), 0);
    }
}

TEST_P(StoredProc, UnknownRoutineIsAnError) {
    auto sp = Proc(QStringLiteral("vhsp_Missing"));
    // Case is ignored, since the engine may report the name in another case.
    EXPECT_TRUE(DatabaseErrorOf([&] { sp->ExecProc(); }).contains(QStringLiteral("vhsp_Missing"), Qt::CaseInsensitive));
}

TEST_P(StoredProc, ResultOfAFunctionReturningOneValue) {
    // Only SQLite needs the callback. On PostgreSQL, fn_Twice was created in SetUpDatabase.
    if (!IsPg())
        TDacEngine::RegisterRoutine(QStringLiteral("fn_Twice"), [](TMSConnection&, TParams& p) {
            p.ResultParam()->SetValue(p.ParamByName(QStringLiteral("X"))->AsInteger() * 2);
        });
    TMSStoredProc sp;
    sp.SetConnection(&Connection());
    sp.SetStoredProcName(QStringLiteral("fn_Twice"));
    // The ptResult parameter receives the function's single value: X = 21 doubled gives 42.
    sp.ParamList().CreateParam(ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
    sp.ParamList().CreateParam(ftInteger, QStringLiteral("X"), ptInput)->SetValue(21);
    sp.ExecProc();
    EXPECT_EQ(sp.ParamList().ResultParam()->AsInteger(), 42);
    TDacEngine::UnregisterRoutine(QStringLiteral("fn_Twice"));
}

INSTANTIATE_ENGINE_TESTS(StoredProc);

class TableAndOrder : public EngineTest {
protected:
    TableAndOrder() : EngineTest(TestSchema::Empty) {}

    void SetUpDatabase() override {
        Connection().ExecSQL(QStringLiteral(
            "CREATE TABLE Org (Id INTEGER PRIMARY KEY, Abbrev VARCHAR(10), Unit VARCHAR(10));"
            "INSERT INTO Org VALUES (1, 'PD', 'B'), (2, 'SO', 'A'), (3, 'PD', 'A')"));
    }

    static QList<int> Ids(TCustomDADataSet& ds) {
        QList<int> ids;
        for (ds.First(); !ds.Eof(); ds.Next())
            ids.append(ds.FieldByName(QStringLiteral("Id"))->AsInteger());
        return ids;
    }
};

TEST_P(TableAndOrder, TableReadsAndWritesItsRowsInOrder) {
    TMSTable t;
    t.SetConnection(&Connection());
    t.SetTableName(QStringLiteral("Org"));
    // Fields are split at semicolons. Unit B comes first (Id 1), then the two A rows by Id: 2, 3.
    t.SetOrderFields(QStringLiteral("Unit DESC;Id"));
    t.Open();
    EXPECT_EQ(Ids(t), (QList<int>{1, 2, 3}));
    EXPECT_EQ(t.UpdatingTable(), QStringLiteral("Org"));
    // Abbrev, then Unit: PD/A (3), PD/B (1), SO/A (2). Opening again applies the new order.
    t.SetOrderFields(QStringLiteral("Abbrev; Unit"));
    t.Open();
    EXPECT_EQ(Ids(t), (QList<int>{3, 1, 2}));
    t.First();
    t.Edit();
    t.FieldByName(QStringLiteral("Unit"))->SetAsString(QStringLiteral("C"));
    // After the post, row 3 has Unit C, so PD/B (1) now precedes PD/C (3), followed by SO/A (2).
    t.Post();
    t.Close();
    t.Open();
    EXPECT_EQ(Ids(t), (QList<int>{1, 3, 2}));
}

TEST_P(TableAndOrder, OrderByReplacesTheQuerysOwnClause) {
    auto q = Query(QStringLiteral("SELECT * FROM Org WHERE Id > :Min ORDER BY Id DESC;"));
    q->ParamByName(QStringLiteral("Min"))->SetValue(0);
    // OrderBy gives the query's own clause without the trailing semicolon.
    EXPECT_EQ(q->OrderBy(), QStringLiteral("Id DESC"));
    q->Open();
    EXPECT_EQ(Ids(*q), (QList<int>{3, 2, 1}));
    q->Close();
    // The new clause replaces the old one. The Unit A rows come first with Abbrev descending: SO
    // (2), PD (3), then Unit B (1).
    q->SetOrderBy(QStringLiteral("Unit, Abbrev DESC"));
    EXPECT_EQ(q->OrderBy(), QStringLiteral("Unit, Abbrev DESC"));
    q->Open();
    EXPECT_EQ(Ids(*q), (QList<int>{2, 3, 1}));
}

INSTANTIATE_ENGINE_TESTS(TableAndOrder);

}  // namespace

TEST(SqlFunction, SQLiteStatementsCallRegisteredFunctions) {
    // The function takes one argument. An exception thrown inside it reaches the caller as the
    // query's error, with its own message.
    TDacEngine::RegisterSqlFunction(QStringLiteral("dac_twice"), 1, [](const QVariantList& args) -> QVariant {
        if (args.at(0).isNull())
            throw EDatabaseError(QStringLiteral("no value to double"));
        return args.at(0).toLongLong() * 2;
    });
    TestDir dir;
    TMSConnection c;
    // The relative Data Source below is meant to land in the test folder through this base folder.
    c.SetBaseFolder(dir.path());
    c.SetConnectString(QStringLiteral("Provider=SQLite;Data Source=f.db;Mode=Create"));
    TMSQuery q;
    q.SetConnection(&c);
    q.SetSQL(QStringLiteral("SELECT dac_twice(:X) AS Y"));
    q.ParamByName(QStringLiteral("X"))->SetValue(21);
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("Y"))->AsInteger(), 42);
    q.Close();
    // Clearing X makes the argument null, so the function throws.
    q.ParamByName(QStringLiteral("X"))->Clear();
    EXPECT_EQ(DatabaseErrorOf([&] { q.Open(); }), QStringLiteral("no value to double"));
}
