#include "platform/crash/ErrorCapture.h"

#include "platform/crash/ElfSymbols.h"
#include "platform/crash/Symbolizer.h"
#include "platform/crash/ThrowCapture.h"
#include "platform/os/LoadedModules.h"
#include "platform/ui/ApplicationErrors.h"

#include <typeinfo>

namespace crash {

QString ClassNameOf(const std::exception& AError) { return DemangledName(typeid(AError).name()); }

TErrorInfo CaptureError(const std::exception& AError) {
    TErrorInfo info;
    info.ClassName = ClassNameOf(AError);
    info.Message = ExceptionMessage(AError);
    info.When = QDateTime::currentDateTime();
    const QList<quintptr> frames = ThrowFrames(dynamic_cast<const void*>(&AError));
    if (frames.isEmpty())
        return info;
    // Named as a fatal report's frames are, from the files' own symbol tables,
    // which hold the file-local functions too; the map is read once per error.
    const TSymbolizer symbolizer(OwnMemoryMap());
    for (const quintptr frame : frames)
        info.StackTrace << symbolizer.Describe(frame, true);
    info.Address = frames.first();
    info.ModuleName = os::ModuleFileOf(reinterpret_cast<const void*>(info.Address - 1));
    return info;
}

} // namespace crash
