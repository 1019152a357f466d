/*
 * Exercises the dataset behaviour of TMSQuery on every engine: Locate with exact, prefix and
 * case-free matching, filters, bookmarks, default expressions, declared and calculated fields, the
 * post or cancel that moving triggers during an edit, and the signals that views rely on. The
 * fixture seeds a four-row Org table, and Orgs returns a fresh query over it ordered by Id, so row
 * numbers and Ids agree until a test changes the rows. Most tests drive the dataset through Open,
 * navigation and Edit, Append, Post and Delete, then check the current row's Id.
 */
#include "DacTestSupport.h"

#include "platform/core/Errors.h"

namespace {

class DataSetFeatures : public EngineTest {
protected:
    DataSetFeatures() : EngineTest(TestSchema::Empty) {}

    void SetUpDatabase() override {
        // Abbrev is 'SO' on row 3 and 'so' on row 4, so exact and case-free searches land on
        // different rows.
        Connection().ExecSQL(QStringLiteral(
            "CREATE TABLE Org (Id INTEGER PRIMARY KEY, Abbrev VARCHAR(10), Unit VARCHAR(10), TypeID INTEGER);"
            "INSERT INTO Org (Id, Abbrev, Unit, TypeID) VALUES "
            "(1, 'PD', 'Patrol', 1), (2, 'PD', 'Records', 2), (3, 'SO', 'Jail', 1), (4, 'so', 'Court', 2)"));
    }

    std::unique_ptr<TMSQuery> Orgs() const { return Query(QStringLiteral("SELECT * FROM Org ORDER BY Id")); }
};

TEST_P(DataSetFeatures, LocateMatchesExactlyOrByOptions) {
    auto q = Orgs();
    q->Open();
    struct Case { const char* fields; QVariant values; TLocateOptions options; int found; };
    // The field list may be split by ; or , and then takes a list of values, where the text '1'
    // still matches the integer TypeID. Each case starts at First, so a failed search leaves the
    // cursor on Id 1.
    const Case cases[] = {
        {"Abbrev", QStringLiteral("so"), {}, 4},
        {"abbrev", QStringLiteral("SO"), loCaseInsensitive, 3},
        {"Unit", QStringLiteral("Re"), loPartialKey, 2},
        {"Unit", QStringLiteral("re"), loPartialKey | loCaseInsensitive, 2},
        {"Abbrev;TypeID", QVariantList{QStringLiteral("PD"), 2}, {}, 2},
        {"Abbrev,TypeID", QVariantList{QStringLiteral("SO"), QStringLiteral("1")}, {}, 3},
        {"Unit", QStringLiteral("Re"), {}, 0},
        {"Id", 9, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        q->First();
        const bool found = q->Locate(QString::fromLatin1(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.found != 0);
        EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), c.found ? c.found : 1);
    }
}

// Text is compared by character: letters beyond ASCII and beyond the first
// plane fold for a search without regard to case, a prefix never ends inside
// a character, and NULL is found only by NULL.
TEST_P(DataSetFeatures, LocateComparesTextByCharacter) {
    // Row 5 begins with a character outside the first plane, stored as two UTF-16 code units. Row
    // 8 is an empty string, distinct from the NULL in row 3.
    Connection().ExecSQL(QStringLiteral(
        "CREATE TABLE Names (Id INTEGER PRIMARY KEY, Name VARCHAR(20));"
        "INSERT INTO Names (Id, Name) VALUES (1, 'école'), (2, 'ÉCOLE NORMALE'), (3, NULL), (4, 'Straße'), "
        "(5, '\U00010400bc'), (6, 'zebra'), (7, 'Zürich'), (8, '')"));
    auto q = Query(QStringLiteral("SELECT * FROM Names ORDER BY Id"));
    q->Open();
    const TLocateOptions prefix = loPartialKey, anyCase = loCaseInsensitive, prefixAnyCase = prefix | anyCase;
    struct Case { QVariant value; TLocateOptions options; int found; };
    // 'ÉCOLE' as a case-free prefix finds 'école' (1), but as a case-sensitive prefix only row 2.
    // The row 5 search matches only when case is folded. 'zu' fails because ü is not folded to u,
    // and 'zebras' fails because it is longer than 'zebra'. Accents count: 'écolé' matches
    // nothing. A NULL value finds only the NULL row, even with options, and an exact empty string
    // finds only row 8.
    const Case cases[] = {
        {QStringLiteral("ÉCOLE"), prefixAnyCase, 1},
        {QStringLiteral("ÉCOLE"), prefix, 2},
        {QStringLiteral("école normale"), anyCase, 2},
        {QStringLiteral("école normale"), {}, 0},
        {QStringLiteral("ÉCOLE"), anyCase, 1},
        {QStringLiteral("STRAßE"), anyCase, 4},
        {QStringLiteral("\U00010428B"), prefixAnyCase, 5},
        {QStringLiteral("\U00010428B"), prefix, 0},
        {QStringLiteral("ZÜ"), prefixAnyCase, 7},
        {QStringLiteral("zu"), prefixAnyCase, 0},
        {QStringLiteral("zebras"), prefixAnyCase, 0},
        {QStringLiteral("Z"), prefix, 7},
        {QVariant(), {}, 3},
        {QVariant(), prefixAnyCase, 3},
        {QStringLiteral(""), {}, 8},
        {QStringLiteral("écolé"), prefixAnyCase, 0},
    };
    // Each case right after the rows were read, then again once the column was searched before.
    for (const bool afresh : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.value.toString().toStdString() + " options " + std::to_string(c.options.toInt()) +
                         (afresh ? " afresh" : ""));
            // Refresh rereads the rows, so the first pass searches rows just read, and the second
            // pass searches after earlier searches of the column.
            if (afresh)
                q->Refresh();
            // The search starts at row 6 'zebra'. A hit must still be the first match from the top
            // (row 1 for 'ÉCOLE'), and a miss leaves the cursor on row 6.
            q->SetRecNo(6);
            EXPECT_EQ(q->Locate(QStringLiteral("Name"), c.value, c.options), c.found != 0);
            EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), c.found ? c.found : 6);
        }

    // A row written back from an edit is searched like a row as read.
    q->Append();
    // The appended 'Ørsted' is found by the case-free prefix 'øR', so a posted row joins the
    // searched rows.
    q->FieldByName(QStringLiteral("Id"))->SetAsInteger(9);
    q->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Ørsted"));
    q->Post();
    q->First();
    EXPECT_TRUE(q->Locate(QStringLiteral("Name"), QStringLiteral("øR"), prefixAnyCase));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 9);
}

