#pragma once

#include "project/Project.h"

#include <juce_core/juce_core.h>

#include <vector>

// The user's mastering presets: a base, the stereo width, the master volume and the master EQ
// gains, kept as a JSON array in "mastering-predvolby.json". Message thread.
namespace brenvo::mastering
{
// Menu ids: 1 … 4 the bases, then the presets, 100 the save item, 200 + j deleting preset j.
constexpr int saveItemId = 100;
constexpr int firstDeleteId = 200;
// Presets from the 91st on are applied with ids far above the delete ids.
constexpr int firstHighApplyId = 100000;
constexpr int lowApplySlots = 90;

int applyId (int index);
int deleteId (int index);
// The preset index an id applies or deletes, -1 when it is no such id.
int applyIndex (int id, int presets);
int deleteIndex (int id, int presets);

juce::File presetsFile();

// The values of one preset as they are applied: missing, non-numeric or non-finite values give
// the defaults; width 0 … 2, volume 0 … 1, EQ values 0 … 1, base 0 … 3.
struct Values
{
    int base = 0;
    float width = 1.0f;
    float volume = 0.8f;
    bool hasEq = false;
    std::vector<float> eq; // three per EQ
};
Values valuesOf (const juce::var& preset);

// Reads the presets. A missing file is an empty list. A file that is not a JSON array is kept
// aside first (so the next save cannot lose it), then read as empty; `problem` then says so in
// Czech. Entries that are no objects are left out.
juce::Array<juce::var> readPresets (const juce::File& file, juce::String& problem);
// Writes them atomically as CR LF JSON; false with a Czech reason.
bool writePresets (const juce::File& file, const juce::Array<juce::var>& presets, juce::String& error);

juce::String nameOf (const juce::var& preset);

// The current master settings as a preset named `name` (trimmed by the caller).
juce::var capture (const juce::String& name, const Project& project);
// Appends the preset after removing every one with the same name (case-sensitive).
void replaceByName (juce::Array<juce::var>& presets, const juce::var& preset);
// Removes entry j only while it bears the name the menu showed; true when it went.
bool removeIfNamed (juce::Array<juce::var>& presets, int index, const juce::String& shownName);

// Applies a preset to the project's master: base (rebuilding the master chain), width, volume and,
// with an "eq" array, its values over the EQ gains of the new chain, three per EQ.
void apply (Project& project, const Values& values);
} // namespace brenvo::mastering
