#pragma once

#include <QByteArray>

class TMSConnection;

// Every charge, active or not, as comma-separated values: a title line, then
// one line per charge (UTF-8 with a byte-order mark, lines ended by CRLF, as
// spreadsheet programs read and write them). The charges are read with one
// statement per table.
QByteArray ExportCharges(TMSConnection& AConnection, int* ACount = nullptr);
