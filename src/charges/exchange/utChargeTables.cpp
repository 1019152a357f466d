/*
 * Reads the stored charges and the code tables they refer to into their exchange text forms, so
 * that a file's fields and the database compare as text. The constructor reads the code tables
 * first, because reading the charges turns violation-type keys into descriptions and code ids into
 * list texts through them. Every query goes through ForEachRow, which opens a read-only dataset
 * and hands each row over as an accessor by column position. Charges are read first, code rows are
 * attached to them afterwards by charge number, and then each list column's text is built from
 * those rows.
 */
#include "charges/exchange/utChargeTables.h"

#include "platform/core/Money.h"
#include "platform/dac/DataSet.h"
#include "platform/dac/MSConnection.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Runs a statement and hands each row to AEach, values by column position.
template <class TEach>
void ForEachRow(TMSConnection& AConnection, const QString& ASql, TEach AEach) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetReadOnly(true);
    // Values go into files as stored, trailing blanks included.
    query->Options()->SetTrimVarChar(false);
    query->SetSQL(ASql);
    query->Open();
    const int rows = query->RecordCount();
    for (int row = 0; row < rows; ++row)
        AEach([&](int AColumn) { return query->RowValue(row, AColumn); });
}

// TextById takes every entry, choosable or not, so a stored charge's code keeps its text even when
// a file may not name it. Only choosable entries can be found by text, keyed trimmed and in upper
// case: " Theft " and "THEFT" both become "THEFT", and the first id seen keeps that key.
void AddCode(TExchangeCodes& ACodes, int AId, const QString& AText, bool AChoosable) {
    ACodes.TextById.insert(AId, AText);
    const QString text = AText.trimmed().toUpper();
    if (AChoosable && !ACodes.IdByText.contains(text)) {
        ACodes.IdByText.insert(text, AId);
        ACodes.LongestText = std::max(ACodes.LongestText, text.size());
    }
}

// A null value gives an empty field, and a value that MoneyFromValue accepts goes through
// ExchangeAmount.
QString AmountText(const QVariant& AValue) {
    if (AValue.isNull())
        return QString();
    if (const std::optional<TCents> cents = MoneyFromValue(AValue))
        return ExchangeAmount(*cents);
    // Not an amount (written by something else): as stored, so that the file shows it.
    return AValue.toString();
}

}  // namespace

QString ExchangeYesNo(bool AValue) {
    return AValue ? QStringLiteral("Y") : QStringLiteral("N");
}

// The C locale without group separators keeps the text the same on every workstation, whatever its
// own number settings.
QString ExchangeAmount(qint64 ACents) {
    QLocale plain = QLocale::c();
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return FormatMoney(ACents, plain);
}

QString TExchangeCodes::ListText(const QList<int>& AIds) const {
    // Most charges have one code of a kind, or none.
    if (AIds.size() < 2)
        return AIds.isEmpty() ? QString() : Text(AIds.first());
    QStringList texts;
    for (int id : AIds)
        if (!Text(id).isEmpty())
            texts.append(Text(id));
    // Sorting before joining makes the text independent of the order the code rows were read in:
    // the texts "b", "A", "b" give "A; b". removeDuplicates matches case exactly, so "a" and "A"
    // both stay.
    texts.sort(Qt::CaseInsensitive);
    texts.removeDuplicates();
    return texts.join(QString(QChar(ExchangeListSeparator)) + u' ');
}

int ExchangeListIndex(TExchangeKind AKind) {
    switch (AKind) {
    case TExchangeKind::UcrCodes: return 0;
    case TExchangeKind::NibrsCodes: return 1;
    // Categories and every other kind map to 2, as in Codes below.
    default: return 2;
    }
}

// The state is trimmed so that the comparison in ReadCodeTables ignores surrounding blanks.
TChargeTables::TChargeTables(TMSConnection& AConnection, const QString& AState) : FState(AState.trimmed()) {
    ReadCodeTables(AConnection);
    ReadCharges(AConnection);
}

const TExchangeCodes& TChargeTables::Codes(TExchangeKind AKind) const {
    switch (AKind) {
    case TExchangeKind::UcrCodes: return FUcr;
    case TExchangeKind::NibrsCodes: return FNibrs;
    default: return FCategories;
    }
}

void TChargeTables::ReadCodeTables(TMSConnection& AConnection) {
    ForEachRow(AConnection, QStringLiteral("SELECT CodeID, Code, TypeID, STATE FROM CfgUcrNibrsChoices ORDER BY CodeID"),
               [&](auto AValue) {
                   // With an empty state no UCR or NIBRS code is choosable, though every one still
                   // has its text.
                   const bool choosable =
                       !FState.isEmpty() && AValue(3).toString().trimmed().compare(FState, Qt::CaseInsensitive) == 0;
                   // TypeID 1 is UCR, and any other TypeID goes to NIBRS.
                   AddCode(AValue(2).toInt() == 1 ? FUcr : FNibrs, AValue(0).toInt(), AValue(1).toString(), choosable);
               });
    ForEachRow(AConnection,
               QStringLiteral("SELECT ChoiceID, LongDescr FROM CfgChoices WHERE GroupID = 32 ORDER BY ChoiceID"),
               [&](auto AValue) { AddCode(FCategories, AValue(0).toInt(), AValue(1).toString(), true); });
    ForEachRow(AConnection,
               QStringLiteral("SELECT UniqueKey, Description FROM CfgViolationTypes ORDER BY SortOrder, UniqueKey"),
               [&](auto AValue) {
                   // The id is the key's position: it is taken before the append, so the first
                   // type gets 0.
                   AddCode(FViolationTypes, int(FViolationTypeKeys.size()), AValue(1).toString(), true);
                   FViolationTypeKeys.append(AValue(0).toString());
               });
}

