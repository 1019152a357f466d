// The administration tool, run as a real process.

#include "support/AdminTool.h"

#include "support/EngineTest.h"
#include "support/FileMode.h"

#include "config/VhConfigInfo.h"
#include "db/VhSQLDatabase.h"
#include "db/VhSchema.h"
#include "errorreport/VarnholtEurekaProcs7.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/DataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <memory>
#include <sys/stat.h>

namespace {

// Returns an empty string when the file cannot be opened, so a missing file and an empty file read
// the same. Tests compare these contents byte for byte after decoding them as UTF-8.
QString ReadFile(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes a folder the current one while the object lives, as a program started there.
class TCurrentFolder {
public:
    // The previous path is captured in the initializer before setCurrent runs, so the destructor
    // can restore it. Objects of this class declared one after another in a scope restore in
    // reverse order. In TheSiteOptionGivesTheCommandsTheSitesDatabase, configFolder returns to
    // "elsewhere" first, then elsewhere returns to the original folder.
    explicit TCurrentFolder(const QString& AFolder) : FPrevious(QDir::currentPath()) {
        QDir::setCurrent(AFolder);
    }
    ~TCurrentFolder() { QDir::setCurrent(FPrevious); }

private:
    QString FPrevious;
};

// Two pairs differ only in case ("CFG"/"Cfg", "EMPMAST"/"EmpMast"), so the eight names fold to six
// when case is ignored. That is the ConnectLib row count AFailedSetUpWritesNothing expects.
const QStringList kProgramNames = {"CFG",        "Cfg", "EMPMAST", "EmpMast",
                                   "UserAccess", "CAD", "MCT_WEB", "OFFENSE"};

// Opens the query and returns the first column of the row it lands on. The data set belongs to the
// unique_ptr, so it is freed on return, after the value has been read. It is used for single-value
// queries such as COUNT(*), on both a plain TMSConnection and the TVhSQLDatabase.
QVariant Value(TMSConnection& AConnection, const QString& ASql) {
    const std::unique_ptr<TCustomDADataSet> query(AConnection.CreateDataSet(nullptr));
    query->SetSQL(ASql);
    query->Open();
    return query->Fields(0)->Value();
}

// A site folder, and for PostgreSQL the name of a database that init-site creates.
class AdminSiteTest : public EngineTest {
protected:
    // Every test of this fixture hands the engine base TestSchema::Absent. The tests then leave it
    // to the tool's own init-site or migrate to bring the schema to its latest version.
    AdminSiteTest() : EngineTest(TestSchema::Absent) {}

    // The folder comes right after the command, then --connection with the unmasked string. This
    // is the same text later compared against the site file's ConnStr line.
    QStringList InitSiteArgs(bool ADemo) const {
        QStringList args{QStringLiteral("init-site"), FSite, QStringLiteral("--connection"), SiteConnectString()};
        if (ADemo)
            args << QStringLiteral("--demo");
        return args;
    }
    // The site's database, with a password to be masked wherever the tool shows it.
    QString SiteConnectString() const {
        // SQLite gets a relative Data Source. Elsewhere the tests resolve it against the site's
        // Varnholt.Cfg folder, either through SetBaseFolder or by making that folder current. The
        // tests call this several times and compare the result with what the tool wrote, so
        // repeated calls must give the same text.
        return WithPassword(IsPg() ? Database().ConnectString()
                                   : QStringLiteral("Provider=SQLite;Data Source=Varnholt.db"));
    }
    // Uses '/' throughout. Comparisons with the tool's printed text pass it through
    // toNativeSeparators first.
    QString IniPath() const { return FSite + QStringLiteral("/Varnholt.Cfg/Varnholt.ini"); }

    // FDir is declared before FSite, and members initialise in declaration order, so FSite's
    // initializer can already use FDir.
    TestDir FDir;
    const QString FSite = FDir.file(QStringLiteral("site"));
};

TEST_P(AdminSiteTest, InitSiteMakesASiteThatTheProgramsOpen) {
    const TAdminRun run = RunAdmin(InitSiteArgs(true));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString password = ConnectionStringValue(SiteConnectString(), QStringLiteral("Password"));
    ASSERT_FALSE(password.isEmpty());
    // The administrator's first password is random: the rest of the text is compared around it.
    static const QRegularExpression shown(QStringLiteral("first password ([A-Z2-9]{12}) "));
    const QString firstPassword = shown.match(run.Out).captured(1);
    // QString::arg fills the lowest-numbered placeholder first, so %3 gets firstPassword and %4
    // gets the ini path. In the text, %4 comes before %3.
    EXPECT_EQ(run.Out, QStringLiteral("Site set up in %1\n  database: %2\n  site file: %4 holds the database "
                                      "password and is readable by its owner and group only\n"
                                      "  demo agency and charges loaded\n"
                                      "  administrator ADMIN, first password %3 (shown only now; to be changed "
                                      "at the first login)\n")
                           .arg(QDir::toNativeSeparators(FSite), MaskConnectionString(SiteConnectString()),
                                firstPassword, QDir::toNativeSeparators(IniPath())));
    // The raw password must be absent from the output and the masked form present, so the tool's
    // text cannot pass by leaving the password out altogether.
    EXPECT_FALSE(run.Out.contains(QStringLiteral("Password=") + password));
    EXPECT_TRUE(run.Out.contains(QStringLiteral("Password=*****"))) << run.Out.toStdString();

    const QString ini = ReadFile(IniPath());
    // Unlike the printed text, the site file holds the connection string unmasked, password
    // included.
    EXPECT_TRUE(ini.contains(QStringLiteral("ConnStr=") + SiteConnectString())) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("AllowFreeText=0")));
    EXPECT_TRUE(QFileInfo(FSite + QStringLiteral("/Help")).isDir());
    EXPECT_TRUE(QFileInfo(FSite + QStringLiteral("/Logs")).isDir());

