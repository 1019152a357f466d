#pragma once

#include <QString>
#include <QStringList>

class TMSConnection;

// A server site keeps two kinds of database role: the owner, which made the
// schema and is used by the administration tool, and the program's login
// roles, which the site file names and which may do only what the program
// does: read the tables it shows, write the charges with their codes and
// categories, the shared settings, the next numbers and the record locks,
// and call the routines. They can read no password hash, write no history
// and own nothing; the routines and triggers that need more run as the owner.

// Gives ARole exactly the program's rights on the database of AOwner (an open
// connection as the owner), taking away any other right it held on the
// schema's tables. Throws Exception for an SQLite site, a role that does not
// exist, the owner itself or a superuser.
void GrantProgramRole(TMSConnection& AOwner, const QString& ARole);

// What roles other than the owner hold beyond a program role's rights: a
// right on a table or column, ownership of an object, membership in the
// owner's role, CREATE on the schema. One sentence each; empty when none (and
// always on SQLite, which has no roles).
QStringList ExcessRoleRights(TMSConnection& AConnection);