// The search the list windows run as the user types (a prefix in any letter
// case), and the neighbouring options, over text, numbers and NULLs: the first
// row in the dataset's order that matches, or no move at all.
TEST_P(DataSetFeatures, LocateFindsTheFirstRowInOrder) {
    // Row 6 starts with the Kelvin sign, row 4 starts with Á, row 1 has a NULL Code and row 4 a
    // NULL Amount.
    Connection().ExecSQL(QStringLiteral(
        "CREATE TABLE Codes (Id INTEGER PRIMARY KEY, Code VARCHAR(20), Kind VARCHAR(10), Amount INTEGER);"
        "INSERT INTO Codes (Id, Code, Kind, Amount) VALUES "
        "(1, NULL, 'b', 7), (2, 'abc', 'A', 120), (3, 'ABD', 'b', 12), (4, 'Ábc', 'a', NULL), "
        "(5, 'kelvin', 'a', 3), (6, '\u212Aelvin', 'B', 30), (7, 'ab', 'A', 1)"));
    // Descending, so that the first match in order is not the lowest key.
    auto q = Query(QStringLiteral("SELECT * FROM Codes ORDER BY Id DESC"));
    // Rows come in the order 7, 6, 5, 4, 3, 2, 1, so for 'AB' in any case row 7 'ab' wins over row
    // 2 'abc'.
    q->Open();
    const TLocateOptions prefix = loPartialKey, anyCase = loCaseInsensitive, prefixAnyCase = prefix | anyCase;
    struct Case { const char* fields; QVariant values; TLocateOptions options; int found; };
    // Case-sensitive 'AB' skips 'ab' and 'abc' and finds 'ABD' (3). An empty prefix matches row 7,
    // while an exact empty value matches nothing, since no Code is empty. Amounts compare by their
    // text for a prefix: '12' reaches 12 (3) before 120 (2), and '1' finds Amount 1 (7). 'k' as a
    // case-sensitive prefix finds 5 and not the Kelvin row 6. Code;Amount with 'k','3' finds 6,
    // whose Amount 30 starts with 3.
    const Case cases[] = {
        {"Code", QStringLiteral("AB"), prefixAnyCase, 7},
        {"Code", QStringLiteral("ABD"), prefixAnyCase, 3},
        {"Code", QStringLiteral("AB"), prefix, 3},
        {"Code", QStringLiteral("abc"), anyCase, 2},
        {"Code", QStringLiteral("abcd"), prefixAnyCase, 0},
        {"Code", QStringLiteral("áB"), prefixAnyCase, 4},
        {"Code", QStringLiteral("áB"), prefix, 0},
        // The Kelvin sign folds to an ASCII letter.
        {"Code", QStringLiteral("KEL"), prefixAnyCase, 6},
        {"Code", QStringLiteral("KELVIN"), anyCase, 6},
        {"Code", QStringLiteral("\u212A"), prefix, 6},
        {"Code", QStringLiteral("k"), prefix, 5},
        {"Code;Kind", QVariantList{QStringLiteral("\u212AEL"), QStringLiteral("a")}, prefixAnyCase, 5},
        {"Code", QStringLiteral(""), prefixAnyCase, 7},
        {"Code", QStringLiteral(""), anyCase, 0},
        {"Code", QVariant(), prefixAnyCase, 1},
        {"Code", QStringLiteral("zz"), prefixAnyCase, 0},
        {"Amount", QStringLiteral("12"), prefix, 3},
        {"Amount", 12, {}, 3},
        {"Amount", QStringLiteral("1"), prefixAnyCase, 7},
        {"Amount", QVariant(), {}, 4},
        {"Code;Kind", QVariantList{QStringLiteral("a"), QStringLiteral("B")}, prefixAnyCase, 3},
        {"Code;Kind", QVariantList{QStringLiteral("AB"), QStringLiteral("a")}, prefix, 0},
        {"Kind;Amount", QVariantList{QStringLiteral("a"), 3}, anyCase, 5},
        {"Kind;Amount", QVariantList{QStringLiteral("a"), QVariant()}, {}, 4},
        {"Code;Amount", QVariantList{QStringLiteral("k"), QStringLiteral("3")}, prefixAnyCase, 6},
    };
    // Each case right after the rows were read, then again once the columns were searched before.
    for (const bool afresh : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fields) + " " + c.values.toString().toStdString() + " options " +
                         std::to_string(c.options.toInt()) + (afresh ? " afresh" : ""));
            if (afresh)
                q->Refresh();
            // Record 2 in descending order is Id 6, where a failed search leaves the cursor.
            q->SetRecNo(2);
            EXPECT_EQ(q->Locate(QString::fromLatin1(c.fields), c.values, c.options), c.found != 0);
            EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), c.found ? c.found : 6);
        }
}

