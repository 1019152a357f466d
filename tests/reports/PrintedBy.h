#pragma once

#include <gtest/gtest.h>
#include <QDateTime>
#include <QStringList>

// The span of a print, from a moment the test takes before it to one taken after it.
struct TPrintSpan {
    QDateTime Before;
    QDateTime After;
};

template <class TPrint>
TPrintSpan SpanOf(TPrint&& APrint) {
    TPrintSpan span{QDateTime::currentDateTime(), {}};
    APrint();
    span.After = QDateTime::currentDateTime();
    return span;
}

// Every footer line that a print by AUser within ASpan may carry, one for each
// whole second. The report tests run in the C locale (see CMakeLists.txt),
// whose short date and long time without zone read "14 Dec 2026 22:52:19".
inline QStringList PrintedByLines(const QString& AUser, const TPrintSpan& ASpan) {
    QStringList lines;
    for (QDateTime second = ASpan.Before.addMSecs(-ASpan.Before.time().msec()); second <= ASpan.After;
         second = second.addSecs(1))
        lines << QStringLiteral("Printed By: ") + AUser + u' ' +
                     second.toString(QStringLiteral("d MMM yyyy HH:mm:ss"));
    return lines;
}

inline void ExpectPrintedBy(const QString& ALine, const QString& AUser, const TPrintSpan& ASpan) {
    const QStringList lines = PrintedByLines(AUser, ASpan);
    EXPECT_TRUE(lines.contains(ALine)) << ALine.toStdString() << "\nis none of\n"
                                       << lines.join(u'\n').toStdString();
}
