#pragma once

#include "project/Project.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace brenvo
{
// A track of a song template: its name and its effect chain as effect types in order.
struct TemplateTrack
{
    juce::String name;
    std::vector<int> effects;
};

// A fixed song template: an audio-only track list and its tempo.
struct ProjectTemplate
{
    juce::String name; // "Rap", "Podcast", "Stream"
    double bpm = 120.0;
    std::vector<TemplateTrack> tracks;
};

constexpr int numProjectTemplates = 3;

// Rap (0), Podcast (1) and Stream (2); any other index gives Stream.
ProjectTemplate projectTemplate (int index);

// Replaces every track by the template's tracks (new ids, each track's before its effects'),
// sets the tempo of bar 0 to the template's (keeping the metre) and the master volume to 0.8,
// all under the project lock.
void applyProjectTemplate (Project& project, int index);

// The project side of a new song: the reset project, then the template when index >= 0.
// The caller stops the transport first and clears its own file, undo and view state.
void startNewProject (Project& project, int templateIndex);
} // namespace brenvo