// Searches of a column after the first read a copy of it; every change of the
// rows (post of an edit, insert, delete, refresh, another order, a filter) is
// seen by the next search.
TEST_P(DataSetFeatures, LocateSeesEveryChangeOfTheRows) {
    auto q = Orgs();
    // Id is named as the key before the test posts and deletes rows.
    q->SetKeyFields(QStringLiteral("Id"));
    q->Open();
    const TLocateOptions prefixAnyCase = loPartialKey | loCaseInsensitive;
    // Each search twice, so that the copy is there when the rows change next.
    const auto found = [&q, prefixAnyCase](const char* AUnit) {
        const auto once = [&] {
            return q->Locate(QStringLiteral("Unit"), QString::fromUtf8(AUnit), prefixAnyCase)
                       ? q->FieldByName(QStringLiteral("Id"))->AsInteger()
                       : 0;
        };
        // The repeat must agree with the first search, so what the first search kept never goes
        // stale.
        const int first = once();
        EXPECT_EQ(once(), first) << AUnit;
        return first;
    };
    ASSERT_EQ(found("re"), 2);

    // After the edit 'Records' is gone and 'Archive' is found on the same row.
    q->Edit();
    q->FieldByName(QStringLiteral("Unit"))->SetAsString(QStringLiteral("Archive"));
    q->Post();
    EXPECT_EQ(found("re"), 0);
    EXPECT_EQ(found("arch"), 2);

    q->Last();
    // 'Reserve' is appended as Id 5 and then deleted while current, leaving four rows.
    q->Append();
    q->FieldByName(QStringLiteral("Id"))->SetAsInteger(5);
    q->FieldByName(QStringLiteral("Unit"))->SetAsString(QStringLiteral("Reserve"));
    q->Post();
    EXPECT_EQ(found("RES"), 5);
    q->Delete();
    EXPECT_EQ(found("res"), 0);
    EXPECT_EQ(q->RecordCount(), 4);

    // Edited without the dataset: only a refresh shows it.
    Connection().ExecSQL(QStringLiteral("UPDATE Org SET Unit = 'Records' WHERE Id = 3"));
    // Before Refresh the search still sees 'Jail', so it follows the dataset's rows, not the
    // table.
    EXPECT_EQ(found("rec"), 0);
    q->Refresh();
    EXPECT_EQ(found("rec"), 3);

    Connection().ExecSQL(QStringLiteral("UPDATE Org SET Unit = 'Records' WHERE Id = 1"));
    // Row 1 also becomes 'Records'. Reopened in descending order, row 3 comes first, and in
    // ascending order row 1 comes first.
    q->SetOrderBy(QStringLiteral("Id DESC"));
    q->Open();
    EXPECT_EQ(found("rec"), 3);
    q->SetOrderBy(QStringLiteral("Id"));
    q->Open();
    EXPECT_EQ(found("rec"), 1);

    // With only TypeID 1 shown (rows 1 and 3), 'cou' cannot reach row 4 'Court'. Clearing the
    // filter finds it again.
    q->SetFilter([](TCustomDADataSet* ds) { return ds->FieldByName(QStringLiteral("TypeID"))->AsInteger() == 1; });
    EXPECT_EQ(found("rec"), 1);
    EXPECT_EQ(found("cou"), 0);
    EXPECT_EQ(found("rec"), 1);
    q->SetFilter(nullptr);
    EXPECT_EQ(found("cou"), 4);

    // Changed while the query is closed, the new value is picked up by the next Open.
    q->Close();
    Connection().ExecSQL(QStringLiteral("UPDATE Org SET Unit = 'Courier' WHERE Id = 2"));
    q->Open();
    EXPECT_EQ(found("cou"), 2);
}

