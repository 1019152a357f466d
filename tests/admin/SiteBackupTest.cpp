// The administration tool's check, backup and restore, run as a real process
// on real files and the real server.

#include "support/AdminTool.h"

#include "support/EngineTest.h"
#include "support/FileMode.h"
#include "support/RowWriter.h"
#include "support/SQLiteDamage.h"
#include "support/TableDigest.h"

#include "db/VhHistoryChain.h"
#include "db/VhSchema.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

QString SQLiteSite(const QString& APath) {
    return QStringLiteral("Provider=SQLite;Data Source=") + APath;
}

// The refusal of a damaged file as the tool reports it, whole.
void ExpectDamagedRefusal(const TAdminRun& ARun, const QString& APath) {
    EXPECT_EQ(ARun.ExitCode, 1);
    const QRegularExpression refusal =
        DamagedFileRefusal(APath, QStringLiteral("chargecfg-admin: "), QStringLiteral("\n"));
    EXPECT_TRUE(refusal.match(ARun.Err).hasMatch()) << ARun.Err.toStdString();
}

TEST(SiteIntegrity, ADamagedSiteIsRefusedByCheckMigrateBackupAndItsFirstWrite) {
    TestDir dir;
    const QString folder = dir.file(QStringLiteral("site"));
    const TAdminRun setUp = RunAdmin({QStringLiteral("init-site"), folder, QStringLiteral("--demo")});
    ASSERT_EQ(setUp.ExitCode, 0) << setUp.Err.toStdString();
    const QString file = folder + QStringLiteral("/Varnholt.Cfg/Varnholt.db");
    ASSERT_TRUE(DamageSQLiteFile(file));
    const QString site = SQLiteSite(file);
    const QString backup = dir.file(QStringLiteral("site.backup"));
    const QStringList commands[] = {
        {QStringLiteral("check"), QStringLiteral("--connection"), site},
        {QStringLiteral("migrate"), QStringLiteral("--connection"), site},
        {QStringLiteral("grant"), QStringLiteral("ADMIN"), QStringLiteral("KXR"), QStringLiteral("CHARGECFG"),
         QStringLiteral("REPORTS"), QStringLiteral("FA"), QStringLiteral("--connection"), site},
        {QStringLiteral("backup"), QStringLiteral("--connection"), site, QStringLiteral("--out"), backup},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.first().toStdString());
        ExpectDamagedRefusal(RunAdmin(command), file);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(u' ').toStdString(), "");
}

