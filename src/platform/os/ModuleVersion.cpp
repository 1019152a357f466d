#include "platform/os/ModuleVersion.h"

#include <QFileInfo>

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
                                        return AFileName == stem || AFileName.startsWith(stem + '.');
                                    });
    return found == std::end(kVersionFunctions) ? nullptr : found;
}

} // namespace

QString VersionReportedBy(const QString& AFilePath) {
    const TVersionFunction* function = VersionFunctionOf(QFileInfo(AFilePath).fileName());
    if (!function)
        return {};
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
    if (major >= 10)
        return QStringLiteral("%1.%2").arg(major).arg(AVersion % 10000);
    return QStringLiteral("%1.%2.%3").arg(major).arg(AVersion / 100 % 100).arg(AVersion % 100);
}

} // namespace os
