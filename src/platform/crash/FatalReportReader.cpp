#include "platform/crash/FatalSignals.h"

#include "platform/crash/FatalReportFormat.h"
#include "platform/crash/Symbolizer.h"

#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstring>

// The reading half of the report file: runs in the reporter process, where
// allocating and reading files is allowed again.
namespace crash {

namespace {

const QByteArray MapsMark = QByteArray("\n") + FatalReportMapsLine + '\n';
// Far more than the memory map of any process of ours; a larger file is read this far.
constexpr qint64 MaxReportSize = 16 * 1024 * 1024;

struct TSignalText {
    int Number;
    const char* Name;
    const char* Description;
};

constexpr TSignalText SignalTexts[] = {
    {SIGSEGV, "SIGSEGV", "Access violation"},     {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Arithmetic error"},       {SIGILL, "SIGILL", "Illegal instruction"},
    {SIGABRT, "SIGABRT", "Abnormal termination"},
};

// "SIGTERM" for a signal of another kind; empty for no signal at all.
QString SignalName(int ASignal) {
    for (const TSignalText& text : SignalTexts)
        if (text.Number == ASignal)
            return QString::fromLatin1(text.Name);
    const char* abbreviation = ASignal > 0 ? sigabbrev_np(ASignal) : nullptr;
    return abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation) : QString();
}

QString SignalDescription(int ASignal, int ACode) {
    if (ASignal == SIGFPE && ACode == FPE_INTDIV)
        return QStringLiteral("Integer division by zero");
    if (ASignal == SIGFPE && ACode == FPE_FLTDIV)
        return QStringLiteral("Floating-point division by zero");
    for (const TSignalText& text : SignalTexts)
        if (text.Number == ASignal)
            return QString::fromLatin1(text.Description);
    return QStringLiteral("Fatal signal");
}

// Only a fault the kernel raised (a positive si_code) has an address that means something.
bool HasFaultAddress(int ASignal, int ACode) {
    return ACode > 0 && (ASignal == SIGSEGV || ASignal == SIGBUS || ASignal == SIGFPE || ASignal == SIGILL);
}

QString AddressText(quint64 AAddress) {
    return QStringLiteral("0x%1").arg(AAddress, 16, 16, QLatin1Char('0'));
}

struct TFields {
    QByteArray Kind;
    int Signal = 0;
    int Code = 0;
    quint64 FaultAddress = 0;
    qint64 SilentMs = 0;
    qint64 Seconds = 0;
    qint64 Started = 0;
    quint64 Pc = 0;
    QList<quintptr> Frames;
};

void ReadLine(const QByteArray& ALine, TFields& AFields, TFatalReport& AReport) {
    const qsizetype equals = ALine.indexOf('=');
    if (equals < 0)
        return;
    const QByteArray key = ALine.left(equals);
    const QByteArray value = ALine.mid(equals + 1);
    if (key == "context")
        AReport.ContextLines.append(QString::fromUtf8(value));
    else if (key == "kind")
        AFields.Kind = value;
    else if (key == "program")
        AReport.Program = QFile::decodeName(value);
    else if (key == "pid")
        AReport.ProcessId = value.toLongLong();
    else if (key == "signal")
        AFields.Signal = value.toInt();
    else if (key == "code")
        AFields.Code = value.toInt();
    else if (key == "address")
        AFields.FaultAddress = value.toULongLong(nullptr, 0);
    else if (key == "silent")
        AFields.SilentMs = value.toLongLong();
    else if (key == "time")
        AFields.Seconds = value.toLongLong();
    else if (key == "started")
        AFields.Started = value.toLongLong();
    else if (key == "launched")
        AReport.Error.ProgramStarted = QDateTime::fromMSecsSinceEpoch(value.toLongLong());
    else if (key == "argument")
        AReport.Error.CommandLine.append(QString::fromUtf8(value));
    else if (key == "pc")
        AFields.Pc = value.toULongLong(nullptr, 0);
    else if (key == "frame") {
        bool ok = false;
        const quintptr frame = value.toULongLong(&ok, 0);
        if (ok)
            AFields.Frames.append(frame);
    }
}

void Describe(const TFields& AFields, TErrorInfo& AError) {
    if (AFields.Kind == "hang") {
        AError.Kind = TErrorInfo::TKind::Hang;
        AError.ClassName = QStringLiteral("Hang");
        // Rounded to whole seconds without adding to the value, which a damaged report may give at the limit.
        const qint64 silent = std::max<qint64>(AFields.SilentMs, 0);
        AError.Message = QStringLiteral("The program has not responded for %1 seconds.")
                             .arg(silent / 1000 + (silent % 1000 >= 500 ? 1 : 0));
        return;
    }
    AError.Kind = TErrorInfo::TKind::FatalSignal;
    AError.Signal = AFields.Signal;
    AError.ClassName = SignalName(AFields.Signal);
    AError.Message = QStringLiteral("%1 (signal %2").arg(SignalDescription(AFields.Signal, AFields.Code)).arg(AFields.Signal);
    if (!AError.ClassName.isEmpty())
        AError.Message += QStringLiteral(", ") + AError.ClassName;
    AError.Message += QLatin1Char(')');
    if (HasFaultAddress(AFields.Signal, AFields.Code))
        AError.Message += QStringLiteral(" at address ") + AddressText(AFields.FaultAddress);
}

void NameFrames(const TFields& AFields, const QByteArray& AMemoryMap, TErrorInfo& AError) {
    // A file changed since the program started (rebuilt, updated) would give
    // the frames names of other code.
    const TSymbolizer symbolizer(ParseMemoryMap(AMemoryMap), AFields.Started);
    AError.Address = AFields.Pc != 0 ? AFields.Pc : AFields.Frames.value(0);
    AError.ModuleName = symbolizer.ModuleOf(AError.Address);
    for (qsizetype i = 0; i < AFields.Frames.size(); ++i) {
        // Every frame but the interrupted instruction is a return address.
        const bool returnAddress = !(i == 0 && AFields.Frames[i] == AFields.Pc);
        AError.StackTrace.append(symbolizer.Describe(AFields.Frames[i], returnAddress));
    }
}

} // namespace

TFatalReport ReadFatalReport(const QString& AFile) {
    TFatalReport report;
    report.Error.Kind = TErrorInfo::TKind::FatalSignal;
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return report;
    const QByteArray text = file.read(std::min(file.size(), MaxReportSize));
    const qsizetype mapsAt = text.indexOf(MapsMark);
    const QByteArray fields = mapsAt < 0 ? text : text.left(mapsAt);
    TFields read;
    for (const QByteArray& line : fields.split('\n'))
        ReadLine(line, read, report);
    Describe(read, report.Error);
    if (read.Seconds > 0)
        report.Error.When = QDateTime::fromSecsSinceEpoch(read.Seconds);
    NameFrames(read, mapsAt < 0 ? QByteArray() : text.mid(mapsAt + MapsMark.size()), report.Error);
    return report;
}

int RunFatalReport(const QString& AFile, const std::function<bool(const TFatalReport&)>& AReport) {
    QFile file(AFile);
    // Only a file that is a report is read, and removed once the report is taken.
    if (!file.open(QIODevice::ReadOnly) || file.readLine().trimmed() != FatalReportHeader)
        return 1;
    file.close();
    if (!AReport(ReadFatalReport(AFile)))
        return 1;
    QFile::remove(AFile);
    return 0;
}

} // namespace crash
