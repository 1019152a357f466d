/*
 * Works out a version text for a loaded module by trying four sources in turn. These are this
 * program's built-in version information, the version function a known library exports, a Qt
 * plugin's build data, and the number after ".so." in the file name. Known libraries are matched
 * by file name against a table that pairs each with its exported symbol and a converter to text.
 * ModuleVersions applies this chain to every module LoadedModules returns.
 */
#include "platform/os/ModuleVersion.h"

#include "platform/os/LoadedModules.h"
#include "platform/os/VersionInfo.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QRegularExpression>

#include <dlfcn.h>

#include <algorithm>
#include <iterator>

namespace os {

namespace {

using TVersionText = QString (*)(void* AFunction);

// A library's version function. The library is named by its file name up to
// ".so" because a symbol looked up on a library's handle may also come from
// the libraries it depends on, and another library may carry its own copy of
// the function, which then tells that copy's version, not the library's.
struct TVersionFunction {
    const char* Library;
    const char* Symbol;
    TVersionText Text;
};

QString TextOfStringFunction(void* AFunction) {
    const char* text = reinterpret_cast<const char* (*)()>(AFunction)();
    return text ? QString::fromUtf8(text) : QString();
}

QString TextOfPostgreSQLFunction(void* AFunction) {
    return PostgreSQLVersionText(reinterpret_cast<int (*)()>(AFunction)());
}

const TVersionFunction kVersionFunctions[] = {
    {"libsqlite3", "sqlite3_libversion", TextOfStringFunction},
    {"libpq", "PQlibVersion", TextOfPostgreSQLFunction},
    {"libQt6Core", "qVersion", TextOfStringFunction},
    {"libz", "zlibVersion", TextOfStringFunction},
};

const TVersionFunction* VersionFunctionOf(const QString& AFileName) {
    const auto found = std::find_if(std::begin(kVersionFunctions), std::end(kVersionFunctions),
                                    [&AFileName](const TVersionFunction& AFunction) {
                                        const QString stem = QLatin1String(AFunction.Library) + ".so";
                                        // The stem must end the name or be followed by a dot, so
                                        // "libz.so" and "libz.so.1.2.13" match while
                                        // "libzstd.so.1" does not.
                                        return AFileName == stem || AFileName.startsWith(stem + '.');
                                    });
    return found == std::end(kVersionFunctions) ? nullptr : found;
}

// The Qt version a plugin was built with, from the build data Qt keeps in every plugin file.
QString QtPluginVersion(const QString& AFilePath) {
    if (!AFilePath.endsWith(QLatin1String(".so")))
        return {};
    const int version = QPluginLoader(AFilePath).metaData().value(QLatin1String("version")).toInt();
    if (version <= 0)
        return {};
    // The value holds major, minor and patch in bytes from high to low: 0x060402 reads 6.4.2.
    return QStringLiteral("%1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xff).arg(version & 0xff);
}

} // namespace

QString VersionReportedBy(const QString& AFilePath) {
    const TVersionFunction* function = VersionFunctionOf(QFileInfo(AFilePath).fileName());
    if (!function)
        return {};
    // RTLD_NOLOAD gives a handle only for a library already in the process and loads nothing. The
    // handle still counts a reference, which the dlclose below gives back.
    void* library = dlopen(QFile::encodeName(AFilePath).constData(), RTLD_NOLOAD | RTLD_LAZY);
    if (!library)
        return {};
    void* symbol = dlsym(library, function->Symbol);
    const QString version = symbol ? function->Text(symbol) : QString();
    dlclose(library);
    return version;
}

QString PostgreSQLVersionText(int AVersion) {
    if (AVersion < 1)
        return {};
    const int major = AVersion / 10000;
    // From version 10 the number is major*10000 + minor, so 150018 gives 15.18. Before that it is
    // major*10000 + minor*100 + patch, so 90624 gives 9.6.24.
    if (major >= 10)
        return QStringLiteral("%1.%2").arg(major).arg(AVersion % 10000);
    return QStringLiteral("%1.%2.%3").arg(major).arg(AVersion / 100 % 100).arg(AVersion % 100);
}

QString VersionInFileName(const QString& AFileName) {
    static const QRegularExpression versioned(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)*)$"));
    return versioned.match(AFileName).captured(1);
}

QString FileVersionOf(const QString& AFilePath) {
    const QString own = TVersionInfo(AFilePath).FileVersion();
    if (own != ValueNotAvailable)
        return own;
    const QFileInfo file(AFilePath);
    // Links are followed for the plugin and file-name steps. A link named libQt6Core.so.6 thus
    // yields the version in the name of the file it points to, e.g. libQt6Core.so.6.4.2 gives
    // 6.4.2.
    const QString target = file.exists() ? file.canonicalFilePath() : AFilePath;
    QString version = VersionReportedBy(AFilePath);
    if (version.isEmpty())
        version = QtPluginVersion(target);
    if (version.isEmpty())
        version = VersionInFileName(QFileInfo(target).fileName());
    return version.isEmpty() ? ValueNotAvailable : version;
}

QList<TModuleVersion> ModuleVersions() {
    QList<TModuleVersion> rows;
    for (const TLoadedModule& module : LoadedModules())
        rows.append({module.Name, FileVersionOf(module.FilePath.isEmpty() ? module.Name : module.FilePath),
                     module.FilePath});
    return rows;
}

} // namespace os
