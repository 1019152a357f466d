// The program's own start-up in a process of its own, as its main() runs it
// (the site is looked for first): prints each message
// followed by the record separator (messages may span lines) and ends with the
// program's exit code. Message boxes are answered by a dialog script, unless
// the mode says otherwise.
//
// With --close-with-yes it closes the main window once it shows, answers the
// exit question with Yes, and prints "closing" and the record separator first.
//
// With --cancel-login the real windows show: it presses Esc on the login dialog,
// printing "login" and the record separator, and presses OK on every message
// box once it is on screen, printing its text.
#include "access/fmLoginDialog.h"
#include "charges/fmCfgChargeList.h"
#include "platform/ui/Dialogs.h"
#include "shell/Application.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void Print(const QString& AText) {
    std::printf("%s\x1e", AText.toUtf8().constData());
    std::fflush(stdout);
}

// Answers the modal window on screen as a user would.
void AnswerModalWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (auto* login = qobject_cast<TfrmLoginDialog*>(modal)) {
        Print(QStringLiteral("login"));
        QTest::keyClick(login->focusWidget() ? login->focusWidget() : login, Qt::Key_Escape);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        Print(box->text());
        box->button(QMessageBox::Ok)->click();
    }
}

} // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "";
    const bool realWindows = std::strcmp(mode, "--cancel-login") == 0;
    const auto script = realWindows ? nullptr : std::make_unique<TDialogScript>();
    QTimer closer;
    if (std::strcmp(mode, "--close-with-yes") == 0) {
        script->Answer(mrYes);
        QObject::connect(&closer, &QTimer::timeout, [&closer] {
            if (!frmCfgChargeList || !frmCfgChargeList->isVisible())
                return;
            closer.stop();
            Print(QStringLiteral("closing"));
            frmCfgChargeList->close();
        });
        closer.start(10);
    } else if (realWindows) {
        QObject::connect(&closer, &QTimer::timeout, &AnswerModalWindow);
        closer.start(50);
    }
    const int exitCode = SiteConfigurationFound() ? RunApplication(StartupItems()) : 1;
    if (script)
        for (const QString& text : script->Texts())
            Print(text);
    return exitCode;
}
