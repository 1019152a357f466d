#pragma once

#include "support/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

// The program's own help file, as the build made it.
inline QString BuiltHelpFile() {
    return QStringLiteral(CHARGECFG_HELP_FILE);
}

inline QByteArray BuiltHelpBytes() {
    QFile file(BuiltHelpFile());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The help windows that are open now.
inline QList<QWidget*> OpenHelpWindows() {
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("frmHelpViewer") && widget->isVisible())
            windows.append(widget);
    return windows;
}

// Closes every help window a test left open, so that the next test starts without one.
inline void CloseHelpWindows() {
    for (QWidget* window : OpenHelpWindows())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
