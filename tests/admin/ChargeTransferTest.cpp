/*
 * These tests cover the administration tool's export-charges and import-charges commands, run
 * against a database with one primary FL agency, two UCR codes (one for FL, one for GA) and one
 * charge. Each test runs the tool through RunAdmin, with its CSV files kept in FFiles. A
 * DatabaseDigest taken before and after each run proves that round trips, dry runs and rejected
 * files leave every table as it was. The expected output spells out the import's per-line report,
 * its summary counts of new, changed, unchanged, skipped and rejected lines, and exit codes 0, 1
 * and 2. A plain test at the end checks that the usage text documents those exit codes.
 */
#include "support/AdminTool.h"
#include "support/EngineTest.h"
#include "support/FaultyImportFile.h"
#include "support/TableDigest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A primary agency of state FL with one UCR code and one charge.
class ChargeTransferTest : public EngineTest {
protected:
    void SetUpDatabase() override {
        // The GA-only code '09' exists in the table, so rejecting it later shows that the check
        // goes by the agency's state, not merely by whether the code exists.
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CFGAGNCY (UNIQUEKEY, \"PRIMARY\", ORG_ABBREV, ORG, ORG_STATEA) VALUES "
            "('A1', TRUE, 'CHPD', 'CORAL HAVEN POLICE', 'FL');"
            "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) VALUES "
            "(1, '15', 'WEAPONS', 1, 'FL', 'U1'), (2, '09', 'GEORGIA ONLY', 1, 'GA', 'U2');"
            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, ACL, ACD, BONDAMT) VALUES ('K1', '790.01', 'F', 'T', 250)"));
    }

    QString Connect() const { return WithPassword(Database().ConnectString()); }
    // FFiles holds the files: file() gives a path inside it, and write() stores content and
    // returns that path.
    TestDir FFiles;
};

// Exporting and then importing the same file must count the one charge as unchanged and write
// nothing. Equal digests show that no table changed.
TEST_P(ChargeTransferTest, ExportThenImportChangesNothing) {
    const QString file = FFiles.file(QStringLiteral("charges.csv"));
    const TAdminRun exported = RunAdmin({"export-charges", "--connection", Connect(), "--out", file});
    EXPECT_EQ(exported.ExitCode, 0) << exported.Err.toStdString();
    EXPECT_TRUE(exported.Out.endsWith(QStringLiteral(": 1 charges exported to %1\n").arg(file)));
    EXPECT_FALSE(exported.Out.contains(QStringLiteral("Unused-Secret-7")));
    const QMap<QString, QString> before = DatabaseDigest(Connection());
    const TAdminRun imported = RunAdmin({"import-charges", "--connection", Connect(), file});
    EXPECT_EQ(imported.ExitCode, 0) << imported.Err.toStdString();
    EXPECT_EQ(imported.Out, QStringLiteral("0 new, 0 changed, 1 unchanged, 0 skipped, 0 rejected\n"
                                           "Imported: 0 charges written\n"));
    EXPECT_EQ(DatabaseDigest(Connection()), before);
}