TEST_P(DataSetFeatures, FilterShowsOnlyAcceptedRows) {
    auto q = Orgs();
    q->Open();
    // The cursor is on Id 4 when the filter is set, and it is expected on the first accepted row,
    // Id 2.
    q->Last();
    q->SetFilter([](TCustomDADataSet* ds) { return ds->FieldByName(QStringLiteral("TypeID"))->AsInteger() == 2; });
    EXPECT_TRUE(q->Filtered());
    EXPECT_EQ(q->RecordCount(), 2);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 2);
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 4);
    // Id 3 has TypeID 1 and is hidden, so Locate cannot reach it.
    EXPECT_FALSE(q->Locate(QStringLiteral("Id"), 3));
    q->SetKeyFields(QStringLiteral("Id"));
    // Deletes the current row, Id 4, leaving only Id 2 shown.
    q->Delete();
    EXPECT_EQ(q->RecordCount(), 1);
    q->Append();
    q->FieldByName(QStringLiteral("Id"))->SetAsInteger(5);
    q->FieldByName(QStringLiteral("TypeID"))->SetAsInteger(1);  // shown until the filter is set again
    q->Post();
    EXPECT_EQ(q->RecordCount(), 2);
    // Clearing the filter shows Ids 1, 2, 3 and the new 5, without the deleted 4.
    q->SetFilter({});
    EXPECT_EQ(q->RecordCount(), 4);
    QList<int> ids;
    for (q->First(); !q->Eof(); q->Next())
        ids.append(q->FieldByName(QStringLiteral("Id"))->AsInteger());
    EXPECT_EQ(ids, (QList<int>{1, 2, 3, 5}));
}

