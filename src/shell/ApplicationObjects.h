#pragma once

#include <QList>
#include <QPointer>

#include <functional>

class QWidget;

// The application as owner of the objects made for the program's lifetime.
class TApplicationObjects {
public:
    // Takes AObject over; AClearRef empties the variable that refers to it once it
    // is freed. The first window added as a form becomes the main window.
    void Add(QObject* AObject, std::function<void()> AClearRef, bool AAsForm);
    QWidget* MainForm() const { return FMainForm; }
    // Frees the objects, the last created first, and forgets the main window.
    void FreeAll();

private:
    struct TOwned {
        QPointer<QObject> Object;
        std::function<void()> ClearRef;
    };
    QList<TOwned> FObjects;
    QPointer<QWidget> FMainForm;
};

// The one owner of the process. Its objects must be freed before the
// application object ends, so FreeAll is called explicitly, not at exit.
TApplicationObjects& Application();