TEST(SiteBackup, ABackupTakenWhileAWorkstationWritesRestoresToTheSameData) {
    TestDatabase database(TestEngine::SQLite, TestSchema::Migrated);
    const QString site = database.ConnectString();
    TMSConnection source;
    source.SetConnectString(site);
    source.ExecSQL(
        QStringLiteral("CREATE TABLE WorkstationLog (Id INTEGER PRIMARY KEY, Entry VARCHAR(600) NOT NULL); "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                       "INSERT INTO WorkstationLog (Entry) SELECT printf('%0500d', i) FROM n"));
    TestDir dir;
    const QString backup = dir.file(QStringLiteral("busy.backup"));
    const QString restored = dir.file(QStringLiteral("restored.db"));
    qint64 before = 0;
    qint64 after = 0;
    {
        TRowWriter writer(site,
                          QStringLiteral("INSERT INTO WorkstationLog (Entry) VALUES ('written meanwhile')"));
        ASSERT_TRUE(writer.WaitFor(5));
        before = writer.Committed();
        const TAdminRun run = RunAdmin({QStringLiteral("backup"), QStringLiteral("--connection"), site,
                                        QStringLiteral("--out"), backup});
        after = writer.Committed();
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Out, QStringLiteral("%1: backed up to %2\n").arg(site, backup));
        ASSERT_TRUE(writer.WaitFor(int(after) + 5));  // the writer was never held up for good
    }
    const TAdminRun restore = RunAdmin({QStringLiteral("restore"), QStringLiteral("--connection"),
                                        SQLiteSite(restored), QStringLiteral("--from"), backup});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Err.toStdString();
    EXPECT_EQ(restore.Out, QStringLiteral("%1: restored from %2\n").arg(SQLiteSite(restored), backup));

    // The restored site holds one moment of the source: the log up to some row
    // written during the backup, without a gap, and everything else as it is.
    TMSConnection copy;
    copy.SetConnectString(SQLiteSite(restored));
    copy.Open();
    const QVariantList log =
        copy.Engine()->FirstRow(QStringLiteral("SELECT COUNT(*), MAX(Id) FROM WorkstationLog"), {});
    const qint64 rows = log.value(0).toLongLong();
    EXPECT_EQ(log.value(1).toLongLong(), rows);
    EXPECT_GE(rows, 3000 + before);
    EXPECT_LE(rows, 3000 + after);
    QMap<QString, QString> expected = DatabaseDigest(source);
    expected.insert(QStringLiteral("WorkstationLog"), TableDigest(source, QStringLiteral("WorkstationLog"),
                                                                  QStringLiteral("Id <= %1").arg(rows)));
    EXPECT_EQ(DatabaseDigest(copy), expected);
    // Sound, and only the test's own table is not the program's.
    const TAdminRun check =
        RunAdmin({QStringLiteral("check"), QStringLiteral("--connection"), SQLiteSite(restored)});
    EXPECT_EQ(check.ExitCode, 1) << check.Err.toStdString();
    EXPECT_TRUE(check.Out.endsWith(QStringLiteral("  PROBLEM: the table workstationlog is not part of this version\n")))
        << check.Out.toStdString();
    EXPECT_EQ(check.Out.count(QStringLiteral("PROBLEM")), 1) << check.Out.toStdString();

    // Once nobody writes, a backup and its restore equal the source in full.
    const QString quiet = dir.file(QStringLiteral("quiet.backup"));
    const QString quietRestored = dir.file(QStringLiteral("quiet.db"));
    ASSERT_EQ(RunAdmin({QStringLiteral("backup"), QStringLiteral("--connection"), site,
                        QStringLiteral("--out"), quiet})
                  .ExitCode,
              0);
    ASSERT_EQ(RunAdmin({QStringLiteral("restore"), QStringLiteral("--connection"), SQLiteSite(quietRestored),
                        QStringLiteral("--from"), quiet})
                  .ExitCode,
              0);
    TMSConnection quietCopy;
    quietCopy.SetConnectString(SQLiteSite(quietRestored));
    EXPECT_EQ(DatabaseDigest(quietCopy), DatabaseDigest(source));

    // Neither command replaces a file.
    const QString sourceFile = ConnectionStringValue(site, QStringLiteral("Data Source"));
    const QMap<QString, QString> sourceDigest = DatabaseDigest(source);
    const TAdminRun overSite = RunAdmin(
        {QStringLiteral("restore"), QStringLiteral("--connection"), site, QStringLiteral("--from"), quiet});
    EXPECT_EQ(overSite.ExitCode, 1);
    EXPECT_EQ(overSite.Err,
              QStringLiteral("chargecfg-admin: \"%1\" already exists; it is not replaced\n").arg(sourceFile));
    const TAdminRun overBackup = RunAdmin(
        {QStringLiteral("backup"), QStringLiteral("--connection"), site, QStringLiteral("--out"), quiet});
    EXPECT_EQ(overBackup.ExitCode, 1);
    EXPECT_EQ(overBackup.Err,
              QStringLiteral("chargecfg-admin: \"%1\" already exists; a backup never replaces a file\n")
                  .arg(quiet));
    EXPECT_EQ(DatabaseDigest(source), sourceDigest);
}

