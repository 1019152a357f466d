/*
 * Tests the window that sets one bond amount on every charge of a chosen level (cbACL) and degree
 * (cbACD), running once for each database engine. Each test creates the windows through the
 * fixture and shows frmChangeBondAmount. It then drives the two combo boxes and the amount box,
 * and reads the match count, the result and the reason labels, plus the stored rows. The window's
 * labels and the Apply button follow each choice and each change of the amount text.
 */
#include "ChargeWindowsFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Levels and degrees of the fixture's charges (all five, inactive ones too):
// M/F one charge; F/T three charges with 250, NULL and 1000; M/S one charge.
class ChangeBondAmount : public ChargeWindowsTest {
protected:
    // The windows must be created before the bond window can be shown.
    void ShowBond() {
        CreateAll();
        frmChangeBondAmount->show();
    }
    QComboBox* Box(const char* AName) { return Child<QComboBox>(frmChangeBondAmount, AName); }
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so Choose emits it
    // itself. A value not in the list gives findText -1, which leaves no choice.
    void Choose(const char* ABox, const char* AValue) {
        QComboBox* box = Box(ABox);
        box->setCurrentIndex(box->findText(QLatin1String(AValue)));
        emit box->activated(box->currentIndex());
    }
    QString Matches() { return Child<QLabel>(frmChangeBondAmount, "lblMatches")->text(); }
    QPushButton* Apply() { return Child<QPushButton>(frmChangeBondAmount, "btnApply"); }
};

// Both lists hold each value once, in order, and start with nothing chosen, so there is no count
// and Apply is off.
TEST_P(ChangeBondAmount, ShowingFillsTheDistinctLevelsAndDegreesWithoutAChoice) {
    ShowBond();
    auto items = [](QComboBox* ABox) {
        QStringList texts;
        for (int i = 0; i < ABox->count(); ++i)
            texts << ABox->itemText(i);
        return texts;
    };
    EXPECT_EQ(items(Box("cbACL")), (QStringList{"F", "M"}));
    EXPECT_EQ(items(Box("cbACD")), (QStringList{"F", "S", "T"}));
    EXPECT_EQ(Box("cbACL")->currentIndex(), -1);
    EXPECT_EQ(Matches(), "");
    EXPECT_FALSE(Apply()->isEnabled());
}

