/*
 * Collects the distinct words of every charge's description and arrest template into one set. Both
 * columns are read by one read-only statement and each text is split by the spell module's word
 * finder.
 */
#include "charges/utChargeTextWords.h"

#include "platform/dac/MSQuery.h"
#include "platform/spell/SpellWords.h"

QSet<QString> ReadChargeTextWords(TMSConnection& AConnection) {
    TMSQuery query;
    query.SetConnection(&AConnection);
    query.SetReadOnly(true);
    query.SetSQL(QStringLiteral("SELECT FSDESC, CHARGE_TEMPLATE_ARREST FROM FSS_AFIS"));
    query.Open();
    QSet<QString> words;
    for (; !query.Eof(); query.Next())
        for (int field = 0; field < 2; ++field) {
            // The text is lowered before it is split, so each word's start and length index into
            // this same string.
            const QString text = query.Fields(field)->AsString().toLower();
            for (const TSpellWord& word : WordsOf(text))
                words.insert(text.mid(word.Start, word.Length));
        }
    return words;
}
