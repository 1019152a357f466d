/*
 * Tests, on each database engine, that changes to charges, their UCR/NIBRS codes and their crime
 * categories reach the ChargeHistory table with who made them, and that the history window shows
 * them. The fixture sets the time zone far from UTC before the database is built. It also records
 * the highest HistoryID the seeded data left, so a test can drop the fixture's own entries and
 * look only at its own. Tests change data in one of three ways: through the charge windows'
 * widgets and scripted dialogs, by plain SQL, or from a separate Qt SQL client. They then read the
 * history back through ReadChargeHistory, filtered by charge number, FSN or start time.
 */
#include "ChargeWindowsFixture.h"

#include "charges/fmChargeHistory.h"
#include "charges/utChargeHistory.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/SessionIdentity.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/LookupDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QDeadlineTimer>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Who the test program is, as the history records its changes.
struct TWho {
    QString User;
    QString Computer;
    QString Program;
};

class ChargeHistory : public ChargeWindowsTest {
protected:
    // Looks up a seeded charge's numeric ChargeNum by its UNIQUEKEY. AKey is pasted into the SQL
    // text, so only the fixture's literal keys belong here. A key with no row gives 0, because a
    // null QVariant converts to 0.
    int ChargeNumOf(const char* AKey) {
        return Stored(QStringLiteral("SELECT ChargeNum FROM FSS_AFIS WHERE UNIQUEKEY = '%1'").arg(QLatin1String(AKey)))
            .toInt();
    }
    // An empty filter reads the whole history, newest first, as the tests below rely on.
    QList<TChargeHistoryEntry> History(const TChargeHistoryFilter& AFilter = {}) {
        return ReadChargeHistory(Connection(), AFilter);
    }
    // The entries of the charge with AKey written since the fixture filled the database.
    QList<TChargeHistoryEntry> NewHistory(const char* AKey) {
        // Filters by charge number only; the FSN and start-time parts of the filter stay empty.
        QList<TChargeHistoryEntry> entries = History({ChargeNumOf(AKey), {}, {}});
        // Entries at or below the mark taken in SetUpDatabase were written while the fixture
        // seeded the data, such as K3's insert with its code and category. They are dropped so
        // each test sees only what it changed.
        entries.removeIf([&](const TChargeHistoryEntry& AEntry) { return AEntry.HistoryID <= FFixtureLast; });
        return entries;
    }

