/*
 * Lays out a report band's components for one record into groups of positioned text and line
 * items, in millimetres. TppLayoutContext hands out document font indices and measures, caching
 * them per component and per font key and appending new fonts to the shared list. TppCustomText
 * wraps, cuts or shrinks its text to fit. TppBand places components from top to bottom and moves
 * each one that shifts with the band down by the growth of stretching components above it. Field
 * texts come from the record set by SetRecord.
 */
#include "platform/report/ppComponents.h"

#include "platform/report/ppDBPipeline.h"
#include "platform/report/ppTextMeasure.h"

#include <algorithm>

namespace {

constexpr double kMMPerPoint = 25.4 / 72.0;

} // namespace

const TppLayoutContext::TFont& TppLayoutContext::Font(const void* AOwner, const QFont& AFont) {
    // A component's font is cached under its address, so later calls for that owner return the
    // first result even when a different QFont is passed.
    auto found = FOwnerFonts.constFind(AOwner);
    if (found != FOwnerFonts.constEnd())
        return *found;
    return *FOwnerFonts.insert(AOwner, Font(AFont));
}

const TppLayoutContext::TFont& TppLayoutContext::Font(const QFont& AFont) {
    const QFont font = TppTextMeasure::PrintFont(AFont);
    auto found = FKeyFonts.constFind(font.key());
    if (found != FKeyFonts.constEnd())
        return *found;
    // The key cache belongs to this context, but the shared font list may already hold this font.
    // In that case its index is reused rather than adding a duplicate.
    qsizetype index = FFonts.indexOf(font);
    if (index < 0) {
        FFonts.append(font);
        index = FFonts.size() - 1;
    }
    return *FKeyFonts.insert(font.key(), {int(index), &FMeasure.For(font)});
}

QString TppLayoutContext::FieldText(const QString& AField) const {
    return FPipeline && FRecord >= 0 ? FPipeline->FieldText(FRecord, AField) : QString();
}

double TppCustomText::LineLeft(const TppFontMeasure& AMeasure, const QString& ALine) const {
    if (Alignment & Qt::AlignRight)
        return LeftMM + WidthMM - AMeasure.WidthMM(ALine);
    if (Alignment & Qt::AlignHCenter)
        return LeftMM + (WidthMM - AMeasure.WidthMM(ALine)) / 2;
    return LeftMM;
}

const TppLayoutContext::TFont& TppCustomText::FittingFont(TppLayoutContext& AContext, const QString& AText) const {
    const TppLayoutContext::TFont& own = AContext.Font(this, Font);
    // Shrinking applies only to one-line text that is too wide. For a 10 pt font with MinFontPt 8
    // it tries 9.5, 9, 8.5 and 8, then keeps the original font if none fits.
    if (MinFontPt <= 0 || AText.contains(u'\n') || own.Measure->WidthMM(AText) <= WidthMM)
        return own;
    QFont smaller = Font;
    for (double points = Font.pointSizeF() - 0.5; points >= MinFontPt; points -= 0.5) {
        smaller.setPointSizeF(points);
        const TppLayoutContext::TFont& candidate = AContext.Font(smaller);
        if (candidate.Measure->WidthMM(AText) <= WidthMM)
            return candidate;
    }
    return own;
}

double TppCustomText::Layout(TppLayoutContext& AContext, double ATopMM, TppBandLayout& ABand) const {
    const QString text = Text(AContext);
    const TppLayoutContext::TFont& font = FittingFont(AContext, text);
    const TppFontMeasure& measure = *font.Measure;
    // A smaller font stands on the same baseline as its neighbours.
    const double ascent = AContext.Font(this, Font).Measure->AscentMM();
    const double lineHeight = measure.LineHeightMM();
    QStringList lines;
    if (WordWrap)
        lines = measure.Wrap(text, WidthMM);
    else
        lines.append(AutoSize ? text : measure.Fit(text, WidthMM));
    if (!Stretch)
        lines = lines.mid(0, std::max<qsizetype>(1, qsizetype(HeightMM / lineHeight)));
    // A text that may continue on the next page is a group per line.
    const bool linePerGroup = Stretch && !KeepTogether;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double top = ATopMM + double(i) * lineHeight;
        // The first line always opens a group; with linePerGroup each later line opens its own, so
        // a page may break between lines.
        if (i == 0 || linePerGroup)
            ABand.Groups.push_back({top, top, {}, {}});
        TppBandGroup& group = ABand.Groups.back();
        const QString& line = lines.at(i);
        // An empty line adds no text item but still moves the group's bottom down.
        if (!line.isEmpty())
            group.Texts.push_back({QPointF(LineLeft(measure, line), top + ascent), font.Index, line});
        group.BottomMM = top + lineHeight;
    }
    return ATopMM + std::max(HeightMM, double(lines.size()) * lineHeight);
}

double TppLine::Layout(TppLayoutContext&, double ATopMM, TppBandLayout& ABand) const {
    const double weight = WeightPt * kMMPerPoint;
    // The stroke is centred on y: a 0.75 pt weight is about 0.26 mm, so its centre lies 0.13 mm
    // below the top.
    const double y = ATopMM + weight / 2;
    ABand.Groups.push_back({ATopMM, ATopMM + weight, {}, {{QLineF(LeftMM, y, LeftMM + WidthMM, y), WeightPt}}});
    return ATopMM + std::max(HeightMM, weight);
}

TppBandLayout TppBand::Layout(TppLayoutContext& AContext) const {
    std::vector<const TppComponent*> ordered;
    for (const auto& component : FComponents)
        ordered.push_back(component.get());
    // stable_sort keeps components with the same top in the order they were added.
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
