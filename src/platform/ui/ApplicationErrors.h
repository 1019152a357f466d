#pragma once

#include <QString>

#include <exception>
#include <functional>

// The application's error handling: what becomes of an error that reaches the
// top of an operation. EAbort is silent; any other goes to the error reporter
// first, and an error that no reporter takes is shown in an error box.
void HandleException(const std::exception& AError);

// Takes an error for reporting (true) or leaves it to the error box (false).
using TErrorReporter = std::function<bool(const std::exception& AError)>;
// Sets the reporter HandleException hands errors to; returns the one it replaces.
TErrorReporter SetErrorReporter(TErrorReporter AReporter);

// The message an error carries for the user.
QString ExceptionMessage(const std::exception& AError);

// Runs what the user asked for; an error in it goes to the application's error handling.
void RunGuarded(const std::function<void()>& AAction);
// The same for a handler of a window or other object.
template <typename TObject>
void RunGuarded(TObject* AObject, void (TObject::*AHandler)()) {
    RunGuarded([AObject, AHandler] { (AObject->*AHandler)(); });
}
// A slot that runs the handler guarded.
template <typename TObject>
auto Guarded(TObject* AObject, void (TObject::*AHandler)()) {
    return [AObject, AHandler] { RunGuarded(AObject, AHandler); };
}

// Runs the creation handler of a window or data module. As with the framework's
// forms, an error in it is handled here and the object is kept, possibly incomplete.
void RunCreationHandler(const std::function<void()>& AHandler);