    // Far from UTC, so that a time read or written as local time shows.
    void SetUp() override {
        // A null QByteArray here means TZ was unset, which TearDown restores by unsetting it
        // rather than setting it to an empty value.
        FZone = qgetenv("TZ");
        qputenv("TZ", "Pacific/Kiritimati");
        // tzset makes the C runtime read TZ again. It runs before the base SetUp so the database
        // and windows created there already run in this zone.
        tzset();
        ChargeWindowsTest::SetUp();
    }
    void TearDown() override {
        // The base tears down first, while the test zone is still in force, and only then is the
        // caller's zone put back.
        ChargeWindowsTest::TearDown();
        if (FZone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", FZone);
        tzset();
    }

    void SetUpDatabase() override {
        ChargeWindowsTest::SetUpDatabase();
        // Taken after the base has seeded the charges, so it marks the last history row the
        // fixture wrote. On an empty table MAX is null, which becomes 0.
        FFixtureLast = Stored(QStringLiteral("SELECT MAX(HistoryID) FROM ChargeHistory")).toLongLong();
    }

    // Shows the list, moves its dataset to the charge whose FSN is AFsn, and then shows the edit
    // window on that record. The result of Locate is not checked.
    void ShowEdit(const char* AFsn) {
        ShowList();
        Charges()->Locate("FSN", AFsn);
        frmCfgChargeEdit->show();
    }

    // Besides the three names, requires ChangedAt to be within two minutes of the UTC clock. With
    // TZ set to Kiritimati, a time written or read as local would be off by many hours and fail
    // this check.
    static void ExpectWho(const TChargeHistoryEntry& AEntry, const TWho& AWho) {
        EXPECT_EQ(AEntry.UserName, AWho.User);
        EXPECT_EQ(AEntry.ComputerName, AWho.Computer);
        EXPECT_EQ(AEntry.ProgramName, AWho.Program);
        // Stored in UTC, read as UTC.
        EXPECT_LE(qAbs(AEntry.ChangedAt.secsTo(QDateTime::currentDateTimeUtc())), 120)
            << AEntry.ChangedAt.toString(Qt::ISODate).toStdString();
    }

    // The identity an edit made through the windows must carry: the user the fixture maps the
    // logon account to, with this machine and this program.
    static TWho Clerk() { return {QStringLiteral("clerk"), os::ComputerName(), os::ProgramName()}; }

    // The columns of a whole row as the history holds it.
    static QJsonObject Row(const QVariant& AValue) {
        // A value that is not a JSON object parses to an empty object, so two unparsable values
        // would still compare equal below.
        return QJsonDocument::fromJson(AValue.toString().toUtf8()).object();
    }

    // Highest HistoryID after seeding; 0 when the fixture wrote none.
    qint64 FFixtureLast = 0;
    // TZ as it was before SetUp; null when it was unset.
    QByteArray FZone;
};

// Appends x to 790.01's description and ticks its Juv box, then saves. The single UPDATE on
// FSS_AFIS changes two columns and yields two entries.
TEST_P(ChargeHistory, AnEditRecordsEachColumnChangedWithTheLoginNameComputerAndProgram) {
    ShowEdit("790.01");
    auto* description = Child<TDBEdit>(frmCfgChargeEdit, "dbedDescription");
    // Focus and an event pass come first so the edit is active before typing; end(false) then puts
    // the caret after the text, so the x is appended.
    description->setFocus();
    QCoreApplication::processEvents();
    description->end(false);
    QTest::keyClicks(description, "x");
    Child<TDBCheckBox>(frmCfgChargeEdit, "dbcbJuv")->click();
    frmCfgChargeEdit->accept();

    const QList<TChargeHistoryEntry> entries = NewHistory("K3");
    ASSERT_EQ(entries.size(), 2);
    struct Expected {
        const char* Column;
        const char* Old;
        const char* New;
    };
    // Newest first; one statement writes its columns in table order.
    const Expected expected[] = {{"FSDESC", "CARRYING A WEAPON", "CARRYING A WEAPONX"}, {"JUV", "N", "J"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].Column);
        const TChargeHistoryEntry& entry = entries.at(i);
        EXPECT_EQ(entry.TableName, "FSS_AFIS");
        EXPECT_EQ(entry.Action, "UPDATE");
        EXPECT_EQ(entry.FSN, "790.01");
        EXPECT_EQ(entry.ColumnName, expected[i].Column);
        EXPECT_EQ(entry.OldValue.toString(), expected[i].Old);
        EXPECT_EQ(entry.NewValue.toString(), expected[i].New);
        ExpectWho(entry, Clerk());
    }
}

// Picking code 08 in the lookup dialog and saving adds one FssUcrNibrsXref row. Its entry has no
// column and no old value, and its new value is the whole row.
TEST_P(ChargeHistory, ACodeAddedIsRecordedAsItsWholeRowWithItsCode) {
    ShowEdit("790.01");
    TDialogScript script;
    // The script answers the next modal dialog: typing 08 and accepting picks CodeID 2, the only
    // code with that number in the fixture.
    script.OnShowModal([](QDialog& ADialog) {
        auto& lookup = dynamic_cast<TLookupDialog&>(ADialog);
        QTest::keyClicks(lookup.SearchBox(), "08");
        lookup.accept();
    });
    Child<QPushButton>(frmCfgChargeEdit, "bbAddUcrCode")->click();
    frmCfgChargeEdit->accept();

    const QList<TChargeHistoryEntry> entries = NewHistory("K3");
    ASSERT_EQ(entries.size(), 1);
    const TChargeHistoryEntry& entry = entries.first();
    EXPECT_EQ(entry.TableName, "FssUcrNibrsXref");
    EXPECT_EQ(entry.Action, "INSERT");
    EXPECT_EQ(entry.FSN, "790.01");
    EXPECT_TRUE(entry.ColumnName.isEmpty());
    EXPECT_TRUE(entry.OldValue.isNull());
    ExpectWho(entry, Clerk());
    // Only this test links CodeID 2 to a charge (the fixture's X1 uses CodeID 1), so this finds
    // the key the database gave the new row.
    const QString key = Stored("SELECT UNIQUEKEY FROM FssUcrNibrsXref WHERE CodeID = 2").toString();
    const QString chargeNum = QString::number(ChargeNumOf("K3"));
    // As stored, for readers that take the history apart.
    EXPECT_EQ(ChargeHistoryValueText(entry.NewValue),
              QStringLiteral("UNIQUEKEY: %1; CodeID: 2; ChargeNum: %2; TypeID: 1; Default: False; Code: 08; "
                             "Description: OTHER ASSAULTS")
                  .arg(key, chargeNum));
}