TEST_P(ChangeBondAmount, TheLabelCountsTheMatchesAndTheirAmounts) {
    Connection().ExecSQL("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, ACL, ACD, BONDAMT) VALUES "
                         "('S1', '1', 'X', 'Y', 75), ('S2', '2', 'X', 'Y', 75), ('S3', '3', 'X', 'Y', 75), "
                         "('S4', '4', 'X', 'Z', NULL), ('S5', '5', 'X', 'Z', 75)");
    ShowBond();
    Choose("cbACL", "M");
    EXPECT_EQ(Matches(), "");  // only a level chosen
    struct Case {
        const char* Level;
        const char* Degree;
        const char* Expected;
    };
    // F/T has three charges with 250, NULL and 1000. All three count as records, but only the two
    // amounts count as distinct values.
    const Case cases[] = {
        {"M", "F", "1 record found"},
        {"M", "T", "0 records found"},
        {"F", "T", "3 records found, 2 distinct values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        Choose("cbACL", c.Level);
        Choose("cbACD", c.Degree);
        EXPECT_EQ(Matches(), c.Expected);
    }
    Choose("cbACL", "X");
    Choose("cbACD", "Y");
    // With a single distinct value, the label also shows that amount as currency.
    EXPECT_EQ(Matches(), "3 records found, 1 distinct value: $75.00");
    // A charge without an amount is not the one amount the others have.
    Choose("cbACD", "Z");
    EXPECT_EQ(Matches(), "2 records found, 1 distinct value: $75.00");
}

// Apply needs both a level and a degree, and an amount box holding a number of zero or more.
TEST_P(ChangeBondAmount, ApplyIsEnabledForANumberOfZeroOrMoreAndStoresIt) {
    ShowBond();
    auto* amount = Child<QLineEdit>(frmChangeBondAmount, "edBondAmount");
    amount->setText("100");
    EXPECT_FALSE(Apply()->isEnabled());  // no level or degree yet
    Choose("cbACL", "F");
    Choose("cbACD", "T");
    const struct {
        const char* Text;
        bool Enabled;
    } cases[] = {{"0", true}, {"100", true}, {"-1", false}, {"abc", false}, {"", false}, {"'1; DROP", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        amount->setText(QLatin1String(c.Text));
        EXPECT_EQ(Apply()->isEnabled(), c.Enabled);
    }
    amount->setText("125");
    Apply()->click();
    EXPECT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS WHERE ACL = 'F' AND ACD = 'T' AND BONDAMT = 125").toInt(), 3);
    // K1 lies outside the F/T choice, so it keeps its amount of 500.
    EXPECT_EQ(Stored("SELECT BONDAMT FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'").toDouble(), 500);
    EXPECT_EQ(Matches(), "3 records found, 1 distinct value: $125.00");
}

// The result names the count, in singular or plural, and the amount formatted as currency. A new
// choice clears it, and so does any edit of the amount, even one to the same value 1234.50.
TEST_P(ChangeBondAmount, EachApplyTellsHowManyChargesItChanged) {
    ShowBond();
    auto* amount = Child<QLineEdit>(frmChangeBondAmount, "edBondAmount");
    auto* result = Child<QLabel>(frmChangeBondAmount, "lblResult");
    EXPECT_EQ(result->text(), "");
    Choose("cbACL", "M");
    Choose("cbACD", "F");
    amount->setText("75");
    Apply()->click();
    EXPECT_EQ(result->text(), "The bond amount of 1 charge was set to $75.00.");
    Choose("cbACL", "F");
    Choose("cbACD", "T");
    EXPECT_EQ(result->text(), "");
    amount->setText("1234.5");
    Apply()->click();
    EXPECT_EQ(result->text(), "The bond amounts of 3 charges were set to $1,234.50.");
    amount->setText("1234.50");
    EXPECT_EQ(result->text(), "");
}

// Nothing is said of an empty box before the user types; every reason shows whole.
TEST_P(ChangeBondAmount, TheAmountsReasonWaitsForTypingAndShowsWhole) {
    ShowBond();
    auto* amount = Child<QLineEdit>(frmChangeBondAmount, "edBondAmount");
    auto* reason = Child<QLabel>(frmChangeBondAmount, "lblBondAmountReason");
    EXPECT_EQ(reason->text(), "");
    // Each of these seven texts has a reason. The label must be tall enough for its wrapped text
    // and must stay inside its parent's contents.
    for (const char* typed : {"12,50", "abc", "-5", "12.345", "99999999999", "12.3.4", ""}) {
        SCOPED_TRACE(typed);
        amount->setText(QLatin1String(typed));
        EXPECT_FALSE(reason->text().isEmpty());
        EXPECT_LE(reason->heightForWidth(reason->width()), reason->height()) << reason->text().toStdString();
        EXPECT_LE(reason->geometry().bottom(), reason->parentWidget()->contentsRect().bottom());
    }
    EXPECT_EQ(reason->text(), "Enter an amount.");
}

// The first Esc, sent to the open list's view, closes only the list. The second, sent to the combo
// box, closes the window. activateWindow makes the window take the keys.
TEST_P(ChangeBondAmount, EscClosesAnOpenListFirstAndThenTheWindow) {
    ShowBond();
    frmChangeBondAmount->activateWindow();
    QComboBox* level = Box("cbACL");
    level->setFocus();
    level->showPopup();
    QTest::keyClick(level->view(), Qt::Key_Escape);
    EXPECT_TRUE(frmChangeBondAmount->isVisible());
    QTest::keyClick(level, Qt::Key_Escape);
    EXPECT_FALSE(frmChangeBondAmount->isVisible());
}

// Runs the suite once for each engine the fixture's macro names.
INSTANTIATE_ENGINE_TESTS(ChangeBondAmount);

} // namespace
