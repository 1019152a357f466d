#pragma once

#include <QObject>
#include <QString>

// A non-visual object with an owner (which frees it), a name and a loading
// state. There is no form designer: components are built in code, so the
// loading state is only set by code that applies stored settings in bulk.
class TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(QObject* AOwner = nullptr) : QObject(AOwner) {}

    QString Name() const { return objectName(); }
    void SetName(const QString& AName) { setObjectName(AName); }
    QObject* Owner() const { return parent(); }

    bool IsLoading() const { return FLoading; }
    // Marks the component as loading; EndLoading clears the mark and runs Loaded.
    void BeginLoading() { FLoading = true; }
    void EndLoading() {
        FLoading = false;
        Loaded();
    }

protected:
    // Runs once stored settings have been applied.
    virtual void Loaded() {}

private:
    bool FLoading = false;
};
