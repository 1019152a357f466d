#include "platform/report/ppTextMeasure.h"

#include <QRegularExpression>

namespace {

constexpr double kMeasureDpi = 1200.0;
constexpr double kMMPerInch = 25.4;

double PxToMM(double APx) { return APx * kMMPerInch / kMeasureDpi; }
double MMToPx(double AMM) { return AMM * kMeasureDpi / kMMPerInch; }

// The number of characters of AText, from the start, that fit in AWidthPx; at least one.
qsizetype FittingChars(const QFontMetricsF& AMetrics, const QString& AText, double AWidthPx) {
    qsizetype low = 1;
    qsizetype high = AText.size();
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (AMetrics.horizontalAdvance(AText.left(middle)) <= AWidthPx)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

TppTextMeasure::TppTextMeasure() : FDevice(1, 1, QImage::Format_RGB32) {
    const int dotsPerMeter = qRound(kMeasureDpi / kMMPerInch * 1000.0);
    FDevice.setDotsPerMeterX(dotsPerMeter);
    FDevice.setDotsPerMeterY(dotsPerMeter);
}

const QFontMetricsF& TppTextMeasure::Metrics(const QFont& AFont) {
    const QString key = AFont.key();
    auto found = FMetrics.find(key);
    if (found == FMetrics.end())
        found = FMetrics.insert(key, QFontMetricsF(AFont, &FDevice));
    return *found;
}

double TppTextMeasure::LineHeightMM(const QFont& AFont) {
    return PxToMM(Metrics(AFont).height());
}

double TppTextMeasure::WidthMM(const QFont& AFont, const QString& AText) {
    return PxToMM(Metrics(AFont).horizontalAdvance(AText));
}

QString TppTextMeasure::Fit(const QFont& AFont, const QString& AText, double AWidthMM) {
    const QFontMetricsF& metrics = Metrics(AFont);
    const double width = MMToPx(AWidthMM);
    if (AText.isEmpty() || metrics.horizontalAdvance(AText) <= width)
        return AText;
    return AText.left(FittingChars(metrics, AText, width));
}

QStringList TppTextMeasure::Wrap(const QFont& AFont, const QString& AText, double AWidthMM) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QFontMetricsF& metrics = Metrics(AFont);
    const double width = MMToPx(AWidthMM);
    QStringList lines;
    for (const QString& paragraph : AText.split(lineBreak))
        WrapParagraph(metrics, paragraph, width, lines);
    return lines;
}

void TppTextMeasure::WrapParagraph(const QFontMetricsF& AMetrics, const QString& AParagraph, double AWidthPx,
                                   QStringList& ALines) {
    if (AMetrics.horizontalAdvance(AParagraph) <= AWidthPx) {
        ALines.append(AParagraph);
        return;
    }
    QString line;
    for (const QString& word : AParagraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (AMetrics.horizontalAdvance(candidate) <= AWidthPx) {
            line = candidate;
            continue;
        }
        if (!line.isEmpty())
            ALines.append(line);
        line = word;
        while (line.size() > 1 && AMetrics.horizontalAdvance(line) > AWidthPx) {
            const qsizetype fitting = FittingChars(AMetrics, line, AWidthPx);
            ALines.append(line.left(fitting));
            line = line.mid(fitting);
        }
    }
    ALines.append(line);
}
