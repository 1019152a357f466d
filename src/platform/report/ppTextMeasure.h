#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

// The measures of one font at a fixed, printer-like resolution, so that a
// layout is the same whichever device later shows it. Widths add up the
// advances of the characters, which is what the font is drawn with, since
// report fonts are printed without kerning.
class TppFontMeasure {
public:
    TppFontMeasure(const QFont& AFont, const QPaintDevice* ADevice);

    double LineHeightMM() const { return FLineHeightMM; }
    double AscentMM() const { return FAscentMM; }
    double WidthMM(const QString& AText) const;
    // The lines of AText within AWidthMM: paragraphs at its line breaks, each
    // wrapped at blanks; a word wider than the box is broken inside. An empty
    // text gives one empty line.
    QStringList Wrap(const QString& AText, double AWidthMM) const;
    // The longest start of AText that fits in AWidthMM.
    QString Fit(const QString& AText, double AWidthMM) const;

private:
    double AdvancePx(QChar AChar) const;
    double WidthPx(QStringView AText) const;
    // The number of characters of AText, from the start, that fit in AWidthPx; at least one.
    qsizetype FittingChars(QStringView AText, double AWidthPx) const;
    void WrapParagraph(QStringView AParagraph, double AWidthPx, QStringList& ALines) const;

    QFontMetricsF FMetrics;
    double FLineHeightMM;
    double FAscentMM;
    mutable std::array<double, 256> FLatin1;
    mutable QHash<char16_t, double> FOthers;
};

// The measures of the fonts of one layout.
class TppTextMeasure {
public:
    TppTextMeasure();

    // AFont as reports print it: without kerning.
    static QFont PrintFont(const QFont& AFont);
    const TppFontMeasure& For(const QFont& APrintFont);

private:
    QImage FDevice;
    QHash<QString, std::shared_ptr<TppFontMeasure>> FMeasures;
};
