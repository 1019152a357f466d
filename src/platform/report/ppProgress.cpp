/*
 * Shows a report layout's progress in a modal progress dialog with a Cancel button. The dialog is
 * made on the first Step, and its show delay is shared by all instances.
 */
#include "platform/report/ppProgress.h"

#include <QProgressDialog>

namespace {

int showAfterMsecs = 500;

} // namespace

int TppProgress::ShowAfterMsecs() {
    return showAfterMsecs;
}

void TppProgress::SetShowAfterMsecs(int AValue) {
    showAfterMsecs = AValue;
}

TppProgress::TppProgress() = default;

TppProgress::~TppProgress() = default;

bool TppProgress::Step(int ADone, int ATotal) {
    if (!FDialog) {
        FDialog = std::make_unique<QProgressDialog>(QStringLiteral("Generating the report..."),
                                                    QStringLiteral("Cancel"), 0, ATotal);
        FDialog->setWindowTitle(QStringLiteral("Report"));
        FDialog->setWindowModality(Qt::ApplicationModal);
        // The delay is read when the dialog is made, so a later SetShowAfterMsecs affects only new
        // dialogs.
        FDialog->setMinimumDuration(showAfterMsecs);
        // Reaching the maximum neither resets nor closes the window, so the final Step at the
        // total leaves it as it is.
        FDialog->setAutoReset(false);
        FDialog->setAutoClose(false);
    }
    FDialog->setMaximum(ATotal);
    FDialog->setValue(ADone);
    return !FDialog->wasCanceled();
}