// Adds charge 123.4567.8901 from the list and deletes it at once. The script types the number into
// the first modal dialog, accepts the second as shown, and answers the delete confirmation with
// Yes.
TEST_P(ChargeHistory, AChargeAddedAndDeletedIsRecordedWholeAndFoundByItsNumber) {
    ShowList();
    TDialogScript script;
    script
        .OnShowModal([&](QDialog& ADialog) {
            auto* box = Child<QLineEdit>(&ADialog, "edCharge");
            box->setFocus();
            box->home(false);
            QTest::keyClicks(box, "123.4567.8901");
            ADialog.accept();
        })
        .OnShowModal([](QDialog& ADialog) { ADialog.accept(); })
        .Answer(mrYes);
    Child<QPushButton>(frmCfgChargeList, "btnAdd")->click();
    // Read while the new charge is still current, before it is deleted.
    const QString key = Current("UNIQUEKEY");
    Child<QPushButton>(frmCfgChargeList, "btnDelete")->click();
    // Each scripted answer must have been used, or the add or delete stopped short.
    ASSERT_EQ(script.Pending(), 0);
    ASSERT_EQ(Stored("SELECT COUNT(*) FROM FSS_AFIS WHERE FSN = '123.4567.8901'").toInt(), 0);

    // Searching by FSN alone, with charge number 0, still finds the entries after the charge row
    // is gone. Newest first puts the DELETE ahead of the INSERT.
    const QList<TChargeHistoryEntry> entries = History({0, QStringLiteral("123.4567.8901"), {}});
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).Action, "DELETE");
    EXPECT_EQ(entries.at(1).Action, "INSERT");
    // The DELETE keeps the whole old row and the INSERT the whole new row, both as JSON. Equal
    // objects show that the history stored the same row both times.
    const QJsonObject deleted = Row(entries.at(0).OldValue);
    const QJsonObject inserted = Row(entries.at(1).NewValue);
    EXPECT_EQ(deleted, inserted);
    EXPECT_TRUE(entries.at(0).NewValue.isNull());
    EXPECT_TRUE(entries.at(1).OldValue.isNull());
    EXPECT_EQ(inserted.value("FSN").toString(), "123.4567.8901");
    EXPECT_EQ(inserted.value("UNIQUEKEY").toString(), key);
    EXPECT_EQ(inserted.value("JUV").toString(), "N");
    EXPECT_EQ(inserted.value("INACTIVE").toString(), "False");
    EXPECT_TRUE(inserted.value("BONDAMT").isNull());
    // All 16 columns are stored. BONDAMT is present with a null value, because a missing key would
    // read as undefined, not null.
    EXPECT_EQ(inserted.keys().size(), 16);
    for (const TChargeHistoryEntry& entry : entries) {
        EXPECT_EQ(entry.TableName, "FSS_AFIS");
        EXPECT_EQ(entry.FSN, "123.4567.8901");
        ExpectWho(entry, Clerk());
    }
}

