/*
 * Tests the export of charges to CSV text and a two-step import of such a file against an agency
 * in state FL. PlanChargeImport reads the file against the database and returns a TImportPlan of
 * actions (new, changed, unchanged or skipped) and rejected lines. ApplyChargeImport then writes
 * that plan from the same file, taking a progress callback that can cancel. The fixture seeds
 * violation types, UCR and NIBRS codes of FL and GA, crime categories, and two charges with their
 * code rows. Tests compare whole export texts, plans and database digests taken before and after
 * an import that must change nothing.
 */
#include "charges/exchange/utChargeExport.h"
#include "charges/exchange/utChargeImport.h"

#include "db/VhMSAccess.h"
#include "platform/core/Csv.h"
#include "platform/os/OsServices.h"
#include "support/EngineSiteTest.h"
#include "support/FaultyImportFile.h"
#include "support/StalledSession.h"
#include "support/TableDigest.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// This is the export's column order, and every line ends in CRLF.
const QString kHeader = QStringLiteral(
    "FSN,REF_NUM,AON,ACL,ACD,JUV,FCICCODEV,FSDESC,VIOLATIONCODE,ViolationType,BONDAMT,INACTIVE,SHOWUCM,"
    "CHARGE_TEMPLATE_ARREST,UcrCodes,NibrsCodes,CrimeCategories\r\n");
// The DUI charge as exported. Its template holds a CRLF and quotes, so the field is quoted with
// each inner quote doubled, and its empty code lists are empty fields.
const QString kDui = QStringLiteral(
    "316.193,R1,13A,M,F,J,DUI,DRIVING UNDER THE INFLUENCE,V9,FELONY,500.00,N,Y,"
    "\"LINE 1\r\nSAID \"\"STOP\"\", THEN LEFT\",,,\r\n");
// Codes are sorted and joined with "; ", so the category "VIOLENT; ARMED" appears inside the list
// as one name. The charge has no violation type, so that field is empty.
const QString kWeapon =
    QStringLiteral("790.01,R3,520,F,T,N,WEAPON,CARRYING A WEAPON,V3,,250.50,Y,N,,08; 15,520,VIOLENT; ARMED; WEAPONS\r\n");

QByteArray File(const QString& AText) {
    return AText.toUtf8();
}

