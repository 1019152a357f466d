#pragma once

// What a PDF file says, read with poppler's command-line tools.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

// The output of a poppler tool run on AFile; empty when the tool fails.
inline QString PopplerOutput(const QString& ATool, QStringList AArgs) {
    QProcess process;
    process.start(ATool, AArgs);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page, laid out as on the paper ("pdftotext -layout").
inline QStringList PdfPageTexts(const QString& AFile) {
    QStringList pages = PopplerOutput(QStringLiteral("pdftotext"),
                                      {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                       AFile, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // The text ends with a form feed after the last page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The non-empty lines of a page's text, each with its runs of blanks made one.
inline QStringList SimplifiedLines(const QString& APageText) {
    QStringList lines;
    for (const QString& line : APageText.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines.append(simple);
    }
    return lines;
}

// The number of pages; 0 when the file is no PDF.
inline int PdfPageCount(const QString& AFile) {
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(PopplerOutput(QStringLiteral("pdfinfo"), {AFile}));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The fonts the file uses, by their names in it.
inline QStringList PdfFontNames(const QString& AFile) {
    QStringList names;
    const QStringList lines = PopplerOutput(QStringLiteral("pdffonts"), {AFile}).split(QLatin1Char('\n'));
    for (qsizetype i = 2; i < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty())
            names.append(lines.at(i).section(QLatin1Char(' '), 0, 0));
    return names;
}

// A word on a page and where it stands, in points from the page's top left.
struct TPdfWord {
    QString Text;
    double XMin;
    double XMax;
    double YMin;
};

// The words of the first page ("pdftotext -bbox").
inline std::vector<TPdfWord> PdfWords(const QString& AFile) {
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    std::vector<TPdfWord> words;
    const QString html = PopplerOutput(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("1"), AFile, QStringLiteral("-")});
    for (const QRegularExpressionMatch& match : word.globalMatch(html))
        words.push_back({match.captured(4), match.captured(1).toDouble(), match.captured(3).toDouble(),
                         match.captured(2).toDouble()});
    return words;
}
