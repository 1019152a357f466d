#include "platform/report/ppProgress.h"

#include <QProgressDialog>

namespace {

constexpr int kShowAfterMsecs = 500;

} // namespace

TppProgress::TppProgress() = default;

TppProgress::~TppProgress() = default;

bool TppProgress::Step(int ADone, int ATotal) {
    if (!FDialog) {
        FDialog = std::make_unique<QProgressDialog>(QStringLiteral("Generating the report..."),
                                                    QStringLiteral("Cancel"), 0, ATotal);
        FDialog->setWindowTitle(QStringLiteral("Report"));
        FDialog->setWindowModality(Qt::ApplicationModal);
        FDialog->setMinimumDuration(kShowAfterMsecs);
        FDialog->setAutoReset(false);
        FDialog->setAutoClose(false);
    }
    FDialog->setMaximum(ATotal);
    FDialog->setValue(ADone);
    return !FDialog->wasCanceled();
}
