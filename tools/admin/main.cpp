// chargecfg-admin: sets up and migrates the databases of Charge Configuration
// sites and keeps their users, passwords and grants.

#include "ChargeGenerator.h"
#include "ChargeHistoryCommand.h"
#include "ChargeTransfer.h"
#include "PasswordInput.h"
#include "PgClient.h"
#include "ReportCommand.h"
#include "SiteBackup.h"
#include "SiteCheck.h"
#include "SiteConnection.h"
#include "SiteSetup.h"
#include "UserAdmin.h"

#include "db/VhHistoryChain.h"
#include "db/VhProgramRole.h"
#include "db/VhSchemaCheck.h"
#include "db/VhServerRoutines.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/MSConnection.h"
#include "platform/os/FileModes.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <exception>
#include <memory>

namespace {

// This text is printed for --help and after every usage error, which exits with code 2. The
// commands and options it lists must match what Parse accepts and RunCommand dispatches.
const char* const kUsage =
    "Usage:\n"
    "  chargecfg-admin COMMAND ... --site DIR\n"
    "      Every command below that takes --connection CONNSTR takes --site DIR\n"
    "      instead: the database that the site in DIR names in its\n"
    "      Varnholt.Cfg/Varnholt.ini (a relative SQLite file taken relative to that\n"
    "      file's folder, as the programs take it). A password given in CONNSTR\n"
    "      can be read by every user of the machine while the command runs; the\n"
    "      tool warns of it, and --site keeps it off the command line.\n"
    "  chargecfg-admin init-site DIR [--connection CONNSTR] [--demo] [--program-role ROLE]\n"
    "      Sets up a site in DIR: writes DIR/Varnholt.Cfg/Varnholt.ini, creates and\n"
    "      migrates the site's database and fills its program list. Without\n"
    "      --connection the database is the file Varnholt.db beside Varnholt.ini;\n"
    "      otherwise CONNSTR names it, e.g.\n"
    "        \"Provider=PostgreSQL;Data Source=host,5432;Initial Catalog=varnholt;\n"
    "         User ID=clerk;Password=...\"  (created when missing)\n"
    "      --demo also loads a demo agency with its codes and charges and adds the\n"
    "      administrator ADMIN with full access, whose first password is shown\n"
    "      once and must be changed at the first login. A demo site's programs\n"
    "      send no error report: Varnholt.Cfg/ErrorReporting.ini keeps them in the\n"
    "      site's log folder.\n"
    "      --program-role ROLE (a server site) gives the existing database role\n"
    "      ROLE the program's rights (as grant-program-role does) and writes it,\n"
    "      with its password asked for as for add-user, into the site file in\n"
    "      place of the owner's connection of CONNSTR (with Integrated Security,\n"
    "      where each user signs on as himself, the role is only granted).\n"
    "  chargecfg-admin migrate --connection CONNSTR\n"
    "      Brings the database of CONNSTR to this program's schema version\n"
    "      (a relative SQLite file is taken relative to the current folder),\n"
    "      then compares its tables, indexes, triggers and routines with this\n"
    "      version's; ends with exit code 1, naming them, when any differ.\n"
    "  chargecfg-admin check --connection CONNSTR [--head HASH]\n"
    "      Checks the database of CONNSTR: the full integrity check of an SQLite\n"
    "      file; that its schema version is this program's; that its tables,\n"
    "      indexes, triggers (each enabled) and routines are this version's; that\n"
    "      every row of the charge history is in its unbroken chain of hashes;\n"
    "      on a server, that no role but the owner holds more than the program's\n"
    "      rights. --head HASH, a head printed earlier by history --head, must be\n"
    "      in the chain: then nothing before it was rewritten. Ends with exit\n"
    "      code 1, naming every problem found, when there is one.\n"
    "  chargecfg-admin grant-program-role ROLE --connection CONNSTR\n"
    "      Gives the existing server role ROLE exactly the rights the program\n"
    "      needs in the site's database, and no other: CONNSTR is the owner's\n"
    "      connection (the role that set the site up and migrates it).\n"
    "  chargecfg-admin backup --connection CONNSTR --out FILE [--pg-bin DIR]\n"
    "      Backs the database of CONNSTR up into the new file FILE while the\n"
    "      programs go on working: an SQLite site as a checked copy of its file,\n"
    "      a PostgreSQL site with pg_dump in its custom format (the password\n"
    "      goes to pg_dump in its environment). FILE is readable by its owner and\n"
    "      group only (mode 0640); while it is written it has another name and\n"
    "      is removed when the backup fails or is interrupted. DIR is the folder\n"
    "      of pg_dump and pg_restore (default: PATH, then the newest\n"
    "      /usr/lib/postgresql/*/bin).\n"
    "  chargecfg-admin restore --connection CONNSTR --from FILE [--pg-bin DIR]\n"
    "      Restores the backup FILE into a new site's database: an SQLite file\n"
    "      that does not exist yet, or a PostgreSQL database without tables\n"
    "      (created when missing) with pg_restore.\n"
    "  chargecfg-admin generate-charges --connection CONNSTR --count N [--seed S]\n"
    "      Adds N random charges, with their codes and categories, to the\n"
    "      migrated database of CONNSTR, for benchmark sites; the same seed S\n"
    "      (default 1) gives the same charges.\n"
    "  chargecfg-admin report detail|summary --connection CONNSTR --out FILE [--charge KEY]\n"
    "      Writes the charge detail report of the active charge whose unique key\n"
    "      is KEY, or the summary report of all active charges, into the PDF file\n"
    "      FILE, printed by the logon user for the primary agency.\n"
    "  chargecfg-admin export-charges --connection CONNSTR [--out FILE]\n"
    "      Writes every charge, with its codes and crime categories, as\n"
    "      comma-separated values into FILE (default: standard output).\n"
    "  chargecfg-admin import-charges --connection CONNSTR FILE [--dry-run]\n"
    "                 [--on-existing update|skip]\n"
    "      Imports the charges of FILE, as export-charges writes it, in one\n"
    "      transaction: prints the new, changed and rejected lines first, each\n"
    "      rejected line with its number and every reason; any rejected line,\n"
    "      or a charge being edited, imports nothing. A charge is found by its\n"
    "      number, level and degree; --on-existing skip leaves existing charges\n"
    "      as they are. --dry-run changes nothing. Ends with exit code 1 when a\n"
    "      line is rejected, with --dry-run too, and 0 when every line can be\n"
    "      imported (and, without --dry-run, was).\n"
    "  chargecfg-admin add-user NAME --perno N [--expired] --connection CONNSTR\n"
    "      Adds user NAME for the person with personnel number N. The password is\n"
    "      asked for at the terminal (or read from the first line of standard\n"
    "      input); --expired makes the user change it at the first login.\n"
    "      Passwords are not case-sensitive: the login dialog sends them in upper\n"
    "      case, and so they are stored.\n"
    "  chargecfg-admin set-password NAME [--expired] --connection CONNSTR\n"
    "      Gives user NAME a new password, read and stored as for add-user, and\n"
    "      ends a lockout.\n"
    "  chargecfg-admin grant NAME SUITE MODULE SECTION LEVEL --connection CONNSTR\n"
    "      Grants the person of user NAME the access level LEVEL at SUITE, MODULE\n"
    "      and SECTION, e.g. grant JSMITH KXR CHARGECFG RUN FA.\n"
    "  chargecfg-admin history --connection CONNSTR [--charge NUMBER] [--since DATE]\n"
    "  chargecfg-admin history --connection CONNSTR --head\n"
    "      Prints the history of changes to the charges, their codes and their\n"
    "      categories, newest first, one tab-separated line each: of the charges\n"
    "      that have or had charge number NUMBER, from DATE (2026-03-31, or\n"
    "      2026-03-31T14:30:00 in local time) on. --head prints only the hash of\n"
    "      the history's latest row instead, the head of its chain: kept where\n"
    "      nobody who can write the database can change it, it lets check --head\n"
    "      prove later that nothing written before it was changed or removed.\n"
    "  chargecfg-admin --help\n"
    "      Shows this text.\n"
    "Exit codes: 0 when the command succeeded; 1 when it failed, with the reason\n"
    "on standard error, or found a problem (migrate, check, a rejected line of\n"
    "import-charges); 2 for a mistake in the command line, followed by this text.\n";

// A mistake in the command line: the usage follows the message.
struct TUsageError {
    QString Message;
};

// Holds everything Parse read, before any command checks it. Options that a command does not take
// are still recorded here, and each command's checks decide which of them must be empty.
// HasConnection and HasSite tell an option given with a blank value from one not given at all, a
// difference init-site depends on.
struct TCommandLine {
    QString Command;
    QStringList Positional;
    QString Connection;
    bool HasConnection = false;
    QString Site;
    bool HasSite = false;
    bool Demo = false;
    bool Expired = false;
    bool Help = false;
    bool DryRun = false;
    QString OnExisting;
    QString PerNo;
    QString Count;
    QString Seed;
    QString Out;
    QString From;
    QString PgBin;
    QString Charge;
    QString Since;
    QString ProgramRole;
    bool Head = false;
    // Holds the hash given after --head. It is empty when the next argument was no history chain
    // hash; check needs it and history refuses it.
    QString KeptHead;
};


// The value after an option that takes one.
QString OptionValue(const QStringList& AArgs, int& AIndex, const char* AWhat) {
    // Advances AIndex past the value, so the caller's loop resumes after it. At the end of the
    // list the message names the option itself, for example "--perno needs a personnel number".
    if (++AIndex >= AArgs.size())
        throw TUsageError{QStringLiteral("%1 needs %2").arg(AArgs.at(AIndex - 1), QLatin1String(AWhat))};
    return AArgs.at(AIndex);
}

// Options may stand anywhere. The first bare word is the command and later bare words are
// positional, so "--site s grant JSMITH KXR CHARGECFG RUN FA" reads like the same line with --site
// at the end. A repeated option replaces its earlier value.
TCommandLine Parse(const QStringList& AArgs) {
    TCommandLine line;
    for (int i = 0; i < AArgs.size(); ++i) {
        const QString& arg = AArgs.at(i);
        // Help is only noted here: Run then skips the site lookup, and RunCommand prints the usage
        // before any other check.
        if (arg == u"--help" || arg == u"-h") {
            line.Help = true;
        } else if (arg == u"--demo") {
            line.Demo = true;
        } else if (arg == u"--dry-run") {
            line.DryRun = true;
        } else if (arg == u"--on-existing") {
            line.OnExisting = OptionValue(AArgs, i, "update or skip");
        } else if (arg == u"--expired") {
            line.Expired = true;
        } else if (arg == u"--perno") {
            line.PerNo = OptionValue(AArgs, i, "a personnel number");
        } else if (arg == u"--connection") {
            if (++i >= AArgs.size())
                throw TUsageError{QStringLiteral("--connection needs a connection string")};
            line.Connection = AArgs.at(i);
            line.HasConnection = true;
        } else if (arg.startsWith(u"--connection=")) {
            // 13 is the length of "--connection=", so "--connection=Data Source=x.db" keeps "Data
            // Source=x.db".
            line.Connection = arg.mid(13);
            line.HasConnection = true;
        } else if (arg == u"--site") {
            line.Site = OptionValue(AArgs, i, "a site folder");
            line.HasSite = true;
        } else if (arg == u"--count") {
            line.Count = OptionValue(AArgs, i, "a number of charges");
        } else if (arg == u"--seed") {
            line.Seed = OptionValue(AArgs, i, "a number");
        } else if (arg == u"--out") {
            line.Out = OptionValue(AArgs, i, "a file");
        } else if (arg == u"--from") {
            line.From = OptionValue(AArgs, i, "a file");
        } else if (arg == u"--charge") {
            line.Charge = OptionValue(AArgs, i, "a charge's unique key");
        } else if (arg == u"--pg-bin") {
            line.PgBin = OptionValue(AArgs, i, "a folder");
        } else if (arg == u"--charge") {
            line.Charge = OptionValue(AArgs, i, "a charge number");
        } else if (arg == u"--program-role") {
            line.ProgramRole = OptionValue(AArgs, i, "a database role");
        } else if (arg == u"--head") {
            line.Head = true;
            // The hash is optional. The next argument is taken only when it is a history chain
            // hash, so "--head --since DATE" still parses --since as an option.
            if (i + 1 < AArgs.size() && IsHistoryChainHash(AArgs.at(i + 1)))
                line.KeptHead = AArgs.at(++i);
        } else if (arg == u"--since") {
            line.Since = OptionValue(AArgs, i, "a date");
        } else if (arg.startsWith(u'-')) {
            throw TUsageError{QStringLiteral("Unknown option %1").arg(arg)};
        } else if (line.Command.isEmpty()) {
            line.Command = arg;
        } else {
            line.Positional.append(arg);
        }
    }
    return line;
}

int InitSiteCommand(const TCommandLine& ALine, QTextStream& AOut) {
    // Exactly one folder is required. A --connection given blank is refused, while no --connection
    // at all leaves ConnectString empty, which selects DefaultSiteConnectString.
    if (ALine.Positional.size() != 1)
        throw TUsageError{QStringLiteral("init-site needs exactly one folder")};
    if (ALine.HasConnection && ALine.Connection.trimmed().isEmpty())
        throw TUsageError{QStringLiteral("--connection needs a connection string")};
    TSiteOptions options{ALine.Positional.first(), ALine.Connection, ALine.Demo, ALine.ProgramRole, QString()};
    // A program role needs a PostgreSQL connection string. Its password is read before InitSite
    // runs, so a failed read stops the command before anything is created.
    if (!options.ProgramRole.isEmpty()) {
        if (DacEngineKind(options.ConnectString) != TEngineKind::PostgreSQL)
            throw TUsageError{QStringLiteral("--program-role goes with a server site's --connection")};
        // Users who sign on as themselves need no password of the role in the site file.
        if (!UsesOperatingSystemUser(options.ConnectString))
            options.ProgramPassword = ReadPassword();
    }
    const QString administratorPassword = InitSite(options);
    // The folder is made absolute only for the printout; InitSite received it as given.
    const QString site = QDir(options.Folder).absolutePath();
    AOut << "Site set up in " << QDir::toNativeSeparators(site) << "\n"
         << "  database: "
         << MaskConnectionString(options.ConnectString.isEmpty() ? DefaultSiteConnectString
                                                                 : options.ConnectString)
         << "\n";
    // The note about the site file appears only when its connection string carries a secret.
    if (SiteFileHoldsSecret(options.ConnectString))
        AOut << "  site file: " << QDir::toNativeSeparators(site + QStringLiteral("/Varnholt.Cfg/Varnholt.ini"))
             << " holds the database password and is readable by its owner and group only\n";
    // The demo password is printed here from InitSite's return value, and only with --demo.
    if (options.Demo)
        AOut << "  demo agency and charges loaded\n"
             << "  administrator " << DemoAdministratorName << ", first password " << administratorPassword
             << " (shown only now; to be changed at the first login)\n";
    return 0;
}

// Problems found, one line each; the exit code: 1 when there is any.
int PrintProblems(const QStringList& AProblems, QTextStream& AOut) {
    // Problems go to the same stream as the rest of the output. Two problems print two lines and
    // give exit code 1; none gives 0.
    for (const QString& problem : AProblems)
        AOut << "  PROBLEM: " << problem << "\n";
    return AProblems.isEmpty() ? 0 : 1;
}

int MigrateCommand(const TCommandLine& ALine, QTextStream& AOut) {
    // Any positional word or --demo is refused.
    if (!ALine.Positional.isEmpty() || ALine.Demo)
        throw TUsageError{QStringLiteral("migrate takes only --connection")};
    if (ALine.Connection.trimmed().isEmpty())
        throw TUsageError{QStringLiteral("migrate needs --connection CONNSTR or --site DIR")};
    // MigrateDatabase migrates first. The schema comparison below then opens its own connection on
    // the same string, so it sees the migrated state.
    const QList<int> applied = MigrateDatabase(ALine.Connection);
    AOut << MaskConnectionString(ALine.Connection) << ": ";
    if (applied.isEmpty()) {
        AOut << "already up to date\n";
    } else {
        QStringList versions;
        for (int version : applied) versions.append(QString::number(version));
        // Applied versions 7 and 8 print "applied migrations 7, 8"; a single 7 prints "applied
        // migration 7".
        AOut << "applied migration" << (applied.size() > 1 ? "s " : " ")
             << versions.join(QStringLiteral(", ")) << "\n";
    }
    TMSConnection connection;
    connection.SetConnectString(ALine.Connection);
    return PrintProblems(SchemaObjectDifferences(connection), AOut);
}

// A whole number from Min up, or the usage error naming the option.
int NumberOption(const QString& AText, const char* AOption, int AMin) {
    // toInt fails on text such as "ten", on an empty text and on a number beyond int's range. Each
    // of these, like a value under AMin, gives the same usage error, for example "--count needs a
    // whole number of at least 1".
    bool ok = false;
    const int value = AText.toInt(&ok);
    if (!ok || value < AMin)
        throw TUsageError{
            QStringLiteral("%1 needs a whole number of at least %2").arg(QLatin1String(AOption)).arg(AMin)};
    return value;
}

int GenerateChargesCommand(const TCommandLine& ALine, QTextStream& AOut) {
    if (!ALine.Positional.isEmpty() || ALine.Demo)
        throw TUsageError{QStringLiteral("generate-charges takes only --connection, --count and --seed")};
    if (ALine.Connection.trimmed().isEmpty())
        throw TUsageError{QStringLiteral("generate-charges needs --connection CONNSTR or --site DIR")};
    if (ALine.Count.isEmpty())
        throw TUsageError{QStringLiteral("generate-charges needs --count N")};
    const int count = NumberOption(ALine.Count, "--count", 1);
    // Without --seed the seed is 1. An explicit seed may be 0, and the int is passed on as
    // quint32.
    const int seed = ALine.Seed.isEmpty() ? 1 : NumberOption(ALine.Seed, "--seed", 0);
    TMSConnection connection;
    connection.SetConnectString(ALine.Connection);
    GenerateCharges(connection, count, quint32(seed));
    AOut << MaskConnectionString(ALine.Connection) << ": added " << count << " charges\n";
    return 0;
}

// The connection string of a check, backup or restore, which takes only the options it names.
QString SiteCommandConnection(const TCommandLine& ALine, const char* ACommand, bool AAllowsFiles) {
    // Refuses the options of the user and generation commands. AAllowsFiles lets backup, restore
    // and export-charges keep --out, --from and --pg-bin, which each of them narrows further.
    // Charge, Since, DryRun and OnExisting are not looked at here.
    if (!ALine.Positional.isEmpty() || ALine.Demo || ALine.Expired || !ALine.PerNo.isEmpty() ||
        !ALine.Count.isEmpty() || !ALine.Seed.isEmpty() || !ALine.ProgramRole.isEmpty() ||
        (!AAllowsFiles && (!ALine.Out.isEmpty() || !ALine.From.isEmpty() || !ALine.PgBin.isEmpty())))
        throw TUsageError{QStringLiteral("Wrong arguments for %1").arg(QLatin1String(ACommand))};
    // A connection string that is blank after trimming counts as missing.
    if (ALine.Connection.trimmed().isEmpty())
        throw TUsageError{QStringLiteral("%1 needs --connection CONNSTR or --site DIR").arg(QLatin1String(ACommand))};
    return ALine.Connection;
}

int CheckCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const QString connectString = SiteCommandConnection(ALine, "check", false);
    // Parse fills KeptHead only with a valid chain hash. A --head whose hash is missing or
    // malformed therefore arrives here as Head without KeptHead.
    if (ALine.Head && ALine.KeptHead.isEmpty())
        throw TUsageError{QStringLiteral("check --head needs the 64 hexadecimal digits that history --head printed")};
    // KeptHead is passed empty when --head was not given.
    const TSiteCheck check = CheckSite(connectString, ALine.KeptHead);
    // Each checked item goes on its own indented line, followed by the problems, whose count
    // decides the exit code.
    AOut << MaskConnectionString(connectString) << ":\n  " << check.Checked.join(QStringLiteral("\n  ")) << "\n";
    return PrintProblems(check.Problems, AOut);
}

int BackupCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const QString connectString = SiteCommandConnection(ALine, "backup", true);
    // --from belongs to restore, so a backup that carries it is refused even though
    // SiteCommandConnection let file options through.
    if (ALine.Out.isEmpty() || !ALine.From.isEmpty())
        throw TUsageError{QStringLiteral("backup needs --out FILE (and takes no --from)")};
    // The printed name is the one BackupSite returns, not the text given to --out.
    const QString file = BackupSite(connectString, ALine.Out, ALine.PgBin);
    AOut << MaskConnectionString(connectString) << ": backed up to " << QDir::toNativeSeparators(file) << "\n";
    return 0;
}

int RestoreCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const QString connectString = SiteCommandConnection(ALine, "restore", true);
    if (ALine.From.isEmpty() || !ALine.Out.isEmpty())
        throw TUsageError{QStringLiteral("restore needs --from FILE (and takes no --out)")};
    RestoreSite(connectString, ALine.From, ALine.PgBin);
    AOut << MaskConnectionString(connectString) << ": restored from "
         << QDir::toNativeSeparators(QDir::current().absoluteFilePath(ALine.From)) << "\n";
    return 0;
}

int ReportCommand(const TCommandLine& ALine, QTextStream& AOut) {
    // value(0) gives an empty string when no positional word was given, and the check that follows
    // refuses it.
    const QString kind = ALine.Positional.value(0);
    if (ALine.Positional.size() != 1 || (kind != u"detail" && kind != u"summary"))
        throw TUsageError{QStringLiteral("report needs detail or summary")};
    if (ALine.Connection.trimmed().isEmpty() || ALine.Out.isEmpty())
        throw TUsageError{QStringLiteral("report needs --connection CONNSTR or --site DIR, and --out FILE")};
    // Compares two booleans. Detail without --charge gives true == true, and summary with --charge
    // gives false == false; both are refused, and the other two pairs pass.
    if ((kind == u"detail") == ALine.Charge.isEmpty())
        throw TUsageError{QStringLiteral("--charge KEY goes with the detail report, and only with it")};
    WriteChargeReport({kind == u"detail" ? TChargeReportKind::Detail : TChargeReportKind::Summary,
                       ALine.Connection, ALine.Out, ALine.Charge});
    AOut << MaskConnectionString(ALine.Connection) << ": " << kind << " report written to "
         << QDir::toNativeSeparators(QDir::current().absoluteFilePath(ALine.Out)) << "\n";
    return 0;
}

int HistoryCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const QString connectString = SiteCommandConnection(ALine, "history", false);
    // Parse already absorbed any hash after --head into KeptHead, so "history --head HASH" is
    // refused here. --head also excludes --charge and --since.
    if (!ALine.KeptHead.isEmpty() || (ALine.Head && (!ALine.Charge.isEmpty() || !ALine.Since.isEmpty())))
        throw TUsageError{QStringLiteral("history --head takes no hash, --charge or --since")};
    // Prints only the head hash on a line of its own, so it can be kept and later given to check
    // --head.
    if (ALine.Head)
        AOut << HistoryHead(connectString) << "\n";
    else
        PrintChargeHistory(connectString, ALine.Charge, ALine.Since, AOut);
    return 0;
}

int ExportChargesCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const QString connectString = SiteCommandConnection(ALine, "export-charges", true);
    // An empty --out sends the CSV to standard output. That is why the summary line below is
    // printed only when a file was written, so it does not mix into the data.
    if (!ALine.From.isEmpty() || !ALine.PgBin.isEmpty() || ALine.DryRun || !ALine.OnExisting.isEmpty())
        throw TUsageError{QStringLiteral("export-charges takes only --connection and --out")};
    const int count = ExportChargesToFile(connectString, ALine.Out);
    if (!ALine.Out.isEmpty())
        AOut << MaskConnectionString(connectString) << ": " << count << " charges exported to "
             << QDir::toNativeSeparators(ALine.Out) << "\n";
    return 0;
}

