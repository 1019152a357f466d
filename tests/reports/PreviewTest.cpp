/*
 * Tests the charge list's print items and the report preview they open. Each test runs a menu item
 * or the summary report, catches the preview as it is shown modally through a dialog script, and
 * checks page texts, zoom, page turning, saving, printing and cancelling. The fixtures are
 * parameterised over database engines and instantiated at the end. ReportItems puts the list hooks
 * in place around the base fixture, and Preview adds enough active charges to make the summary
 * three pages long. Footers carry the print time, so each check takes a moment before the print
 * and one inside the preview, and accepts any whole second between them.
 */
#include "PrintedBy.h"

#include "charges/ChargeWindowsFixture.h"

#include "charges/ChargeListHooks.h"
#include "platform/report/ppPreview.h"
#include "platform/report/ppProgress.h"
#include "platform/ui/Dialogs.h"
#include "reports/fmChargeSummaryReport.h"
#include "shell/ChargeListHooks.h"
#include "support/ModalGuard.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

namespace {

// The list window with the hooks start-up gives it.
class ReportItems : public ChargeWindowsTest {
protected:
    // The hooks go in before the base set-up runs and are cleared only after the base tear-down,
    // so they are in place for the whole life of whatever the base fixture builds.
    void SetUp() override {
        SetChargeListHooks();
        ChargeWindowsTest::SetUp();
    }
    void TearDown() override {
        ChargeWindowsTest::TearDown();
        // Assigning an empty value resets the shared hooks, so tests of other fixtures start
        // without them.
        ChargeListHooks = {};
    }
};

// The texts of a previewed page, in the order they are drawn.
QStringList PageTexts(const TppPrintPreview& APreview, int APage) {
    QStringList texts;
    // Texts come in drawing order, so strings the tests join and compare depend on the report's
    // layout order as well as on its content.
    for (const TppTextItem& text : APreview.Document().Pages.at(std::size_t(APage)).Texts)
        texts << text.Text;
    return texts;
}

// Runs the list's menu item AName and hands the preview it opens to ACheck.
void PreviewOfItem(const char* AName, const std::function<void(TppPrintPreview&)>& ACheck) {
    TDialogScript script;
    bool previewed = false;
    // The handler runs when the triggered item shows a modal dialog; the cast is checked so that
    // any other dialog fails the test rather than being used as a preview.
    script.OnShowModal([&](QDialog& ADialog) {
        auto* preview = qobject_cast<TppPrintPreview*>(&ADialog);
        // A failed ASSERT returns only from this lambda; previewed then stays false, so the check
        // after the trigger fails as well.
        ASSERT_NE(preview, nullptr);
        previewed = true;
        ACheck(*preview);
    });
    // The check on previewed relies on the item showing its preview before trigger() returns.
    frmCfgChargeList->findChild<QAction*>(QLatin1String(AName))->trigger();
    EXPECT_TRUE(previewed);
    // Any message box shown along the way is counted by the script, and its texts are printed when
    // the count is not zero.
    EXPECT_EQ(script.Messages().size(), 0) << script.Texts().join("\n").toStdString();
}

TEST_P(ReportItems, DetailPreviewsTheCurrentChargeForTheLoggedInUserAndAgency) {
    ShowList();
    // The detail item prints the current record, so the list is positioned on one charge first.
    ASSERT_TRUE(Charges()->Locate("FSN", "790.01"));
    const QDateTime before = QDateTime::currentDateTime();
    PreviewOfItem("Print1", [&](TppPrintPreview& APreview) {
        // The end of the span is taken while the preview is open, after the report has been
        // generated, so the footer's time falls between before and this moment.
        const TPrintSpan printed{before, QDateTime::currentDateTime()};
        EXPECT_TRUE(APreview.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(APreview.ZoomSetting(), TppZoomSetting::zsPageWidth);
        EXPECT_EQ(APreview.PageCount(), 1);
        QStringList texts = PageTexts(APreview, 0);
        // Of the 21 texts, the third is the footer; it is taken out and matched against every
        // second in the span, and the other 20 must equal the captions and values below exactly.
        ASSERT_EQ(texts.size(), 21) << texts.join(u'|').toStdString();
        ExpectPrintedBy(texts.takeAt(2), "clerk", printed);
        EXPECT_EQ(texts.join(u'|'),
                  "CORAL HAVEN POLICE|Charge Configuration|Charge|790.01|Reference|R3|AON|520|Charge Level|F|"
                  "Charge Degree|T|Juv.|N|Code|WEAPON|Description|CARRYING A WEAPON|Violation Code|V3");
    });
}

// The one footer line among APage's texts, which must be there.
QString FooterOf(const QStringList& APage) {
    // filter keeps every text that starts with the prefix; if none does, value(0) yields an empty
    // string, which then fails ExpectPrintedBy too.
    const QStringList footers = APage.filter(QRegularExpression("^Printed By: "));
    EXPECT_EQ(footers.size(), 1) << APage.join(u'|').toStdString();
    return footers.value(0);
}

TEST_P(ReportItems, SummaryPreviewsTheActiveChargesInNumberOrderWhateverTheListShows) {
    ShowList();
    // Sorting the list by description and showing inactive charges makes its five records differ
    // from what the summary prints; the summary must ignore both settings.
    Child<QAction>(frmCfgChargeList, "Description1")->trigger();
    Child<QAction>(frmCfgChargeList, "mmoShowInactive")->trigger();
    ASSERT_EQ(Charges()->RecordCount(), 5);
    const QDateTime before = QDateTime::currentDateTime();
    PreviewOfItem("Summary1", [&](TppPrintPreview& APreview) {
        const TPrintSpan printed{before, QDateTime::currentDateTime()};
        EXPECT_TRUE(APreview.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(APreview.ZoomSetting(), TppZoomSetting::zsPageWidth);
        const QStringList texts = PageTexts(APreview, 0);
        QStringList numbers;
        // The pattern keeps only texts shaped like charge numbers: three digits, a dot and more
        // digits.
        for (const QString& text : texts)
            if (text.contains(QRegularExpression("^\\d{3}\\.\\d+$")))
                numbers << text;
        // Two of the five listed records are left out, and the rest come in number order rather
        // than the list's description order.
        EXPECT_EQ(numbers, (QStringList{"316.193", "790.01", "843.02"}));
        ExpectPrintedBy(FooterOf(texts), "clerk", printed);
    });
}

// A summary long enough for three pages, previewed.
class Preview : public ReportItems {
protected:
    void SetUpDatabase() override {
        ReportItems::SetUpDatabase();
        // The cross join of two ten-row digit sets and one two-row set gives 10 × 10 × 2 = 200
        // active charges; digits 3, 7 and 1 give key P371 and number 900.371, so keys and numbers
        // never repeat.
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, AON, INACTIVE) "
            "SELECT 'P' || a.n || b.n || c.n, '900.' || a.n || b.n || c.n, 'X', FALSE FROM "
            "(SELECT 0 n UNION SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5 UNION SELECT 6 "
            "UNION SELECT 7 UNION SELECT 8 UNION SELECT 9) a, "
            "(SELECT 0 n UNION SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5 UNION SELECT 6 "
            "UNION SELECT 7 UNION SELECT 8 UNION SELECT 9) b, (SELECT 0 n UNION SELECT 1) c"));
    }

