/*
 * Prints the charge detail report of TfrmChargeDetailReport to a PDF, then reads the text back by
 * page, line and word. The report must show the agency, the title, each field under its label and
 * a footer that ExpectPrintedBy checks against the user and the span recorded around the print. An
 * inactive or unknown charge leaves only the headings and the footer. Long descriptions wrap at
 * blanks within their column, text prints exactly as stored, and a file that cannot be created
 * raises an error naming its path.
 */
#include "ReportsFixture.h"

#include "reports/fmChargeDetailReport.h"

namespace {

using DetailReport = ReportsTest;

// The key comes first, then the fields in the order the report prints them: charge, reference,
// AON, level, degree, juvenile flag, code, description and violation code.
const TTestCharge kDui{"K1", "316.193", "R1", "13A", "M", "F", "J", "DUI", "DRIVING UNDER THE INFLUENCE", "V9"};

TEST_P(DetailReport, PrintsEveryFieldOfTheChargeUnderTheTitlesAndWhoPrintedIt) {
    AddCharge(kDui);
    // A second charge that must not appear, since only K1 is printed.
    AddPlainCharge("K2", "790.01");
    // SpanOf keeps what ExpectPrintedBy needs to check the footer against this print.
    const TPrintSpan printed =
        SpanOf([&] { TfrmChargeDetailReport().PrintToFile("K1", "clerk", "CORAL HAVEN POLICE", PdfFile()); });
    ASSERT_EQ(PdfPageCount(PdfFile()), 1);
    const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
    // Eleven lines of headings and fields, plus the footer.
    ASSERT_EQ(lines.size(), 12) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.mid(0, 11), (QStringList{"CORAL HAVEN POLICE", "Charge Configuration", "Charge 316.193",
                                             "Reference R1", "AON 13A", "Charge Level M", "Charge Degree F", "Juv. J",
                                             "Code DUI", "Description DRIVING UNDER THE INFLUENCE",
                                             "Violation Code V9"}));
    ExpectPrintedBy(lines.at(11), "clerk", printed);
    // Arial is drawn with the font of its metrics.
    EXPECT_EQ(PdfFontNames(PdfFile()), (QStringList{"LiberationSans-Bold", "LiberationSans"}));
}

TEST_P(DetailReport, AChargeNumberOfTheWholeMaskStaysOnOneLine) {
    AddPlainCharge("K1", "ORD.1005.0001");
    TfrmChargeDetailReport().PrintToFile("K1", "clerk", "CORAL HAVEN POLICE", PdfFile());
    // Index 2 is the charge line, and a number that fills the whole mask must not wrap.
    EXPECT_EQ(SimplifiedLines(PdfPageTexts(PdfFile()).value(0)).value(2), "Charge ORD.1005.0001");
}

TEST_P(DetailReport, AnInactiveOrMissingChargeLeavesTheHeadingsAndTheFooterOnly) {
    TTestCharge inactive = kDui;
    inactive.Inactive = true;
    AddCharge(inactive);
    // An inactive charge must print exactly like a key that does not exist.
    for (const char* key : {"K1", "NO-SUCH-KEY"}) {
        SCOPED_TRACE(key);
        const TPrintSpan printed = SpanOf(
            [&] { TfrmChargeDetailReport().PrintToFile(key, "clerk", "CORAL HAVEN POLICE", PdfFile()); });
        EXPECT_EQ(PdfPageCount(PdfFile()), 1);
        const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
        // Only the agency, the title and the footer remain.
        ASSERT_EQ(lines.size(), 3) << lines.join("\n").toStdString();
        EXPECT_EQ(lines.mid(0, 2), (QStringList{"CORAL HAVEN POLICE", "Charge Configuration"}));
        ExpectPrintedBy(lines.at(2), "clerk", printed);
    }
}

TEST_P(DetailReport, AnEmptyDescriptionKeepsItsLabelAboveTheViolationCode) {
    TTestCharge charge = kDui;
    charge.Desc.clear();
    AddCharge(charge);
    TfrmChargeDetailReport().PrintToFile("K1", "clerk", "CORAL HAVEN POLICE", PdfFile());
    const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
    ASSERT_GE(lines.size(), 11);
    EXPECT_EQ(lines.mid(8, 3), (QStringList{"Code DUI", "Description", "Violation Code V9"}));
}

