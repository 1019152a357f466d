/*
 * Lists the modules the dynamic loader has mapped into this process, and finds which module's
 * loaded segments cover an address. Both walk dl_iterate_phdr with a callback that gets a pointer
 * to the caller's result. ModuleOf turns each loader record into a name and a path, using the
 * running program's file for the unnamed entry. ModuleFileOf stops the walk at the first module
 * that has a PT_LOAD segment holding the address.
 */
#include "platform/os/LoadedModules.h"

#include "platform/os/OsServices.h"

#include <QFile>
#include <QFileInfo>

#include <link.h>

#include <cstdint>

namespace os {

namespace {

TLoadedModule ModuleOf(const dl_phdr_info& AInfo) {
    const QString reported = QFile::decodeName(AInfo.dlpi_name ? AInfo.dlpi_name : "");
    // The loader reports the program itself without a name.
    if (reported.isEmpty()) {
        const QString program = ProgramFileName();
        return {QFileInfo(program).fileName(), program};
    }
    // A bare name such as the vDSO's is kept as the name and gets no file path.
    if (!reported.contains(QLatin1Char('/')))
        return {reported, QString()};
    const QFileInfo file(reported);
    return {file.fileName(), file.absoluteFilePath()};
}

bool HoldsAddress(const dl_phdr_info& AInfo, std::uintptr_t AAddress) {
    for (ElfW(Half) i = 0; i < AInfo.dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = AInfo.dlpi_phdr[i];
        // Segment addresses are relative to the module's load base: base 0x7f00 plus p_vaddr 0x100
        // gives start 0x8000. The test subtracts start before comparing with p_memsz, so start +
        // p_memsz is never computed.
        const std::uintptr_t start = AInfo.dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && AAddress >= start && AAddress - start < segment.p_memsz)
            return true;
    }
    return false;
}

struct TAddressSearch {
    std::uintptr_t Address;
    QString FilePath;
};

} // namespace

QList<TLoadedModule> LoadedModules() {
    QList<TLoadedModule> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* AInfo, size_t, void* AData) {
            static_cast<QList<TLoadedModule>*>(AData)->append(ModuleOf(*AInfo));
            return 0;
        },
        &modules);
    return modules;
}

QString ModuleFileOf(const void* AAddress) {
    TAddressSearch search{reinterpret_cast<std::uintptr_t>(AAddress), QString()};
    dl_iterate_phdr(
        [](dl_phdr_info* AInfo, size_t, void* AData) {
            auto* found = static_cast<TAddressSearch*>(AData);
            if (!HoldsAddress(*AInfo, found->Address))
                return 0;
            found->FilePath = ModuleOf(*AInfo).FilePath;
            // A nonzero return ends dl_iterate_phdr, so the first module holding the address wins.
            return 1;
        },
        &search);
    return search.FilePath;
}

} // namespace os
