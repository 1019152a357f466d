#pragma once

#include <QList>
#include <QString>

namespace os {

// The version a loaded library reports of itself through the version function
// it exports (SQLite, the PostgreSQL client, Qt Core, zlib); empty for a file
// that is no such library or is not loaded in this process. Nothing is loaded
// to ask it.
QString VersionReportedBy(const QString& AFilePath);

// The text of a PostgreSQL client version number: 150018 is "15.18", 90624
// (before version 10) "9.6.24"; empty for a number below 1.
QString PostgreSQLVersionText(int AVersion);

// One loaded module with its version.
struct TModuleVersion {
    QString Name;
    QString Version;
    QString FullPath;
};

// The version of a file: from its version information where it has some (this
// program's own, what a loaded library reports of itself, a Qt plugin's build
// data), else from its versioned file name after links are followed
// ("libQt6Core.so.6.4.2" gives "6.4.2"), else "Value Not Available".
QString FileVersionOf(const QString& AFilePath);

// The version a shared object's file name carries after ".so.", or empty.
QString VersionInFileName(const QString& AFileName);

// Every module loaded in this process with its version and full path.
QList<TModuleVersion> ModuleVersions();

} // namespace os
