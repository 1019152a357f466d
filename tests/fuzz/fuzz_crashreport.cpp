#include "MemoryFile.h"

#include "platform/crash/ElfSymbols.h"
#include "platform/crash/FatalSignals.h"

// Reads the input both as a fatal error report and as a program file whose
// symbols name code, as the reporter process does with what a crash left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TMemoryFile file(data, size);
    crash::ReadFatalReport(file.Path());
    const crash::TElfSymbols symbols(file.Path());
    for (const quint64 offset : {quint64(0), quint64(0x40), quint64(size / 2), quint64(size)})
        symbols.FunctionAt(offset);
    return 0;
}