TEST(SiteBackup, PostgreSQLSiteRoundTripsThroughPgDumpAndPgRestore) {
    if (!RequirePg())
        return;
    TestDatabase database(TestEngine::PostgreSQL, TestSchema::Migrated);
    const QString site = database.ConnectString();
    TMSConnection source;
    source.SetConnectString(site);
    source.ExecSQL(
        QStringLiteral("CREATE TABLE WorkstationLog (Id INTEGER PRIMARY KEY, Entry VARCHAR(40) NOT NULL); "
                       "INSERT INTO WorkstationLog SELECT i, 'entry ' || i FROM generate_series(1, 500) i"));
    source.ExecSQL(QStringLiteral("INSERT INTO FSS_AFIS (UNIQUEKEY, FSN) VALUES ('K1', '1.1')"));
    TestDir dir;
    const QString backup = dir.file(QStringLiteral("site.dump"));
    const TAdminRun run = RunAdmin(
        {QStringLiteral("backup"), QStringLiteral("--connection"), site, QStringLiteral("--out"), backup});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("%1: backed up to %2\n").arg(MaskConnectionString(site), backup));

    PgTestDatabase target(false);  // made by the restore, dropped with the object
    const QString targetSite = target.ConnectString();
    const QStringList restore{QStringLiteral("restore"), QStringLiteral("--connection"), targetSite,
                              QStringLiteral("--from"), backup};
    const TAdminRun restored = RunAdmin(restore);
    ASSERT_EQ(restored.ExitCode, 0) << restored.Err.toStdString();
    EXPECT_EQ(restored.Out,
              QStringLiteral("%1: restored from %2\n").arg(MaskConnectionString(targetSite), backup));
    TMSConnection copy;
    copy.SetConnectString(targetSite);
    const QMap<QString, QString> digest = DatabaseDigest(copy);
    EXPECT_EQ(digest, DatabaseDigest(source));
    EXPECT_EQ(digest.value(QStringLiteral("workstationlog")).section(u':', 0, 0), QStringLiteral("500"));
    const QString routines = QStringLiteral(
        "SELECT COUNT(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = "
        "'public'");
    EXPECT_EQ(copy.Engine()->FirstRow(routines, {}), source.Engine()->FirstRow(routines, {}));
    // The restored history is the same chain, and as closed to change as before.
    const THistoryChainReport chain = VerifyHistoryChain(copy);
    EXPECT_EQ(chain.Problem, QString());
    EXPECT_EQ(chain.Head, VerifyHistoryChain(source).Head);
    EXPECT_NE(chain.Head, HistoryChainStart);
    try {
        copy.ExecSQL(QStringLiteral("DELETE FROM ChargeHistory"));
        ADD_FAILURE() << "the restored history could be deleted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().section(u'\n', 0, 0), QStringLiteral("The charge history cannot be changed"));
    }
    copy.Close();

    // A database that holds tables is not restored into.
    const TAdminRun again = RunAdmin(restore);
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_EQ(again.Err,
              QStringLiteral("chargecfg-admin: The database %1 already holds tables; a backup is restored "
                             "only into a new, empty database\n")
                  .arg(target.Name()));
    EXPECT_EQ(DatabaseDigest(copy), digest);
    const QString password = ConnectionStringValue(site, QStringLiteral("Password"));
    for (const TAdminRun& r : {run, restored, again})
        EXPECT_FALSE(r.Out.contains(QStringLiteral("Password=") + password) ||
                     r.Err.contains(QStringLiteral("Password=") + password));
}

TEST(SiteBackup, AConnectionStringValueStaysOneValueForPgDump) {
    if (!RequirePg())
        return;
    // A database name that would add a setting of its own if it were pasted into pg_dump's connection text.
    const QString site =
        PgServerConnectString() + QStringLiteral(";Initial Catalog=\"nowhere' host='/nonexistent\"");
    TestDir dir;
    const TAdminRun run = RunAdmin({QStringLiteral("backup"), QStringLiteral("--connection"), site,
                                    QStringLiteral("--out"), dir.file(QStringLiteral("site.dump"))});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("database \"nowhere' host='/nonexistent\" does not exist")))
        << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("site.dump"))));
}