// Level F and degree T match K2, K3 and K4, and all three get 250. Only K2, which was null, and
// K4, which was 1000, change; K3 already had 250.
TEST_P(ChargeHistory, ABondAmountChangeRecordsOneRowPerChargeChanged) {
    ShowList();
    frmChangeBondAmount->show();
    for (const auto& [name, value] : {std::pair{"cbACL", "F"}, std::pair{"cbACD", "T"}}) {
        auto* box = Child<QComboBox>(frmChangeBondAmount, name);
        box->setCurrentIndex(box->findText(QLatin1String(value)));
        // setCurrentIndex does not emit activated, the user-choice signal the window reacts to, so
        // the signal is emitted by hand.
        emit box->activated(box->currentIndex());
    }
    QTest::keyClicks(Child<QLineEdit>(frmChangeBondAmount, "edBondAmount"), "250");
    Child<QPushButton>(frmChangeBondAmount, "btnApply")->click();
    ASSERT_EQ(Child<QLabel>(frmChangeBondAmount, "lblMatches")->text(), "3 records found, 1 distinct value: $250.00");

    // Three charges matched; the one that had 250 already did not change.
    QList<TChargeHistoryEntry> entries = History();
    // Filtered by HistoryID rather than by charge, since two charges changed.
    entries.removeIf([&](const TChargeHistoryEntry& AEntry) { return AEntry.HistoryID <= FFixtureLast; });
    ASSERT_EQ(entries.size(), 2);
    QStringList changes;
    for (const TChargeHistoryEntry& entry : entries) {
        changes << QStringLiteral("%1 %2 %3 -> %4")
                       .arg(entry.FSN, entry.ColumnName, entry.OldValue.toString(), entry.NewValue.toString());
        EXPECT_EQ(entry.Action, "UPDATE");
        ExpectWho(entry, Clerk());
    }
    // Sorted so the check doesn't depend on which charge's entry came first. K2's null old value
    // shows as nothing between two spaces.
    changes.sort();
    EXPECT_EQ(changes, (QStringList{"316.1935 BONDAMT  -> 250.00", "812.014 BONDAMT 1000.00 -> 250.00"}));
    frmChangeBondAmount->accept();
}

TEST_P(ChargeHistory, AStatementOnAnotherConnectionIsRecordedAsItsProgramsUser) {
    // Nobody has logged in in this program: its changes are the account's.
    const std::unique_ptr<TMSConnection> other = Connect();
    // K1's REF_NUM is R1 in the fixture.
    other->ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET REF_NUM = 'R9' WHERE UNIQUEKEY = 'K1'"));
    const QList<TChargeHistoryEntry> entries = NewHistory("K1");
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first().ColumnName, "REF_NUM");
    EXPECT_EQ(entries.first().OldValue.toString(), "R1");
    EXPECT_EQ(entries.first().NewValue.toString(), "R9");
    // The user is the logon name itself, not the clerk name the Users table maps it to.
    ExpectWho(entries.first(), {os::LogonUserName(), os::ComputerName(), os::ProgramName()});
}

// The session user is set inside a transaction that is then rolled back. The later UPDATE, made
// outside any transaction, must still be recorded as inside, and the rolled-back X1 change must
// leave no entry.
TEST_P(ChargeHistory, ALoginReachesAnOpenSessionAlsoWhenTheTransactionItCameInIsRolledBack) {
    TMSConnection& connection = Connection();
    connection.Open();
    // Clears the session user on every exit, so a failed assertion cannot leave inside in place
    // for later tests.
    const auto restore = qScopeGuard([] { SetDacSessionUser(QString()); });
    connection.StartTransaction();
    SetDacSessionUser(QStringLiteral("inside"));
    connection.ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET AON = 'X1' WHERE UNIQUEKEY = 'K1'"));
    connection.Rollback();
    connection.ExecSQL(QStringLiteral("UPDATE FSS_AFIS SET AON = 'X2' WHERE UNIQUEKEY = 'K1'"));
    QStringList recorded;
    for (const TChargeHistoryEntry& entry : NewHistory("K1"))
        recorded << entry.UserName + u' ' + entry.OldValue.toString() + u' ' + entry.NewValue.toString();
    // An old value of 13A shows that X1 never reached the table or the history.
    EXPECT_EQ(recorded, QStringList{"inside 13A X2"});
}