TEST_P(DataSetFeatures, BookmarksSurviveInsertsAndDeletes) {
    auto q = Orgs();
    q->Open();
    q->SetRecNo(3);
    const TBookmark third = q->GetBookmark();
    q->First();
    const TBookmark first = q->GetBookmark();
    // Inserting Id 0 at the top shifts every row number, yet the bookmark taken on record 3 still
    // leads to Id 3.
    q->Insert();
    q->FieldByName(QStringLiteral("Id"))->SetAsInteger(0);
    q->Post();
    EXPECT_EQ(q->RecNo(), 1);
    q->GotoBookmark(third);
    EXPECT_EQ(q->FieldByName(QStringLiteral("Id"))->AsInteger(), 3);
    q->GotoBookmark(first);
    // Deleting the bookmarked row makes its bookmark invalid, and GotoBookmark then throws.
    // Reopening makes every earlier bookmark invalid.
    q->Delete();
    EXPECT_FALSE(q->BookmarkValid(first));
    EXPECT_THROW(q->GotoBookmark(first), EDatabaseError);
    q->Close();
    q->Open();
    EXPECT_FALSE(q->BookmarkValid(third));
}

TEST_P(DataSetFeatures, DefaultExpressionsFillNewRows) {
    auto q = Orgs();
    // Default expressions are literals: '2' gives an integer equal to a 64-bit 2, and the doubled
    // quote in 'O''Hare' becomes a single one. A column with no default stays NULL.
    q->AddField(QStringLiteral("TypeID"), ftInteger)->SetDefaultExpression(QStringLiteral("2"));
    q->AddField(QStringLiteral("Unit"), ftString, 10)->SetDefaultExpression(QStringLiteral("'O''Hare'"));
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("typeid"))->DefaultExpression(), QStringLiteral("2"));
    q->Append();
    EXPECT_EQ(q->FieldByName(QStringLiteral("TypeID"))->Value(), QVariant(qint64(2)));
    EXPECT_EQ(q->FieldByName(QStringLiteral("Unit"))->AsString(), QStringLiteral("O'Hare"));
    EXPECT_TRUE(q->FieldByName(QStringLiteral("Abbrev"))->IsNull());
}

TEST_P(DataSetFeatures, DeclaredFieldsKeepTheirSettingsAcrossOpenings) {
    auto q = Orgs();
    // A field declared before Open is used by the opened query and keeps its display label.
    // FieldCount stays 4, so the field is not added a second time.
    TField* unit = q->AddField(QStringLiteral("Unit"), ftString, 10);
    unit->SetDisplayLabel(QStringLiteral("Unit name"));
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("UNIT")), unit);
    EXPECT_EQ(q->FieldCount(), 4);
    q->Close();
    q->SetSQL(QStringLiteral("SELECT Id FROM Org"));
    // Once the SQL no longer returns the declared column, Open fails naming it.
    EXPECT_EQ(DatabaseErrorOf([&] { q->Open(); }), QStringLiteral("Field 'Unit' not found"));
}

