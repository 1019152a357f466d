#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The application's help: the help file the program names and the handler
// that takes its help requests.
namespace apphelp {

// The application's help commands.
enum THelpCommand : quint16 {
    HELP_CONTEXT = 1,  // Data: a context number
    HELP_CONTENTS = 3, // the table of contents
};

// Takes a help request; sets ACallHelp when the request is to go on to the
// framework's own handling of old-style help files, and returns whether it
// handled the request.
using THelpEvent = std::function<bool(quint16 ACommand, quintptr AData, bool& ACallHelp)>;

QString HelpFile();
void SetHelpFile(const QString& AFileName);

THelpEvent OnHelp();
void SetOnHelp(THelpEvent AHandler);

// Hands the request to the handler. Old-style help files have no viewer on
// this platform, so a request the handler passes on ends there. Returns the
// handler's answer; false without a handler.
bool HelpCommand(quint16 ACommand, quintptr AData);

} // namespace apphelp
