#pragma once

#include <QList>
#include <QString>

namespace os {

// A program file or shared object mapped into this process by the dynamic loader.
struct TLoadedModule {
    // The file name without its folder, as the loader names the module.
    QString Name;
    // The full path of the module's file; empty for a module the kernel maps
    // without a file (the vDSO).
    QString FilePath;
};

// The modules of this process in the loader's order, the program itself first.
QList<TLoadedModule> LoadedModules();

// The full path of the file of the module that holds AAddress; empty when no
// module holds it.
QString ModuleFileOf(const void* AAddress);

} // namespace os
