/*
 * Runs the charge list's export and import through a file the user picks. Export writes every
 * charge as comma-separated values through a save file that is committed only once all of it was
 * written. Import reads the file once, plans it under a progress window, shows the plan in
 * TfrmImportCharges, which may plan again from the same bytes when the user changes how existing
 * charges are handled, and then applies the chosen plan under another progress window. While a
 * progress window is up, its owner's whole window is disabled, so input goes to the progress
 * window alone.
 */
#include "charges/utChargeExchangeActions.h"

#include "charges/dmCharges.h"
#include "charges/exchange/utChargeExport.h"
#include "charges/fmImportCharges.h"
#include "db/VhSQLDatabase.h"
#include "mastcfg/dmMastCfg.h"
#include "platform/ui/BusyCursor.h"
#include "platform/os/FileModes.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>

namespace {

const QString kFileTypes = QStringLiteral("Comma-separated values (*.csv);;All files (*)");

// The file the user picks in the program's own file dialog; empty after Cancel.
QString ChosenFile(QWidget* AOwner, const QString& ACaption, QFileDialog::AcceptMode AMode) {
    // The same file types serve both export and import.
    QFileDialog dialog(AOwner, ACaption, QString(), kFileTypes);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(AMode);
    // Opening requires a file that exists; saving accepts a new name.
    dialog.setFileMode(AMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // A name typed without an extension gets .csv.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (TDialogs::ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString AgencyState() {
    const QString state = GetAgencyInfo(QStringLiteral("STATE")).trimmed();
    // The agency setting XXXX is treated the same as no state at all.
    return state == u"XXXX" ? QString() : state;
}

// Keeps a window from taking input while it lives.
class TInputBlocked {
public:
    // Disables the whole window, so its child widgets stop taking input too.
    explicit TInputBlocked(QWidget* AWindow) : FWindow(AWindow) {
        if (FWindow)
            FWindow->setEnabled(false);
    }
    // A QPointer, so a window destroyed meanwhile reads as null and is not touched.
    ~TInputBlocked() {
        if (FWindow)
            FWindow->setEnabled(true);
    }
    // Not copyable, so only one object re-enables the window.
    TInputBlocked(const TInputBlocked&) = delete;
    TInputBlocked& operator=(const TInputBlocked&) = delete;

private:
    QPointer<QWidget> FWindow;
};

// A progress window whose Cancel stops the work. It is a window of its own,
// not a child of AOwner's, so that it takes input while AOwner's window does not.
class TProgressWindow {
public:
    // FBlocked is declared before FDialog, so the owner's window is disabled before the dialog
    // exists and enabled again only after the dialog is gone.
    TProgressWindow(QWidget* AOwner, const QString& AText)
        : FBlocked(AOwner ? AOwner->window() : nullptr), FDialog(AText, QStringLiteral("Cancel"), 0, kSteps) {
        FDialog.setWindowTitle(QStringLiteral("Import Charges"));
        // The dialog is not shown for work that ends within 400 ms.
        FDialog.setMinimumDuration(kShownAfterMsecs);
        if (AOwner)
            TDialogs::CenterOver(FDialog, *AOwner->window());
        FDialog.setValue(0);
    }

    // The callback returns true to go on and false once Cancel was pressed; it refers to this
    // object, so it must not be used after it.
    TImportProgress Progress() {
        return [this](qint64 ADone, qint64 ATotal) {
            // Done is scaled to 1000 steps: 250 of 1,000 bytes gives 250. A total of 0 shows the
            // bar full.
            FDialog.setValue(ATotal > 0 ? int(ADone * kSteps / ATotal) : kSteps);
            // Lets the dialog paint and take the Cancel click while the work runs on this thread.
            QCoreApplication::processEvents();
            return !FDialog.wasCanceled();
        };
    }

private:
    static constexpr int kSteps = 1000;
    static constexpr int kShownAfterMsecs = 400;

    TInputBlocked FBlocked;
    QProgressDialog FDialog;
};

// The plan of importing AData, read with a progress window; empty when the user cancels it.
std::optional<TImportPlan> PlanImport(QWidget* AOwner, const QByteArray& AData, const TImportSettings& ASettings) {
    TProgressWindow progress(AOwner, QStringLiteral("Reading the file..."));
    // The progress window lives until the plan returns, so it closes and the owner's window comes
    // back on either outcome.
    return PlanChargeImport(*dtmCharges->dbCfg, AData, ASettings, progress.Progress());
}

// The import with a progress window whose Cancel undoes it.
bool RunImport(QWidget* AOwner, const QByteArray& AData, const TImportSettings& ASettings, const TImportPlan& APlan) {
    TProgressWindow progress(AOwner, QStringLiteral("Importing charges..."));
    // False when the user cancelled; the caller reports that nothing was changed.
    return ApplyChargeImport(*dtmCharges->dbCfg, AData, ASettings, APlan, progress.Progress());
}

}  // namespace

void ExportChargesToChosenFile(QWidget* AOwner) {
    const QString fileName = ChosenFile(AOwner, QStringLiteral("Export Charges"), QFileDialog::AcceptSave);
    if (fileName.isEmpty())
        return;
    // Filled by ExportCharges with the number of charges written, for the message.
    int count = 0;
    {
        // The block ends the busy cursor before the message box appears.
        const TBusyCursor busy;
        const QByteArray data = ExportCharges(*dtmCharges->dbCfg, &count);
        os::TNewFile target(fileName, os::SharedPrivateFileMode);
        // QSaveFile writes beside the target and replaces it only on commit, so a failed write
        // leaves any earlier file as it was.
        QSaveFile file(fileName);
        // A short write counts as a failure, as do open and commit errors.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        // Reached only after a successful commit; a throw above skips it.
        target.Keep();
    }
    TDialogs::MessageDlg(QStringLiteral("%1 charges were exported to \"%2\".")
                             .arg(count)
                             .arg(QDir::toNativeSeparators(fileName)),
                         mtInformation, mbOK, AOwner);
}

bool ImportChargesFromChosenFile(QWidget* AOwner) {
    const QString fileName = ChosenFile(AOwner, QStringLiteral("Import Charges"), QFileDialog::AcceptOpen);
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(
            QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(fileName), file.errorString()));
    // The file is read once; every later plan and the import itself use these same bytes.
    const QByteArray data = file.readAll();
    const QString state = AgencyState();
    // The first plan updates existing charges, matching the preview's first choice.
    std::optional<TImportPlan> plan = PlanImport(AOwner, data, {state, TOnExisting::Update});
    if (!plan)
        return false;
    // The planner captures data and state by reference; both outlive the preview, which lives in
    // this scope. Passing the preview as owner makes the progress window disable the preview while
    // it plans again.
    TfrmImportCharges preview(fileName, std::move(*plan), [&](TOnExisting AOnExisting) {
        return PlanImport(&preview, data, {state, AOnExisting});
    }, AOwner);
    if (TDialogs::ShowModal(preview) != QDialog::Accepted)
        return false;
    const TImportPlan& chosen = preview.Plan();
    // The import runs with the plan the user saw and the choice that made it.
    if (!RunImport(AOwner, data, {state, preview.OnExisting()}, chosen)) {
        TDialogs::MessageDlg(QStringLiteral("The import was cancelled; nothing was changed."), mtInformation, mbOK,
                             AOwner);
        return false;
    }
    // The counts come from the plan, not from the database after the import.
    TDialogs::MessageDlg(QStringLiteral("%1 new and %2 changed charges were imported.")
                             .arg(chosen.Count(TImportKind::New))
                             .arg(chosen.Count(TImportKind::Changed)),
                         mtInformation, mbOK, AOwner);
    // True only after a finished import; every cancel or close before that returns false.
    return true;
}
