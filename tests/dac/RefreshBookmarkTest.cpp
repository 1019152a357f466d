/*
 * Checks that a bookmark taken before Refresh finds its row by identity after another connection
 * inserts a row above it and deletes one below, on each engine.
 */
#include "platform/dac/MSQuery.h"
#include "support/EngineTest.h"

namespace {

class RefreshBookmarks : public EngineTest {};

} // namespace

TEST_P(RefreshBookmarks, ABookmarkFindsItsRowAfterRowsAppearAboveIt) {
    Connection().ExecSQL("CREATE TABLE Item (Id INTEGER PRIMARY KEY, Name VARCHAR(10))");
    Connection().ExecSQL("INSERT INTO Item VALUES (10, 'ten'), (20, 'twenty'), (30, 'thirty')");
    TMSQuery q;
    q.SetConnection(&Connection());
    q.SetSQL("SELECT * FROM Item ORDER BY Id");
    q.Open();
    ASSERT_TRUE(q.Locate("Id", 20));
    const TBookmark mark = q.GetBookmark();

    TMSConnection other;
    other.SetConnectString(Database().ConnectString());
    // Id 5 sorts before 20 and moves "twenty" from position 2 to 3. A bookmark kept as a row
    // position would land on the wrong row.
    other.ExecSQL("INSERT INTO Item VALUES (5, 'five')");
    other.ExecSQL("DELETE FROM Item WHERE Id = 30");
    q.Refresh();

    ASSERT_TRUE(q.BookmarkValid(mark));
    q.GotoBookmark(mark);
    EXPECT_EQ(q.FieldByName("Name")->AsString(), "twenty");
    EXPECT_EQ(q.RecNo(), 3);
}

INSTANTIATE_ENGINE_TESTS(RefreshBookmarks);
