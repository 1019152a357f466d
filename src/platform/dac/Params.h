#pragma once

#include "platform/dac/FieldTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A named value passed to a statement or routine; output kinds receive values back.
class TParam {
public:
    TParam(const QString& AName, TFieldType ADataType = ftUnknown, TParamType AParamType = ptInput);

    QString Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType AType) { FDataType = AType; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType AType) { FParamType = AType; }

    QVariant Value() const { return FValue; }
    // Stores the value, converted to DataType when that is set.
    void SetValue(const QVariant& AValue);
    bool IsNull() const;
    void Clear() { FValue = QVariant(); }

    QString AsString() const;
    void SetAsString(const QString& AValue) { SetValue(AValue); }
    int AsInteger() const;
    void SetAsInteger(qint64 AValue) { SetValue(QVariant(AValue)); }
    double AsFloat() const;
    void SetAsFloat(double AValue) { SetValue(AValue); }
    bool AsBoolean() const;
    void SetAsBoolean(bool AValue) { SetValue(AValue); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& AValue) { SetValue(AValue); }

private:
    QString FName;
    TFieldType FDataType;
    TParamType FParamType;
    QVariant FValue;
};

// The parameters of a dataset or routine call, found by name without regard to case.
class TParams {
public:
    int Count() const { return int(FItems.size()); }
    TParam* Items(int i) const { return FItems.at(size_t(i)).get(); }
    // Throws EDatabaseError "Parameter 'X' not found" when absent.
    TParam* ParamByName(const QString& AName) const;
    TParam* FindParam(const QString& AName) const;
    TParam* CreateParam(TFieldType ADataType, const QString& AName, TParamType AParamType);
    // The parameter of kind ptResult, nullptr when none.
    TParam* ResultParam() const;
    void Clear() { FItems.clear(); }
    // Replaces the list by parameters of these names, keeping the values and
    // kinds of those that were already there.
    void Rebuild(const QStringList& ANames);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};
