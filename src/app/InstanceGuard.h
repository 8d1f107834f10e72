#pragma once

#include <juce_core/juce_core.h>

// The files that tell one run of the program from the next: the running marker of the instance
// that holds the inter-process lock and the autosave beside it.
namespace brenvo
{
// appData/"obnova": the autosave and the running marker. Not created here.
juce::File recoveryFolder();

// The inter-process lock held by the one instance that manages recovery and autosave.
constexpr const char* instanceLockName = "Brenvo-bezi";

constexpr const char* runningMarkerName = "bezi.flag";
constexpr const char* autosaveProjectName = "autosave.brenvo";
constexpr const char* autosaveInfoName = "autosave.info";

// The previous lock-holding run ended without its shutdown and left an autosave to offer.
bool previousRunCrashed (const juce::File& folder);

// Creates the folder and writes the marker ("1"); failures are silent.
void writeRunningMarker (const juce::File& folder);

void deleteRunningMarker (const juce::File& folder);

// Deletes "autosave.brenvo" and "autosave.info"; failures are silent.
void deleteAutosaveFiles (const juce::File& folder);
} // namespace brenvo
