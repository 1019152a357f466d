/*
 * Drives the charge list, the charge edit window and the bond-amount window with simulated key
 * presses and clicks, on each database engine, and reads back what the database then holds. One
 * table of typed amounts per locale feeds both windows: each entry is either stored as a given
 * decimal or refused, with a reason shown beside the box. TLocaleScope switches Qt's default
 * locale for a single case. Holds and ListedAmount read the stored decimal and the grid text back.
 * Tests that need a fresh database for each case call TearDown and SetUp between cases. The last
 * tests check how new charge numbers are stored and when a repeated number is asked about.
 */
#include "ChargeWindowsFixture.h"

#include "db/VhSchema.h"
#include "platform/core/Errors.h"
#include "platform/core/Money.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DBMoneyEdit.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Reasons for text that is not an amount at all. The US version names "." and the German version
// names "," as the decimal separator.
const QString kNotAnAmountUS = "Not an amount: type digits, with \".\" before the cents.";
const QString kNotAnAmountDE = "Not an amount: type digits, with \",\" before the cents.";
const QString kTwoDecimals = "At most two decimals.";

// What one typed bond amount becomes, in the bond window and in the edit window alike.
struct TBondInput {
    const char* Locale;
    const char* Typed;
    const char* Stored;  // the decimal the database then holds; null: refused
    QString Reason;      // shown beside the box when refused
};

// In en_US, "," groups thousands, so "1,000" is stored as 1000 but "12,50" is refused: a comma
// followed by two digits cannot be a thousands group. de_DE swaps the roles of "." and ",".
// "10000000000" is one above the largest whole amount allowed.
const TBondInput kBondInputs[] = {
    {"en_US", "0", "0", {}},
    {"en_US", "12.5", "12.5", {}},
    {"en_US", "1,000", "1000", {}},
    {"en_US", "0.29", "0.29", {}},
    {"en_US", "9,999,999,999.99", "9999999999.99", {}},
    {"en_US", "12,50", nullptr, "\",\" groups thousands here; the decimal separator is \".\"."},
    {"en_US", "12.345", nullptr, kTwoDecimals},
    {"en_US", "-5", nullptr, "An amount cannot be negative."},
    {"en_US", "inf", nullptr, kNotAnAmountUS},
    {"en_US", "1e9", nullptr, kNotAnAmountUS},
    {"en_US", "10000000000", nullptr, "At most 9,999,999,999.99."},
    {"en_US", "5'; DELETE FROM FSS_AFIS; --", nullptr, kNotAnAmountUS},
    {"de_DE", "12,5", "12.5", {}},
    {"de_DE", "1.000", "1000", {}},
    {"de_DE", "12.50", nullptr, "\".\" groups thousands here; the decimal separator is \",\"."},
    {"de_DE", "12,345", nullptr, kTwoDecimals},
    {"de_DE", "1e9", nullptr, kNotAnAmountDE},
};

// Sets the user's locale for the test and gives the earlier one back.
class TLocaleScope {
public:
    // FPrevious is constructed before this body runs, so it captures the default locale as it was
    // before the switch. The destructor sets it back.
    explicit TLocaleScope(const char* AName) { QLocale::setDefault(QLocale(QLatin1String(AName))); }
    ~TLocaleScope() { QLocale::setDefault(FPrevious); }

private:
    QLocale FPrevious;
};

class BondAmountWindows : public ChargeWindowsTest {
protected:
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices. The
    // signal is emitted here so that the window reacts as if the user had picked the value.
    void Choose(const char* ABox, const char* AValue) {
        auto* box = Child<QComboBox>(frmChangeBondAmount, ABox);
        box->setCurrentIndex(box->findText(QLatin1String(AValue)));
        emit box->activated(box->currentIndex());
    }
    QString Text(QWidget* AWindow, const char* ALabel) { return Child<QLabel>(AWindow, ALabel)->text(); }