    // The checks from here on read the site the way a program started in the site folder would.
    const TCurrentFolder current(FSite);
    // The demo's programs keep their error reports in its log folder and send none.
    crash::TReportOptions report;
    bool handle = false;
    // The call is given an empty error info. Only the report options it fills in are checked.
    VhExceptionNotify(crash::TErrorInfo{}, report, handle);
    EXPECT_EQ(report.Send.Kind, crash::TSendKind::None);
    EXPECT_EQ(report.KeepFolder, QDir::toNativeSeparators(FSite + QStringLiteral("/Logs")));

    // Built after the folder change, so each program name below resolves through the site just
    // created.
    TVhConfigInfo info;
    for (const QString& program : kProgramNames)
        EXPECT_EQ(info.GetConnectString(program), SiteConnectString()) << program.toStdString();
    // The help path ends with a separator, so a help file name can be appended directly.
    EXPECT_EQ(info.GetHelpPath(QStringLiteral("CFG")),
              QDir::toNativeSeparators(FSite + QStringLiteral("/Help/")));
    EXPECT_TRUE(QFileInfo(FSite + QStringLiteral("/Help/VarnholtKXR_Charge_Configuration.chm")).isFile());

    // The database is reached the way the CFG program reaches it: through the config info and the
    // program name, both set before Open.
    TVhSQLDatabase db;
    db.SetVhConfigInfo(&info);
    db.SetProgramName(QStringLiteral("CFG"));
    db.Open();
    EXPECT_EQ(TVhSchema(db).CurrentVersion(), TVhSchema::LatestVersion(db.EngineKind()));
    EXPECT_GE(Value(db, QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS")).toInt(), 300);
    EXPECT_GT(Value(db, QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS WHERE INACTIVE = TRUE")).toInt(), 0);
    // PRIMARY is an SQL keyword, hence the double quotes around the column name.
    EXPECT_EQ(
        Value(db, QStringLiteral("SELECT ORG_STATEA FROM CFGAGNCY WHERE \"PRIMARY\" = TRUE")).toString(),
        QStringLiteral("FL"));

    const std::unique_ptr<TCustomDADataSet> charges(db.CreateDataSet(nullptr));
    charges->SetSQL(
        QStringLiteral("SELECT FSN, ACL, ACD, FCICCODEV, FSDESC, BONDAMT, FK_ViolationType FROM FSS_AFIS"));
    charges->Open();
    // Three uppercase letters or digits, a dot, four digits, a dot, four digits, for example
    // "ABC.1234.5678". Nothing may come before or after.
    const QRegularExpression statute(QStringLiteral("^[0-9A-Z]{3}\\.[0-9]{4}\\.[0-9]{4}$"));
    QSet<QString> numbers;
    for (; !charges->Eof(); charges->Next()) {
        const QString fsn = charges->FieldByName(QStringLiteral("FSN"))->AsString();
        EXPECT_TRUE(statute.match(fsn).hasMatch()) << fsn.toStdString();
        numbers.insert(fsn);
        EXPECT_FALSE(charges->FieldByName(QStringLiteral("FCICCODEV"))->AsString().isEmpty());
        EXPECT_FALSE(charges->FieldByName(QStringLiteral("FK_ViolationType"))->IsNull());
    }
    // The set drops duplicates, so its size matches RecordCount only if every FSN is distinct. For
    // example, 300 rows with one repeated number would give 299.
    EXPECT_EQ(numbers.size(), charges->RecordCount());

    // Every charge carries a UCR and a NIBRS code of the agency's state, and the
    // categories offered are included entries of group 32.
    EXPECT_EQ(
        Value(db, QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS F WHERE NOT EXISTS (SELECT 1 FROM "
                                 "FssUcrNibrsXref X JOIN CfgUcrNibrsChoices C ON C.CodeID = X.CodeID "
                                 "WHERE X.ChargeNum = F.ChargeNum AND X.TypeID = 2 AND C.STATE = 'FL')"))
            .toInt(),
        0);
    // Unlike the TypeID 2 check above, this one joins no choices table. Only the existence of a
    // TypeID 1 cross-reference row is checked.
    EXPECT_EQ(Value(db, QStringLiteral("SELECT COUNT(*) FROM FSS_AFIS F WHERE NOT EXISTS (SELECT 1 FROM "
                                       "FssUcrNibrsXref X WHERE X.ChargeNum = F.ChargeNum AND X.TypeID = 1)"))
                  .toInt(),
              0);
    EXPECT_GT(
        Value(db, QStringLiteral("SELECT COUNT(*) FROM CfgChoices WHERE GROUPID = 32 AND INCLUDE = TRUE"))
            .toInt(),
        5);
    EXPECT_EQ(
        Value(db, QStringLiteral("SELECT Code FROM CfgUcrNibrsChoices WHERE TypeID = 2 AND Code = '09A'"))
            .toString(),
        QStringLiteral("09A"));
}

TEST_P(AdminSiteTest, AFailedSetUpWritesNothing) {
    ASSERT_EQ(RunAdmin(InitSiteArgs(true)).ExitCode, 0);
    // The site file is kept as text, so the refused run can be shown to leave it unchanged.
    const QString firstIni = ReadFile(IniPath());

    // The same folder again: refused, the site stays as it was.
    TAdminRun again = RunAdmin(InitSiteArgs(false));
    // A refusal exits with 1. Command-line mistakes exit with 2, as
    // CommandLineMistakesShowTheUsage expects.
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains(QStringLiteral("already exists"))) << again.Err.toStdString();
    EXPECT_EQ(ReadFile(IniPath()), firstIni);

    // Without its site file the database is found again, but holds an agency:
    // the demo data is refused, and no site file is written.
    ASSERT_TRUE(QFile::remove(IniPath()));
    again = RunAdmin(InitSiteArgs(true));
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Err.contains(QStringLiteral("already holds agencies"))) << again.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(IniPath()));

    TMSConnection db;
    // The base folder lets the relative SQLite Data Source name the site's database file. A
    // PostgreSQL connection string names its server directly.
    db.SetConnectString(SiteConnectString());
    db.SetBaseFolder(FSite + QStringLiteral("/Varnholt.Cfg"));
    // Still exactly one agency: the refused demo load added none.
    EXPECT_EQ(Value(db, QStringLiteral("SELECT COUNT(*) FROM CFGAGNCY")).toInt(), 1);
    // One row a program, whatever spellings of its name the modules use.
    EXPECT_EQ(Value(db, QStringLiteral("SELECT COUNT(*) FROM ConnectLib")).toInt(), 6);
}

TEST_P(AdminSiteTest, MigrateBringsADatabaseToTheLatestVersionOnce) {
    // A database separate from the site. The expected output below implies every migration from 1
    // up is applied to it.
    const TestDatabase database(GetParam());
    const QString connection = WithPassword(database.ConnectString());
    const QString shown = MaskConnectionString(connection);
    // Masking must change the text. Otherwise the output comparisons below would not show that the
    // password stays hidden.
    ASSERT_NE(shown, connection);
    QStringList versions;
    // Builds "1, 2, …, N" for the engine's latest version. With a latest version of 3, the
    // expected text is "applied migrations 1, 2, 3".
    for (int version = 1; version <= TVhSchema::LatestVersion(IsPg() ? TEngineKind::PostgreSQL : TEngineKind::SQLite);
         ++version)
        versions << QString::number(version);
    TAdminRun run = RunAdmin({QStringLiteral("migrate"), QStringLiteral("--connection"), connection});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, shown + QStringLiteral(": applied migrations ") + versions.join(QStringLiteral(", ")) + u'\n');

