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
    QFileDialog dialog(AOwner, ACaption, QString(), kFileTypes);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(AMode);
    dialog.setFileMode(AMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (TDialogs::ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QString AgencyState() {
    const QString state = GetAgencyInfo(QStringLiteral("STATE")).trimmed();
    return state == u"XXXX" ? QString() : state;
}

// Keeps a window from taking input while it lives.
class TInputBlocked {
public:
    explicit TInputBlocked(QWidget* AWindow) : FWindow(AWindow) {
        if (FWindow)
            FWindow->setEnabled(false);
    }
    ~TInputBlocked() {
        if (FWindow)
            FWindow->setEnabled(true);
    }
    TInputBlocked(const TInputBlocked&) = delete;
    TInputBlocked& operator=(const TInputBlocked&) = delete;

private:
    QPointer<QWidget> FWindow;
};

// The import with a progress window whose Cancel undoes it. The progress window
// is a window of its own, not a child of AOwner's, so that it takes input
// while AOwner's window does not.
bool RunImport(QWidget* AOwner, const QByteArray& AData, const TImportSettings& ASettings, const TImportPlan& APlan) {
    const TInputBlocked blocked(AOwner ? AOwner->window() : nullptr);
    QProgressDialog progress(QStringLiteral("Importing charges..."), QStringLiteral("Cancel"), 0, APlan.Writes());
    progress.setWindowTitle(QStringLiteral("Import Charges"));
    progress.setMinimumDuration(0);
    if (AOwner)
        TDialogs::CenterOver(progress, *AOwner->window());
    progress.setValue(0);
    return ApplyChargeImport(*dtmCharges->dbCfg, AData, ASettings, APlan, [&progress](int ADone, int) {
        progress.setValue(ADone);
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
}

}  // namespace

void ExportChargesToChosenFile(QWidget* AOwner) {
    const QString fileName = ChosenFile(AOwner, QStringLiteral("Export Charges"), QFileDialog::AcceptSave);
    if (fileName.isEmpty())
        return;
    int count = 0;
    {
        const TBusyCursor busy;
        const QByteArray data = ExportCharges(*dtmCharges->dbCfg, &count);
        os::TNewFile target(fileName, os::SharedPrivateFileMode);
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2")
                                .arg(QDir::toNativeSeparators(fileName), file.errorString()));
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
    const QByteArray data = file.readAll();
    const QString state = AgencyState();
    TfrmImportCharges preview(fileName, [&](TOnExisting AOnExisting) {
        return PlanChargeImport(*dtmCharges->dbCfg, data, {state, AOnExisting});
    }, AOwner);
    if (TDialogs::ShowModal(preview) != QDialog::Accepted)
        return false;
    const TImportPlan plan = preview.Plan();
    if (!RunImport(AOwner, data, {state, preview.OnExisting()}, plan)) {
        TDialogs::MessageDlg(QStringLiteral("The import was cancelled; nothing was changed."), mtInformation, mbOK,
                             AOwner);
        return false;
    }
    TDialogs::MessageDlg(QStringLiteral("%1 new and %2 changed charges were imported.")
                             .arg(plan.Count(TImportKind::New))
                             .arg(plan.Count(TImportKind::Changed)),
                         mtInformation, mbOK, AOwner);
    return true;
}