    // Whether the charge with AKey holds exactly the decimal ADecimal.
    bool Holds(const char* AKey, const char* ADecimal) {
        // ADecimal is inserted as an unquoted number, so the comparison is numeric: "12.5" matches
        // a stored 12.50. True only when exactly one row matches.
        return Stored(QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE UNIQUEKEY = '%1' AND BONDAMT = %2")
                          .arg(QLatin1String(AKey), QLatin1String(ADecimal)))
                   .toInt() == 1;
    }

    // The bond column's text in the list for the charge with AFsn.
    QString ListedAmount(const char* AFsn) {
        auto* grid = Child<TDBGrid>(frmCfgChargeList, "wwDBGridCharge");
        // The row is found in the Charges data set's FSN column, so the grid rows must be in the
        // same order. An FSN that is not there gives row -1, an invalid index and an empty string.
        const int row = int(Column(Charges(), "FSN").indexOf(QLatin1String(AFsn)));
        return grid->model()->index(row, 9).data().toString();
    }
};

TEST_P(BondAmountWindows, TheBondWindowStoresEachAmountOrRefusesItWithItsReason) {
    ShowList();
    frmChangeBondAmount->show();
    // Level F and degree T select K3 and K4. K1 is at another level and must stay at 500.
    Choose("cbACL", "F");
    Choose("cbACD", "T");
    auto* box = Child<QLineEdit>(frmChangeBondAmount, "edBondAmount");
    auto* apply = Child<QPushButton>(frmChangeBondAmount, "btnApply");
    // Tracks the last accepted amount. A refused case keeps the previous value, which the database
    // must still hold after Apply is clicked anyway.
    const char* stored = "250";
    for (const TBondInput& c : kBondInputs) {
        SCOPED_TRACE(std::string(c.Locale) + " '" + c.Typed + "'");
        const TLocaleScope locale(c.Locale);
        // An empty box is told about once something was typed in it.
        QTest::keyClick(box, Qt::Key_X);
        box->clear();
        EXPECT_EQ(Text(frmChangeBondAmount, "lblBondAmountReason"), "Enter an amount.");
        QTest::keyClicks(box, QString::fromUtf8(c.Typed));
        EXPECT_EQ(box->text(), QString::fromUtf8(c.Typed));  // never changed into another number
        EXPECT_EQ(Text(frmChangeBondAmount, "lblBondAmountReason"), c.Reason);
        // Apply is enabled only for accepted amounts. It is still clicked for refused ones, to
        // show that a disabled button writes nothing.
        EXPECT_EQ(apply->isEnabled(), c.Stored != nullptr);
        apply->click();
        if (c.Stored)
            stored = c.Stored;
        EXPECT_TRUE(Holds("K3", stored)) << stored;
        EXPECT_TRUE(Holds("K4", stored)) << stored;
    }
    EXPECT_TRUE(Holds("K1", "500"));  // another level and degree
}

TEST_P(BondAmountWindows, TheEditWindowStoresEachAmountOrKeepsTheWindowOpenWithItsReason) {
    ShowList();
    // FSN 316.193 is charge K1, which holds 500 at the start.
    Charges()->Locate("FSN", "316.193");
    const char* stored = "500";
    for (const TBondInput& c : kBondInputs) {
        SCOPED_TRACE(std::string(c.Locale) + " '" + c.Typed + "'");
        const TLocaleScope locale(c.Locale);
        // The window is shown again each time, because an accepted amount closes it.
        frmCfgChargeEdit->show();
        auto* box = Child<TDBMoneyEdit>(frmCfgChargeEdit, "dbedBondAmt");
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(c.Typed));
        EXPECT_EQ(box->text(), QString::fromUtf8(c.Typed));
        EXPECT_EQ(Text(frmCfgChargeEdit, "lblBondAmtReason"), c.Reason);
        // TDialogScript collects the messages raised while it is in scope. An accepted amount
        // raises none, while a refused one raises a single message that quotes the typed text and
        // the reason.
        TDialogScript script;
        frmCfgChargeEdit->accept();
        if (c.Stored) {
            stored = c.Stored;
            EXPECT_EQ(script.Texts(), QStringList());
            EXPECT_FALSE(frmCfgChargeEdit->isVisible());
        } else {
            EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("The bond amount \"%1\" cannot be saved.\r\n%2")
                                                      .arg(QString::fromUtf8(c.Typed), c.Reason)});
            EXPECT_TRUE(frmCfgChargeEdit->isVisible());
        }
        EXPECT_TRUE(Holds("K1", stored)) << stored;
    }
    // A refused amount is mended, and then the window closes and stores it.
    auto* box = Child<TDBMoneyEdit>(frmCfgChargeEdit, "dbedBondAmt");
    // The loop ends on the de_DE "1e9" case, which was refused, so the window is still open here.
    // Its locale has been restored by the time "75" is typed.
    box->selectAll();
    QTest::keyClicks(box, "75");
    TDialogScript script;
    frmCfgChargeEdit->accept();
    EXPECT_FALSE(frmCfgChargeEdit->isVisible());
    EXPECT_TRUE(Holds("K1", "75"));
}

