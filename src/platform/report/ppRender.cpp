/*
 * Draws laid-out pages, whose coordinates are millimetres from the paper's corner, onto a Qt paint
 * device, scaled by its resolution. ppDrawPage draws one page's lines and then its texts.
 * ppDrawPages opens a painter on a paged device and draws a run of pages onto successive sheets.
 * ppWritePdf points a PDF writer at a new file and draws every page through ppDrawPages.
 */
#include "platform/report/ppRender.h"

#include "platform/core/Errors.h"
#include "platform/os/FileModes.h"

#include <QDir>
#include <QFile>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr double kMMPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;

} // namespace

void ppDrawPage(QPainter& APainter, const TppDocument& ADocument, const TppPage& APage, double ADpi) {
    // Device pixels per millimetre: 1200 dpi gives about 47.24.
    const double scale = ADpi / kMMPerInch;
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.setRenderHint(QPainter::TextAntialiasing);
    for (const TppLineItem& line : APage.Lines) {
        // Line weights are in points, so 0.75 pt at 96 dpi makes a pen 1 pixel wide.
        APainter.setPen(QPen(Qt::black, line.WeightPt * ADpi / kPointsPerInch, Qt::SolidLine, Qt::FlatCap));
        APainter.drawLine(QLineF(line.LineMM.p1() * scale, line.LineMM.p2() * scale));
    }
    APainter.setPen(Qt::black);
    // -1 matches no font index, so the first text always sets its font; later texts change the
    // font only when their index differs.
    int font = -1;
    for (const TppTextItem& text : APage.Texts) {
        if (text.Font != font) {
            font = text.Font;
            APainter.setFont(ADocument.Fonts.at(font));
        }
        APainter.drawText(text.BaselineMM * scale, text.Text);
    }
}

void ppDrawPages(QPagedPaintDevice& ADevice, const TppDocument& ADocument, int AFirst, int ALast) {
    QPainter painter;
    if (!painter.begin(&ADevice))
        throw Exception(QStringLiteral("The report could not be started on the output device."));
    const double dpi = ADevice.logicalDpiX();
    for (int page = AFirst; page <= ALast; ++page) {
        // begin already supplies the first sheet, so each later page asks for a new one.
        if (page > AFirst)
            ADevice.newPage();
        // vector::at throws std::out_of_range for a page outside the document; when ALast is below
        // AFirst, nothing is drawn.
        ppDrawPage(painter, ADocument, ADocument.Pages.at(std::size_t(page)), dpi);
    }
    painter.end();
}

void ppWritePdf(const TppDocument& ADocument, const QString& AFileName) {
    // The reports show charges and who printed them.
    os::TNewFile target(AFileName, os::SharedPrivateFileMode);
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create the file %1: %2")
                            .arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    {
        QPdfWriter writer(&file);
        writer.setTitle(ADocument.Setup.DocumentName);
        writer.setCreator(QStringLiteral("Charge Configuration"));
        writer.setPageSize(QPageSize(ADocument.Setup.PaperMM, QPageSize::Millimeter));
        // Zero margins put the drawing origin at the paper's corner.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        ppDrawPages(writer, ADocument, 0, int(ADocument.Pages.size()) - 1);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot write the file %1: %2")
                            .arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    // Reached only when opening, drawing and closing have all succeeded; any exception above skips
    // it.
    target.Keep();
}
