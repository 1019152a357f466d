/*
 * Opens the built help file's contents page through HtmlHelp, waits for the window to draw, and
 * saves a grab of it and of two topic pages as PNG files in the folder named by
 * CHARGECFG_SCREENSHOTS. The DISABLED_ prefix keeps ordinary test runs from running it.
 */
#include "HelpFixture.h"
#include "platform/help/HelpViewer.h"
#include "platform/help/HtmlHelp.h"

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Saves pictures of the help window, for looking at its layout; scripts/screenshots.sh
// runs it with --gtest_also_run_disabled_tests and the folder in CHARGECFG_SCREENSHOTS.
TEST(ViewerScreenshots, DISABLED_SavesTheContentsPageAndATopic) {
    const QString folder = qEnvironmentVariable("CHARGECFG_SCREENSHOTS");
    ASSERT_FALSE(folder.isEmpty()) << "CHARGECFG_SCREENSHOTS names the folder for the pictures";
    // qobject_cast gives null when HtmlHelp returns no viewer, and the assertion after it stops
    // the test there.
    auto* viewer = qobject_cast<help::THelpViewer*>(HtmlHelp(nullptr, BuiltHelpFile(), help::hhDisplayToc, 0));
    ASSERT_NE(viewer, nullptr);
    // The pause gives the window time to lay out and paint before each grab.
    QTest::qWait(300);
    EXPECT_TRUE(viewer->grab().save(QDir(folder).filePath(QStringLiteral("help-contents.png"))));
    const struct {
        const char* Page;
        const char* Picture;
    } pages[] = {{"html/editing.htm", "help-topic.png"}, {"html/adding.htm", "help-adding.png"}};
    for (const auto& page : pages) {
        viewer->ShowPage(QLatin1String(page.Page));
        QTest::qWait(300);
        EXPECT_TRUE(viewer->grab().save(QDir(folder).filePath(QLatin1String(page.Picture))));
    }
    CloseHelpWindows();
}

} // namespace
