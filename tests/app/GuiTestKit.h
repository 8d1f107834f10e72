#pragma once

#include "app/MenuModel.h"
#include "support/DisplayLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class MainComponent;

// Shared by the app tests: the JUCE message manager lives for the whole test binary.
namespace brenvo
{
struct Source;
}

namespace brenvo::test
{
// Runs what is already posted, then further messages for `ms` milliseconds. For what only needs
// the queue emptied; anything a worker, a timer, a window manager or another process delivers
// is waited for with waitFor.
void pumpMessages (int ms = 30);

// A mouse event at p in c's coordinates, for driving mouse handlers directly.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p);

// Paints c (with its children) into an image of its size.
juce::Image snapshot (juce::Component& c);

// True when the colours differ by at most `tolerance` in every channel.
bool near (juce::Colour a, juce::Colour b, int tolerance = 1);

// Pumps messages until the condition holds; false when it still does not after timeoutMs. The
// default is generous: on a busy machine workers, timers and the window manager run late, and a
// wait ends as soon as its condition holds.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 30000);

// Opens a song as the program does (its audio read on a worker behind the progress card) and
// waits for the outcome: true when the song is in.
bool openSong (MainComponent& main, const juce::File& file);

// A take of 128 MB written at `file` (its audio in memory a few samples): copying it into a song's
// folder or a package takes far longer than a test needs to answer a close. Null when not written.
std::shared_ptr<brenvo::Source> bigTake (const juce::File& file);

// A menu the program asked to show, and the call that acts on a chosen id.
struct ShownMenu
{
    MenuModel menu;
    std::function<void (int)> choose;
};

// The menus shown since the binary started, newest last. The app tests catch every menu here, so a
// simulated right-click opens no window on the display other tests share; tests that drive real
// menus on the screen clear menuInterceptor() while they hold the DisplayLock.
std::vector<ShownMenu>& shownMenus();
void catchMenus();

} // namespace brenvo::test
