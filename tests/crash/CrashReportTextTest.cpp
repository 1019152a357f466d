#include "platform/crash/ReportText.h"
#include "platform/crash/SystemInfo.h"
#include "platform/os/ModuleVersion.h"
#include "platform/os/OsServices.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

crash::TErrorInfo ConnectionError() {
    crash::TErrorInfo error;
    error.ClassName = QStringLiteral("EDatabaseError");
    error.Message = QStringLiteral("Cannot connect with Provider=PostgreSQL;Data Source=db1;User ID=sa;"
                                   "Password=Sup3r;Timeout=5;");
    error.When = QDateTime(QDate(2026, 12, 14), QTime(1, 2, 3));
    error.Address = 0x401a2b;
    error.ModuleName = QStringLiteral("/usr/bin/chargecfg");
    error.StackTrace = {QStringLiteral("TVhSQLDatabase::Open() + 0x1f (chargecfg)"),
                        QStringLiteral("TPassword::Check(QString const&) + 0x2 (chargecfg)")};
    return error;
}

TEST(CrashReportText, HoldsEverySectionTheErrorAndTheCustomLines) {
    const QString text = crash::BuildReportText(ConnectionError(), crash::TReportOptions{},
                                                {QStringLiteral("VHUserName=UNKNOWN"), QStringLiteral("VHAgencyName=UNKNOWN")});
    for (const char* title : {"Application\n-----------\n", "Exception\n---------\n", "Active window\n-------------\n",
                              "Computer\n--------\n", "Operating system\n----------------\n", "Network\n-------\n",
                              "Modules\n-------\n", "Processes\n---------\n", "CPU\n---\n",
                              "Custom data\n-----------\n"})
        EXPECT_TRUE(text.contains(QLatin1String(title))) << title;
    for (const char* line :
         {"Type:                   EDatabaseError\n", "Address:                0x401a2b\n",
          "Module:                 /usr/bin/chargecfg\n", "Date:                   2026-12-14T01:02:03\n",
          "  TVhSQLDatabase::Open() + 0x1f (chargecfg)\n  TPassword::Check(QString const&) + 0x2 (chargecfg)\n",
          "DHCP:                   unknown\n", "  VHUserName=UNKNOWN\n  VHAgencyName=UNKNOWN\n"})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
    // The loaded modules name this test program's own file with its version, and the processes list this process.
    EXPECT_TRUE(text.contains(QStringLiteral("  %1 %2\n").arg(os::ProgramFileName(), os::FileVersionOf(os::ProgramFileName()))));
    EXPECT_TRUE(text.contains(QStringLiteral(" %1 crash_tests\n").arg(QCoreApplication::applicationPid(), 7)));
    // The order: custom data comes last.
    EXPECT_LT(text.indexOf("CPU\n---\n"), text.indexOf("Custom data\n"));
}

// A reporter process tells the start and the command line of the program that crashed, not its own.
TEST(CrashReportText, TheApplicationIsTheOneTheErrorNamesWhenItNamesOne) {
    crash::TErrorInfo error = ConnectionError();
    error.ProgramStarted = QDateTime(QDate(2026, 12, 14), QTime(0, 59, 58));
    error.CommandLine = {QStringLiteral("/usr/bin/chargecfg"), QStringLiteral("-style"), QStringLiteral("a b")};
    const QString crashed = crash::BuildReportText(error, crash::TReportOptions{}, {});
    EXPECT_TRUE(crashed.contains("Started:                2026-12-14T00:59:58\n"
                                 "Command line:           /usr/bin/chargecfg -style \"a b\"\n"))
        << crashed.left(400).toStdString();

    const QString own = crash::BuildReportText(ConnectionError(), crash::TReportOptions{}, {});
    EXPECT_TRUE(own.contains("Command line:           " + QCoreApplication::arguments().join(u' ') + "\n"))
        << own.left(400).toStdString();
}

TEST(CrashReportText, AMessageOfSeveralLinesStaysInItsColumn) {
    crash::TErrorInfo error = ConnectionError();
    error.Message = QStringLiteral("The description is too long.\n\nvalue too long for type varchar(255)");
    error.StackTrace.clear();
    const QString text = crash::BuildReportText(error, crash::TReportOptions{}, {});
    EXPECT_TRUE(text.contains("Message:                The description is too long.\n"
                              "                        \n"
                              "                        value too long for type varchar(255)\n"
                              "Stack trace:            not known\n"));
}

