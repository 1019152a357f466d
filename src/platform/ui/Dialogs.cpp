#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <stdexcept>

namespace {

TDialogScript* activeScript = nullptr;

struct TButtonMapping {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
    TModalResult Result;
};

// In the order the buttons appear; the first present of Yes and OK is the default.
const TButtonMapping kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
};

QMessageBox::Icon IconOf(TMsgDlgType AType) {
    switch (AType) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

TModalResult ShowMessageBox(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons, QWidget* AOwner) {
    // A box with a parent window opens over it rather than in the middle of the screen.
    QMessageBox box(IconOf(AType), TDialogs::Caption(AType), AMsg, QMessageBox::NoButton,
                    TDialogs::AskingWindow(AOwner));
    QAbstractButton* defaultButton = nullptr;
    for (const TButtonMapping& mapping : kButtons) {
        if (!AButtons.testFlag(mapping.Button))
            continue;
        QPushButton* button = box.addButton(mapping.Standard);
        if (!defaultButton && (mapping.Button == mbYes || mapping.Button == mbOK)) {
            box.setDefaultButton(button);
            defaultButton = button;
        }
    }
    TDialogs::UseDialogFrame(box);
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const TButtonMapping& mapping : kButtons)
        if (mapping.Standard == clicked)
            return mapping.Result;
    return mrCancel;
}

bool HasSingleButton(TMsgDlgButtons AButtons) {
    const int bits = int(AButtons.toInt());
    return bits != 0 && (bits & (bits - 1)) == 0;
}

TModalResult ResultOf(TMsgDlgButtons AButtons) {
    for (const TButtonMapping& mapping : kButtons)
        if (AButtons.testFlag(mapping.Button))
            return mapping.Result;
    return mrNone;
}

// Ends a timed wait early when its window is closed (Alt+F4 under a window manager).
class TCloseWatch : public QObject {
public:
    TCloseWatch(QWidget& AWindow, QEventLoop& AWait) : FWait(AWait) { AWindow.installEventFilter(this); }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Close)
            FWait.quit();
        return QObject::eventFilter(AWatched, AEvent);
    }

private:
    QEventLoop& FWait;
};

} // namespace

TModalResult TDialogs::MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                                  QWidget* AOwner) {
    if (activeScript)
        return activeScript->MessageDlg(AMsg, AType, AButtons);
    return ShowMessageBox(AMsg, AType, AButtons, AOwner);
}

int TDialogs::ShowModal(QDialog& ADialog) {
    UseDialogFrame(ADialog);
    // Centred at the size it will show at: its layout may still have to grow it.
    if (QLayout* layout = ADialog.layout())
        layout->activate();
    if (const QWidget* owner = AskingWindow(nullptr, &ADialog))
        CenterOver(ADialog, *owner);
    if (activeScript)
        return activeScript->ShowModal(ADialog);
    return ADialog.exec();
}

QWidget* TDialogs::AskingWindow(QWidget* AOwner, const QWidget* ADialog) {
    QWidget* owner = AOwner ? AOwner->window() : QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    return owner == ADialog ? nullptr : owner;
}

void TDialogs::CenterOver(QWidget& AWindow, const QWidget& AOwner) {
    QRect placed = AWindow.frameGeometry();
    placed.moveCenter(AOwner.frameGeometry().center());
    AWindow.move(placed.topLeft());
    KeepOnScreen(AWindow, AOwner.screen());
}

void TDialogs::KeepOnScreen(QWidget& AWindow, const QScreen* AScreen) {
    if (!AScreen)
        return;
    const QRect room = AScreen->availableGeometry();
    // The frame the window manager adds, as far as it is known yet.
    const QSize frame = AWindow.frameGeometry().size() - AWindow.size();
    const QSize fitting = AWindow.size().boundedTo(room.size() - frame);
    if (fitting != AWindow.size()) {
        const QPoint middle = AWindow.frameGeometry().center();
        AWindow.resize(fitting);
        QRect shrunk = AWindow.frameGeometry();
        shrunk.moveCenter(middle);
        AWindow.move(shrunk.topLeft());
    }
    QRect placed = AWindow.frameGeometry();
    placed.moveLeft(qMax(room.left(), qMin(placed.left(), room.right() - placed.width() + 1)));
    placed.moveTop(qMax(room.top(), qMin(placed.top(), room.bottom() - placed.height() + 1)));
    AWindow.move(placed.topLeft());
}

