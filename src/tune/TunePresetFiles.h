#pragma once

#include <juce_core/juce_core.h>

// The pitch-correction editor's files: the user's presets in "Zelvo Tune předvolby" and the orb
// quality setting "kvalita-orbu.txt", both in the program's settings folder. Message thread,
// apart from orbQuality, which the OpenGL thread may read once the cache is filled.
namespace brenvo
{
juce::File tunePresetsFolder();
// The "*.json" files directly in the folder, by name ignoring case (a listing has no order here).
juce::Array<juce::File> tunePresetFiles (const juce::File& folder);
// Writes a preset under the name the user typed, made a legal file name; the name written is
// returned in savedName. False with a Czech reason, and nothing written, when the name leaves
// nothing usable or writing fails.
bool saveTunePreset (const juce::File& folder, const juce::String& typedName, const juce::var& preset,
                     juce::String& savedName, juce::String& error);
// The preset object of a file through the guarded reader; false with a Czech reason.
bool readTunePreset (const juce::File& file, juce::var& preset, juce::String& error);

// 0 high, 1 medium, 2 low. Read from the file once per process; a missing file or text that
// does not begin with a digit means high.
juce::File orbQualityFile();
int orbQuality();
int orbQualityFromText (const juce::String& text);
// Caches and writes the quality; false with a Czech reason when the file could not be written.
bool setOrbQuality (int quality, juce::String& error);
// The next orbQuality reads the file again.
void forgetOrbQuality();
} // namespace brenvo
