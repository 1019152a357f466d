// The charge reports written to PDF files on an SQLite site of 10,000 active
// charges made by the administration tool's generator:
//   Summary        the summary report of all charges, paired in each iteration
//                  with a baseline that reads the same rows with Qt SQL and
//                  draws the same texts with QPainter's own word wrap into a
//                  PDF writer, paging by the same band heights (counters
//                  base_ms; ratio = report time / baseline time; pages);
//   SummaryMemory  peak resident memory (VmHWM) while the summary is made;
//   SummaryParts   the summary's reading, layout and writing, timed apart;
//   Detail         the detail report of one charge, paired likewise.
// Run SummaryMemory alone for a figure free of the other cases:
//   bench_reports --benchmark_filter=SummaryMemory
#include "BenchMain.h"
#include "ChargeGenerator.h"
#include "db/VhDBLib.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/MSConnection.h"
#include "db/VhMSAccess.h"
#include "platform/report/ppReport.h"
#include "platform/report/ppRender.h"
#include "reports/fmChargeDetailReport.h"
#include "reports/fmChargeSummaryReport.h"
#include "support/EngineTest.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kCharges = 10000;
constexpr double kDpi = 1200;
constexpr double kMMPerInch = 25.4;

// Both PDF writers draw at this density, so Px turns millimetres into device pixels: 25.4 mm gives
// 1,200 px, and a 3.2 mm band gives about 151.2 px.
double Px(double AMM) { return AMM * kDpi / kMMPerInch; }

// Builds the font that every text drawn here uses, at the given point size and bold on request.
QFont Arial(double APoints, bool ABold = false) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(APoints);
    font.setBold(ABold);
    return font;
}

// A migrated SQLite database with a primary agency and the generated charges.
class TSite {
public:
    // Adds one primary agency, 200 offense codes (the first 100 of type 1, the rest of type 2) and
    // 20 category choices in group 32, then the generated charges. The first charge by FSN becomes
    // the detail report's key.
    TSite() : FDatabase(TestEngine::SQLite) {
        FDatabase.Migrate();
        TMSConnection connection;
        connection.SetConnectString(FDatabase.ConnectString());
        connection.ExecSQL(QStringLiteral(
            "INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG) VALUES ('A1', TRUE, 'CHPD', 'CORAL HAVEN');"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
            "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) "
            "SELECT i, 'C' || i, 'OFFENSE CODE ' || i, CASE WHEN i <= 100 THEN 1 ELSE 2 END, 'FL', 'U' || i FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
            "INSERT INTO CfgChoices (ChoiceID, GroupID, LongDescr, UniqueKey) "
            "SELECT i, 32, 'CATEGORY ' || i, 'C' || i FROM n"));
        GenerateCharges(connection, kCharges, 1);
        // Every generated charge is active, so that the summary lists all of them.
        connection.ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET INACTIVE = FALSE"));
        FKey = GetSQLValue(&connection, QStringLiteral("SELECT UNIQUEKEY FROM FSS_AFIS ORDER BY FSN LIMIT 1")).toString();
        // A second, plain Qt SQL connection named baseline opens the same SQLite file, taken from
        // the connect string's Data Source; both baseline functions look it up by that name.
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("baseline"));
        db.setDatabaseName(ConnectionStringValue(FDatabase.ConnectString(), QStringLiteral("Data Source")));
        db.open();
    }

    QString ConnectString() const { return FDatabase.ConnectString(); }
    QString ChargeKey() const { return FKey; }
    // Every report run writes to this one path and every baseline run to the same path plus
    // .base.pdf, so each run overwrites the file of the run before it.
    QString Out() const { return FFiles.file(QStringLiteral("report.pdf")); }

private:
    TestDatabase FDatabase;
    TestDir FFiles;
    QString FKey;
};

// Built on first use by whichever benchmark runs first, so the generation is paid once per process
// and stays outside every timed loop.
std::unique_ptr<TSite> Site;

