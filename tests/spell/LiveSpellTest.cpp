/*
 * Tests live spelling in a shown plain-text editor. SetUp attaches a TLiveSpell to the editor with
 * alice's checker. Each test then changes the text, types keys, or opens the context menu of the
 * TLiveSpell found as the editor's child. Underlined reads the red wave underlines back from each
 * block's layout, so the checks see what is drawn rather than what the checker answers. The editor
 * and the test share one checker, so calls made straight on it, such as IgnoreAll or Configure,
 * are expected to show in the underlines.
 */
#include "SpellFixture.h"

#include "platform/spell/LiveSpell.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// A shown editor with live spelling for user alice.
class LiveSpellTest : public SpellTest {
protected:
    void SetUp() override {
        Checker = CheckerFor(QStringLiteral("alice"));
        // The TLiveSpell is created with the editor as its parent, and the tests later reach it
        // with findChild, so it has to stay a child of the editor.
        new TLiveSpell(&Editor, Checker.get());
        Editor.resize(400, 200);
        Editor.show();
        // An ASSERT in SetUp stops the test before its body runs when the window never gets
        // exposed, because layouts and cursor rectangles are then not there to check.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor));
    }

    // The underlined stretches of all blocks, as "word@position".
    QStringList Underlined() const {
        QStringList found;
        // The position is the block's start plus the range's offset within it. For example, in "to
        // 316.193 wiht DUI", which starts at 16, "wiht" sits at offset 11 and is reported as 27.
        for (QTextBlock block = Editor.document()->begin(); block.isValid(); block = block.next())
            for (const QTextLayout::FormatRange& range : block.layout()->formats())
                if (range.format.underlineStyle() == QTextCharFormat::WaveUnderline &&
                    range.format.underlineColor() == Qt::red)
                    found << QStringLiteral("%1@%2")
                                 .arg(block.text().mid(range.start, range.length))
                                 .arg(block.position() + range.start);
        return found;
    }

    // The point of the viewport where the character at APosition is drawn.
    QPoint PointAt(int APosition) const {
        // The cursor rectangle is thin and lies at the left edge of the character, so callers pass
        // a position inside a word, not at its edge.
        QTextCursor cursor(Editor.document());
        cursor.setPosition(APosition);
        return Editor.cursorRect(cursor).center();
    }

