#pragma once

#include <QString>
#include <QtGlobal>

class QWidget;

namespace help {

// What the help viewer is asked to show.
enum THtmlHelpCommand : int {
    hhDisplayTopic = 0, // AData: a context number; every number shows the default topic
    hhDisplayToc = 1,   // the table of contents
};

// Opens AFileName in a help window (one window per file, reused while it is
// open) and carries out ACommand; a new window is owned by ACaller's window when
// one is given and opens centred over it. Returns the window, to be closed by
// the caller when it likes; null when the file cannot be read, which the user is
// told in a message box.
QWidget* HtmlHelp(QWidget* ACaller, const QString& AFileName, int ACommand, quintptr AData);

} // namespace help
