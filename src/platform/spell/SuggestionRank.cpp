/*
 * Orders a dictionary's spelling suggestions for a misspelt word. RankSuggestions folds the word
 * and each suggestion to lower case and builds a tuple key for each suggestion. The key's parts
 * come from IsSplit, the used-words set, SwapEditDistance on the consonant skeletons from
 * Consonants and then on the whole words, and LettersNotShared. It then sorts by that key and
 * recases each suggestion with InCaseOf.
 */
#include "platform/spell/SuggestionRank.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <tuple>

namespace {

bool IsVowel(QChar AChar) {
    return QStringView(u"aeiouy").contains(AChar);
}

// What a word sounds like for ranking: its first letter, then its consonants
// with doubled letters once. A misspelling by ear changes the vowels and the
// doubling ("vehical" for "vehicle"), rarely the consonants.
QString Consonants(const QString& AFolded) {
    QString sound;
    for (qsizetype i = 0; i < AFolded.size(); ++i) {
        const QChar letter = AFolded.at(i);
        // The first letter stays even if it is a vowel, and a letter equal to the last one kept is
        // dropped even across a skipped vowel. "vehical" and "vehicle" both give "vhcl", and "bob"
        // gives "b".
        if ((i > 0 && IsVowel(letter)) || (!sound.isEmpty() && sound.back() == letter))
            continue;
        sound += letter;
    }
    return sound;
}

// How many letters one word has that the other lacks, counted both ways.
int LettersNotShared(const QString& AFolded, const QString& BFolded) {
    QHash<QChar, int> count;
    for (const QChar letter : AFolded)
        ++count[letter];
    for (const QChar letter : BFolded)
        --count[letter];
    // For "abc" against "abd" this is 2: c counts +1 and d counts -1.
    int differ = 0;
    for (const int n : std::as_const(count))
        differ += qAbs(n);
    return differ;
}

bool IsSplit(const QString& AWord, const QString& ASuggestion) {
    auto split = [](const QString& AText) { return AText.contains(u' ') || AText.contains(u'-'); };
    return split(ASuggestion) && !split(AWord);
}

}  // namespace

int SwapEditDistance(QStringView A, QStringView B) {
    const qsizetype n = A.size();
    const qsizetype m = B.size();
    // Three rows of the table suffice: a swap looks two rows back.
    QList<int> before(m + 1), previous(m + 1), current(m + 1);
    for (qsizetype j = 0; j <= m; ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j) {
            const int replace = previous[j - 1] + (A[i - 1] == B[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            // Two equal neighbours are no swap, hence the check that they differ. "teh" to "the"
            // costs 1, not 2.
            if (i > 1 && j > 1 && A[i - 1] == B[j - 2] && A[i - 2] == B[j - 1] && A[i - 1] != A[i - 2])
                current[j] = std::min(current[j], before[j - 2] + 1);
        }
        // After both swaps, previous holds the row just computed and current the oldest one, which
        // the next pass overwrites, so the result is in previous[m].
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[m];
}

QString InCaseOf(const QString& AWord, const QString& ASuggestion) {
    if (AWord.isEmpty() || ASuggestion.isEmpty() || !AWord.front().isUpper())
        return ASuggestion;
    if (AWord.size() > 1 && AWord == AWord.toUpper())
        return ASuggestion.toUpper();
    return ASuggestion.front().toUpper() + ASuggestion.mid(1);
}

QStringList RankSuggestions(const QString& AWord, const QStringList& ASuggestions, const QSet<QString>& AUsedWords) {
    const QString word = AWord.toLower();
    const QString sound = Consonants(word);
    using TRank = std::tuple<bool, bool, int, int, int, qsizetype>;
    QList<std::pair<TRank, QString>> ranked;
    for (qsizetype i = 0; i < ASuggestions.size(); ++i) {
        const QString suggestion = ASuggestions.at(i).toLower();
        ranked.append({{IsSplit(word, suggestion), !AUsedWords.contains(suggestion),
                        SwapEditDistance(sound, Consonants(suggestion)), SwapEditDistance(word, suggestion),
                        LettersNotShared(word, suggestion), i},
                       InCaseOf(AWord, ASuggestions.at(i))});
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const auto& A, const auto& B) { return A.first < B.first; });
    QStringList suggestions;
    // Recasing can make two suggestions equal, such as "us" and "US" both becoming "US" for an
    // all-capitals word; only the better ranked one is kept.
    for (const auto& [rank, suggestion] : ranked)
        if (!suggestions.contains(suggestion))
            suggestions.append(suggestion);
    return suggestions;
}