// A client that knows nothing of the program: the server records what it
// knows of the session; SQLite refuses the change, which it could not record.
TEST_P(ChargeHistory, AForeignClientsChangeIsRecordedOrRefused) {
    // The program's own connect string, split below into the parts Qt's drivers take.
    const QString connectString = Database().ConnectString();
    {
        // Kept in an inner scope so the QSqlDatabase and its query are destroyed before
        // removeDatabase; Qt warns if a connection is removed while still in use.
        QSqlDatabase foreign = QSqlDatabase::addDatabase(IsPg() ? "QPSQL" : "QSQLITE", "foreign_client");
        if (IsPg()) {
            const TServerAddress address = ParseServerAddress(ConnectionStringValue(connectString, "Data Source"));
            foreign.setHostName(address.Host);
            foreign.setPort(address.Port);
            foreign.setDatabaseName(ConnectionStringValue(connectString, "Initial Catalog"));
            foreign.setUserName(ConnectionStringValue(connectString, "User ID"));
            foreign.setPassword(ConnectionStringValue(connectString, "Password"));
            // The application name the server will record as the program.
            foreign.setConnectOptions("application_name=foreign_tool");
        } else {
            foreign.setDatabaseName(ConnectionStringValue(connectString, "Data Source"));
        }
        ASSERT_TRUE(foreign.open()) << foreign.lastError().text().toStdString();
        QSqlQuery update(foreign);
        const bool done = update.exec("UPDATE FSS_AFIS SET AON = 'ZZ' WHERE UNIQUEKEY = 'K1'");
        const QString error = update.lastError().text();
        EXPECT_EQ(done, IsPg()) << error.toStdString();
        // On SQLite the history trigger calls chargecfg_user, which this client does not have, so
        // the UPDATE fails with that error.
        EXPECT_EQ(error.contains("no such function: chargecfg_user"), !IsPg()) << error.toStdString();
    }
    QSqlDatabase::removeDatabase("foreign_client");

    // On SQLite the refused statement leaves the fixture's 13A in place.
    EXPECT_EQ(Stored("SELECT AON FROM FSS_AFIS WHERE UNIQUEKEY = 'K1'").toString(), IsPg() ? "ZZ" : "13A");
    QStringList recorded;
    for (const TChargeHistoryEntry& entry : NewHistory("K1"))
        recorded << QStringList{entry.ColumnName, entry.OldValue.toString(), entry.NewValue.toString(),
                                entry.UserName, entry.ComputerName, entry.ProgramName}
                        .join(u'|');
    // On PostgreSQL the entry carries the login role, the client address the server saw and the
    // application name set above.
    const QString server = QStringLiteral("AON|13A|ZZ|%1|127.0.0.1|foreign_tool")
                               .arg(ConnectionStringValue(connectString, "User ID"));
    EXPECT_EQ(recorded, IsPg() ? QStringList{server} : QStringList{});
}

// Each statement must raise EDatabaseError carrying the history's refusal message. The row count
// and greatest UserName, compared before and after, show that nothing was touched.
TEST_P(ChargeHistory, HistoryRowsCannotBeChangedOrDeleted) {
    const QString before = Stored("SELECT COUNT(*) || ' ' || MAX(UserName) FROM ChargeHistory").toString();
    QStringList statements{"UPDATE ChargeHistory SET UserName = 'someone else'",
                           "DELETE FROM ChargeHistory WHERE HistoryID = 1", "DELETE FROM ChargeHistory"};
    // On PostgreSQL, TRUNCATE does not fire row-level DELETE triggers, so it is tried there as
    // well; SQLite has no TRUNCATE.
    if (IsPg())
        statements << "TRUNCATE ChargeHistory";
    for (const QString& statement : statements) {
        SCOPED_TRACE(statement.toStdString());
        try {
            Connection().ExecSQL(statement);
            ADD_FAILURE() << "not refused";
        } catch (const EDatabaseError& error) {
            EXPECT_TRUE(error.Message().contains("The charge history cannot be changed")) << error.Message().toStdString();
        }
    }
    EXPECT_EQ(Stored("SELECT COUNT(*) || ' ' || MAX(UserName) FROM ChargeHistory").toString(), before);
}

TEST_P(ChargeHistory, AChargeIsFoundByANumberItOnceHadAndTheHistoryFromAMoment) {
    // Renames K1 from 316.193 to 316.999. A search by either number finds the charge's entries,
    // but the partial number 316.19 finds none.
    Connection().ExecSQL("UPDATE FSS_AFIS SET FSN = '316.999' WHERE UNIQUEKEY = 'K1'");
    const QList<TChargeHistoryEntry> byOldNumber = History({0, QStringLiteral("316.193"), {}});
    QStringList found;
    for (const TChargeHistoryEntry& entry : byOldNumber)
        found << entry.Action + u' ' + entry.ColumnName;
    // The INSERT is the fixture's own, with an empty column name.
    EXPECT_EQ(found, (QStringList{"UPDATE FSN", "INSERT "}));
    EXPECT_EQ(History({0, QStringLiteral("316.999"), {}}).size(), 2);
    EXPECT_EQ(History({0, QStringLiteral("316.19"), {}}).size(), 0);

    // From a moment between two changes: only the later one.
    const QDateTime renamed = History().first().ChangedAt;
    // Waits, for at most ten seconds, until the clock is more than 2 ms past the rename, so the
    // next change gets a later time. For example, after a rename at .000 the next change lands
    // after .002, and a filter starting at .001 falls between the two.
    const QDeadlineTimer deadline(10000);
    while (QDateTime::currentDateTimeUtc() <= renamed.addMSecs(2) && !deadline.hasExpired())
        QThread::msleep(1);
    Connection().ExecSQL("UPDATE FSS_AFIS SET AON = 'X9' WHERE UNIQUEKEY = 'K1'");
    QStringList since;
    for (const TChargeHistoryEntry& entry : History({0, {}, renamed.addMSecs(1)}))
        since << entry.Action + u' ' + entry.ColumnName + u' ' + entry.NewValue.toString();
    EXPECT_EQ(since, QStringList{"UPDATE AON X9"});
    // An hour before the rename, the filter takes in every entry, the fixture's included.
    EXPECT_EQ(History({0, {}, renamed.addSecs(-3600)}).size(), History().size());
}

