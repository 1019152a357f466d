/*
 * Keeps the process's long-lived objects in the order they were created and frees them newest
 * first. It empties each caller's variable before deleting the object. The main window is the
 * first widget added as a form.
 */
#include "shell/ApplicationObjects.h"

#include <QWidget>

void TApplicationObjects::Add(QObject* AObject, std::function<void()> AClearRef, bool AAsForm) {
    FObjects.append({AObject, std::move(AClearRef)});
    if (AAsForm && !FMainForm && AObject->isWidgetType())
        FMainForm = static_cast<QWidget*>(AObject);
}

void TApplicationObjects::FreeAll() {
    while (!FObjects.isEmpty()) {
        const TOwned owned = FObjects.takeLast();
        owned.ClearRef();
        // If the object was already deleted, the QPointer yields null, and deleting null does
        // nothing.
        delete owned.Object.data();
    }
    FMainForm = nullptr;
}

TApplicationObjects& Application() {
    static TApplicationObjects objects;
    return objects;
}
