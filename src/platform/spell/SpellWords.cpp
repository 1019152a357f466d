/*
 * Splits text into words for spell checking. WordsOf scans for runs of word characters, and a run
 * goes on through an apostrophe between letters or a dot or comma between digits. WordAt,
 * IsCheckable and SelectWord work on the positions it returns.
 */
#include "platform/spell/SpellWords.h"

#include <QTextDocument>

namespace {

bool IsApostrophe(QChar AChar) { return AChar == u'\'' || AChar == u'\u2019'; }

// Whether the character at AIndex (an apostrophe, dot or comma) joins its two neighbours into one word.
bool Joins(QStringView AText, qsizetype AIndex) {
    // A joiner at either end of the text lacks a neighbour, so it ends the word: in "don'" the
    // last apostrophe is left out.
    if (AIndex == 0 || AIndex + 1 >= AText.size())
        return false;
    const QChar before = AText[AIndex - 1];
    const QChar after = AText[AIndex + 1];
    const QChar joiner = AText[AIndex];
    if (IsApostrophe(joiner))
        return before.isLetter() && after.isLetter();
    if (joiner == u'.' || joiner == u',')
        return before.isDigit() && after.isDigit();
    return false;
}

bool InWord(QStringView AText, qsizetype AIndex) { return IsWordChar(AText[AIndex]) || Joins(AText, AIndex); }

} // namespace

bool IsWordChar(QChar AChar) { return AChar.isLetterOrNumber() || AChar.isMark(); }

QList<TSpellWord> WordsOf(QStringView AText) {
    QList<TSpellWord> words;
    qsizetype i = 0;
    while (i < AText.size()) {
        if (!IsWordChar(AText[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        // A word starts only on a word character, so a leading apostrophe as in "'tis" is skipped.
        // In "3.5," the dot joins two digits but the final comma has no digit after it, giving one
        // word of length 3.
        while (i < AText.size() && InWord(AText, i))
            ++i;
        words.append({start, i - start});
    }
    return words;
}

TSpellWord WordAt(QStringView AText, qsizetype APosition) {
    for (const TSpellWord& word : WordsOf(AText)) {
        if (word.Start > APosition)
            break;
        // Position equal to End() also matches, so a caret just after the last letter finds the
        // word.
        if (APosition <= word.End())
            return word;
    }
    return {APosition, 0};
}

bool IsCheckable(QStringView AWord) {
    if (AWord.size() < 2)
        return false;
    bool hasLower = false;
    for (const QChar c : AWord) {
        if (c.isDigit())
            return false;
        hasLower = hasLower || c.isLower();
    }
    return hasLower;
}

QTextCursor SelectWord(QTextDocument* ADocument, const TSpellWord& AWord) {
    QTextCursor cursor(ADocument);
    cursor.setPosition(int(AWord.Start));
    cursor.setPosition(int(AWord.End()), QTextCursor::KeepAnchor);
    return cursor;
}
