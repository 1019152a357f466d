#include "shell/sysinfo_funcs.h"

#include "platform/os/LoadedModules.h"
#include "platform/os/ModuleVersion.h"
#include "platform/os/VersionInfo.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QRegularExpression>

namespace {

// The Qt version a plugin was built with, from the build data Qt keeps in every plugin file.
QString QtPluginVersion(const QString& AFilePath) {
    if (!AFilePath.endsWith(QLatin1String(".so")))
        return {};
    const int version = QPluginLoader(AFilePath).metaData().value(QLatin1String("version")).toInt();
    if (version <= 0)
        return {};
    return QStringLiteral("%1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xff).arg(version & 0xff);
}

} // namespace

QString VersionInFileName(const QString& AFileName) {
    static const QRegularExpression versioned(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)*)$"));
    return versioned.match(AFileName).captured(1);
}

QString FileVersionOf(const QString& AFilePath) {
    const QString own = os::TVersionInfo(AFilePath).FileVersion();
    if (own != os::ValueNotAvailable)
        return own;
    const QFileInfo file(AFilePath);
    const QString target = file.exists() ? file.canonicalFilePath() : AFilePath;
    QString version = os::VersionReportedBy(AFilePath);
    if (version.isEmpty())
        version = QtPluginVersion(target);
    if (version.isEmpty())
        version = VersionInFileName(QFileInfo(target).fileName());
    return version.isEmpty() ? os::ValueNotAvailable : version;
}

QList<TModuleVersion> ModuleVersions() {
    QList<TModuleVersion> rows;
    for (const os::TLoadedModule& module : os::LoadedModules())
        rows.append({module.Name, FileVersionOf(module.FilePath.isEmpty() ? module.Name : module.FilePath),
                     module.FilePath});
    return rows;
}

QString ParentApplicationInfo(const QString& AProgramFile, const QString& AExecutable) {
    const QString executableName = QFileInfo(AExecutable).fileName();
    if (executableName.isEmpty() ||
        executableName.compare(QFileInfo(AProgramFile).fileName(), Qt::CaseInsensitive) == 0)
        return {};
    return executableName + QLatin1Char(' ') + FileVersionOf(AExecutable);
}
