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
    QLineEdit& Box() { return *FDialog.findChild<QLineEdit*>("edCharge"); }

    // Shows the dialog modally and lets AAction work on it once it is on screen;
    // a dialog the action left open is cancelled.
    int ShowModal(const std::function<void(QLineEdit&)>& AAction) {
        WhenModalOpens([this, AAction](QWidget&) {
            AAction(Box());
            if (FDialog.isVisible())
                FDialog.reject();
        });
        return TDialogs::ShowModal(FDialog);
    }

    TfrmCfgChargeNew FDialog;
};

TEST_F(NewChargeDialog, FreeTextTakesAnyCharactersUpToMaxChargeLength) {
    EXPECT_TRUE(FDialog.AllowFreeText());
    FDialog.SetMaxChargeLength(30);
    // The statute pattern on and off again must not lift the limit.
    FDialog.SetAllowFreeText(false);
    FDialog.SetAllowFreeText(true);
    const QString typed = "316.1-A b/c#_ (x) 2024 !?ZZZZZZZZZZ";
    const int result = ShowModal([&](QLineEdit& box) {
        QTest::keyClicks(&box, typed);
        QTest::keyClick(&box, Qt::Key_Return);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(FDialog.MaxChargeLength(), 30);
    EXPECT_EQ(FDialog.ChargeNumber(), typed.left(30));
}

TEST_F(NewChargeDialog, StatutePatternTakesLettersAndDigitsAndKeepsItsDots) {
    struct Case {
        const char* keys;
        std::function<void(QLineEdit&)> extra;
        const char* number;
    };
    const Case cases[] = {
        {"3161", {}, "316.1   .    "},
        {"ABC1234xyz9Q", {}, "ABC.1234.xyz9"},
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
        const int result = ShowModal([&](QLineEdit& box) {
            QTest::keyClicks(&box, c.keys);
            if (c.extra)
                c.extra(box);
            shown = box.displayText();
            QTest::keyClick(&box, Qt::Key_Enter);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(FDialog.ChargeNumber(), c.number);
        EXPECT_EQ(shown, QString(c.number).replace(' ', '_'));
    }
}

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

TEST_F(NewChargeDialog, EscCancelsAndEnterIsOkAlsoWithAnEmptyBox) {
    struct Case {
        Qt::Key key;
        int result;
    };
    const Case cases[] = {{Qt::Key_Escape, QDialog::Rejected},
                          {Qt::Key_Return, QDialog::Accepted},
                          {Qt::Key_Enter, QDialog::Accepted}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ShowModal([&](QLineEdit& box) { QTest::keyClick(&box, c.key); }), c.result);
        EXPECT_EQ(FDialog.ChargeNumber(), "");
    }
}

TEST_F(NewChargeDialog, LabelAcceleratorReachesTheBoxWithoutSelectingItsText) {
    bool focused = false;
    bool selected = true;
    ShowModal([&](QLineEdit& box) {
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
        EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text()), button->width() - 16);
    }
}

} // namespace