    // The second run on the same database applies nothing and still exits with 0.
    run = RunAdmin({QStringLiteral("migrate"), QStringLiteral("--connection"), connection});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Out, shown + QStringLiteral(": already up to date\n"));
}

// Every command that takes a connection finds it through the site, from any current folder, and shows no warning.
TEST_P(AdminSiteTest, TheSiteOptionGivesTheCommandsTheSitesDatabase) {
    const TAdminRun setUp = RunAdmin(InitSiteArgs(true));
    ASSERT_EQ(setUp.ExitCode, 0) << setUp.Err.toStdString();
    // The current folder is moved away from the site. A relative Data Source can then only resolve
    // correctly if the tool reads it through --site.
    const TCurrentFolder elsewhere(FDir.mkdir(QStringLiteral("elsewhere")));
    const QStringList site{QStringLiteral("--site"), FSite};
    const QString exported = FDir.file(QStringLiteral("charges.csv"));
    const QString backup = FDir.file(QStringLiteral("site.backup"));
    const QString report = FDir.file(QStringLiteral("summary.pdf"));
    // The order matters. generate-charges and grant change the database before the export,
    // export-charges writes the file that import-charges then reads with --dry-run, and backup and
    // report leave files checked at the end.
    const QStringList commands[] = {
        {QStringLiteral("check")},
        {QStringLiteral("migrate")},
        {QStringLiteral("generate-charges"), QStringLiteral("--count"), QStringLiteral("2")},
        {QStringLiteral("grant"), QStringLiteral("ADMIN"), QStringLiteral("KXR"), QStringLiteral("CHARGECFG"),
         QStringLiteral("REPORTS"), QStringLiteral("FA")},
        {QStringLiteral("history")},
        {QStringLiteral("export-charges"), QStringLiteral("--out"), exported},
        {QStringLiteral("import-charges"), exported, QStringLiteral("--dry-run")},
        {QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--out"), report},
        {QStringLiteral("backup"), QStringLiteral("--out"), backup},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.first().toStdString());
        // --site is appended after each command's own arguments.
        const TAdminRun run = RunAdmin(command + site);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        // With --site no password is typed on the command line, so no warning may appear.
        EXPECT_EQ(run.Warnings, QString());
    }
    // The same database as the site file's connection string names from the site's folder.
    const TCurrentFolder configFolder(FSite + QStringLiteral("/Varnholt.Cfg"));
    const TAdminRun direct = RunAdmin({QStringLiteral("export-charges"), QStringLiteral("--connection"),
                                       SiteConnectString()});
    ASSERT_EQ(direct.ExitCode, 0) << direct.Err.toStdString();
    EXPECT_GT(direct.Out.size(), 1000);
    // Without --out the export goes to standard output. The output must equal the file written
    // through --site, since both read the same database.
    EXPECT_EQ(ReadFile(exported), direct.Out);
    EXPECT_TRUE(QFileInfo(backup).size() > 0);
    EXPECT_TRUE(QFileInfo(report).size() > 0);
}

