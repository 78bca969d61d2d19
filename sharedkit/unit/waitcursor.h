#pragma once

namespace sharedkit {

// Shows the wait cursor while alive, when there is a desktop to show it on.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool active_ = false;
};

} // namespace sharedkit
