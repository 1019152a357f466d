/*
 * Drives the help viewer opened through HtmlHelp on the built help file, as a user would. It
 * covers the contents tree and first page, link clicks with back and forward, pictures and styles
 * loaded from the file, the index search, window reuse, the text shown for a missing page,
 * placement over the calling window, and focus on tab changes. Widgets and actions are found by
 * object name, so those names are part of what is tested. TearDown closes every help window, so
 * the reuse test and the placement cases start without a window left over.
 */
#include "HelpFixture.h"
#include "support/EngineSiteTest.h"
#include "platform/help/HelpViewer.h"
#include "platform/help/HtmlHelp.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidgetItemIterator>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace help;

namespace {

class HelpViewer : public testing::Test {
protected:
    void TearDown() override { CloseHelpWindows(); }

    THelpViewer* Open(int ACommand) {
        // The cast gives nullptr when HtmlHelp returns no viewer. EXPECT_NE reports that without
        // stopping, so each caller still ASSERTs on the result.
        auto* viewer = qobject_cast<THelpViewer*>(HtmlHelp(nullptr, BuiltHelpFile(), ACommand, 0));
        EXPECT_NE(viewer, nullptr);
        if (viewer) {
            // The window must be on screen before a test clicks in it or reads its geometry.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
        }
        return viewer;
    }
    static QTextBrowser* Page(THelpViewer* AViewer) { return AViewer->findChild<QTextBrowser*>("hbPage"); }