// An agency of state FL; codes of FL and GA; a crime category whose name holds
// the list separator; a charge with a template of two lines and no codes, and
// one with two UCR codes, a NIBRS code and two categories.
class ChargeExchange : public EngineTest {
protected:
    // The charge inserts give no ChargeNum, so each code row copies it from its charge row through
    // INSERT ... SELECT.
    void SetUpDatabase() override {
        Connection().ExecSQL(QStringLiteral(
            "INSERT INTO CfgViolationTypes (UniqueKey, Description, Include, SortOrder) VALUES "
            "('VT1', 'FELONY', TRUE, 1), ('VT2', 'MISDEMEANOR', TRUE, 2);"
            "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) VALUES "
            "(1, '15', 'WEAPONS', 1, 'FL', 'U1'), (2, '08', 'OTHER ASSAULTS', 1, 'FL', 'U2'),"
            "(3, '09', 'GEORGIA ONLY', 1, 'GA', 'U3'), (4, '520', 'WEAPON LAW VIOLATIONS', 2, 'FL', 'N1'),"
            "(5, '13A', 'AGGRAVATED ASSAULT', 2, 'FL', 'N2');"
            "INSERT INTO CfgChoices (ChoiceID, GroupID, Priority, LongDescr, Include, UniqueKey) VALUES "
            "(1, 32, 1, 'WEAPONS', TRUE, 'C1'), (2, 32, 2, 'VIOLENT; ARMED', TRUE, 'C2'),"
            "(3, 31, 1, 'OTHER GROUP', TRUE, 'C3');"
            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, REF_NUM, AON, ACL, ACD, JUV, FK_ViolationType, VIOLATIONCODE, "
            "FCICCODEV, BONDAMT, INACTIVE, SHOWUCM, FSDESC) VALUES "
            "('K1', '316.193', 'R1', '13A', 'M', 'F', 'J', 'VT1', 'V9', 'DUI', 500, FALSE, TRUE, "
            "'DRIVING UNDER THE INFLUENCE'),"
            "('K2', '790.01', 'R3', '520', 'F', 'T', 'N', NULL, 'V3', 'WEAPON', 250.5, TRUE, FALSE, "
            "'CARRYING A WEAPON');"
            "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
            "SELECT 'X1', 1, ChargeNum, 1 FROM FSS_AFIS WHERE UNIQUEKEY = 'K2';"
            "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
            "SELECT 'X2', 2, ChargeNum, 1 FROM FSS_AFIS WHERE UNIQUEKEY = 'K2';"
            "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) "
            "SELECT 'X3', 4, ChargeNum, 2 FROM FSS_AFIS WHERE UNIQUEKEY = 'K2';"
            "INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) "
            "SELECT 'G1', ChargeNum, 1 FROM FSS_AFIS WHERE UNIQUEKEY = 'K2';"
            "INSERT INTO FSS_Category (UNIQUEKEY, ChargeNum, ChoiceID) "
            "SELECT 'G2', ChargeNum, 2 FROM FSS_AFIS WHERE UNIQUEKEY = 'K2'"));
        // The template is bound as a parameter, so its CRLF and quotes reach the column unchanged.
        Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET CHARGE_TEMPLATE_ARREST = :T WHERE UNIQUEKEY = 'K1'"),
                             {{QStringLiteral("T"), QStringLiteral("LINE 1\r\nSAID \"STOP\", THEN LEFT")}});
    }

    // The export's text, after its byte-order mark.
    QString Exported() { return QString::fromUtf8(ExportCharges(Connection()).mid(3)); }

    // Calls value() on the result, so a plan that came back empty would throw instead of letting
    // the test go on.
    TImportPlan Plan(const QByteArray& AFile, TOnExisting AOnExisting = TOnExisting::Update) {
        return PlanChargeImport(Connection(), AFile, {QStringLiteral("FL"), AOnExisting}).value();
    }

    // Takes the same agency state and mode as the plan. It returns false when the progress
    // callback cancels.
    bool Apply(const QByteArray& AFile, const TImportPlan& APlan, const TImportProgress& AProgress = {},
               TOnExisting AOnExisting = TOnExisting::Update) {
        return ApplyChargeImport(Connection(), AFile, {QStringLiteral("FL"), AOnExisting}, APlan, AProgress);
    }

    // The message of the refusal of an import, which must change nothing.
    QString Refusal(const QByteArray& AFile, const TImportPlan& APlan) {
        // Takes the digest before the attempt, so any write the refused import left behind shows
        // as a difference.
        const QMap<QString, QString> before = DatabaseDigest(Connection());
        QString message;
        try {
            Apply(AFile, APlan);
            ADD_FAILURE() << "the import was not refused";
        } catch (const EChargeImportError& error) {
            message = error.Message();
        }
        EXPECT_EQ(DatabaseDigest(Connection()), before);
        return message;
    }

    // Returns the first column of the first row as an integer.
    int Count(const QString& ASql) const {
        const auto query = Query(ASql);
        query->Open();
        return query->Fields(0)->AsInteger();
    }

    // Indexes names by int(Kind), which relies on TImportKind counting New, Changed, Unchanged and
    // Skipped from 0. Each entry reads like "3 changed 790.01".
    static QStringList Kinds(const TImportPlan& APlan) {
        static const char* const names[] = {"new", "changed", "unchanged", "skipped"};
        QStringList kinds;
        for (const TImportAction& action : APlan.Actions)
            kinds.append(QStringLiteral("%1 %2 %3").arg(action.Line).arg(QLatin1String(names[int(action.Kind)]),
                                                                          action.ChargeNumber));
        return kinds;
    }
};

