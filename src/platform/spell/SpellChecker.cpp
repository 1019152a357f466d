/*
 * Finds and loads the spelling dictionaries, and answers spelling questions. Configure reads the
 * user's INI section and builds the custom dictionary path from the identity. It then looks for
 * the main dictionary's .aff/.dic pair along a search path and rebuilds the Hunspell object only
 * when the file stamps differ from those last loaded. Words are converted to the dictionary's own
 * encoding before each lookup; a word that cannot be converted counts as correct. Ignored words
 * live only in memory, while added words and learned corrections are appended to files. Every
 * change that can turn a wrong word right emits Changed.
 */
#include "platform/spell/SpellChecker.h"

#include "platform/core/Errors.h"
#include "platform/spell/SuggestionRank.h"

#include <hunspell.hxx>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// The placeholder in the custom dictionary name; it is replaced case-insensitively by the escaped
// identity.
const QString kConfigID = QStringLiteral("%ConfigID%");

// The Hunspell name of a main dictionary: the known names map to installed
// dictionaries, any other "Name.ext" is looked for as Name.aff and Name.dic.
QString HunspellName(const QString& AMainDictionary) {
    // completeBaseName drops only the last suffix: "American.adm" gives "American", which maps to
    // "en_US".
    const QString base = QFileInfo(AMainDictionary).completeBaseName();
    if (base.compare(QLatin1String("American"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("en_US");
    if (base.compare(QLatin1String("British"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("en_GB");
    return base;
}

// The folders searched for a main dictionary: the site's first, then the system's.
QStringList DictionarySearchPath(const QString& ASiteFolder) {
    QStringList folders{ASiteFolder};
    // DICPATH is colon-separated; empty entries, including those from a leading or doubled colon,
    // are skipped.
    folders += qEnvironmentVariable("DICPATH").split(u':', Qt::SkipEmptyParts);
    folders += {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell/dicts"),
                QStringLiteral("/usr/share/myspell")};
    return folders;
}

// The path of a dictionary without its ".aff"/".dic" ending; empty when not found.
QString FindDictionary(const QString& AName, const QStringList& AFolders) {
    // The first folder holding both files wins, so a copy in the site folder overrides a system
    // one.
    for (const QString& folder : AFolders) {
        const QString base = QDir(folder).filePath(AName);
        if (QFileInfo::exists(base + QLatin1String(".aff")) && QFileInfo::exists(base + QLatin1String(".dic")))
            return base;
    }
    return {};
}

QStringList ReadLines(const QString& AFile) {
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // A missing or unreadable file gives an empty list, the same as an empty file; blank lines are
    // dropped.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Appends one line; appending keeps what other workstations wrote in the meantime.
bool AppendLine(const QString& AFile, const QString& ALine, QString& AError) {
    QFile file(AFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text) ||
        file.write((ALine + u'\n').toUtf8()) < 0 || !file.flush()) {
        AError = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// Works byte by byte on the UTF-8 form: "o'b" becomes "o%27b", and a leading dot is escaped, so
// ".x" becomes "%2Ex". A non-ASCII letter becomes one "%XX" per byte.
QString SafeFileNamePart(const QString& AName) {
    QString safe;
    const QByteArray bytes = AName.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || (c == '.' && i > 0);
        if (plain)
            safe += QLatin1Char(c);
        else
            safe += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return safe;
}

TFileStamp TFileStamp::Of(const QString& APath) {
    const QFileInfo info(APath);
    // A missing file keeps only its path, so a file that appears later compares unequal and forces
    // a reload.
    if (!info.exists())
        return {APath};
    return {APath, true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

TSpellChecker::TSpellChecker(QObject* AParent) : QObject(AParent) {}

TSpellChecker::~TSpellChecker() = default;

void TSpellChecker::Configure(const TSpellSettings& ASettings) {
    // Ignored words and learned corrections are dropped here and rebuilt from the learning file
    // below, so ignored words do not survive reconfiguration.
    FSettings = ASettings;
    FIgnored.clear();
    FLearned.clear();
    QString mainDictionary;
    QString customDictionary;
    ReadUserConfiguration(mainDictionary, customDictionary);
    // The custom file must be known before DictionaryFiles, because its stamp is part of the
    // comparison.
    FCustomDictionaryFile = QDir(FSettings.DictionaryFolder)
                                .filePath(customDictionary.replace(kConfigID, SafeFileNamePart(FSettings.ConfigID),
                                                                   Qt::CaseInsensitive));
    const QString base =
        FindDictionary(HunspellName(mainDictionary), DictionarySearchPath(FSettings.DictionaryFolder));
    // The files are noted before they are read, so that a change while reading shows next time.
    const QList<TFileStamp> files = DictionaryFiles(base);
    // Without a main dictionary the file list is empty. That differs from a loaded list, and with
    // no Hunspell it also reaches LoadDictionaries, so the checker becomes unavailable with a
    // reason either way.
    if (!FHunspell || files != FLoadedFrom)
        LoadDictionaries(mainDictionary, base, files);
    LoadLearningFile();
    emit Changed();
}

QList<TFileStamp> TSpellChecker::DictionaryFiles(const QString& AMainDictionaryBase) const {
    if (AMainDictionaryBase.isEmpty())
        return {};
    return {TFileStamp::Of(AMainDictionaryBase + QLatin1String(".aff")),
            TFileStamp::Of(AMainDictionaryBase + QLatin1String(".dic")),
            TFileStamp::Of(FCustomDictionaryFile)};
}

void TSpellChecker::LoadDictionaries(const QString& AName, const QString& ABase,
                                     const QList<TFileStamp>& AFiles) {
    // Everything is cleared first, so any early return leaves the checker unavailable rather than
    // half-loaded.
    FHunspell.reset();
    FLoadedFrom.clear();
    FUnavailableReason.clear();
    if (ABase.isEmpty()) {
        const QString hunspellName = HunspellName(AName);
        FUnavailableReason =
            QStringLiteral(
                "The spelling dictionary \"%1\" cannot be found, so spelling is not checked.\n"
                "Install the Hunspell dictionary %2 (%2.aff and %2.dic) on this computer "
                "or copy it into \"%3\".")
                .arg(AName, hunspellName, QDir::toNativeSeparators(FSettings.DictionaryFolder));
        return;
    }
    // The stamps are recorded as taken before reading, not after, so a file changed during loading
    // differs next time.
    FLoadedFrom = AFiles;
    LoadMainDictionary(ABase);
    LoadCustomDictionary();
}

void TSpellChecker::ReadUserConfiguration(QString& AMainDictionary, QString& ACustomDictionary) const {
    QSettings config(FSettings.ConfigFile, QSettings::IniFormat);
    // One section per escaped identity, so odd user names cannot collide or break the INI keys.
    config.beginGroup(SafeFileNamePart(FSettings.ConfigID));
    if (!config.contains(QStringLiteral("MainDictionary"))) {
        // A new user starts from the defaults and keeps them from now on.
        config.setValue(QStringLiteral("MainDictionary"), FSettings.DefaultMainDictionary);
        config.setValue(QStringLiteral("CustomDictionary"), FSettings.DefaultCustomDictionary);
    }
    AMainDictionary = config.value(QStringLiteral("MainDictionary")).toString();
    // A section holding MainDictionary but no CustomDictionary falls back to the default pattern
    // without writing it.
    ACustomDictionary = config.value(QStringLiteral("CustomDictionary"), FSettings.DefaultCustomDictionary).toString();
}

void TSpellChecker::LoadMainDictionary(const QString& ABase) {
    // encodeName turns the paths into the local file system's byte form for Hunspell's C-string
    // constructor.
    FHunspell = std::make_unique<Hunspell>(QFile::encodeName(ABase + QLatin1String(".aff")).constData(),
                                           QFile::encodeName(ABase + QLatin1String(".dic")).constData());
    // The encoding the dictionary declares; a name Qt does not know falls back to UTF-8.
    FEncoding = QStringConverter::encodingForName(FHunspell->get_dict_encoding().c_str())
                    .value_or(QStringConverter::Utf8);
}

void TSpellChecker::LoadCustomDictionary() {
    if (!FHunspell)
        return;
    for (const QString& line : ReadLines(FCustomDictionaryFile)) {
        bool ok = false;
        const std::string word = Encode(line.trimmed(), ok);
        // Lines are trimmed; empty lines and words the dictionary's encoding cannot express are
        // skipped.
        if (ok && !word.empty())
            FHunspell->add(word);
    }
}

void TSpellChecker::LoadLearningFile() {
    // Later lines win, so a changed mind is simply appended.
    for (const QString& line : ReadLines(FSettings.LearningFile)) {
        const qsizetype tab = line.indexOf(u'\t');
        // A tab at position 0 would give an empty misspelt word, and lines without a tab are
        // skipped.
        if (tab > 0)
            FLearned.insert(line.left(tab), line.mid(tab + 1).trimmed());
    }
}

std::string TSpellChecker::Encode(const QString& AWord, bool& AOk) const {
    // A fresh encoder per word keeps no state between words; hasError reports characters the
    // encoding lacks.
    QStringEncoder encoder(FEncoding);
    const QByteArray bytes = encoder.encode(AWord);
    AOk = !encoder.hasError();
    return bytes.toStdString();
}

QString TSpellChecker::Decode(const std::string& AWord) const {
    QStringDecoder decoder(FEncoding);
    return decoder.decode(QByteArrayView(AWord.data(), qsizetype(AWord.size())));
}

bool TSpellChecker::IsCorrect(const QString& AWord) const {
    // Ignored words are accepted before the dictionary is asked, and without a dictionary every
    // word is accepted.
    if (!FHunspell || FIgnored.contains(AWord))
        return true;
    bool ok = false;
    const std::string word = Encode(AWord, ok);
    // A word the dictionary cannot even spell is not the user's mistake.
    return !ok || FHunspell->spell(word);
}

QList<TSpellWord> TSpellChecker::Misspellings(QStringView AText) const {
    QList<TSpellWord> wrong;
    if (!FHunspell)
        return wrong;
    for (const TSpellWord& word : WordsOf(AText)) {
        // Word offsets are relative to AText and are returned unchanged, so callers add their own
        // base.
        const QStringView text = AText.mid(word.Start, word.Length);
        if (IsCheckable(text) && !IsCorrect(text.toString()))
            wrong.append(word);
    }
    return wrong;
}

QStringList TSpellChecker::Suggestions(const QString& AWord) const {
    QStringList suggestions;
    // The learned correction is listed first even without a dictionary, and it is not repeated
    // below.
    if (const QString learned = LearnedCorrection(AWord); !learned.isEmpty())
        suggestions.append(learned);
    if (!FHunspell)
        return suggestions;
    bool ok = false;
    const std::string word = Encode(AWord, ok);
    if (!ok)
        return suggestions;
    QStringList offered;
    // Hunspell's suggestions come in the dictionary's encoding and are decoded before ranking.
    for (const std::string& suggestion : FHunspell->suggest(word))
        offered.append(Decode(suggestion));
    for (const QString& text : RankSuggestions(AWord, offered, UsedWords()))
        if (!suggestions.contains(text))
            suggestions.append(text);
    return suggestions;
}

void TSpellChecker::SetUsedWordsSource(std::function<QSet<QString>()> ASource) {
    FUsedWordsSource = std::move(ASource);
    // Dropping the cache makes the next ranking ask the new source.
    FUsedWords.reset();
}

const QSet<QString>& TSpellChecker::UsedWords() const {
    if (!FUsedWords) {
        // Kept only once read whole: a source that fails is asked again next time.
        QSet<QString> words;
        if (FUsedWordsSource)
            for (const QString& word : FUsedWordsSource())
                words.insert(word.toLower());
        FUsedWords = std::move(words);
    }
    return *FUsedWords;
}

void TSpellChecker::IgnoreAll(const QString& AWord) {
    FIgnored.insert(AWord);
    emit Changed();
}

void TSpellChecker::AddWord(const QString& AWord) {
    QString error;
    // The file is written first, so a failure throws before the word is accepted in memory.
    if (!AppendLine(FCustomDictionaryFile, AWord, error))
        throw Exception(QStringLiteral("\"%1\" could not be added to the dictionary \"%2\": %3")
                            .arg(AWord, QDir::toNativeSeparators(FCustomDictionaryFile), error));
    if (FHunspell) {
        bool ok = false;
        const std::string word = Encode(AWord, ok);
        // A word that cannot be encoded is already accepted by IsCorrect, so it needs no entry in
        // Hunspell.
        if (ok)
            FHunspell->add(word);
    }
    emit Changed();
}

void TSpellChecker::Learn(const QString& AMisspelt, const QString& ACorrection) {
    // Repeating the mapping already known is skipped, so choosing the same correction again does
    // not grow the file.
    if (!FSettings.LearnSuggestions || AMisspelt.isEmpty() || ACorrection.isEmpty() || AMisspelt == ACorrection ||
        FLearned.value(AMisspelt) == ACorrection)
        return;
    FLearned.insert(AMisspelt, ACorrection);
    // Learning only makes later suggestions better; a learning file that cannot be written costs nothing now.
    QString error;
    AppendLine(FSettings.LearningFile, AMisspelt + u'\t' + ACorrection, error);
}
