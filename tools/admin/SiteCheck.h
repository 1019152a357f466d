#pragma once

#include <QString>
#include <QStringList>

// What the check of a site's database found.
struct TSiteCheck {
    QStringList Checked;   // what was checked and found sound, one line each
    QStringList Problems;  // what was found wrong, one sentence each
};

// Checks the database of AConnectString (a relative SQLite file is taken
// relative to the current folder): an SQLite file gets the full structure
// check, and every database must be at this program's schema version (both
// thrown as Exception, as nothing else can be judged then). Then its schema
// objects are compared with this version's, the change history's chain is
// walked (AKeptHead, when given, a head printed earlier, must be in it), and
// on a server no role may hold more than the program's rights.
TSiteCheck CheckSite(const QString& AConnectString, const QString& AKeptHead = QString());

// The latest hash of the change history's chain, or a line of zeros while it is empty.
QString HistoryHead(const QString& AConnectString);