// Instantiates the parameterised AdminSiteTest cases. GetParam and IsPg then select the engine
// each instance runs against.
INSTANTIATE_ENGINE_TESTS(AdminSiteTest);

// The files that hold password hashes, passwords or charges are kept from other users whatever the umask.
TEST(AdminTool, FilesWithSecretsOrChargesAreReadableByOwnerAndGroupOnly) {
    // Each umask gets a fresh TestDir and its own TUmask, so init-site always starts on an empty
    // folder under that mask.
    for (const mode_t mask : TestUmasks) {
        SCOPED_TRACE(mask);
        const TUmask umask(mask);
        const TestDir dir;
        const QString site = dir.file(QStringLiteral("site"));
        const QString config = site + QStringLiteral("/Varnholt.Cfg/");
        const TAdminRun setUp =
            RunAdmin({QStringLiteral("init-site"), site, QStringLiteral("--demo"), QStringLiteral("--connection"),
                      QStringLiteral("Provider=SQLite;Data Source=Varnholt.db;Password=Unused-Secret-7")});
        ASSERT_EQ(setUp.ExitCode, 0) << setUp.Err.toStdString();
        const QString backup = dir.file(QStringLiteral("site.backup"));
        const QString restored = dir.file(QStringLiteral("restored.db"));
        const QStringList fromSite{QStringLiteral("--site"), site};
        // Backup comes first, because the final restore reads the file it writes.
        const QStringList commands[] = {
            QStringList{QStringLiteral("backup"), QStringLiteral("--out"), backup} + fromSite,
            QStringList{QStringLiteral("export-charges"), QStringLiteral("--out"), dir.file(QStringLiteral("charges.csv"))} + fromSite,
            QStringList{QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--out"), dir.file(QStringLiteral("summary.pdf"))} + fromSite,
            {QStringLiteral("restore"), QStringLiteral("--from"), backup, QStringLiteral("--connection"),
             QStringLiteral("Provider=SQLite;Data Source=") + restored},
        };
        for (const QStringList& command : commands) {
            const TAdminRun run = RunAdmin(command);
            EXPECT_EQ(run.ExitCode, 0) << command.first().toStdString() << ": " << run.Err.toStdString();
        }
        // SQLite makes the log files of an open database with the database's mode.
        TMSConnection open;
        open.SetConnectString(QStringLiteral("Provider=SQLite;Data Source=Varnholt.db"));
        open.SetBaseFolder(config);
        open.Open();
        const QString files[] = {
            config + QStringLiteral("Varnholt.db"),        config + QStringLiteral("Varnholt.db-wal"),
            config + QStringLiteral("Varnholt.db-shm"),    config + QStringLiteral("Varnholt.db.locks"),
            config + QStringLiteral("Varnholt.ini"),       config + QStringLiteral("ErrorReporting.ini"),
            backup,
            dir.file(QStringLiteral("charges.csv")),       dir.file(QStringLiteral("summary.pdf")),
            restored,                                      restored + QStringLiteral(".locks"),
        };
        // 0640 is expected for every file under every umask tried, database side files and
        // restored copies included.
        for (const QString& file : files)
            EXPECT_EQ(ModeOf(file), 0640u) << file.toStdString();
    }
}

TEST(AdminTool, ASiteFolderWithoutASiteFileIsNamed) {
    const TestDir dir;
    // The site folder exists but holds no Varnholt.Cfg, so check fails with 1. The message shows
    // the path built from dir.path() as given.
    const TAdminRun run = RunAdmin({QStringLiteral("check"), QStringLiteral("--site"), dir.path()});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, QStringLiteral("chargecfg-admin: %1/Varnholt.Cfg/Varnholt.ini does not exist; --site names "
                                      "the folder that holds Varnholt.Cfg\n")
                           .arg(dir.path()));
}

