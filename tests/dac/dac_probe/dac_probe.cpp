// Runs statements on a database as another user's program would, for the
// tests of what a user is told: dac_probe CONNSTR SQL...
// Exits 0 when every statement ran; otherwise prints the error's message to
// stderr and exits 1.
#include "platform/dac/MSConnection.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    try {
        TMSConnection connection;
        connection.SetConnectString(args[1]);
        connection.Open();
        for (qsizetype i = 2; i < args.size(); ++i)
            connection.ExecSQL(args[i]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
