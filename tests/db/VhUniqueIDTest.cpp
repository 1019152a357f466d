/*
 * Checks the client's GUID-to-key conversion, its helpers, and the uniqueness and shape of fresh
 * keys. As the cases show, non-hex characters are dropped. The remaining hex digits are read in
 * groups of three from the right, and each group becomes two digits of a 64-letter alphabet.
 */
#include "db/VhUniqueID.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

TEST(UniqueKey, GuidToUniqueKeyWritesGroupsOfThreeHexDigitsAsTwoBase64Digits) {
    const struct {
        const char* guid;
        const char* key;
    } cases[] = {
        {"{00000000-0000-0000-0000-000000000000}", "0000000000000000000000"},
        {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "3|||||||||||||||||||||"},
        {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "018qLdYQlDxm4ZHMU9gytl"},
        {"0123456789abcdef0123456789abcdef", "018qLdYQlDxm4ZHMU9gytl"},
        // 31 digits: a first group of one digit, still two characters.
        {"F23456789ABCDEF0123456789ABCDEF", "0F8qLdYQlDxm4ZHMU9gytl"},
        // 30 digits: ten groups of three, twenty characters.
        {"23456789ABCDEF0123456789ABCDEF", "8qLdYQlDxm4ZHMU9gytl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guid);
        EXPECT_EQ(GuidToUniqueKey(c.guid), QString::fromLatin1(c.key));
    }
}

TEST(UniqueKey, HelpersKeepOnlyHexDigitsAndPadToWidth) {
    EXPECT_EQ(HexDigitsOnly("{a1-B2 g*z 9}"), "A1B29");
    EXPECT_EQ(HexDigitsOnly(QStringLiteral("\u0661\uff21f")), "F");
    // 4095 is 63×64 + 63, the largest value two digits hold.
    EXPECT_EQ(IntToBase64Digits(2, 4095), "||");
    // 64 is 1×64 + 0, so it is written 10 and zero-padded to width 4.
    EXPECT_EQ(IntToBase64Digits(4, 64), "0010");
    EXPECT_EQ(IntToBase64Digits(12, UINT64_MAX), "0F||||||||||");
}

TEST(UniqueKey, NewKeysAreDistinctAndWellFormed) {
    const QRegularExpression shape("^[0-3][0-9A-Za-z{|]{21}$");
    QSet<QString> seen;
    for (int i = 0; i < 10000; ++i) {
        const QString key = NewUniqueKey();
        ASSERT_TRUE(shape.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    // The set reaches 10000 only if all 10000 keys are distinct.
    EXPECT_EQ(seen.size(), 10000);
}