int ImportChargesCommand(TCommandLine ALine, QTextStream& AOut) {
    if (ALine.Positional.size() != 1)
        throw TUsageError{QStringLiteral("import-charges needs exactly one file")};
    TChargeImportRequest request;
    // ALine is a copy, so the file can be taken out of the positional list before
    // SiteCommandConnection runs, since that check refuses any positional word.
    request.File = ALine.Positional.takeFirst();
    request.ConnectString = SiteCommandConnection(ALine, "import-charges", false);
    request.DryRun = ALine.DryRun;
    // --on-existing is checked after the connection, so wrong arguments are reported first. An
    // empty value means update.
    if (!ALine.OnExisting.isEmpty() && ALine.OnExisting != u"update" && ALine.OnExisting != u"skip")
        throw TUsageError{QStringLiteral("--on-existing takes update or skip")};
    request.SkipExisting = ALine.OnExisting == u"skip";
    // A false result from the import gives exit code 1.
    return ImportChargesFromFile(request, AOut) ? 0 : 1;
}

// The connection of a user command, which takes only the options it names.
std::unique_ptr<TMSConnection> UserCommandConnection(const TCommandLine& ALine, const char* ACommand,
                                                     int APositional, bool AAllowsExpired,
                                                     bool AAllowsPerNo) {
    // The number of positional words must match exactly: 1 for add-user, set-password and
    // grant-program-role, and 5 for grant. --expired and --perno pass only where the caller allows
    // them.
    if (ALine.Positional.size() != APositional || ALine.Demo || (ALine.Expired && !AAllowsExpired) ||
        (!ALine.PerNo.isEmpty() && !AAllowsPerNo) || !ALine.Count.isEmpty() || !ALine.Seed.isEmpty())
        throw TUsageError{QStringLiteral("Wrong arguments for %1").arg(QLatin1String(ACommand))};
    if (ALine.Connection.trimmed().isEmpty())
        throw TUsageError{QStringLiteral("%1 needs --connection CONNSTR or --site DIR").arg(QLatin1String(ACommand))};
    // Only the connection string is set here; the caller owns the connection through the returned
    // pointer.
    auto connection = std::make_unique<TMSConnection>();
    connection->SetConnectString(ALine.Connection);
    return connection;
}

