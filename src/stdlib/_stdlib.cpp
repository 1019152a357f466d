#include "stdlib/_stdlib.h"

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

QString QuotedStr(const QString& S) {
    QString inner = S;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}
