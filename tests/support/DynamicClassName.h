#pragma once

#include <QString>

#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

// The exact class of an error as the crash reporter names it: its demangled dynamic type.
inline QString DynamicClassName(const std::exception& AError) {
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(AError).name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 ? name.get() : typeid(AError).name());
}
