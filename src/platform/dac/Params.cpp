/*
 * Holds named values for statements and routines: each TParam converts what it is given to its
 * data type, when one is set, and reads it back through the shared value conversions. TParams owns
 * its parameters and hands out raw pointers, which stay valid until Clear, or until Rebuild drops
 * that name.
 */
#include "platform/dac/Params.h"

#include "platform/core/Errors.h"
#include "platform/dac/Values_p.h"

#include <QStringList>

TParam::TParam(const QString& AName, TFieldType ADataType, TParamType AParamType)
    : FName(AName), FDataType(ADataType), FParamType(AParamType) {}

void TParam::SetValue(const QVariant& AValue) {
    // With ftUnknown the value is kept as given.
    FValue = FDataType == ftUnknown ? AValue : DacValues::Coerce(AValue, FDataType, FName);
}

bool TParam::IsNull() const { return DacValues::IsNull(FValue); }
QString TParam::AsString() const { return DacValues::AsString(FValue); }
int TParam::AsInteger() const { return int(DacValues::AsLargeInt(FValue, FName)); }
double TParam::AsFloat() const { return DacValues::AsFloat(FValue, FName); }
bool TParam::AsBoolean() const { return DacValues::AsBoolean(FValue, FName); }
QDateTime TParam::AsDateTime() const { return DacValues::AsDateTime(FValue, FName); }

TParam* TParams::FindParam(const QString& AName) const {
    // Names that differ only in case: the first in list order wins.
    for (const auto& p : FItems)
        if (p->Name().compare(AName, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TParam* TParams::ParamByName(const QString& AName) const {
    if (TParam* p = FindParam(AName))
        return p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(AName));
}

TParam* TParams::CreateParam(TFieldType ADataType, const QString& AName, TParamType AParamType) {
    FItems.push_back(std::make_unique<TParam>(AName, ADataType, AParamType));
    return FItems.back().get();
}

TParam* TParams::ResultParam() const {
    for (const auto& p : FItems)
        if (p->ParamType() == ptResult)
            return p.get();
    return nullptr;
}

void TParams::Rebuild(const QStringList& ANames) {
    // Old parameters are moved rather than copied, so pointers to kept ones survive; for old [a,
    // b] and names [B, c], b moves over, c is new, a is destroyed.
    std::vector<std::unique_ptr<TParam>> items;
    for (const QString& name : ANames) {
        auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) {
            // The null check skips entries already moved out, so a name listed twice gets a fresh
            // parameter the second time.
            return p && p->Name().compare(name, Qt::CaseInsensitive) == 0;
        });
        items.push_back(it != FItems.end() ? std::move(*it) : std::make_unique<TParam>(name));
    }
    FItems = std::move(items);
}