// Tells the administrator who typed lower-case letters how the user signs in.
void NoteUpperCasePassword(const QString& ATyped, QTextStream& AOut) {
    // "secret1" differs from its upper-case form "SECRET1" and gets the note; "ABC123" does not.
    if (LoginPassword(ATyped) != ATyped)
        AOut << "  the password was stored in upper case, as the login dialog sends it: "
                "passwords are not case-sensitive\n";
}

int AddUserCommand(const TCommandLine& ALine, QTextStream& AOut) {
    // Checked before UserCommandConnection, so the message names --perno instead of giving a
    // general argument error.
    if (ALine.PerNo.isEmpty())
        throw TUsageError{QStringLiteral("add-user needs --perno N")};
    const auto connection = UserCommandConnection(ALine, "add-user", 1, true, true);
    const QString userName = ALine.Positional.first();
    // The password is read only after the arguments are checked, so a usage error never asks for
    // it.
    const QString password = ReadPassword();
    AddUser(*connection, userName, ALine.PerNo, password, ALine.Expired);
    AOut << "User " << userName << " added\n";
    NoteUpperCasePassword(password, AOut);
    return 0;
}

int SetPasswordCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const auto connection = UserCommandConnection(ALine, "set-password", 1, true, false);
    const QString userName = ALine.Positional.first();
    const QString password = ReadPassword();
    SetUserPassword(*connection, userName, password, ALine.Expired);
    AOut << "Password of " << userName << " changed\n";
    NoteUpperCasePassword(password, AOut);
    return 0;
}

int GrantCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const auto connection = UserCommandConnection(ALine, "grant", 5, false, false);
    const QStringList& p = ALine.Positional;
    GrantAccess(*connection, p.at(0), p.at(1), p.at(2), p.at(3), p.at(4));
    // The printed parts are upper-cased as GrantAccess stored them, and suite, module and section
    // are joined with slashes, as in KXR/CHARGECFG/RUN.
    AOut << "User " << p.at(0) << " has level " << p.at(4).trimmed().toUpper() << " at "
         << QStringList{p.at(1), p.at(2), p.at(3)}.join(u'/').toUpper() << "\n";
    return 0;
}

int GrantProgramRoleCommand(const TCommandLine& ALine, QTextStream& AOut) {
    const auto connection = UserCommandConnection(ALine, "grant-program-role", 1, false, false);
    const QString role = ALine.Positional.first();
    GrantProgramRole(*connection, role);
    AOut << "Role " << role << " has the program's rights, and no other, in "
         << MaskConnectionString(ALine.Connection) << "\n";
    return 0;
}

int RunCommand(const TCommandLine& line, QTextStream& AOut) {
    // --help wins over any command or other option, even an unknown command.
    if (line.Help) {
        AOut << kUsage;
        return 0;
    }
    if (line.Command == u"init-site")
        return InitSiteCommand(line, AOut);
    if (line.Command == u"migrate")
        return MigrateCommand(line, AOut);
    if (line.Command == u"check")
        return CheckCommand(line, AOut);
    if (line.Command == u"backup")
        return BackupCommand(line, AOut);
    if (line.Command == u"restore")
        return RestoreCommand(line, AOut);
    if (line.Command == u"generate-charges")
        return GenerateChargesCommand(line, AOut);
    if (line.Command == u"report")
        return ReportCommand(line, AOut);
    if (line.Command == u"history")
        return HistoryCommand(line, AOut);
    if (line.Command == u"export-charges")
        return ExportChargesCommand(line, AOut);
    if (line.Command == u"import-charges")
        return ImportChargesCommand(line, AOut);
    if (line.Command == u"add-user")
        return AddUserCommand(line, AOut);
    if (line.Command == u"set-password")
        return SetPasswordCommand(line, AOut);
    if (line.Command == u"grant")
        return GrantCommand(line, AOut);
    if (line.Command == u"grant-program-role")
        return GrantProgramRoleCommand(line, AOut);
    // Reached when only options were given, which leaves the command empty, or when the command
    // word is unknown.
    throw TUsageError{line.Command.isEmpty() ? QStringLiteral("No command given")
                                             : QStringLiteral("Unknown command %1").arg(line.Command)};
}

