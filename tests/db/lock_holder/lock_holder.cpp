// Holds the record lock of one row for the record-lock tests, as another
// workstation's program would: lock_holder CONNSTR KEY [--spawn-child]
// prints "LOCKED <session>" once the row is being edited, then waits to be killed.
#include "db/VhMSAccess.h"
#include "platform/dac/MSConnection.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    try {
        TMSConnection connection;
        connection.SetConnectString(args[1]);
        connection.Open();
        TVhMSQuery query;
        query.SetConnection(&connection);
        query.SetSQL(QStringLiteral("SELECT * FROM LockItem WHERE UniqueKey = :Key"));
        query.ParamByName(QStringLiteral("Key"))->SetValue(args[2]);
        query.Open();
        query.Edit();
        if (args.contains(QStringLiteral("--spawn-child"))) {
            // A program started while the lock is held must not keep it alive.
            QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("5")});
        }
        std::printf("LOCKED %s\n", qPrintable(connection.Engine()->SessionId()));
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