TEST(SiteBackup, ABackupIntoAMissingFolderIsRefusedNamingIt) {
    TestDatabase database(TestEngine::SQLite, TestSchema::Migrated);
    TestDir dir;
    const QString folder = dir.file(QStringLiteral("missing"));
    const TAdminRun run =
        RunAdmin({QStringLiteral("backup"), QStringLiteral("--connection"), database.ConnectString(),
                  QStringLiteral("--out"), folder + QStringLiteral("/site.backup")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, QStringLiteral("chargecfg-admin: The folder \"%1\" does not exist\n").arg(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(SiteBackup, MissingPostgreSQLProgramsAreNamed) {
    TestDir dir;
    const QString empty = dir.mkdir(QStringLiteral("bin"));
    const QString dump = dir.write(QStringLiteral("site.dump"), "not used");
    const QString site = QStringLiteral(
        "Provider=PostgreSQL;Data Source=127.0.0.1,1;Initial Catalog=nowhere;User ID=x;Password=y");
    const struct {
        QStringList Args;
        const char* Program;
    } cases[] = {
        {{QStringLiteral("backup"), QStringLiteral("--out"), dir.file(QStringLiteral("new.dump"))},
         "pg_dump"},
        {{QStringLiteral("restore"), QStringLiteral("--from"), dump}, "pg_restore"},
    };
    for (const auto& c : cases) {
        const TAdminRun run = RunAdmin(
            c.Args + QStringList{QStringLiteral("--connection"), site, QStringLiteral("--pg-bin"), empty});
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(
            run.Err,
            QStringLiteral("chargecfg-admin: %1 was not found in %2\n").arg(QLatin1String(c.Program), empty));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("new.dump"))));
}

// A pg_dump of the test's own on --pg-bin: it opens its output at once, as the
// real one does, records what it was given (its arguments a line each, the
// environment it was started with), and writes the dump only once the file
// "go" appears in its folder (or after a minute, so that it never lingers).
class TFakePgDump {
public:
    TFakePgDump() {
        const QString script =
            QStringLiteral(
                "#!/bin/sh\n"
                "cd '%1' || exit 3\n"
                "for a in \"$@\"; do case \"$a\" in --file=*) out=\"${a#--file=}\";; esac; done\n"
                "exec 3>\"$out\"\n"
                "printf '%s\\n' \"$@\" > args\n"
                "cat /proc/$$/environ > environment\n"
                ": > started\n"
                "i=0; while [ ! -e go ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                "printf 'PGDMP' >&3\n"
                ": > done\n")
                .arg(FDir.path());
        const QString program = FDir.write(QStringLiteral("pg_dump"), script.toUtf8());
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString Folder() const { return FDir.path(); }
    QString Recorded(const char* AName) const {
        QFile file(FDir.file(QLatin1String(AName)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("(none)");
    }
    void Go() const { FDir.write(QStringLiteral("go"), {}); }
    // Waits, with a generous deadline, until the program has opened its output
    // ("started") or has ended ("done").
    bool WaitFor(const char* AMarker) const {
        const QString marker = FDir.file(QLatin1String(AMarker));
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(marker) && timer.elapsed() < 60000)
            QThread::msleep(20);
        return QFileInfo::exists(marker);
    }

private:
    TestDir FDir;
};

const QString kDumpPassword = QStringLiteral("Dump-Secret-91");

QStringList FakeBackupArgs(const TFakePgDump& AFake, const QString& AOut) {
    return {QStringLiteral("backup"),
            QStringLiteral("--connection"),
            QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,1;Initial Catalog=site;User ID=clerk;"
                           "Password=") + kDumpPassword,
            QStringLiteral("--out"),
            AOut,
            QStringLiteral("--pg-bin"),
            AFake.Folder()};
}

// The files of a folder, by name.
std::string FilesIn(const QString& AFolder) {
    return QDir(AFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' ').toStdString();
}

// Sets one setting of this process's environment, which the programs it starts
// inherit, while it lives; a null value removes the setting.
class TEnvironmentSetting {
public:
    TEnvironmentSetting(const char* AName, const QByteArray& AValue)
        : FName(AName), FPrevious(qgetenv(AName)) {
        Set(AValue);
    }
    ~TEnvironmentSetting() { Set(FPrevious); }
    TEnvironmentSetting(const TEnvironmentSetting&) = delete;
    TEnvironmentSetting& operator=(const TEnvironmentSetting&) = delete;

private:
    void Set(const QByteArray& AValue) const {
        if (AValue.isNull())
            qunsetenv(FName);
        else
            qputenv(FName, AValue);
    }
    const char* FName;
    QByteArray FPrevious;
};

// The settings of an environment that carry AValue anywhere in them.
QStringList SettingsHolding(const QString& AEnvironment, const QString& AValue) {
    QStringList holding;
    for (const QString& setting : AEnvironment.split(QChar(0), Qt::SkipEmptyParts))
        if (setting.contains(AValue))
            holding << setting;
    return holding;
}

// The password reaches pg_dump in one place, its PGPASSWORD: neither on its
// command line (which every user of the machine can read) nor in a file, also
// not in a temporary one or one named by PGPASSFILE.
TEST(SiteBackup, PgDumpGetsThePasswordInItsEnvironmentOnlyAndTheBackupIsReadableByOwnerAndGroup) {
    for (const mode_t mask : TestUmasks) {
        SCOPED_TRACE(mask);
        const TUmask umask(mask);
        const TFakePgDump fake;
        fake.Go();
        TestDir dir;
        const QString out = dir.file(QStringLiteral("site.dump"));
        const QString temporary = dir.mkdir(QStringLiteral("tmp"));
        TAdminRun run;
        {
            const TEnvironmentSetting temporaryFolder("TMPDIR", temporary.toUtf8());
            const TEnvironmentSetting noPasswordFile("PGPASSFILE", QByteArray());
            run = RunAdmin(FakeBackupArgs(fake, out));
        }
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

        const QString environment = fake.Recorded("environment");
        EXPECT_EQ(SettingsHolding(environment, kDumpPassword), QStringList{"PGPASSWORD=" + kDumpPassword});
        EXPECT_EQ(SettingsHolding(environment, QStringLiteral("PGPASSFILE=")), QStringList());
        const QStringList args = fake.Recorded("args").split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(args.size(), 4) << fake.Recorded("args").toStdString();
        EXPECT_EQ(
            args.mid(0, 3),
            (QStringList{"--no-password",
                         "--dbname=dbname='site' host='127.0.0.1' port='1' user='clerk' connect_timeout='15'",
                         "--format=custom"}));
        EXPECT_TRUE(QRegularExpression("^--file=" + QRegularExpression::escape(out) + "\\.part-[^/]+$")
                        .match(args[3])
                        .hasMatch())
            << args[3].toStdString();
        EXPECT_EQ(FilesIn(temporary), "");
        EXPECT_EQ(FilesIn(dir.path()), "site.dump");
        EXPECT_EQ(ModeOf(out), 0640u);
        QFile dump(out);
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        EXPECT_EQ(dump.readAll(), QByteArray("PGDMP"));
    }
}

// A backup ended from outside while pg_dump writes leaves neither the partial
// dump nor anything holding the password; the signal still ends the tool.
TEST(SiteBackup, ABackupEndedBySignalLeavesNothingBehind) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const TFakePgDump fake;
        TestDir dir;
        const QString temporary = dir.mkdir(QStringLiteral("tmp"));
        const QString backups = dir.mkdir(QStringLiteral("backups"));
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral(CHARGECFG_ADMIN_PATH),
                   FakeBackupArgs(fake, backups + QStringLiteral("/site.dump")));
        ASSERT_TRUE(tool.waitForStarted(60000));
        const bool started = fake.WaitFor("started");
        // Mid-way: the partial dump is there, readable by its owner only.
        const QStringList partial = QDir(backups).entryList(QDir::Files);
        const unsigned partialMode = partial.isEmpty() ? 0 : ModeOf(backups + u'/' + partial.first());
        if (tool.state() == QProcess::Running)  // not yet reaped, so the id is still this test's child
            ::kill(pid_t(tool.processId()), signal);
        const bool ended = tool.waitForFinished(60000);
        fake.Go();
        EXPECT_TRUE(fake.WaitFor("done"));  // the orphaned pg_dump wrote into a file that is gone
        ASSERT_TRUE(started) << tool.readAllStandardError().toStdString();
        ASSERT_TRUE(ended);
        ASSERT_EQ(partial.size(), 1);
        EXPECT_TRUE(partial.first().startsWith(QStringLiteral("site.dump.part-"))) << partial.first().toStdString();
        EXPECT_EQ(partialMode, 0600u);
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(FilesIn(backups), "");
        EXPECT_EQ(FilesIn(temporary), "");
    }
}

