#pragma once

#include <QString>

// The name and version of the process's executable when the program file is
// another file, which then runs as a module inside it; empty otherwise.
QString ParentApplicationInfo(const QString& AProgramFile, const QString& AExecutable);
