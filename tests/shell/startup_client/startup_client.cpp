// The program's own start-up in a process of its own, with every message box
// answered by a dialog script: prints each message followed by the record
// separator (messages may span lines) and ends with the program's exit code.
//
// With --close-with-yes it closes the main window once it shows, answers the
// exit question with Yes, and prints "closing" and the record separator first.
#include "charges/fmCfgChargeList.h"
#include "platform/ui/Dialogs.h"
#include "shell/Application.h"
#include "shell/Startup.h"

#include <QTimer>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    TDialogScript script;
    QTimer closer;
    if (argc > 1 && std::strcmp(argv[1], "--close-with-yes") == 0) {
        script.Answer(mrYes);
        QObject::connect(&closer, &QTimer::timeout, [&closer] {
            if (!frmCfgChargeList || !frmCfgChargeList->isVisible())
                return;
            closer.stop();
            std::printf("closing\x1e");
            std::fflush(stdout);
            frmCfgChargeList->close();
        });
        closer.start(10);
    }
    const int exitCode = RunApplication(StartupItems());
    for (const QString& text : script.Texts())
        std::printf("%s\x1e", text.toUtf8().constData());
    return exitCode;
}