    // Opens the summary's preview and runs AAction on it.
    void WithPreview(const std::function<void(TppPrintPreview&)>& AAction) {
        CreateAll();
        TDialogScript script;
        // Every modal dialog the report shows here is taken to be its preview and handed to
        // AAction.
        script.OnShowModal([&](QDialog& ADialog) { AAction(static_cast<TppPrintPreview&>(ADialog)); });
        TfrmChargeSummaryReport().PrintPreview("clerk", "CORAL HAVEN POLICE");
        // A scripted step left unused would mean no preview opened.
        EXPECT_EQ(script.Pending(), 0);
    }
};

TEST_P(Preview, PagesAreReachedByKeysAndByNumberWithinTheReport) {
    const QDateTime before = QDateTime::currentDateTime();
    WithPreview([&](TppPrintPreview& APreview) {
        const TPrintSpan printed{before, QDateTime::currentDateTime()};
        ASSERT_EQ(APreview.PageCount(), 3);
        EXPECT_EQ(APreview.PageNo(), 1);
        APreview.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&APreview));
        // PageDown and PageUp move one page and stop at the ends; Ctrl+End and Ctrl+Home jump to
        // the last and the first page.
        QTest::keyClick(&APreview, Qt::Key_PageDown);
        EXPECT_EQ(APreview.PageNo(), 2);
        QTest::keyClick(&APreview, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(APreview.PageNo(), 3);
        QTest::keyClick(&APreview, Qt::Key_PageDown);
        EXPECT_EQ(APreview.PageNo(), 3);
        QTest::keyClick(&APreview, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(APreview.PageNo(), 1);
        QTest::keyClick(&APreview, Qt::Key_PageUp);
        EXPECT_EQ(APreview.PageNo(), 1);
        // Setting the spin box's value moves the preview as a user's entry would.
        APreview.findChild<QSpinBox*>("ppPageNo")->setValue(2);
        EXPECT_EQ(APreview.PageNo(), 2);
        // PageTexts counts pages from zero, so index 2 is the third page, while PageNo counts from
        // one.
        ExpectPrintedBy(FooterOf(PageTexts(APreview, 2)), "clerk", printed);
    });
}

