#pragma once

#include <QFlags>
#include <QList>
#include <QString>

#include <deque>
#include <functional>

class QDialog;
class QScreen;
class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

enum TMsgDlgBtn { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// The answer of a message box: the button the user chose.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Every message box and modal dialog of the program is shown through here, so
// that a test can answer them with a TDialogScript.
class TDialogs {
public:
    // A standard message box captioned after its type; the first of Yes and OK is the default.
    // It is centred over AOwner's window, or without one over the window that is active.
    static TModalResult MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                   QWidget* AOwner = nullptr);
    // Shows the dialog modally, centred over the window that is active, and returns
    // its result (QDialog::Accepted, Rejected or a done() code).
    static int ShowModal(QDialog& ADialog);
    // The window a message or dialog belongs to: AOwner's window, else the active
    // modal window, else the active window; never ADialog itself.
    static QWidget* AskingWindow(QWidget* AOwner, const QWidget* ADialog = nullptr);
    // Places AWindow's middle over AOwner's middle, kept on AOwner's screen.
    static void CenterOver(QWidget& AWindow, const QWidget& AOwner);
    // Shrinks AWindow, around its middle, to the free area of AScreen where it is
    // larger, and moves it within that area.
    static void KeepOnScreen(QWidget& AWindow, const QScreen* AScreen);
    // Shows a window modally for ASeconds, or until it is closed, then hides it; the
    // program's other windows take no input meanwhile, while painting and timers go
    // on. AText is what it says.
    static void ShowTimed(QWidget& AWindow, const QString& AText, int ASeconds);
    // "Warning", "Error", "Information" or "Confirm".
    static QString Caption(TMsgDlgType AType);
    // Gives AWindow the frame of every dialog: a title with a close button and
    // no minimise button; a maximise button only where the window asked for one.
    static void UseDialogFrame(QWidget& AWindow);
};

// While one exists, message boxes and modal dialogs are not shown: each message is
// recorded and answered from the queue, and each modal dialog is shown modelessly and
// handed to the next queued action, which fills it and closes it. A box with a single
// button needs no queued answer; a window shown for a time is recorded and not waited
// for. Anything unscripted throws std::logic_error.
class TDialogScript {
public:
    struct TMessage {
        TMsgDlgType Type;
        QString Text;
        TMsgDlgButtons Buttons;
    };
    // A window shown for a time: its caption, its text and the seconds it stays.
    struct TTimedMessage {
        QString Caption;
        QString Text;
        int Seconds;
    };

    TDialogScript();
    ~TDialogScript();
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;

    TDialogScript& Answer(TModalResult AResult);
    TDialogScript& OnShowModal(std::function<void(QDialog&)> AAction);

    const QList<TMessage>& Messages() const { return FMessages; }
    // The texts of the recorded messages, in order.
    QStringList Texts() const;
    // Windows shown for a time, in order; the script shows them and does not wait.
    const QList<TTimedMessage>& TimedMessages() const { return FTimedMessages; }
    // Scripted answers and actions not used yet.
    qsizetype Pending() const { return qsizetype(FAnswers.size() + FActions.size()); }

private:
    friend class TDialogs;
    TModalResult MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons);
    int ShowModal(QDialog& ADialog);

    TDialogScript* FPrevious;
    QList<TMessage> FMessages;
    QList<TTimedMessage> FTimedMessages;
    std::deque<TModalResult> FAnswers;
    std::deque<std::function<void(QDialog&)>> FActions;
};
