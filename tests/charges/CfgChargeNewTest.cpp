/*
 * Tests the new-charge dialog by showing it modally, typing into its edCharge box while it is on
 * screen, and then checking the result code, the number it gives back and any warning it showed.
 * The fixture's ShowModal registers the action with WhenModalOpens before it calls
 * TDialogs::ShowModal, so the action runs inside the modal loop. Tests that need the warnings use
 * a TDialogScript instead, which records each message shown. Every test works on the one dialog
 * the fixture holds, so its settings and a loop's earlier showings carry over to later cases.
 */
#include "charges/fmCfgChargeNew.h"

#include "platform/ui/Dialogs.h"
#include "support/ModalGuard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

class NewChargeDialog : public testing::Test {
protected:
    // Looks the box up by its object name on each call, so every test here depends on the widget
    // keeping the name edCharge.
    QLineEdit& Box() { return *FDialog.findChild<QLineEdit*>("edCharge"); }

    // Shows the dialog modally and lets AAction work on it once it is on screen;
    // a dialog the action left open is cancelled.
    int ShowModal(const std::function<void(QLineEdit&)>& AAction) {
        // The action must be registered before the dialog is shown, since TDialogs::ShowModal does
        // not return until the dialog closes. The reject afterwards is what lets ShowModal return
        // when the action leaves the dialog open.
        WhenModalOpens([this, AAction](QWidget&) {
            AAction(Box());
            if (FDialog.isVisible())
                FDialog.reject();
        });
        return TDialogs::ShowModal(FDialog);
    }

    // Shared by every showing in a test, so loops set the mode on each pass while the maximum
    // length stays as first set.
    TfrmCfgChargeNew FDialog;
};

