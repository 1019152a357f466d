#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The window shown over the window that asked while the program waits for a
// database longer than a second: what it waits for, the seconds so far, and
// Cancel, which asks the wait to stop. It stays until the wait has ended.
class TfrmDatabaseWait : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDatabaseWait(QWidget* AOwner = nullptr);

    // Shows the time waited so far, in whole seconds.
    void SetElapsed(qint64 AMsecs);
    // True once the user asked to stop waiting (Cancel, Esc or closing the window).
    bool CancelAsked() const { return FCancelAsked; }

public slots:
    // Asks the wait to stop; the window stays until it has.
    void reject() override;

private:
    QLabel* FText;
    QLabel* FElapsed;
    QPushButton* FCancel;
    bool FCancelAsked = false;
};

// For the whole process: the hourglass whenever the program waits for a
// database longer than a moment, and after a second the wait window, modal,
// over the window that asked; meanwhile the program's windows are drawn and
// only the wait window takes input. A change that the program gave up waiting
// for but found done is told in a message box.
void ShowDatabaseWaits();
