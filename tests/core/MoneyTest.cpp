/*
 * Tests ParseMoney, FormatMoney, MoneyDisplayText and the MoneyValue/MoneyFromValue pair. Typed
 * text is read with the locale's decimal and group separators into whole cents up to
 * kMaxMoneyCents. The result is Valid with its cents, Empty when blank, or Invalid with a reason.
 * Formatting writes two decimals with the locale's separators, and formatted text parses back to
 * the same cents. Stored database values are shown through the default locale, and cents stored as
 * a value read back exactly.
 */
#include "platform/core/Money.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>
#include <cmath>
#include <random>

// Texts in the messages of failed expectations.
inline void PrintTo(const QString& AText, std::ostream* AStream) {
    *AStream << '"' << AText.toStdString() << '"';
}

namespace {

// Refusal reasons that the cases expect word for word. Each locale's messages name its own
// separators and its own form of the largest amount.
const QString kNotAnAmountUS = "Not an amount: type digits, with \".\" before the cents.";
const QString kNotAnAmountDE = "Not an amount: type digits, with \",\" before the cents.";
const QString kCommaGroupsUS = "\",\" groups thousands here; the decimal separator is \".\".";
const QString kDotGroupsDE = "\".\" groups thousands here; the decimal separator is \",\".";
const QString kTwoDecimals = "At most two decimals.";
const QString kNegative = "An amount cannot be negative.";
const QString kTooLargeUS = "At most 9,999,999,999.99.";
const QString kTooLargeDE = "At most 9.999.999.999,99.";

struct Case {
    const char* Locale;
    const char* Text;
    qint64 Cents;        // -1: refused
    QString Reason;      // when refused
};

// Every typed amount gives either exactly its cents or a refusal with the reason shown.
const Case kCases[] = {
    {"en_US", "0", 0, {}},
    {"en_US", "12.5", 1250, {}},
    {"en_US", " 12.50 ", 1250, {}},
    {"en_US", "0.07", 7, {}},
    {"en_US", ".5", 50, {}},
    {"en_US", "5.", 500, {}},
    {"en_US", "007", 700, {}},
    {"en_US", "1,000", 100000, {}},
    {"en_US", "1,000,000,000.00", 100000000000, {}},
    {"en_US", "9999999999.99", 999999999999, {}},
    {"en_US", "9,999,999,999.99", 999999999999, {}},
    {"en_US", "10000000000", -1, kTooLargeUS},
    {"en_US", "9999999999.991", -1, kTwoDecimals},
    {"en_US", "99999999999999999999999", -1, kTooLargeUS},
    {"en_US", "12.345", -1, kTwoDecimals},
    {"en_US", "12,50", -1, kCommaGroupsUS},
    {"en_US", "1,00", -1, kCommaGroupsUS},
    {"en_US", ",5", -1, kCommaGroupsUS},
    {"en_US", "1.000,50", -1, kCommaGroupsUS},
    {"en_US", "-5", -1, kNegative},
    {"en_US", "inf", -1, kNotAnAmountUS},
    {"en_US", "nan", -1, kNotAnAmountUS},
    {"en_US", "1e9", -1, kNotAnAmountUS},
    {"en_US", "1E+15", -1, kNotAnAmountUS},
    {"en_US", "+5", -1, kNotAnAmountUS},
    {"en_US", "0x10", -1, kNotAnAmountUS},
    {"en_US", "1 000", -1, kNotAnAmountUS},
    {"en_US", "12.5.0", -1, kNotAnAmountUS},
    {"en_US", ".", -1, kNotAnAmountUS},
    {"en_US", "abc", -1, kNotAnAmountUS},
    {"en_US", "1; DROP TABLE FSS_AFIS", -1, kNotAnAmountUS},
    {"en_US", "1'--", -1, kNotAnAmountUS},
    {"de_DE", "12,5", 1250, {}},
    {"de_DE", "1.000", 100000, {}},
    {"de_DE", "1.000.000,01", 100000001, {}},
    {"de_DE", "9.999.999.999,99", 999999999999, {}},
    {"de_DE", "12.50", -1, kDotGroupsDE},
    {"de_DE", "12.345", 1234500, {}},
    {"de_DE", "12,345", -1, kTwoDecimals},
    {"de_DE", "1,000.50", -1, kDotGroupsDE},
    {"de_DE", "1e9", -1, kNotAnAmountDE},
    {"de_DE", "-0,01", -1, kNegative},
    {"de_DE", "10.000.000.000", -1, kTooLargeDE},
};

// In en_US a comma is taken only as a group of three digits, so "1,00" and ",5" are refused. de_DE
// reads "12.345" as a grouped 12345 and refuses "12.50" by its dot rule. A third decimal gives
// kTwoDecimals even on the largest amount.
TEST(Money, TypedAmountsPerLocale) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.Locale) + " '" + c.Text + "'");
        const TMoneyInput input = ParseMoney(QString::fromUtf8(c.Text), QLocale(QLatin1String(c.Locale)));
        if (c.Cents >= 0) {
            EXPECT_EQ(input.Kind, TMoneyInput::Valid);
            EXPECT_EQ(input.Cents, c.Cents);
            // A valid amount carries an empty reason.
            EXPECT_EQ(input.Reason, "");
        } else {
            EXPECT_EQ(input.Kind, TMoneyInput::Invalid);
            EXPECT_EQ(input.Reason, c.Reason);
        }
    }
}

