// Where dropped files land, apart from the window: the importable names, the row under the
// pointer, the track of each file and the clip names.
#include "app/FileDrop.h"

#include <gtest/gtest.h>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

TEST (FileDrop, ImportableFilesAreJudgedByTheExtensionOfTheirName)
{
    struct Case { const char* path; bool importable; };
    for (const auto& c : { Case { "/x/a.wav", true }, Case { "/x/a.b.wav", true }, Case { "/x/.wav", true },
                           Case { "/x/Píseň s mezerou.WAV", true }, Case { "/x/b.Mp3", true }, Case { "/x/c.flac", true },
                           Case { "/x/d.aif", true }, Case { "/x/e.AIFF", true }, Case { "/x/f.ogg", true },
                           Case { "/x/g.mid", false }, Case { "/x/h.wav.txt", false }, Case { "/x/wav", false },
                           Case { "/x.wav/notes", false }, Case { "/x/a.b\\c", false }, Case { "/x/a\\b.wav", true },
                           Case { "/x/", false }, Case { "", false } })
        EXPECT_EQ (filedrop::isImportableAudioFile (cz (c.path)), c.importable) << c.path;
}

TEST (FileDrop, EachFileAimsAtTheNextRowAndMidiOrMissingRowsGetNewTracks)
{
    using filedrop::newTrack;
    const std::vector<bool> audioMidiAudio { false, true, false };
    EXPECT_EQ (filedrop::dropTargets (0, audioMidiAudio, 3), (std::vector<int> { 0, newTrack, 2 }));
    // The fourth file aims at row 3: by then that is the track the second file created.
    EXPECT_EQ (filedrop::dropTargets (0, audioMidiAudio, 4), (std::vector<int> { 0, newTrack, 2, 3 }));
    EXPECT_EQ (filedrop::dropTargets (3, audioMidiAudio, 2), (std::vector<int> { newTrack, newTrack }));
    EXPECT_EQ (filedrop::dropTargets (2, audioMidiAudio, 2), (std::vector<int> { 2, newTrack }));
    EXPECT_EQ (filedrop::dropTargets (0, {}, 1), (std::vector<int> { newTrack }));
    EXPECT_TRUE (filedrop::dropTargets (0, audioMidiAudio, 0).empty());
}

TEST (FileDrop, TheRowUnderThePointer)
{
    // Timeline from (300, 100), the header column beside it; two rows of 76 px from y 162, below the ruler.
    const juce::Rectangle<float> timeline (300.0f, 100.0f, 1000.0f, 500.0f), headers (0.0f, 100.0f, 280.0f, 500.0f);
    const auto trackAtY = [] (float y) { return y >= 162.0f && y < 162.0f + 2 * 76.0f ? (int) ((y - 162.0f) / 76.0f) : -1; };
    struct Case { float x, y; int row; };
    for (const auto& c : { Case { 400, 170, 0 }, Case { 400, 313.9f, 1 }, Case { 10, 240, 1 }, Case { 400, 314, 2 },
                           Case { 10, 599, 2 }, Case { 400, 120, -1 }, Case { 400, 162, 0 }, Case { 400, 100, -1 },
                           Case { 290, 170, -2 }, Case { 1300, 170, -2 }, Case { 400, 600, -2 }, Case { 400, 99, -2 } })
        EXPECT_EQ (filedrop::dropRowAt ({ c.x, c.y }, timeline, headers, 2, trackAtY), c.row) << c.x << ", " << c.y;
}

TEST (FileDrop, ClipNamesLoseOnlyTheLastExtension)
{
    struct Case { const char* path; const char* name; };
    for (const auto& c : { Case { "/x/a.b.wav", "a.b" }, Case { "/x/.wav", ".wav" }, Case { "/x/Píseň s mezerou.WAV", "Píseň s mezerou" },
                           Case { "/x/a\\b.wav", "a\\b" } })
        EXPECT_EQ (filedrop::clipName (juce::File (cz (c.path))), cz (c.name)) << c.path;
}