TEST_P(DataSetFeatures, CalculatedFieldsFollowTheRowShown) {
    auto q = Orgs();
    // The calculated field comes after the four data columns, at index 4.
    TField* label = q->AddField(QStringLiteral("Label"), ftString, 30, fkCalculated);
    int calls = 0;
    q->OnCalcFields = [&](TCustomDADataSet* ds) {
        ++calls;
        EXPECT_EQ(ds->State(), dsCalcFields);
        ds->FieldByName(QStringLiteral("Label"))
            ->SetAsString(ds->FieldByName(QStringLiteral("Abbrev"))->AsString() + QStringLiteral(" - ") +
                          ds->FieldByName(QStringLiteral("Unit"))->AsString());
    };
    q->Open();
    EXPECT_EQ(label->Index(), 4);
    // Two reads on the same row call OnCalcFields only once, and during the call the dataset is in
    // dsCalcFields.
    EXPECT_EQ(label->AsString(), QStringLiteral("PD - Patrol"));
    EXPECT_EQ(label->AsString(), QStringLiteral("PD - Patrol"));
    EXPECT_EQ(calls, 1);
    // RowValue takes a zero-based row, so 2 is Id 3, 'SO - Jail'.
    EXPECT_EQ(q->RowValue(2, label->Index()).toString(), QStringLiteral("SO - Jail"));
    q->Next();
    EXPECT_EQ(label->AsString(), QStringLiteral("PD - Records"));
    q->Edit();
    q->FieldByName(QStringLiteral("Unit"))->SetAsString(QStringLiteral("Vice"));
    // During Edit the label follows the unposted change. Writing to it outside OnCalcFields
    // throws, and Cancel restores the stored value.
    EXPECT_EQ(label->AsString(), QStringLiteral("PD - Vice"));
    EXPECT_THROW(label->SetAsString(QStringLiteral("x")), EDatabaseError);
    q->Cancel();
    EXPECT_EQ(label->AsString(), QStringLiteral("PD - Records"));
}

TEST_P(DataSetFeatures, MovingWhileEditingPostsOrCancels) {
    auto q = Orgs();
    q->Open();
    q->Edit();
    q->Next();  // nothing changed: cancelled
    EXPECT_EQ(q->State(), dsBrowse);
    q->Edit();
    q->FieldByName(QStringLiteral("Unit"))->SetAsString(QStringLiteral("Files"));
    q->First();  // changed: posted
    EXPECT_EQ(q->State(), dsBrowse);
    q->Next();
    EXPECT_EQ(q->FieldByName(QStringLiteral("Unit"))->AsString(), QStringLiteral("Files"));
}

TEST_P(DataSetFeatures, SignalsTellViewsWhatChanged) {
    auto q = Orgs();
    q->SetKeyFields(QStringLiteral("Id"));
    QStringList seen;
    // Each signal appends a tag, so the exact order of notifications can be compared.
    QObject::connect(q.get(), &TCustomDADataSet::RowsReset, [&] { seen.append(QStringLiteral("reset")); });
    QObject::connect(q.get(), &TCustomDADataSet::RowInserted, [&](int r) { seen.append(QStringLiteral("ins %1").arg(r)); });
    QObject::connect(q.get(), &TCustomDADataSet::RowRemoved, [&](int r) { seen.append(QStringLiteral("del %1").arg(r)); });
    QObject::connect(q.get(), &TCustomDADataSet::RowChanged, [&](int r) { seen.append(QStringLiteral("chg %1").arg(r)); });
    QObject::connect(q.get(), &TCustomDADataSet::CurrentRowChanged, [&](int r) { seen.append(QStringLiteral("cur %1").arg(r)); });
    QObject::connect(q.get(), &TCustomDADataSet::FieldChanged, [&](TField* f) { seen.append(f->FieldName().toLower()); });
    q->Open();
    q->Next();
    q->Edit();
    q->FieldByName(QStringLiteral("Unit"))->SetAsString(QStringLiteral("x"));
    q->Post();
    q->Append();
    q->FieldByName(QStringLiteral("Id"))->SetAsInteger(7);
    q->Post();
    q->Delete();
    // Row numbers are zero-based. Open resets and shows row 0, and Next moves to 1. The edit
    // reports the field, then the row change. The appended Id 7 is reported after its field change
    // as row 4, and deleting it removes row 4 and makes row 3 current.
    EXPECT_EQ(seen, (QStringList{"reset", "cur 0", "cur 1", "unit", "chg 1", "id", "ins 4", "cur 4", "del 4", "cur 3"}));
    // The edit of row 1 survives the later append and delete.
    EXPECT_EQ(q->RowValue(1, q->FieldByName(QStringLiteral("Unit"))->Index()).toString(), QStringLiteral("x"));
}

INSTANTIATE_ENGINE_TESTS(DataSetFeatures);

}  // namespace
