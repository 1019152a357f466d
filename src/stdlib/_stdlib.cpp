/*
 * Small text helpers and a timed message window. The window sizes its height to an estimate of the
 * wrapped text, centres itself on the available screen area, and hands itself to
 * TDialogs::ShowTimed.
 */
#include "stdlib/_stdlib.h"

#include "platform/ui/Dialogs.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QWidget>

QString RemoveSpaces(const QString& S) {
    QString result = S;
    result.remove(QLatin1Char(' '));
    return result;
}

QString LeftStr(const QString& S, int Count) {
    return Count <= 0 ? QString() : S.left(Count);
}

QString Spaces(int Count) {
    return Count <= 0 ? QString() : QString(Count, QLatin1Char(' '));
}

QString UpperCaseText(const QString& S) {
    return S.toUpper();
}

// Example: O'Neil becomes 'O''Neil'.
QString QuotedStr(const QString& S) {
    QString inner = S;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// Only the first five characters are scanned. isDigit also accepts digits from other scripts, so
// the check below 128 keeps only 0 to 9. For "TPD15" the digit is at index 3, which gives left(3)
// = "TPD".
QString ReportNumberPrefix(const QString& AReportNumber) {
    for (int i = 0; i < qMin(5, int(AReportNumber.size())); ++i)
        if (AReportNumber.at(i).isDigit() && AReportNumber.at(i).unicode() < 128)
            return AReportNumber.left(i);
    return QString();
}

void ShowTimedMessage(const QString& ACaption, const QString& AText, int ASeconds) {
    constexpr int kWidth = 450;
    constexpr int kHeight = 185;
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowStaysOnTopHint);
    window.setObjectName(QStringLiteral("TimedMessage"));
    window.setWindowTitle(ACaption);
    window.resize(kWidth, kHeight);
    const QFontMetrics metrics(window.font());
    const int h = metrics.height();
    const int textWidth = metrics.horizontalAdvance(AText);
    // Estimates the line count from a single-line width. Example: with h = 16 and text 1000 px
    // wide, 1000 / 450 = 2, plus 3 gives 5 lines = 80 px, so the window is 80 + 64 + 22 = 166 px
    // high. Narrower text gets 3 lines.
    const int textHeight = textWidth > kWidth ? (textWidth / kWidth + 3) * h : 3 * h;
    window.resize(kWidth, textHeight + 4 * h + 22);
    auto* label = new QLabel(AText, &window);
    label->setObjectName(QStringLiteral("lblMessage"));
    label->setGeometry(10, 10, kWidth - 20, textHeight);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Centres the window within the available area of its screen.
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    TDialogs::ShowTimed(window, AText, ASeconds);
}
