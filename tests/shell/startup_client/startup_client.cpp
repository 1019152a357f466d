// The program's own start-up in a process of its own, with every message box
// answered by a dialog script: prints each message followed by the record
// separator (messages may span lines) and ends with the program's exit code.
#include "platform/ui/Dialogs.h"
#include "shell/Application.h"
#include "shell/Startup.h"

#include <cstdio>

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TDialogScript script;
    const int exitCode = RunApplication(StartupItems());
    for (const QString& text : script.Texts())
        std::printf("%s\x1e", text.toUtf8().constData());
    return exitCode;
}
