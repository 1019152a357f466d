#include "platform/ui/BusyCursor.h"

#include "platform/dac/Engine.h"

#include <QCursor>
#include <QGuiApplication>

TBusyCursor::TBusyCursor() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TBusyCursor::~TBusyCursor() {
    QGuiApplication::restoreOverrideCursor();
}

void ShowBusyCursorWhileDatabaseWaits() {
    SetDacWaitHook([](bool AWaiting) {
        if (AWaiting)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}
