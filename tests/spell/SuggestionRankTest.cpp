/*
 * Tests the helpers that rank suggestions: the edit distance, copying the letter case of the
 * misspelt word, and the ordering, as well as the checker's first suggestion and its use of words
 * from a used-words source. The plain TEST cases need no folder, while the TEST_F cases take
 * alice's checker from SpellTest.
 */
#include "SpellFixture.h"

#include "platform/core/Errors.h"
#include "platform/spell/SuggestionRank.h"

namespace {

TEST(SuggestionRank, SwapsCountAsOneEdit) {
    struct Case {
        const char* A;
        const char* B;
        int Distance;
    };
    // Swapping two neighbouring letters costs 1, as with "teh" and "the". "abcd" to "badc" takes
    // two swaps, so 2. A swapped pair is not edited again, so "ca" to "abc" costs 3, not a swap
    // plus an insert.
    const Case cases[] = {
        {"", "", 0},           {"the", "the", 0},      {"teh", "the", 1},       {"teh", "te", 1},
        {"", "abc", 3},        {"abc", "", 3},         {"stret", "street", 1},  {"vehical", "vehicle", 2},
        {"abcd", "badc", 2},   {"ca", "abc", 3},       {"recieve", "receive", 1}, {"aab", "aba", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        // Each case is checked both ways round, so the distance has to be symmetric.
        EXPECT_EQ(SwapEditDistance(QString::fromLatin1(c.A), QString::fromLatin1(c.B)), c.Distance);
        EXPECT_EQ(SwapEditDistance(QString::fromLatin1(c.B), QString::fromLatin1(c.A)), c.Distance);
    }
}

TEST(SuggestionRank, SuggestionsTakeTheMisspeltWordsLetterCase) {
    struct Case {
        const char* Word;
        const char* Suggestion;
        const char* Shown;
    };
    // An all-caps word of more than one letter gives all caps. A word that begins with a capital
    // gives a capitalised suggestion, so "TEh" and the single "T" both give "The". A lowercase
    // word leaves the suggestion's own case, so "Te" and "McDonald" stay as they are.
    const Case cases[] = {
        {"Teh", "the", "The"}, {"TEH", "the", "THE"}, {"teh", "the", "the"},  {"teh", "Te", "Te"},
        {"TEh", "the", "The"}, {"T", "the", "The"},   {"Stret", "street", "Street"}, {"mcdonld", "McDonald", "McDonald"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(InCaseOf(QLatin1String(c.Word), QLatin1String(c.Suggestion)), c.Shown);
    }
}

TEST(SuggestionRank, SplitWordsComeLastUsedWordsFirstAndTiesKeepTheDictionarysOrder) {
    const QStringList offered{"Te", "Th", "T eh", "The", "Teth", "Te-h"};
    // Splits, with a space or a hyphen, go last. Passing "teth" as a used word moves "Teth" to the
    // front.
    EXPECT_EQ(RankSuggestions("Teh", offered, {}), (QStringList{"The", "Th", "Teth", "Te", "T eh", "Te-h"}));
    EXPECT_EQ(RankSuggestions("Teh", offered, {"teth"}), (QStringList{"Teth", "The", "Th", "Te", "T eh", "Te-h"}));
    // A split is last even where it is nearer than a whole word.
    EXPECT_EQ(RankSuggestions("cat", {"c at", "ca-t", "dog"}, {}), (QStringList{"dog", "c at", "ca-t"}));
    // Here the misspelt word is itself split, and the split suggestion comes before "dog".
    EXPECT_EQ(RankSuggestions("c-at", {"c at", "dog"}, {}), (QStringList{"c at", "dog"}));
    // Two suggestions that read the same once in the word's case are offered once.
    EXPECT_EQ(RankSuggestions("TEH", {"the", "The", "te"}, {}), (QStringList{"THE", "TE"}));
    // Equal in every way: the dictionary's order stands.
    EXPECT_EQ(RankSuggestions("cat", {"bat", "hat", "rat"}, {}), (QStringList{"bat", "hat", "rat"}));
    EXPECT_EQ(RankSuggestions("cat", {"rat", "hat", "bat"}, {}), (QStringList{"rat", "hat", "bat"}));
}

// The first suggestion is the one Enter takes in the spelling dialog.
TEST_F(SpellTest, CommonMisspellingsGetTheIntendedWordFirst) {
    // Each first suggestion is expected in the case of the misspelt word, as with "Teh" giving
    // "The" and "TEH" giving "THE".
    const auto checker = CheckerFor(QStringLiteral("alice"));
    struct Case {
        const char* Word;
        const char* First;
    };
    const Case cases[] = {
        {"vehical", "vehicle"},       {"Teh", "The"},           {"TEH", "THE"},
        {"teh", "the"},               {"Stret", "Street"},      {"stoped", "stooped"},
        {"arested", "arrested"},      {"publically", "publicly"}, {"tounge", "tongue"},
        {"recieve", "receive"},       {"seperate", "separate"}, {"definately", "definitely"},
        {"occured", "occurred"},      {"untill", "until"},      {"beleive", "believe"},
        {"goverment", "government"},  {"posession", "possession"}, {"truely", "truly"},
        {"begining", "beginning"},    {"resistting", "resisting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Word);
        EXPECT_EQ(checker->Suggestions(QLatin1String(c.Word)).value(0), c.First);
    }
}

TEST_F(SpellTest, AWordTheTextsAlreadyUseComesFirst) {
    const auto checker = CheckerFor(QStringLiteral("alice"));
    // Without used words, the dictionary's ranking puts "dangers" first.
    EXPECT_EQ(checker->Suggestions(QStringLiteral("dangerus")).value(0), "dangers");
    int asked = 0;
    checker->SetUsedWordsSource([&] {
        ++asked;
        return QSet<QString>{QStringLiteral("DANGEROUS"), QStringLiteral("WEAPON")};
    });
    // The source is not called when it is set, only once suggestions need it.
    EXPECT_EQ(asked, 0);
    // Used words match regardless of case: "DANGEROUS" matches and is given in the case of the
    // misspelt word.
    EXPECT_EQ(checker->Suggestions(QStringLiteral("dangerus")).value(0), "dangerous");
    EXPECT_EQ(checker->Suggestions(QStringLiteral("Dangerus")).value(0), "Dangerous");
    // Read once, and kept when the checker is configured again.
    checker->Configure(SettingsFor(QStringLiteral("alice")));
    EXPECT_EQ(checker->Suggestions(QStringLiteral("dangerus")).value(0), "dangerous");
    // One call in all, across three Suggestions calls and a Configure.
    EXPECT_EQ(asked, 1);
    // A word the user taught the checker still comes before them.
    checker->Learn(QStringLiteral("dangerus"), QStringLiteral("danger"));
    // The learned correction comes first, and the used word comes next.
    EXPECT_EQ(checker->Suggestions(QStringLiteral("dangerus")).mid(0, 2), (QStringList{"danger", "dangerous"}));
}

TEST_F(SpellTest, UsedWordsThatCouldNotBeReadAreAskedForAgain) {
    const auto checker = CheckerFor(QStringLiteral("alice"));
    int asked = 0;
    checker->SetUsedWordsSource([&] {
        if (++asked == 1)
            throw Exception(QStringLiteral("The database cannot be reached."));
        return QSet<QString>{QStringLiteral("dangerous")};
    });
    // The source's exception passes out of Suggestions, and the failed read is not kept.
    EXPECT_THROW(checker->Suggestions(QStringLiteral("dangerus")), Exception);
    EXPECT_EQ(checker->Suggestions(QStringLiteral("dangerus")).value(0), "dangerous");
    // The second call asks the source again and gets the words this time.
    EXPECT_EQ(asked, 2);
}

}  // namespace