// The password of a connection string typed on the command line is in every user's process list.
TEST(AdminTool, APasswordOnTheCommandLineIsWarnedOf) {
    const TestDir dir;
    // No --connection is given, yet the test below finds the database at Varnholt.Cfg/Varnholt.db
    // in the site.
    const TAdminRun setUp = RunAdmin({QStringLiteral("init-site"), dir.path()});
    ASSERT_EQ(setUp.ExitCode, 0) << setUp.Err.toStdString();
    const QString file = dir.file(QStringLiteral("Varnholt.Cfg/Varnholt.db"));
    const QString warning = QStringLiteral(
        "chargecfg-admin: warning: the password in --connection can be read by every user of this machine while "
        "the command runs; --site DIR takes the connection from the site's Varnholt.ini instead\n");
    // The warning must follow the parsed password, not the raw text. A quoted value may hold ';'
    // and "--". The lowercase "pwd" alias is attached to the option with '='. An empty Password=
    // counts as no password.
    const struct {
        const char* What;
        QStringList Args;
        QString Warnings;
    } cases[] = {
        {"password", {QStringLiteral("--connection"), QStringLiteral("Provider=SQLite;Data Source=%1;Password=\"it's; --\"").arg(file)}, warning},
        {"alias in another case", {QStringLiteral("--connection=Provider=SQLite;Data Source=%1;pwd=\"a;b\"").arg(file)}, warning},
        {"no password", {QStringLiteral("--connection"), QStringLiteral("Provider=SQLite;Data Source=%1").arg(file)}, QString()},
        {"empty password", {QStringLiteral("--connection"), QStringLiteral("Provider=SQLite;Data Source=%1;Password=").arg(file)}, QString()},
        {"site", {QStringLiteral("--site"), dir.path()}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case runs "check" with only its own connection arguments, so the exit code and
        // warnings belong to that case alone.
        const TAdminRun run = RunAdmin(QStringList{QStringLiteral("check")} + c.Args);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_EQ(run.Warnings, c.Warnings);
    }
}

TEST(AdminTool, CommandLineMistakesShowTheUsage) {
    TAdminRun run = RunAdmin({QStringLiteral("--help")});
    // --help is not a mistake: it exits with 0 and prints the usage on standard output.
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("init-site DIR")));

    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{}, "No command given"},
        {{"frobnicate"}, "Unknown command frobnicate"},
        {{"init-site"}, "init-site needs exactly one folder"},
        {{"init-site", "a", "b"}, "init-site needs exactly one folder"},
        {{"init-site", "a", "--colour"}, "Unknown option --colour"},
        {{"init-site", "a", "--connection"}, "--connection needs a connection string"},
        {{"migrate"}, "migrate needs --connection CONNSTR"},
        {{"migrate", "--demo", "--connection", "Provider=SQLite;Data Source=x.db"},
         "migrate takes only --connection"},
        {{"check", "--site"}, "--site needs a site folder"},
        {{"check", "--site", "a", "--connection", "Provider=SQLite;Data Source=x.db"},
         "Give either --site or --connection, not both"},
        {{"init-site", "a", "--site", "b"}, "init-site takes no --site: its folder is the new site"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        run = RunAdmin(c.args);
        // Every mistake exits with 2 and writes both its own message and the usage to standard
        // error.
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.message))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Usage:")));
    }
}

