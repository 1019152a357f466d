#pragma once

#include <QString>

#include <exception>
#include <functional>

// The application's error handling: what becomes of an error that reaches the
// top of an operation. It is shown in an error box; EAbort is silent.
void HandleException(const std::exception& AError);

// The message an error carries for the user.
QString ExceptionMessage(const std::exception& AError);

// Runs the creation handler of a window or data module. As with the framework's
// forms, an error in it is handled here and the object is kept, possibly incomplete.
void RunCreationHandler(const std::function<void()>& AHandler);
