#include "stdlib/_stdlib.h"

#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QWidget>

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

TEST(Stdlib, ReportNumberPrefixIsTheAgencyBeforeTheFirstDigit) {
    struct Case {
        const char* Number;
        const char* Prefix;
    };
    const Case cases[] = {{"TPD15", "TPD"},  {"TPDX15", "TPDX"}, {"TPDXY15", ""}, {"15TPD", ""},
                          {"T1", "T"},       {"", ""},           {"TPD", ""},     {"tpd-9", "tpd-"},
                          {"'; 1", "'; "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(ReportNumberPrefix(QString::fromUtf8(c.Number)), c.Prefix);
    }
}

TEST(Stdlib, TimedMessageShowsItsTextForTheGivenTime) {
    TDialogScript script;
    ShowTimedMessage("Invalid Login Attempt", "Invalid user name or password.", 5);
    ASSERT_EQ(script.TimedMessages().size(), 1);
    EXPECT_EQ(script.TimedMessages()[0].Caption, "Invalid Login Attempt");
    EXPECT_EQ(script.TimedMessages()[0].Text, "Invalid user name or password.");
    EXPECT_EQ(script.TimedMessages()[0].Seconds, 5);
    for (const QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(window->objectName(), "TimedMessage");
}
