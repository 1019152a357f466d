#pragma once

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

} // namespace os
