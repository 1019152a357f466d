/*
 * Answers questions about the process's user, host, program file and temporary folder from POSIX
 * calls, the /proc/self/exe link and Qt. Most of them return empty text when a lookup fails.
 */
#include "platform/os/OsServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace os {

QString AccountName(unsigned AUserId) {
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when there is no fixed bound, and then 16384 bytes are used.
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid_t(AUserId), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString();
}

QString LogonAccountName() {
    return AccountName(geteuid());
}

QString LogonUserName() {
    const QString name = LogonAccountName();
    return name.isEmpty() ? QString::number(geteuid()) : name;
}

QString ComputerName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the array keeps the last byte zero, so the name stays terminated
    // even if gethostname truncates it.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString ProgramFileName() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

QString ProgramName() {
    return QFileInfo(ProgramFileName()).fileName();
}

QString TempFolder() {
    return QDir::tempPath();
}

} // namespace os
