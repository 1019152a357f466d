// chargecfg-admin: sets up and migrates the databases of Charge Configuration sites.

#include "SiteSetup.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QTextStream>
#include <exception>

namespace {

const char* const kUsage =
    "Usage:\n"
    "  chargecfg-admin init-site DIR [--connection CONNSTR] [--demo]\n"
    "      Sets up a site in DIR: writes DIR/Varnholt.Cfg/Varnholt.ini, creates and\n"
    "      migrates the site's database and fills its program list. Without\n"
    "      --connection the database is the file Varnholt.db beside Varnholt.ini;\n"
    "      otherwise CONNSTR names it, e.g.\n"
    "        \"Provider=PostgreSQL;Data Source=host,5432;Initial Catalog=varnholt;\n"
    "         User ID=clerk;Password=...\"  (created when missing)\n"
    "      --demo also loads a demo agency with its codes and charges.\n"
    "  chargecfg-admin migrate --connection CONNSTR\n"
    "      Brings the database of CONNSTR to this program's schema version\n"
    "      (a relative SQLite file is taken relative to the current folder).\n"
    "  chargecfg-admin --help\n"
    "      Shows this text.\n";

// A mistake in the command line: the usage follows the message.
struct TUsageError {
    QString Message;
};

struct TCommandLine {
    QString Command;
    QStringList Positional;
    QString Connection;
    bool HasConnection = false;
    bool Demo = false;
    bool Help = false;
};

TCommandLine Parse(const QStringList& AArgs) {
    TCommandLine line;
    for (int i = 0; i < AArgs.size(); ++i) {
        const QString& arg = AArgs.at(i);
        if (arg == u"--help" || arg == u"-h") {
            line.Help = true;
        } else if (arg == u"--demo") {
            line.Demo = true;
        } else if (arg == u"--connection") {
            if (++i >= AArgs.size())
                throw TUsageError{QStringLiteral("--connection needs a connection string")};
            line.Connection = AArgs.at(i);
            line.HasConnection = true;
        } else if (arg.startsWith(u"--connection=")) {
            line.Connection = arg.mid(13);
            line.HasConnection = true;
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
    if (ALine.Positional.size() != 1)
        throw TUsageError{QStringLiteral("init-site needs exactly one folder")};
    if (ALine.HasConnection && ALine.Connection.trimmed().isEmpty())
        throw TUsageError{QStringLiteral("--connection needs a connection string")};
    const TSiteOptions options{ALine.Positional.first(), ALine.Connection, ALine.Demo};
    InitSite(options);
    const QString site = QDir(options.Folder).absolutePath();
    AOut << "Site set up in " << QDir::toNativeSeparators(site) << "\n"
         << "  database: "
         << MaskConnectionString(options.ConnectString.isEmpty() ? DefaultSiteConnectString
                                                                 : options.ConnectString)
         << "\n";
    if (options.Demo)
        AOut << "  demo agency and charges loaded\n";
    return 0;
}

int MigrateCommand(const TCommandLine& ALine, QTextStream& AOut) {
    if (!ALine.Positional.isEmpty() || ALine.Demo)
        throw TUsageError{QStringLiteral("migrate takes only --connection")};
    if (ALine.Connection.trimmed().isEmpty())
        throw TUsageError{QStringLiteral("migrate needs --connection CONNSTR")};
    const QList<int> applied = MigrateDatabase(ALine.Connection);
    AOut << MaskConnectionString(ALine.Connection) << ": ";
    if (applied.isEmpty()) {
        AOut << "already up to date\n";
    } else {
        QStringList versions;
        for (int version : applied) versions.append(QString::number(version));
        AOut << "applied migration" << (applied.size() > 1 ? "s " : " ")
             << versions.join(QStringLiteral(", ")) << "\n";
    }
    return 0;
}

int Run(const QStringList& AArgs, QTextStream& AOut) {
    const TCommandLine line = Parse(AArgs);
    if (line.Help) {
        AOut << kUsage;
        return 0;
    }
    if (line.Command == u"init-site")
        return InitSiteCommand(line, AOut);
    if (line.Command == u"migrate")
        return MigrateCommand(line, AOut);
    throw TUsageError{line.Command.isEmpty() ? QStringLiteral("No command given")
                                             : QStringLiteral("Unknown command %1").arg(line.Command)};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    try {
        return Run(app.arguments().mid(1), out);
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