TEST_F(NewChargeDialog, FreeTextTakesAnyCharactersUpToMaxChargeLength) {
    // Free text is the dialog's starting mode.
    EXPECT_TRUE(FDialog.AllowFreeText());
    FDialog.SetMaxChargeLength(30);
    // The statute pattern on and off again must not lift the limit.
    FDialog.SetAllowFreeText(false);
    FDialog.SetAllowFreeText(true);
    // This is 35 characters against a limit of 30. Typed one key at a time, the last five Z's are
    // refused and the other 30 come back upper-cased.
    const QString typed = "316.1-A b/c#_ (x) 2024 !?ZZZZZZZZZZ";
    const int result = ShowModal([&](QLineEdit& box) {
        QTest::keyClicks(&box, typed);
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(FDialog.MaxChargeLength(), 30);
    EXPECT_EQ(FDialog.ChargeNumber(), typed.left(30).toUpper());
    EXPECT_EQ(FDialog.NewChargeNumber(), typed.left(30).toUpper());
}

TEST_F(NewChargeDialog, AFreeTextLongerThanTheNumberIsRefusedWholeNotCut) {
    // "316." is 4 characters, so inserting 10 more at once would make 14, which is over the limit
    // of 10. The whole insert is dropped, while "193a" makes 8 and is kept upper-cased.
    FDialog.SetMaxChargeLength(10);
    ShowModal([](QLineEdit& box) {
        QTest::keyClicks(&box, "316.");
        box.insert(QStringLiteral("1234567890"));  // as a paste does
        EXPECT_EQ(box.text(), "316.");
        box.insert(QStringLiteral("193a"));
        EXPECT_EQ(box.text(), "316.193A");
    });
}

// These are the dialog's exact warning texts for an empty box and for a statute number with an
// unfilled group.
const QString kNumberEmpty = "Enter a charge number.";
const QString kNumberIncomplete = "Enter letters or digits in each of the three groups of the charge number.";

TEST_F(NewChargeDialog, AnEmptyOrIncompleteNumberIsRefusedAndTheDialogStaysOpen) {
    struct Case {
        bool FreeText;
        const char* Keys;
        QString Message;  // empty: accepted
        const char* Number;
    };
    // In pattern mode the groups take 3, 4 and 4 letters or digits, so "ABC1234xyz9Q" fills them
    // and the Q is dropped. "3161" leaves groups two and three empty, and "a'b;--\"x%_1" keeps
    // only ABX and 1, so the third group stays empty. In free text, spaces alone count as empty,
    // but a number with spaces around it is kept as typed.
    const Case cases[] = {
        {false, "ABC1234xyz9Q", {}, "ABC.1234.XYZ9"},
        {false, "31.42.7", {}, "31.42.7"},
        {false, "3161", kNumberIncomplete, ""},
        {false, "a'b;--\"x%_1", kNumberIncomplete, ""},
        {false, "", kNumberEmpty, ""},
        {true, "", kNumberEmpty, ""},
        {true, "   ", kNumberEmpty, ""},
        {true, "a'b;--\"x%_1", {}, "A'B;--\"X%_1"},
        {true, " 316.193 ", {}, " 316.193 "},
    };
    FDialog.SetMaxChargeLength(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        FDialog.SetAllowFreeText(c.FreeText);
        bool stillOpen = false;
        TDialogScript script;
        // stillOpen is read inside the callback, after Return but before the dialog is closed for
        // ShowModal to return. It shows whether Return alone left the dialog open.
        script.OnShowModal([&](QDialog& AShown) {
            auto* box = AShown.findChild<QLineEdit*>("edCharge");
            QTest::keyClicks(box, QString::fromUtf8(c.Keys));
            QTest::keyClick(box, Qt::Key_Return);
            stillOpen = AShown.isVisible();
        });
        const int result = TDialogs::ShowModal(FDialog);
        if (c.Message.isEmpty()) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_EQ(script.Texts(), QStringList());
            EXPECT_EQ(FDialog.NewChargeNumber(), c.Number);
        } else {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(script.Texts(), QStringList{c.Message});
            // value(0) yields a default message instead of going out of range when nothing was
            // recorded.
            EXPECT_EQ(script.Messages().value(0).Type, mtWarning);
        }
    }
}

TEST_F(NewChargeDialog, StatutePatternTakesLettersAndDigitsAndKeepsItsDots) {
    struct Case {
        const char* keys;
        std::function<void(QLineEdit&)> extra;
        const char* number;
    };
    // ChargeNumber returns the whole 13-place mask, which is 3+1+4+1+4 places, with a space for
    // each unfilled place. For "31.42", 3 and 1 leave one place free in group one, the dot jumps
    // to group two, and 4 and 2 fill two of its four places. Three backspaces after "3161" remove
    // 1, 6 and 1, leaving "3".
    const Case cases[] = {
        {"3161", {}, "316.1   .    "},
        {"ABC1234xyz9Q", {}, "ABC.1234.XYZ9"},
        {"3#1-6 !_", {}, "316.    .    "},
        {"31.42", {}, "31 .42  .    "}, // a dot skips to the next group
        {"3161",
         [](QLineEdit& box) {
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(&box, Qt::Key_Backspace);
         },
         "3  .    .    "},
        {"ABC1234xyz9",
         [](QLineEdit& box) {
             box.selectAll();
             QTest::keyClick(&box, Qt::Key_Delete);
         },
         "   .    .    "},
        {"", {}, "   .    .    "},
    };
    FDialog.SetAllowFreeText(false);
    FDialog.SetMaxChargeLength(30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        QString shown;
        QString number;
        ShowModal([&](QLineEdit& box) {
            QTest::keyClicks(&box, c.keys);
            if (c.extra)
                c.extra(box);
            shown = box.displayText();
            number = FDialog.ChargeNumber();
        });
        EXPECT_EQ(number, c.number);
        // displayText shows each unfilled place of the mask as '_'.
        EXPECT_EQ(shown, QString(c.number).replace(' ', '_'));
    }
}

// The first showing types ABC123 and is cancelled. The second showing must start blank, with the
// box focused, in both modes.
TEST_F(NewChargeDialog, EachShowingStartsEmptyWithTheFocusInTheBox) {
    for (bool freeText : {true, false}) {
        SCOPED_TRACE(freeText);
        FDialog.SetAllowFreeText(freeText);
        ShowModal([](QLineEdit& box) { QTest::keyClicks(&box, "ABC123"); });
        QString startText;
        QWidget* focused = nullptr;
        ShowModal([&](QLineEdit& box) {
            startText = box.displayText();
            focused = box.window()->focusWidget();
        });
        EXPECT_EQ(startText, freeText ? "" : "___.____.____");
        EXPECT_EQ(focused, &Box());
    }
}

// Esc cancels whatever is typed. Return and keypad Enter both act as OK, which accepts "A1" in the
// default free-text mode but warns and stays open on an empty box.
TEST_F(NewChargeDialog, EscCancelsAndEnterIsOkOnceTheBoxHoldsANumber) {
    struct Case {
        const char* Typed;
        Qt::Key Key;
        int Result;
        QStringList Messages;
    };
    const Case cases[] = {{"", Qt::Key_Escape, QDialog::Rejected, {}},
                          {"A1", Qt::Key_Escape, QDialog::Rejected, {}},
                          {"", Qt::Key_Return, QDialog::Rejected, {kNumberEmpty}},
                          {"", Qt::Key_Enter, QDialog::Rejected, {kNumberEmpty}},
                          {"A1", Qt::Key_Return, QDialog::Accepted, {}},
                          {"A1", Qt::Key_Enter, QDialog::Accepted, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " " + std::to_string(c.Key));
        TDialogScript script;
        script.OnShowModal([&](QDialog& AShown) {
            auto* box = AShown.findChild<QLineEdit*>("edCharge");
            QTest::keyClicks(box, c.Typed);
            QTest::keyClick(box, c.Key);
        });
        EXPECT_EQ(TDialogs::ShowModal(FDialog), c.Result);
        EXPECT_EQ(script.Texts(), c.Messages);
    }
}

// Tab moves the focus away, and Alt+C from that widget must bring it back to the box without
// selecting "ABC". Qt's line edit normally selects all its text on a focus gained by shortcut.
TEST_F(NewChargeDialog, LabelAcceleratorReachesTheBoxWithoutSelectingItsText) {
    bool focused = false;
    bool selected = true;
    ShowModal([&](QLineEdit& box) {
        // An ASSERT inside the lambda only leaves the lambda, after which ShowModal's wrapper
        // still rejects the dialog.
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.window()));
        QTest::keyClicks(&box, "ABC");
        QTest::keyClick(&box, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), &box);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
        focused = box.hasFocus();
        selected = box.hasSelectedText();
    });
    EXPECT_TRUE(focused);
    EXPECT_FALSE(selected);
}

