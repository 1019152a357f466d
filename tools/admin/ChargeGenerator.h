#pragma once

#include <QtGlobal>

class TMSConnection;

// Adds ACount random charges to a migrated site database, for benchmark sites:
// statute numbers in the suite's pattern not yet taken, charge texts, levels,
// degrees and bonds as real charge tables have them, a violation type, and a
// UCR code, a NIBRS code and a crime category from the database's own code
// tables. All or nothing, in one transaction, a few hundred rows a statement.
// The same seed gives the same charges on the same database.
void GenerateCharges(TMSConnection& AConnection, int ACount, quint32 ASeed);
