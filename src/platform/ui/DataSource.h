#pragma once

#include "platform/core/Component.h"
#include "platform/dac/DataSet.h"

#include <QPointer>
#include <functional>

// Links a dataset to the widgets that show it. Widgets bind to a data source,
// never to the dataset itself, so that a window can swap the dataset or switch
// all of its widgets off at once (Enabled).
class TDataSource : public TComponent {
    Q_OBJECT
public:
    explicit TDataSource(QObject* AOwner = nullptr);

    TCustomDADataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TCustomDADataSet* ADataSet);
    // While false the bound widgets show nothing, as if the dataset were closed.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue);
    // The dataset while it is linked and enabled, else null.
    TCustomDADataSet* LinkedDataSet() const { return FEnabled ? FDataSet.data() : nullptr; }
    // The linked dataset's state; dsInactive when there is none.
    TDataSetState State() const;

    // Handlers of the window that owns the source; AField is null when the
    // whole row changed (scrolling, opening, posting, cancelling).
    std::function<void(TDataSource* Sender, TField* AField)> OnDataChange;
    std::function<void(TDataSource* Sender)> OnStateChange;

signals:
    // The same notifications, for widgets.
    void DataChange(TField* AField);
    void StateChange();
    // Another dataset was linked, or Enabled changed: views start over.
    void DataSetChanged();

private:
    void NotifyDataChange(TField* AField);
    void NotifyStateChange();

    QPointer<TCustomDADataSet> FDataSet;
    bool FEnabled = true;
};
