#pragma once

#include "platform/dac/RowSet_p.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class TDacCursor;
class TMSConnection;

// A statement ready for the engine: placeholders in its own form, values in order.
struct TBoundStatement {
    QString Sql;
    QVariantList Values;
};

// Runs one statement with ":Name" parameters on the connection (opening it
// when needed); each parameter takes ValueOf(name). Rows it returns go to Rows.
qint64 DacExecute(TMSConnection& Connection, const QString& Sql,
                  const std::function<QVariant(const QString&)>& ValueOf, DacRows::TRowSet* Rows);
// The same, its rows to be read with the cursor (see TDacEngine::OpenCursor).
std::unique_ptr<TDacCursor> DacOpenCursor(TMSConnection& Connection, const QString& Sql,
                                          const std::function<QVariant(const QString&)>& ValueOf,
                                          DacRows::TRowSet& Rows, std::function<void()> Finish);
