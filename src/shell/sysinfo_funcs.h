#pragma once

#include <QList>
#include <QString>

// One row of the about box's module list.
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

// The name and version of the process's executable when the program file is
// another file, which then runs as a module inside it; empty otherwise.
QString ParentApplicationInfo(const QString& AProgramFile, const QString& AExecutable);