// Saves a Juv change, then opens the history from the edit window. The grid is read inside the
// scripted handler because the history window is modal.
TEST_P(ChargeHistory, TheEditWindowShowsTheChargesHistoryNewestFirst) {
    ShowEdit("790.01");
    Child<TDBCheckBox>(frmCfgChargeEdit, "dbcbJuv")->click();
    Child<QPushButton>(frmCfgChargeEdit, "btnSaveSoFar")->click();
    QString title;
    QStringList firstRow;
    QStringList actions;
    QString count;
    QString added;
    TDialogScript script;
    script.OnShowModal([&](QDialog& AWindow) {
        title = AWindow.windowTitle();
        auto* grid = Child<QTableWidget>(&AWindow, "grdHistory");
        // Column 0 holds the date and time, which varies from run to run, so the first row is read
        // from column 1.
        for (int column = 1; column < grid->columnCount(); ++column)
            firstRow << grid->item(0, column)->text();
        for (int row = 0; row < grid->rowCount(); ++row)
            actions << grid->item(row, 4)->text() + u' ' + grid->item(row, 5)->text();
        count = Child<QLabel>(&AWindow, "lblCount")->text();
        // The last row is the oldest entry: the charge as the fixture added it.
        added = grid->item(grid->rowCount() - 1, 8)->text();
        AWindow.accept();
    });
    auto* button = Child<QPushButton>(frmCfgChargeEdit, "btnHistory");
    EXPECT_EQ(button->text(), "&History");
    button->click();
    frmCfgChargeEdit->accept();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(title, "History of Charge # 790.01");
    EXPECT_EQ(firstRow, (QStringList{"clerk", os::ComputerName(), os::ProgramName(), "Charge", "Changed",
                                     "Juv. Related?", "No", "Yes"}));
    // The fixture added the charge, then its code and its category.
    EXPECT_EQ(actions, (QStringList{"Charge Changed", "Crime Category Added", "UCR/NIBRS Code Added", "Charge Added"}));
    EXPECT_EQ(count, "4 changes");
    // The whole row added, without the keys the database gave it.
    EXPECT_EQ(added, "Charge #: 790.01; Reference: R3; AON: 520; Charge Level: F; Charge Degree: T; "
                     "Juv. Related?: No; Charge: WEAPON; Description: CARRYING A WEAPON; Violation Code: V3; "
                     "Bond Amount: 250.00; Inactive?: No; Show For Citations?: No");
}

