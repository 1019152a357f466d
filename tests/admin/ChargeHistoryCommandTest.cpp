// The charge history as the administration tool prints it.

#include "support/AdminTool.h"

#include "support/EngineTest.h"

#include "platform/os/OsServices.h"

#include <QDate>
#include <QDateTime>

namespace {

// SetUpDatabase leaves three history entries that the tests count on: K1 added, K1's BONDAMT
// changed, and K2 added.
class ChargeHistoryCommand : public EngineTest {
protected:
    void SetUpDatabase() override {
        // The template is bound as a parameter, so its tab, line break, backslash and escape
        // character reach the column as they are. The first test expects them written out as
        // escapes.
        Connection().ExecSQL(QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN, BONDAMT, CHARGE_TEMPLATE_ARREST) "
                                            "VALUES ('K1', '316.193', 100, :Template)"),
                             {{QStringLiteral("Template"), QStringLiteral("line one\tend\nback\\slash\x1b[2J")}});
        // Raising BONDAMT from 100 to 250.5 gives the "Changed" entry, with old value "100.00" and
        // new value "250.50". K2, under FSN 999.1, adds a third entry, which --charge 316.193 must
        // leave out.
        Connection().ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET BONDAMT = 250.5 WHERE UNIQUEKEY = 'K1';"
                                            "INSERT INTO FSS_AFIS (UNIQUEKEY, FSN) VALUES ('K2', '999.1')"));
    }

    // The caller's options come after the history command and this database's connection string.
    TAdminRun History(const QStringList& AOptions) {
        return RunAdmin(QStringList{"history", "--connection", Database().ConnectString()} + AOptions);
    }

    // The lines printed after the heading, each split into its fields.
    static QList<QStringList> Entries(const TAdminRun& ARun) {
        // The output ends in a line break, so the split yields a trailing empty string after the
        // heading and the entries. For example, "H\nA\n" gives H, A and "", which leaves one
        // entry. Output with only the heading leaves no entries.
        QStringList lines = ARun.Out.split(u'\n');
        EXPECT_EQ(lines.takeFirst(),
                  "Time (UTC)\tUser\tComputer\tProgram\tCharge #\tItem\tAction\tField\tOld Value\tNew Value");
        EXPECT_EQ(lines.takeLast(), "");
        QList<QStringList> entries;
        for (const QString& line : lines)
            entries << line.split(u'\t');
        return entries;
    }
};

TEST_P(ChargeHistoryCommand, PrintsTheChangesOfACharge) {
    const TAdminRun run = History({"--charge", "316.193"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QList<QStringList> entries = Entries(run);
    // Only K1's two entries are printed, and the change is listed before the addition.
    ASSERT_EQ(entries.size(), 2);
    const QDateTime written = QDateTime::fromString(entries.at(0).at(0), Qt::ISODateWithMs);
    EXPECT_EQ(written.timeSpec(), Qt::UTC) << entries.at(0).at(0).toStdString();
    // The time must parse as UTC with milliseconds and lie within 120 seconds of now, in either
    // direction.
    EXPECT_LE(qAbs(written.secsTo(QDateTime::currentDateTimeUtc())), 120);
    // The entries name whoever wrote the change. SetUpDatabase ran in this test process, so the
    // expected user, computer and program come from its own OS services.
    EXPECT_EQ(entries.at(0).mid(1), (QStringList{os::LogonUserName(), os::ComputerName(), os::ProgramName(),
                                                 "316.193", "Charge", "Changed", "BONDAMT", "100.00", "250.50"}));
    EXPECT_EQ(entries.at(1).mid(1, 7), (QStringList{os::LogonUserName(), os::ComputerName(), os::ProgramName(),
                                                    "316.193", "Charge", "Added", ""}));
    // An addition has no field and no old value, so the new value holds the whole row. Its
    // ChargeNum value is not known in advance, so only the start and the end of the text are
    // compared.
    EXPECT_EQ(entries.at(1).at(8), "");
    // The whole row in one field, its tab and line break written out.
    EXPECT_TRUE(entries.at(1).at(9).startsWith("ChargeNum: "));
    // The tab becomes \t, the line break \n, the backslash is doubled and the escape character
    // becomes \x1b. This keeps the row on one line and in one tab-separated field.
    EXPECT_TRUE(entries.at(1).at(9).endsWith(
        "; UNIQUEKEY: K1; FSN: 316.193; BONDAMT: 100.00; INACTIVE: False; SHOWUCM: False; "
        "CHARGE_TEMPLATE_ARREST: line one\\tend\\nback\\\\slash\\x1b[2J"))
        << entries.at(1).at(9).toStdString();
}

TEST_P(ChargeHistoryCommand, PrintsEveryChargeOrTheChangesSinceAMoment) {
    struct Case {
        QStringList Options;
        int Entries;
    };
    // Both days come from the local calendar. A --since of tomorrow, or of one hour ahead, matches
    // nothing. "316.19" matches nothing either, so --charge needs the whole FSN.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const Case cases[] = {
        {{}, 3},
        {{"--since", yesterday}, 3},
        {{"--since", tomorrow}, 0},
        {{"--since", QDateTime::currentDateTime().addSecs(3600).toString(Qt::ISODate)}, 0},
        {{"--charge", "999.1", "--since", yesterday}, 1},
        {{"--charge", "316.19"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Options.join(' ').toStdString());
        const TAdminRun run = History(c.Options);
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(Entries(run).size(), c.Entries);
    }
}

TEST_P(ChargeHistoryCommand, RefusesAMomentItCannotRead) {
    // None of these can be read: a word, a month of 13, and a day-first order.
    for (const char* since : {"yesterday", "2026-13-01", "31.03.2026"}) {
        SCOPED_TRACE(since);
        const TAdminRun run = History({"--since", since});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err, QStringLiteral("chargecfg-admin: --since needs a date (2026-03-31) or a date and time "
                                          "(2026-03-31T14:30:00), not \"%1\"\n")
                               .arg(QLatin1String(since)));
    }
}

INSTANTIATE_ENGINE_TESTS(ChargeHistoryCommand);

}  // namespace
