#pragma once

#include "platform/report/ppComponents.h"

// Puts bands onto pages: the header at the top and the footer at the bottom of
// every page, detail bands one under the other between them. A band that does
// not fit goes on with its groups that did not fit on the next page; a group
// never breaks, unless it is taller than a whole page.
class TppPaginator {
public:
    TppPaginator(TppDocument& ADocument, TppBandLayout AHeader, TppBandLayout AFooter);

    void Place(TppBandLayout ABand);
    // Ends the document; a report without records still gets its one page.
    void Finish();

private:
    void NewPage();
    void Emit(const TppBandGroup& AGroup, double ATopMM);
    double Room() const { return FDetailBottomMM - FY; }
    bool PageIsFresh() const { return FY == FDetailTopMM; }

    TppDocument& FDocument;
    TppBandLayout FHeader;
    TppBandLayout FFooter;
    double FDetailTopMM;
    double FDetailBottomMM;
    double FY = 0;
};
