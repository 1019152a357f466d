/*
 * Checks the word rules and the spell checker on arbitrary text, aborting when a rule breaks. The
 * words from WordsOf must be in order, must not overlap, must not be empty and must lie inside the
 * text, and WordAt at a word's middle must give that same word. Misspellings must lie inside the
 * text.
 */
#include "platform/spell/SpellChecker.h"
#include "platform/spell/SpellWords.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// One checker on the installed dictionary for the whole run.
TSpellChecker& Checker() {
    static QTemporaryDir folder;
    static TSpellChecker checker;
    static const bool configured = [] {
        TSpellSettings settings;
        settings.ConfigFile = folder.filePath(QStringLiteral("spell.cfg"));
        settings.ConfigID = QStringLiteral("fuzz");
        settings.DictionaryFolder = folder.path();
        settings.LearningFile = folder.filePath(QStringLiteral("fuzz_sp.adl"));
        checker.Configure(settings);
        return true;
    }();
    (void)configured;
    return checker;
}

} // namespace

// The input is taken as UTF-16, so that lone surrogates and marks reach the word rules.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An odd last byte is dropped, since size / 2 counts whole UTF-16 units.
    const QString text(reinterpret_cast<const QChar*>(data), static_cast<qsizetype>(size / 2));
    qsizetype end = 0;
    for (const TSpellWord& word : WordsOf(text)) {
        if (word.Start < end || word.Length <= 0 || word.End() > text.size())
            std::abort();
        end = word.End();
        const TSpellWord at = WordAt(text, word.Start + word.Length / 2);
        if (!(at == word))
            std::abort();
    }
    for (const TSpellWord& word : Checker().Misspellings(text))
        if (word.Start < 0 || word.End() > text.size())
            std::abort();
    return 0;
}
