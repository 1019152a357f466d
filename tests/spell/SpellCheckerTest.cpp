/*
 * Tests TSpellChecker and the word splitting beneath it in the fixture's folder. They cover where
 * misspellings lie, whole statute numbers and contractions, suggestions, per-user dictionaries and
 * learned corrections, the file names made by SafeFileNamePart, session-only ignoring, missing
 * dictionaries, and reloading a dictionary only when its file's modification time moves. Most
 * tests build a checker with CheckerFor and check its answers or the files it wrote, read back
 * with Read. Several build a second checker for the same user to show what was kept on disk.
 */
#include "SpellFixture.h"

#include "platform/core/Errors.h"
#include "platform/spell/SpellWords.h"

#include <QDateTime>
#include <QFile>

namespace {

// The misspelt words of a text, each with where it starts.
QStringList Wrong(const TSpellChecker& AChecker, const QString& AText) {
    QStringList found;
    for (const TSpellWord& word : AChecker.Misspellings(AText))
        found << QStringLiteral("%1@%2").arg(AText.mid(word.Start, word.Length)).arg(word.Start);
    return found;
}

TEST_F(SpellTest, FindsMisspeltWordsWhereTheyAre) {
    const auto checker = CheckerFor(QStringLiteral("alice"));
    // Numbers, ordinals, statute references, all-caps words and contractions with a straight or a
    // curly apostrophe are never flagged. Line breaks count toward positions: "First line fine\n"
    // is 16 characters, so "secnd" starts at 16. "secnd line\r\n" adds 12 more and "third " adds
    // 6, which puts "lne" at 34.
    const struct {
        const char* Text;
        QStringList Expected;
    } cases[] = {
        {"Teh suspect fled.", {"Teh@0"}},
        {"The vehcile, parked at 316.1930.0001, was towd.", {"vehcile@4", "towd@42"}},
        {"Driving 45 miles in a 30 zone on the 2nd and 12th of May", {}},
        {"Violated F.S. 316.193(2)(a) and 790.01; see s. 843.02", {}},
        {"DUI and FCIC checks; ARRESTD in CAPS is not checked", {}},
        {"He didn't stop, and the officer\u2019s car couldn't follow", {}},
        {"First line fine\nsecnd line\r\nthird lne", {"secnd@16", "lne@34"}},
        {"", {}},
        {"...;;;---   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Wrong(*checker, QString::fromUtf8(c.Text)), c.Expected) << c.Text;
}

TEST_F(SpellTest, WordsKeepStatuteNumbersWholeAndFindTheWordAtAPosition) {
    const QString text = QStringLiteral("F.S. 316.1930.0001, don't-stop");
    QStringList words;
    // Dots split words except between digits, and a hyphen splits "don't-stop" while the
    // apostrophe stays inside the word.
    for (const TSpellWord& word : WordsOf(text))
        words << text.mid(word.Start, word.Length);
    EXPECT_EQ(words, (QStringList{"F", "S", "316.1930.0001", "don't", "stop"}));
    // In the text, "don't" runs from 20 to 24 and the hyphen is at 25.
    EXPECT_EQ(WordAt(text, 22), (TSpellWord{20, 5}));  // inside "don't"
    // A position just past a word's last letter still finds that word.
    EXPECT_EQ(WordAt(text, 25), (TSpellWord{20, 5}));  // right after it
    // Position 19 is the space after the comma at 18, and no word touches it, so the result is
    // empty.
    EXPECT_EQ(WordAt(text, 19).Length, 0);             // between "," and " "
}

TEST_F(SpellTest, SuggestsTheUsualCorrections) {
    const auto checker = CheckerFor(QStringLiteral("alice"));
    EXPECT_TRUE(checker->Suggestions(QStringLiteral("recieve")).contains("receive"));
    EXPECT_TRUE(checker->Suggestions(QStringLiteral("suspct")).contains("suspect"));
}

TEST_F(SpellTest, AddedWordsGoIntoThatUsersOwnDictionary) {
    const auto alice = CheckerFor(QStringLiteral("alice"));
    ASSERT_FALSE(alice->IsCorrect(QStringLiteral("Brevardia")));
    // AddWord appends the word to the user's own .adu file, one word per line.
    alice->AddWord(QStringLiteral("Brevardia"));
    EXPECT_TRUE(alice->IsCorrect(QStringLiteral("Brevardia")));
    EXPECT_EQ(Read(QStringLiteral("alice.adu")), "Brevardia\n");

    const auto bob = CheckerFor(QStringLiteral("bob"));
    // Bob's checker does not see the word alice added.
    EXPECT_FALSE(bob->IsCorrect(QStringLiteral("Brevardia")));
    bob->AddWord(QStringLiteral("Okeelanta"));
    EXPECT_EQ(Read(QStringLiteral("bob.adu")), "Okeelanta\n");

    // Both users got their configuration written, and it is read back next time.
    const QString config = Read(QStringLiteral("spell.cfg"));
    // Configuring a user writes that user's section, with the default main dictionary, into
    // spell.cfg.
    EXPECT_TRUE(config.contains("[alice]") && config.contains("[bob]")) << config.toStdString();
    EXPECT_TRUE(config.contains("MainDictionary=American.adm"));
    // A fresh checker reads alice's file again and knows her word, and it does not take in bob's.
    EXPECT_TRUE(CheckerFor(QStringLiteral("alice"))->IsCorrect(QStringLiteral("Brevardia")));
    EXPECT_FALSE(CheckerFor(QStringLiteral("alice"))->IsCorrect(QStringLiteral("Okeelanta")));
}

TEST_F(SpellTest, AnUnwritableDictionaryIsAnErrorAndTheWordStaysWrong) {
    // With a folder at the .adu path the file cannot be written, so AddWord throws.
    QDir().mkpath(Folder.file(QStringLiteral("carol.adu")));  // a folder where the file should be
    const auto carol = CheckerFor(QStringLiteral("carol"));
    EXPECT_THROW(carol->AddWord(QStringLiteral("Brevardia")), Exception);
    // The word is not kept in memory when the write fails.
    EXPECT_FALSE(carol->IsCorrect(QStringLiteral("Brevardia")));
}

TEST_F(SpellTest, UserNamesBecomeSafeDistinctFileNames) {
    const struct {
        const char* Name;
        const char* Safe;
    } cases[] = {
        {"alice", "alice"},           {"j.smith-2_b", "j.smith-2_b"},   {"../etc/passwd", "%2E.%2Fetc%2Fpasswd"},
        {"CORP\\jdoe", "CORP%5Cjdoe"}, {"Zo\xc3\xab", "Zo%C3%AB"},     {"50% off", "50%25%20off"},
        {".hidden", "%2Ehidden"},      {"a:b*c?", "a%3Ab%2Ac%3F"},
    };
    // Letters, digits, '.', '-' and '_' are kept, and everything else becomes %XX of its UTF-8
    // bytes. '%' itself is also encoded, so the results stay distinct. A leading dot is encoded
    // too: "../etc/passwd" becomes "%2E.%2Fetc%2Fpasswd", where only the first dot changes and the
    // slashes are encoded.
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileNamePart(QString::fromUtf8(c.Name)), QLatin1String(c.Safe)) << c.Name;

    const auto checker = CheckerFor(QStringLiteral("../x"));
    // The user name "../x" cannot move the user's files out of the folder.
    EXPECT_EQ(QFileInfo(checker->CustomDictionaryFile()).absolutePath(), Folder.path());
    checker->AddWord(QStringLiteral("Brevardia"));
    checker->Learn(QStringLiteral("teh"), QStringLiteral("the"));
    EXPECT_EQ(Read(QStringLiteral("%2E.%2Fx.adu")), "Brevardia\n");
    EXPECT_EQ(Read(QStringLiteral("%2E.%2Fx_sp.adl")), "teh\tthe\n");
}

TEST_F(SpellTest, LearnedCorrectionsComeFirstAndAreRemembered) {
    const auto alice = CheckerFor(QStringLiteral("alice"));
    // The same pair is learned twice, but the file below holds it once.
    alice->Learn(QStringLiteral("offcer"), QStringLiteral("officer"));
    alice->Learn(QStringLiteral("offcer"), QStringLiteral("officer"));
    EXPECT_EQ(alice->Suggestions(QStringLiteral("offcer")).value(0), "officer");
    // A learned correction is stored as the typo, a tab and the correction on one line.
    EXPECT_EQ(Read(QStringLiteral("alice_sp.adl")), "offcer\tofficer\n");
    // Learning a new correction for the same typo replaces the old one, on disk as well.
    alice->Learn(QStringLiteral("offcer"), QStringLiteral("offer"));
    EXPECT_EQ(CheckerFor(QStringLiteral("alice"))->LearnedCorrection(QStringLiteral("offcer")), "offer");
    EXPECT_EQ(CheckerFor(QStringLiteral("bob"))->LearnedCorrection(QStringLiteral("offcer")), "");

    TSpellSettings noLearning = SettingsFor(QStringLiteral("dave"));
    // With LearnSuggestions off, Learn does nothing and does not create the learning file.
    noLearning.LearnSuggestions = false;
    TSpellChecker dave;
    dave.Configure(noLearning);
    dave.Learn(QStringLiteral("offcer"), QStringLiteral("officer"));
    EXPECT_EQ(dave.LearnedCorrection(QStringLiteral("offcer")), "");
    EXPECT_FALSE(QFileInfo::exists(noLearning.LearningFile));
}

TEST_F(SpellTest, IgnoreAllLastsUntilConfiguredAgain) {
    TSpellChecker checker;
    checker.Configure(SettingsFor(QStringLiteral("alice")));
    checker.IgnoreAll(QStringLiteral("suspct"));
    EXPECT_TRUE(checker.IsCorrect(QStringLiteral("suspct")));
    // Configure drops the ignored words, while added words in the .adu file survive it.
    checker.Configure(SettingsFor(QStringLiteral("alice")));
    EXPECT_FALSE(checker.IsCorrect(QStringLiteral("suspct")));
}

TEST_F(SpellTest, AMissingDictionaryIsExplainedAndNothingIsFlagged) {
    // One user's configuration names a dictionary that is not installed; the default is used for no one else.
    Folder.write(QStringLiteral("spell.cfg"), "[erin]\nMainDictionary=Klingon.adm\nCustomDictionary=%ConfigID%.adu\n");
    TSpellChecker erin;
    erin.Configure(SettingsFor(QStringLiteral("erin")));
    EXPECT_FALSE(erin.Available());
    // The reason names the missing file in quotes, and with no dictionary the checker flags
    // nothing and suggests nothing.
    EXPECT_TRUE(erin.UnavailableReason().contains("\"Klingon.adm\""));
    EXPECT_TRUE(erin.Misspellings(QStringLiteral("Teh suspct")).isEmpty());
    EXPECT_TRUE(erin.Suggestions(QStringLiteral("suspct")).isEmpty());
    // The broken section belongs to erin only, so frank still gets the default dictionary.
    EXPECT_TRUE(CheckerFor(QStringLiteral("frank"))->Available());
}

TEST_F(SpellTest, AMainDictionaryInTheSiteFolderIsUsed) {
    Folder.write(QStringLiteral("Precinct.aff"), "SET UTF-8\n");
    // The .dic file starts with a count line followed by one word per line. The "Precinct.adm"
    // name set below is served by this .aff and .dic pair.
    Folder.write(QStringLiteral("Precinct.dic"), "2\nsuspct\nfled\n");
    TSpellSettings settings = SettingsFor(QStringLiteral("gina"));
    settings.DefaultMainDictionary = QStringLiteral("Precinct.adm");
    TSpellChecker checker;
    checker.Configure(settings);
    ASSERT_TRUE(checker.Available());
    EXPECT_EQ(Wrong(checker, QStringLiteral("suspct fled quickly")), QStringList{"quickly@12"});
}

// Gives a file a modification time of our choosing, as a copy that keeps times would.
void SetModified(const QString& APath, const QDateTime& ATime) {
    QFile file(APath);
    // setFileTime needs an open file. A failed ASSERT here returns only from this helper.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(ATime, QFileDevice::FileModificationTime));
}

TEST_F(SpellTest, DictionariesAreReadAgainOnlyWhenTheirFilesChanged) {
    // Each file is changed in place to the same size; only a new modification time tells that it changed.
    const struct {
        const char* File;
        const char* Before;
        const char* After;
        const char* OldWord;
        const char* NewWord;
    } cases[] = {
        {"Precinct.dic", "2\nsuspct\nfled\n", "2\nsuspcq\nfled\n", "suspct", "suspcq"},
        {"gina.adu", "brevardia\n", "brevardib\n", "brevardia", "brevardib"},
    };
    // The time is set one minute back, so even one second later it is still in the past and
    // differs from the time of any fresh write.
    const QDateTime written = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - 60000);
    TSpellSettings settings = SettingsFor(QStringLiteral("gina"));
    settings.DefaultMainDictionary = QStringLiteral("Precinct.adm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        // Each case starts over with all three files as they were before and given the same old
        // time, so that the checker's first Configure reads them all.
        Folder.write(QStringLiteral("Precinct.aff"), "SET UTF-8\n");
        Folder.write(QStringLiteral("Precinct.dic"), cases[0].Before);
        Folder.write(QStringLiteral("gina.adu"), cases[1].Before);
        for (const char* name : {"Precinct.aff", "Precinct.dic", "gina.adu"})
            SetModified(Folder.file(QLatin1String(name)), written);
        TSpellChecker checker;
        checker.Configure(settings);
        ASSERT_TRUE(checker.Available()) << checker.UnavailableReason().toStdString();
        const QString oldWord = QLatin1String(c.OldWord);
        const QString newWord = QLatin1String(c.NewWord);

        // The new content has the same size and the old time is put back, so nothing but the
        // content tells that the file changed.
        const QString path = Folder.write(QLatin1String(c.File), c.After);
        SetModified(path, written);
        checker.Configure(settings);
        EXPECT_TRUE(checker.IsCorrect(oldWord)) << "an unchanged file was read again";
        EXPECT_FALSE(checker.IsCorrect(newWord));

        // Moving the time by one second is enough to make Configure read the file again.
        SetModified(path, written.addSecs(1));
        checker.Configure(settings);
        EXPECT_FALSE(checker.IsCorrect(oldWord)) << "a changed file was not read again";
        EXPECT_TRUE(checker.IsCorrect(newWord));
    }
}

} // namespace