TSite& TheSite() {
    if (!Site)
        Site = std::make_unique<TSite>();
    return *Site;
}

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point AStart) {
    return std::chrono::duration<double, std::milli>(TClock::now() - AStart).count();
}

// The summary drawn straight with QPainter: the same statement, paper, columns,
// fonts, word wrap and bands, without the report engine.
int BaselineSummary(const QString& AFile) {
    // Column offsets and widths are in millimetres from the left margin, with the text flags used
    // for the row cells; only the wrapped columns can make a row taller.
    struct TColumn {
        double Left, Width;
        int Flags;
    };
    const TColumn columns[] = {{0.5, 17.5, Qt::TextWordWrap}, {18.8, 8.2, 0},    {27.5, 23.0, 0},
                               {51.6, 6.9, Qt::AlignHCenter}, {59.8, 7.4, Qt::AlignHCenter},
                               {68.3, 7.1, Qt::AlignHCenter}, {76.5, 38.6, Qt::TextWordWrap},
                               {116.2, 72.2, Qt::TextWordWrap}};
    const char* titles[] = {"Charge #", "AON", "REF", "ACL", "ACD", "JUV", "Charge", "Description"};
    QPdfWriter writer(AFile);
    writer.setResolution(int(kDpi));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter(&writer);
    const QFont title = Arial(12, true), small = Arial(8), footer = Arial(10);
    // Page geometry in millimetres on Letter paper (279.4 mm tall). Rows run from 6.35 + 19.3 =
    // 25.65 mm down to 279.4 − 6.35 − 4.2 = 268.85 mm, and the footer line sits below that.
    const double left = 12.7, top = 6.35, detailTop = top + 19.3, detailBottom = 279.4 - 6.35 - 4.2;
    // Draws each page's titles, column headings, rule and footer. The headings keep only the
    // centring flag, so they never wrap, and the small font is set last because the rows are drawn
    // with it.
    auto header = [&] {
        painter.setFont(title);
        painter.drawText(QRectF(Px(left), Px(top), Px(190.5), Px(5.8)), Qt::AlignHCenter, QStringLiteral("CORAL HAVEN"));
        painter.drawText(QRectF(Px(left), Px(top + 5.8), Px(190.5), Px(5.8)), Qt::AlignHCenter,
                         QStringLiteral("Charge Configuration"));
        painter.setFont(small);
        for (int c = 0; c < 8; ++c)
            painter.drawText(QRectF(Px(left + columns[c].Left), Px(top + 15.9), Px(columns[c].Width), Px(3.2)),
                             columns[c].Flags & Qt::AlignHCenter, QLatin1String(titles[c]));
        painter.drawLine(QPointF(Px(left), Px(top + 19.0)), QPointF(Px(left + 190.5), Px(top + 19.0)));
        painter.setFont(footer);
        painter.drawText(QPointF(Px(left), Px(detailBottom + 3.5)), QStringLiteral("Printed By: bench"));
        painter.setFont(small);
    };
    header();
    int pages = 1;
    double y = detailTop;
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("baseline")));
    query.setForwardOnly(true);
    query.exec(QStringLiteral("SELECT FSN, AON, Ref_Num, ACL, ACD, Juv, FCICCODEV, FSDESC FROM FSS_AFIS "
                              "WHERE Inactive = FALSE ORDER BY FSN, ACL DESC"));
    while (query.next()) {
        QString texts[8];
        // A row is as tall as one 3.2 mm line or as its tallest wrapped text measured at its
        // column's width, whichever is greater, in device pixels.
        double height = Px(3.2);
        for (int c = 0; c < 8; ++c) {
            texts[c] = query.value(c).toString();
            if (columns[c].Flags & Qt::TextWordWrap)
                height = std::max(height, painter.boundingRect(QRectF(0, 0, Px(columns[c].Width), Px(300)),
                                                               columns[c].Flags, texts[c]).height());
        }
        // A row that would cross the detail bottom starts a new page with its own header, counted
        // in pages, and is drawn at the top of that page.
        if (Px(y) + height > Px(detailBottom)) {
            writer.newPage();
            ++pages;
            header();
            y = detailTop;
        }
        for (int c = 0; c < 8; ++c)
            painter.drawText(QRectF(Px(left + columns[c].Left), Px(y), Px(columns[c].Width), height),
                             columns[c].Flags, texts[c]);
        // y stays in millimetres, so the pixel height is converted back: a 151.18 px row moves y
        // down by 3.2 mm.
        y += height * kMMPerInch / kDpi;
    }
    // The page count starts at 1 for the first header and is reported as base_pages.
    return pages;
}

