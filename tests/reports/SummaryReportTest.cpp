/*
 * Prints the charge summary to a PDF file and checks the text read back from it: agency and title
 * headings, column titles, detail rows and the footer. Each test adds its own charges through the
 * fixture, runs the report, and compares the simplified lines of each page. Footers are matched
 * against every whole second between the moments taken before and after the print. DetailLines
 * isolates the rows between the column-title line and the last line, which is the footer.
 */
#include "ReportsFixture.h"

#include "reports/fmChargeSummaryReport.h"

namespace {

using SummaryReport = ReportsTest;

// The column titles as one line after whitespace is simplified; DetailLines finds them by exact
// match.
const QString kTitles = "Charge # AON REF ACL ACD JUV Charge Description";

// The lines of a page below the column titles and above the footer.
QStringList DetailLines(const QString& APageText) {
    const QStringList lines = SimplifiedLines(APageText);
    const qsizetype titles = lines.indexOf(kTitles);
    // For lines [agency, title, titles, r1, r2, footer], titles is 2 and mid(3, 6 − 2 − 2) gives
    // r1 and r2, dropping the footer; without a titles line the result is empty.
    return titles < 0 ? QStringList() : lines.mid(titles + 1, lines.size() - titles - 2);
}

TEST_P(SummaryReport, ListsTheActiveChargesByNumberThenLevelDescendingUnderTheTitles) {
    // Stored out of order; an inactive charge between them.
    AddCharge({"K1", "812.014", "R4", "23H", "F", "T", "J", "THEFT", "GRAND THEFT", "V2"});
    AddCharge({"K2", "316.193", "R1", "13A", "M", "F", "N", "DUI", "DRIVING UNDER THE INFLUENCE", "V9"});
    AddCharge({"K3", "316.1935", "R2", "90D", "F", "T", "N", "FLEE", "FLEEING", "V1", true});
    AddCharge({"K4", "316.193", "R1", "13A", "F", "T", "N", "DUI", "DUI WITH INJURY", "V9"});
    const TPrintSpan printed =
        SpanOf([&] { TfrmChargeSummaryReport().PrintToFile("clerk", "CORAL HAVEN POLICE", PdfFile()); });
    ASSERT_EQ(PdfPageCount(PdfFile()), 1);
    const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
    // Three heading lines, three detail rows and the footer.
    ASSERT_EQ(lines.size(), 7) << lines.join("\n").toStdString();
    // Both charges numbered 316.193 sort by level descending, M before F; the inactive charge is
    // left out, and 812.014 comes last.
    EXPECT_EQ(lines.mid(0, 6), (QStringList{"CORAL HAVEN POLICE", "Charge Configuration", kTitles,
                                            "316.193 13A R1 M F N DUI DRIVING UNDER THE INFLUENCE",
                                            "316.193 13A R1 F T N DUI DUI WITH INJURY",
                                            "812.014 23H R4 F T J THEFT GRAND THEFT"}));
    ExpectPrintedBy(lines.at(6), "clerk", printed);
}

// The longest numbers the number mask allows, of a statute and of an ordinance, each
// on one line: a number broken in two reads as two values.
TEST_P(SummaryReport, AChargeNumberOfTheWholeMaskStaysOnOneLine) {
    AddCharge({"K1", "316.0270.0001", "316.027", "5499", "F", "3", "N", "LEAVING SCENE", "LEAVING SCENE", "V1"});
    AddCharge({"K2", "ORD.1005.0001", "ORD.1005", "7399", "N", "N", "N", "NOISE", "LOUD NOISE", "V2"});
    TfrmChargeSummaryReport().PrintToFile("clerk", "CORAL HAVEN POLICE", PdfFile());
    EXPECT_EQ(DetailLines(PdfPageTexts(PdfFile()).value(0)),
              (QStringList{"316.0270.0001 5499 316.027 F 3 N LEAVING SCENE LEAVING SCENE",
                           "ORD.1005.0001 7399 ORD.1005 N N N NOISE LOUD NOISE"}));
}

TEST_P(SummaryReport, WithoutActiveChargesShowsTheHeadingsAndTheFooterOnly) {
    AddCharge({"K3", "316.1935", "R2", "90D", "F", "T", "N", "FLEE", "FLEEING", "V1", true});
    const TPrintSpan printed =
        SpanOf([&] { TfrmChargeSummaryReport().PrintToFile("clerk", "CORAL HAVEN POLICE", PdfFile()); });
    ASSERT_EQ(PdfPageCount(PdfFile()), 1);
    const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
    // Only the three heading lines and the footer remain once the sole charge is inactive.
    ASSERT_EQ(lines.size(), 4) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"CORAL HAVEN POLICE", "Charge Configuration", kTitles}));
    ExpectPrintedBy(lines.at(3), "clerk", printed);
}

