// The charge reports written by the administration tool, without a display.

#include "support/AdminTool.h"

#include "support/EngineTest.h"
#include "support/PdfText.h"
#include "support/TempDir.h"

#include "platform/os/OsServices.h"

namespace {

// Each test gets a database from EngineTest, filled by SetUpDatabase, and its own temporary folder
// for the report. The tests are parameterized, so INSTANTIATE_ENGINE_TESTS at the end decides
// which engines they run against.
class ReportCommandTest : public EngineTest {
protected:
    // Only A2 is primary, so its name heads both reports, and the trailing spaces in its ORG must
    // be gone from the page. K2 is inactive, and the summary case expects exactly one charge row,
    // so the summary must leave K2 out.
    void SetUpDatabase() override {
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG) VALUES "
            "('A1', FALSE, 'AAAA', 'ANOTHER AGENCY'), ('A2', TRUE, 'CHPD', 'CORAL HAVEN POLICE  ');"
            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FCICCODEV, FSDESC, VIOLATIONCODE, "
            "INACTIVE) VALUES "
            "('K1', '316.193', 'R1', '13A', 'M', 'F', 'N', 'DUI', 'DRIVING UNDER THE INFLUENCE', 'V9', FALSE),"
            "('K2', '316.1935', 'R2', '90D', 'F', 'T', 'N', 'FLEE', 'FLEEING', 'V1', TRUE)"));
    }

    // One fixed path per test inside FFiles. The usage-error loop relies on this: a case that
    // created the file would also fail the existence check of every later case.
    QString Out() const { return FFiles.file(QStringLiteral("out.pdf")); }

private:
    TestDir FFiles;
};

TEST_P(ReportCommandTest, WritesBothReportsForThePrimaryAgencyAsTheLogonUser) {
    // The password is added so the tool can connect, and the expected stdout then shows only its
    // masked form.
    const QString connection = WithPassword(Database().ConnectString());
    // The trailing space means the printed-by line must carry more text after the user name.
    const QString printedBy = "Printed By: " + os::LogonUserName() + " ";
    struct Case {
        QStringList Args;
        const char* Kind;
        QStringList Lines;
    };
    const Case cases[] = {
        {{"report", "summary"},
         "summary",
         {"CORAL HAVEN POLICE", "Charge Configuration", "Charge # AON REF ACL ACD JUV Charge Description",
          "316.193 13A R1 M F N DUI DRIVING UNDER THE INFLUENCE"}},
        {{"report", "detail", "--charge", "K1"},
         "detail",
         {"CORAL HAVEN POLICE", "Charge Configuration", "Charge 316.193", "Reference R1", "AON 13A",
          "Charge Level M", "Charge Degree F", "Juv. N", "Code DUI", "Description DRIVING UNDER THE INFLUENCE",
          "Violation Code V9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        const TAdminRun run = RunAdmin(c.Args + QStringList{"--connection", connection, "--out", Out()});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, MaskConnectionString(connection) + ": " + c.Kind + " report written to " + Out() + "\n");
        EXPECT_EQ(PdfPageCount(Out()), 1);
        // Only the first page is read. value(0) yields an empty string when the PDF has no pages,
        // rather than reading out of range.
        const QStringList lines = SimplifiedLines(PdfPageTexts(Out()).value(0));
        // The extra line is the printed-by line, which must come last.
        ASSERT_EQ(lines.size(), c.Lines.size() + 1) << lines.join("\n").toStdString();
        EXPECT_EQ(lines.mid(0, c.Lines.size()), c.Lines);
        EXPECT_TRUE(lines.last().startsWith(printedBy)) << lines.last().toStdString();
    }
}

// With XDG_RUNTIME_DIR removed and TMPDIR pointed at an empty folder, the tool must write nothing
// to stderr and leave no entry, hidden ones included, in that folder.
TEST_P(ReportCommandTest, ARunWithoutTheUsersRuntimeFolderWarnsOfNothingAndLeavesNoFolderBehind) {
    const TestDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp.path());
    const TAdminRun run =
        RunAdmin({"report", "summary", "--connection", Database().ConnectString(), "--out", Out()}, {}, environment);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(PdfPageCount(Out()), 1);
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_P(ReportCommandTest, WrongArgumentsAreUsageErrorsAndWriteNothing) {
    const QString connection = Database().ConnectString();
    const struct {
        QStringList Args;
        const char* Message;
    } cases[] = {
        {{"report", "--connection", connection, "--out", Out()}, "report needs detail or summary"},
        {{"report", "list", "--connection", connection, "--out", Out()}, "report needs detail or summary"},
        {{"report", "summary", "--out", Out()}, "report needs --connection CONNSTR or --site DIR, and --out FILE"},
        {{"report", "summary", "--connection", connection}, "report needs --connection CONNSTR or --site DIR, and --out FILE"},
        {{"report", "detail", "--connection", connection, "--out", Out()},
         "--charge KEY goes with the detail report, and only with it"},
        {{"report", "summary", "--charge", "K1", "--connection", connection, "--out", Out()},
         "--charge KEY goes with the detail report, and only with it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const TAdminRun run = RunAdmin(c.Args);
        // Exit code 2 marks a usage error, unlike the 1 of a failed write. The message is matched
        // with contains because stderr may hold more than that line.
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("chargecfg-admin: ") + c.Message + "\n"))
            << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(Out()));
    }
}

TEST_P(ReportCommandTest, AnUnwritableFileFailsWithTheReason) {
    // Out() does not exist yet, so treating it as a folder gives a path whose parent is missing.
    const QString file = Out() + "/no-folder/out.pdf";
    const TAdminRun run = RunAdmin({"report", "summary", "--connection", Database().ConnectString(), "--out", file});
    EXPECT_EQ(run.ExitCode, 1);
    // The text after the final colon is the system's reason, which varies, so only the prefix is
    // matched.
    EXPECT_TRUE(run.Err.contains("chargecfg-admin: Cannot create the file " + file + ": ")) << run.Err.toStdString();
}

INSTANTIATE_ENGINE_TESTS(ReportCommandTest);

} // namespace
