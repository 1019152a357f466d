/*
 * Measures text widths for layout at a fixed 1200 dpi and fits or wraps text to widths in
 * millimetres. TppTextMeasure owns a 1×1 image at that resolution and one TppFontMeasure per font
 * key. Each TppFontMeasure caches character advances and sums them for a width, which matches the
 * drawn text because PrintFont switches kerning off. Wrap splits text into paragraphs, and
 * WrapParagraph fills lines word by word, breaking words wider than a line with FittingChars.
 */
#include "platform/report/ppTextMeasure.h"

#include <QRegularExpression>

namespace {

constexpr double kMeasureDpi = 1200.0;
constexpr double kMMPerInch = 25.4;
// Marks an advance not measured yet.
constexpr double kUnknown = -1.0;

// 1200 pixels are 25.4 mm.
double PxToMM(double APx) { return APx * kMMPerInch / kMeasureDpi; }
double MMToPx(double AMM) { return AMM * kMeasureDpi / kMMPerInch; }

bool HasSurrogates(QStringView AText) {
    for (QChar c : AText)
        if (c.isSurrogate())
            return true;
    return false;
}

} // namespace

TppFontMeasure::TppFontMeasure(const QFont& AFont, const QPaintDevice* ADevice)
    : FMetrics(AFont, ADevice),
      FLineHeightMM(PxToMM(FMetrics.height())),
      FAscentMM(PxToMM(FMetrics.ascent())) {
    FLatin1.fill(kUnknown);
}

double TppFontMeasure::AdvancePx(QChar AChar) const {
    const char16_t code = AChar.unicode();
    // Codes inside the table are cached there, marked kUnknown until first measured; all other
    // codes go to a hash.
    if (code < FLatin1.size()) {
        double& advance = FLatin1[code];
        if (advance == kUnknown)
            advance = FMetrics.horizontalAdvance(AChar);
        return advance;
    }
    auto found = FOthers.constFind(code);
    if (found == FOthers.constEnd())
        found = FOthers.insert(code, FMetrics.horizontalAdvance(AChar));
    return *found;
}

double TppFontMeasure::WidthPx(QStringView AText) const {
    // Characters beyond the basic plane are measured whole.
    if (HasSurrogates(AText))
        return FMetrics.horizontalAdvance(AText.toString());
    double width = 0;
    for (QChar c : AText)
        width += AdvancePx(c);
    return width;
}

double TppFontMeasure::WidthMM(const QString& AText) const {
    return PxToMM(WidthPx(AText));
}

qsizetype TppFontMeasure::FittingChars(QStringView AText, double AWidthPx) const {
    qsizetype count = 0;
    double width = 0;
    // Counts characters while their summed width stays within AWidthPx: with 40 pixel advances and
    // 100 pixels, 40 and 80 fit, and 120 stops the count at 2.
    while (count < AText.size()) {
        // A surrogate pair stays whole.
        const qsizetype size = AText.at(count).isHighSurrogate() && count + 1 < AText.size() ? 2 : 1;
        width += WidthPx(AText.mid(count, size));
        if (width > AWidthPx)
            break;
        count += size;
    }
    // Returns at least one character, or a whole surrogate pair, even when it is too wide, so
    // every wrapped piece makes progress; AText must not be empty here.
    return count > 0 ? count : std::min<qsizetype>(AText.size(), AText.at(0).isHighSurrogate() ? 2 : 1);
}

QString TppFontMeasure::Fit(const QString& AText, double AWidthMM) const {
    if (AText.isEmpty())
        return AText;
    return AText.left(FittingChars(AText, MMToPx(AWidthMM)));
}

QStringList TppFontMeasure::Wrap(const QString& AText, double AWidthMM) const {
    // CRLF comes first in the alternation so it counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const double width = MMToPx(AWidthMM);
    QStringList lines;
    for (const QString& paragraph : AText.split(lineBreak))
        WrapParagraph(paragraph, width, lines);
    return lines;
}

void TppFontMeasure::WrapParagraph(QStringView AParagraph, double AWidthPx, QStringList& ALines) const {
    // A paragraph that fits, including an empty one, becomes one line as it is.
    if (WidthPx(AParagraph) <= AWidthPx) {
        ALines.append(AParagraph.toString());
        return;
    }
    const double blank = AdvancePx(QLatin1Char(' '));
    QString line;
    double lineWidth = 0;
    // Runs of blanks collapse because empty pieces are skipped, and a word joins the line only if
    // it and one blank still fit.
    for (QStringView word : AParagraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const double wordWidth = WidthPx(word);
        if (!line.isEmpty() && lineWidth + blank + wordWidth <= AWidthPx) {
            line += QLatin1Char(' ');
            line += word;
            lineWidth += blank + wordWidth;
            continue;
        }
        if (!line.isEmpty())
            ALines.append(line);
        line = word.toString();
        lineWidth = wordWidth;
        // A word wider than the line is cut into pieces that fit; the last piece stays in line for
        // the words after it.
        while (lineWidth > AWidthPx && line.size() > 1) {
            const qsizetype fitting = FittingChars(line, AWidthPx);
            if (fitting >= line.size())
                break;
            ALines.append(line.left(fitting));
            line.remove(0, fitting);
            lineWidth = WidthPx(line);
        }
    }
    // The last line is always appended, so every paragraph gives at least one line.
    ALines.append(line);
}

TppTextMeasure::TppTextMeasure() : FDevice(1, 1, QImage::Format_RGB32) {
    // 1200 dpi is 47244 dots per metre, and fonts measured on this image report pixels at that
    // resolution.
    const int dotsPerMeter = qRound(kMeasureDpi / kMMPerInch * 1000.0);
    FDevice.setDotsPerMeterX(dotsPerMeter);
    FDevice.setDotsPerMeterY(dotsPerMeter);
}

QFont TppTextMeasure::PrintFont(const QFont& AFont) {
    QFont font(AFont);
    // Without kerning a string's width is the sum of its characters' advances, which WidthPx
    // relies on.
    font.setKerning(false);
    return font;
}

const TppFontMeasure& TppTextMeasure::For(const QFont& APrintFont) {
    const QString key = APrintFont.key();
    auto found = FMeasures.find(key);
    if (found == FMeasures.end())
        found = FMeasures.insert(key, std::make_shared<TppFontMeasure>(APrintFont, &FDevice));
    return **found;
}
