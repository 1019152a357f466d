#pragma once

#include "platform/dac/Engine.h"

#include <QList>
#include <QString>
#include <climits>

class TMSConnection;

// One numbered migration of an engine ("005_charges.sql": version 5): the
// shared script of that number followed by the engine's own, either optional.
struct TVhMigration {
    int Version = 0;
    QString Name;    // the file name without its number and extension ("charges")
    QString Script;  // statements separated by ";"
};

// The schema of a site's database: the migration scripts built into the
// program (db/schema/shared/NNN_name.sql, the text both engines share, and
// db/schema/<engine>/NNN_name.sql, what differs), applied in order of their numbers,
// each once, in a transaction of its own together with its row in the version
// table VhSchemaVersion. A database is only ever moved forward.
class TVhSchema {
public:
    explicit TVhSchema(TMSConnection& AConnection) : FConnection(AConnection) {}

    // The engine's migrations, in order of their versions.
    static QList<TVhMigration> Migrations(TEngineKind AEngine);
    static int LatestVersion(TEngineKind AEngine);

    // The highest version applied to the database; 0 for one never migrated.
    int CurrentVersion();
    // Applies the migrations above the current version, up to and including
    // AUpToVersion, and returns their versions. Throws EDatabaseError when the
    // database is newer than this program, when an SQLite file fails the full
    // structure check (naming the file and the problems), or naming the
    // migration that failed (which then leaves nothing of itself behind).
    QList<int> Migrate(int AUpToVersion = INT_MAX);
    // Makes every object of the schema in the caller's transaction, with no
    // version rows: the reference that a database's objects are compared with.
    void Build();

private:
    void CreateVersionTable();
    bool HasVersionTable();
    void Apply(const TVhMigration& AMigration);

    TMSConnection& FConnection;
};
