#pragma once

#include <QApplication>

// The program's application object. An error that escapes an event handler is
// shown by the application's error handling and the message loop goes on.
// Waits for the database server show the hourglass.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};