// A line changing the weapon charge's amount and lists, a new charge, and the DUI as it is.
const QString kChanges = QStringLiteral(
    "fsn,ACL,ACD,BONDAMT,UcrCodes,NibrsCodes,CrimeCategories,ViolationType,FSDESC\r\n"
    "316.193,M,F,500,,,,felony,DRIVING UNDER THE INFLUENCE\r\n"
    "790.01,F,T, 300 ,15,520; 13a,weapons,,CARRYING A WEAPON\r\n"
    "999.99,F,1,1000.5,15,,VIOLENT; ARMED,Misdemeanor,NEW ONE\r\n");

TEST_P(ChargeExchange, ExportWritesEveryChargeWithItsCodesAsText) {
    EXPECT_TRUE(ExportCharges(Connection()).startsWith(CsvUtf8Bom));
    EXPECT_EQ(Exported(), kHeader + kDui + kWeapon);
}

TEST_P(ChargeExchange, ExportThenImportChangesNothing) {
    const QByteArray file = ExportCharges(Connection());
    const TImportPlan plan = Plan(file);
    EXPECT_TRUE(plan.Rejections.isEmpty());
    EXPECT_EQ(Kinds(plan), (QStringList{"2 unchanged 316.193", "4 unchanged 790.01"}));
    const QMap<QString, QString> before = DatabaseDigest(Connection());
    EXPECT_TRUE(Apply(file, plan));
    EXPECT_EQ(DatabaseDigest(Connection()), before);
}

// Column names in any case and order are taken, "felony" matches FELONY, and " 300 " becomes
// 300.00. "520; 13a" is compared as "13A; 520". The DUI gives empty code fields where it has none,
// so it is unchanged. In Skip mode only 790.01, the one changed existing charge, becomes skipped.
TEST_P(ChargeExchange, PlanTellsNewChangedAndUnchangedWithOldAndNewValues) {
    const TImportPlan plan = Plan(File(kChanges));
    EXPECT_TRUE(plan.Rejections.isEmpty());
    EXPECT_EQ(Kinds(plan), (QStringList{"2 unchanged 316.193", "3 changed 790.01", "4 new 999.99"}));
    ASSERT_EQ(plan.Actions.size(), 3);
    EXPECT_EQ(plan.Actions.at(1).Changes, (QList<TImportChange>{{"BONDAMT", "250.50", "300.00"},
                                                                {"UcrCodes", "08; 15", "15"},
                                                                {"NibrsCodes", "520", "13A; 520"},
                                                                {"CrimeCategories", "VIOLENT; ARMED; WEAPONS", "WEAPONS"}}));
    EXPECT_EQ(Plan(File(kChanges), TOnExisting::Skip).Count(TImportKind::Skipped), 1);
}

// The callback is called once, with done and total both equal to the file's size. The new charge
// takes N for JUV, INACTIVE and SHOWUCM. Of the weapon's code rows, X2 (code 08) and G2 go, while
// X1, X3 and G1 stay.
TEST_P(ChargeExchange, ImportWritesNewAndChangedChargesKeepingCodeRowsThatStay) {
    const QByteArray file = File(kChanges);
    QList<qint64> progress;
    EXPECT_TRUE(Apply(file, Plan(file), [&](qint64 ADone, qint64 ATotal) {
        progress << ADone << ATotal;
        return true;
    }));
    EXPECT_EQ(progress, (QList<qint64>{file.size(), file.size()}));
    EXPECT_EQ(Exported(), kHeader + kDui +
                              "790.01,R3,520,F,T,N,WEAPON,CARRYING A WEAPON,V3,,300.00,Y,N,,15,13A; 520,WEAPONS\r\n"
                              "999.99,,,F,1,N,,NEW ONE,,MISDEMEANOR,1000.50,N,N,,15,,VIOLENT; ARMED\r\n");
    // The code rows the file keeps keep their keys.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FssUcrNibrsXref WHERE UNIQUEKEY IN ('X1', 'X3')")), 2);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FSS_Category WHERE UNIQUEKEY = 'G1'")), 1);
    // The same file again finds nothing to do.
    EXPECT_EQ(Plan(file).Writes(), 0);
}

