#pragma once

#include "platform/core/Component.h"
#include "platform/report/ppComponents.h"
#include "platform/report/ppDBPipeline.h"

#include <QPointer>

#include <functional>
#include <optional>

class TppPrintPreview;

// Told how far a print has come (records laid out, records in all); answers
// false to stop it.
using TppProgressEvent = std::function<bool(int ADone, int ATotal)>;

// A banded report: a header and a footer on every page and a detail band per
// record of its data pipeline, laid out on the paper of its printer setup.
// Preview and printer settings are never kept between prints.
class TppReport : public TComponent {
    Q_OBJECT
public:
    explicit TppReport(QObject* AOwner = nullptr);
    ~TppReport() override;

    TppPageSetup& PrinterSetup() { return FPrinterSetup; }
    TppBand& Header() { return FHeader; }
    TppBand& Detail() { return FDetail; }
    TppBand& Footer() { return FFooter; }
    TppDBPipeline* DataPipeline() const { return FDataPipeline; }
    void SetDataPipeline(TppDBPipeline* AValue) { FDataPipeline = AValue; }

    // Lays the report out for the pipeline's records; nothing when AProgress stopped it.
    std::optional<TppDocument> Generate(const TppProgressEvent& AProgress = {});
    // Lays the report out with the hourglass, showing its progress when that
    // takes a while, and opens it in the preview window; returns when the
    // window closes, or at once when the user stops the layout.
    void Print();
    // Lays the report out and writes it into the PDF file AFileName.
    void PrintToFile(const QString& AFileName);

    // Runs when the preview window has been made, before it shows.
    std::function<void(TppPrintPreview& APreview)> OnPreviewFormCreate;

private:
    TppPageSetup FPrinterSetup;
    TppBand FHeader;
    TppBand FDetail;
    TppBand FFooter;
    QPointer<TppDBPipeline> FDataPipeline;
};
