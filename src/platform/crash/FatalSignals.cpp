#include "platform/crash/FatalSignals.h"

#include "platform/crash/FatalReportFormat.h"
#include "platform/crash/SignalFrames.h"
#include "platform/crash/SystemInfo.h"
#include "platform/os/OsServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Everything below that a signal handler reaches keeps to async-signal-safe
// calls (open, read, write, close, fork, execve, waitpid, sigaction, raise) on
// memory prepared beforehand. The frames are named later, in the reporter: the
// handler only copies the memory map, which the kernel writes without taking
// any lock of this process (the loader's list, dladdr and dl_iterate_phdr do).
namespace crash {

namespace {

constexpr int FatalSignalNumbers[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t ContextCapacity = 16 * 1024;
constexpr std::size_t AltStackSize = 64 * 1024;

struct TPrepared {
    std::string Folder;
    std::string Program;
    long long Started = 0; // seconds since 1970; the program's files are older
    std::string ProcessLines; // "launched=" and "argument=" lines: the process's start and command line
    std::vector<std::string> Arguments; // the reporter's, its program first
    std::vector<std::string> Environment;
    std::vector<char*> ArgumentList;    // Arguments, one free slot for the report path, then null
    std::vector<char*> EnvironmentList; // Environment, then null
};

// Published once complete. A replaced one is kept, as a handler on another
// thread may be reading it, and so are all at the end: a handler may still run
// after the program's statics are gone.
std::atomic<const TPrepared*> gPrepared{nullptr};
auto* const gAllPrepared = new std::vector<std::unique_ptr<TPrepared>>;

struct TContextBuffer {
    char Text[ContextCapacity];
    std::size_t Size = 0;
};
// The handler reads the published buffer while a new text goes into the other.
TContextBuffer gContext[2];
std::atomic<int> gPublishedContext{0};
std::mutex gContextWriters;

std::atomic<unsigned> gReportSequence{0};
std::atomic<bool> gHandling{false};

// A buffered writer of text and numbers that neither allocates nor locks.
class TSafeWriter {
public:
    explicit TSafeWriter(int AFd) : FFd(AFd) {}
    ~TSafeWriter() { Flush(); }
    TSafeWriter(const TSafeWriter&) = delete;
    TSafeWriter& operator=(const TSafeWriter&) = delete;

    TSafeWriter& Bytes(const char* AData, std::size_t ASize) {
        while (ASize > 0) {
            if (FUsed == sizeof(FBuffer))
                Flush();
            const std::size_t part = std::min(ASize, sizeof(FBuffer) - FUsed);
            std::memcpy(FBuffer + FUsed, AData, part);
            FUsed += part;
            AData += part;
            ASize -= part;
        }
        return *this;
    }
    TSafeWriter& Text(const char* AText) { return Bytes(AText, std::strlen(AText)); }
    TSafeWriter& Number(unsigned long long AValue, unsigned ABase) {
        char digits[24];
        int at = sizeof(digits);
        do {
            digits[--at] = "0123456789abcdef"[AValue % ABase];
            AValue /= ABase;
        } while (AValue != 0);
        if (ABase == 16)
            Text("0x");
        return Bytes(digits + at, sizeof(digits) - at);
    }
    TSafeWriter& Signed(long long AValue) {
        if (AValue < 0)
            Text("-");
        return Number(AValue < 0 ? 0ULL - static_cast<unsigned long long>(AValue) : AValue, 10);
    }
    void Flush() {
        const char* data = FBuffer;
        while (FUsed > 0) {
            const ssize_t written = write(FFd, data, FUsed);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            data += written;
            FUsed -= std::size_t(written);
        }
        FUsed = 0;
    }

private:
    int FFd;
    char FBuffer[1024];
    std::size_t FUsed = 0;
};

struct TRawReport {
    const char* Kind;       // "signal" or "hang"
    const char* FilePrefix; // "fatal" or "hang"
    int Signal = 0;
    int Code = 0;
    std::uintptr_t FaultAddress = 0;
    long long SilentMs = 0;
    std::uintptr_t Pc = 0;
    const std::uintptr_t* Frames = nullptr;
    int FrameCount = 0;
};

// "<folder>/<prefix>-<pid>-<seconds>-<sequence>.txt" into APath.
bool BuildReportPath(const TPrepared& APrepared, const char* APrefix, long long ASeconds, char (&APath)[PATH_MAX]) {
    char name[128];
    std::size_t used = 0;
    const auto append = [&](const char* AText, std::size_t ALength) {
        if (used + ALength < sizeof(name)) {
            std::memcpy(name + used, AText, ALength);
            used += ALength;
        }
    };
    const auto appendNumber = [&](unsigned long long AValue) {
        char digits[24];
        int at = sizeof(digits);
        do {
            digits[--at] = char('0' + AValue % 10);
            AValue /= 10;
        } while (AValue != 0);
        append(digits + at, sizeof(digits) - at);
    };
    append("/", 1);
    append(APrefix, std::strlen(APrefix));
    append("-", 1);
    appendNumber(unsigned(getpid()));
    append("-", 1);
    appendNumber(static_cast<unsigned long long>(ASeconds));
    append("-", 1);
    appendNumber(gReportSequence.fetch_add(1));
    append(".txt", 4);
    if (APrepared.Folder.size() + used >= sizeof(APath))
        return false;
    std::memcpy(APath, APrepared.Folder.data(), APrepared.Folder.size());
    std::memcpy(APath + APrepared.Folder.size(), name, used);
    APath[APrepared.Folder.size() + used] = '\0';
    return true;
}

void CopyMemoryMap(TSafeWriter& AWriter) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char block[4096];
    for (;;) {
        const ssize_t got = read(maps, block, sizeof(block));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        AWriter.Bytes(block, std::size_t(got));
    }
    close(maps);
}

void WriteReport(int AFd, const TPrepared& APrepared, const TRawReport& AReport, long long ASeconds) {
    TSafeWriter out(AFd);
    out.Text(FatalReportHeader).Text("\nkind=").Text(AReport.Kind).Text("\n");
    if (AReport.Signal != 0) {
        out.Text("signal=").Signed(AReport.Signal).Text("\ncode=").Signed(AReport.Code);
        out.Text("\naddress=").Number(AReport.FaultAddress, 16).Text("\n");
    }
    if (AReport.SilentMs > 0)
        out.Text("silent=").Signed(AReport.SilentMs).Text("\n");
    out.Text("pid=").Signed(getpid()).Text("\ntime=").Signed(ASeconds).Text("\nstarted=").Signed(APrepared.Started);
    out.Text("\nprogram=").Bytes(APrepared.Program.data(), APrepared.Program.size()).Text("\n");
    out.Bytes(APrepared.ProcessLines.data(), APrepared.ProcessLines.size());
    if (AReport.Pc != 0)
        out.Text("pc=").Number(AReport.Pc, 16).Text("\n");
    for (int i = 0; i < AReport.FrameCount; ++i)
        out.Text("frame=").Number(AReport.Frames[i], 16).Text("\n");
    const TContextBuffer& context = gContext[gPublishedContext.load(std::memory_order_acquire)];
    out.Bytes(context.Text, context.Size);
    out.Text(FatalReportMapsLine).Text("\n");
    CopyMemoryMap(out);
}

// Starts the reporter through a short-lived middle process, so that it is
// nobody's child here: a process that goes on (after a hang) keeps no zombie.
void StartReporter(const TPrepared& APrepared, char* APath) {
    char* arguments[64];
    const std::size_t count = std::min(APrepared.ArgumentList.size(), std::size(arguments));
    std::memcpy(arguments, APrepared.ArgumentList.data(), count * sizeof(char*));
    arguments[count - 2] = APath;
    const pid_t middle = _Fork();
    if (middle == 0) {
        if (_Fork() == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(arguments[0], arguments, APrepared.EnvironmentList.data());
        }
        _exit(0);
    }
    if (middle > 0)
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
}

bool Report(const TRawReport& AReport) {
    const TPrepared* prepared = gPrepared.load(std::memory_order_acquire);
    if (!prepared)
        return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char path[PATH_MAX];
    if (!BuildReportPath(*prepared, AReport.FilePrefix, now.tv_sec, path))
        return false;
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    WriteReport(fd, *prepared, AReport, now.tv_sec);
    close(fd);
    StartReporter(*prepared, path);
    return true;
}

void RestoreDefaultActions() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : FatalSignalNumbers)
        sigaction(number, &action, nullptr);
}