void TChargeTables::ReadCharges(TMSConnection& AConnection) {
    QHash<QString, QString> violationTypeByKey;
    for (int id = 0; id < FViolationTypeKeys.size(); ++id)
        violationTypeByKey.insert(FViolationTypeKeys.at(id), FViolationTypes.Text(id));
    QStringList columns;
    for (const TExchangeColumn& column : ExchangeColumns)
        if (column.DbColumn)
            columns.append(QLatin1String(column.DbColumn));
    QHash<int, int> indexByChargeNum;
    // The SELECT lists ChargeNum and UNIQUEKEY, then the DbColumn columns in ExchangeColumns
    // order.
    ForEachRow(AConnection,
               QStringLiteral("SELECT ChargeNum, UNIQUEKEY, %1 FROM FSS_AFIS ORDER BY FSN, ACL, ACD, ChargeNum")
                   .arg(columns.join(QStringLiteral(", "))),
               [&](auto AValue) {
                   TStoredCharge charge;
                   charge.ChargeNum = AValue(0).toInt();
                   charge.UniqueKey = AValue(1).toString();
                   for (int c = 0; c < ExchangeColumnCount; ++c) {
                       const TExchangeColumn& column = ExchangeColumns[c];
                       // AValue(2 + c) lines up with the SELECT only because every column with a
                       // DbColumn comes before the three list columns. Those three get a null
                       // value, and so an empty text until they are filled below.
                       const QVariant value = column.DbColumn ? AValue(2 + c) : QVariant();
                       switch (column.Kind) {
                       case TExchangeKind::Amount: charge.Values.append(AmountText(value)); break;
                       // A null flag reads as false, so it is written "N".
                       case TExchangeKind::YesNo: charge.Values.append(ExchangeYesNo(value.toBool())); break;
                       case TExchangeKind::ViolationType:
                           // A key that is null or not in CfgViolationTypes gives an empty field.
                           charge.Values.append(violationTypeByKey.value(value.toString()));
                           break;
                       default: charge.Values.append(value.toString());
                       }
                   }
                   indexByChargeNum.insert(charge.ChargeNum, int(FCharges.size()));
                   FCharges.append(std::move(charge));
               });
    // Code rows can be attached only after every charge has its index.
    ReadCodeRows(AConnection, indexByChargeNum);
    for (int column = 0; column < ExchangeColumnCount; ++column) {
        const TExchangeKind kind = ExchangeColumns[column].Kind;
        if (kind != TExchangeKind::UcrCodes && kind != TExchangeKind::NibrsCodes && kind != TExchangeKind::Categories)
            continue;
        const TExchangeCodes& codes = Codes(kind);
        for (TStoredCharge& charge : FCharges) {
            const QList<TExchangeCodeRow>& rows = charge.Codes[ExchangeListIndex(kind)];
            // A charge with no rows of this list keeps the empty text set above.
            if (rows.isEmpty())
                continue;
            QList<int> ids;
            ids.reserve(rows.size());
            for (const TExchangeCodeRow& row : rows)
                ids.append(row.Id);
            charge.Values[column] = codes.ListText(ids);
        }
    }
}

void TChargeTables::ReadCodeRows(TMSConnection& AConnection, QHash<int, int>& AIndexByChargeNum) {
    auto add = [&](int AChargeNum, int AList, int AId, const QString& AKey) {
        const auto index = AIndexByChargeNum.constFind(AChargeNum);
        // Rows for a charge number not read from FSS_AFIS are dropped.
        if (index != AIndexByChargeNum.constEnd())
            FCharges[*index].Codes[AList].append({AId, AKey});
    };
    ForEachRow(AConnection, QStringLiteral("SELECT ChargeNum, TypeID, CodeID, UNIQUEKEY FROM FssUcrNibrsXref"),
               [&](auto AValue) {
                   const int type = AValue(1).toInt();
                   // TypeID 1 and 2 become lists 0 and 1, and any other type is ignored.
                   if (type == 1 || type == 2)
                       add(AValue(0).toInt(), type - 1, AValue(2).toInt(), AValue(3).toString());
               });
    ForEachRow(AConnection, QStringLiteral("SELECT ChargeNum, ChoiceID, UNIQUEKEY FROM FSS_Category"),
               [&](auto AValue) { add(AValue(0).toInt(), 2, AValue(1).toInt(), AValue(2).toString()); });
}
