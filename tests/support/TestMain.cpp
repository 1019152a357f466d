#include "ModalGuard.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside a real application object, so that widgets,
// cursors and event loops behave as in the program; without a display the
// offscreen platform is used. A modal window no test answers fails its test.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallModalGuard();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
