#include "platform/report/ppComponents.h"

#include "platform/report/ppDBPipeline.h"
#include "platform/report/ppTextMeasure.h"

#include <algorithm>

namespace {

constexpr double kMMPerPoint = 25.4 / 72.0;

} // namespace

int TppLayoutContext::FontIndex(const QFont& AFont) {
    const qsizetype found = FFonts.indexOf(AFont);
    if (found >= 0)
        return int(found);
    FFonts.append(AFont);
    return int(FFonts.size() - 1);
}

QString TppLayoutContext::FieldText(const QString& AField) const {
    return FPipeline && FRecord >= 0 ? FPipeline->FieldText(FRecord, AField) : QString();
}

QRectF TppCustomText::LineRect(TppLayoutContext& AContext, const QString& ALine, double ATopMM,
                               double ALineHeightMM) const {
    if (!AutoSize || WordWrap)
        return {LeftMM, ATopMM, WidthMM, ALineHeightMM};
    const double width = AContext.Measure.WidthMM(Font, ALine);
    double left = LeftMM;
    if (Alignment & Qt::AlignRight)
        left = LeftMM + WidthMM - width;
    else if (Alignment & Qt::AlignHCenter)
        left = LeftMM + (WidthMM - width) / 2;
    return {left, ATopMM, width, ALineHeightMM};
}

double TppCustomText::Layout(TppLayoutContext& AContext, double ATopMM, TppBandLayout& ABand) const {
    const QString text = Text(AContext);
    const double lineHeight = AContext.Measure.LineHeightMM(Font);
    QStringList lines;
    if (WordWrap)
        lines = AContext.Measure.Wrap(Font, text, WidthMM);
    else
        lines.append(AutoSize ? text : AContext.Measure.Fit(Font, text, WidthMM));
    if (!Stretch)
        lines = lines.mid(0, std::max<qsizetype>(1, qsizetype(HeightMM / lineHeight)));
    const int font = AContext.FontIndex(Font);
    // A text that may continue on the next page is a group per line.
    const bool linePerGroup = Stretch && !KeepTogether;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double top = ATopMM + double(i) * lineHeight;
        if (i == 0 || linePerGroup)
            ABand.Groups.push_back({top, top, {}, {}});
        TppBandGroup& group = ABand.Groups.back();
        group.Texts.push_back({LineRect(AContext, lines.at(i), top, lineHeight), font, Alignment, lines.at(i)});
        group.BottomMM = top + lineHeight;
    }
    return ATopMM + std::max(HeightMM, double(lines.size()) * lineHeight);
}

double TppLine::Layout(TppLayoutContext&, double ATopMM, TppBandLayout& ABand) const {
    const double weight = WeightPt * kMMPerPoint;
    const double y = ATopMM + weight / 2;
    ABand.Groups.push_back({ATopMM, ATopMM + weight, {}, {{QLineF(LeftMM, y, LeftMM + WidthMM, y), WeightPt}}});
    return ATopMM + std::max(HeightMM, weight);
}

TppBandLayout TppBand::Layout(TppLayoutContext& AContext) const {
    std::vector<const TppComponent*> ordered;
    for (const auto& component : FComponents)
        ordered.push_back(component.get());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TppComponent* A, const TppComponent* B) { return A->TopMM < B->TopMM; });
    struct TGrowth {
        double TopMM;
        double GrowthMM;
    };
    std::vector<TGrowth> growths;
    TppBandLayout band;
    band.HeightMM = HeightMM;
    for (const TppComponent* component : ordered) {
        double shift = 0;
        if (component->ShiftWithBand)
            for (const TGrowth& growth : growths)
                if (growth.TopMM < component->TopMM)
                    shift = std::max(shift, growth.GrowthMM);
        const double bottom = component->Layout(AContext, component->TopMM + shift, band);
        if (component->Stretches())
            growths.push_back({component->TopMM, bottom - (component->TopMM + component->HeightMM)});
        band.HeightMM = std::max(band.HeightMM, bottom);
    }
    return band;
}
