#pragma once

#include <QFont>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

// The paper of a report: its size and margins in millimetres, and the name the
// printed document carries.
struct TppPageSetup {
    QSizeF PaperMM{215.9, 279.4};
    double LeftMarginMM = 6.35;
    double TopMarginMM = 6.35;
    double RightMarginMM = 6.35;
    double BottomMarginMM = 6.35;
    QString DocumentName = QStringLiteral("Report");
    // The name a saved copy is proposed under, without its extension.
    QString FileTitle = QStringLiteral("Report");

    double PrintableWidthMM() const { return PaperMM.width() - LeftMarginMM - RightMarginMM; }
    double PrintableHeightMM() const { return PaperMM.height() - TopMarginMM - BottomMarginMM; }
};

// One line of text on a page, in one of the document's fonts: the left end of
// its baseline in millimetres from the paper's corner.
struct TppTextItem {
    QPointF BaselineMM;
    int Font = 0;
    QString Text;
};

struct TppLineItem {
    QLineF LineMM;
    double WeightPt = 0.75;
};

struct TppPage {
    std::vector<TppLineItem> Lines;
    std::vector<TppTextItem> Texts;
};

// A laid-out report, ready for any output: the screen, a printer or a PDF file.
struct TppDocument {
    TppPageSetup Setup;
    QList<QFont> Fonts;
    std::vector<TppPage> Pages;
};
