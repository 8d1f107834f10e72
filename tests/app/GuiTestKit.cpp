/*
 * Starts JUCE once for the whole test binary and gives the tests ways to drive the interface
 * without a running message loop. Time passes for the program only while a test pumps the queue:
 * waitFor alternates its condition with short calls of pumpMessages, and openSong builds on both.
 * Menus are diverted into one shared list as soon as JUCE is up, so a test reads the entry there
 * and calls its choose function.
 */
#include "GuiTestKit.h"

#include "app/MainComponent.h"
#include "project/Source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace juce
{
// The Linux message loop's single step; JUCE's modal loops are compiled out in this program.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        brenvo::test::catchMenus();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// The variable exists only so that the call runs during static initialisation, before
// RUN_ALL_TESTS. GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);
} // namespace

namespace brenvo::test
{
void pumpMessages (int ms)
{
    // What is already posted runs even when a busy machine gives this thread no time within ms:
    // one step takes every message that is waiting. Only one, so that a chain of timer ticks
    // still runs for about ms and no longer.
    juce::dispatchNextMessageOnSystemQueue (true);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    // Sleeps only when the queue was empty, so a burst of messages is handled without pauses.
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p)
{
    const auto pos = p.toFloat();
    const auto now = juce::Time::getCurrentTime();
    // No buttons or modifier keys are set, and the press position equals the current one, so
    // handlers see a single click that has not been dragged.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, pos, now, 1, false);
}

juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
}

std::vector<ShownMenu>& shownMenus()
{
    static std::vector<ShownMenu> menus;
    return menus;
}

void catchMenus()
{
    menuInterceptor() = [] (const MenuModel& menu, std::function<void (int)> choose)
    {
        shownMenus().push_back ({ menu, std::move (choose) });
    };
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        // The condition is tested before the clock, so work finished by the last pump still counts
        // even when the time has run out.
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (10);
    }
    return true;
}

std::shared_ptr<brenvo::Source> bigTake (const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return {};
    {
        // The inner scope closes the stream before the take is returned. 128 blocks of 1 << 20
        // bytes give 134,217,728 bytes.
        juce::FileOutputStream bytes (file);
        juce::HeapBlock<char> block (1 << 20, true);
        for (int i = 0; i < 128; ++i)
            if (! bytes.write (block.get(), 1 << 20))
                return {};
    }
    auto take = std::make_shared<brenvo::Source>();
    take->file = brenvo::BytePath::of (file);
    take->buffer.setSize (1, 16);
    return take;
}

bool openSong (MainComponent& main, const juce::File& file)
{
    // Shared with the callback, which may still run after a timeout has ended this function.
    auto outcome = std::make_shared<std::optional<MainComponent::LoadOutcome>>();
    main.loadProjectFile (file, [outcome] (MainComponent::LoadOutcome o) { *outcome = o; });
    if (! waitFor ([outcome] { return outcome->has_value(); }, 30000))
        ADD_FAILURE() << "the song did not open in time";
    pumpMessages (30); // the layout and messages posted by the open
    // After a timeout the optional is empty and compares unequal, giving false.
    return *outcome == MainComponent::LoadOutcome::opened;
}
} // namespace brenvo::test
