#pragma once

#include "platform/dac/FieldTypes.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class TCustomDADataSet;

enum TFieldKind { fkData, fkCalculated };

// One column of a dataset, reading and writing the dataset's current row.
// Values are set only while the dataset is editing or inserting (calculated
// fields: while its OnCalcFields handler runs).
class TField {
public:
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    QString FieldName() const { return FFieldName; }
    TFieldType DataType() const { return FDataType; }
    // Declared width of text fields (0 = unbounded or unknown).
    int Size() const { return FSize; }
    int Index() const { return FIndex; }
    TFieldKind FieldKind() const { return FFieldKind; }
    bool IsCalculated() const { return FFieldKind == fkCalculated; }
    TCustomDADataSet* DataSet() const { return FDataSet; }

    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& AValue) { FDisplayLabel = AValue; }
    int DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : (FSize > 0 ? FSize : 10); }
    void SetDisplayWidth(int AValue) { FDisplayWidth = AValue; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool AValue) { FVisible = AValue; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }
    // A constant a new row starts with: a number, 'quoted text', True, False or NULL.
    QString DefaultExpression() const { return FDefaultExpression; }
    void SetDefaultExpression(const QString& AValue) { FDefaultExpression = AValue; }

    QVariant Value() const;
    void SetValue(const QVariant& AValue);
    // The value as read from the database, before the current edit.
    QVariant OldValue() const;
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }

    QString AsString() const;
    void SetAsString(const QString& AValue) { SetValue(AValue); }
    int AsInteger() const { return int(AsLargeInt()); }
    qint64 AsLargeInt() const;
    void SetAsInteger(qint64 AValue) { SetValue(QVariant(AValue)); }
    double AsFloat() const;
    void SetAsFloat(double AValue) { SetValue(AValue); }
    bool AsBoolean() const;
    void SetAsBoolean(bool AValue) { SetValue(AValue); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime& AValue) { SetValue(AValue); }
    QString DisplayText() const { return AsString(); }
    // Bytes the current value takes (UTF-8 for text; 0 when null).
    int DataSize() const;

private:
    friend class TCustomDADataSet;
    friend struct TDataSetPrivate;
    TField(TCustomDADataSet* ADataSet, const QString& AFieldName, TFieldType ADataType, int ASize, TFieldKind AKind);

    TCustomDADataSet* FDataSet;
    QString FFieldName;
    TFieldType FDataType;
    int FSize;
    TFieldKind FFieldKind;
    int FIndex = -1;
    int FColumn = -1;          // position in the row data; -1 for calculated fields
    bool FPersistent = false;  // declared in code before opening; kept across openings
    QString FDisplayLabel;
    int FDisplayWidth = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    QString FDefaultExpression;
};
