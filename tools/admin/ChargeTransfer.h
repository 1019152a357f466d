#pragma once

#include <QString>

class QTextStream;

// The charge table to and from comma-separated values files, for the
// administration tool's export-charges and import-charges.

// Writes every charge into AFile (standard output when empty); returns how many.
int ExportChargesToFile(const QString& AConnectString, const QString& AFile);

struct TChargeImportRequest {
    QString ConnectString;
    QString File;
    bool DryRun = false;
    bool SkipExisting = false;
};

// Prints what importing the file does (new, changed with old and new values,
// rejected lines with their reasons, how many are unchanged or skipped), then
// imports it unless it is a dry run. UCR and NIBRS codes are those of the
// primary agency's state. False for a dry run that rejects a line, so that a
// script learns the file cannot be imported. Throws when the import is
// refused; nothing is then changed.
bool ImportChargesFromFile(const TChargeImportRequest& ARequest, QTextStream& AOut);
