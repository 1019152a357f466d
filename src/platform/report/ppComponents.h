#pragma once

#include "platform/report/ppPages.h"

#include <QFont>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TppDBPipeline;
class TppFontMeasure;
class TppTextMeasure;

// What a band prints for one record, in millimetres from the band's top left:
// groups of items, each group printed whole on one page.
struct TppBandGroup {
    double TopMM = 0;
    double BottomMM = 0;
    std::vector<TppTextItem> Texts;
    std::vector<TppLineItem> Lines;
};

struct TppBandLayout {
    double HeightMM = 0;
    std::vector<TppBandGroup> Groups;
};

// The measure, the fonts of the document being made and the record being printed.
class TppLayoutContext {
public:
    TppLayoutContext(TppTextMeasure& AMeasure, QList<QFont>& AFonts) : FMeasure(AMeasure), FFonts(AFonts) {}

    // A font of the document: its index among the document's fonts and its measures.
    struct TFont {
        int Index;
        const TppFontMeasure* Measure;
    };
    // The document's font for AFont of the component AOwner, added when new.
    const TFont& Font(const void* AOwner, const QFont& AFont);
    // The document's font for AFont, added when new.
    const TFont& Font(const QFont& AFont);
    // The text of a field of the record being printed; empty outside a record.
    QString FieldText(const QString& AField) const;
    void SetRecord(const TppDBPipeline* APipeline, int ARecord) {
        FPipeline = APipeline;
        FRecord = ARecord;
    }

private:
    TppTextMeasure& FMeasure;
    QList<QFont>& FFonts;
    QHash<const void*, TFont> FOwnerFonts;
    QHash<QString, TFont> FKeyFonts;
    const TppDBPipeline* FPipeline = nullptr;
    int FRecord = -1;
};

// A printable element of a band, placed in millimetres from the band's top left.
class TppComponent {
public:
    virtual ~TppComponent() = default;

    // Lays the component out at ATopMM for the context's record, adds its groups
    // to ABand and returns its bottom.
    virtual double Layout(TppLayoutContext& AContext, double ATopMM, TppBandLayout& ABand) const = 0;
    // Whether the component grows downward with its content.
    virtual bool Stretches() const { return false; }

    double LeftMM = 0;
    double TopMM = 0;
    double WidthMM = 0;
    // For texts the least height; one line where it is smaller.
    double HeightMM = 0;
    // Moves down by as much as the growing components above it have grown.
    bool ShiftWithBand = false;
};

// A text on one line, or wrapped at blanks into lines; the lines stand one
// under the other, each aligned in the component's width, or for an auto-sized
// line at the component's aligned edge.
class TppCustomText : public TppComponent {
public:
    double Layout(TppLayoutContext& AContext, double ATopMM, TppBandLayout& ABand) const override;
    bool Stretches() const override { return Stretch; }

    QFont Font;
    // Qt::AlignLeft, Qt::AlignHCenter or Qt::AlignRight.
    Qt::Alignment Alignment = Qt::AlignLeft;
    // The single line takes its text's width, its aligned edge kept; otherwise
    // a text wider than the component is cut at its right edge.
    bool AutoSize = false;
    bool WordWrap = false;
    // A text of one line wider than the component prints smaller, in steps of half
    // a point down to this size, where that makes it fit; otherwise (and with 0) it
    // keeps the font and wraps or is cut.
    double MinFontPt = 0;
    // Grows downward to hold all its lines; otherwise lines below its height are dropped.
    bool Stretch = false;
    // A grown text moves to the next page whole rather than continue there.
    bool KeepTogether = false;

protected:
    virtual QString Text(const TppLayoutContext& AContext) const = 0;

private:
    // Where a line begins: at the left, or as far left of the right edge or the middle as it is wide.
    double LineLeft(const TppFontMeasure& AMeasure, const QString& ALine) const;
    // The component's font, or the largest smaller one down to MinFontPt in which AText fits.
    const TppLayoutContext::TFont& FittingFont(TppLayoutContext& AContext, const QString& AText) const;
};

class TppLabel : public TppCustomText {
public:
    QString Caption;

protected:
    QString Text(const TppLayoutContext&) const override { return Caption; }
};

// The text of a field of the report's data pipeline; a memo when it wraps and stretches.
class TppDBText : public TppCustomText {
public:
    QString DataField;

protected:
    QString Text(const TppLayoutContext& AContext) const override { return AContext.FieldText(DataField); }
};

// A horizontal line at the component's top, across its width.
class TppLine : public TppComponent {
public:
    double Layout(TppLayoutContext& AContext, double ATopMM, TppBandLayout& ABand) const override;

    double WeightPt = 0.75;
};

// A band of the report: the header and footer on every page, the detail once
// per record; it is at least its own height and grows with its components.
class TppBand {
public:
    template <class T>
    T* Add() {
        auto component = std::make_unique<T>();
        T* added = component.get();
        FComponents.push_back(std::move(component));
        return added;
    }

    TppBandLayout Layout(TppLayoutContext& AContext) const;

    double HeightMM = 0;

private:
    std::vector<std::unique_ptr<TppComponent>> FComponents;
};
