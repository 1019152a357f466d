#pragma once

#include "platform/report/ppPages.h"

#include <QDialog>

class QAction;
class QLabel;
class QScrollArea;
class QSpinBox;

enum class TppZoomSetting { zsWholePage, zsPageWidth, zs100Percent };

// The preview of a laid-out report: one page at a time, zoomed to the page's
// width, the whole page or its natural size, with page navigation, printing
// through the system's print dialog and saving as a PDF file.
class TppPrintPreview : public QDialog {
    Q_OBJECT
public:
    explicit TppPrintPreview(TppDocument ADocument, QWidget* AParent = nullptr);
    ~TppPrintPreview() override;

    const TppDocument& Document() const { return FDocument; }
    int PageCount() const { return int(FDocument.Pages.size()); }
    // The page shown, from 1.
    int PageNo() const { return FPageNo; }
    void SetPageNo(int AValue);
    TppZoomSetting ZoomSetting() const { return FZoomSetting; }
    void SetZoomSetting(TppZoomSetting AValue);
    // The resolution the page is drawn at, in dots per inch.
    double ZoomDpi() const { return FZoomDpi; }

    // Asks for a printer in the system's print dialog and prints the chosen pages there.
    void PrintDocument();
    // Asks for a file name, proposing the report's own in the user's documents
    // folder, and saves the whole report there as a PDF file.
    void SaveAsPdf();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QAction* AddAction(const QString& ACaption, const QKeySequence& AShortcut, void (TppPrintPreview::*AHandler)());
    void CreateToolBar();
    void FirstPage() { SetPageNo(1); }
    void PriorPage() { SetPageNo(FPageNo - 1); }
    void NextPage() { SetPageNo(FPageNo + 1); }
    void LastPage() { SetPageNo(PageCount()); }
    void WholePage() { SetZoomSetting(TppZoomSetting::zsWholePage); }
    void PageWidth() { SetZoomSetting(TppZoomSetting::zsPageWidth); }
    void ActualSize() { SetZoomSetting(TppZoomSetting::zs100Percent); }
    double DpiForZoom() const;
    void ShowPage();
    // Only the page buttons that lead to another page can be pressed.
    void EnablePageButtons();

    TppDocument FDocument;
    int FPageNo = 1;
    TppZoomSetting FZoomSetting = TppZoomSetting::zsWholePage;
    double FZoomDpi = 0;
    QScrollArea* FScroll = nullptr;
    QLabel* FPage = nullptr;
    QSpinBox* FPageBox = nullptr;
    QLabel* FPageCount = nullptr;
    QAction* FFirst = nullptr;
    QAction* FPrior = nullptr;
    QAction* FNext = nullptr;
    QAction* FLast = nullptr;
};
