#include "platform/crash/ErrorCapture.h"

#include "platform/crash/Symbolizer.h"
#include "platform/crash/ThrowCapture.h"
#include "platform/os/LoadedModules.h"
#include "platform/ui/ApplicationErrors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace crash {
namespace {

QString Demangled(const char* AName) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(AName, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : AName);
}

} // namespace

QString ClassNameOf(const std::exception& AError) { return Demangled(typeid(AError).name()); }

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
