#pragma once

#include <QList>
#include <QStringView>
#include <QTextCursor>

class QTextDocument;

// One word of a text: where it starts and how long it is, in UTF-16 units.
struct TSpellWord {
    qsizetype Start = 0;
    qsizetype Length = 0;

    qsizetype End() const { return Start + Length; }
    bool operator==(const TSpellWord&) const = default;
};

// The words of a text in order. A word is a run of letters and digits; an
// apostrophe joins letters ("don't"), and a dot or comma joins digits, so that
// a statute number such as "316.193" stays one word.
QList<TSpellWord> WordsOf(QStringView AText);
// The word that contains APosition or ends right at it; an empty word when none does.
TSpellWord WordAt(QStringView AText, qsizetype APosition);
// Whether a word is worth looking up: words with digits (numbers, statute
// numbers, "12th"), words in capitals (abbreviations) and single letters are not.
bool IsCheckable(QStringView AWord);
// Whether a character can be part of a word.
bool IsWordChar(QChar AChar);
// A cursor that selects a word given by its positions in the document.
QTextCursor SelectWord(QTextDocument* ADocument, const TSpellWord& AWord);
