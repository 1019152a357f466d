// The report engine's paging, on a query of one row that needs no tables.

#include "platform/dac/MSConnection.h"
#include "platform/dac/MSQuery.h"
#include "platform/report/ppDBPipeline.h"
#include "platform/report/ppReport.h"
#include "platform/ui/DataSource.h"
#include "support/EngineTest.h"

#include <gtest/gtest.h>

namespace {

// A report on letter paper whose detail band holds a narrow growing memo of
// ARows words, one word a line, and a label below it that shifts with the band.
class ReportEngine : public testing::Test {
protected:
    void SetUp() override {
        Connection.SetConnectString(Database.ConnectString());
        Query.SetConnection(&Connection);
        Source.SetDataSet(&Query);
        Pipeline.SetDataSource(&Source);
        Report.SetDataPipeline(&Pipeline);
        Report.Header().HeightMM = 10;
        auto* title = Report.Header().Add<TppLabel>();
        title->Caption = "TITLE";
        title->Font = QFont("Arial", 10);
        title->WidthMM = 30;
        Report.Footer().HeightMM = 10;
        auto* footer = Report.Footer().Add<TppLabel>();
        footer->Caption = "FOOTER";
        footer->Font = QFont("Arial", 10);
        footer->WidthMM = 30;
        Report.Detail().HeightMM = 10;
        Memo = Report.Detail().Add<TppDBText>();
        Memo->DataField = "T";
        Memo->Font = QFont("Arial", 10);
        // One word of Words() a line.
        Memo->WidthMM = 15;
        Memo->HeightMM = 5;
        Memo->WordWrap = true;
        Memo->Stretch = true;
        auto* below = Report.Detail().Add<TppLabel>();
        below->Caption = "BELOW";
        below->Font = QFont("Arial", 10);
        below->WidthMM = 30;
        below->TopMM = 5;
        below->ShiftWithBand = true;
    }

    // The texts of each page of the report on one row whose T is AText.
    std::vector<QStringList> Pages(const QString& AText) {
        Query.SetSQL("SELECT :T AS T");
        Query.ParamByName("T")->SetValue(AText);
        Query.Open();
        const TppDocument document = *Report.Generate();
        std::vector<QStringList> pages;
        for (const TppPage& page : document.Pages) {
            pages.emplace_back();
            for (const TppTextItem& text : page.Texts)
                pages.back() << text.Text;
        }
        return pages;
    }

    TestDatabase Database{TestEngine::SQLite};
    TMSConnection Connection;
    TMSQuery Query;
    TDataSource Source;
    TppDBPipeline Pipeline;
    TppReport Report;
    TppDBText* Memo = nullptr;
};

QStringList Words(int ACount) {
    QStringList words;
    for (int i = 0; i < ACount; ++i)
        words << QStringLiteral("W%1").arg(i, 3, 10, QLatin1Char('0'));
    return words;
}

TEST_F(ReportEngine, AMemoLongerThanAPageGoesOnOnTheNextPagesUnderTheirHeaderAboveTheirFooter) {
    // About 60 lines of 10 pt fit between header and footer.
    const QStringList words = Words(150);
    const std::vector<QStringList> pages = Pages(words.join(' '));
    ASSERT_EQ(pages.size(), 3u);
    QStringList printed;
    for (const QStringList& page : pages) {
        ASSERT_GE(page.size(), 3);
        EXPECT_EQ(page.first(), "TITLE");
        EXPECT_EQ(page.at(1), "FOOTER");
        printed << page.mid(2);
    }
    EXPECT_EQ(printed, words + QStringList{"BELOW"});
    EXPECT_EQ(pages.back().last(), "BELOW");
}

TEST_F(ReportEngine, AMemoKeptTogetherStartsANewPageWhenItDoesNotFitBelowTheOneBefore) {
    Memo->KeepTogether = true;
    // Two rows: a short memo, then one that fits on a page but not below the first.
    Query.SetSQL("SELECT :A AS T UNION ALL SELECT :B");
    Query.ParamByName("A")->SetValue(Words(30).join(' '));
    Query.ParamByName("B")->SetValue(Words(40).join(' '));
    Query.Open();
    const TppDocument document = *Report.Generate();
    ASSERT_EQ(document.Pages.size(), 2u);
    QStringList second;
    for (const TppTextItem& text : document.Pages.at(1).Texts)
        second << text.Text;
    EXPECT_EQ(second, QStringList({"TITLE", "FOOTER"}) + Words(40) + QStringList{"BELOW"});
}

TEST_F(ReportEngine, AnEmptyMemoKeepsOneLineAndTheLabelBelowStaysInPlace) {
    const std::vector<QStringList> pages = Pages(QString());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages.front(), (QStringList{"TITLE", "FOOTER", "BELOW"}));
}

} // namespace
