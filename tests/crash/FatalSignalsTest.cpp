#include "platform/crash/FatalSignals.h"
#include "platform/crash/SystemInfo.h"
#include "platform/os/OsServices.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The crashes happen in children forked from the test, which inherit the
// handler installed here once. Sanitizer checks are off in the crashing code,
// so that the fault itself, not a sanitizer's report of it, ends the child.
#define CRASH_CODE __attribute__((noinline, no_sanitize("address", "undefined")))

CRASH_CODE void CrashByNullWrite() {
    volatile int* volatile target = nullptr;
    *target = 1;
}

CRASH_CODE void CrashByAbort() {
    std::abort();
}

volatile int gDividend = 7;
volatile int gZero = 0;
volatile int gQuotient = 0;

CRASH_CODE void CrashByDivisionByZero() {
    gQuotient = gDividend / gZero;
}

CRASH_CODE void CrashByRaisedFpe() {
    raise(SIGFPE);
    gQuotient = 0; // keeps this function's frame: no tail call into raise()
}

volatile int gNeverReached = -1;

// Each call keeps a frame of its own, and the result of the next call is used
// after it returns, so that the compiler cannot turn the recursion into a loop.
CRASH_CODE int CrashByStackOverflow(int ADepth) {
    volatile char frame[512];
    frame[0] = char(ADepth);
    if (ADepth == gNeverReached)
        return 0;
    return CrashByStackOverflow(ADepth + 1) + frame[0];
}

void CrashByRecursion() {
    CrashByStackOverflow(0);
}

// The reporter copies the report into the output folder, under the report's
// own name, in one rename so that the test never reads half a copy.
struct TReporterSite {
    TestDir Dir;
    QString Reports = Dir.mkdir("reports");
    QString Copies = Dir.mkdir("copies");

    TReporterSite() {
        crash::InstallFatalSignalHandler(
            Reports, QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral(R"(cp "$1" "$0/.part-$$" && mv "$0/.part-$$" "$0/${1##*/}")"),
             Copies});
    }
};

TReporterSite& Site() {
    static TReporterSite site;
    return site;
}

struct TCrash {
    int Signal = 0;      // the child died of this signal; 0 when it did not die of one
    QString CopiedReport; // the reporter's copy; empty when none came within the deadline
};

// The reporter's copy of the report whose name starts with APrefix; empty when
// none came within a generous deadline.
QString WaitForCopy(const QString& APrefix) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const QStringList copies = QDir(Site().Copies).entryList({APrefix + QLatin1Char('*')}, QDir::Files);
        if (!copies.isEmpty())
            return Site().Copies + QLatin1Char('/') + copies.first();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return QString();
}

TCrash CrashChild(void (*ACrash)(), const QByteArray& AContext) {
    Site();
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        crash::SetFatalReportContext(AContext);
        ACrash();
        _exit(99);
    }
    TCrash crash;
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return crash;
    crash.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    crash.CopiedReport = WaitForCopy(QStringLiteral("fatal-%1-").arg(child));
    return crash;
}

QString AddressText(quintptr AAddress) {
    return QStringLiteral("0x%1").arg(quint64(AAddress), 16, 16, QLatin1Char('0'));
}