TEST(AdminTool, InitSiteMakesTheRecordLockFileWithTheDatabasesModeAndGroup) {
    const TestDir dir;
    const QString site = dir.file(QStringLiteral("site"));
    const TAdminRun run = RunAdmin({QStringLiteral("init-site"), site});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QByteArray database = QFile::encodeName(site + QStringLiteral("/Varnholt.Cfg/Varnholt.db"));
    struct stat db {}, locks {};
    ASSERT_EQ(::stat(database.constData(), &db), 0);
    ASSERT_EQ(::stat((database + ".locks").constData(), &locks), 0);
    // The lock file gets the database's read and write bits and no others. A database at 0640
    // gives 0640; one at 0755 gives 0644.
    EXPECT_EQ(locks.st_mode & 07777, db.st_mode & 0666);
    // The lock file must also share the database file's group.
    EXPECT_EQ(locks.st_gid, db.st_gid);
}

TEST_P(AdminSiteTest, ASiteFileWithAPasswordIsReadableByItsOwnerAndGroupOnly) {
    const TAdminRun run = RunAdmin(InitSiteArgs(false));
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Even without the demo, the connection string carries a password, so the site file is
    // restricted.
    EXPECT_EQ(ModeOf(IniPath()), 0640u);
    // Only a demo decides how the site's error reports are sent.
    EXPECT_FALSE(QFileInfo::exists(FSite + QStringLiteral("/Varnholt.Cfg/ErrorReporting.ini")));
    // The output is exactly these three lines. Without --demo there is no demo line and no
    // administrator line.
    EXPECT_EQ(run.Out, QStringLiteral("Site set up in %1\n  database: %2\n  site file: %3 holds the database "
                                      "password and is readable by its owner and group only\n")
                           .arg(QDir::toNativeSeparators(FSite), MaskConnectionString(SiteConnectString()),
                                QDir::toNativeSeparators(IniPath())));
}