TEST_P(ChargeTransferTest, DryRunAndSkipChangeNothingAndRejectedLinesImportNothing) {
    const QString file = FFiles.write(QStringLiteral("in.csv"), "FSN,ACL,ACD,BONDAMT,UcrCodes\r\n"
                                                                "790.01,F,T,300,15\r\n"
                                                                "812.014,F,T,,15\r\n");
    const QMap<QString, QString> before = DatabaseDigest(Connection());
    // The dry run reports the change and the addition in full, yet the digest stays the same.
    const TAdminRun dry = RunAdmin({"import-charges", "--connection", Connect(), file, "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err.toStdString();
    EXPECT_EQ(dry.Out, QStringLiteral("  line 2: changed 790.01 (F/T): BONDAMT \"250.00\" -> \"300.00\"; "
                                      "UcrCodes \"\" -> \"15\"\n"
                                      "  line 3: new 812.014 (F/T)\n"
                                      "1 new, 1 changed, 0 unchanged, 0 skipped, 0 rejected\n"
                                      "Dry run: nothing was changed\n"));
    EXPECT_EQ(DatabaseDigest(Connection()), before);

    // A single rejected line stops the whole import: exit code 1, the reason on standard error,
    // and an unchanged digest. "09" is defined only for GA.
    const QString bad = FFiles.write(QStringLiteral("bad.csv"), "FSN,ACL,ACD,UcrCodes\r\n812.014,F,T,09\r\n");
    const TAdminRun refused = RunAdmin({"import-charges", "--connection", Connect(), bad});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Out, QStringLiteral("  line 2: rejected: Unknown UCR code \"09\" for the agency's state FL.\n"
                                          "0 new, 0 changed, 0 unchanged, 0 skipped, 1 rejected\n"));
    EXPECT_EQ(refused.Err, QStringLiteral("chargecfg-admin: Nothing was imported: 1 of the file's lines are rejected.\n"));
    EXPECT_EQ(DatabaseDigest(Connection()), before);

    // With skip, the existing 790.01 keeps its bond of 250 and only 812.014 is added. Ordered by
    // FSN, "790.01" comes before "812.014", so the first row is the untouched charge.
    const TAdminRun skipped = RunAdmin({"import-charges", "--connection", Connect(), file, "--on-existing", "skip"});
    EXPECT_EQ(skipped.ExitCode, 0) << skipped.Err.toStdString();
    const auto charges = Query(QStringLiteral("SELECT FSN, BONDAMT FROM FSS_AFIS ORDER BY FSN"));
    charges->Open();
    ASSERT_EQ(charges->RecordCount(), 2);
    EXPECT_EQ(charges->Fields(1)->AsFloat(), 250.0);
    charges->Next();
    EXPECT_EQ(charges->Fields(0)->AsString(), QStringLiteral("812.014"));

    // Any value other than update or skip is a command-line mistake, so the exit code is 2.
    const TAdminRun wrong = RunAdmin({"import-charges", "--connection", Connect(), file, "--on-existing", "merge"});
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_TRUE(wrong.Err.startsWith(QStringLiteral("chargecfg-admin: --on-existing takes update or skip\n")));
}

// A huge field comes back as its length, not as itself.
TEST_P(ChargeTransferTest, AHugeFieldIsRefusedWithAShortReason) {
    // A bond field of 200,000,000 characters is reported by its length against the limit of 20;
    // the report does not print the value back.
    const QString file = FFiles.write(QStringLiteral("huge.csv"),
                                      "FSN,ACL,ACD,BONDAMT\r\n812.014,F,T," + QByteArray(200'000'000, '7') + "\r\n");
    const TAdminRun dry = RunAdmin({"import-charges", "--connection", Connect(), file, "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 1) << dry.Err.toStdString();
    EXPECT_EQ(dry.Out, QStringLiteral("  line 2: rejected: BONDAMT is 200000000 characters long; it holds at most 20.\n"
                                      "0 new, 0 changed, 0 unchanged, 0 skipped, 1 rejected\n"
                                      "Dry run: nothing was changed\n"));
}

// A dry run prints every rejected line, and its exit code tells a script that the file cannot be imported.
TEST_P(ChargeTransferTest, ADryRunPrintsEveryRejectedLineAndFails) {
    // The dry run reports accepted lines first and rejected lines after them, each group in file
    // order. It ends with exit code 1 but prints nothing on standard error, and the digest shows
    // nothing was written.
    const QString file = FFiles.write(QStringLiteral("faults.csv"), FaultyImportFile);
    const QMap<QString, QString> before = DatabaseDigest(Connection());
    const TAdminRun dry = RunAdmin({"import-charges", "--connection", Connect(), file, "--dry-run"});
    EXPECT_EQ(dry.ExitCode, 1) << dry.Err.toStdString();
    EXPECT_EQ(dry.Out, QStringLiteral("  line 2: new 3.1 (F/1)\n"
                                      "  line 5: new 3.4 (F/1)\n"
                                      "  line 8: new 3.7 (F/1)\n"
                                      "  line 3: rejected: The byte 0xE9 at column 12 of this line is not UTF-8.\n"
                                      "  line 4: rejected: This line has 2 fields; the header has 5.\n"
                                      "  line 6: rejected: Unknown UCR code \"99\" for the agency's state FL.\n"
                                      "  line 7: rejected: A quoted field opened on this line is never closed.\n"
                                      "3 new, 0 changed, 0 unchanged, 0 skipped, 4 rejected\n"
                                      "Dry run: nothing was changed\n"));
    EXPECT_EQ(dry.Err, QString());
    EXPECT_EQ(DatabaseDigest(Connection()), before);
}

// The usage, from which the manual page is made, tells the exit codes of import-charges.
TEST(ChargeTransferUsage, TellsTheExitCodesOfAnImport) {
    // The two paragraphs are matched word for word, line breaks included, because they are the
    // text the manual page is made from.
    const TAdminRun help = RunAdmin({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.contains(QStringLiteral(
        "      as they are. --dry-run changes nothing. Ends with exit code 1 when a\n"
        "      line is rejected, with --dry-run too, and 0 when every line can be\n"
        "      imported (and, without --dry-run, was).\n")))
        << help.Out.toStdString();
    EXPECT_TRUE(help.Out.endsWith(QStringLiteral(
        "Exit codes: 0 when the command succeeded; 1 when it failed, with the reason\n"
        "on standard error, or found a problem (migrate, check, a rejected line of\n"
        "import-charges); 2 for a mistake in the command line, followed by this text.\n")))
        << help.Out.toStdString();
}

INSTANTIATE_ENGINE_TESTS(ChargeTransferTest);

}  // namespace
