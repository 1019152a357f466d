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

// One return address as a line of a stack trace: "function + 0x1f (module)",
// or "module + 0x1234" when no symbol covers it.
QString DescribeFrame(quintptr AAddress);

} // namespace crash
