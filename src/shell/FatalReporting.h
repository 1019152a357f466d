#pragma once

#include "platform/crash/HangWatch.h"

// Fatal signals and hangs of the program are reported by a second run of the
// program itself, started as "<program> --crash-report <report file>".

// True when the program was started as that reporter.
bool IsFatalReportRun(int argc, char** argv);
// The reporter's run: reports the file named on the command line; returns the exit code.
int RunFatalReportProcess(int& argc, char** argv);

// Installs the fatal signal handler and watches the user interface thread for
// as long as it lives. Made on that thread, after the application object.
class TFatalReporting {
public:
    TFatalReporting();

private:
    crash::THangWatch FHangWatch;
};
