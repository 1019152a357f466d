#pragma once

#include <QList>

#include <QtGlobal>

// Every throw in the process passes through here: the return addresses of the
// throwing thread's stack are kept for the last few thrown objects, so that a
// handler that catches one can still tell where it was thrown. Symbols are
// looked up only when an error is reported.
namespace crash {

// The raw frames of the latest throw of the exception object at AObject (the
// start of the most derived object), innermost first; empty when this thread
// did not throw it or it has dropped out of the kept throws.
QList<quintptr> ThrowFrames(const void* AObject);

} // namespace crash
