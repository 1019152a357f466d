#pragma once

// The marks of a report file that its writer and its reader share (the format
// is described in FatalSignals.h).
namespace crash {

inline constexpr char FatalReportHeader[] = "fatal-report 1";
// A line of its own, after which the rest of the file is the memory map.
inline constexpr char FatalReportMapsLine[] = "maps";

} // namespace crash
