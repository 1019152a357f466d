#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

// Measures texts at a fixed, printer-like resolution, so that a layout is the
// same whichever device later shows it.
class TppTextMeasure {
public:
    TppTextMeasure();

    double LineHeightMM(const QFont& AFont);
    double WidthMM(const QFont& AFont, const QString& AText);
    // The lines of AText within AWidthMM: paragraphs at its line breaks, each
    // wrapped at blanks; a word wider than the box is broken inside. An empty
    // text gives one empty line.
    QStringList Wrap(const QFont& AFont, const QString& AText, double AWidthMM);
    // The longest start of AText that fits in AWidthMM.
    QString Fit(const QFont& AFont, const QString& AText, double AWidthMM);

private:
    const QFontMetricsF& Metrics(const QFont& AFont);
    void WrapParagraph(const QFontMetricsF& AMetrics, const QString& AParagraph, double AWidthPx,
                       QStringList& ALines);

    QImage FDevice;
    QHash<QString, QFontMetricsF> FMetrics;
};
