#include "shell/Application.h"

#include "platform/ui/ApplicationErrors.h"

bool TApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    try {
        return QApplication::notify(AReceiver, AEvent);
    } catch (const std::exception& error) {
        HandleException(error);
        return false;
    }
}
