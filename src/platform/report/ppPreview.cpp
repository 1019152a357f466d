/*
 * Shows a laid-out document one page at a time in a dialog. Each page is drawn into an image at a
 * resolution chosen by the zoom setting and placed in a label inside a scroll area. The toolbar's
 * actions call the page and zoom setters, which clamp or store their value and redraw through
 * ShowPage. ShowPage also refreshes which navigation buttons are enabled. Printing and PDF saving
 * hand the document to the render functions, with the page range the print dialog returns.
 */
#include "platform/report/ppPreview.h"

#include "platform/report/ppRender.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr double kMMPerInch = 25.4;
// Room around the page inside the scrolled view, in pixels.
constexpr int kPageMargin = 8;

} // namespace

TppPrintPreview::TppPrintPreview(TppDocument ADocument, QWidget* AParent)
    : QDialog(AParent), FDocument(std::move(ADocument)) {
    setObjectName(QStringLiteral("ppPrintPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The toolbar goes into the layout before the scroll area, so it sits above the page. ShowPage
    // at the end needs both the scroll area and the toolbar's actions to exist first.
    CreateToolBar();
    FScroll = new QScrollArea(this);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    FPage = new QLabel(FScroll);
    FPage->setObjectName(QStringLiteral("ppPage"));
    FPage->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    FScroll->setWidget(FPage);
    layout->addWidget(FScroll, 1);
    resize(800, 600);
    ShowPage();
}

TppPrintPreview::~TppPrintPreview() = default;

QAction* TppPrintPreview::AddAction(const QString& ACaption, const QKeySequence& AShortcut,
                                    void (TppPrintPreview::*AHandler)()) {
    // Finds the toolbar that CreateToolBar has already put into the dialog, so the bar must be
    // made before the first AddAction.
    auto* bar = findChild<QToolBar*>();
    QAction* action = bar->addAction(ACaption);
    action->setShortcut(AShortcut);
    connect(action, &QAction::triggered, this, Guarded(this, AHandler));
    return action;
}

void TppPrintPreview::CreateToolBar() {
    auto* bar = new QToolBar(this);
    layout()->addWidget(bar);
    AddAction(QStringLiteral("&Print..."), QKeySequence::Print, &TppPrintPreview::PrintDocument);
    AddAction(QStringLiteral("&Save as PDF..."), QKeySequence::Save, &TppPrintPreview::SaveAsPdf);
    bar->addSeparator();
    AddAction(QStringLiteral("&Whole Page"), {}, &TppPrintPreview::WholePage);
    AddAction(QStringLiteral("Page &Width"), {}, &TppPrintPreview::PageWidth);
    AddAction(QStringLiteral("100 %"), {}, &TppPrintPreview::ActualSize);
    bar->addSeparator();
    FFirst = AddAction(QStringLiteral("&First"), Qt::CTRL | Qt::Key_Home, &TppPrintPreview::FirstPage);
    FPrior = AddAction(QStringLiteral("P&rior"), Qt::Key_PageUp, &TppPrintPreview::PriorPage);
    FPageBox = new QSpinBox(bar);
    FPageBox->setObjectName(QStringLiteral("ppPageNo"));
    // The maximum is at least 1, so a document without pages still gives the box a valid range.
    FPageBox->setRange(1, std::max(1, PageCount()));
    bar->addWidget(FPageBox);
    FPageCount = new QLabel(QStringLiteral(" of %1 ").arg(PageCount()), bar);
    bar->addWidget(FPageCount);
    // Connected after the range is set, so setting the range does not already call SetPageNo.
    connect(FPageBox, &QSpinBox::valueChanged, this, &TppPrintPreview::SetPageNo);
    FNext = AddAction(QStringLiteral("&Next"), Qt::Key_PageDown, &TppPrintPreview::NextPage);
    FLast = AddAction(QStringLiteral("&Last"), Qt::CTRL | Qt::Key_End, &TppPrintPreview::LastPage);
    bar->addSeparator();
    connect(bar->addAction(QStringLiteral("&Close")), &QAction::triggered, this, &QDialog::reject);
}

void TppPrintPreview::SetPageNo(int AValue) {
    // Out-of-range requests are clamped: PriorPage on page 1 asks for 0, which clamps back to 1
    // and returns without redrawing.
    const int page = std::clamp(AValue, 1, std::max(1, PageCount()));
    if (page == FPageNo)
        return;
    // FPageNo is set before the box's value, so the valueChanged that setValue emits comes back
    // here with an equal page and returns at once.
    FPageNo = page;
    FPageBox->setValue(page);
    ShowPage();
}

void TppPrintPreview::SetZoomSetting(TppZoomSetting AValue) {
    FZoomSetting = AValue;
    ShowPage();
}

void TppPrintPreview::resizeEvent(QResizeEvent* AEvent) {
    QDialog::resizeEvent(AEvent);
    // Only the fitted zooms depend on the view's size.
    if (FZoomSetting != TppZoomSetting::zs100Percent)
        ShowPage();
}

double TppPrintPreview::DpiForZoom() const {
    const QSizeF paperInches = FDocument.Setup.PaperMM / kMMPerInch;
    // The vertical scroll bar is counted in, so that showing it never changes the zoom:
    // the view's size without its bars, less the room of the bar.
    const QSize room = FScroll->maximumViewportSize() -
                       QSize(FScroll->verticalScrollBar()->sizeHint().width(), 0) -
                       QSize(2 * kPageMargin, 2 * kPageMargin);
    // max(1, …) keeps the resolution positive when the view is smaller than its margins and bar. A
    // room of 425 × 1100 pixels on 8.5 × 11 inch paper gives 50 dpi across and 100 down, so whole
    // page takes 50.
    const double widthDpi = std::max(1, room.width()) / paperInches.width();
    switch (FZoomSetting) {
    case TppZoomSetting::zsPageWidth:
        return widthDpi;
    case TppZoomSetting::zsWholePage:
        return std::min(widthDpi, std::max(1, room.height()) / paperInches.height());
    case TppZoomSetting::zs100Percent:
        break;
    }
    // Natural size uses the screen's logical resolution.
    return logicalDpiX();
}

void TppPrintPreview::ShowPage() {
    FZoomDpi = DpiForZoom();
    const QSizeF paperInches = FDocument.Setup.PaperMM / kMMPerInch;
    // An 8.5 inch wide paper at 100 dpi makes an image 850 pixels wide.
    QImage image(qRound(paperInches.width() * FZoomDpi), qRound(paperInches.height() * FZoomDpi),
                 QImage::Format_RGB32);
    // The image carries its resolution too: 100 dpi is 3937 dots per metre.
    const int dotsPerMeter = qRound(FZoomDpi / kMMPerInch * 1000.0);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    // A document without pages shows one blank sheet.
    if (PageCount() > 0) {
        QPainter painter(&image);
        ppDrawPage(painter, FDocument, FDocument.Pages.at(std::size_t(FPageNo - 1)), FZoomDpi);
    }
    FPage->setPixmap(QPixmap::fromImage(image));
    FPage->adjustSize();
    EnablePageButtons();
}

void TppPrintPreview::EnablePageButtons() {
    FFirst->setEnabled(FPageNo > 1);
    FPrior->setEnabled(FPageNo > 1);
    FNext->setEnabled(FPageNo < PageCount());
    FLast->setEnabled(FPageNo < PageCount());
    FPageBox->setEnabled(PageCount() > 1);
}

void TppPrintPreview::PrintDocument() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(FDocument.Setup.DocumentName);
    printer.setPageSize(QPageSize(FDocument.Setup.PaperMM, QPageSize::Millimeter));
    // Full page puts the painter's origin at the paper's corner, as ppDrawPage expects.
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, PageCount());
    if (TDialogs::ShowModal(dialog) != QDialog::Accepted)
        return;
    // The dialog counts pages from 1 and ppDrawPages counts from 0; with no range chosen, every
    // page prints.
    const bool range = printer.printRange() == QPrinter::PageRange;
    TBusyCursor busy;
    ppDrawPages(printer, FDocument, range ? printer.fromPage() - 1 : 0, range ? printer.toPage() - 1 : PageCount() - 1);
}

void TppPrintPreview::SaveAsPdf() {
    QFileDialog dialog(this, QStringLiteral("Save as PDF"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PDF files (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // The documents folder may not exist yet on a new account.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(documents);
    dialog.setDirectory(documents);
    dialog.selectFile(FDocument.Setup.FileTitle + QStringLiteral(".pdf"));
    // An accepted dialog is still checked for a chosen file before its first entry is read.
    if (TDialogs::ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    TBusyCursor busy;
    ppWritePdf(FDocument, dialog.selectedFiles().first());
}
