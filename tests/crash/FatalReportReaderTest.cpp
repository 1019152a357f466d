/*
 * Tests that ReadFatalReport turns a fatal report text file into an error description whatever the
 * file holds. Damaged, cut, non-numeric or missing input is read as far as it goes, and hang
 * durations are rounded to whole seconds. Frames get function names only when the program file in
 * the memory map is still the file the process ran. RunFatalReport's exit codes and file removal
 * are checked, and TElfSymbols is given cut and patched copies of this test's own program file.
 * Addresses and map lines are taken from this process, so names can be checked against a known
 * function.
 */
#include "platform/crash/ElfSymbols.h"
#include "platform/crash/FatalSignals.h"
#include "platform/crash/Symbolizer.h"
#include "platform/os/OsServices.h"

#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// noinline keeps a real symbol at an address of its own, so the reader can name it in stack lines.
__attribute__((noinline)) int NamedFunctionOfTheProgram(int AValue) {
    return AValue * 3 + 1;
}

QByteArray OwnMemoryMap() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    maps.open(QIODevice::ReadOnly);
    return maps.readAll();
}

quintptr FunctionAddress() {
    return reinterpret_cast<quintptr>(&NamedFunctionOfTheProgram);
}

// Gives 0x followed by 16 zero-padded hex digits, the form stack lines use: 0x10 becomes
// 0x0000000000000010.
QString Hex16(quintptr AValue) {
    return QStringLiteral("0x%1").arg(quint64(AValue), 16, 16, QLatin1Char('0'));
}

// Gives the inode as decimal text, as it appears in a maps line; the reader compares it to tell
// whether the mapped file is still the one on disk.
QByteArray InodeOf(const QString& AFile) {
    struct stat file {};
    stat(QFile::encodeName(AFile).constData(), &file);
    return QByteArray::number(quint64(file.st_ino));
}

// Missing fields fall back to signal 0 and an empty class name, an address cut mid-line reads as
// zero, and a frame outside any known module prints only its bracketed address. frame=zz is
// dropped, and an empty context= still gives an empty line.
TEST(FatalReportReader, DamagedOrCutReportsAreReadAsFarAsTheyGo) {
    TestDir dir;
    const QString notElf = dir.write("not-elf", QByteArray(8192, 'z'));
    struct TCase {
        const char* Name;
        QByteArray Text;
        QString ClassName;
        QString Message;
        QStringList StackTrace;
        QStringList ContextLines;
    };
    // In the not-elf case, frame 0x1800 lies in the 1000-2000 mapping at file offset 0, so its
    // offset is 0x1800 - 0x1000 + 0 = 0x800. The module is named by its base name with no
    // function, and pc= adds no stack entry.
    const TCase cases[] = {
        {"empty", "", "", "Fatal signal (signal 0)", {}, {}},
        {"header only", "fatal-report 1\n", "", "Fatal signal (signal 0)", {}, {}},
        {"bus error", "fatal-report 1\nkind=signal\nsignal=7\ncode=2\naddress=0x1000\n", "SIGBUS",
         "Bus error (signal 7, SIGBUS) at address 0x0000000000001000", {}, {}},
        {"a signal the handler does not take", "fatal-report 1\nsignal=15\ncode=0\n", "SIGTERM",
         "Fatal signal (signal 15, SIGTERM)", {}, {}},
        {"cut inside a line", "fatal-report 1\nkind=signal\nsignal=11\ncode=1\naddr", "SIGSEGV",
         "Access violation (signal 11, SIGSEGV) at address 0x0000000000000000", {}, {}},
        {"values that are no numbers", "signal=abc\nframe=zz\nframe=0x10\naddress=\npc=\ncontext=a=b\ncontext=", "",
         "Fatal signal (signal 0)", {"[0x0000000000000010]"}, {"a=b", ""}},
        {"no line breaks, zero bytes and binary", QByteArray("\0\xff=\x01frame=\0signal=11", 19), "",
         "Fatal signal (signal 0)", {}, {}},
        {"a memory map of junk", "frame=0x1800\nmaps\nnot a map line\n1000-2000 r-xp zz 00:00 0 /x\n2000-1000 r-xp 0 0 0 /y\n",
         "", "Fatal signal (signal 0)", {"[0x0000000000001800]"}, {}},
        {"a module that is no program file",
         "frame=0x1800\nframe=0x1800\npc=0x1800\nmaps\n1000-2000 r-xp 00000000 00:00 " + InodeOf(notElf) + " " +
             notElf.toUtf8() + "\n",
         "",
         "Fatal signal (signal 0)",
         {"not-elf(+0x800) [0x0000000000001800]", "not-elf(+0x800) [0x0000000000001800]"}, {}},
        {"a maps line cut before its path", "frame=0x1800\nmaps\n1000-2000 r-xp 00000000 00:00 0", "",
         "Fatal signal (signal 0)", {"[0x0000000000001800]"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const crash::TFatalReport report = crash::ReadFatalReport(dir.write("report.txt", c.Text));
        EXPECT_EQ(report.Error.Kind, crash::TErrorInfo::TKind::FatalSignal);
        EXPECT_EQ(report.Error.ClassName, c.ClassName);
        EXPECT_EQ(report.Error.Message, c.Message);
        EXPECT_EQ(report.Error.StackTrace, c.StackTrace);
        EXPECT_EQ(report.ContextLines, c.ContextLines);
    }
    // A missing file gives an empty report instead of an error.
    const crash::TFatalReport missing = crash::ReadFatalReport(dir.file("missing.txt"));
    EXPECT_TRUE(missing.Error.StackTrace.isEmpty());
    EXPECT_TRUE(missing.Program.isEmpty());
}

// silent is in milliseconds, rounded half up to seconds: 61400 gives 61 and 61500 gives 62, and
// the largest 64-bit value gives 9223372036854775.807, which rounds up to 9223372036854776. A
// negative or out-of-range value reads as 0.
TEST(FatalReportReader, AHangsSilenceIsShownInWholeSecondsAtAnyValue) {
    TestDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"61400", "The program has not responded for 61 seconds."},
        {"61500", "The program has not responded for 62 seconds."},
        {"9223372036854775807", "The program has not responded for 9223372036854776 seconds."},
        {"-5000", "The program has not responded for 0 seconds."},
        {"99999999999999999999", "The program has not responded for 0 seconds."},
    };
    for (const auto& [silent, message] : cases) {
        SCOPED_TRACE(silent);
        const crash::TFatalReport report = crash::ReadFatalReport(
            dir.write("hang.txt", QByteArray("fatal-report 1\nkind=hang\nsilent=") + silent + "\n"));
        EXPECT_EQ(report.Error.Kind, crash::TErrorInfo::TKind::Hang);
        EXPECT_EQ(report.Error.Message, QLatin1String(message));
    }
}

