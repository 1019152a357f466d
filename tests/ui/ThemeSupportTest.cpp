/*
 * Tests the font rule of TBvlThemeForm. A window designed in Tahoma 8 takes the desktop font's
 * face, held between 8 and 9 points. Child widgets whose font was set on the designed face keep
 * their point distance from 8. Other faces, rich text edits and owned windows keep their own
 * fonts. The rule is applied before the creation handler runs, again after the program sets a new
 * font, and again on a theme change event. The file also checks how TBvlStartupForm and
 * TBvlMainThemeForm appear and what Esc does to them.
 */
#include "platform/ui/utThemeSupport.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A window designed in Tahoma 8 with one widget for each case of the font rule.
class TSampleForm : public TBvlThemeForm {
public:
    // The design font is Tahoma 8. With a 12-point desktop font the form gets 9, so lblSameFace at
    // 10 (+2) becomes 11 and lblNested at 7 (-1) becomes 8.
    explicit TSampleForm(const std::function<void(TSampleForm&)>& AFormCreate = {}) {
        setFont(QFont("Tahoma", 8));
        AddLabel(this, "lblSameFace", QFont("Tahoma", 10));
        AddLabel(this, "lblOtherFace", QFont("Courier", 12));
        AddLabel(this, "lblInherits", std::nullopt);
        QFont bold;
        bold.setBold(true);
        AddLabel(this, "lblBoldOnly", bold);
        auto* panel = new QFrame(this);
        AddLabel(panel, "lblNested", QFont("tahoma", 7));
        auto* rich = new QTextEdit(this);
        rich->setObjectName("reRich");
        rich->setFont(QFont("Tahoma", 11));
        auto* owned = new QDialog(this);
        owned->setObjectName("dlgOwned");
        owned->setFont(QFont("Tahoma", 10));
        // Called last so every child exists when the rule is applied. Without a handler, an empty
        // function is passed.
        AfterConstruction(AFormCreate ? [this, AFormCreate] { AFormCreate(*this); }
                                      : std::function<void()>());
    }

    QFont FontOf(const char* AName) const { return findChild<QWidget*>(AName)->font(); }

private:
    // With nullopt the label gets no font of its own and inherits from its parent.
    static void AddLabel(QWidget* AParent, const char* AName, const std::optional<QFont>& AFont) {
        auto* label = new QLabel(AName, AParent);
        label->setObjectName(AName);
        if (AFont)
            label->setFont(*AFont);
    }
};

// Built through setPointSizeF, so fractional sizes such as 8.5 are kept exactly.
QFont Font(const QString& AFamily, qreal APoints) {
    QFont font(AFamily);
    font.setPointSizeF(APoints);
    return font;
}

// The desktop font is the application's font; each test sets its own and gets the old one back.
class ThemeFont : public testing::Test {
protected:
    void TearDown() override { QApplication::setFont(FSaved); }

private:
    // Taken when the fixture is built, before the test body changes the application font.
    QFont FSaved = QApplication::font();
};

TEST_F(ThemeFont, WindowTakesTheDesktopFaceHeldToEightToNinePoints) {
    struct Case {
        qreal desktopPoints;
        qreal formPoints;
    };
    // Above 9 points the size is held to 9, below 8 it is raised to 8, and sizes in between, such
    // as 8.5, are kept.
    const Case cases[] = {{12, 9}, {7, 8}, {8.5, 8.5}, {9, 9}, {8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktopPoints);
        QApplication::setFont(Font("DejaVu Sans", c.desktopPoints));
        TSampleForm form;
        EXPECT_EQ(form.font().family(), "DejaVu Sans");
        EXPECT_EQ(form.font().pointSizeF(), c.formPoints);
    }
}

