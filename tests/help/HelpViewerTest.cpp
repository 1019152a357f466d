#include "HelpFixture.h"
#include "platform/help/HelpViewer.h"
#include "platform/help/HtmlHelp.h"

#include <QAction>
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
        auto* viewer = qobject_cast<THelpViewer*>(HtmlHelp(nullptr, BuiltHelpFile(), ACommand, 0));
        EXPECT_NE(viewer, nullptr);
        if (viewer) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer));
        }
        return viewer;
    }
    static QTextBrowser* Page(THelpViewer* AViewer) { return AViewer->findChild<QTextBrowser*>("hbPage"); }

    // Clicks the link whose text is ALinkText on the page shown, as the user would.
    static void ClickLink(QTextBrowser* APage, const QString& ALinkText) {
        const QTextCursor found = APage->document()->find(ALinkText);
        ASSERT_FALSE(found.isNull()) << ALinkText.toStdString();
        QTextCursor inside(APage->document());
        inside.setPosition(found.selectionStart() + 1);
        const QPoint at = APage->cursorRect(inside).center();
        QTest::mouseClick(APage->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(HelpViewer, ShowsTheContentsAndTheFirstPage) {
    THelpViewer* viewer = Open(hhDisplayToc);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), "Charge Configuration Help");
    auto* contents = viewer->findChild<QTreeWidget*>("tvContents");
    EXPECT_EQ(viewer->findChild<QTabWidget*>("pcNavigation")->currentWidget(), contents);
    QStringList titles;
    for (int i = 0; i < contents->topLevelItemCount(); ++i)
        titles << contents->topLevelItem(i)->text(0);
    EXPECT_EQ(titles, (QStringList{"Charge Configuration", "Logging in and passwords", "The Charge List window",
                                   "Viewing and editing a charge", "Changing bond amounts", "Reports"}));
    EXPECT_EQ(contents->topLevelItem(2)->childCount(), 3);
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
    EXPECT_EQ(contents->currentItem()->text(0), "Logging in and passwords");

    auto* back = viewer->findChild<QAction*>("actBack");
    auto* forward = viewer->findChild<QAction*>("actForward");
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
    QTest::keyClicks(search, "SPEL");
    ASSERT_NE(index->currentItem(), nullptr);
    EXPECT_EQ(index->currentItem()->text(), "spell check");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(Page(viewer)->source(), QUrl("chm:/html/spelling.htm"));
}

TEST_F(HelpViewer, OneWindowPerFileIsReused) {
    THelpViewer* first = Open(hhDisplayTopic);
    ASSERT_NE(first, nullptr);
    first->ShowPage("html/bond.htm");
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

} // namespace
