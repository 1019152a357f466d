/*
 * Guards against modal windows that no test answers. The counter announcedModals is shared by all
 * three routines. WhenModalOpens and TModalWatch raise it before a window appears and lower it
 * when they hand a window to their action. TModalGuard, installed on the application, fails the
 * test and closes any modal window shown while the counter is zero.
 */
#include "ModalGuard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Modal windows announced and not yet handed to an action.
int announcedModals = 0;

// What the window says, for the failure message.
std::string Describe(const QWidget& AWindow) {
    // A box titled "Error" saying "Bad" is described as "Error": Bad, with the title in quotes.
    std::string text = '"' + AWindow.windowTitle().toStdString() + '"';
    if (const auto* box = qobject_cast<const QMessageBox*>(&AWindow))
        text += ": " + box->text().toStdString();
    return text;
}

void CloseUnanswered(QWidget& AWindow) {
    ADD_FAILURE() << "A modal window opened that the test does not answer: " << Describe(AWindow);
    // Closed once its own event loop runs: closing it now would come before that loop starts and leave it waiting.
    QTimer::singleShot(0, &AWindow, [window = QPointer<QWidget>(&AWindow)] {
        if (auto* dialog = qobject_cast<QDialog*>(window.data()))
            dialog->reject();
        else if (window)
            window->close();
    });
}

class TModalGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Show && AObject->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(AObject);
            // Any pending announcement lets every modal window through, not only the announced
            // one.
            if (widget->isWindow() && widget->isModal() && announcedModals == 0)
                CloseUnanswered(*widget);
        }
        // Never consumes the event, so the window still shows.
        return false;
    }
};

// Hands the next modal window to show to its action, after the guard has
// seen it announced; then goes.
class TModalWatch : public QObject {
public:
    // Parented to the application. It deletes itself once it has handed over a window.
    explicit TModalWatch(std::function<void(QWidget&)> AAction) : QObject(qApp), FAction(std::move(AAction)) {
        ++announcedModals;
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        if (AEvent->type() != QEvent::Show || !AObject->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(AObject);
        if (!widget->isWindow() || !widget->isModal())
            return false;
        // Removed at the first modal window, so a later one is not handed to the action as well.
        qApp->removeEventFilter(this);
        // Qt runs the filter installed last first, and the counter drops only in this deferred
        // call. The guard therefore still sees this Show event as announced.
        QTimer::singleShot(0, this, [this, window = QPointer<QWidget>(widget)] {
            --announcedModals;
            if (window)
                FAction(*window);
            deleteLater();
        });
        return false;
    }

private:
    std::function<void(QWidget&)> FAction;
};

}  // namespace

void InstallModalGuard() {
    qApp->installEventFilter(new TModalGuard(qApp));
}

void WhenModalOpens(std::function<void(QWidget&)> AAction) {
    ++announcedModals;
    // The zero-delay timer fires once an event loop runs, here the opened window's own modal loop.
    // By then the window is the active modal widget.
    QTimer::singleShot(0, [AAction = std::move(AAction)] {
        --announcedModals;
        QWidget* modal = QApplication::activeModalWidget();
        // On failure the ASSERT leaves the lambda, so the action never runs.
        ASSERT_NE(modal, nullptr) << "no modal window opened";
        AAction(*modal);
    });
}

void WhenModalShows(std::function<void(QWidget&)> AAction) {
    new TModalWatch(std::move(AAction));
}