TEST_P(DetailReport, ALongDescriptionWrapsAtBlanksAndPushesTheViolationCodeBelowIt) {
    QStringList words;
    // Adds numbered words until the text passes 230 characters, long enough that it must wrap, as
    // the assertion below demands.
    for (int i = 0; words.join(' ').size() < 230; ++i)
        words << QStringLiteral("WORD%1").arg(i);
    TTestCharge charge = kDui;
    charge.Desc = words.join(' ');
    AddCharge(charge);
    TfrmChargeDetailReport().PrintToFile("K1", "clerk", "CORAL HAVEN POLICE", PdfFile());
    const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
    const qsizetype description = lines.indexOf(QRegularExpression("^Description .*"));
    const qsizetype violation = lines.indexOf("Violation Code V9");
    ASSERT_GE(description, 0);
    ASSERT_GT(violation, description + 1) << lines.join("\n").toStdString();
    // Lines broken inside a word would not join back into the words.
    QStringList printed = lines.mid(description, violation - description);
    // Drops the label so that the wrapped lines join back into the stored description.
    printed.first().remove(0, QStringLiteral("Description ").size());
    EXPECT_EQ(printed.join(' '), charge.Desc);
    // Every word of the description stands within its 171.5 mm, which start 30.2 mm into the printable width.
    const double left = (6.35 + 30.2) * 72 / 25.4, right = (6.35 + 30.2 + 171.5) * 72 / 25.4;
    int inside = 0;
    for (const TPdfWord& word : PdfWords(PdfFile()))
        if (words.contains(word.Text)) {
            // The left edge allows half a point of slack; the right edge allows none.
            EXPECT_GE(word.XMin, left - 0.5) << word.Text.toStdString();
            EXPECT_LE(word.XMax, right) << word.Text.toStdString();
            ++inside;
        }
    // Every generated word must be found within the column, so a lost or split word fails here.
    EXPECT_EQ(inside, words.size());
}

TEST_P(DetailReport, TextsWithQuotesAmpersandsAndAccentsPrintAsStored) {
    // Quotes, ampersands, a semicolon and accented letters in the fields, the agency and the user
    // name must all print unchanged.
    const TTestCharge charge{"K1", "O'NEIL-1", "R\"2\"", "13A", "M", "F", "N", "FRAUD & THEFT",
                             "ÉLAN'S \"CAFÉ\" & SØN; DROP TABLE FSS_AFIS;--", "Ñ1"};
    AddCharge(charge);
    const TPrintSpan printed =
        SpanOf([&] { TfrmChargeDetailReport().PrintToFile("K1", "José", "ÅSBY & SÖNER", PdfFile()); });
    const QStringList lines = SimplifiedLines(PdfPageTexts(PdfFile()).value(0));
    ASSERT_EQ(lines.size(), 12) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.at(0), "ÅSBY & SÖNER");
    EXPECT_EQ(lines.at(2), "Charge O'NEIL-1");
    EXPECT_EQ(lines.at(3), "Reference R\"2\"");
    EXPECT_EQ(lines.at(8), "Code FRAUD & THEFT");
    EXPECT_EQ(lines.at(9), "Description " + charge.Desc);
    EXPECT_EQ(lines.at(10), "Violation Code Ñ1");
    ExpectPrintedBy(lines.at(11), "José", printed);
}

TEST_P(DetailReport, AFileThatCannotBeWrittenIsAnErrorThatNamesIt) {
    AddCharge(kDui);
    // A path below the report file itself, which is not a folder, so the file cannot be created.
    const QString file = PdfFile() + "/missing-folder/report.pdf";
    try {
        TfrmChargeDetailReport().PrintToFile("K1", "clerk", "CORAL HAVEN POLICE", file);
        FAIL() << "no error";
    } catch (const std::exception& error) {
        // Only the start is checked; the system's reason follows the colon.
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Cannot create the file " + file + ": "))
            << error.what();
    }
}

// Instantiates this suite's parameterised tests with the engines the macro supplies.
INSTANTIATE_ENGINE_TESTS(DetailReport);

} // namespace