// "Whole page" fits the page into the view, "page width" fills the view's
// width; each leaves the page's margins and room for the vertical scroll bar,
// whether the bar shows or not, so that turning the pages keeps the zoom.
TEST_P(Preview, ZoomsToThePageWidthOrTheWholePage) {
    WithPreview([](TppPrintPreview& APreview) {
        // Leaving the maximised state at a fixed 900 × 700 makes the measured sizes independent of
        // the screen; processEvents lets the resize and relayout happen first.
        APreview.setWindowState(Qt::WindowNoState);
        APreview.resize(900, 700);
        QCoreApplication::processEvents();
        const auto* view = APreview.findChild<QScrollArea*>();
        ASSERT_NE(view, nullptr);
        const QLabel* page = Child<QLabel>(APreview, "ppPage");
        const auto picture = [&] {
            QCoreApplication::processEvents();
            // The device independent size divides out the screen's pixel ratio, so it compares
            // with widget sizes; the events processed before it let a zoom change repaint the
            // page.
            return page->pixmap().deviceIndependentSize().toSize();
        };
        // Eight pixels of margin on each side of the page.
        constexpr int kMargins = 2 * 8;
        const int bar = view->verticalScrollBar()->sizeHint().width();
        // The room inside the scroll area's frame on both sides; a frame width of 1 takes 2 pixels
        // from each dimension.
        const QSize inside = view->size() - 2 * QSize(view->frameWidth(), view->frameWidth());

        APreview.SetZoomSetting(TppZoomSetting::zsWholePage);
        const QSize whole = picture();
        EXPECT_NEAR(whole.height(), inside.height() - kMargins, 1);
        // At whole page the height equals 11 inches at the zoom's dots per inch, and at page width
        // below the width equals 8.5 inches: a letter-sized page.
        EXPECT_NEAR(whole.height(), 11 * APreview.ZoomDpi(), 1);
        EXPECT_LT(whole.width(), inside.width() - bar - kMargins);
        // The whole page fits, so there is nothing to scroll vertically.
        EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);

        APreview.SetZoomSetting(TppZoomSetting::zsPageWidth);
        const QSize wide = picture();
        EXPECT_NEAR(wide.width(), inside.width() - bar - kMargins, 1);
        EXPECT_NEAR(wide.width(), 8.5 * APreview.ZoomDpi(), 1);
        // Page width leaves no horizontal scrolling, while the taller page now scrolls vertically.
        EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
        EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
        APreview.SetPageNo(2);
        EXPECT_EQ(picture(), wide);
    });
}

TEST_P(Preview, SavesTheWholeReportAsAPdfFile) {
    const TestDir dir;
    const QString file = dir.file("saved.pdf");
    WithPreview([&](TppPrintPreview& APreview) {
        TDialogScript script;
        script.OnShowModal([&](QDialog& ADialog) {
            auto& dialog = static_cast<QFileDialog&>(ADialog);
            // The nested script answers the file dialog SaveAsPdf opens by choosing the file in
            // the temporary folder and accepting it.
            dialog.selectFile(file);
            static_cast<QDialog&>(dialog).accept();
        });
        APreview.SaveAsPdf();
    });
    // All three pages are saved, not only the one shown, and the third page again starts with the
    // agency's name.
    EXPECT_EQ(PdfPageCount(file), 3);
    EXPECT_EQ(SimplifiedLines(PdfPageTexts(file).value(2)).value(0), "CORAL HAVEN POLICE");
}

