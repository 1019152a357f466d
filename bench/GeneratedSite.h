#pragma once

// What the benchmark sites are made of: the code tables that the administration
// tool's charge generator draws codes and categories from, and the generated
// charges themselves.

#include "ChargeGenerator.h"
#include "platform/dac/MSConnection.h"
#include "support/EngineTest.h"

#include <QString>

inline void FillCodeTables(TMSConnection& AConnection) {
    const char* const statements[] = {
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO CfgUcrNibrsChoices (CodeID, Code, Description, TypeID, STATE, UniqueKey) "
        "SELECT i, 'C' || i, 'OFFENSE CODE ' || i, CASE WHEN i <= 100 THEN 1 ELSE 2 END, 'FL', 'U' || i FROM n",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
        "INSERT INTO CfgChoices (ChoiceID, GroupID, LongDescr, UniqueKey) "
        "SELECT i, 32, 'CATEGORY ' || i, 'C' || i FROM n",
    };
    for (const char* sql : statements)
        AConnection.ExecSQL(QString::fromLatin1(sql));
}

// ACount charges of seed 1; the server's planner then gets its statistics, as a
// site that has run a while has them.
inline void AddGeneratedCharges(TMSConnection& AConnection, TestEngine AEngine, int ACount) {
    GenerateCharges(AConnection, ACount, 1);
    if (AEngine == TestEngine::PostgreSQL)
        AConnection.ExecSQL(QStringLiteral("ANALYZE"));
}
