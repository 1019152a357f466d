#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

// How many single-letter edits turn one word into the other, where an edit
// inserts, deletes or replaces a letter or swaps two neighbouring letters (a
// swap counts once, not as two replacements).
int SwapEditDistance(QStringView A, QStringView B);

// A suggestion written in the letter case of the misspelt word: "THE" for
// "TEH", "The" for "Teh"; a word in small letters leaves it as it is.
QString InCaseOf(const QString& AWord, const QString& ASuggestion);

// The dictionary's suggestions for a misspelt word in the order a user
// expects, in the word's letter case and without repeats: words from
// AUsedWords (in small letters) first, suggestions split into two words last;
// within each, the words that sound nearest first (the fewest edits between
// their consonants), then the fewest edits between their letters, then the
// fewest letters not shared; a tie keeps the dictionary's order.
QStringList RankSuggestions(const QString& AWord, const QStringList& ASuggestions, const QSet<QString>& AUsedWords);
