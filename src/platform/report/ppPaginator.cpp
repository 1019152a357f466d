/*
 * Lays band layouts out on the document's pages. The constructor fixes the detail area between
 * header and footer. NewPage appends a page, stamps the header and footer on it and moves the
 * cursor FY to the top of that area. Emit copies a group onto the last page, shifting it from band
 * coordinates to paper coordinates. Place makes the first page itself when there is none, and
 * Finish only ensures at least one page exists.
 */
#include "platform/report/ppPaginator.h"

#include <algorithm>

namespace {

// The lowest place at or above ARoomMM where the band can be cut without cutting a group.
double CutAt(const TppBandLayout& ABand, double ARoomMM) {
    double cut = ARoomMM;
    bool moved = true;
    // Repeats because raising the cut to one group's top can land it inside another: groups 0–10
    // and 8–20 with room 15 move the cut to 8, then to 0.
    while (moved) {
        moved = false;
        for (const TppBandGroup& group : ABand.Groups)
            if (group.TopMM < cut && cut < group.BottomMM) {
                cut = group.TopMM;
                moved = true;
            }
    }
    return cut;
}

} // namespace

// With a 6.35 mm top margin and a 20 mm header the detail area starts at 26.35 mm; a 279.4 mm
// paper with a 6.35 mm bottom margin and a 10 mm footer ends it at 263.05 mm.
TppPaginator::TppPaginator(TppDocument& ADocument, TppBandLayout AHeader, TppBandLayout AFooter)
    : FDocument(ADocument),
      FHeader(std::move(AHeader)),
      FFooter(std::move(AFooter)),
      FDetailTopMM(ADocument.Setup.TopMarginMM + FHeader.HeightMM),
      FDetailBottomMM(ADocument.Setup.PaperMM.height() - ADocument.Setup.BottomMarginMM - FFooter.HeightMM) {}

void TppPaginator::NewPage() {
    FDocument.Pages.emplace_back();
    FY = FDocument.Setup.TopMarginMM;
    for (const TppBandGroup& group : FHeader.Groups)
        Emit(group, FY);
    for (const TppBandGroup& group : FFooter.Groups)
        Emit(group, FDetailBottomMM);
    FY = FDetailTopMM;
}

void TppPaginator::Emit(const TppBandGroup& AGroup, double ATopMM) {
    TppPage& page = FDocument.Pages.back();
    const QPointF offset(FDocument.Setup.LeftMarginMM, ATopMM);
    for (const TppLineItem& line : AGroup.Lines)
        page.Lines.push_back({line.LineMM.translated(offset), line.WeightPt});
    for (const TppTextItem& text : AGroup.Texts)
        page.Texts.push_back({text.BaselineMM + offset, text.Font, text.Text});
}

void TppPaginator::Place(TppBandLayout ABand) {
    if (FDocument.Pages.empty())
        NewPage();
    while (ABand.HeightMM > Room()) {
        double cut = CutAt(ABand, Room());
        // Nothing fits under the bands already on this page, so the whole band tries again on a
        // new page.
        if (cut <= 0 && !PageIsFresh()) {
            NewPage();
            continue;
        }
        if (cut <= 0) {
            // A group taller than a page prints cut off rather than never.
            cut = std::min_element(ABand.Groups.begin(), ABand.Groups.end(), [](const auto& A, const auto& B) {
                      return A.BottomMM < B.BottomMM;
                  })->BottomMM;
        }
        std::vector<TppBandGroup> rest;
        for (TppBandGroup& group : ABand.Groups) {
            if (group.BottomMM <= cut)
                Emit(group, FY);
            else
                rest.push_back(std::move(group));
        }
        if (rest.empty()) {
            // Only the band's empty bottom did not fit: it ends with the page.
            FY = FDetailBottomMM;
            return;
        }
        // The rest moves up by its highest top so it starts at the next page's detail top: a 45 mm
        // band with groups 0–20 and 20–45 and room 30 cuts at 20, and the second group becomes
        // 0–25 in a 25 mm band.
        double shift = cut;
        for (const TppBandGroup& group : rest)
            shift = std::min(shift, group.TopMM);
        for (TppBandGroup& group : rest) {
            group.TopMM -= shift;
            group.BottomMM -= shift;
            for (TppTextItem& text : group.Texts)
                text.BaselineMM.ry() -= shift;
            for (TppLineItem& line : group.Lines)
                line.LineMM.translate(0, -shift);
        }
        ABand.Groups = std::move(rest);
        ABand.HeightMM -= shift;
        NewPage();
    }
    for (const TppBandGroup& group : ABand.Groups)
        Emit(group, FY);
    FY += ABand.HeightMM;
}

void TppPaginator::Finish() {
    if (FDocument.Pages.empty())
        NewPage();
}