// Takes the connection from the site that --site names, or warns of a password typed on the command line.
void ResolveConnection(TCommandLine& ALine, QTextStream& AErr) {
    // Without --site the connection stays as typed, and a password written in it is reported on
    // standard error.
    if (!ALine.HasSite) {
        if (const QString warning = CommandLinePasswordWarning(ALine.Connection); !warning.isEmpty())
            AErr << warning << Qt::endl;
        return;
    }
    // --site and --connection both set the connection, so giving both is refused.
    if (ALine.HasConnection)
        throw TUsageError{QStringLiteral("Give either --site or --connection, not both")};
    // init-site's positional folder is the new site, whose site file does not exist yet and so
    // cannot be read.
    if (ALine.Command == u"init-site")
        throw TUsageError{QStringLiteral("init-site takes no --site: its folder is the new site")};
    // HasConnection is set as if --connection had been typed, so the commands' checks treat both
    // options alike.
    ALine.Connection = SiteConnectString(ALine.Site);
    ALine.HasConnection = true;
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
    TCommandLine line = Parse(AArgs);
    // Help skips the site lookup, so --help works even with a missing site folder or with both
    // connection options.
    if (!line.Help)
        ResolveConnection(line, AErr);
    return RunCommand(line, AOut);
}

// The graphical platform wants the user's runtime folder, which a run from cron,
// su or a service lacks (and warns of it on every run); one of this run's own,
// private to the user and removed at the end, stands in for it.
std::unique_ptr<QTemporaryDir> PrivateRuntimeFolder() {
    // An existing runtime folder is kept and nothing is created; the caller then holds a null
    // pointer.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return nullptr;
    auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/chargecfg-admin-runtime-XXXXXX"));
    // When the temporary folder cannot be made, the variable stays unset. The object is returned
    // either way and removes its folder when it is destroyed.
    if (folder->isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    // Reports lay their texts out with fonts, which need a graphical platform; the tool never shows a window.
    const bool report = std::find_if(argv + 1, argv + argc, [](const char* AArg) {
                            return std::strcmp(AArg, "report") == 0;
                        }) != argv + argc;
    // offscreen is used only when the caller named no platform.
    if (report && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so it is destroyed after it. Its variable is also set
    // before the QGuiApplication is constructed.
    const std::unique_ptr<QTemporaryDir> runtimeFolder = report ? PrivateRuntimeFolder() : nullptr;
    const std::unique_ptr<QCoreApplication> application =
        report ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    // The server routines are registered before any command opens a connection.
    RegisterVhServerRoutines();
    os::RemovePartialFilesOnSignals();
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        // mid(1) drops the program name, leaving only the arguments.
        return Run(QCoreApplication::arguments().mid(1), out, err);
    } catch (const TUsageError& e) {
        err << "chargecfg-admin: " << e.Message << "\n\n" << kUsage;
        return 2;
    } catch (const Exception& e) {
        err << "chargecfg-admin: " << e.Message() << "\n";
        return 1;
    } catch (const std::exception& e) {
        err << "chargecfg-admin: " << e.what() << "\n";
        return 1;
    }
}
