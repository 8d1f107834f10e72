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
    // Uids 10, 11, 12: audio, MIDI, audio.
    const std::vector<filedrop::TrackRow> rows { { 10, false }, { 11, true }, { 12, false } };
    const std::optional<int> fresh;
    using Targets = std::vector<std::optional<int>>;
    struct Case { int start, files; Targets targets; };
    for (const auto& c : { Case { 0, 3, { 10, fresh, 12 } },
                           // The fourth file aims past the rows that were there: a track of its
                           // own, never the one the second file made.
                           Case { 0, 4, { 10, fresh, 12, fresh } },
                           Case { 1, 2, { fresh, 12 } },
                           Case { 2, 3, { 12, fresh, fresh } },
                           Case { 3, 2, { fresh, fresh } },
                           Case { 0, 0, {} } })
        EXPECT_EQ (filedrop::dropTargets (c.start, rows, c.files), c.targets) << c.start << " " << c.files;
    EXPECT_EQ (filedrop::dropTargets (0, {}, 1), Targets { fresh });
}

// The hint and the drop ask the same functions: the row under the pointer, the selected track
// over the ruler, and a new track where the first file would get one.
TEST (FileDrop, TheHintShowsWhereTheFirstFileLands)
{
    using filedrop::rulerRow;
    const std::vector<filedrop::TrackRow> rows { { 10, false }, { 11, true }, { 12, false } };
    struct Case { int pointer, selected, landing; };
    for (const auto& c : { Case { 0, 2, 0 }, Case { rulerRow, 2, 2 }, Case { rulerRow, -1, 3 }, Case { rulerRow, 9, 3 },
                           Case { 1, 0, 3 }, Case { rulerRow, 1, 3 }, Case { 3, 0, 3 }, Case { filedrop::noRow, 2, 2 } })
        EXPECT_EQ (filedrop::landingRow (filedrop::startRowFor (c.pointer, c.selected, 3), rows), c.landing)
            << c.pointer << " " << c.selected;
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