// Names this test's own function from a complete report built with this process's map, then
// rereads prefixes of that report; no cut may give more frames or context lines than the whole
// report.
TEST(FatalReportReader, EveryCutOfAWholeReportReadsWithoutHarmAndNamesNoMoreThanTheWhole) {
    TestDir dir;
    const QByteArray whole = "fatal-report 1\nkind=signal\nsignal=11\ncode=1\naddress=0x0\npid=42\ntime=1700000000\n"
                             "program=" + os::ProgramFileName().toUtf8() + "\npc=" + Hex16(FunctionAddress()).toUtf8() +
                             "\nframe=" + Hex16(FunctionAddress()).toUtf8() + "\nframe=0x10\ncontext=VHUserName=x\nmaps\n" +
                             OwnMemoryMap();
    const crash::TFatalReport full = crash::ReadFatalReport(dir.write("whole.txt", whole));
    ASSERT_EQ(full.Error.StackTrace.size(), 2);
    EXPECT_EQ(full.Error.StackTrace[0], os::ProgramName() + "((anonymous namespace)::NamedFunctionOfTheProgram(int)+0x0) [" +
                                            Hex16(FunctionAddress()) + "]");
    EXPECT_EQ(full.Error.ModuleName, os::ProgramName());
    EXPECT_EQ(full.ProcessId, 42);
    EXPECT_EQ(full.Error.When.toSecsSinceEpoch(), 1700000000);

    // Every cut of the lines before the memory map; within the map, where each
    // read names the frames from the program file again, a few.
    const qsizetype header = whole.indexOf("maps\n") + 5;
    const qsizetype mapStep = std::max<qsizetype>(1, (whole.size() - header) / 6);
    for (qsizetype cut = 0; cut < whole.size(); cut += cut < header ? 1 : mapStep) {
        const crash::TFatalReport report = crash::ReadFatalReport(dir.write("cut.txt", whole.left(cut)));
        ASSERT_LE(report.Error.StackTrace.size(), full.Error.StackTrace.size()) << cut;
        ASSERT_LE(report.ContextLines.size(), full.ContextLines.size()) << cut;
    }
}

