/*
 * Finds a PostgreSQL client program, turns the program's own connection string into a libpq
 * keyword/value text and runs the client as a child process. RunPgClient ties the parts together:
 * FindPgClient picks the binary, PgConnectionInfo builds --dbname, and the password reaches the
 * child only through PGPASSWORD. A failed or crashed run becomes an Exception carrying the last
 * lines of its error output.
 */
#include "PgClient.h"

#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

namespace {

const QString kVersionsFolder = QStringLiteral("/usr/lib/postgresql");

// The program in the newest version folder that has it; empty when none does.
QString NewestInstalled(const QString& AProgram) {
    // A missing folder lists nothing, so the search returns empty. Numeric collation sorts the
    // names descending as numbers, putting 16 before 9 where plain text would not.
    QStringList versions = QDir(kVersionsFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& version : versions) {
        const QString path = QStringLiteral("%1/%2/bin/%3").arg(kVersionsFolder, version, AProgram);
        if (QFileInfo(path).isExecutable())
            return path;
    }
    return QString();
}

// A value of the connection text, in single quotes with its quotes and backslashes escaped.
QString Quoted(const QString& AValue) {
    QString inner = AValue;
    // Backslashes are doubled first so the ones added for quotes are not doubled again: O'Brien
    // becomes 'O\'Brien'.
    inner.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + inner + u'\'';
}

// The last lines a program wrote to its error output.
QString Tail(const QByteArray& AOutput) {
    const QStringList lines = QString::fromUtf8(AOutput).trimmed().split(u'\n');
    // At most five lines: with three the start is max(0, -2) = 0, so all stay. Trimming first
    // drops the trailing line end.
    return lines.mid(std::max<qsizetype>(0, lines.size() - 5)).join(u'\n');
}

}  // namespace

bool UsesOperatingSystemUser(const QString& AConnectString) {
    const QString security = ConnectionStringValue(AConnectString, QStringLiteral("Integrated Security"));
    // Any other value, empty included, counts as signing on with a user name.
    return security.compare(u"SSPI", Qt::CaseInsensitive) == 0 ||
           security.compare(u"True", Qt::CaseInsensitive) == 0 ||
           security.compare(u"Yes", Qt::CaseInsensitive) == 0;
}

QString FindPgClient(const QString& AProgram, const QString& APgBin) {
    // A folder given explicitly is the only place looked at; there is no fallback to PATH.
    if (!APgBin.isEmpty()) {
        const QString path = QDir(APgBin).absoluteFilePath(AProgram);
        if (!QFileInfo(path).isExecutable())
            throw Exception(
                QStringLiteral("%1 was not found in %2").arg(AProgram, QDir::toNativeSeparators(APgBin)));
        return path;
    }
    QString path = QStandardPaths::findExecutable(AProgram);
    if (path.isEmpty())
        path = NewestInstalled(AProgram);
    if (path.isEmpty())
        throw Exception(
            QStringLiteral("%1 was not found on PATH or in %2/*/bin; install the PostgreSQL client "
                           "programs (Debian package postgresql-client) or name their folder with "
                           "--pg-bin DIR")
                .arg(AProgram, kVersionsFolder));
    return path;
}

QString PgConnectionInfo(const QString& AConnectString) {
    auto value = [&](const char* name) { return ConnectionStringValue(AConnectString, QLatin1String(name)); };
    const QString source = value("Data Source");
    // Data Source holds host and port as "host,port": "db1, 5433" gives host db1 and port 5433;
    // without a comma the whole value is the host.
    const qsizetype comma = source.indexOf(u',');
    const QString host = (comma < 0 ? source : source.left(comma)).trimmed();
    const QString port = comma < 0 ? QString() : source.mid(comma + 1).trimmed();
    const bool osUser = UsesOperatingSystemUser(AConnectString);
    QStringList parts{QStringLiteral("dbname=") + Quoted(value("Initial Catalog"))};
    // The operating-system user is known to the server only over the local socket.
    if (!host.isEmpty() && (!osUser || host.startsWith(u'/')))
        parts << QStringLiteral("host=") + Quoted(host);
    if (!port.isEmpty())
        parts << QStringLiteral("port=") + Quoted(port);
    // An operating-system sign-on sends no user, so libpq takes the operating-system user's name.
    if (!osUser && !value("User ID").isEmpty())
        parts << QStringLiteral("user=") + Quoted(value("User ID"));
    const QString timeout = value("Connect Timeout");
    // Without Connect Timeout the client waits 15 seconds for the server.
    parts << QStringLiteral("connect_timeout=") + Quoted(timeout.isEmpty() ? QStringLiteral("15") : timeout);
    return parts.join(u' ');
}

void RunPgClient(const QString& AProgram, const QString& APgBin, const QString& AConnectString,
                 const QStringList& AArgs) {
    const QString program = FindPgClient(AProgram, APgBin);
    // The password goes to the child's environment only, which other users cannot
    // read, and nothing is left on disk when this process is killed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A PGPASSWORD inherited from this process is removed so it cannot stand in for the site's
    // password or go along with an operating-system sign-on.
    environment.remove(QStringLiteral("PGPASSWORD"));
    const QString password = ConnectionStringValue(AConnectString, QStringLiteral("Password"));
    if (!password.isEmpty() && !UsesOperatingSystemUser(AConnectString))
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    QProcess process;
    process.setProcessEnvironment(environment);
    // With standard input on the null device and --no-password the client fails instead of
    // prompting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, QStringList{QStringLiteral("--no-password"),
                                       QStringLiteral("--dbname=") + PgConnectionInfo(AConnectString)} +
                               AArgs);
    if (!process.waitForStarted(-1))
        throw Exception(QStringLiteral("Cannot start %1: %2").arg(program, process.errorString()));
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Exception(QStringLiteral("%1 failed: %2").arg(AProgram, Tail(process.readAllStandardError())));
}
