#pragma once

#include "engine/synth/Instrument.h"
#include "project/Project.h"

// The largest song a user is known to have made: ten MIDI tracks of 250 one-minute clips with
// 1,000 notes each, 2.5 million notes in all (about 290 MB as a file).
namespace bench
{
constexpr int hugeSongTracks = 10;
constexpr int hugeSongClipsPerTrack = 250;
constexpr int hugeSongNotesPerClip = 1000;

// Replaces the project's tracks with the huge song's; returns the number of notes.
inline size_t buildHugeSong (brenvo::Project& project)
{
    size_t notes = 0;
    project.tracks.clear();
    for (int t = 0; t < hugeSongTracks; ++t)
    {
        auto track = project.createMidiTrack (t + 1, t % brenvo::numInstrumentTypes);
        for (int c = 0; c < hugeSongClipsPerTrack; ++c)
        {
            brenvo::Clip clip;
            clip.id = ++project.nextId;
            clip.midi = true;
            clip.start = c * 60.0;
            clip.length = 60.0;
            for (int n = 0; n < hugeSongNotesPerClip; ++n)
                clip.notes.push_back ({ ++project.nextId, n * 0.06, 0.05, 36 + (n * 7) % 48, 1 + n % 127 });
            notes += clip.notes.size();
            track.clips.push_back (std::move (clip));
        }
        project.tracks.push_back (std::move (track));
    }
    return notes;
}
} // namespace bench