// RunFatalReport deletes the file and returns 0 only when the callback takes the report. A refusal
// returns 1 and keeps the file. Text without the "fatal-report 1" header never reaches the
// callback, returns 1 and stays, and a missing file also returns 1.
TEST(FatalReportReader, TheReporterRunRemovesAReportOnlyOnceTakenAndReadsNoOtherFile) {
    TestDir dir;
    struct TCase {
        const char* Name;
        QByteArray Text;
        bool Taken;      // what the crash reporter answers
        int ExitCode;
        int Calls;       // of the crash reporter
        bool FileKept;
    };
    const TCase cases[] = {
        {"taken", "fatal-report 1\nsignal=6\n", true, 0, 1, false},
        {"refused", "fatal-report 1\nsignal=6\n", false, 1, 1, true},
        {"not a report", "signal=6\n", true, 1, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.write("fatal-1-2-0.txt", c.Text);
        int calls = 0;
        QString className;
        const int exitCode = crash::RunFatalReport(file, [&](const crash::TFatalReport& AReport) {
            ++calls;
            className = AReport.Error.ClassName;
            return c.Taken;
        });
        EXPECT_EQ(exitCode, c.ExitCode);
        EXPECT_EQ(calls, c.Calls);
        EXPECT_EQ(className, c.Calls > 0 ? "SIGABRT" : "");
        EXPECT_EQ(QFile::exists(file), c.FileKept);
    }
    EXPECT_EQ(crash::RunFatalReport(dir.file("missing.txt"), [](const crash::TFatalReport&) { return true; }), 1);
}

// A "started" time before the file's last change, or a different inode in the maps line, keeps the
// module name but drops the function name.
TEST(FatalReportReader, AProgramFileReplacedSinceTheProcessMappedItGivesNoNames) {
    TestDir dir;
    // pc= adds no stack entry, so each case's trace holds the single frame.
    const QByteArray frame = "pc=" + Hex16(FunctionAddress()).toUtf8() + "\nframe=" + Hex16(FunctionAddress()).toUtf8() + "\n";
    const QByteArray map = OwnMemoryMap();
    const QByteArray inode = " " + InodeOf(os::ProgramFileName()) + " ";
    QByteArray otherInode = map;
    // Putting a 1 in front of each occurrence of the program file's inode gives a different number
    // while leaving the path unchanged.
    otherInode.replace(inode, " 1" + inode.mid(1));
    const QByteArray now = QByteArray::number(QDateTime::currentSecsSinceEpoch());
    struct TCase {
        const char* Name;
        QByteArray Text;
        bool Named;
    };
    const TCase cases[] = {
        {"the same file", "started=" + now + "\n" + frame + "maps\n" + map, true},
        {"a file changed after the start", "started=1\n" + frame + "maps\n" + map, false},
        {"another file under the same name", "started=" + now + "\n" + frame + "maps\n" + otherInode, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QStringList trace = crash::ReadFatalReport(dir.write("report.txt", c.Text)).Error.StackTrace;
        ASSERT_EQ(trace.size(), 1);
        EXPECT_TRUE(trace[0].startsWith(os::ProgramName() + "(")) << trace[0].toStdString();
        EXPECT_EQ(trace[0].contains("NamedFunctionOfTheProgram"), c.Named) << trace[0].toStdString();
    }
}

// The file offset of an address of this process.
quint64 FileOffsetOf(quintptr AAddress) {
    for (const crash::TMapping& mapping : crash::ParseMemoryMap(OwnMemoryMap()))
        if (AAddress >= mapping.Start && AAddress < mapping.End)
            return AAddress - mapping.Start + mapping.Offset;
    return 0;
}

// FunctionAt takes a file offset and returns the function together with the distance into it, so
// offset + 2 gives the test function at Offset 2. Cut copies and copies with an overwritten header
// field must give nothing. The exception is a section count raised beyond the file, where the
// sections still present are used.
TEST(ElfSymbols, ADamagedProgramFileNamesNothingAndDoesNoHarm) {
    QFile program(os::ProgramFileName());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray image = program.readAll();
    const quint64 offset = FileOffsetOf(FunctionAddress());
    TestDir dir;

    const auto intact = crash::TElfSymbols(dir.write("intact", image)).FunctionAt(offset + 2);
    ASSERT_TRUE(intact.has_value());
    EXPECT_EQ(intact->Name, "(anonymous namespace)::NamedFunctionOfTheProgram(int)");
    EXPECT_EQ(intact->Offset, 2u);

    // The section headers sit at the end of the file: a cut file has none.
    for (const qsizetype size : {qsizetype(0), qsizetype(4), qsizetype(63), qsizetype(64), qsizetype(4096),
                                 image.size() / 2, image.size() - 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(crash::TElfSymbols(dir.write("cut", image.left(size))).FunctionAt(offset).has_value());
    }
    // Writes a copy of the image with ABytes written over the bytes from AAt and returns its path;
    // every patch reuses the same file name.
    const auto patched = [&](qsizetype AAt, const QByteArray& ABytes) {
        QByteArray copy = image;
        copy.replace(AAt, ABytes.size(), ABytes);
        return dir.write("patched", copy);
    };
    struct TPatch {
        const char* Name;
        qsizetype At;
        QByteArray Bytes;
    };
    const TPatch patches[] = {
        {"section headers far beyond the end", 0x28, QByteArray(8, '\x7f')},
        {"program headers far beyond the end", 0x20, QByteArray(8, '\x7f')},
        {"a foreign word size", 4, QByteArray(1, '\x01')},
        {"another header entry size", 0x3a, QByteArray(2, '\x01')},
        {"another program header entry size", 0x36, QByteArray(2, '\x01')},
    };
    for (const TPatch& patch : patches) {
        SCOPED_TRACE(patch.Name);
        EXPECT_FALSE(crash::TElfSymbols(patched(patch.At, patch.Bytes)).FunctionAt(offset).has_value());
    }
    // Sections counted beyond the file: those that are there still count.
    EXPECT_TRUE(crash::TElfSymbols(patched(0x3c, QByteArray(2, '\xff'))).FunctionAt(offset).has_value());
}

} // namespace