TEST(AdminTool, ASiteFileWithoutAPasswordKeepsTheUsualMode) {
    const TestDir dir;
    const QString site = dir.file(QStringLiteral("site"));
    const TAdminRun run = RunAdmin({QStringLiteral("init-site"), site});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // umask can only be read by setting it, so it is set to 0 and at once set back to the value
    // returned. With a mask of 022, the expected mode is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(site + QStringLiteral("/Varnholt.Cfg/Varnholt.ini")), 0666u & ~unsigned(mask));
    // The "site file" line appears only when the file holds a password.
    EXPECT_FALSE(run.Out.contains(QStringLiteral("site file")));
}

TEST(AdminTool, APortAfterAColonGetsTheCommaHint) {
    // Without PostgreSQL the test returns early and counts as passed.
    if (!RequirePg())
        return;
    const TestDir dir;
    const QString site = dir.file(QStringLiteral("site"));
    // The host and port are joined with a colon. The expected hint shows the same address with a
    // comma instead.
    const QString connection = ApplyConnectionStringOverlay(
        PgServerConnectString(), QStringLiteral("Data Source=127.0.0.1:54329;Initial Catalog=chargecfg_never"));
    const TAdminRun run =
        RunAdmin({QStringLiteral("init-site"), site, QStringLiteral("--connection"), connection});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("could not translate host name"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(
        QStringLiteral("\nWrite the port after a comma, not a colon: \"Data Source=127.0.0.1,54329\".\n")))
        << run.Err.toStdString();
    // The failed connection leaves no site folder behind.
    EXPECT_FALSE(QFileInfo::exists(site));
}

TEST(AdminTool, AnUnknownProviderCreatesNothing) {
    const TestDir dir;
    const QString site = dir.file(QStringLiteral("site"));
    const TAdminRun run = RunAdmin({QStringLiteral("init-site"), site, QStringLiteral("--connection"),
                                    QStringLiteral("Provider=Oracle;Data Source=db1")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Unknown database provider 'Oracle'")))
        << run.Err.toStdString();
    // The provider is rejected before anything is written, so no site folder exists afterwards.
    EXPECT_FALSE(QFileInfo::exists(site));
}

TEST(AdminTool, ARefusedLoginRemovesWhatWasCreatedAndShowsNoPassword) {
    if (!RequirePg())
        return;
    const TestDir dir;
    const QString site = dir.file(QStringLiteral("site"));
    // The overlay replaces the catalog and password of the server's connection string. Only the
    // password is wrong, so the login itself is refused.
    const QString connection = ApplyConnectionStringOverlay(
        PgServerConnectString(), QStringLiteral("Initial Catalog=chargecfg_never;Password=Wr0ng-Secret"));
    const TAdminRun run =
        RunAdmin({QStringLiteral("init-site"), site, QStringLiteral("--connection"), connection});
    EXPECT_EQ(run.ExitCode, 1);
    // Neither stream may show the rejected password, even inside an error message.
    EXPECT_FALSE(run.Err.contains(QStringLiteral("Wr0ng-Secret")));
    EXPECT_FALSE(run.Out.contains(QStringLiteral("Wr0ng-Secret")));
    EXPECT_FALSE(QFileInfo::exists(site));
}

}  // namespace
