#pragma once

#include <memory>

namespace brenvo::platform
{
class InterProcessLock;
}

namespace brenvo::test
{
// Held while a test shows windows on the display (they take the focus) or drives it with X
// events. CTest runs test processes side by side on one display, so such tests wait for each
// other.
class DisplayLock
{
public:
    DisplayLock();
    ~DisplayLock();

private:
    std::unique_ptr<brenvo::platform::InterProcessLock> lock;
};
} // namespace brenvo::test
