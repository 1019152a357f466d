/*
 * Checks the rule the migrated schema puts on BONDAMT of FSS_AFIS: NULL or an amount from zero to
 * the maximum with at most two decimals is stored, and anything else is refused by the database,
 * whether it comes as SQL text or as a bound value. A second fixture migrates only to version 10,
 * writes amounts that break the rule, then migrates the rest of the way. This shows that old rows
 * survive while any amount set afterwards must obey. Both fixtures run once per engine, and every
 * statement goes through the fixture's Connection().
 */
#include "db/VhSchema.h"
#include "platform/core/Errors.h"
#include "platform/core/Money.h"
#include "support/EngineTest.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// The charge table of a migrated database, written to by plain SQL as other
// programs of the suite write it.
class BondAmountColumn : public EngineTest {
protected:
    // An empty schema lets SetUpDatabase build every table through the migration, including the
    // column rule under test.
    BondAmountColumn() : EngineTest(TestSchema::Empty) {}

    // Migrate with no version runs every step; BondAmountMigration overrides this to stop partway.
    void SetUpDatabase() override { TVhSchema(Connection()).Migrate(); }

    // Stores AValue as the bond amount of a new charge; false when the database refuses it.
    bool Insert(const QString& AKey, const QString& AValueSql, const QVariant& AParam = {}) {
        // AValueSql is spliced into the text, so it can be a literal such as 12.5 or the
        // placeholder :Amount, which then takes AParam under the name Amount; an invalid AParam
        // binds nothing. Only EDatabaseError counts as a refusal; any other exception fails the
        // test.
        try {
            Connection().ExecSQL(
                QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, BONDAMT) VALUES ('%1', '1', %2)").arg(AKey, AValueSql),
                AParam.isValid() ? QVariantMap{{QStringLiteral("Amount"), AParam}} : QVariantMap{});
            return true;
        } catch (const EDatabaseError&) {
            return false;
        }
    }

    // Reads the first field of the first row as an integer, for COUNT(*) checks.
    int Count(const QString& ASql) {
        const auto query = Query(ASql);
        query->Open();
        return query->Fields(0)->AsInteger();
    }
};

TEST_P(BondAmountColumn, TakesAmountsOfZeroToTheMaximumWithTwoDecimalsAndRefusesTheRest) {
    struct Case {
        const char* Sql;
        bool Stored;
    };
    // Five literal cases are stored (0, 12.5, 12.50, 9999999999.99 and NULL), which is where the
    // count of 5 below comes from; a third decimal, a value past the maximum, text and a comma
    // decimal are refused.
    const Case cases[] = {
        {"0", true},           {"12.5", true},         {"12.50", true},          {"9999999999.99", true},
        {"NULL", true},        {"-0.01", false},       {"-5", false},            {"12.345", false},
        {"0.001", false},      {"10000000000", false}, {"9999999999.991", false}, {"1e15", false},
        {"'abc'", false},      {"'NaN'", false},       {"'Infinity'", false},    {"'12,50'", false},
    };
    // One counter serves both loops, so the literal rows get keys L1 to L16 and the bound rows B17
    // to B23; no refusal can come from a duplicate key.
    int key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(Insert(QStringLiteral("L%1").arg(++key), QLatin1String(c.Sql)), c.Stored);
    }
    // Refused inserts leave nothing behind, so only the five accepted rows exist before the bound
    // cases run.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS")), 5);

    // The same through bound values, as the program sends them.
    const struct {
        QVariant Value;
        bool Stored;
    } bound[] = {
        {MoneyValue(1), true},
        {MoneyValue(kMaxMoneyCents), true},
        {QVariant(std::numeric_limits<double>::infinity()), false},
        {QVariant(-std::numeric_limits<double>::infinity()), false},
        {QVariant(1e15), false},
        {QVariant(12.345), false},
        {QVariant(QStringLiteral("12.345")), false},
    };
    for (const auto& b : bound) {
        SCOPED_TRACE(b.Value.toString().toStdString());
        EXPECT_EQ(Insert(QStringLiteral("B%1").arg(++key), QStringLiteral(":Amount"), b.Value), b.Stored);
    }
}

// The en_US default makes the shown text group thousands with commas; the system locale is put
// back at the end.
TEST_P(BondAmountColumn, AnAmountReadsBackAsTheDecimalItWasAndShowsSo) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const struct {
        TCents Cents;
        const char* Literal;
        const char* Shown;
    } cases[] = {
        {10, "0.1", "0.10"},   {20, "0.2", "0.20"},          {30, "0.3", "0.30"},
        {29, "0.29", "0.29"},  {123456789, "1234567.89", "1,234,567.89"},
        {kMaxMoneyCents, "9999999999.99", "9,999,999,999.99"},
    };
    int key = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Literal);
        const QString k = QStringLiteral("R%1").arg(++key);
        // A refused insert stops the test, since the reads below would find no row; for example,
        // 10 cents bound through MoneyValue must equal the literal 0.1 on the server.
        ASSERT_TRUE(Insert(k, QStringLiteral(":Amount"), MoneyValue(c.Cents)));
        // The server holds exactly the decimal, not a neighbour of it.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE UNIQUEKEY = '%1' AND BONDAMT = %2")
                            .arg(k, QLatin1String(c.Literal))),
                  1);
        // MoneyDisplayText formats the value read back, so 123456789 cents shows as
        // "1,234,567.89".
        const auto query = Query(QStringLiteral("SELECT BONDAMT FROM FSS_AFIS WHERE UNIQUEKEY = '%1'").arg(k));
        query->Open();
        EXPECT_EQ(MoneyDisplayText(query->Fields(0)->Value()), c.Shown);
    }
    QLocale::setDefault(QLocale::system());
}

// A database with amounts written before the rule came.
class BondAmountMigration : public BondAmountColumn {
protected:
    void SetUpDatabase() override {
        // Rows inserted between the two migrations predate the rule, so -5 is accepted here.
        TVhSchema(Connection()).Migrate(10);
        Connection().ExecSQL(QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, BONDAMT) VALUES "
                                            "('OLD1', '1', -5), ('OLD2', '2', 250)"));
        TVhSchema(Connection()).Migrate();
    }
};

TEST_P(BondAmountMigration, KeepsEarlierAmountsAndAppliesTheRuleToChangedOnes) {
    // Both old amounts, including the negative one, must survive the later migration unchanged.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE (UNIQUEKEY = 'OLD1' AND BONDAMT = -5) "
                                   "OR (UNIQUEKEY = 'OLD2' AND BONDAMT = 250)")),
              2);
    // Other columns of a row with an earlier amount can still be changed.
    Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET FSDESC = 'KEPT', BONDAMT = BONDAMT WHERE UNIQUEKEY = 'OLD1'"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE FSDESC = 'KEPT' AND BONDAMT = -5")), 1);
    // Each value breaks one part of the rule (below zero, a third decimal, past the maximum) and
    // must be refused when set on an old row.
    for (const char* bad : {"-6", "12.345", "10000000000"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET BONDAMT = %1 WHERE UNIQUEKEY = 'OLD2'")
                                              .arg(QLatin1String(bad))),
                     EDatabaseError);
    }
    // A valid amount is accepted on both old rows, the one that held -5 included.
    Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET BONDAMT = 12.34 WHERE UNIQUEKEY IN ('OLD1', 'OLD2')"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE BONDAMT = 12.34")), 2);
}

INSTANTIATE_ENGINE_TESTS(BondAmountColumn);
INSTANTIATE_ENGINE_TESTS(BondAmountMigration);

}  // namespace