// In Skip mode the weapon charge stays exactly as kWeapon, and only 999.99 is added.
TEST_P(ChargeExchange, SkippingExistingChargesOnlyAddsNewOnes) {
    const QByteArray file = File(kChanges);
    EXPECT_TRUE(Apply(file, Plan(file, TOnExisting::Skip), {}, TOnExisting::Skip));
    EXPECT_EQ(Exported(), kHeader + kDui + kWeapon +
                              "999.99,,,F,1,N,,NEW ONE,,MISDEMEANOR,1000.50,N,N,,15,,VIOLENT; ARMED\r\n");
}

TEST_P(ChargeExchange, RejectedLinesHaveTheirNumberAndEveryReason) {
    const QString longText(251, u'D');
    const QByteArray file = File(kChanges +
                                 "1.1,F,1,12.345,,,,,X\r\n"
                                 "1.2,F,1,,09,,,,X\r\n"
                                 "1.3,F,1,,,,GANGS,,X\r\n"
                                 "1.4,F,1,,,,,TRAFFIC,X\r\n"
                                 "1.5,FF,1,-5,,XX,,," + longText + "\r\n"
                                 "1.6,F,1," + QByteArray(100000, '7') + ",,,,,X\r\n" +
                                 QByteArray(100, 'A') + ",F,1,," + QByteArray(45, 'Z') + ",,,,X\r\n");
    const TImportPlan plan = Plan(file);
    EXPECT_EQ(plan.Rejections,
              (QList<TImportRejection>{
                  {5, "BONDAMT \"12.345\" is not a number: At most two decimals.", "1.1", "F", "1"},
                  {6, "Unknown UCR code \"09\" for the agency's state FL.", "1.2", "F", "1"},
                  {7, "Unknown crime category \"GANGS\".", "1.3", "F", "1"},
                  {8, "Unknown violation type \"TRAFFIC\".", "1.4", "F", "1"},
                  {9,
                   "ACL is 2 characters long; it holds at most 1. BONDAMT \"-5\" is not a number: An amount "
                   "cannot be negative. Unknown NIBRS code \"XX\" for the agency's state FL. FSDESC is 251 "
                   "characters long; it holds at most 250.",
                   "1.5", "FF", "1"},
                  {10, "BONDAMT is 100000 characters long; it holds at most 20.", "1.6", "F", "1"},
                  {11,
                   "FSN is 100 characters long; it holds at most 30. Unknown UCR code \"" + QString(40, u'Z') +
                       "…\" (45 characters) for the agency's state FL.",
                   QString(40, u'A') + u'…', "F", "1"}}));
    // Only 999.99 is new, because 790.01 is changed and the DUI is unchanged.
    EXPECT_EQ(plan.Count(TImportKind::New), 1);
    // One bad line, and nothing is imported.
    EXPECT_EQ(Refusal(file, plan), QStringLiteral("Nothing was imported: 7 of the file's lines are rejected."));
}

