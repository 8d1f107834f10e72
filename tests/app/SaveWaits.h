#pragma once

// Saves and autosaves are written on workers while the window goes on; tests wait for them as the
// window's timer would.
#include "GuiTestKit.h"

#include "app/MainComponent.h"

#include <gtest/gtest.h>

namespace brenvo::test
{
inline bool saveEnds (MainComponent& main)
{
    const bool ended = waitFor ([&main] { return ! main.isSaving(); });
    if (! ended)
        ADD_FAILURE() << "the save did not end in time";
    return ended;
}

// Waits for the autosave run to end and lets the timer's next step hear how it ended.
inline bool autosaveEnds (MainComponent& main)
{
    const bool ended = waitFor ([&main] { return ! main.backgroundAutosave.isBusy(); });
    if (! ended)
        ADD_FAILURE() << "the autosave did not end in time";
    if (auto outcome = main.backgroundAutosave.takeOutcome())
        main.noteAutosaveOutcome (*outcome);
    return ended;
}
} // namespace brenvo::test
