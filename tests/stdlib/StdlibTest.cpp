#include "stdlib/_stdlib.h"

#include <gtest/gtest.h>

TEST(Stdlib, TextHelpers) {
    EXPECT_EQ(RemoveSpaces(" 316. 193 .0001 "), "316.193.0001");
    EXPECT_EQ(LeftStr("abcdef", 3), "abc");
    EXPECT_EQ(LeftStr("ab", 5), "ab");
    EXPECT_EQ(LeftStr("ab", -1), "");
    EXPECT_EQ(Spaces(3), "   ");
    EXPECT_EQ(Spaces(-2), "");
    EXPECT_EQ(UpperCaseText(QStringLiteral("clerk \u00e9 1")), QStringLiteral("CLERK \u00c9 1"));
    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuotedStr(""), "''");
}
