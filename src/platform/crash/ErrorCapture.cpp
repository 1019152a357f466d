#include "platform/crash/ErrorCapture.h"

#include "platform/crash/ThrowCapture.h"
#include "platform/os/LoadedModules.h"
#include "platform/ui/ApplicationErrors.h"

#include <QFileInfo>

#include <cxxabi.h>
#include <dlfcn.h>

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

QString Hex(quintptr AValue) { return QStringLiteral("0x") + QString::number(AValue, 16); }

} // namespace

QString ClassNameOf(const std::exception& AError) { return Demangled(typeid(AError).name()); }

QString DescribeFrame(quintptr AAddress) {
    Dl_info info{};
    // A return address points after the call; one byte back lies inside the caller.
    if (dladdr(reinterpret_cast<void*>(AAddress - 1), &info) == 0 || !info.dli_fname)
        return Hex(AAddress);
    const QString module = QFileInfo(QString::fromUtf8(info.dli_fname)).fileName();
    if (info.dli_sname && info.dli_saddr)
        return QStringLiteral("%1 + %2 (%3)")
            .arg(Demangled(info.dli_sname), Hex(AAddress - reinterpret_cast<quintptr>(info.dli_saddr)), module);
    return QStringLiteral("%1 + %2").arg(module, Hex(AAddress - reinterpret_cast<quintptr>(info.dli_fbase)));
}

TErrorInfo CaptureError(const std::exception& AError) {
    TErrorInfo info;
    info.ClassName = ClassNameOf(AError);
    info.Message = ExceptionMessage(AError);
    info.When = QDateTime::currentDateTime();
    const QList<quintptr> frames = ThrowFrames(dynamic_cast<const void*>(&AError));
    for (const quintptr frame : frames)
        info.StackTrace << DescribeFrame(frame);
    if (!frames.isEmpty()) {
        info.Address = frames.first();
        info.ModuleName = os::ModuleFileOf(reinterpret_cast<const void*>(info.Address - 1));
    }
    return info;
}

} // namespace crash
