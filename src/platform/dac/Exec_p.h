#pragma once

#include "platform/dac/RowSet_p.h"

#include <QString>
#include <QVariant>
#include <functional>

class TMSConnection;

// Runs one statement with ":Name" parameters on the connection (opening it
// when needed); each parameter takes ValueOf(name). Rows it returns go to Rows.
qint64 DacExecute(TMSConnection& Connection, const QString& Sql,
                  const std::function<QVariant(const QString&)>& ValueOf, DacRows::TRowSet* Rows);