    QStringList MenuTexts(QMenu& AMenu) const {
        QStringList texts;
        // A separator becomes "-" so that a test can check how the entries are grouped.
        for (const QAction* action : AMenu.actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    }

    QAction* MenuAction(QMenu& AMenu, const QString& AText) const {
        for (QAction* action : AMenu.actions())
            if (action->text() == AText)
                return action;
        // ADD_FAILURE records the failure but lets the test go on, so a missing entry shows up as
        // a named failure.
        ADD_FAILURE() << "no menu entry " << AText.toStdString();
        return nullptr;
    }

    std::unique_ptr<TSpellChecker> Checker;
    QPlainTextEdit Editor;
};

TEST_F(LiveSpellTest, UnderlinesMisspeltWordsAsTheTextChanges) {
    Editor.setPlainText(QStringLiteral("The suspct fled\nto 316.193 wiht DUI"));
    // The statute number and the all-caps "DUI" are not flagged.
    EXPECT_EQ(Underlined(), (QStringList{"suspct@4", "wiht@27"}));
    Editor.moveCursor(QTextCursor::End);
    // " anf" is typed after the 35 characters of text, so the new word starts at 36.
    QTest::keyClicks(&Editor, " anf");
    EXPECT_EQ(Underlined(), (QStringList{"suspct@4", "wiht@27", "anf@36"}));
    // Only the checker changes here, not the text, yet the underline is expected to disappear.
    Checker->IgnoreAll(QStringLiteral("suspct"));
    EXPECT_EQ(Underlined(), (QStringList{"wiht@27", "anf@36"}));
}

TEST_F(LiveSpellTest, TheContextMenuOffersSuggestionsIgnoreAndAdd) {
    Editor.setPlainText(QStringLiteral("The suspct fled wiht Brevardia"));
    {
        // The caller owns the menu that CreateContextMenu returns, and it is deleted at the end of
        // this block. Position 6 lies inside "suspct", which runs from 4 to 9.
        const std::unique_ptr<QMenu> menu(Editor.findChild<TLiveSpell*>()->CreateContextMenu(PointAt(6)));
        const QStringList texts = MenuTexts(*menu);
        ASSERT_GE(texts.size(), 4);
        EXPECT_TRUE(texts.contains("suspect"));
        // The expected layout is: suggestions, "-", Ignore All, Add to Dictionary, "-", then the
        // editor's own entries.
        const qsizetype ignore = texts.indexOf("Ignore All");
        EXPECT_EQ(texts.value(ignore - 1), "-");
        EXPECT_EQ(texts.value(ignore + 1), "Add to Dictionary");
        EXPECT_EQ(texts.value(ignore + 2), "-");
        EXPECT_GT(texts.size(), ignore + 3) << "the editor's own entries follow";
        MenuAction(*menu, "suspect")->trigger();
    }
    EXPECT_EQ(Editor.toPlainText(), "The suspect fled wiht Brevardia");
    EXPECT_EQ(Checker->LearnedCorrection(QStringLiteral("suspct")), "suspect");
    {
        // After the correction, "Brevardia" runs from 22 to 30, and "wiht" starts at 17.
        const std::unique_ptr<QMenu> menu(Editor.findChild<TLiveSpell*>()->CreateContextMenu(PointAt(25)));
        MenuAction(*menu, "Add to Dictionary")->trigger();
    }
    EXPECT_EQ(Read(QStringLiteral("alice.adu")), "Brevardia\n");
    EXPECT_EQ(Underlined(), QStringList{"wiht@17"});
    {
        const std::unique_ptr<QMenu> menu(Editor.findChild<TLiveSpell*>()->CreateContextMenu(PointAt(1)));
        EXPECT_FALSE(MenuTexts(*menu).contains("Ignore All")) << "a correct word has no spelling entries";
    }
    Editor.setReadOnly(true);
    const std::unique_ptr<QMenu> menu(Editor.findChild<TLiveSpell*>()->CreateContextMenu(PointAt(18)));
    EXPECT_FALSE(MenuTexts(*menu).contains("Ignore All")) << "a read-only text cannot be corrected";
}

TEST_F(LiveSpellTest, ALearnedTypoIsCorrectedWhenTheWordEnds) {
    Checker->Learn(QStringLiteral("teh"), QStringLiteral("the"));
    Checker->Learn(QStringLiteral("Teh"), QStringLiteral("The"));
    // A word is corrected once it ends at the following space. The separately learned "Teh" keeps
    // its capital.
    QTest::keyClicks(&Editor, "Teh man saw teh car teh");
    EXPECT_EQ(Editor.toPlainText(), "The man saw the car teh") << "the last word has not ended yet";
    QTest::keyClick(&Editor, Qt::Key_Return);
    EXPECT_EQ(Editor.toPlainText(), "The man saw the car the\n");
    // Typing inside a word, or an apostrophe, does not end it.
    Checker->Learn(QStringLiteral("dont"), QStringLiteral("do not"));
    QTest::keyClicks(&Editor, "dont'");
    EXPECT_EQ(Editor.toPlainText(), "The man saw the car the\ndont'");
}

TEST_F(LiveSpellTest, WithoutADictionaryNothingIsUnderlined) {
    // Klingon.adm is not installed, so the reconfigured checker has no dictionary.
    Folder.write(QStringLiteral("spell.cfg"), "[alice]\nMainDictionary=Klingon.adm\n");
    Checker->Configure(SettingsFor(QStringLiteral("alice")));
    Editor.setPlainText(QStringLiteral("The suspct fled"));
    EXPECT_TRUE(Underlined().isEmpty());
    Editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&Editor, " agian");
    // No learned correction or underline is applied while the dictionary is missing.
    EXPECT_EQ(Editor.toPlainText(), "The suspct fled agian");
    EXPECT_TRUE(Underlined().isEmpty());
}

} // namespace
