/*
 * Checks os::LoadedModules and os::ModuleFileOf against this very test process. The program's own
 * file must come first in the list. Every module with a file path must have an absolute path whose
 * file name equals its Name, and the Qt Core library must be among them. ModuleFileOf maps a code
 * address to the file that holds it.
 */
#include "platform/os/LoadedModules.h"
#include "platform/os/OsServices.h"

#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Its address lies in the program file itself rather than in any library.
int FunctionOfTheProgram() {
    return 1;
}

TEST(LoadedModules, TheProgramComesFirstAndEveryFileModuleHasAnAbsolutePathNamedAfterIt) {
    const QList<os::TLoadedModule> modules = os::LoadedModules();
    ASSERT_FALSE(modules.isEmpty());
    EXPECT_EQ(modules[0].FilePath, os::ProgramFileName());
    EXPECT_EQ(modules[0].Name, os::ProgramName());
    qsizetype withFiles = 0;
    for (const os::TLoadedModule& module : modules)
        if (!module.FilePath.isEmpty()) {
            ++withFiles;
            EXPECT_TRUE(QFileInfo(module.FilePath).isAbsolute()) << module.FilePath.toStdString();
            EXPECT_EQ(QFileInfo(module.FilePath).fileName(), module.Name);
        }
    // A count guard: a list that found only the program and a few libraries fails here.
    EXPECT_GT(withFiles, 5);
    const auto qtCore = std::find_if(modules.begin(), modules.end(), [](const os::TLoadedModule& AModule) {
        return AModule.Name == QLatin1String("libQt6Core.so.6");
    });
    ASSERT_NE(qtCore, modules.end());
    EXPECT_TRUE(QFileInfo::exists(qtCore->FilePath));
}

TEST(LoadedModules, TheModuleOfAnAddressIsTheFileThatHoldsIt) {
    EXPECT_EQ(os::ModuleFileOf(reinterpret_cast<const void*>(&FunctionOfTheProgram)), os::ProgramFileName());
    EXPECT_EQ(QFileInfo(os::ModuleFileOf(reinterpret_cast<const void*>(&qVersion))).fileName(),
              "libQt6Core.so.6");
    // A null address belongs to no module and gives an empty path.
    EXPECT_EQ(os::ModuleFileOf(nullptr), QString());
}

} // namespace
