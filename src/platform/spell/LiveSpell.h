#pragma once

#include <QObject>
#include <QPoint>

class QMenu;
class QPlainTextEdit;
class TSpellChecker;
class TSpellHighlighter;
struct TSpellWord;
class QTextBlock;

// Spelling while typing in one plain-text editor: misspelt words are
// underlined in red, the context menu of such a word offers the suggestions,
// "Ignore All" and "Add to Dictionary", and a word the user has corrected
// before is replaced by that correction as soon as it is ended.
class TLiveSpell : public QObject {
    Q_OBJECT
public:
    TLiveSpell(QPlainTextEdit* AEditor, TSpellChecker* AChecker);

    // The editor's context menu for a point of its viewport, with the
    // spelling entries on top when a misspelt word is there. The caller owns it.
    QMenu* CreateContextMenu(const QPoint& APos);

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void CorrectWordBeforeCursor();
    void AddSpellingActions(QMenu* AMenu, const QTextBlock& ABlock, const TSpellWord& AWord, const QString& AText);
    void ReplaceWord(const QTextBlock& ABlock, const TSpellWord& AWord, const QString& AReplacement);

    QPlainTextEdit* FEditor;
    const QObject* FEditorObject;
    const QObject* FViewportObject;
    TSpellChecker* FChecker;
    TSpellHighlighter* FHighlighter;
};