// The same for a copy of an SQLite site, large enough to be stopped while its
// pages are copied or checked: the copy and its journal go.
TEST(SiteBackup, AnSQLiteBackupEndedBySignalLeavesNothingBehind) {
    TestDir dir;
    const QString site = SQLiteSite(dir.file(QStringLiteral("large.db")));
    {
        TMSConnection connection;
        connection.SetConnectString(site + QStringLiteral(";Mode=Create"));
        connection.ExecSQL(QStringLiteral(
            "CREATE TABLE Filler (Data BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < 160) INSERT INTO Filler SELECT randomblob(1048576) FROM n"));
    }
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const QString backups = dir.mkdir(QStringLiteral("backups-%1").arg(signal));
        QProcess tool;
        tool.start(QStringLiteral(CHARGECFG_ADMIN_PATH),
                   {QStringLiteral("backup"), QStringLiteral("--connection"), site, QStringLiteral("--out"),
                    backups + QStringLiteral("/site.backup")});
        ASSERT_TRUE(tool.waitForStarted(60000));
        QElapsedTimer timer;
        timer.start();
        QStringList partial;
        while (partial.isEmpty() && tool.state() == QProcess::Running && timer.elapsed() < 60000)
            partial = QDir(backups).entryList({QStringLiteral("site.backup.part-*")}, QDir::Files);
        if (tool.state() == QProcess::Running)  // not yet reaped, so the id is still this test's child
            ::kill(pid_t(tool.processId()), signal);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_FALSE(partial.isEmpty()) << "the copy ended before it could be stopped";  // the copy, maybe its journal
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
        // A test process held up long enough by a busy machine may signal only after the copy got its name.
        EXPECT_EQ(QDir(backups).entryList({QStringLiteral("*.part-*")}, QDir::Files).join(u' ').toStdString(), "");
    }
}

}  // namespace
