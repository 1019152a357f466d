// The bond column's texts and typed amounts.
//
// BM_ShowBondColumn  the texts of 100,000 bond amounts as the list shows them
//                    (MoneyDisplayText, two decimals in the user's locale),
//                    paired with the plain number text the column showed before
//                    (counters base_ms; ratio = ours / base).
// BM_ReadTypedAmount 100,000 typed amounts read by ParseMoney, paired with the
//                    locale's own number reading (QLocale::toDouble), which
//                    takes more than an amount and so refuses less.
#include "platform/core/Money.h"

#include <benchmark/benchmark.h>

#include <QLocale>
#include <chrono>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point AStart) {
    return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

std::vector<QVariant> Amounts() {
    std::vector<QVariant> amounts;
    for (TCents cents = 0; cents < 100000; ++cents)
        amounts.push_back(MoneyValue(cents * 997 % kMaxMoneyCents));
    return amounts;
}

void BM_ShowBondColumn(benchmark::State& AState) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const std::vector<QVariant> amounts = Amounts();
    double ours = 0, base = 0;
    for (auto _ : AState) {
        auto start = TClock::now();
        for (const QVariant& amount : amounts)
            benchmark::DoNotOptimize(MoneyDisplayText(amount));
        ours += Ms(start);
        start = TClock::now();
        for (const QVariant& amount : amounts)
            benchmark::DoNotOptimize(QString::number(amount.toDouble(), 'g', 15));
        base += Ms(start);
    }
    const double n = double(AState.iterations());
    AState.counters["ours_ms"] = ours / n;
    AState.counters["base_ms"] = base / n;
    AState.counters["ratio"] = ours / base;
}

void BM_ReadTypedAmount(benchmark::State& AState) {
    const QLocale locale(QStringLiteral("en_US"));
    std::vector<QString> texts;
    for (const QVariant& amount : Amounts())
        texts.push_back(FormatMoney(*MoneyFromValue(amount), locale));
    double ours = 0, base = 0;
    for (auto _ : AState) {
        auto start = TClock::now();
        for (const QString& text : texts)
            benchmark::DoNotOptimize(ParseMoney(text, locale));
        ours += Ms(start);
        start = TClock::now();
        for (const QString& text : texts)
            benchmark::DoNotOptimize(locale.toDouble(text));
        base += Ms(start);
    }
    const double n = double(AState.iterations());
    AState.counters["ours_ms"] = ours / n;
    AState.counters["base_ms"] = base / n;
    AState.counters["ratio"] = ours / base;
}

}  // namespace

BENCHMARK(BM_ShowBondColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTypedAmount)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
