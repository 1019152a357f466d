/*
 * Defines the globals that start-up fills with its data modules and windows, each null until it is
 * created. Also defines a plain main window that asks for confirmation before it closes.
 */
#include "shell/StartupPlaceholders.h"

#include "platform/ui/Dialogs.h"

#include <QCloseEvent>
#include <QStatusBar>

TComponent* dtmAccess = nullptr;
TComponent* dtmMastCfg = nullptr;
TComponent* dtmCharges = nullptr;
TPlaceholderMainWindow* frmCfgChargeList = nullptr;
QDialog* frmCfgChargeEdit = nullptr;
QDialog* frmChangeBondAmount = nullptr;

TPlaceholderMainWindow::TPlaceholderMainWindow() {
    setWindowTitle(QStringLiteral("Charge Configuration"));
    setCentralWidget(new QWidget(this));
    setStatusBar(new QStatusBar(this));
    resize(800, 600);
}

void TPlaceholderMainWindow::closeEvent(QCloseEvent* AEvent) {
    // Any answer but Yes ignores the close, so the window stays open and the message loop goes on.
    if (TDialogs::MessageDlg(QStringLiteral("Are you sure you want to exit?"), mtConfirmation,
                             mbYes | mbNo) != mrYes)
        AEvent->ignore();
}
