// Asks for next numbers as the program of another workstation would:
//   next_number_client SITE_FOLDER NUMBER_TYPE AGENCY COUNT
// prints one number a line; on a failure prints what was shown and exits 1.
#include "mastcfg/dmMastCfg.h"
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

namespace {

int Fail(const TDialogScript& AScript, const char* AWhat) {
    std::fprintf(stderr, "%s: %s\n", AWhat, qPrintable(AScript.Texts().join(QStringLiteral(" | "))));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    QDir::setCurrent(args[1]);
    TDialogScript script;
    try {
        TdtmMastCfg module;
        if (!script.Texts().isEmpty())
            return Fail(script, "creation failed");
        for (int i = 0, count = args[4].toInt(); i < count; ++i) {
            const QString number = module.GetNextNumber(args[2], args[3]);
            if (number == QLatin1String("ERRORERRORERROR"))
                return Fail(script, "no number");
            std::printf("%s\n", qPrintable(number));
            // Line by line, so that a test that gives up can tell how far the client got.
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