// A field longer than its column is refused by its length before anything reads it; the
// longest fields a column takes are read, a list of codes in time that grows with its length.
TEST_P(ChargeExchange, FieldsLongerThanTheirColumnsAreRefusedByLength) {
    // é is two UTF-8 bytes but one character, and lengths count characters, so 32001 of them are
    // refused and 32000 are read. "15;" repeated 1334 times is 4002 characters, while 1333 times
    // is 3999 and is read. "x;" 1999 times reports the one unknown code once. In 2.6, a1 and A1
    // count as one code, so six unknown codes show as five names and "1 more".
    const QByteArray e = QString(u'\u00E9').toUtf8();
    const QByteArray file = "FSN,ACL,ACD,BONDAMT,UcrCodes,CHARGE_TEMPLATE_ARREST\r\n"
                            "2.1,F,1," + QByteArray(20'000'000, '7') + ",,\r\n"
                            "2.2,F,1,,\"" + QByteArray("15;").repeated(1334) + "\",\r\n"
                            "2.3,F,1,,,\"" + e.repeated(32001) + "\"\r\n"
                            "2.4,F,1,5,\"" + QByteArray("15;").repeated(1333) + "\",\"" + e.repeated(32000) + "\"\r\n"
                            "2.5,F,1,,\"" + QByteArray("x;").repeated(1999) + "\",\r\n"
                            "2.6,F,1,,\"a1; 15; A1; b2; c3; d4; e5; f6\",\r\n";
    const TImportPlan plan = Plan(file);
    EXPECT_EQ(plan.Rejections,
              (QList<TImportRejection>{
                  {2, "BONDAMT is 20000000 characters long; it holds at most 20.", "2.1", "F", "1"},
                  {3, "UcrCodes is 4002 characters long; it holds at most 4000.", "2.2", "F", "1"},
                  {4, "CHARGE_TEMPLATE_ARREST is 32001 characters long; it holds at most 32000.", "2.3", "F", "1"},
                  {6, "Unknown UCR code \"x\" for the agency's state FL.", "2.5", "F", "1"},
                  {7, "Unknown UCR codes \"a1\", \"b2\", \"c3\", \"d4\", \"e5\" and 1 more for the agency's state FL.",
                   "2.6", "F", "1"}}));
    ASSERT_EQ(plan.Actions.size(), 1);
    EXPECT_EQ(plan.Actions.at(0).Kind, TImportKind::New);
    EXPECT_EQ(plan.Actions.at(0).ChargeNumber, QStringLiteral("2.4"));
}