void TDialogs::ShowTimed(QWidget& AWindow, const QString& AText, int ASeconds) {
    UseDialogFrame(AWindow);
    if (activeScript) {
        AWindow.show();
        AWindow.repaint();
        activeScript->FTimedMessages.append({AWindow.windowTitle(), AText, ASeconds});
        AWindow.hide();
        return;
    }
    // Modal, so that the other windows take no input, while the event loop goes
    // on: the window is drawn when the display exposes it and the program stays alive.
    const Qt::WindowModality modality = AWindow.windowModality();
    AWindow.setWindowModality(Qt::ApplicationModal);
    QEventLoop wait;
    TCloseWatch closeWatch(AWindow, wait);
    QTimer::singleShot(std::chrono::seconds(qMax(0, ASeconds)), Qt::PreciseTimer, &wait, &QEventLoop::quit);
    AWindow.show();
    AWindow.activateWindow();
    wait.exec();
    AWindow.hide();
    AWindow.setWindowModality(modality);
}

void TDialogs::UseDialogFrame(QWidget& AWindow) {
    // Without the customising hint the window manager is left to choose the
    // buttons, and with no button named at all it offers every one.
    const Qt::WindowFlags kept = Qt::WindowType_Mask | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint;
    const Qt::WindowFlags frame = (AWindow.windowFlags() & kept) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (AWindow.windowFlags() != frame)
        AWindow.setWindowFlags(frame);
}

QString TDialogs::Caption(TMsgDlgType AType) {
    switch (AType) {
    case mtWarning:
        return QStringLiteral("Warning");
    case mtError:
        return QStringLiteral("Error");
    case mtInformation:
        return QStringLiteral("Information");
    case mtConfirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

TDialogScript::TDialogScript() : FPrevious(activeScript) {
    activeScript = this;
}

TDialogScript::~TDialogScript() {
    activeScript = FPrevious;
}

TDialogScript& TDialogScript::Answer(TModalResult AResult) {
    FAnswers.push_back(AResult);
    return *this;
}

TDialogScript& TDialogScript::OnShowModal(std::function<void(QDialog&)> AAction) {
    FActions.push_back(std::move(AAction));
    return *this;
}

QStringList TDialogScript::Texts() const {
    QStringList texts;
    for (const TMessage& message : FMessages)
        texts << message.Text;
    return texts;
}

TModalResult TDialogScript::MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons) {
    FMessages.append({AType, AMsg, AButtons});
    if (FAnswers.empty()) {
        if (HasSingleButton(AButtons))
            return ResultOf(AButtons);
        throw std::logic_error("No scripted answer for the message: " + AMsg.toStdString());
    }
    const TModalResult answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
}

int TDialogScript::ShowModal(QDialog& ADialog) {
    if (FActions.empty())
        throw std::logic_error("No scripted action for the dialog: " +
                               ADialog.windowTitle().toStdString());
    const std::function<void(QDialog&)> action = std::move(FActions.front());
    FActions.pop_front();
    // Shown modelessly: the action answers it in place of a user, and no modal loop runs.
    const Qt::WindowModality modality = ADialog.windowModality();
    ADialog.setWindowModality(Qt::NonModal);
    ADialog.setResult(QDialog::Rejected);
    ADialog.show();
    action(ADialog);
    // A dialog the action left open is closed as the window's close button would.
    if (ADialog.isVisible())
        ADialog.reject();
    ADialog.setWindowModality(modality);
    return ADialog.result();
}