    // Clicks the link whose text is ALinkText on the page shown, as the user would.
    static void ClickLink(QTextBrowser* APage, const QString& ALinkText) {
        const QTextCursor found = APage->document()->find(ALinkText);
        // An ASSERT inside a helper returns from the helper only, so the caller goes on and fails
        // at its own check of the page.
        ASSERT_FALSE(found.isNull()) << ALinkText.toStdString();
        QTextCursor inside(APage->document());
        // One character past the start puts the cursor inside the link, so the centre of its
        // rectangle lies on the link's text and not on the edge before it.
        inside.setPosition(found.selectionStart() + 1);
        const QPoint at = APage->cursorRect(inside).center();
        // cursorRect is in viewport coordinates, so the click is sent to the viewport and not to
        // the browser widget.
        QTest::mouseClick(APage->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(HelpViewer, ShowsTheContentsAndTheFirstPage) {
    THelpViewer* viewer = Open(hhDisplayToc);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "Charge Configuration Help");
    auto* contents = viewer->findChild<QTreeWidget*>("tvContents");
    // Opening with hhDisplayToc makes the contents tab the current one.
    EXPECT_EQ(viewer->findChild<QTabWidget*>("pcNavigation")->currentWidget(), contents);
    QStringList titles;
    for (int i = 0; i < contents->topLevelItemCount(); ++i)
        titles << contents->topLevelItem(i)->text(0);
    EXPECT_EQ(titles, (QStringList{"Charge Configuration", "Logging in and passwords", "The Charge List window",
                                   "Viewing and editing a charge", "Changing bond amounts", "Reports"}));
    // Item 2, The Charge List window, has three entries under it.
    EXPECT_EQ(contents->topLevelItem(2)->childCount(), 3);
    // Pages are addressed with the chm: scheme followed by the path inside the file.
    EXPECT_EQ(Page(viewer)->source(), QUrl("chm:/html/index.htm"));
    EXPECT_TRUE(Page(viewer)->toPlainText().contains("Charge Configuration keeps your agency's table of charges"));
    EXPECT_EQ(contents->currentItem(), contents->topLevelItem(0));
}

TEST_F(HelpViewer, FollowsALinkAndGoesBackAndForward) {
    THelpViewer* viewer = Open(hhDisplayTopic);
    ASSERT_NE(viewer, nullptr);
    QTextBrowser* page = Page(viewer);
    ClickLink(page, "Log in");
    EXPECT_EQ(page->source(), QUrl("chm:/html/login.htm"));
    EXPECT_TRUE(page->toPlainText().contains("The program asks who you are when it starts."));
    auto* contents = viewer->findChild<QTreeWidget*>("tvContents");
    // Showing the linked page also selects its entry in the contents tree.
    EXPECT_EQ(contents->currentItem()->text(0), "Logging in and passwords");

    auto* back = viewer->findChild<QAction*>("actBack");
    auto* forward = viewer->findChild<QAction*>("actForward");
    // Back is enabled after the link moved to a new page. Triggering it returns to the index page,
    // and after that Forward is enabled.
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_EQ(page->source(), QUrl("chm:/html/index.htm"));
    ASSERT_TRUE(forward->isEnabled());
    forward->trigger();
    EXPECT_EQ(page->source(), QUrl("chm:/html/login.htm"));
}

TEST_F(HelpViewer, LoadsPicturesAndStylesFromTheFile) {
    THelpViewer* viewer = Open(hhDisplayTopic);
    ASSERT_NE(viewer, nullptr);
    viewer->ShowPage("html/login.htm");
    QTextBrowser* page = Page(viewer);
    // The relative names are resolved against the page shown, html/login.htm. So
    // ../images/login.png reaches /images/login.png in the file, and style.css names a file beside
    // the page.
    const QVariant picture = page->loadResource(QTextDocument::ImageResource, QUrl("../images/login.png"));
    EXPECT_FALSE(QImage::fromData(picture.toByteArray()).isNull());
    EXPECT_TRUE(page->loadResource(QTextDocument::StyleSheetResource, QUrl("style.css")).toString().contains("h1 {"));
    // A picture the page names but the file lacks is left out, the page still shows.
    EXPECT_FALSE(page->loadResource(QTextDocument::ImageResource, QUrl("../images/none.png")).isValid());
}

TEST_F(HelpViewer, TheIndexFindsAKeywordAsItIsTypedAndShowsItsPage) {
    THelpViewer* viewer = Open(hhDisplayTopic);
    ASSERT_NE(viewer, nullptr);
    viewer->findChild<QTabWidget*>("pcNavigation")->setCurrentIndex(1);
    auto* search = viewer->findChild<QLineEdit*>("edIndexSearch");
    auto* index = viewer->findChild<QListWidget*>("lbIndex");
    // The typed text is in capitals yet selects "spell check", so the search ignores letter case
    // and matches from the start of a keyword.
    QTest::keyClicks(search, "SPEL");
    ASSERT_NE(index->currentItem(), nullptr);
    EXPECT_EQ(index->currentItem()->text(), "spell check");
    // Return shows the page of the selected keyword.
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(Page(viewer)->source(), QUrl("chm:/html/spelling.htm"));
}

TEST_F(HelpViewer, OneWindowPerFileIsReused) {
    THelpViewer* first = Open(hhDisplayTopic);
    ASSERT_NE(first, nullptr);
    first->ShowPage("html/bond.htm");
    // A second call for the same file returns the first window. Although it asks for the contents,
    // the page shown stays as it was.
    EXPECT_EQ(HtmlHelp(nullptr, BuiltHelpFile(), hhDisplayToc, 0), first);
    EXPECT_EQ(Page(first)->source(), QUrl("chm:/html/bond.htm"));
    EXPECT_EQ(OpenHelpWindows().size(), 1);
}

TEST_F(HelpViewer, AMissingPageIsSaidOnThePage) {
    THelpViewer* viewer = Open(hhDisplayTopic);
    ASSERT_NE(viewer, nullptr);
    viewer->ShowPage("html/nothing.htm");
    EXPECT_EQ(Page(viewer)->toPlainText(),
              "This page cannot be shown\nThe help file has no page '/html/nothing.htm'.");
}

TEST_F(HelpViewer, OpensCentredOverTheWindowThatAskedAndWhollyOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen, QRect(0, 0, 800, 800)) << "the cases below are laid out for the offscreen screen";
    struct Case {
        const char* where;
        QRect caller;
        QRect viewer;
    };
    // The viewer takes four fifths of the screen, frame included: 640 by 640.
    const Case cases[] = {
        {"away from the edges", {150, 180, 400, 300}, {30, 10, 640, 640}},
        {"over the right and bottom edges", {560, 620, 300, 200}, {160, 160, 640, 640}},
        {"over the left and top edges", {-150, -100, 300, 200}, {0, 0, 640, 640}},
        {"at the left edge", {0, 300, 300, 200}, {0, 80, 640, 640}},
    };
    // Centres match by QRect::center, which is left + (width - 1) / 2. The first caller's centre
    // is (349, 329), and the viewer's 30 + 319, 10 + 319 is the same point. The second caller's
    // centre (709, 719) would push the viewer past the screen, so it is moved to 800 - 640 = 160
    // on both axes. The third, centred at (-1, -1), is moved to 0, 0. The fourth, centred at (149,
    // 399), keeps its top at 399 - 319 = 80 and has its left moved to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget caller;
        caller.setGeometry(c.caller);
        caller.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&caller));
        auto* viewer = qobject_cast<THelpViewer*>(HtmlHelp(&caller, BuiltHelpFile(), hhDisplayToc, 0));
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        EXPECT_EQ(viewer->parentWidget(), &caller);
        EXPECT_EQ(viewer->frameGeometry(), c.viewer);
        // The viewer is closed before the next case, because another call on the same file would
        // return this window, as the reuse test shows.
        CloseHelpWindows();
    }
}

