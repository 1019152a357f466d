/*
 * Reads a site's connection string from its configuration file and rewrites a relative SQLite Data
 * Source as an absolute path against that file's folder, so commands run from any folder find the
 * same file. Also words the warning given when a password comes on the command line.
 */
#include "SiteConnection.h"

#include "config/VarnholtCfg.h"
#include "platform/core/Errors.h"
#include "platform/dac/ConnectionString.h"
#include "platform/dac/Engine.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// One Name=Value entry, the value quoted when it would otherwise end early or lose its quotes.
QString Entry(const QString& AName, const QString& AValue) {
    // Quotes only when needed: "a;b" is written as Name="a;b", and a value holding a double quote
    // is wrapped in single quotes instead.
    if (!AValue.contains(u';') && !AValue.startsWith(u'"') && !AValue.startsWith(u'\''))
        return AName + u'=' + AValue;
    const QChar quote = AValue.contains(u'"') ? u'\'' : u'"';
    return AName + u'=' + quote + AValue + quote;
}

// AConnectString with its SQLite file made absolute against AFolder.
QString WithAbsoluteSQLiteFile(const QString& AConnectString, const QString& AFolder) {
    if (DacEngineKind(AConnectString) != TEngineKind::SQLite)
        return AConnectString;
    const QString source = ConnectionStringValue(AConnectString, QStringLiteral("Data Source"));
    if (source.isEmpty() || QDir::isAbsolutePath(source))
        return AConnectString;
    QStringList entries;
    for (const auto& [name, value] : ParseConnectionString(AConnectString)) {
        // Its aliases too, as the connection reads them.
        const bool isSource = ConnectionStringValue(name + QStringLiteral("=x"), QStringLiteral("Data Source")) == u"x";
        // Every other entry is written back unchanged apart from the quoting Entry adds.
        entries << Entry(name, isSource ? QDir::cleanPath(QDir(AFolder).absoluteFilePath(value)) : value);
    }
    return entries.join(u';');
}

}  // namespace

QString SiteConnectString(const QString& ASiteFolder) {
    const QString iniFile = QDir(ASiteFolder).absoluteFilePath(QStringLiteral("%1/%2").arg(
        QLatin1String(SiteConfigFolderName), QLatin1String(SiteConfigFileName)));
    if (!QFileInfo(iniFile).isFile())
        throw Exception(QStringLiteral("%1 does not exist; --site names the folder that holds %2")
                            .arg(QDir::toNativeSeparators(QDir::cleanPath(iniFile)),
                                 QLatin1String(SiteConfigFolderName)));
    return WithAbsoluteSQLiteFile(SiteConnectionString(iniFile), QFileInfo(iniFile).absolutePath());
}

QString CommandLinePasswordWarning(const QString& AConnectString) {
    if (ConnectionStringValue(AConnectString, QStringLiteral("Password")).isEmpty())
        return QString();
    return QStringLiteral(
        "chargecfg-admin: warning: the password in --connection can be read by every user of this machine "
        "while the command runs; --site DIR takes the connection from the site's Varnholt.ini instead");
}