TEST_P(SummaryReport, EveryPageHasTheHeadingsAndTheFooterAndALongDescriptionStaysOnOnePage) {
    // 76 lines of one text line fill a page; the long description would start on the last of them.
    for (int i = 0; i < 75; ++i)
        AddPlainCharge(QStringLiteral("K%1").arg(i), QStringLiteral("100.%1").arg(i, 3, 10, QLatin1Char('0')));
    const QString description = "A DESCRIPTION THAT NEEDS SEVERAL LINES IN ITS COLUMN OF THE SUMMARY: IT SPEAKS "
                                "OF ALL THE THINGS THAT THE CHARGE COVERS AND OF THOSE IT DOES NOT";
    // Its number sorts after every 100.xxx, so the long charge is the 76th row.
    AddCharge({"L1", "200.000", "R", "13A", "M", "F", "N", "LONG", description, "V1"});
    AddPlainCharge("L2", "200.001");
    const TPrintSpan printed =
        SpanOf([&] { TfrmChargeSummaryReport().PrintToFile("clerk", "CORAL HAVEN POLICE", PdfFile()); });
    const QStringList pages = PdfPageTexts(PdfFile());
    ASSERT_EQ(PdfPageCount(PdfFile()), 2);
    ASSERT_EQ(pages.size(), 2);
    for (const QString& page : pages) {
        const QStringList lines = SimplifiedLines(page);
        ASSERT_GE(lines.size(), 4);
        EXPECT_EQ(lines.mid(0, 3), (QStringList{"CORAL HAVEN POLICE", "Charge Configuration", kTitles}));
        ExpectPrintedBy(lines.last(), "clerk", printed);
    }
    const QStringList first = DetailLines(pages.at(0));
    // Only the 75 plain rows fit on the first page; the long description moves whole to the second
    // rather than splitting.
    ASSERT_EQ(first.size(), 75);
    EXPECT_EQ(first.last(), "100.074 13A R M F N CODE 100.074 TEXT 100.074");
    // The long description starts the second page whole, and the next charge comes below its last line.
    const QStringList second = DetailLines(pages.at(1));
    ASSERT_GE(second.size(), 3) << second.join("\n").toStdString();
    EXPECT_TRUE(second.first().startsWith("200.000 13A R M F N LONG A DESCRIPTION")) << second.first().toStdString();
    EXPECT_EQ(second.last(), "200.001 13A R M F N CODE 200.001 TEXT 200.001");
    // The last row is dropped, and the first seven space-separated fields (number, AON, REF, ACL,
    // ACD, JUV, code) are cut from the first line, so the remaining lines rejoin into the full
    // description.
    QStringList descriptionLines = second.mid(0, second.size() - 1);
    descriptionLines.first() = descriptionLines.first().section(' ', 7);
    EXPECT_EQ(descriptionLines.join(' '), description);
}

TEST_P(SummaryReport, TextsWithQuotesAmpersandsAndAccentsPrintAsStored) {
    AddCharge({"K1", "O'NEIL-1", "R\"2\"", "13A", "M", "F", "N", "FRAUD & THEFT", "CAFÉ \"ÉLAN\" & SØN", "V1"});
    const TPrintSpan printed =
        SpanOf([&] { TfrmChargeSummaryReport().PrintToFile("José", "ÅSBY & SÖNER", PdfFile()); });
    const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
    // Three heading lines, the single row and the footer.
    ASSERT_EQ(lines.size(), 5) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.at(0), "ÅSBY & SÖNER");
    EXPECT_EQ(lines.at(3), "O'NEIL-1 13A R\"2\" M F N FRAUD & THEFT CAFÉ \"ÉLAN\" & SØN");
    // The user name with its accent reaches the footer as well.
    ExpectPrintedBy(lines.at(4), "José", printed);
}

INSTANTIATE_ENGINE_TESTS(SummaryReport);

} // namespace
