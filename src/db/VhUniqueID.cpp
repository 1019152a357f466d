#include "db/VhUniqueID.h"

#include <QUuid>

QString NewUniqueKey() {
    // QUuid draws version-4 GUIDs from the system's cryptographic random source.
    return GuidToUniqueKey(QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
}

QString GuidToUniqueKey(const QString& Guid) {
    const QString hex = HexDigitsOnly(Guid);
    QString key;
    // Groups of three digits counted from the end; the first group may be shorter.
    qsizetype first = hex.size() % 3;
    if (first == 0 && !hex.isEmpty())
        first = 3;
    for (qsizetype at = 0; at < hex.size(); at += (at == 0 ? first : 3)) {
        const qsizetype length = at == 0 ? first : 3;
        key += IntToBase64Digits(2, hex.mid(at, length).toULongLong(nullptr, 16));
    }
    return key;
}

QString HexDigitsOnly(const QString& Text) {
    QString digits;
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f'))
            digits += c.toUpper();
    }
    return digits;
}

QString IntToBase64Digits(int Digits, uint64_t Value) {
    QString text(qMax(Digits, 0), QLatin1Char('0'));
    // 64^k is 2^(6k); no 64-bit value reaches 64^11, so those digits are 0.
    for (int k = Digits - 1; k >= 0; --k)
        text[Digits - 1 - k] = QLatin1Char(UniqueKeyAlphabet[k >= 11 ? 0 : (Value >> (6 * k)) & 63]);
    return text;
}