TEST_F(ThemeFont, WidgetsOnTheOldFaceKeepTheirDistanceOthersKeepTheirFont) {
    QApplication::setFont(Font("DejaVu Sans", 12));
    TSampleForm form;
    struct Case {
        const char* widget;
        const char* family;
        qreal points;
    };
    const Case cases[] = {
        {"lblSameFace", "DejaVu Sans", 11}, // two points above the window, before and after
        {"lblNested", "DejaVu Sans", 8},    // inside a panel, face compared without case
        {"lblOtherFace", "Courier", 12},
        {"lblInherits", "DejaVu Sans", 9},
        {"lblBoldOnly", "DejaVu Sans", 9},
        {"reRich", "Tahoma", 11},
        {"dlgOwned", "Tahoma", 10}, // a window of its own applies its own font
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        EXPECT_EQ(form.FontOf(c.widget).family(), c.family);
        EXPECT_EQ(form.FontOf(c.widget).pointSizeF(), c.points);
    }
    EXPECT_TRUE(form.FontOf("lblBoldOnly").bold());
    // The inheriting label must not be given a font of its own, which would stop it following
    // later changes.
    EXPECT_FALSE(form.findChild<QLabel*>("lblInherits")->testAttribute(Qt::WA_SetFont));
}

TEST_F(ThemeFont, FontIsInPlaceBeforeTheCreationHandlerRuns) {
    QApplication::setFont(Font("DejaVu Sans", 12));
    QFont formFont, labelFont;
    TSampleForm form([&](TSampleForm& created) {
        formFont = created.font();
        labelFont = created.FontOf("lblSameFace");
    });
    EXPECT_EQ(formFont, form.font());
    // Shows the handler already saw the rule applied: 9 + 2 = 11.
    EXPECT_EQ(labelFont.pointSizeF(), 11);
}

TEST_F(ThemeFont, FontIsAppliedAgainWhenTheProgramOrTheDesktopChangesIt) {
    struct Case {
        const char* trigger;
        std::function<void(QWidget&, const QFont&)> change;
    };
    const Case cases[] = {
        {"program font",
         [](QWidget&, const QFont& font) {
             // The change reaches the windows on screen as a posted event.
             QApplication::setFont(font);
             QCoreApplication::processEvents();
         }},
        {"desktop theme",
         [](QWidget& form, const QFont& font) {
             // The desktop's font reaches the application without a font change event.
             QGuiApplication::setFont(font);
             // The form still has the old face here, showing it is the theme change event that
             // applies the new one.
             EXPECT_EQ(form.font().family(), "DejaVu Sans");
             QEvent themeChange(QEvent::ThemeChange);
             QCoreApplication::sendEvent(&form, &themeChange);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        QApplication::setFont(Font("DejaVu Sans", 12));
        TSampleForm form;
        form.show();
        // Serif 7 is raised to 8 for the form, and lblSameFace becomes 8 + 2 = 10 on the new face.
        c.change(form, Font("DejaVu Serif", 7));
        EXPECT_EQ(form.font().family(), "DejaVu Serif");
        EXPECT_EQ(form.font().pointSizeF(), 8);
        EXPECT_EQ(form.FontOf("lblSameFace"), Font("DejaVu Serif", 10));
        EXPECT_EQ(form.FontOf("lblInherits").family(), "DejaVu Serif");
        EXPECT_EQ(form.FontOf("lblOtherFace").family(), "Courier");
        EXPECT_EQ(form.FontOf("reRich").family(), "Tahoma");
    }
}

TEST(StartupForm, IsAWindowOfItsOwnWhileNoWindowIsActive) {
    // Needs no active window beforehand, so the startup form becomes a top-level window with a
    // close button and no maximise button.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    TBvlStartupForm form;
    form.show();
    EXPECT_EQ(form.windowType(), Qt::Window);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

TEST(StartupForm, ShownOverAnActiveWindowStaysADialog) {
    QWidget active;
    active.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    TBvlStartupForm form;
    form.show();
    EXPECT_EQ(form.windowType(), Qt::Dialog);
}

TEST(MainThemeForm, IsAnOrdinaryWindowThatEscDoesNotClose) {
    TBvlMainThemeForm main;
    TBvlThemeForm dialog;
    main.show();
    dialog.show();
    // Esc hides the plain theme form but leaves the main form visible.
    QTest::keyClick(&main, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(main.windowType(), Qt::Window);
    EXPECT_TRUE(main.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
