#pragma once

#include "platform/crash/CrashTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Reports of errors that end the process (a fatal signal) or stop its user
// interface (a hang). Nothing that may lock or allocate can run when such an
// error strikes, so the process only writes a small report file and starts a
// separate reporter process on it; the reporter reads the file and shows the
// report as any other.
//
// The report file is text, one "key=value" line each, in this order:
//   "fatal-report 1"                      first line, the format
//   kind=signal | kind=hang
//   signal=, code=, address=              the signal, its si_code and fault address
//   silent=                               milliseconds the user interface was silent (hang)
//   pid=, time=, started=, program=       the process, the report's time and the handler's
//                                         installation's (seconds since 1970), its program file
//   launched=, argument=                  when the process started (milliseconds since 1970)
//                                         and its command line, one argument a line
//   pc=                                   where the signal struck
//   frame=                                raw frame addresses, innermost first
//   context=                              the context text, line by line
//   maps                                  a line of its own; the rest of the file is
//                                         the process's memory map, to name the frames
namespace crash {

// Installs the handler of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT for the
// process (on a stack of its own for this thread, so that a stack overflow is
// caught too). On such a signal the handler writes a report file into
// AReportFolder (created here when missing), starts AReporterProgram with
// AReporterArgs and the report file's path as its last argument, and lets the
// process die of its signal (with a core dump where the system keeps them).
// The reporter gets the environment the process has now. Called once at start.
void InstallFatalSignalHandler(const QString& AReportFolder, const QString& AReporterProgram,
                               const QStringList& AReporterArgs);

// Gives the text that every later report carries (the custom data lines, for
// instance); replaces the previous one. Cut to 16 KB. Any thread.
void SetFatalReportContext(const QByteArray& AText);

// The user interface thread's silence that a hang watch saw.
struct THang {
    qint64 SilentMs = 0;
    // The user interface thread's stack: the instruction it was at, then the
    // return addresses of its callers; empty when it could not be taken.
    QList<quintptr> Frames;
};

// Writes a hang report the way a fatal signal's is written and starts the
// reporter on it; the process goes on. False when no handler is installed or
// the file could not be written.
bool ReportHang(const THang& AHang);

// A report file read back in the reporter process. A damaged or cut file is
// read as far as it goes; what it lacks stays empty.
struct TFatalReport {
    TErrorInfo Error;            // Kind FatalSignal or Hang; StackTrace with names where the files have them
    QStringList ContextLines;    // the context text the process had given
    qint64 ProcessId = 0;
    QString Program;
};
TFatalReport ReadFatalReport(const QString& AFile);

// The reporter process's work: reads AFile and hands it to AReport (the crash
// reporter), which returns whether it took the report. The exit code of the
// reporter process: 0 when the report was taken, 1 otherwise.
int RunFatalReport(const QString& AFile, const std::function<bool(const TFatalReport&)>& AReport);

} // namespace crash
