// Planning an import (what the preview does: reading the file and the
// database) on SQLite, for files of the same size in bytes whose lines hold
// ever longer lists of codes, and for files of ever more lines. Reading must
// be linear in the file: the time per byte of the largest case is printed
// against the smallest's (ratio; 1.0 is flat). Each case is the median of
// ROUNDS plans (default 5), after one plan that is not counted.
//
//   bench_import_scaling [ROUNDS]
#include "charges/exchange/utChargeImport.h"
#include "platform/dac/MSConnection.h"
#include "support/EngineTest.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// UCR codes C1 to C100 of the agency's state, texts of two to four characters.
const char* const kFillCodes =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
    "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) "
    "SELECT i, 'C' || i, 'OFFENSE CODE ' || i, 1, 'FL', 'U' || i FROM n";

// A file of new charges whose UcrCodes list ACodes items each, of about ABytes in all.
QByteArray File(int ACodes, qsizetype ABytes) {
    QByteArray list;
    for (int i = 0; i < ACodes; ++i)
        list += (i ? ";C" : "C") + QByteArray::number(i % 100 + 1);
    QByteArray file = "FSN,ACL,ACD,BONDAMT,UcrCodes\r\n";
    for (int line = 0; file.size() < ABytes; ++line)
        file += QByteArray::number(line) + ".1,F,1,100.00,\"" + list + "\"\r\n";
    return file;
}

double MedianNsPerByte(TMSConnection& AConnection, const QByteArray& AFile, int ARounds) {
    const TImportSettings settings{QStringLiteral("FL"), TOnExisting::Update};
    std::vector<double> times;
    for (int round = 0; round <= ARounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const TImportPlan plan = PlanChargeImport(AConnection, AFile, settings).value();
        const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        if (!plan.Rejections.isEmpty()) {
            std::printf("error: line %d rejected: %s\n", plan.Rejections.first().Line,
                        qPrintable(plan.Rejections.first().Reason));
            std::exit(1);
        }
        if (round > 0)
            times.push_back(ns / double(AFile.size()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Series(TMSConnection& AConnection, const char* ATitle, const std::vector<QByteArray>& AFiles,
            const std::vector<int>& ALabels, const char* ALabel, int ARounds) {
    std::printf("%s\n  %10s %12s %10s\n", ATitle, ALabel, "bytes", "ns/byte");
    std::vector<double> perByte;
    for (size_t i = 0; i < AFiles.size(); ++i) {
        perByte.push_back(MedianNsPerByte(AConnection, AFiles[i], ARounds));
        std::printf("  %10d %12lld %10.1f\n", ALabels[i], static_cast<long long>(AFiles[i].size()), perByte.back());
    }
    std::printf("  ratio (largest / smallest case, per byte): %.2f\n\n", perByte.back() / perByte.front());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    TestDatabase site(TestEngine::SQLite);
    site.Migrate();
    TMSConnection connection;
    connection.SetConnectString(site.ConnectString());
    connection.Open();
    connection.ExecSQL(QString::fromLatin1(kFillCodes));

    std::printf("Planning an import on SQLite; median of %d rounds\n\n", rounds);
    const std::vector<int> codes{125, 250, 500, 1000};
    std::vector<QByteArray> listFiles;
    for (int n : codes)
        listFiles.push_back(File(n, 4'000'000));
    Series(connection, "Lists of codes growing, files of 4 MB", listFiles, codes, "codes", rounds);

    const std::vector<int> lines{12'500, 25'000, 50'000, 100'000};
    std::vector<QByteArray> lineFiles;
    for (int n : lines)
        lineFiles.push_back(File(1, qsizetype(n) * 26));
    Series(connection, "Lines growing, one code each", lineFiles, lines, "lines", rounds);
    return 0;
}
