#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>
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

// A track as it is before the drop.
struct TrackRow
{
    int uid = 0;
    bool midi = false;
};

// The row the first dropped file aims at, for the row under the pointer: that row; over the ruler
// or outside the view the selected track. A row with no track (below the last, or nothing
// selected) is tracks.size(): new tracks.
int startRowFor (int pointerRow, int selectedTrack, int trackCount);

// The track of each dropped file in turn: the uid of a track that exists before the drop, or
// nothing for a new audio track of its own, appended at the end. File j aims at row startRow + j
// of the tracks as they are before the drop; a MIDI row or a row past the last gets a new track.
// A file never aims at a track the drop itself creates.
std::vector<std::optional<int>> dropTargets (int startRow, const std::vector<TrackRow>& tracks, int fileCount);

// The row the first file lands on, for the hint: its track's index, or tracks.size() when it
// gets a new track.
int landingRow (int startRow, const std::vector<TrackRow>& tracks);

// The clip name of a dropped file: its name without the extension, the whole name when its only
// dot is the first character.
juce::String clipName (const juce::File& file);
} // namespace filedrop
