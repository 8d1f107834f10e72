#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

// Where files dragged onto the arrangement land, apart from the window: the importable types,
// the row under the pointer, which track each dropped file goes to and the clip names.
namespace filedrop
{
// No drag over the view; over the ruler or the header column beside it.
constexpr int noRow = -2, rulerRow = -1;
// A point this far below the timeline's top and under no track offers a new track.
constexpr float rowsTop = 62.0f;

// ".wav", ".mp3", ".flac", ".aif", ".aiff", ".ogg" in any case, judged by the file's name.
bool isImportableAudioFile (const juce::String& path);

// The row a drop at p would land on: a track index, trackCount for a new track below the last
// row, rulerRow over the ruler, noRow outside the timeline and the header column.
int dropRowAt (juce::Point<float> p, juce::Rectangle<float> timeline, juce::Rectangle<float> headers, int trackCount,
               const std::function<int (float y)>& trackAtY);

// The track of each dropped file in turn: an existing index, or newTrack for a new audio track
// appended at the end first. File j aims at startRow + j; a MIDI track or a missing row gets a
// new track, and later files still aim at the rows below. trackIsMidi holds the tracks as they
// are before the drop.
constexpr int newTrack = -1;
std::vector<int> dropTargets (int startRow, std::vector<bool> trackIsMidi, int fileCount);

// The clip name of a dropped file: its name without the extension, the whole name when its only
// dot is the first character.
juce::String clipName (const juce::File& file);
} // namespace filedrop
