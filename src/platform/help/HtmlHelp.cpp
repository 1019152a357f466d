#include "platform/help/HtmlHelp.h"

#include "platform/help/ChmFile.h"
#include "platform/help/HelpViewer.h"
#include "platform/ui/Dialogs.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>

namespace help {

namespace {

// The open help windows by the absolute path of their file.
QHash<QString, QPointer<THelpViewer>>& OpenViewers() {
    static QHash<QString, QPointer<THelpViewer>> viewers;
    return viewers;
}

// A new help window opens centred over the window that asked, moved as little as
// needed to lie wholly on that window's screen, and leaves some of the screen free.
// Its frame is not known before it shows; the asking window's frame stands in for it.
void PlaceOver(QWidget& AViewer, const QWidget* AOwner) {
    const QScreen* screen = AOwner ? AOwner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect over = AOwner ? AOwner->frameGeometry() : available;
    const QSize frame = AOwner ? AOwner->frameGeometry().size() - AOwner->geometry().size() : QSize(0, 0);
    AViewer.resize(AViewer.size().boundedTo(available.size() * 4 / 5 - frame));
    QRect placed(QPoint(), (AViewer.size() + frame).boundedTo(available.size()));
    placed.moveCenter(over.center());
    placed.moveLeft(qBound(available.left(), placed.left(), available.right() - placed.width() + 1));
    placed.moveTop(qBound(available.top(), placed.top(), available.bottom() - placed.height() + 1));
    AViewer.move(placed.topLeft());
}

THelpViewer* ViewerFor(QWidget* ACaller, const QString& AFileName) {
    const QString key = QFileInfo(AFileName).absoluteFilePath();
    // A closed window waits to be deleted and is not shown again.
    if (THelpViewer* open = OpenViewers().value(key); open && open->isVisible())
        return open;
    QWidget* owner = ACaller ? ACaller->window() : nullptr;
    auto* viewer = new THelpViewer(std::make_unique<TChmFile>(AFileName), owner);
    PlaceOver(*viewer, owner);
    OpenViewers().insert(key, viewer);
    return viewer;
}

} // namespace

QWidget* HtmlHelp(QWidget* ACaller, const QString& AFileName, int ACommand, quintptr) {
    THelpViewer* viewer = nullptr;
    try {
        viewer = ViewerFor(ACaller, AFileName);
    } catch (const EHelpFileError& error) {
        TDialogs::MessageDlg(error.Message(), mtError, mbOK, ACaller);
        return nullptr;
    }
    if (ACommand == hhDisplayToc)
        viewer->DisplayTableOfContents();
    else
        viewer->DisplayTopic();
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

} // namespace help