TEST_F(HelpViewer, EveryContentsEntryShowsItsWholeTitle) {
    THelpViewer* viewer = Open(hhDisplayToc);
    ASSERT_NE(viewer, nullptr);
    auto* contents = viewer->findChild<QTreeWidget*>("tvContents");
    contents->expandAll();
    // Processing events lets the expanded items be laid out before their rectangles are measured.
    QApplication::processEvents();
    // An item view cuts a title short when it is wider than its cell less these margins.
    const int margin = contents->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, contents) + 1;
    const int viewport = contents->viewport()->width();
    QStringList shown, cut;
    // The iterator walks the tree depth first, so each parent is listed just before its children.
    // That is why the three titles after The Charge List window, and the three after Viewing and
    // editing a charge, are their own entries.
    for (QTreeWidgetItemIterator it(contents); *it; ++it) {
        const QString title = (*it)->text(0);
        const QRect cell = contents->visualItemRect(*it);
        shown << title;
        // A title counts as cut when its cell reaches past either side of the viewport, or when
        // its text width plus both margins is wider than the cell.
        if (cell.left() < 0 || cell.right() >= viewport ||
            contents->fontMetrics().horizontalAdvance(title) + 2 * margin > cell.width())
            cut << title;
    }
    EXPECT_EQ(shown, (QStringList{"Charge Configuration", "Logging in and passwords", "The Charge List window",
                                  "Finding charges", "Adding a charge", "Deleting a charge",
                                  "Viewing and editing a charge", "UCR and NIBRS codes and crime categories",
                                  "Checking spelling", "Charges locked by another workstation",
                                  "Changing bond amounts", "Reports"}));
    EXPECT_EQ(cut, QStringList());
}

TEST_F(HelpViewer, ChoosingATabPutsTheFocusInIt) {
    THelpViewer* viewer = Open(hhDisplayToc);
    ASSERT_NE(viewer, nullptr);
    // QApplication::focusWidget reports focus in the active window, so the test waits for the
    // viewer to become active before clicking.
    viewer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    auto* tabs = viewer->findChild<QTabWidget*>("pcNavigation");
    auto* search = viewer->findChild<QLineEdit*>("edIndexSearch");
    auto* contents = viewer->findChild<QTreeWidget*>("tvContents");
    // Tab 1 is the index, whose search field should take the focus. The wait allows up to 10000 ms
    // because the focus may move after the click returns.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == search; }, 10000));
    EXPECT_EQ(QApplication::focusWidget(), search);
    // Going back to tab 0 should move the focus to the contents tree.
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == contents; }, 10000));
    EXPECT_EQ(QApplication::focusWidget(), contents);
}

} // namespace
