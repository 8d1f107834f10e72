#pragma once

// Saves and autosaves are written on workers while the window goes on; tests wait for them as the
// window's timer would.
#include "GuiTestKit.h"

#include "app/MainComponent.h"

namespace brenvo::test
{
inline bool saveEnds (MainComponent& main)
{
    return waitFor ([&main] { return ! main.savingSong; }, 20000);
}

// Waits for the autosave run to end and lets the timer's next step hear how it ended.
inline bool autosaveEnds (MainComponent& main)
{
    const bool ended = waitFor ([&main] { return ! main.backgroundAutosave.isBusy(); }, 20000);
    if (auto outcome = main.backgroundAutosave.takeOutcome())
        main.noteAutosaveOutcome (*outcome);
    return ended;
}
} // namespace brenvo::test
