// The spell checker as the charge edit window uses it:
//   Configure     what every showing of the window does: reading the user's
//                 configuration and learning file, with the dictionaries unchanged
//                 since the last showing (so they are not loaded again);
//   ConfigureChanged  the same after the user's 500-word custom dictionary changed,
//                 which loads the main and the custom dictionary again;
//   Misspellings  checking a 4,000-character probable-cause template, which
//                 the live underline does block by block while the user types;
//   Suggestions   the suggestions for one misspelt word (context menu, dialog);
//   SuggestionsUsedWords  the same with 20,000 words of the agency's charge
//                 texts given, paired with Suggestions as its baseline.
#include "platform/spell/SpellChecker.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

struct TSite {
    TestDir Folder;
    TSpellSettings Settings;

    TSite() {
        QByteArray words;
        QByteArray learned;
        for (int i = 0; i < 500; ++i) {
            words += "Brevard" + QByteArray::number(i, 36).replace('0', 'q') + "ia\n";
            learned += "tpyo" + QByteArray::number(i) + "\ttypo\n";
        }
        Folder.write(QStringLiteral("bench.adu"), words);
        Folder.write(QStringLiteral("bench_sp.adl"), learned);
        Settings.ConfigFile = Folder.file(QStringLiteral("spell.cfg"));
        Settings.ConfigID = QStringLiteral("bench");
        Settings.DictionaryFolder = Folder.path();
        Settings.LearningFile = Folder.file(QStringLiteral("bench_sp.adl"));
    }
};

QString Template() {
    const QString sentence = QStringLiteral(
        "On the above date and time the defendant, while operating a motor vehcile on SR 60, "
        "was observed in violation of F.S. 316.193(1)(a) with a BAC of 0.15 and was arrested. ");
    QString text;
    while (text.size() < 4000)
        text += sentence;
    return text.left(4000);
}

void Configure(benchmark::State& AState) {
    TSite site;
    TSpellChecker checker;
    for (auto _ : AState)
        checker.Configure(site.Settings);
    AState.counters["available"] = checker.Available();
}

void ConfigureChanged(benchmark::State& AState) {
    TSite site;
    TSpellChecker checker;
    checker.Configure(site.Settings);
    QFile custom(site.Folder.file(QStringLiteral("bench.adu")));
    custom.open(QIODevice::ReadWrite);
    QDateTime modified = custom.fileTime(QFileDevice::FileModificationTime);
    for (auto _ : AState) {
        modified = modified.addSecs(1);
        custom.setFileTime(modified, QFileDevice::FileModificationTime);
        checker.Configure(site.Settings);
    }
    AState.counters["available"] = checker.Available();
}

void Misspellings(benchmark::State& AState) {
    TSite site;
    TSpellChecker checker;
    checker.Configure(site.Settings);
    const QString text = Template();
    qsizetype found = 0;
    for (auto _ : AState)
        found = checker.Misspellings(text).size();
    AState.counters["misspelt"] = double(found);
    AState.SetBytesProcessed(int64_t(AState.iterations()) * text.size() * 2);
}

void Suggestions(benchmark::State& AState) {
    TSite site;
    TSpellChecker checker;
    checker.Configure(site.Settings);
    for (auto _ : AState)
        benchmark::DoNotOptimize(checker.Suggestions(QStringLiteral("vehcile")));
}

void SuggestionsUsedWords(benchmark::State& AState) {
    TSite site;
    TSpellChecker checker;
    checker.Configure(site.Settings);
    QSet<QString> used;
    for (int i = 0; i < 20000; ++i)
        used.insert(QStringLiteral("word") + QString::number(i, 36));
    used.insert(QStringLiteral("vehicle"));
    checker.SetUsedWordsSource([&] { return used; });
    for (auto _ : AState)
        benchmark::DoNotOptimize(checker.Suggestions(QStringLiteral("vehcile")));
}

BENCHMARK(Configure)->Unit(benchmark::kMillisecond);
BENCHMARK(ConfigureChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(Misspellings)->Unit(benchmark::kMicrosecond);
BENCHMARK(Suggestions)->Unit(benchmark::kMillisecond);
BENCHMARK(SuggestionsUsedWords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
