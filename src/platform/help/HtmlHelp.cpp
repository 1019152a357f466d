#include "platform/help/HtmlHelp.h"

#include "platform/help/ChmFile.h"
#include "platform/help/HelpViewer.h"
#include "platform/ui/Dialogs.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>

namespace help {

namespace {

// The open help windows by the absolute path of their file.
QHash<QString, QPointer<THelpViewer>>& OpenViewers() {
    static QHash<QString, QPointer<THelpViewer>> viewers;
    return viewers;
}

THelpViewer* ViewerFor(QWidget* ACaller, const QString& AFileName) {
    const QString key = QFileInfo(AFileName).absoluteFilePath();
    // A closed window waits to be deleted and is not shown again.
    if (THelpViewer* open = OpenViewers().value(key); open && open->isVisible())
        return open;
    auto* viewer = new THelpViewer(std::make_unique<TChmFile>(AFileName), ACaller ? ACaller->window() : nullptr);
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
