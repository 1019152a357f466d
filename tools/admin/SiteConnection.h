#pragma once

#include <QString>

// Where a command of the tool finds its database: a site's configuration file
// (--site) or a connection string typed on the command line (--connection).

// The connection string of the site in the folder ASiteFolder, read from its
// Varnholt.Cfg/Varnholt.ini as the programs read it; a relative SQLite file is
// made absolute against that file's folder, where the programs find it.
// Throws Exception when the folder holds no site file.
QString SiteConnectString(const QString& ASiteFolder);

// The warning for a password given on the command line, where every user of
// the machine can read it while the command runs; empty without a password.
QString CommandLinePasswordWarning(const QString& AConnectString);
