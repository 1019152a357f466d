#pragma once

#include <QMap>
#include <QStringList>

class TMSConnection;

// Compares the database's tables, indexes, constraints, triggers (and on a
// server whether each is enabled) and routines with those that this program's
// migrations make, built afresh for the comparison (on a server in a schema of
// its own inside a transaction that is rolled back, which needs the database
// owner's connection). Returns one sentence per object that is missing,
// differs, is disabled, or is not part of this version; empty when all match.
QStringList SchemaObjectDifferences(TMSConnection& AConnection);

// The database's own objects as the comparison sees them: "kind name" (e.g.
// "trigger fss_afis_historyonupdate") to its definition, without the schema's name.
QMap<QString, QString> SchemaObjects(TMSConnection& AConnection);