// The detail drawn straight with QPainter: the same statement and the label and value of each line.
void BaselineDetail(const QString& AFile, const QString& AKey) {
    QPdfWriter writer(AFile);
    writer.setResolution(int(kDpi));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter(&writer);
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("baseline")));
    // The key selects one charge, and the first row read supplies the values. value(i + 1) skips
    // UniqueKey, so the nine labels line up with FSN through ViolationCode in order.
    query.prepare(QStringLiteral("SELECT UniqueKey, FSN, Ref_Num, AON, ACL, ACD, Juv, FCICCODEV, FSDESC, ViolationCode "
                                 "FROM FSS_AFIS WHERE Inactive = FALSE AND UniqueKey = :UniqueKey ORDER BY FSN, ACL DESC"));
    query.bindValue(QStringLiteral(":UniqueKey"), AKey);
    query.exec();
    query.next();
    const double m = 6.35;
    painter.setFont(Arial(12, true));
    painter.drawText(QRectF(Px(m), Px(m), Px(203.2), Px(5.8)), Qt::AlignHCenter, QStringLiteral("CORAL HAVEN"));
    painter.drawText(QRectF(Px(m), Px(m + 5.8), Px(203.2), Px(5.8)), Qt::AlignHCenter,
                     QStringLiteral("Charge Configuration"));
    const char* labels[] = {"Charge", "Reference", "AON", "Charge Level", "Charge Degree", "Juv.", "Code",
                            "Description", "Violation Code"};
    const double tops[] = {0, 6.4, 11.4, 16.4, 21.4, 26.5, 31.5, 36.5, 41.8};
    for (int i = 0; i < 9; ++i) {
        const double y = m + 14.6 + tops[i];
        // The first line, the charge, uses 12 points with both label and value bold; the others
        // pair a bold 10-point label with a regular value.
        painter.setFont(Arial(i == 0 ? 12 : 10, true));
        painter.drawText(QRectF(Px(m), Px(y), Px(26.2), Px(6)), Qt::AlignRight, QLatin1String(labels[i]));
        painter.setFont(Arial(i == 0 ? 12 : 10, i == 0));
        painter.drawText(QRectF(Px(m + 30.2), Px(y), Px(171.5), Px(20)), Qt::TextWordWrap, query.value(i + 1).toString());
    }
    painter.setFont(Arial(10));
    painter.drawText(QPointF(Px(m), Px(279.4 - m - 13.2 + 3.5)), QStringLiteral("Printed By: bench"));
}

void BM_Summary(benchmark::State& AState) {
    TSite& site = TheSite();
    double ours = 0, base = 0;
    int pages = 0;
    for (auto _ : AState) {
        const auto start = TClock::now();
        TfrmChargeSummaryReport(nullptr, site.ConnectString()).PrintToFile("bench", "CORAL HAVEN", site.Out());
        const double ms = MsSince(start);
        const auto baseStart = TClock::now();
        pages = BaselineSummary(site.Out() + ".base.pdf");
        const double baseMs = MsSince(baseStart);
        // Manual time reports only the report's own time. The baseline is summed beside it, and
        // the ratio comes from the two totals, not from ratios per iteration; base_pages and
        // pdf_KB describe the last iteration's files.
        AState.SetIterationTime(ms / 1000.0);
        ours += ms;
        base += baseMs;
    }
    AState.counters["base_ms"] = base / double(AState.iterations());
    AState.counters["ratio"] = ours / base;
    AState.counters["base_pages"] = pages;
    AState.counters["pdf_KB"] = double(QFile(site.Out()).size()) / 1024.0;
}

