#pragma once

class QWidget;

// The charge list's "Import Charges..." and "Export Charges...", on the charge
// module's connection.

// Asks for a file and writes every charge into it as comma-separated values.
void ExportChargesToChosenFile(QWidget* AOwner);

// Asks for a file, shows what importing it would do and, once the user
// confirms, imports it all or nothing with a progress window whose Cancel
// undoes everything. True when charges were written.
bool ImportChargesFromChosenFile(QWidget* AOwner);
