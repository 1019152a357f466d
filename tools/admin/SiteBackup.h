#pragma once

#include <QString>
#include <QStringList>

// Backups and restores of a site's database. A relative SQLite file is
// taken relative to the current folder. Errors are thrown as Exception with a
// text for the user; a password is never part of one.

// Backs the database up into the new file AFile (made absolute; an existing
// file is never replaced): an SQLite site as a copy of its file, taken while
// workstations go on working; a PostgreSQL site with pg_dump in its custom
// format. APgBin: the folder of the PostgreSQL programs, empty to look for them.
// The backup is readable by its owner and group only; until complete it is an
// owner-only file of another name, removed on failure and on SIGINT and SIGTERM.
// Returns the backup's absolute path.
QString BackupSite(const QString& AConnectString, const QString& AFile, const QString& APgBin);

// Restores the backup AFrom into a new site's database: an SQLite file that
// does not exist yet, or a PostgreSQL database without tables (created when
// missing, and dropped again when the restore fails) with pg_restore.
void RestoreSite(const QString& AConnectString, const QString& AFrom, const QString& APgBin);
