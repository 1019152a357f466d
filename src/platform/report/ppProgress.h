#pragma once

#include <memory>

class QProgressDialog;

// The progress of a report's layout: a window with a Cancel button that shows
// only when the layout takes longer than a moment.
class TppProgress {
public:
    TppProgress();
    ~TppProgress();
    TppProgress(const TppProgress&) = delete;
    TppProgress& operator=(const TppProgress&) = delete;

    // Shows ADone of ATotal records; false once the user has cancelled.
    bool Step(int ADone, int ATotal);

    // How long a layout runs before its progress shows, in milliseconds (500 unless set).
    static int ShowAfterMsecs();
    static void SetShowAfterMsecs(int AValue);

private:
    std::unique_ptr<QProgressDialog> FDialog;
};
