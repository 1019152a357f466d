#pragma once

#include <QDialog>

// Base of the windows shown before the main window exists (the progress window,
// the login dialog). Without a parent each is a window of its own with a taskbar button.
class TBvlStartupForm : public QDialog {
    Q_OBJECT
public:
    explicit TBvlStartupForm(QWidget* AOwner = nullptr) : QDialog(AOwner) {}
};
