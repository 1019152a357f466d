/*
 * Converts amounts between typed text, whole cents and database values. ParseMoney turns digits
 * into ASCII and blanks into the group separator, splits the text at the first decimal separator,
 * and accepts group separators only when the locale writes the whole part exactly that way;
 * FormatMoney writes cents back out. MoneyFromValue accepts integers as whole units, doubles only
 * when they hold exact cents, and text through ParseMoney in the C locale. MoneyDisplayText falls
 * back to the raw value when MoneyFromValue finds no amount.
 */
#include "platform/core/Money.h"

#include <algorithm>
#include <cmath>

namespace {

// Digits of any script become the ASCII ones, so that a locale's own digits read too.
QString AsciiDigits(QString AText) {
    // Only non-ASCII digits are touched; a digit whose value is 7 becomes '7', and ASCII text is
    // left as it is.
    for (QChar& c : AText)
        if (c.unicode() > 0x7F && c.isDigit())
            c = QChar(u'0' + c.digitValue());
    return AText;
}

bool AllDigits(QStringView AText) {
    return std::all_of(AText.begin(), AText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

TMoneyInput Refused(const QString& AReason) {
    return {TMoneyInput::Invalid, 0, AReason};
}

TMoneyInput NotAnAmount(const QLocale& ALocale) {
    return Refused(QStringLiteral("Not an amount: type digits, with \"%1\" before the cents.")
                       .arg(ALocale.decimalPoint()));
}

TMoneyInput MisplacedGroup(const QLocale& ALocale) {
    return Refused(QStringLiteral("\"%1\" groups thousands here; the decimal separator is \"%2\".")
                       .arg(ALocale.groupSeparator(), ALocale.decimalPoint()));
}

TMoneyInput TooLarge(const QLocale& ALocale) {
    return Refused(QStringLiteral("At most %1.").arg(FormatMoney(kMaxMoneyCents, ALocale)));
}

}  // namespace

TMoneyInput ParseMoney(const QString& AText, const QLocale& ALocale) {
    QString text = AsciiDigits(AText.trimmed());
    if (text.isEmpty())
        return {};
    const QString point = ALocale.decimalPoint();
    const QString group = ALocale.groupSeparator();
    // Where thousands are grouped by a kind of space, a plain blank is what users type.
    if (group.size() == 1 && group.at(0).isSpace()) {
        text.replace(u' ', group);
        text.replace(QChar(0xA0), group);
    }
    // The minus is checked before splitting, so it is never reported as a stray character.
    if (text.startsWith(ALocale.negativeSign()) || text.startsWith(u'-'))
        return Refused(QStringLiteral("An amount cannot be negative."));
    // Only the first decimal separator splits; in "1.2.3" the decimals are "2.3", which fail the
    // digit check below.
    const qsizetype at = text.indexOf(point);
    const QString whole = at < 0 ? text : text.left(at);
    const QString decimals = at < 0 ? QString() : text.mid(at + point.size());
    const bool grouped = !group.isEmpty() && whole.contains(group);
    if (!group.isEmpty() && decimals.contains(group))
        return MisplacedGroup(ALocale);
    QString digits = grouped ? QString(whole).remove(group) : whole;
    // A text with no digits on either side, such as the separator alone, is refused; ".5" with no
    // whole part still reads as 50 cents.
    if (!AllDigits(digits) || !AllDigits(decimals) || (digits.isEmpty() && decimals.isEmpty()))
        return NotAnAmount(ALocale);
    if (decimals.size() > 2)
        return Refused(QStringLiteral("At most two decimals."));
    // Leading zeros are dropped, keeping one, so "0000012" passes the ten-digit limit and "0"
    // stays "0".
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    // Ten digits reach 9,999,999,999 units, the largest whole part; the limit also keeps
    // toLongLong from overflowing.
    if (digits.size() > 10)
        return TooLarge(ALocale);
    const TCents units = digits.isEmpty() ? 0 : digits.toLongLong();
    // With English grouping, "1,000" gives 1000, written back as "1,000" and accepted; "10,00"
    // also gives 1000, but "1,000" differs, so it is refused.
    if (grouped && AsciiDigits(ALocale.toString(units)) != whole)
        return MisplacedGroup(ALocale);
    // A single decimal is padded to cents: "12.5" gives 1200 + 50 = 1250.
    const TCents cents = units * 100 + (decimals.isEmpty() ? 0 : decimals.leftJustified(2, u'0').toLongLong());
    if (cents > kMaxMoneyCents)
        return TooLarge(ALocale);
    return {TMoneyInput::Valid, cents, QString()};
}

QString FormatMoney(TCents ACents, const QLocale& ALocale) {
    // A single-digit cents value gets a leading zero digit: 1205 is written "12", the separator,
    // "0", "5".
    const int cents = int(ACents % 100);
    return ALocale.toString(ACents / 100) + ALocale.decimalPoint() + (cents < 10 ? ALocale.zeroDigit() : QString()) +
           ALocale.toString(cents);
}

QString MoneyRequiredReason() {
    return QStringLiteral("Enter an amount.");
}

QVariant MoneyValue(TCents ACents) {
    // The nearest double to the decimal amount: it reads back as the same cents,
    // and both engines turn it into that decimal exactly.
    return QVariant(double(ACents) / 100.0);
}

std::optional<TCents> MoneyFromValue(const QVariant& AValue) {
    if (!AValue.isValid() || AValue.isNull())
        return std::nullopt;
    switch (AValue.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong: {
        // An integer counts as whole units: 12 becomes 1200 cents, and only 0 to kMaxMoneyCents /
        // 100 is accepted.
        const qint64 units = AValue.toLongLong();
        if (units >= 0 && units <= kMaxMoneyCents / 100)
            return units * 100;
        return std::nullopt;
    }
    case QMetaType::Double: case QMetaType::Float: {
        const double amount = AValue.toDouble();
        if (!std::isfinite(amount) || amount < 0 || amount > double(kMaxMoneyCents) / 100.0)
            return std::nullopt;
        const TCents cents = std::llround(amount * 100.0);
        // A stored 12.345 rounds to a whole number of cents that divides back to 12.34 or 12.35,
        // not to itself, so it is refused.
        if (double(cents) / 100.0 != amount)
            return std::nullopt;
        return cents;
    }
    case QMetaType::QString: case QMetaType::QByteArray: {
        // Text is read with the C locale's "." as the decimal separator, whatever the user's
        // locale.
        const TMoneyInput input = ParseMoney(AValue.toString(), QLocale::c());
        if (input.Kind == TMoneyInput::Valid)
            return input.Cents;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString MoneyDisplayText(const QVariant& AValue) {
    if (!AValue.isValid() || AValue.isNull())
        return QString();
    if (const std::optional<TCents> cents = MoneyFromValue(AValue))
        return FormatMoney(*cents);
    // Not an amount: every digit as stored, with the user's decimal separator.
    if (AValue.typeId() == QMetaType::Double || AValue.typeId() == QMetaType::Float)
        return QLocale().toString(AValue.toDouble(), 'g', QLocale::FloatingPointShortest);
    // Text that did not read as an amount is shown exactly as stored.
    return AValue.toString();
}
