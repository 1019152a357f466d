/*
 * Reads report field text from the dataset linked to a data source. BeginPrint clears the cached
 * field indexes and counts the records a print covers. FieldText maps a print record to a dataset
 * row and a field name to its column index, cached by upper-cased name.
 */
#include "platform/report/ppDBPipeline.h"

#include "platform/dac/DataSet.h"
#include "platform/dac/Fields.h"
#include "platform/ui/DataSource.h"

namespace {

TCustomDADataSet* OpenDataSet(const TDataSource* ASource) {
    TCustomDADataSet* dataSet = ASource ? ASource->LinkedDataSet() : nullptr;
    return dataSet && dataSet->Active() ? dataSet : nullptr;
}

} // namespace

int TppDBPipeline::BeginPrint() {
    // The dataset may have been opened on another statement since the last print.
    FFieldIndexes.clear();
    const TCustomDADataSet* dataSet = OpenDataSet(FDataSource);
    if (!dataSet || dataSet->IsEmpty())
        return 0;
    return FRangeCurrentRecord ? 1 : dataSet->RecordCount();
}

int TppDBPipeline::Row(int ARecord) const {
    // In current-record mode the row is the dataset's RecNo less one, whatever ARecord is.
    return FRangeCurrentRecord ? OpenDataSet(FDataSource)->RecNo() - 1 : ARecord;
}

int TppDBPipeline::FieldIndex(const QString& AField) const {
    // Upper-casing makes names that differ only in case share one cache entry.
    const QString key = AField.toUpper();
    auto found = FFieldIndexes.constFind(key);
    if (found != FFieldIndexes.constEnd())
        return *found;
    const int index = OpenDataSet(FDataSource)->FieldByName(AField)->Index();
    FFieldIndexes.insert(key, index);
    return index;
}

QString TppDBPipeline::FieldText(int ARecord, const QString& AField) const {
    return OpenDataSet(FDataSource)->RowValue(Row(ARecord), FieldIndex(AField)).toString();
}
