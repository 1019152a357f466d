#pragma once

#include "platform/spell/SpellWords.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Hunspell;

// Where a user's spelling configuration lives and what it starts with.
struct TSpellSettings {
    // Holds each user's choice of dictionaries, one section per configuration identity.
    QString ConfigFile;
    // Whose configuration: the user's name.
    QString ConfigID;
    // Holds the custom dictionaries (and main dictionaries that are not installed system-wide).
    QString DictionaryFolder;
    // The corrections the user has chosen, used to suggest and to correct while typing.
    QString LearningFile;
    bool LearnSuggestions = true;
    // What a user without a configuration gets; "%ConfigID%" stands for the identity.
    QString DefaultMainDictionary = QStringLiteral("American.adm");
    QString DefaultCustomDictionary = QStringLiteral("%ConfigID%.adu");
};

// A user name made fit to be part of a file name: ASCII letters, digits, "_",
// "-" and inner dots stay, every other byte of its UTF-8 form becomes "%XX",
// so that two names never share a file and none leaves its folder.
QString SafeFileNamePart(const QString& AName);

// What a file was like when it was read: a file whose size and modification
// time are unchanged counts as unchanged.
struct TFileStamp {
    QString Path;
    bool Exists = false;
    qint64 Size = 0;
    qint64 ModifiedMsecs = 0;

    static TFileStamp Of(const QString& APath);
    bool operator==(const TFileStamp&) const = default;
};

// Looks words up in a main dictionary plus the user's own words. Without a
// usable main dictionary every word counts as correct and UnavailableReason says why.
class TSpellChecker : public QObject {
    Q_OBJECT
public:
    explicit TSpellChecker(QObject* AParent = nullptr);
    ~TSpellChecker() override;

    // Reads the user's configuration (writing the defaults for a new user),
    // the learning file, and the main and custom dictionaries; the dictionaries
    // are loaded again only when they are other files than last time or one of
    // their files changed, since loading them is the slow part.
    void Configure(const TSpellSettings& ASettings);
    const TSpellSettings& Settings() const { return FSettings; }

    bool Available() const { return FHunspell != nullptr; }
    QString UnavailableReason() const { return FUnavailableReason; }
    // The user's custom dictionary file (may not exist yet).
    QString CustomDictionaryFile() const { return FCustomDictionaryFile; }

    bool IsCorrect(const QString& AWord) const;
    // The checkable words of a text that are not correct, in order.
    QList<TSpellWord> Misspellings(QStringView AText) const;
    // The learned correction first, then the dictionary's suggestions ranked
    // for the user (RankSuggestions), the words the texts use first.
    QStringList Suggestions(const QString& AWord) const;
    // Where the words that the texts being checked already use come from (in
    // any letter case): asked once, the first time suggestions are ranked, since
    // reading them may take a moment; kept when the checker is configured again.
    void SetUsedWordsSource(std::function<QSet<QString>()> ASource);
    // The correction the user has chosen for this word before; empty when none.
    QString LearnedCorrection(const QString& AWord) const { return FLearned.value(AWord); }

    // Accepts the word until the checker is configured again.
    void IgnoreAll(const QString& AWord);
    // Adds the word to the user's custom dictionary file; throws Exception when it cannot be written.
    void AddWord(const QString& AWord);
    // Remembers that the user corrected AMisspelt to ACorrection.
    void Learn(const QString& AMisspelt, const QString& ACorrection);

signals:
    // Words that were wrong may be right now.
    void Changed();

private:
    void ReadUserConfiguration(QString& AMainDictionary, QString& ACustomDictionary) const;
    // The files of the main dictionary and the custom dictionary; empty without a main dictionary.
    QList<TFileStamp> DictionaryFiles(const QString& AMainDictionaryBase) const;
    void LoadDictionaries(const QString& AName, const QString& ABase, const QList<TFileStamp>& AFiles);
    void LoadMainDictionary(const QString& ABase);
    void LoadCustomDictionary();
    void LoadLearningFile();
    std::string Encode(const QString& AWord, bool& AOk) const;
    QString Decode(const std::string& AWord) const;
    const QSet<QString>& UsedWords() const;

    TSpellSettings FSettings;
    std::unique_ptr<Hunspell> FHunspell;
    QStringConverter::Encoding FEncoding = QStringConverter::Utf8;
    QString FUnavailableReason;
    QString FCustomDictionaryFile;
    // The files the loaded dictionaries were read from, as they were then.
    QList<TFileStamp> FLoadedFrom;
    QSet<QString> FIgnored;
    QHash<QString, QString> FLearned;
    std::function<QSet<QString>()> FUsedWordsSource;
    mutable std::optional<QSet<QString>> FUsedWords;  // in small letters, once asked
};