TEST_P(Preview, SavingProposesTheReportsNameInTheDocumentsFolder) {
    QString proposed;
    WithPreview([&](TppPrintPreview& APreview) {
        TDialogScript script;
        script.OnShowModal([&](QDialog& ADialog) {
            // selectedFiles holds the name the dialog proposes before any change; rejecting
            // cancels the save, so no file is written.
            proposed = static_cast<QFileDialog&>(ADialog).selectedFiles().value(0);
            ADialog.reject();
        });
        APreview.SaveAsPdf();
    });
    EXPECT_EQ(proposed, QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                            .filePath(QStringLiteral("Charge Summary.pdf")));
}

// Page buttons that would lead nowhere cannot be pressed, on the first, a middle and the last page.
TEST_P(Preview, OnlyThePageButtonsThatLeadToAnotherPageArePressable) {
    WithPreview([](TppPrintPreview& APreview) {
        const auto enabled = [&APreview] {
            QString flags;
            // The flags come in the fixed order First, Prior, Next, Last, one character for each
            // action whose caption, mnemonic included, matches.
            for (const char* caption : {"&First", "P&rior", "&Next", "&Last"})
                for (const QAction* action : APreview.findChildren<QAction*>())
                    if (action->text() == QLatin1String(caption))
                        flags += action->isEnabled() ? u'1' : u'0';
            return flags;
        };
        ASSERT_EQ(APreview.PageCount(), 3);
        // On page 1, First and Prior are off and Next and Last on, giving "0011"; a middle page
        // enables all four and the last page mirrors the first.
        EXPECT_EQ(enabled(), "0011");
        APreview.SetPageNo(2);
        EXPECT_EQ(enabled(), "1111");
        APreview.SetPageNo(3);
        EXPECT_EQ(enabled(), "1100");
    });
}

TEST_P(Preview, PrintsThePagesChosenInThePrintDialog) {
    const TestDir dir;
    const QString file = dir.file("printed.pdf");
    WithPreview([&](TppPrintPreview& APreview) {
        TDialogScript script;
        script.OnShowModal([&](QDialog& ADialog) {
            auto& dialog = static_cast<QPrintDialog&>(ADialog);
            static_cast<QDialog&>(dialog).accept();
            // A file stands for the printer the user would choose; the machine may have none.
            dialog.printer()->setOutputFileName(file);
            // The range is in the printer's page numbers, which start at one, so pages 2 to 3 of
            // the three give the two-page file checked below.
            dialog.printer()->setPrintRange(QPrinter::PageRange);
            dialog.printer()->setFromTo(2, 3);
        });
        APreview.PrintDocument();
    });
    EXPECT_EQ(PdfPageCount(file), 2);
}

TEST_P(Preview, ALongLayoutShowsItsProgressAndEndsWithoutAPreviewWhenCancelled) {
    CreateAll();
    const int showAfter = TppProgress::ShowAfterMsecs();
    // A delay of zero makes the progress dialog appear at once; the previous delay is kept and put
    // back afterwards.
    TppProgress::SetShowAfterMsecs(0);
    QString label;
    // The progress window is caught separately from the dialog script, and cancelling it stops the
    // layout.
    WhenModalOpens([&](QWidget& AWindow) {
        auto* progress = qobject_cast<QProgressDialog*>(&AWindow);
        ASSERT_NE(progress, nullptr);
        label = progress->labelText();
        progress->cancel();
    });
    // Without a scripted action, a preview would be an error.
    const TDialogScript script;
    TfrmChargeSummaryReport().PrintPreview("clerk", "CORAL HAVEN POLICE");
    TppProgress::SetShowAfterMsecs(showAfter);
    EXPECT_EQ(label, "Generating the report...");
    // The busy cursor set while generating is removed even when the layout is cancelled.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Each parameterised test runs once for each engine the macro supplies.
INSTANTIATE_ENGINE_TESTS(ReportItems);
INSTANTIATE_ENGINE_TESTS(Preview);

} // namespace