// Shows the dialog modelessly and checks its fixed 315 by 106 size, its centring on the screen's
// available area, the 75 by 23 buttons with OK as default, Cancel's right edge lined up with
// bvlCharge, and that no direct child is shorter than its minimum.
TEST_F(NewChargeDialog, WindowHasTheFixedLayoutAndEveryTextFits) {
    FDialog.show();
    EXPECT_EQ(FDialog.windowTitle(), "New Charge");
    EXPECT_EQ(FDialog.size(), QSize(315, 106));
    // Within the width of the window's frame.
    const QPoint offCentre = FDialog.geometry().center() - FDialog.screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 8);
    EXPECT_EQ(Box().width(), 281);
    auto* ok = FDialog.findChild<QPushButton*>("btnOK");
    auto* cancel = FDialog.findChild<QPushButton*>("btnCancel");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(cancel->isDefault());
    EXPECT_EQ(ok->size(), QSize(75, 23));
    EXPECT_EQ(cancel->size(), QSize(75, 23));
    EXPECT_EQ(cancel->geometry().right(), FDialog.findChild<QWidget*>("bvlCharge")->geometry().right());
    EXPECT_EQ(ok->y(), cancel->y());
    EXPECT_LT(ok->geometry().right(), cancel->x());
    for (QWidget* widget : FDialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
    }
    auto* label = FDialog.findChild<QLabel*>("lblCharge");
    EXPECT_GE(label->width(), label->sizeHint().width());
    for (QPushButton* button : {ok, cancel}) {
        SCOPED_TRACE(button->text().toStdString());
        // The button's caption must leave more than 16 pixels of the button's width free.
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 16);
    }
}

} // namespace
