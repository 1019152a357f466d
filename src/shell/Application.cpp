/*
 * An application object that shows the database wait cursor from the moment it is built. It turns
 * any std::exception thrown during event delivery into a shown error and reports the event as
 * unhandled.
 */
#include "shell/Application.h"

#include "platform/ui/ApplicationErrors.h"
#include "platform/ui/DatabaseWait.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    ShowDatabaseWaits();
}

bool TApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    try {
        return QApplication::notify(AReceiver, AEvent);
    } catch (const std::exception& error) {
        HandleException(error);
        return false;
    }
}
