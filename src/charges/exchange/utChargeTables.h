#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <iterator>

class TMSConnection;

// The charge table as the exchange files (comma-separated values) hold it:
// one line per charge with every column but the keys the database and the
// program assign, the violation type by its description, and the charge's
// UCR codes, NIBRS codes and crime categories as lists in one field each.
// Every value has one text form, so that a file and the database compare
// text for text.

enum class TExchangeKind { Text, Amount, YesNo, ViolationType, UcrCodes, NibrsCodes, Categories };

struct TExchangeColumn {
    const char* Header;    // the file's column title
    const char* DbColumn;  // the FSS_AFIS column; null for the three lists
    TExchangeKind Kind;
    int Width;             // characters the column's field may hold
};

inline constexpr TExchangeColumn ExchangeColumns[] = {
    {"FSN", "FSN", TExchangeKind::Text, 30},
    {"REF_NUM", "REF_NUM", TExchangeKind::Text, 10},
    {"AON", "AON", TExchangeKind::Text, 4},
    {"ACL", "ACL", TExchangeKind::Text, 1},
    {"ACD", "ACD", TExchangeKind::Text, 1},
    {"JUV", "JUV", TExchangeKind::Text, 1},
    {"FCICCODEV", "FCICCODEV", TExchangeKind::Text, 40},
    {"FSDESC", "FSDESC", TExchangeKind::Text, 250},
    {"VIOLATIONCODE", "VIOLATIONCODE", TExchangeKind::Text, 5},
    {"ViolationType", "FK_ViolationType", TExchangeKind::ViolationType, 50},
    {"BONDAMT", "BONDAMT", TExchangeKind::Amount, 20},
    {"INACTIVE", "INACTIVE", TExchangeKind::YesNo, 5},
    {"SHOWUCM", "SHOWUCM", TExchangeKind::YesNo, 5},
    // The database does not bound these; a file may not hold more than any charge needs.
    {"CHARGE_TEMPLATE_ARREST", "CHARGE_TEMPLATE_ARREST", TExchangeKind::Text, 32000},
    {"UcrCodes", nullptr, TExchangeKind::UcrCodes, 4000},
    {"NibrsCodes", nullptr, TExchangeKind::NibrsCodes, 4000},
    {"CrimeCategories", nullptr, TExchangeKind::Categories, 4000},
};
inline constexpr int ExchangeColumnCount = int(std::size(ExchangeColumns));
inline constexpr int ExchangeLongestField =
    std::max_element(std::begin(ExchangeColumns), std::end(ExchangeColumns),
                     [](const TExchangeColumn& a, const TExchangeColumn& b) { return a.Width < b.Width; })
        ->Width;
// The columns that find a charge: its number, level and degree.
inline constexpr int ExchangeKeyColumns[] = {0, 3, 4};

// Items of a list field are separated by this; blanks around an item do not count.
inline constexpr char16_t ExchangeListSeparator = u';';

// The text forms of yes and no.
QString ExchangeYesNo(bool AValue);
// An amount's text form: digits, a point and two decimals, no grouping.
QString ExchangeAmount(qint64 ACents);

// One code table: the id of each entry and its text, and the ids by text
// (without regard to case) where they may be chosen.
struct TExchangeCodes {
    QHash<int, QString> TextById;
    QHash<QString, int> IdByText;  // keys in upper case; the first entry of a text wins
    qsizetype LongestText = 0;     // of the keys

    QString Text(int AId) const { return TextById.value(AId); }
    // The items' text form: their texts sorted and joined.
    QString ListText(const QList<int>& AIds) const;
};

// A code row of a charge: which entry it holds, and its own key.
struct TExchangeCodeRow {
    int Id = 0;
    QString UniqueKey;
};

// A charge as stored, with the text of every column.
struct TStoredCharge {
    int ChargeNum = 0;
    QString UniqueKey;
    QStringList Values;  // ExchangeColumnCount texts
    QList<TExchangeCodeRow> Codes[3];  // UCR codes, NIBRS codes, crime categories
};

// The charges and the code tables they refer to, read once, each with one statement.
class TChargeTables {
public:
    // AState: the agency's state, whose UCR and NIBRS codes a file may name.
    TChargeTables(TMSConnection& AConnection, const QString& AState);

    const QList<TStoredCharge>& Charges() const { return FCharges; }
    // The codes of a list column (UcrCodes, NibrsCodes, CrimeCategories).
    const TExchangeCodes& Codes(TExchangeKind AKind) const;
    const TExchangeCodes& ViolationTypes() const { return FViolationTypes; }
    // ViolationTypes' keys by id: the table's keys are text.
    const QStringList& ViolationTypeKeys() const { return FViolationTypeKeys; }
    const QString& State() const { return FState; }

private:
    void ReadCodeTables(TMSConnection& AConnection);
    void ReadCharges(TMSConnection& AConnection);
    void ReadCodeRows(TMSConnection& AConnection, QHash<int, int>& AIndexByChargeNum);

    QString FState;
    TExchangeCodes FUcr;
    TExchangeCodes FNibrs;
    TExchangeCodes FCategories;
    TExchangeCodes FViolationTypes;  // ids are positions in FViolationTypeKeys
    QStringList FViolationTypeKeys;
    QList<TStoredCharge> FCharges;
};

// The index of a list column's codes in TStoredCharge::Codes.
int ExchangeListIndex(TExchangeKind AKind);
