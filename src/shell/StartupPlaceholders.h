#pragma once

#include "platform/core/Component.h"

#include <QDialog>
#include <QMainWindow>

// Stand-ins for the data modules and windows that start-up creates, each to be
// replaced by its own module: access, master configuration and the charge windows.

// The main window: an empty list area and a status bar; it asks before it closes.
class TPlaceholderMainWindow : public QMainWindow {
    Q_OBJECT
public:
    TPlaceholderMainWindow();

protected:
    void closeEvent(QCloseEvent* AEvent) override;
};

extern TComponent* dtmAccess;
extern TComponent* dtmMastCfg;
extern TComponent* dtmCharges;
extern TPlaceholderMainWindow* frmCfgChargeList;
extern QDialog* frmCfgChargeEdit;
extern QDialog* frmChangeBondAmount;
