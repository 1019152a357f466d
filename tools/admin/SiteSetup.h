#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The program names every site's program list holds; with one database per
// site they all use the site file's own connection string. Names compare
// without regard to case, so "Cfg" and "EmpMast" find their rows too.
inline const QStringList SiteProgramNames = {QStringLiteral("CFG"),     QStringLiteral("EMPMAST"),
                                             QStringLiteral("UserAccess"), QStringLiteral("CAD"),
                                             QStringLiteral("MCT_WEB"), QStringLiteral("OFFENSE")};

// The connection string of a new site without one given: a database file
// beside the site configuration file.
inline const QString DefaultSiteConnectString = QStringLiteral("Provider=SQLite;Data Source=Varnholt.db");

struct TSiteOptions {
    QString Folder;         // the site folder; the site file goes to Folder/Varnholt.Cfg/Varnholt.ini
    QString ConnectString;  // of the site's database; empty for DefaultSiteConnectString
    bool Demo = false;      // load the demo agency and charges
    // A server site's program role (empty for none): granted the program's
    // rights, and named with its password in the site file instead of the
    // owner's connection, which the programs then never see.
    QString ProgramRole;
    QString ProgramPassword;
};

// The connection string carries a password, so the site file that holds it is
// written readable by its owner and group only (mode 0640).
bool SiteFileHoldsSecret(const QString& AConnectString);

// Sets up a site: creates its database when missing (SQLite file, or
// PostgreSQL database), migrates it, fills the program list (and the demo
// data), and writes the site file last. Throws Exception; on failure whatever
// it created is removed again. An existing site file is never overwritten.
// Returns the demo administrator's first password (empty without Demo).
QString InitSite(const TSiteOptions& AOptions);

// Migrates the database of the connection string (a relative SQLite file is
// taken relative to the current folder); returns the versions applied.
QList<int> MigrateDatabase(const QString& AConnectString);

// Creates the PostgreSQL database that the connection string names when the
// server has none of that name (a plain name is required); returns whether it
// was created.
bool CreatePgSiteDatabase(const QString& AConnectString);
// Drops the PostgreSQL database that the connection string names.
void DropPgSiteDatabase(const QString& AConnectString);
