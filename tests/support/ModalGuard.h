#pragma once

#include <functional>

class QWidget;

// Watches the application for modal windows: one that opens while no test has
// announced it fails the running test at once and is closed, so that a dialog
// no test answers ends the test instead of waiting until ctest's time-out.
void InstallModalGuard();

// Announces the modal window that opens next and runs AAction on it once the
// event loop has shown it.
void WhenModalOpens(std::function<void(QWidget&)> AAction);

// Announces a modal window that opens later, while the program goes on
// running events (a wait window), and runs AAction on it once it has shown.
void WhenModalShows(std::function<void(QWidget&)> AAction);