void OnFatalSignal(int ASignal, siginfo_t* AInfo, void* AContext) {
    // A second thread that faults while the first reports waits for the end
    // the first brings; the other fatal signals are blocked in this thread.
    if (gHandling.exchange(true)) {
        for (;;)
            pause();
    }
    TSignalFrames frames;
    CaptureSignalFrames(AContext, frames);
    TRawReport report{"signal", "fatal"};
    report.Signal = ASignal;
    report.Code = AInfo ? AInfo->si_code : 0;
    report.FaultAddress = AInfo ? std::uintptr_t(AInfo->si_addr) : 0;
    report.Pc = frames.Pc;
    report.Frames = frames.Frames;
    report.FrameCount = frames.Count;
    Report(report);
    // Raised again under the default action, the signal is delivered as soon
    // as the handler returns and ends the process as it would have.
    RestoreDefaultActions();
    raise(ASignal);
}

std::vector<char*> PointersTo(std::vector<std::string>& AStrings, std::size_t AFreeSlots) {
    std::vector<char*> pointers;
    for (std::string& text : AStrings)
        pointers.push_back(text.data());
    pointers.insert(pointers.end(), AFreeSlots + 1, nullptr);
    return pointers;
}

// The start and the command line of this process, as the report file has them.
QByteArray ProcessLines() {
    const QDateTime launched = ProcessStartTime();
    QByteArray lines = launched.isValid() ? "launched=" + QByteArray::number(launched.toMSecsSinceEpoch()) + '\n'
                                          : QByteArray();
    for (const QString& argument : QCoreApplication::arguments().mid(0, 100))
        lines += "argument=" + argument.toUtf8().replace('\n', ' ') + '\n';
    return lines;
}

