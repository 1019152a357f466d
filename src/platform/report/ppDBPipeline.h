#pragma once

#include "platform/core/Component.h"
#include "platform/ui/DataSource.h"

#include <QHash>
#include <QPointer>
#include <QString>

// The report's view of a dataset: all its records from the first, or only
// the current one. Records are read in place; the dataset does not scroll.
class TppDBPipeline : public TComponent {
    Q_OBJECT
public:
    explicit TppDBPipeline(QObject* AOwner = nullptr) : TComponent(AOwner) {}

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* AValue) { FDataSource = AValue; }
    // The name reports know the pipeline by.
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& AValue) { FUserName = AValue; }
    bool RangeCurrentRecord() const { return FRangeCurrentRecord; }
    void SetRangeCurrentRecord(bool AValue) { FRangeCurrentRecord = AValue; }

    // Starts a print: the number of records it goes through, none for a closed
    // or missing dataset.
    int BeginPrint();
    // The text of AField in the ARecord-th record of the print; empty for null.
    QString FieldText(int ARecord, const QString& AField) const;

private:
    int Row(int ARecord) const;
    int FieldIndex(const QString& AField) const;

    QPointer<TDataSource> FDataSource;
    QString FUserName;
    bool FRangeCurrentRecord = false;
    mutable QHash<QString, int> FFieldIndexes;
};
