/*
 * Serves the export-charges and import-charges commands. Export gets the whole charge table as one
 * byte array and writes it to standard output or, through QSaveFile, to a file. Import reads the
 * whole file, plans it against the database using the primary agency's state, and prints the plan.
 * It then applies the plan unless this is a dry run.
 */
#include "ChargeTransfer.h"

#include "charges/exchange/utChargeExport.h"
#include "charges/exchange/utChargeImport.h"
#include "platform/core/Errors.h"
#include "platform/os/FileModes.h"
#include "platform/dac/Engine.h"
#include "platform/dac/MSConnection.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {

// When several agencies are marked primary, the one with the first UNIQUEKEY wins; with no primary
// agency the state is an empty string.
QString PrimaryAgencyState(TMSConnection& AConnection) {
    const QVariantList row = AConnection.Engine()->FirstRow(
        QStringLiteral("SELECT ORG_STATEA FROM CFGAGNCY WHERE \"PRIMARY\" = TRUE ORDER BY UNIQUEKEY"), {});
    return row.isEmpty() ? QString() : row.first().toString().trimmed();
}

// Gives a line such as 316.0193.0001 (M/2): the charge number, then level and degree.
QString Charge(const TImportAction& AAction) {
    return QStringLiteral("%1 (%2/%3)").arg(AAction.ChargeNumber, AAction.Level, AAction.Degree);
}

// Joins each changed column with its old and new value: ACL "M" -> "F"; BONDAMT "500" -> "1000".
QString Changes(const TImportAction& AAction) {
    QStringList changes;
    for (const TImportChange& change : AAction.Changes)
        changes.append(QStringLiteral("%1 \"%2\" -> \"%3\"").arg(change.Column, change.Old, change.New));
    return changes.join(QStringLiteral("; "));
}

// Unchanged charges are only counted, not listed; rejected lines follow all actions and come
// before the totals line.
void PrintPlan(const TImportPlan& APlan, QTextStream& AOut) {
    for (const TImportAction& action : APlan.Actions) {
        if (action.Kind == TImportKind::New)
            AOut << "  line " << action.Line << ": new " << Charge(action) << "\n";
        else if (action.Kind == TImportKind::Changed)
            AOut << "  line " << action.Line << ": changed " << Charge(action) << ": " << Changes(action) << "\n";
        else if (action.Kind == TImportKind::Skipped)
            AOut << "  line " << action.Line << ": skipped " << Charge(action) << ", which exists\n";
    }
    for (const TImportRejection& rejection : APlan.Rejections)
        AOut << "  line " << rejection.Line << ": rejected: " << rejection.Reason << "\n";
    AOut << APlan.Count(TImportKind::New) << " new, " << APlan.Count(TImportKind::Changed) << " changed, "
         << APlan.Count(TImportKind::Unchanged) << " unchanged, " << APlan.Count(TImportKind::Skipped)
         << " skipped, " << APlan.Rejections.size() << " rejected\n";
}

}  // namespace

int ExportChargesToFile(const QString& AConnectString, const QString& AFile) {
    TMSConnection connection;
    connection.SetConnectString(AConnectString);
    int count = 0;
    const QByteArray data = ExportCharges(connection, &count);
    // With no file name the data goes to standard output, flushed so that it is written before the
    // count is returned.
    if (AFile.isEmpty()) {
        std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
        std::fflush(stdout);
        return count;
    }
    // QSaveFile writes to a temporary file and replaces AFile only on commit, so a failed write
    // leaves any earlier file as it was; Keep is reached only after a successful commit.
    os::TNewFile target(AFile, os::SharedPrivateFileMode);
    QSaveFile file(AFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(AFile), file.errorString()));
    target.Keep();
    return count;
}

bool ImportChargesFromFile(const TChargeImportRequest& ARequest, QTextStream& AOut) {
    QFile file(ARequest.File);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(ARequest.File), file.errorString()));
    // The whole file is read before connecting, so a file that cannot be read fails without
    // opening the database.
    const QByteArray data = file.readAll();
    TMSConnection connection;
    connection.SetConnectString(ARequest.ConnectString);
    connection.Open();
    const TImportSettings settings{PrimaryAgencyState(connection),
                                   ARequest.SkipExisting ? TOnExisting::Skip : TOnExisting::Update};
    // Without a progress to cancel it, planning always ends with a plan.
    const TImportPlan plan = PlanChargeImport(connection, data, settings).value();
    // Flushed before applying, so the plan is shown even when ApplyChargeImport then throws.
    PrintPlan(plan, AOut);
    AOut.flush();
    if (ARequest.DryRun) {
        AOut << "Dry run: nothing was changed\n";
        // A dry run reports failure only for rejected lines; it changes nothing either way.
        return plan.Rejections.isEmpty();
    }
    // The same data, settings and plan are passed to the apply step; a refusal there throws
    // instead of returning false.
    ApplyChargeImport(connection, data, settings, plan);
    AOut << "Imported: " << plan.Writes() << " charges written\n";
    return true;
}
