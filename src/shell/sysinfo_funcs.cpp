/*
 * Compares only the bare file names, case-insensitively, so /a/App.so and /b/app.so count as the
 * same file and produce an empty result.
 */
#include "shell/sysinfo_funcs.h"

#include "platform/os/ModuleVersion.h"

#include <QFileInfo>

QString ParentApplicationInfo(const QString& AProgramFile, const QString& AExecutable) {
    const QString executableName = QFileInfo(AExecutable).fileName();
    if (executableName.isEmpty() ||
        executableName.compare(QFileInfo(AProgramFile).fileName(), Qt::CaseInsensitive) == 0)
        return {};
    return executableName + QLatin1Char(' ') + os::FileVersionOf(AExecutable);
}