// A refused amount's reason, however long, moves nothing in the edit window, and
// neither does its going away; every reason shows whole.
TEST_P(BondAmountWindows, TheEditWindowKeepsItsGeometryWhateverReasonShows) {
    ShowList();
    Charges()->Locate("FSN", "316.193");
    frmCfgChargeEdit->show();
    // Records the position and size of each group box and of the bottom panel as one string, so a
    // single comparison covers all six.
    const auto geometry = [] {
        QStringList places;
        for (const char* name : {"gbDetails", "gbNIBRS", "gbCategory", "gbTemplate", "gbBond", "pnlBottom"}) {
            const QRect r = Child<QWidget>(frmCfgChargeEdit, name)->geometry();
            places << QStringLiteral("%1 %2,%3 %4x%5").arg(QLatin1String(name)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        }
        return places.join(u'|');
    };
    // Lets pending layout events run before the geometry is measured, here and after each typed
    // amount.
    QTest::qWait(0);
    const QString before = geometry();
    auto* box = Child<TDBMoneyEdit>(frmCfgChargeEdit, "dbedBondAmt");
    auto* reason = Child<QLabel>(frmCfgChargeEdit, "lblBondAmtReason");
    for (const TBondInput& c : kBondInputs) {
        SCOPED_TRACE(std::string(c.Locale) + " '" + c.Typed + "'");
        const TLocaleScope locale(c.Locale);
        box->selectAll();
        QTest::keyClicks(box, QString::fromUtf8(c.Typed));
        QTest::qWait(0);
        EXPECT_EQ(geometry(), before);
        // The label is at least as tall as its text needs at its current width, so the reason is
        // never cut off.
        EXPECT_LE(reason->heightForWidth(reason->width()), reason->height()) << reason->text().toStdString();
    }
    box->selectAll();
    // An accepted amount closes the window before the test ends.
    QTest::keyClicks(box, "500");
    TDialogScript script;
    frmCfgChargeEdit->accept();
    EXPECT_FALSE(frmCfgChargeEdit->isVisible());
}

TEST_P(BondAmountWindows, AmountsShowWithTwoDecimalsInTheListTheEditAndTheBondWindow) {
    struct Case {
        const char* Locale;
        const char* Large;
        const char* Small;
        const char* Zero;
        const char* Bond;
    };
    const Case cases[] = {{"en_US", "1,234,567.50", "500.00", "0.00", "$1,000,000,000.00"},
                          {"de_DE", "1.234.567,50", "500,00", "0,00", "$1.000.000.000,00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale);
        const TLocaleScope locale(c.Locale);
        // K3 is FSN 790.01 and K4 is 316.193. 1234567.5 is shown in en_US as "1,234,567.50" and in
        // de_DE as "1.234.567,50", always with two decimals.
        Connection().ExecSQL("UPDATE FSS_AFIS SET BONDAMT = 1234567.5 WHERE UNIQUEKEY = 'K3';"
                             "UPDATE FSS_AFIS SET BONDAMT = 250 WHERE UNIQUEKEY = 'K4'");
        ShowList();
        EXPECT_EQ(ListedAmount("790.01"), c.Large);
        EXPECT_EQ(ListedAmount("316.193"), c.Small);
        EXPECT_EQ(ListedAmount("843.02"), c.Zero);
        Charges()->Locate("FSN", "790.01");
        frmCfgChargeEdit->show();
        EXPECT_EQ(Child<TDBMoneyEdit>(frmCfgChargeEdit, "dbedBondAmt")->text(), c.Large);
        EXPECT_EQ(Text(frmCfgChargeEdit, "lblBondAmtReason"), "");
        frmCfgChargeEdit->accept();
        frmChangeBondAmount->show();
        Choose("cbACL", "F");
        Choose("cbACD", "T");
        // Three charges match F/T and hold two different amounts before Apply is clicked.
        EXPECT_EQ(Text(frmChangeBondAmount, "lblMatches"), "3 records found, 2 distinct values");
        auto* box = Child<QLineEdit>(frmChangeBondAmount, "edBondAmount");
        box->clear();
        // Whatever FormatMoney produces for 100000000000 in the current locale is typed. After
        // Apply, all three matching charges hold one amount, shown as c.Bond.
        QTest::keyClicks(box, FormatMoney(100000000000));
        Child<QPushButton>(frmChangeBondAmount, "btnApply")->click();
        EXPECT_EQ(Text(frmChangeBondAmount, "lblMatches"), QStringLiteral("3 records found, 1 distinct value: %1").arg(c.Bond));
        frmChangeBondAmount->accept();
        // Resets the database and windows, so that the next locale starts from the same data.
        TearDown();
        SetUp();
    }
}

TEST_P(BondAmountWindows, AnAmountStoredOutsideTheRuleIsShownAsStoredAndKeptWhenOtherFieldsChange) {
    // Written before the rule came: the rule's migration runs again afterwards.
    Connection().ExecSQL(Sql("DROP TRIGGER FSS_AFIS_BondAmountOnInsert; DROP TRIGGER FSS_AFIS_BondAmountOnUpdate",
                             "DROP FUNCTION fss_afis_check_bond_amount CASCADE"));
    // With the checks dropped, -5 can be written to K1.
    Connection().ExecSQL("UPDATE FSS_AFIS SET BONDAMT = -5 WHERE UNIQUEKEY = 'K1'");
    const TEngineKind kind = IsPg() ? TEngineKind::PostgreSQL : TEngineKind::SQLite;
    // Runs the bond_amounts migration again without its ALTER COLUMN statement, which puts the
    // checks back around the -5 already stored.
    for (const TVhMigration& migration : TVhSchema::Migrations(kind))
        if (migration.Name == u"bond_amounts")
            Connection().Engine()->ExecScript(QString(migration.Script).replace(
                QStringLiteral("ALTER TABLE FSS_AFIS ALTER COLUMN BONDAMT TYPE NUMERIC;"), QString()));
    // The checks are active again: another negative value is refused.
    EXPECT_THROW(Connection().ExecSQL("UPDATE FSS_AFIS SET BONDAMT = -6 WHERE UNIQUEKEY = 'K1'"), EDatabaseError);
    const TLocaleScope locale("en_US");
    ShowList();
    // The out-of-rule amount is listed as stored, "-5", and not formatted with two decimals.
    EXPECT_EQ(ListedAmount("316.193"), "-5");
    Charges()->Locate("FSN", "316.193");
    frmCfgChargeEdit->show();
    EXPECT_EQ(Child<TDBMoneyEdit>(frmCfgChargeEdit, "dbedBondAmt")->text(), "-5");
    EXPECT_EQ(Text(frmCfgChargeEdit, "lblBondAmtReason"),
              "The stored amount is not one of 0.00 to 9,999,999,999.99 with two decimals.");
    // Changing another field and accepting saves that field without complaint and leaves -5 as it
    // was.
    auto* description = Child<TDBEdit>(frmCfgChargeEdit, "dbedDescription");
    description->selectAll();
    QTest::keyClicks(description, "DUI");
    TDialogScript script;
    frmCfgChargeEdit->accept();
    EXPECT_EQ(script.Texts(), QStringList());
    EXPECT_TRUE(Holds("K1", "-5"));
    EXPECT_EQ(Stored("SELECT FSDESC FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'").toString(), "DUI");
}

INSTANTIATE_ENGINE_TESTS(BondAmountWindows);

// Adding a charge through the list: the number as it is stored, and the
// question when that number is there already.
class NewChargeNumbers : public ChargeWindowsTest {};

TEST_P(NewChargeNumbers, AnExistingNumberIsAddedAgainOnlyAfterYes) {
    // AllowFreeText=1 lets the dialog take "790.01" exactly as typed.
    ShowList("[Charges]\r\nAllowFreeText=1\r\n");
    const QString question = "Charge # 790.01 already exists with level/degree F/T.\r\n"
                             "Add another charge with this number?";
    // The database is not reset between the two answers. No adds nothing and leaves one row, so
    // Yes brings the count to 2.
    for (TModalResult answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer);
        TDialogScript script;
        bool stayedOpen = false;
        // The first handler answers the number dialog. The test checks whether that dialog is
        // still open after accept, which it should be only when the answer was No.
        script.Answer(answer).OnShowModal([&](QDialog& ADialog) {
            QTest::keyClicks(Child<QLineEdit>(&ADialog, "edCharge"), "790.01");
            ADialog.accept();
            stayedOpen = ADialog.isVisible();
        });
        // Only after Yes does the edit window open, and a second handler accepts it.
        if (answer == mrYes)
            script.OnShowModal([](QDialog& AEditWindow) { AEditWindow.accept(); });
        Child<QPushButton>(frmCfgChargeList, "btnAdd")->click();
        EXPECT_EQ(script.Texts(), QStringList{question});
        EXPECT_EQ(script.Messages().value(0).Buttons, mbYes | mbNo);
        EXPECT_EQ(stayedOpen, answer == mrNo);
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS WHERE FSN = '790.01'").toInt(), answer == mrNo ? 1 : 2);
    }
}

TEST_P(NewChargeNumbers, NumbersAreStoredInCapitalsAndNeverHalfFilled) {
    struct Case {
        const char* Ini;
        const char* Typed;
        const char* Stored;  // null: refused, nothing stored
    };
    // Without the ini setting, letters are upper-cased and fitted into dotted groups, and text
    // that does not fit the pattern is refused. "abc1234xyz99" becomes "ABC.1234.XYZ9". With
    // AllowFreeText=1, the text is kept but upper-cased. Empty or blank input is refused in both
    // modes.
    const Case cases[] = {
        {"", "abc1234xyz99", "ABC.1234.XYZ9"},
        {"", "a'b;--\"x%_1", nullptr},
        {"", "", nullptr},
        {"[Charges]\r\nAllowFreeText=1\r\n", "a'b;--\"x%_1", "A'B;--\"X%_1"},
        {"[Charges]\r\nAllowFreeText=1\r\n", "  ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        ShowList(c.Ini);
        TDialogScript script;
        script.OnShowModal([&](QDialog& ADialog) {
            QTest::keyClicks(Child<QLineEdit>(&ADialog, "edCharge"), QString::fromUtf8(c.Typed));
            ADialog.accept();
        });
        // The edit window is expected only for an accepted number, so only then is a handler
        // queued to accept it.
        if (c.Stored)
            script.OnShowModal([](QDialog& AEditWindow) { AEditWindow.accept(); });
        Child<QPushButton>(frmCfgChargeList, "btnAdd")->click();
        // Every queued handler was used, so the windows that opened were exactly the ones
        // expected.
        EXPECT_EQ(script.Pending(), 0);
        // The fixture starts with five charges. An accepted number adds one, and a refused one
        // adds nothing and shows a single message.
        EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS").toInt(), c.Stored ? 6 : 5);
        if (c.Stored) {
            EXPECT_EQ(script.Texts(), QStringList());
            EXPECT_EQ(Current("FSN"), c.Stored);
        } else {
            EXPECT_EQ(script.Texts().size(), 1);
        }
        TearDown();
        SetUp();
    }
}

INSTANTIATE_ENGINE_TESTS(NewChargeNumbers);

}  // namespace
