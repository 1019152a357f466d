/*
 * A field keeps no value of its own. Value, SetValue and OldValue ask the owning dataset for this
 * field's entry in its current row, and each typed reading converts that value through DacValues,
 * given the field name where the conversion takes it.
 */
#include "platform/dac/Fields.h"

#include "platform/dac/DataSet.h"
#include "platform/dac/Values_p.h"

TField::TField(TCustomDADataSet* ADataSet, const QString& AFieldName, TFieldType ADataType, int ASize,
               TFieldKind AKind)
    : FDataSet(ADataSet), FFieldName(AFieldName), FDataType(ADataType), FSize(ASize), FFieldKind(AKind) {}

QVariant TField::Value() const { return FDataSet->FieldValue(this); }
void TField::SetValue(const QVariant& AValue) { FDataSet->SetFieldValue(this, AValue); }
QVariant TField::OldValue() const { return FDataSet->FieldOldValue(this); }
bool TField::IsNull() const { return DacValues::IsNull(Value()); }

QString TField::AsString() const { return DacValues::AsString(Value()); }
qint64 TField::AsLargeInt() const { return DacValues::AsLargeInt(Value(), FFieldName); }
double TField::AsFloat() const { return DacValues::AsFloat(Value(), FFieldName); }
bool TField::AsBoolean() const { return DacValues::AsBoolean(Value(), FFieldName); }
QDateTime TField::AsDateTime() const { return DacValues::AsDateTime(Value(), FFieldName); }

// Text counts its UTF-8 bytes, so "é" gives 2; a boolean counts 1 and any other non-null type,
// such as numbers and dates, a fixed 8.
int TField::DataSize() const {
    const QVariant v = Value();
    if (DacValues::IsNull(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::QString:
        return int(v.toString().toUtf8().size());
    case QMetaType::QByteArray:
        return int(v.toByteArray().size());
    case QMetaType::Bool:
        return 1;
    default:
        return 8;
    }
}
