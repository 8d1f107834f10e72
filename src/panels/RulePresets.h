#pragma once

#include "project/Project.h"

#include <juce_core/juce_core.h>

#include <vector>

// Bar-rule presets: a track's rules saved under a name, naming each rule's effect by its type and
// its position among the chain's effects of that type, so a preset fits any track with the same
// kinds of effects. One JSON file per preset in the "vzory" folder of the program's data folder.
namespace brenvo::pattern
{
// Presets are a few kilobytes; a larger file is refused unread.
constexpr juce::int64 maxRulePresetBytes = juce::int64 (1) << 20;

juce::File rulePresetFolder();

// The preset's JSON array for the track's rules (all, not only the listed ones); rules of plug-ins
// and of missing effects are left out.
juce::var rulePresetValue (const Track& track);

enum class PresetWrite
{
    written,
    nothingToSave, // every rule belongs to a plug-in or a missing effect
    badName,       // nothing usable left of the name
    failed         // error holds the Czech reason
};

// Writes the preset named `name` into the folder (made when missing), replacing one of that name.
PresetWrite writeRulePreset (const juce::File& folder, const juce::String& name, const Track& track,
                             juce::String& error);

// The folder's presets sorted by path ignoring case.
juce::Array<juce::File> listRulePresets (const juce::File& folder);

// The rules a preset gives on a track, with ids drawn from nextId; elements whose effect the track
// lacks are counted in skipped. False (nothing given) when the file is unreadable or no array.
bool rulesFromPreset (const juce::File& file, const Track& track, int& nextId, std::vector<BarRule>& rules,
                      int& skipped);
bool rulesFromPresetValue (const juce::var& value, const Track& track, int& nextId, std::vector<BarRule>& rules,
                           int& skipped);
} // namespace brenvo::pattern
