#pragma once

#include "platform/ui/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// What a bound widget shares with its peers: the data source and field name it
// is bound to, and the one way the user's changes reach the field.
//
// A widget writes each change as the user makes it (every keystroke, click or
// choice), so that a post from anywhere (a button, closing the window) stores
// what the widget shows; it needs no focus-out step.
class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    explicit TFieldDataLink(QObject* AControl);

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* ADataSource);
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString& AName);

    // The bound field of the open dataset; null while unbound, closed or disabled.
    TField* Field() const;
    // The field exists and the user may change it.
    bool CanModify() const;
    // Puts the row into editing (or inserting, when the dataset is empty) and
    // lets AWrite set the field. An error (a locked record, a value the field
    // refuses) goes to the application's error handling and the widget is told
    // to show the field again. When starting to edit re-read the row and the
    // field changed, nothing is written and the widget shows the new value.
    // True when the value was written.
    bool Modify(const std::function<void(TField* AField)>& AWrite);

signals:
    // The widget should show the field's value and whether it can be changed.
    void Changed();

private:
    void Notify();

    QPointer<TDataSource> FDataSource;
    QString FFieldName;
    bool FModifying = false;  // the widget's own change comes back as a notification
};
