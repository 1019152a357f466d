/*
 * Adds spelling to one plain-text editor through three hooks: an event filter on the editor, an
 * event filter on its viewport, and a syntax highlighter on its document. A key press that ends a
 * word can replace the word just typed with a learned correction. A context-menu request on the
 * viewport shows the editor's standard menu, plus spelling actions for the word under the pointer.
 * The checker's Changed signal re-runs the highlighter over the whole document, so ignoring or
 * adding a word updates the underlines at once.
 */
#include "platform/spell/LiveSpell.h"

#include "platform/spell/SpellChecker.h"
#include "platform/ui/ApplicationErrors.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>

// Underlines the misspelt words of each block as the document lays it out.
class TSpellHighlighter : public QSyntaxHighlighter {
public:
    TSpellHighlighter(QTextDocument* ADocument, const TSpellChecker* AChecker)
        : QSyntaxHighlighter(ADocument), FChecker(AChecker) {
        // Every misspelt word shares this one red wavy underline.
        FFormat.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        FFormat.setUnderlineColor(Qt::red);
    }

protected:
    void highlightBlock(const QString& AText) override {
        // Misspellings gives offsets within this block's text, which is the range setFormat takes;
        // rehighlight calls this for every block again.
        for (const TSpellWord& word : FChecker->Misspellings(AText))
            setFormat(int(word.Start), int(word.Length), FFormat);
    }

private:
    const TSpellChecker* FChecker;
    QTextCharFormat FFormat;
};

namespace {

// A typed character that ends a word; an apostrophe may still be inside one.
bool EndsWord(const QString& ATyped) {
    // Only single-character texts count, so keys without text, such as arrows and modifiers, never
    // trigger a correction. Straight and typographic apostrophes keep words like "don't" whole.
    return ATyped.size() == 1 && !IsWordChar(ATyped[0]) && ATyped[0] != u'\'' && ATyped[0] != u'\u2019';
}

} // namespace

// Parented to the editor, so this object is destroyed along with it.
TLiveSpell::TLiveSpell(QPlainTextEdit* AEditor, TSpellChecker* AChecker)
    : QObject(AEditor), FEditor(AEditor), FEditorObject(AEditor), FViewportObject(AEditor->viewport()),
      FChecker(AChecker),
      FHighlighter(new TSpellHighlighter(AEditor->document(), AChecker)) {
    // Ignoring, adding or reconfiguring can turn wrong words right, so the whole document is
    // highlighted again.
    connect(FChecker, &TSpellChecker::Changed, FHighlighter, &QSyntaxHighlighter::rehighlight);
    FEditor->installEventFilter(this);
    // Key presses arrive at the editor, but context-menu events arrive at its viewport, so both
    // need the filter.
    FEditor->viewport()->installEventFilter(this);
}

bool TLiveSpell::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Compared as plain objects: events still arrive while the editor is being destroyed.
    if (AWatched == FEditorObject && AEvent->type() == QEvent::KeyPress &&
        EndsWord(static_cast<QKeyEvent*>(AEvent)->text())) {
        // The filter runs before the editor handles the key, so the word is corrected first. The
        // key is passed on below, so the ending character is then inserted after the correction.
        CorrectWordBeforeCursor();
    } else if (AWatched == FViewportObject && AEvent->type() == QEvent::ContextMenu) {
        const auto* event = static_cast<QContextMenuEvent*>(AEvent);
        // The menu is deleted when exec returns; returning true keeps the editor from showing its
        // own menu as well.
        const std::unique_ptr<QMenu> menu(CreateContextMenu(event->pos()));
        menu->exec(event->globalPos());
        return true;
    }
    return QObject::eventFilter(AWatched, AEvent);
}

void TLiveSpell::CorrectWordBeforeCursor() {
    const QTextCursor cursor = FEditor->textCursor();
    // A selection would be overwritten by the typed key, and a read-only editor must not change.
    if (FEditor->isReadOnly() || cursor.hasSelection())
        return;
    const QTextBlock block = cursor.block();
    const TSpellWord word = WordAt(block.text(), cursor.positionInBlock());
    // Acts only when the cursor sits right after the word: in "teh|" the word ends at the cursor,
    // while "te|h" is left alone.
    if (word.Length == 0 || word.End() != cursor.positionInBlock())
        return;
    const QString text = block.text().mid(word.Start, word.Length);
    const QString correction = FChecker->LearnedCorrection(text);
    // A word with a learned correction that has since been added or ignored is kept as typed.
    if (!correction.isEmpty() && !FChecker->IsCorrect(text))
        ReplaceWord(block, word, correction);
}

QMenu* TLiveSpell::CreateContextMenu(const QPoint& APos) {
    QMenu* menu = FEditor->createStandardContextMenu(APos);
    const QTextCursor cursor = FEditor->cursorForPosition(APos);
    const QTextBlock block = cursor.block();
    const TSpellWord word = WordAt(block.text(), cursor.positionInBlock());
    const QString text = block.text().mid(word.Start, word.Length);
    // The word under the pointer may be empty or uncheckable, in which case only the standard menu
    // is shown.
    if (!FEditor->isReadOnly() && IsCheckable(text) && !FChecker->IsCorrect(text))
        AddSpellingActions(menu, block, word, text);
    return menu;
}

void TLiveSpell::AddSpellingActions(QMenu* AMenu, const QTextBlock& ABlock, const TSpellWord& AWord,
                                    const QString& AText) {
    // value(0) yields null for a menu without actions, and inserting before null appends, so the
    // spelling entries end up on top either way.
    QAction* standardFirst = AMenu->actions().value(0);
    const QStringList suggestions = FChecker->Suggestions(AText);
    for (const QString& suggestion : suggestions) {
        QAction* action = new QAction(suggestion, AMenu);
        connect(action, &QAction::triggered, this, [this, ABlock, AWord, AText, suggestion] {
            // Replaces the word first, then learns the choice, so the same slip is corrected while
            // typing and suggested first next time.
            ReplaceWord(ABlock, AWord, suggestion);
            FChecker->Learn(AText, suggestion);
        });
        AMenu->insertAction(standardFirst, action);
    }
    if (suggestions.isEmpty()) {
        QAction* none = new QAction(QStringLiteral("(no suggestions)"), AMenu);
        none->setEnabled(false);
        AMenu->insertAction(standardFirst, none);
    }
    AMenu->insertSeparator(standardFirst);
    QAction* ignoreAll = new QAction(QStringLiteral("Ignore All"), AMenu);
    connect(ignoreAll, &QAction::triggered, this, [this, AText] { FChecker->IgnoreAll(AText); });
    QAction* add = new QAction(QStringLiteral("Add to Dictionary"), AMenu);
    connect(add, &QAction::triggered, this,
            [this, AText] { RunGuarded([this, AText] { FChecker->AddWord(AText); }); });
    AMenu->insertActions(standardFirst, {ignoreAll, add});
    AMenu->insertSeparator(standardFirst);
}

void TLiveSpell::ReplaceWord(const QTextBlock& ABlock, const TSpellWord& AWord, const QString& AReplacement) {
    // Block positions are document offsets and word offsets are relative to the block: for a block
    // at 120 and a word at 4, the replaced range starts at 124.
    SelectWord(FEditor->document(), {ABlock.position() + AWord.Start, AWord.Length}).insertText(AReplacement);
}