TEST(Money, BlankTextIsEmptyNotZero) {
    // Blank or whitespace-only text is Empty, a separate kind from a Valid zero.
    for (const char* text : {"", "   ", "\t"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseMoney(QString::fromLatin1(text), QLocale(QLocale::English)).Kind, TMoneyInput::Empty);
    }
}

TEST(Money, FrenchGroupsMayBeTypedAsPlainBlanks) {
    const QLocale french(QLocale::French, QLocale::France);
    // A typed plain space is accepted where the French locale groups thousands. The round trip of
    // 123456789 cents then checks the separator that FormatMoney itself writes.
    const TMoneyInput input = ParseMoney(QStringLiteral("1 000,50"), french);
    EXPECT_EQ(input.Kind, TMoneyInput::Valid);
    EXPECT_EQ(input.Cents, 100050);
    EXPECT_EQ(ParseMoney(FormatMoney(123456789, french), french).Cents, 123456789);
}

TEST(Money, ShownWithTwoDecimalsAndTheLocalesSeparators) {
    const QLocale us(QStringLiteral("en_US"));
    const QLocale de(QStringLiteral("de_DE"));
    EXPECT_EQ(FormatMoney(0, us), "0.00");
    EXPECT_EQ(FormatMoney(7, us), "0.07");
    EXPECT_EQ(FormatMoney(125050, us), "1,250.50");
    EXPECT_EQ(FormatMoney(100000000000, us), "1,000,000,000.00");
    EXPECT_EQ(FormatMoney(kMaxMoneyCents, us), "9,999,999,999.99");
    EXPECT_EQ(FormatMoney(125050, de), "1.250,50");
    EXPECT_EQ(FormatMoney(kMaxMoneyCents, de), "9.999.999.999,99");
}

TEST(Money, EveryShownAmountReadsBackAsTheSameCents) {
    // Locales with different separators. The amounts include zero, one cent, 99 cents and
    // kMaxMoneyCents.
    for (const char* name : {"en_US", "de_DE", "fr_FR", "de_CH", "en_IN", "ar_EG"}) {
        const QLocale locale{QLatin1String(name)};
        for (TCents cents : {TCents(0), TCents(1), TCents(99), TCents(100000), TCents(123456789012), kMaxMoneyCents}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(cents));
            const TMoneyInput input = ParseMoney(FormatMoney(cents, locale), locale);
            EXPECT_EQ(input.Kind, TMoneyInput::Valid) << input.Reason.toStdString();
            EXPECT_EQ(input.Cents, cents);
        }
    }
}

