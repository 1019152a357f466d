#pragma once

// Shows the hourglass while it lives and then restores the cursor that was in
// effect before, also when an error leaves the scope.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
