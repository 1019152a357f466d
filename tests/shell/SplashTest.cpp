/*
 * Tests the progress window shown during start-up: how each step moves its bar and sets the step
 * caption, where its identity labels get their text, its fixed layout, and how InitializeObjects
 * creates a list of objects behind it with the hourglass cursor and cleans up when a creation
 * fails. The helpers read the window's child widgets by object name. ShellTest's tear-down frees
 * what the tests hand over to the application and clears the identity names they set.
 */
#include "ShellTestSupport.h"

#include "platform/os/OsServices.h"
#include "platform/os/VersionInfo.h"
#include "platform/ui/Dialogs.h"

#include "support/TempDir.h"

#include <QLabel>
#include <QProgressBar>

#include <stdexcept>

namespace {

// Looks the label up by object name and dereferences it without a check, so the name must exist on
// the window.
QString LabelText(const TfrmSplash& splash, const char* name) {
    return splash.findChild<QLabel*>(name)->text();
}

// True only when all three identity labels are visible; the tests expect them hidden until the
// first step is taken.
bool IdentityShown(const TfrmSplash& splash) {
    const char* names[] = {"lblPROGRAM_GROUP", "lblMODULE_NAME", "lblVERSION_NO"};
    for (const char* name : names)
        if (splash.findChild<QLabel*>(name)->isHidden())
            return false;
    return true;
}

int BarPosition(const TfrmSplash& splash) {
    return splash.findChild<QProgressBar*>("pbarPrimary")->value();
}

using SplashTest = ShellTest;

TEST_F(SplashTest, SixStepsAdvanceTheBarAndShowTheTrimmedStepText) {
    TfrmSplash splash;
    splash.ShowProgress();
    // Showing the window takes no step: the step count and the bar both stay at zero.
    EXPECT_EQ(splash.xiPrimaryStepCnt, 0);
    EXPECT_EQ(BarPosition(splash), 0);
    EXPECT_FALSE(IdentityShown(splash));

    const char* captions[] = {"  Opening Access ", "Opening Master Configuration", "Opening Charges",
                              "Opening Charge List", "Opening Charge Edit", "Running Application"};
    QList<int> positions;
    QStringList texts;
    for (const char* caption : captions) {
        // The expected positions fit the step number times 100 divided by 6, truncated: step 1
        // gives 16, and step 4 gives 400/6 = 66. The caption is trimmed and wrapped, so "  Opening
        // Access " is shown as "Initializing [Opening Access]...".
        splash.PrimaryStepIt(6, caption);
        positions << BarPosition(splash);
        texts << LabelText(splash, "lblPrimaryCaption");
        EXPECT_TRUE(IdentityShown(splash));
    }
    EXPECT_EQ(positions, (QList<int>{16, 33, 50, 66, 83, 100}));
    EXPECT_EQ(texts.first(), "Initializing [Opening Access]...");
    EXPECT_EQ(texts.last(), "Initializing [Running Application]...");
    EXPECT_EQ(splash.xiPrimaryStepCnt, 6);
}

TEST_F(SplashTest, OneArgumentStepUsesMaxStepsAndTheBarStopsAtFull) {
    TfrmSplash splash;
    EXPECT_EQ(splash.MaxSteps(), 10);
    // With one argument the step count is MaxSteps: step 1 of 10 gives 10.
    splash.PrimaryStepIt("Opening Access");
    EXPECT_EQ(BarPosition(splash), 10);
    splash.SetMaxSteps(1);
    // A second step with a count of 1 would reach 200; the bar holds at 100.
    splash.PrimaryStepIt("Beyond the count");
    EXPECT_EQ(BarPosition(splash), 100);
    // A count of zero leaves the bar where it was instead of dividing by it.
    splash.PrimaryStepIt(0, "No count");
    EXPECT_EQ(BarPosition(splash), 100);
}

TEST_F(SplashTest, IdentityLabelsComeFromTheProgramFileUnlessTheIdentityNamesThem) {
    // Read from the program file, so the expected version label matches whatever file runs the
    // tests.
    const os::TVersionInfo version(os::ProgramFileName());
    {
        TfrmSplash splash;
        EXPECT_EQ(splash.FileName(), os::ProgramFileName());
        EXPECT_EQ(splash.ModuleName(), "Varnholt KXR");
        EXPECT_EQ(LabelText(splash, "lblMODULE_NAME"), "Varnholt KXR");
        EXPECT_EQ(splash.ProgramGroup(), "Charge Configuration");
        EXPECT_EQ(LabelText(splash, "lblPROGRAM_GROUP"), "Charge Configuration");
        EXPECT_EQ(LabelText(splash, "lblVERSION_NO"), "Version " + version.FileVersion());
    }
    // With both identity names set, the module label takes the long group name and the group label
    // takes the long name.
    VhApplicationInfo().SetLongGroupName("Records Suite");
    VhApplicationInfo().SetLongName("Charge Tables");
    TfrmSplash splash;
    EXPECT_EQ(LabelText(splash, "lblMODULE_NAME"), "Records Suite");
    EXPECT_EQ(LabelText(splash, "lblPROGRAM_GROUP"), "Charge Tables");

    TestDir dir;
    // The long name is cleared and the window is pointed at a file written as plain text, which
    // has no version information, so the group and version labels fall back to
    // os::ValueNotAvailable.
    VhApplicationInfo().SetLongName({});
    splash.SetFileName(dir.write("other.exe", "x"));
    EXPECT_EQ(LabelText(splash, "lblPROGRAM_GROUP"), os::ValueNotAvailable);
    EXPECT_EQ(LabelText(splash, "lblVERSION_NO"), "Version " + os::ValueNotAvailable);
}

TEST_F(SplashTest, WindowHasTheFixedLayout) {
    TfrmSplash splash;
    EXPECT_EQ(splash.windowTitle(), "Initializing...");
    EXPECT_EQ(splash.size(), QSize(531, 310));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash.findChild<QLabel*>("imgProduct")->pixmap().size(), QSize(497, 237));
    const auto* group = splash.findChild<QLabel*>("lblPROGRAM_GROUP");
    // Polishing applies the window's style first, so the font and palette read below are the ones
    // the label is drawn with.
    group->ensurePolished();
    EXPECT_EQ(group->font().pixelSize(), 24);
    EXPECT_TRUE(group->font().bold());
    EXPECT_EQ(group->palette().color(QPalette::WindowText), QColor(47, 96, 187));
}