TEST(Money, DatabaseValuesThatAreAmounts) {
    // MoneyDisplayText follows the default locale, so the test sets it here and restores the
    // system locale at the end.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    struct ValueCase {
        QVariant Value;
        const char* Shown;
    };
    // Null shows as empty text, and amounts in whole cents show with two grouped decimals. Doubles
    // that are not whole non-negative cents within range, such as 12.345, -5 and 1e15, are shown
    // as stored, and the strings come back as written.
    const ValueCase cases[] = {
        {QVariant(), ""},
        {QVariant(qint64(1000)), "1,000.00"},
        {QVariant(12.5), "12.50"},
        {QVariant(0.1 + 0.2), "0.30000000000000004"},  // not whole cents: shown as stored
        {QVariant(12.345), "12.345"},
        {QVariant(-5.0), "-5"},
        {QVariant(std::numeric_limits<double>::infinity()), "inf"},
        {QVariant(1e15), "1E+15"},
        {QVariant(QStringLiteral("12.50")), "12.50"},
        {QVariant(QStringLiteral("abc")), "abc"},
        {MoneyValue(29), "0.29"},
        {MoneyValue(kMaxMoneyCents), "9,999,999,999.99"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.Value.toString().toStdString());
        EXPECT_EQ(MoneyDisplayText(c.Value), c.Shown);
    }
    // A German reads a stored 12.345 with its own decimal comma, not as twelve thousand.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // Under de_DE the same stored values use the comma as decimal separator and the dot as group
    // separator.
    EXPECT_EQ(MoneyDisplayText(QVariant(12.345)), "12,345");
    EXPECT_EQ(MoneyDisplayText(QVariant(1250.5)), "1.250,50");
    QLocale::setDefault(QLocale::system());
}

TEST(Money, NoTypedTextIsReadAsAnotherNumber) {
    // Random texts of the characters a number is made of: whatever is taken
    // must be exactly the decimal written, with its group separators left out.
    const QLocale us(QStringLiteral("en_US"));
    const QString alphabet = QStringLiteral("0123456789.,,-e ");
    // A fixed seed makes every run try the same 50000 texts.
    std::mt19937 random(20260);
    int taken = 0;
    for (int i = 0; i < 50000; ++i) {
        QString text;
        // Each text has 0 to 11 characters. The comma appears twice in the alphabet, so it is
        // drawn twice as often as any other character.
        for (int n = int(random() % 12); n > 0; --n)
            text += alphabet.at(qsizetype(random() % alphabet.size()));
        const TMoneyInput input = ParseMoney(text, us);
        if (input.Kind != TMoneyInput::Valid)
            continue;
        ++taken;
        // The expected value: trim, drop group commas, read with the C locale, require at most two
        // decimals, then compare the rounded cents with what the parser returned.
        const QString plain = text.trimmed().remove(u',');
        const qsizetype point = plain.indexOf(u'.');
        const QString decimals = point < 0 ? QString() : plain.mid(point + 1);
        bool ok = false;
        const double written = QLocale::c().toDouble(plain, &ok);
        if (!ok || decimals.size() > 2 || std::llround(written * 100) != input.Cents)
            FAIL() << text.toStdString() << " taken as " << input.Cents;
    }
    // Guards against a parser that refuses nearly everything, which would pass the loop without
    // checking much.
    EXPECT_GT(taken, 1000);
}

// Each cents value is converted by MoneyValue and back by MoneyFromValue, and must return
// unchanged across both ranges.
TEST(Money, EveryCentValueSurvivesTheTripThroughADouble) {
    // The cents of the first hundred thousand amounts and of the largest ones.
    for (TCents cents = 0; cents < 100000; ++cents)
        if (MoneyFromValue(MoneyValue(cents)) != cents)
            FAIL() << cents;
    // The top 100001 values end at kMaxMoneyCents, the largest amount the parser accepts.
    for (TCents cents = kMaxMoneyCents - 100000; cents <= kMaxMoneyCents; ++cents)
        if (MoneyFromValue(MoneyValue(cents)) != cents)
            FAIL() << cents;
}

}  // namespace