void InstallAltStack() {
    // Each thread has its own: this one is the one that starts the program.
    static std::vector<char> memory(std::max<std::size_t>(AltStackSize, std::size_t(sysconf(_SC_SIGSTKSZ))));
    stack_t stack{};
    stack.ss_sp = memory.data();
    stack.ss_size = memory.size();
    sigaltstack(&stack, nullptr);
}

} // namespace

void InstallFatalSignalHandler(const QString& AReportFolder, const QString& AReporterProgram,
                               const QStringList& AReporterArgs) {
    QDir().mkpath(AReportFolder);
    TPrepared* prepared = gAllPrepared->emplace_back(std::make_unique<TPrepared>()).get();
    prepared->Folder = QFile::encodeName(QDir(AReportFolder).absolutePath()).toStdString();
    prepared->Program = QFile::encodeName(os::ProgramFileName()).toStdString();
    prepared->Started = std::time(nullptr);
    prepared->ProcessLines = ProcessLines().toStdString();
    prepared->Arguments.push_back(QFile::encodeName(AReporterProgram).toStdString());
    for (const QString& argument : AReporterArgs.mid(0, 60))
        prepared->Arguments.push_back(argument.toLocal8Bit().toStdString());
    for (char** variable = environ; variable && *variable; ++variable)
        prepared->Environment.emplace_back(*variable);
    prepared->ArgumentList = PointersTo(prepared->Arguments, 1);
    prepared->EnvironmentList = PointersTo(prepared->Environment, 0);
    gPrepared.store(prepared, std::memory_order_release);

    WarmUpSignalFrames();
    InstallAltStack();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int number : FatalSignalNumbers)
        sigaddset(&action.sa_mask, number);
    for (const int number : FatalSignalNumbers)
        sigaction(number, &action, nullptr);
}

void SetFatalReportContext(const QByteArray& AText) {
    const std::lock_guard lock(gContextWriters);
    TContextBuffer& buffer = gContext[1 - gPublishedContext.load(std::memory_order_relaxed)];
    buffer.Size = 0;
    QList<QByteArray> lines = AText.split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray entry = "context=" + line + '\n';
        if (buffer.Size + entry.size() > ContextCapacity)
            break;
        std::memcpy(buffer.Text + buffer.Size, entry.constData(), entry.size());
        buffer.Size += entry.size();
    }
    gPublishedContext.store(1 - gPublishedContext.load(std::memory_order_relaxed), std::memory_order_release);
}

bool ReportHang(const THang& AHang) {
    const std::vector<std::uintptr_t> frames(AHang.Frames.begin(), AHang.Frames.end());
    TRawReport report{"hang", "hang"};
    report.SilentMs = AHang.SilentMs;
    report.Pc = frames.empty() ? 0 : frames.front();
    report.Frames = frames.data();
    report.FrameCount = int(frames.size());
    return Report(report);
}

} // namespace crash
