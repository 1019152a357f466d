#pragma once

#include "platform/crash/CrashTypes.h"

#include <exception>

namespace crash {

// What is known of a caught error: its exact class, its message, and where it
// was thrown (the stack of the throw with symbol names, the throwing address
// and its module). Called while the error is still caught.
TErrorInfo CaptureError(const std::exception& AError);

// The demangled dynamic type of an error ("EVhDBLockError", "std::logic_error").
QString ClassNameOf(const std::exception& AError);

} // namespace crash
