/*
 * Builds a report's document. Generate copies the page setup and lays the header and footer out
 * once. It then lays out one detail band per pipeline record and hands each to the paginator,
 * asking the progress event whether to go on. Print adds the busy cursor, progress window and
 * preview; PrintToFile writes the result as a PDF.
 */
#include "platform/report/ppReport.h"

#include "platform/report/ppDBPipeline.h"
#include "platform/report/ppPaginator.h"
#include "platform/report/ppPreview.h"
#include "platform/report/ppProgress.h"
#include "platform/report/ppRender.h"
#include "platform/report/ppTextMeasure.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/Dialogs.h"

#include <QFont>

namespace {

// Records laid out between two progress reports.
constexpr int kProgressStep = 100;

// Reports are designed in Arial; Liberation Sans has its metrics, so widths and wraps match.
void SubstituteArial() {
    // The static initialiser runs once per process, however many reports are made.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        return true;
    }();
    Q_UNUSED(substituted);
}

} // namespace

TppReport::TppReport(QObject* AOwner) : TComponent(AOwner) {
    SubstituteArial();
}

TppReport::~TppReport() = default;

std::optional<TppDocument> TppReport::Generate(const TppProgressEvent& AProgress) {
    TppDocument document;
    document.Setup = FPrinterSetup;
    TppTextMeasure measure;
    TppLayoutContext context(measure, document.Fonts);
    TppPaginator paginator(document, FHeader.Layout(context), FFooter.Layout(context));
    // Without a pipeline no detail band is laid out, and the document is the header and footer on
    // one page.
    const int count = FDataPipeline ? FDataPipeline->BeginPrint() : 0;
    for (int record = 0; record < count; ++record) {
        // Asked at records 0, 100, 200 and so on, then once more at the end.
        if (AProgress && record % kProgressStep == 0 && !AProgress(record, count))
            return std::nullopt;
        context.SetRecord(FDataPipeline, record);
        paginator.Place(FDetail.Layout(context));
    }
    paginator.Finish();
    if (AProgress && !AProgress(count, count))
        return std::nullopt;
    return document;
}

void TppReport::Print() {
    std::optional<TppDocument> document;
    {
        // The cursor and progress window live in this block, so both are gone before the preview
        // opens.
        TBusyCursor busy;
        TppProgress progress;
        document = Generate([&progress](int ADone, int ATotal) { return progress.Step(ADone, ATotal); });
    }
    if (!document)
        return;
    TppPrintPreview preview(std::move(*document));
    if (OnPreviewFormCreate)
        OnPreviewFormCreate(preview);
    TDialogs::ShowModal(preview);
}

void TppReport::PrintToFile(const QString& AFileName) {
    // Without a progress event Generate never returns empty, so the dereference always finds a
    // document.
    ppWritePdf(*Generate(), AFileName);
}