TEST(CrashReportText, SectionsTheOptionsLeaveOutAreNotThere) {
    crash::TReportOptions options;
    options.ModulesSection = options.ProcessesSection = options.CpuSection = false;
    const QString text = crash::BuildReportText(ConnectionError(), options, {});
    for (const char* title : {"Modules\n-------\n", "Processes\n---------\n", "CPU\n---\n"})
        EXPECT_FALSE(text.contains(QLatin1String(title))) << title;
}

TEST(CrashReportText, NoPasswordReachesTheReport) {
    const QString text =
        crash::BuildReportText(ConnectionError(), crash::TReportOptions{},
                               {QStringLiteral("Conn=Data Source=x;PWD='An0ther;pw';User ID=u")}) +
        crash::StepsToReproduceSection(QStringLiteral("Logged in with password: Typed1\nthen ftp://admin:Ftp9@host/"));
    for (const char* secret : {"Sup3r", "An0ther", "Typed1", "Ftp9"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret;
    EXPECT_TRUE(text.contains("User ID=sa;Password=*****;Timeout=5;\n"));
    // A scope in a stack frame is no password.
    EXPECT_TRUE(text.contains("TPassword::Check(QString const&) + 0x2 (chargecfg)"));
}

TEST(CrashReportText, MasksEveryFormOfPassword) {
    const struct {
        const char* Text;
        const char* Masked;
    } cases[] = {
        {"Password=abc;Initial Catalog=CFG", "Password=*****;Initial Catalog=CFG"},
        {"pwd = 'a;b' ; x=1", "pwd = ***** ; x=1"},
        {"SMTPPassword=s3cret", "SMTPPassword=*****"},
        {"WebPassword: two words", "WebPassword: *****"},
        {"https://user:pw@example.org/path", "https://user:*****@example.org/path"},
        {"TVhPassword::Change() + 0x10", "TVhPassword::Change() + 0x10"},
        {"no secret here", "no secret here"},
        // A value stays on its own line.
        {"  1234 passwd\n: 1235 bash", "  1234 passwd\n: 1235 bash"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crash::MaskSecrets(QString::fromLatin1(c.Text)), QString::fromLatin1(c.Masked)) << c.Text;
}

TEST(CrashReportText, TheStepsSectionSaysWhenNoneWereGiven) {
    EXPECT_EQ(crash::StepsToReproduceSection("  \n "), "Steps to reproduce\n------------------\n  (none given)\n\n");
    EXPECT_EQ(crash::StepsToReproduceSection("Saved\nClosed"), "Steps to reproduce\n------------------\n  Saved\n  Closed\n\n");
}

TEST(CrashSystemInfo, ReadsTheSystemFiles) {
    EXPECT_EQ(crash::ParseDefaultGateway("Iface\tDestination\tGateway \tFlags\n"
                                         "eth0\t0000A8C0\t00000000\t0001\n"
                                         "eth0\t00000000\t0101A8C0\t0003\n"),
              "192.168.1.1");
    EXPECT_EQ(crash::ParseDefaultGateway("Iface\tDestination\tGateway\neth0\t0000A8C0\t00000000\n"), "");
    EXPECT_EQ(crash::ParseNameServers("# comment\nsearch lan\nnameserver 10.0.0.1\nnameserver  fe80::1\n"),
              QStringList({"10.0.0.1", "fe80::1"}));
    const crash::TMemoryStatus memory = crash::ParseMemInfo("MemTotal:       16303584 kB\nMemFree:  1 kB\n"
                                                            "MemAvailable:    8151792 kB\n");
    EXPECT_EQ(memory.Total, 16303584LL * 1024);
    EXPECT_EQ(memory.Free, 8151792LL * 1024);
    const crash::TProcessor cpu = crash::ParseCpuInfo("processor\t: 0\nmodel name\t: Some CPU @ 2.00GHz\n\n"
                                                      "processor\t: 1\nmodel name\t: Some CPU @ 2.00GHz\n");
    EXPECT_EQ(cpu.Name, "Some CPU @ 2.00GHz");
    EXPECT_EQ(cpu.Count, 2);
    EXPECT_EQ(crash::ParseOsRelease("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(crash::ParseOsRelease(""), "Linux");
    // Field 22 is the start tick; the program's name may hold blanks and parentheses.
    const QByteArray stat = "42 (a (b) c) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 250 19 20";
    EXPECT_EQ(crash::ParseProcessStartTime(stat, "cpu 1 2\nbtime 1000\n", 100),
              QDateTime::fromMSecsSinceEpoch(1000 * 1000 + 2500));
}

} // namespace