// Makes eleven single-statement changes by SQL, then builds the history window directly and checks
// how each kind of value is shown.
TEST_P(ChargeHistory, TheWindowShowsFieldsCodesCategoriesAmountsAndTickBoxesAsTheEditWindowDoes) {
    const QLocale previous;
    // US English, so 1000 shows as 1,000.00; the guard puts back the previous default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    const int chargeNum = ChargeNumOf("K3");
    // One statement each, so that the history's order is the order of the changes.
    const char* const changes[] = {
        "UPDATE FSS_AFIS SET BONDAMT = 1000 WHERE UNIQUEKEY = 'K3'",
        "UPDATE FSS_AFIS SET CHARGE_TEMPLATE_ARREST = :Template WHERE UNIQUEKEY = 'K3'",
        "UPDATE FSS_AFIS SET INACTIVE = TRUE WHERE UNIQUEKEY = 'K3'",
        "UPDATE FSS_AFIS SET FK_ViolationType = 'VT2' WHERE UNIQUEKEY = 'K3'",
        "UPDATE FssUcrNibrsXref SET CodeID = 2 WHERE UNIQUEKEY = 'X1'",
        "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID) VALUES ('X8', 4, :ChargeNum, 2)",
        "DELETE FROM CfgUcrNibrsChoices WHERE CodeID = 4",
        "UPDATE FssUcrNibrsXref SET CodeID = 87 WHERE UNIQUEKEY = 'X8'",
        "INSERT INTO FssUcrNibrsXref (UNIQUEKEY, CodeID, ChargeNum, TypeID, \"Default\") "
        "VALUES ('X9', 88, :ChargeNum, 1, TRUE)",
        "UPDATE FSS_Category SET ChoiceID = 2 WHERE UNIQUEKEY = 'G1'",
        "DELETE FROM FSS_Category WHERE UNIQUEKEY = 'G1'",
    };
    const QVariantMap values{{QStringLiteral("ChargeNum"), chargeNum},
                             {QStringLiteral("Template"), QStringLiteral("ON OR ABOUT\nTHE \"DEFENDANT\"")}};
    for (const char* change : changes)
        Connection().ExecSQL(QLatin1String(change), values);

    // The window takes the connection, the charge number and the FSN used in its title.
    TfrmChargeHistory window(Connection(), chargeNum, QStringLiteral("790.01"));
    auto* grid = Child<QTableWidget>(&window, "grdHistory");
    QStringList headers;
    for (int column = 0; column < grid->columnCount(); ++column)
        headers << grid->horizontalHeaderItem(column)->text();
    QList<QStringList> rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        // Read from column 4 on, leaving out the date, user, computer and program.
        for (int column = 4; column < grid->columnCount(); ++column)
            cells << grid->item(row, column)->text();
        rows << cells;
    }
    EXPECT_EQ(headers, (QStringList{"Date/Time", "User", "Computer", "Program", "Item", "Action", "Field",
                                    "Old Value", "New Value"}));
    // Newest first. CodeID 4 was deleted from the choices after X8 used it, yet entries naming it
    // still show its code and description; 87 and 88, never in the table, show as no longer in it.
    // The template's line break shows as a space.
    const QList<QStringList> expected{
        {"Crime Category", "Deleted", "", "Category: VIOLENT", ""},
        {"Crime Category", "Changed", "Category", "WEAPONS", "VIOLENT"},
        {"UCR/NIBRS Code", "Added", "", "", "Code: code 88 (no longer in the table); Type: UCR; Default: Yes"},
        {"UCR/NIBRS Code", "Changed", "Code", "520 - WEAPON LAW VIOLATIONS", "code 87 (no longer in the table)"},
        {"UCR/NIBRS Code", "Added", "", "", "Code: 520 - WEAPON LAW VIOLATIONS; Type: NIBRS; Default: No"},
        {"UCR/NIBRS Code", "Changed", "Code", "15 - WEAPONS", "08 - OTHER ASSAULTS"},
        {"Charge", "Changed", "Violation Type", "", "MISDEMEANOR"},
        {"Charge", "Changed", "Inactive?", "No", "Yes"},
        {"Charge", "Changed", "Arrest Probable Cause Template", "", "ON OR ABOUT THE \"DEFENDANT\""},
        {"Charge", "Changed", "Bond Amount", "250.00", "1,000.00"},
        {"Crime Category", "Added", "", "", "Category: WEAPONS"},
        {"UCR/NIBRS Code", "Added", "", "", "Code: 15 - WEAPONS; Type: UCR; Default: No"},
        {"Charge", "Added", "", "",
         "Charge #: 790.01; Reference: R3; AON: 520; Charge Level: F; Charge Degree: T; Juv. Related?: No; "
         "Charge: WEAPON; Description: CARRYING A WEAPON; Violation Code: V3; Bond Amount: 250.00; Inactive?: No; "
         "Show For Citations?: No"},
    };
    EXPECT_EQ(rows, expected);
    // The whole template shows in the cell's hint.
    EXPECT_EQ(grid->item(8, 8)->toolTip(),
              "<p style='white-space:pre-wrap'>ON OR ABOUT\nTHE &quot;DEFENDANT&quot;</p>");
}

// Instantiates each test above once per database engine; IsPg tells a test which engine is
// running.
INSTANTIATE_ENGINE_TESTS(ChargeHistory);

}  // namespace
