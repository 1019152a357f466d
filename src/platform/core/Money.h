#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

// Amounts of money, such as bond amounts: whole cents from 0.00 to
// 9,999,999,999.99, typed and shown in the user's locale (QLocale()). Text
// that is not exactly such an amount is refused with a reason, never read as
// some other number.

using TCents = qint64;
constexpr TCents kMaxMoneyCents = 999'999'999'999;

struct TMoneyInput {
    enum TKind { Empty, Valid, Invalid };
    TKind Kind = Empty;
    TCents Cents = 0;   // when Valid
    QString Reason;     // when Invalid: one sentence for the user
};

// Reads a typed amount: digits, the locale's decimal separator before at most
// two decimals, and the locale's group separators only where the locale puts
// them; blanks around the text are ignored.
TMoneyInput ParseMoney(const QString& AText, const QLocale& ALocale = QLocale());
// The amount with two decimals and the locale's separators ("1,000,000.00").
QString FormatMoney(TCents ACents, const QLocale& ALocale = QLocale());
// The reason given for an empty box where an amount is required.
QString MoneyRequiredReason();

// The value a database column takes for an amount, exact on both engines.
QVariant MoneyValue(TCents ACents);
// The amount a value read from the database holds; none for null and for a
// value that is not a valid amount (written by something else).
std::optional<TCents> MoneyFromValue(const QVariant& AValue);
// How a value read from the database is shown: a valid amount in the money
// form, null as nothing, anything else with all its digits as stored.
QString MoneyDisplayText(const QVariant& AValue);