// Where the summary's time goes: reading the charges, laying them out, writing the file.
void BM_SummaryParts(benchmark::State& AState) {
    TSite& site = TheSite();
    double open = 0, layout = 0, pdf = 0;
    for (auto _ : AState) {
        // The report object is built outside the timed parts, so the three counters hold only its
        // open, Generate and PDF write, each averaged over the iterations.
        TfrmChargeSummaryReport report(nullptr, site.ConnectString());
        auto start = TClock::now();
        report.qryFSS_AFIS->Open();
        open += MsSince(start);
        start = TClock::now();
        const TppDocument document = *report.ppRptFssSummary->Generate();
        layout += MsSince(start);
        start = TClock::now();
        ppWritePdf(document, site.Out());
        pdf += MsSince(start);
    }
    const double n = double(AState.iterations());
    AState.counters["open_ms"] = open / n;
    AState.counters["layout_ms"] = layout / n;
    AState.counters["pdf_ms"] = pdf / n;
}

// Reads the number after the given key in the process status file, which the kernel gives in kB,
// and returns it in MB: a line "VmHWM: 204800 kB" yields 200. A missing key or an unreadable file
// yields 0.
double ProcStatusMB(const char* AKey) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(AKey))
            return line.mid(qsizetype(strlen(AKey))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void BM_SummaryMemory(benchmark::State& AState) {
    TSite& site = TheSite();
    double before = 0, peak = 0;
    for (auto _ : AState) {
        // Writing 5 to clear_refs resets the peak resident size to the current one, so VmHWM
        // afterwards covers the report alone, since the site is already built by then. If the file
        // cannot be opened, the peak can include earlier use.
        QFile refs(QStringLiteral("/proc/self/clear_refs"));
        if (refs.open(QIODevice::WriteOnly))
            refs.write("5");
        refs.close();
        before = ProcStatusMB("VmRSS:");
        TfrmChargeSummaryReport(nullptr, site.ConnectString()).PrintToFile("bench", "CORAL HAVEN", site.Out());
        peak = ProcStatusMB("VmHWM:");
    }
    AState.counters["rss_before_MB"] = before;
    AState.counters["VmHWM_MB"] = peak;
}

void BM_Detail(benchmark::State& AState) {
    TSite& site = TheSite();
    double ours = 0, base = 0;
    for (auto _ : AState) {
        const auto start = TClock::now();
        TfrmChargeDetailReport(nullptr, site.ConnectString())
            .PrintToFile(site.ChargeKey(), "bench", "CORAL HAVEN", site.Out());
        const double ms = MsSince(start);
        const auto baseStart = TClock::now();
        BaselineDetail(site.Out() + ".base.pdf", site.ChargeKey());
        const double baseMs = MsSince(baseStart);
        AState.SetIterationTime(ms / 1000.0);
        ours += ms;
        base += baseMs;
    }
    AState.counters["base_ms"] = base / double(AState.iterations());
    AState.counters["ratio"] = ours / base;
}

} // namespace

// SummaryMemory runs a single iteration, one report whose peak is read; Summary and SummaryParts
// run three, and Detail lets the library choose its count.
BENCHMARK(BM_SummaryMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Summary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryParts)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detail)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The offscreen platform lets the reports and QPainter lay out text with no display, and it
    // has to be set before QApplication is created. The callback handed to RunBenchmarks resets
    // Site, destroying the site.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RunBenchmarks(argc, argv, [] { Site.reset(); });
}
