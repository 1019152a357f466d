/*
 * Relays a dataset's signals to bound widgets and the owner's handlers. SetDataSet moves its
 * connections to the new dataset, then announces the swap, the state and the data. Each dataset
 * signal becomes a DataChange with a null field (whole row), except FieldChanged, which passes its
 * field. Nothing is relayed while disabled.
 */
#include "platform/ui/DataSource.h"

TDataSource::TDataSource(QObject* AOwner) : TComponent(AOwner) {}

void TDataSource::SetDataSet(TCustomDADataSet* ADataSet) {
    if (ADataSet == FDataSet)
        return;
    if (FDataSet)
        disconnect(FDataSet, nullptr, this, nullptr);
    FDataSet = ADataSet;
    if (ADataSet) {
        connect(ADataSet, &TCustomDADataSet::StateChanged, this, [this] {
            NotifyStateChange();
            NotifyDataChange(nullptr);  // inserting or cancelling shows other values in place
        });
        connect(ADataSet, &TCustomDADataSet::RowsReset, this, [this] { NotifyDataChange(nullptr); });
        connect(ADataSet, &TCustomDADataSet::CurrentRowChanged, this, [this] { NotifyDataChange(nullptr); });
        connect(ADataSet, &TCustomDADataSet::RowChanged, this, [this](int ARow) {
            // Changes to rows other than the current one (RecNo()-1) do not concern bound widgets.
            if (FDataSet && ARow == FDataSet->RecNo() - 1)
                NotifyDataChange(nullptr);
        });
        connect(ADataSet, &TCustomDADataSet::FieldChanged, this, &TDataSource::NotifyDataChange);
        // A deleted dataset reads as null through the QPointer, so views that start over see no
        // dataset.
        connect(ADataSet, &QObject::destroyed, this, &TDataSource::DataSetChanged);
    }
    emit DataSetChanged();
    NotifyStateChange();
    NotifyDataChange(nullptr);
}

void TDataSource::SetEnabled(bool AValue) {
    if (AValue == FEnabled)
        return;
    FEnabled = AValue;
    // Emitted directly, past the Enabled check, so switching off still reaches widgets; the
    // OnDataChange and OnStateChange handlers are not called here.
    emit DataSetChanged();
    emit StateChange();
    emit DataChange(nullptr);
}

TDataSetState TDataSource::State() const {
    const TCustomDADataSet* dataSet = LinkedDataSet();
    return dataSet ? dataSet->State() : dsInactive;
}

void TDataSource::NotifyDataChange(TField* AField) {
    if (!FEnabled)
        return;
    emit DataChange(AField);
    if (OnDataChange)
        OnDataChange(this, AField);
}

void TDataSource::NotifyStateChange() {
    if (!FEnabled)
        return;
    emit StateChange();
    if (OnStateChange)
        OnStateChange(this);
}