// A fault of the title line refuses the file as a whole; a fault of another line rejects that line only.
TEST_P(ChargeExchange, FaultsOfTheTitleLineRefuseTheFileAndOfALineTheLine) {
    struct TCase {
        const char* Name;
        QByteArray Data;
        QList<TImportRejection> Rejections;
        int Unchanged;
    };
    const QByteArray dui = kDui.toUtf8();
    const QList<TCase> cases{
        {"byte-order mark, LF only, rows of empty cells", "\xEF\xBB\xBF" "FSN,ACL,ACD\n316.193,M,F\n790.01,F,T\n,,\n , ,",
         {}, 2},
        {"empty file", "", {{1, "The file is empty: it has no title line.", {}, {}, {}}}, 0},
        {"missing key column", "FSN,ACL\r\n316.193,M\r\n", {{1, "Column \"ACD\" is missing.", {}, {}, {}}}, 0},
        {"unknown and repeated columns", "FSN,ACL,ACD,Colour,acl\r\n",
         {{1, "Unknown column \"Colour\". Column \"ACL\" appears twice.", {}, {}, {}}}, 0},
        {"title line left open", "FSN,ACL,\"ACD\r\n316.193,M,F\r\n",
         {{1, "A quoted field opened on this line is never closed. Column \"ACD\" is missing.", {}, {}, {}}}, 0},
        {"title line not UTF-8", "FSN,ACL,ACD,\xFF\r\n316.193,M,F,\r\n",
         {{1, "The byte 0xFF at column 13 of this line is not UTF-8. Unknown column \"\uFFFD\".", {}, {}, {}}}, 0},
        {"extra field", kHeader.toUtf8() + dui + "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n",
         {{4, "This line has 18 fields; the header has 17.", "1", "4", "5"}}, 1},
        {"unclosed quote", kHeader.toUtf8() + dui + "\"1,2\r\n", {{4, "A quoted field opened on this line is never closed.", {}, {}, {}}}, 1},
        {"invalid UTF-8", "FSN,ACL,ACD\r\n316.193,M,F\r\n\xFF,M,F\r\n",
         {{3, "The byte 0xFF at column 1 of this line is not UTF-8.", "\uFFFD", "M", "F"}}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TImportPlan plan = Plan(c.Data);
        EXPECT_EQ(plan.Rejections, c.Rejections);
        EXPECT_EQ(plan.Count(TImportKind::Unchanged), c.Unchanged);
        EXPECT_EQ(plan.Actions.size(), c.Unchanged);
    }
}

// Every faulty line is rejected with its number, its whole reason and what
// could be read of its charge; the lines after each are read and planned.
TEST_P(ChargeExchange, EveryFaultyLineIsRejectedAndTheOthersArePlanned) {
    // The lines after each faulty one are still read, so three charges are planned.
    const TImportPlan plan = Plan(FaultyImportFile);
    EXPECT_EQ(Kinds(plan), (QStringList{"2 new 3.1", "5 new 3.4", "8 new 3.7"}));
    EXPECT_EQ(plan.Rejections,
              (QList<TImportRejection>{
                  {3, "The byte 0xE9 at column 12 of this line is not UTF-8.", "3.2", "F", "1"},
                  {4, "This line has 2 fields; the header has 5.", "3.3", "F", ""},
                  {6, "Unknown UCR code \"99\" for the agency's state FL.", "3.5", "F", "1"},
                  {7, "A quoted field opened on this line is never closed.", "3.6", "F", "1"}}));
    EXPECT_EQ(Refusal(FaultyImportFile, plan), QStringLiteral("Nothing was imported: 4 of the file's lines are rejected."));
}

// A second connection opens K2 for editing and holds it, so the import is refused. The user,
// computer and program are each cut to 30 characters, and the message is compared only up to "
// since ". After Cancel the same plan applies, and a new plan finds nothing to write.
TEST_P(ChargeExchange, AChargeEditedElsewhereIsReportedAndNotOverwritten) {
    const QByteArray file = File(kChanges);
    const TImportPlan plan = Plan(file);
    const auto other = Connect();
    TVhMSQuery editor;
    editor.SetConnection(other.get());
    editor.SetSQL(QStringLiteral("SELECT * FROM FSS_AFIS WHERE UNIQUEKEY = 'K2'"));
    editor.Open();
    editor.Edit();
    const QString message = Refusal(file, plan);
    EXPECT_EQ(message.section(QStringLiteral(" since "), 0, 0),
              QStringLiteral("Nothing was imported: these charges are being edited elsewhere.\n"
                             "Line 3, charge 790.01 (level F, degree T): edited by %1 on %2 with %3")
                  .arg(os::LogonUserName().left(30), os::ComputerName().left(30), os::ProgramName().left(30)));
    editor.Cancel();
    EXPECT_TRUE(Apply(file, plan));
    EXPECT_EQ(Plan(file).Writes(), 0);
}

// Reading tells how far it has come in bytes of the file, now and then and at the end; cancelled, it makes no plan.
TEST_P(ChargeExchange, PlanningTellsItsProgressAndCanBeCancelled) {
    // The 1100 charge lines record their end offsets, so the expected progress points can be named
    // by index.
    QByteArray file = "FSN,ACL,ACD\r\n";
    QList<qint64> lineEnds;
    for (int i = 0; i < 1100; ++i) {
        file += QByteArray::number(i) + ".1,F,1\r\n";
        lineEnds.append(file.size());
    }
    QList<qint64> done;
    const auto plan = PlanChargeImport(Connection(), file, {QStringLiteral("FL"), TOnExisting::Update},
                                       [&](qint64 ADone, qint64 ATotal) {
                                           EXPECT_EQ(ATotal, file.size());
                                           done.append(ADone);
                                           return true;
                                       });
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->Count(TImportKind::New), 1100);
    // After the 512th and the 1024th charge, and at the end.
    EXPECT_EQ(done, (QList<qint64>{lineEnds.at(511), lineEnds.at(1023), file.size()}));
    int calls = 0;
    EXPECT_FALSE(PlanChargeImport(Connection(), file, {QStringLiteral("FL"), TOnExisting::Update},
                                  [&](qint64, qint64) { return ++calls < 2; })
                     .has_value());
    EXPECT_EQ(calls, 2);
}

// The callback cancels on its first call. Everything is rolled back and no transaction is left
// open.
TEST_P(ChargeExchange, CancellingRollsEverythingBack) {
    const QByteArray file = File(kChanges);
    const QMap<QString, QString> before = DatabaseDigest(Connection());
    EXPECT_FALSE(Apply(file, Plan(file), [](qint64, qint64) { return false; }));
    EXPECT_EQ(DatabaseDigest(Connection()), before);
    EXPECT_FALSE(Connection().InTransaction());
}

