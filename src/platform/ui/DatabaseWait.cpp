#include "platform/ui/DatabaseWait.h"

#include "platform/dac/Engine.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

// How long a wait lasts before its window is shown.
constexpr int kShowAfterMsecs = 1000;

// The waits of the process as the wait hook is told of them; they nest.
class TDatabaseWaits {
public:
    bool Step(TDacWait AStep) {
        switch (AStep) {
        case TDacWait::Begins:
            Begin();
            return false;
        case TDacWait::GoesOn:
            return GoOn();
        case TDacWait::Ends:
            End();
            return false;
        }
        return false;
    }

private:
    void Begin() {
        if (FDepth++ > 0)
            return;
        FClock.start();
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }

    void End() {
        if (FDepth == 0 || --FDepth > 0)
            return;
        delete FWindow;
        QGuiApplication::restoreOverrideCursor();
    }

    // Draws the windows and runs timers; once the wait window shows, it alone
    // takes input (it is modal), so the user can cancel.
    bool GoOn() {
        if (FDepth == 0)
            return false;
        if (!FWindow && FClock.elapsed() >= kShowAfterMsecs)
            Show();
        if (FWindow)
            FWindow->SetElapsed(FClock.elapsed());
        QCoreApplication::processEvents(FWindow ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        return FWindow && FWindow->CancelAsked();
    }

    void Show() {
        QWidget* asking = TDialogs::AskingWindow(nullptr);
        FWindow = new TfrmDatabaseWait(asking);
        FWindow->setWindowModality(Qt::ApplicationModal);
        if (QLayout* layout = FWindow->layout())
            layout->activate();
        if (asking)
            TDialogs::CenterOver(*FWindow, *asking);
        // The arrow comes back beside the hourglass: the window can be used.
        QGuiApplication::changeOverrideCursor(QCursor(Qt::BusyCursor));
        FWindow->show();
    }

    int FDepth = 0;
    QElapsedTimer FClock;
    QPointer<TfrmDatabaseWait> FWindow;
};

}  // namespace

TfrmDatabaseWait::TfrmDatabaseWait(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName(QStringLiteral("frmDatabaseWait"));
    setWindowTitle(QStringLiteral("Please Wait"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FText = new QLabel(QStringLiteral("Waiting for the database\u2026"), this);
    FText->setObjectName(QStringLiteral("lblWaiting"));
    FElapsed = new QLabel(this);
    FElapsed->setObjectName(QStringLiteral("lblElapsed"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    FCancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FText);
    layout->addWidget(FElapsed);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    SetElapsed(0);
}

void TfrmDatabaseWait::SetElapsed(qint64 AMsecs) {
    const qint64 seconds = AMsecs / 1000;
    FElapsed->setText(seconds == 1 ? QStringLiteral("1 second")
                                   : QStringLiteral("%1 seconds").arg(QLocale::system().toString(seconds)));
}

void TfrmDatabaseWait::reject() {
    if (FCancelAsked)
        return;
    FCancelAsked = true;
    FText->setText(QStringLiteral("Cancelling\u2026"));
    FCancel->setEnabled(false);
}

void ShowDatabaseWaits() {
    static TDatabaseWaits waits;
    // Windows belong to the main thread; a connection of another thread waits unseen.
    SetDacWaitHook([](TDacWait AStep) { return QThread::currentThread() == qApp->thread() && waits.Step(AStep); });
    SetDacSettledHook([](const QString& ASentence) { TDialogs::MessageDlg(ASentence, mtInformation, mbOK); });
}
