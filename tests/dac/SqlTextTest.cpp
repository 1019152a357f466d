/*
 * Tests the DacSql text helpers without a database. They find named parameters, render parameters
 * as numbered placeholders, locate the top-level ORDER BY and the first table after FROM, and
 * strip trailing terminators. Each check feeds in plain SQL text and compares the result.
 */
#include "platform/dac/SqlText_p.h"

#include <gtest/gtest.h>

TEST(SqlText, ParametersOutsideQuotesCommentsAndCasts) {
    struct Case { const char* sql; QStringList names; };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b_2 OR A = :a", {"A", "b_2"}},
        {"SELECT ':x', \"col:y\" FROM T -- :z\nWHERE c = :c /* :w */", {"c"}},
        {"SELECT x::text, '12:30'::time FROM T WHERE y = :Y::int", {"Y"}},
        {"SELECT $$ :inside $$, $tag$ it's :no $tag$, $1 WHERE k = :k", {"k"}},
        {"SELECT 'it''s :no' WHERE k = :k", {"k"}},
        {"x := 1; a[1:2]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // Names come in order of first appearance. A later spelling of the same name in other case
        // is dropped, as :a after :A shows.
        EXPECT_EQ(DacSql::ParamNames(QString::fromLatin1(c.sql)), c.names);
    }
}

TEST(SqlText, RenderGivesEachNameOnePlaceholder) {
    const QString sql = QStringLiteral("UPDATE T SET a = :A, b = ':A' WHERE a = :a AND k = :Key::int");
    // The callback gets a zero-based index per distinct name, so :A and :a both become $1 and :Key
    // becomes $2. The "::int" after it stays.
    EXPECT_EQ(DacSql::RenderParams(sql, [](int i) { return QStringLiteral("$%1").arg(i + 1); }),
              QStringLiteral("UPDATE T SET a = $1, b = ':A' WHERE a = $1 AND k = $2::int"));
}

TEST(SqlText, OrderByAndFirstTable) {
    const QString sql = QStringLiteral(
        "SELECT F.*, (SELECT max(x) FROM S ORDER BY 1) FROM\n  FssUcrNibrsXref F -- ORDER BY no\nORDER BY\n  F.ChargeNum;");
    // The FROM inside the parenthesised subquery is skipped, so the first table is the one after
    // the outer FROM.
    EXPECT_EQ(DacSql::FirstTableAfterFrom(sql), QStringLiteral("FssUcrNibrsXref"));
    // The ORDER BY in the subquery and the one in the comment are skipped. The result is the
    // offset of the outer clause.
    EXPECT_EQ(sql.mid(DacSql::TopLevelOrderBy(sql)), QStringLiteral("ORDER BY\n  F.ChargeNum;"));
    EXPECT_EQ(DacSql::TopLevelOrderBy(QStringLiteral("SELECT 'ORDER BY' FROM T")), -1);
    // Trailing semicolons, blanks and a line comment are all removed, in any mix.
    EXPECT_EQ(DacSql::StripTrailing(QStringLiteral("SELECT 1 ; -- done\n ;")), QStringLiteral("SELECT 1"));
}
