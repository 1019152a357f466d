/*
 * Binds a widget to one field of the dataset behind a data source and carries the user's edits
 * into that field. SetDataSource and SetFieldName rewire the link and raise Changed. The source's
 * data, state, dataset and destruction signals all lead to Notify, which emits Changed unless one
 * of the link's own writes is under way. Modify checks CanModify, starts editing, and writes only
 * when the field still holds the value the widget was showing.
 */
#include "platform/ui/FieldDataLink.h"

#include "platform/dac/DataSet.h"
#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/DataSource.h"

#include <QScopedValueRollback>

TFieldDataLink::TFieldDataLink(QObject* AControl) : QObject(AControl) {}

void TFieldDataLink::SetDataSource(TDataSource* ADataSource) {
    if (ADataSource == FDataSource)
        return;
    // Drops every connection from the old source to this link, so it no longer reaches Notify.
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = ADataSource;
    if (ADataSource) {
        connect(ADataSource, &TDataSource::DataChange, this, &TFieldDataLink::Notify);
        connect(ADataSource, &TDataSource::StateChange, this, &TFieldDataLink::Notify);
        connect(ADataSource, &TDataSource::DataSetChanged, this, &TFieldDataLink::Notify);
        // The widget is also told to show its field again when the source is destroyed.
        connect(ADataSource, &QObject::destroyed, this, &TFieldDataLink::Notify);
    }
    // Raised even for a null source, so the widget shows itself unbound.
    Notify();
}

void TFieldDataLink::SetFieldName(const QString& AName) {
    FFieldName = AName;
    Notify();
}

TField* TFieldDataLink::Field() const {
    const TCustomDADataSet* dataSet = FDataSource ? FDataSource->LinkedDataSet() : nullptr;
    // Null without a source, without a linked dataset or while that dataset is closed; otherwise
    // whatever FindField returns for the name.
    return dataSet && dataSet->Active() ? dataSet->FindField(FFieldName) : nullptr;
}

bool TFieldDataLink::CanModify() const {
    const TField* field = Field();
    return field && !field->ReadOnly() && !field->IsCalculated() && !field->DataSet()->ReadOnly();
}

bool TFieldDataLink::Modify(const std::function<void(TField*)>& AWrite) {
    TField* field = Field();
    if (!CanModify()) {
        // A refused change makes the widget show the field's stored value again, undoing what the
        // user typed.
        Notify();
        return false;
    }
    try {
        const QVariant shown = field->Value();
        {
            // Held only while Edit runs, so that the notifications Edit raises do not reset the
            // widget while the user is typing in it.
            const QScopedValueRollback modifying(FModifying, true);
            field->DataSet()->Edit();
        }
        // Starting to edit may re-read the row: a change made to what the database
        // now holds would silently undo another user's value, so the widget shows it instead.
        if (field->Value() != shown) {
            Notify();
            return false;
        }
        // Held again while AWrite runs, so the data change it raises does not come back to the
        // widget.
        const QScopedValueRollback modifying(FModifying, true);
        AWrite(field);
        return true;
    } catch (const std::exception& error) {
        // The widget first shows the stored value, then the error is reported.
        Notify();
        HandleException(error);
        return false;
    }
}

void TFieldDataLink::Notify() {
    if (!FModifying)
        emit Changed();
}