TEST(FatalSignals, EachFatalSignalEndsTheChildByItselfAndLeavesAReportTheReporterReads) {
    struct TCase {
        const char* Name;
        void (*Crash)();
        int Signal;
        const char* ClassName;
        // The message; "%1" stands for the address where the fault struck.
        const char* Message;
        const char* InnermostFunction; // the first frame of the program's own names it
        bool InLibrary;                // the signal strikes inside the C library
    };
    const TCase cases[] = {
        {"null write", CrashByNullWrite, SIGSEGV, "SIGSEGV",
         "Access violation (signal 11, SIGSEGV) at address 0x0000000000000000", "CrashByNullWrite()", false},
        {"abort", CrashByAbort, SIGABRT, "SIGABRT", "Abnormal termination (signal 6, SIGABRT)", "CrashByAbort()", true},
        {"division by zero", CrashByDivisionByZero, SIGFPE, "SIGFPE",
         "Integer division by zero (signal 8, SIGFPE) at address %1", "CrashByDivisionByZero()", false},
        {"raised SIGFPE", CrashByRaisedFpe, SIGFPE, "SIGFPE", "Arithmetic error (signal 8, SIGFPE)",
         "CrashByRaisedFpe()", true},
        {"stack overflow", CrashByRecursion, SIGSEGV, "SIGSEGV", nullptr, "CrashByStackOverflow(int)", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray context = QByteArrayLiteral("VHUserName=tester\nVHAgencyName=") + c.Name;
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const TCrash crash = CrashChild(c.Crash, context);
        EXPECT_EQ(crash.Signal, c.Signal);
        ASSERT_FALSE(crash.CopiedReport.isEmpty()) << "the reporter did not run";

        const crash::TFatalReport report = crash::ReadFatalReport(crash.CopiedReport);
        const crash::TErrorInfo& error = report.Error;
        EXPECT_EQ(error.Kind, crash::TErrorInfo::TKind::FatalSignal);
        EXPECT_EQ(error.Signal, c.Signal);
        EXPECT_EQ(error.ClassName, c.ClassName);
        if (c.Message)
            EXPECT_EQ(error.Message, QString::fromLatin1(c.Message).replace("%1", AddressText(error.Address)));
        else
            EXPECT_TRUE(error.Message.startsWith(QStringLiteral("Access violation (signal 11, SIGSEGV) at address 0x")))
                << error.Message.toStdString();
        EXPECT_EQ(report.ContextLines, QStringList({"VHUserName=tester", QStringLiteral("VHAgencyName=") + c.Name}));
        EXPECT_EQ(report.Program, os::ProgramFileName());
        // The crashed program's own start and command line, for the reporter process to tell.
        EXPECT_EQ(error.CommandLine, QCoreApplication::arguments());
        EXPECT_EQ(error.ProgramStarted, crash::ProcessStartTime());
        EXPECT_TRUE(error.ProgramStarted.isValid());
        EXPECT_GE(error.When.toSecsSinceEpoch(), before);
        EXPECT_LE(error.When.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());

        // The walk starts at the interrupted instruction, which for abort() and
        // raise() lies in the C library.
        const QString program = os::ProgramName() + QLatin1Char('(');
        const auto own = std::find_if(error.StackTrace.begin(), error.StackTrace.end(),
                                      [&](const QString& AFrame) { return AFrame.startsWith(program); });
        ASSERT_NE(own, error.StackTrace.end()) << error.StackTrace.join('\n').toStdString();
        EXPECT_TRUE(own->contains(QStringLiteral("(anonymous namespace)::") + c.InnermostFunction))
            << own->toStdString();
        if (!c.InLibrary) {
            EXPECT_EQ(own, error.StackTrace.begin());
            EXPECT_EQ(error.ModuleName, os::ProgramName());
        }
    }
}

TEST(FatalSignals, TheReportFileStaysInTheReportFolderWithItsOwnerAloneAllowedToReadIt) {
    const TCrash crash = CrashChild(CrashByNullWrite, "secret-free context");
    ASSERT_FALSE(crash.CopiedReport.isEmpty());
    const QFileInfo original(Site().Reports + QLatin1Char('/') + QFileInfo(crash.CopiedReport).fileName());
    ASSERT_TRUE(original.exists());
    EXPECT_EQ(original.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
}

TEST(FatalSignals, ALaterContextReplacesTheEarlierOneWholeAndALineThatDoesNotFitIsLeftOut) {
    struct TCase {
        const char* Name;
        QByteArray Context;
        QStringList Lines;
    };
    const TCase cases[] = {
        {"shorter", "only line\r\n", {"only line"}},
        {"empty", QByteArray(), {}},
        {"too long", "kept\n" + QByteArray(20 * 1024, 'y') + "\nlost", {"kept"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        crash::SetFatalReportContext("first line\nsecond line\nthird line\n");
        const TCrash crash = CrashChild(CrashByAbort, c.Context);
        ASSERT_FALSE(crash.CopiedReport.isEmpty());
        EXPECT_EQ(crash::ReadFatalReport(crash.CopiedReport).ContextLines, c.Lines);
    }
}

__attribute__((noinline)) void WhereTheUserInterfaceWaits() {
    gQuotient = 0;
}

TEST(FatalSignals, AHangIsReportedTheSameWayWhileTheProcessGoesOn) {
    Site();
    crash::SetFatalReportContext("VHUserName=tester");
    const quintptr waits = reinterpret_cast<quintptr>(&WhereTheUserInterfaceWaits);
    ASSERT_TRUE(crash::ReportHang({61400, {waits, 0x10}}));

    const QString copy = WaitForCopy(QStringLiteral("hang-%1-").arg(getpid()));
    ASSERT_FALSE(copy.isEmpty());
    const crash::TFatalReport report = crash::ReadFatalReport(copy);
    EXPECT_EQ(report.Error.Kind, crash::TErrorInfo::TKind::Hang);
    EXPECT_EQ(report.Error.ClassName, "Hang");
    EXPECT_EQ(report.Error.Message, "The program has not responded for 61 seconds.");
    EXPECT_EQ(report.Error.Signal, 0);
    EXPECT_EQ(report.Error.Address, waits);
    EXPECT_EQ(report.ProcessId, getpid());
    EXPECT_EQ(report.ContextLines, QStringList({"VHUserName=tester"}));
    EXPECT_EQ(report.Error.StackTrace,
              QStringList({os::ProgramName() + "((anonymous namespace)::WhereTheUserInterfaceWaits()+0x0) [" +
                               AddressText(waits) + "]",
                           "[0x0000000000000010]"}));
}

} // namespace