TEST_F(SplashTest, CreationListOfThreeRunsInFourStepsWithTheHourglass) {
    TComponent* first = nullptr;
    QDialog* second = nullptr;
    TComponent* third = nullptr;
    // Declared after the three pointers, so it frees the created objects while those variables
    // still exist and can be cleared.
    const TFreeApplicationObjects freeAll;
    QList<int> positions;
    int maxSteps = 0;
    Qt::CursorShape cursorDuring = Qt::ArrowCursor;
    const QList<TVhCreationItem> items{
        {first,
         [&] {
             // This runs inside the first item's creation: the window is already on screen, and
             // from here on every change of the bar is recorded.
             TfrmSplash* splash = VisibleSplash();
             maxSteps = splash->MaxSteps();
             QObject::connect(splash->findChild<QProgressBar*>("pbarPrimary"), &QProgressBar::valueChanged,
                              [&](int value) { positions << value; });
             // The bar already shows 25 here, because an item's step is taken before its object is
             // created, and three items make four steps of 25 each.
             positions << BarPosition(*splash);
             cursorDuring = CurrentCursor();
             return new TComponent;
         },
         "Opening Access", false},
        {second, [] { return new QDialog; }, "Opening Charge Edit", true},
        {third, [] { return new TComponent; }, "Opening Charges", true},
    };
    TfrmSplash::InitializeObjects(items, true);

    EXPECT_EQ(maxSteps, 4);
    // 25 is seen from inside the first item's creation; 50, 75 and 100 come from the steps that
    // follow it.
    EXPECT_EQ(positions, (QList<int>{25, 50, 75, 100}));
    EXPECT_EQ(cursorDuring, Qt::WaitCursor);
    // Once the list is done, the override cursor is removed and the window is gone.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(VisibleSplash(), nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    // The QDialog, the only widget in the list, is the one expected to become the main form.
    EXPECT_EQ(Application().MainForm(), second);
    // Freeing through the application also clears the variables it was handed, not only the
    // objects.
    Application().FreeAll();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
}

TEST_F(SplashTest, CreationFailureFreesTheWindowRestoresTheCursorAndPropagates) {
    TComponent* first = nullptr;
    TComponent* second = nullptr;
    TComponent* third = nullptr;
    const TFreeApplicationObjects freeFirst;
    const QList<TVhCreationItem> items{
        {first, [] { return new TComponent; }, "One", true},
        {second, []() -> TComponent* { throw EDatabaseError("Cannot open database CFG"); }, "Two", true},
        {third, [] { return new TComponent; }, "Three", true},
    };
    // The second item throws, and the exception leaves InitializeObjects as the same type.
    EXPECT_THROW(TfrmSplash::InitializeObjects(items, true), EDatabaseError);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(VisibleSplash(), nullptr);
    // The object created before the failure stays and is freed by freeFirst; the items after the
    // failure are never created.
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, nullptr);
}

TEST_F(SplashTest, CreationListWithoutTheWindowOnlyCreates) {
    TComponent* object = nullptr;
    const TFreeApplicationObjects freeObject;
    bool splashSeen = true;
    Qt::CursorShape cursorDuring = Qt::WaitCursor;
    TfrmSplash::InitializeObjects({{object,
                                    [&] {
                                        splashSeen = VisibleSplash() != nullptr;
                                        cursorDuring = CurrentCursor();
                                        return new TComponent;
                                    },
                                    "Opening Access", false}},
                                  false);
    EXPECT_NE(object, nullptr);
    // With false, no window is shown and the cursor is left alone during creation.
    EXPECT_FALSE(splashSeen);
    EXPECT_EQ(cursorDuring, Qt::ArrowCursor);
    // An empty list with the window requested is accepted and leaves no window behind.
    EXPECT_NO_THROW(TfrmSplash::InitializeObjects({}, true));
    EXPECT_EQ(VisibleSplash(), nullptr);
}

} // namespace
