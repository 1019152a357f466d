#include "charges/exchange/utChargeExport.h"

#include "charges/exchange/utChargeTables.h"
#include "platform/core/Csv.h"

QByteArray ExportCharges(TMSConnection& AConnection, int* ACount) {
    // The codes of any state are written as they are stored.
    const TChargeTables tables(AConnection, QString());
    QStringList header;
    for (const TExchangeColumn& column : ExchangeColumns)
        header.append(QLatin1String(column.Header));
    QString text;
    // About as much as a charge takes, so that the text is seldom moved while it grows.
    text.reserve((tables.Charges().size() + 1) * 256);
    AppendCsvRecord(text, header);
    for (const TStoredCharge& charge : tables.Charges())
        AppendCsvRecord(text, charge.Values);
    if (ACount)
        *ACount = int(tables.Charges().size());
    return QByteArray(CsvUtf8Bom) + text.toUtf8();
}