// The plan saw K1 at 500, so a second connection's change to 100 makes the plan stale.
TEST_P(ChargeExchange, AChangeSinceThePreviewRefusesTheImport) {
    const QByteArray file = File(kChanges);
    const TImportPlan plan = Plan(file);
    Connect()->ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET BONDAMT = 100 WHERE UNIQUEKEY = 'K1'"));
    EXPECT_EQ(Refusal(file, plan),
              QStringLiteral("Nothing was imported: the charges changed since the preview. Preview the import again."));
}

INSTANTIATE_ENGINE_TESTS(ChargeExchange);

// The server process of the import's session stops before the commit reaches it.
class ChargeImportCommit : public ChargeExchange {
protected:
    // The command timeout of 1000 matches the "1 second" of the expected message. watcher_ is a
    // separate connection used to stall the import's session.
    void SetUpDatabase() override {
        ChargeExchange::SetUpDatabase();
        Connection().Options()->SetCommandTimeout(1000);
        Connection().Options()->SetReconnectDelay(20);
        watcher_ = Connect();
    }
    // Releases the watcher's connection before the base fixture's teardown.
    void TearDown() override {
        watcher_.reset();
        ChargeExchange::TearDown();
    }

    // The database's digest but for the record locks' holders: those of a
    // session that ended stay behind, holding nothing without its lock.
    QMap<QString, QString> Digest() {
        QMap<QString, QString> digest = DatabaseDigest(Connection());
        digest.remove(QStringLiteral("vhrecordlocks"));
        return digest;
    }

    std::unique_ptr<TMSConnection> watcher_;  // looks at the server's sessions
};

// The plan has two writes: 790.01 changed and 999.99 new. The stall starts when progress reaches
// the total, after the last charge is written and before the commit. With Ended the session's
// process ends and the import is refused with nothing changed. With DoesIt the commit goes
// through.
TEST_P(ChargeImportCommit, ACommitWithoutAnswerIsToldAsTheDatabaseHoldsIt) {
    // Without code columns the commit comes right after the last charges are written.
    const QByteArray file = File(QStringLiteral("fsn,ACL,ACD,BONDAMT\r\n790.01,F,T,300\r\n999.99,F,1,1000.5\r\n"));
    struct Case {
        TStallFate Fate;
        QString Error;  // empty: imported
    };
    const Case cases[] = {
        {TStallFate::Ended,
         "Nothing was imported: the database server did not confirm the import. Import again.\n\nThe database "
         "server did not answer within 1 second. The connection was dropped; try again: the program connects anew."},
        {TStallFate::DoesIt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Fate));
        const TImportPlan plan = Plan(file);
        ASSERT_EQ(plan.Writes(), 2);
        const QMap<QString, QString> before = Digest();
        const qint64 pid = SessionProcess(Connection());
        // When the session's server process is not local, the test returns without checking
        // anything.
        if (!RequireLocalBackend(pid, Connection().Database()))
            return;
        std::optional<TStalledSession> stalled;
        bool imported = false;
        QString error;
        try {
            imported = Apply(file, plan, [&](qint64 ADone, qint64 ATotal) {
                if (ADone == ATotal)
                    stalled.emplace(*watcher_, pid, c.Fate);
                return true;
            });
        } catch (const EChargeImportError& e) {
            error = e.Message();
        }
        ASSERT_TRUE(stalled.has_value());
        EXPECT_TRUE(stalled->Resume());
        stalled.reset();
        EXPECT_EQ(error, c.Error);
        EXPECT_EQ(imported, c.Error.isEmpty());
        EXPECT_EQ(Plan(file).Writes(), c.Error.isEmpty() ? 0 : 2);
        EXPECT_EQ(Digest() == before, !c.Error.isEmpty());
    }
}

// Only PostgreSQL is run for this suite.
INSTANTIATE_TEST_SUITE_P(Pg, ChargeImportCommit, testing::Values(TestEngine::PostgreSQL), TestEngineName);

}  // namespace
