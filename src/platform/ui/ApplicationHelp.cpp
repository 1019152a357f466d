/*
 * Keeps the help file name and the help handler in function-local statics, and passes help
 * commands to the handler.
 */
#include "platform/ui/ApplicationHelp.h"

namespace apphelp {

namespace {

QString& StoredHelpFile() {
    static QString fileName;
    return fileName;
}

THelpEvent& StoredHandler() {
    static THelpEvent handler;
    return handler;
}

} // namespace

QString HelpFile() {
    return StoredHelpFile();
}

void SetHelpFile(const QString& AFileName) {
    StoredHelpFile() = AFileName;
}

THelpEvent OnHelp() {
    return StoredHandler();
}

void SetOnHelp(THelpEvent AHandler) {
    StoredHandler() = std::move(AHandler);
}

bool HelpCommand(quint16 ACommand, quintptr AData) {
    if (!StoredHandler())
        return false;
    // ACallHelp is not looked at after the call, so a request the handler passes on goes no
    // further.
    bool callHelp = true;
    return StoredHandler()(ACommand, AData, callHelp);
}

} // namespace apphelp
