#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace brenvo::platform
{
class InterProcessLock;
}

// Shared by the app tests: the JUCE message manager lives for the whole test binary.
namespace brenvo::test
{
// Runs posted calls and other pending messages for up to `ms` milliseconds.
void pumpMessages (int ms = 30);

// A mouse event at p in c's coordinates, for driving mouse handlers directly.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p);

// Paints c (with its children) into an image of its size.
juce::Image snapshot (juce::Component& c);

// True when the colours differ by at most `tolerance` in every channel.
bool near (juce::Colour a, juce::Colour b, int tolerance = 1);

// Pumps messages until the condition holds; false when it still does not after timeoutMs.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000);

// Held while a test shows focused windows on the display and drives them with X events. CTest
// runs test processes side by side on one display, and a window opening in another test takes
// the focus, so such tests wait for each other.
class DisplayLock
{
public:
    DisplayLock();
    ~DisplayLock();

private:
    std::unique_ptr<brenvo::platform::InterProcessLock> lock;
};
} // namespace brenvo::test
