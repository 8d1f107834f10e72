// Speed of the project file: a large song (200 tracks, 5,000 clips, 100,000 MIDI notes, effect
// chains, automation and bar rules) written to and read from a ".brenvo" file on one core, best of
// five runs. The target is under 0.5 s each way; the program exits 1 when a target is missed.

#include "effects/EffectSlots.h"
#include "engine/synth/Instrument.h"
#include "platform/Locks.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "project/Source.h"
#include "support/ToneFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace brenvo;

namespace
{
constexpr int numTracks = 200;
constexpr int clipsPerTrack = 25; // 5,000 clips
constexpr int notesPerClip = 40;  // 100 MIDI tracks: 100,000 notes
// The audio clips share these few sources, so reading the project opens ten sound files, however
// many clips refer to them.
constexpr int numAudioFiles = 10;
constexpr double targetSeconds = 0.5;

// Fills the project from loop counters alone, without random values, so each run of the program
// measures the same song. Ids come from ++p.nextId, which keeps them distinct across markers,
// effects, rules, clips and notes.
void buildLargeProject (Project& p, const juce::File& folder, juce::AudioFormatManager& formats)
{
    std::vector<std::shared_ptr<Source>> sources;
    for (int i = 0; i < numAudioFiles; ++i)
    {
        const auto f = folder.getChildFile ("Zvuk").getChildFile ("zvuk" + juce::String (i) + ".wav");
        test::writeToneFile (f, 8000 * 60, 0.05f);
        sources.push_back (loadSource (formats, brenvo::BytePath::of (f)));
    }

    // Eight tempo points, 16 apart: i = 0 gives position 0 at 90, i = 7 gives position 112 at 125.
    for (int i = 0; i < 8; ++i)
        setTempoPoint (p.tempoMap, { i * 16, 90.0 + i * 5.0, 4, 4 });
    for (int i = 0; i < 50; ++i)
        p.markers.push_back ({ ++p.nextId, i * 12.5, "Znacka " + juce::String (i) });
    p.setMasterPreset (1);

    // Drops whatever tracks the project already holds, so that the count is exactly numTracks.
    p.tracks.clear();
    for (int t = 0; t < numTracks; ++t)
    {
        // Odd indices become MIDI tracks and even ones audio tracks, 100 of each.
        const bool midi = t % 2 == 1;
        Track track = midi ? p.createMidiTrack (t + 1, t % numInstrumentTypes) : p.createTrack (t + 1);
        // t % 7 - 3 runs from -3 to 3, so the pan stays between -0.75 and 0.75.
        track.pan = (float) ((t % 7) - 3) / 4.0f;

        // Three different types per track, wrapping at 9: t = 8 gives 8, 0 and 1. The effects must
        // exist before the lane and the rule below, which store their ids.
        for (int e = 0; e < 3; ++e)
            track.effects.push_back (makeEffect ((t + e) % 9, ++p.nextId));
        for (int k = 0; k < 20; ++k)
            track.autoVolume.push_back ({ k * 3.0, (float) (k % 5) / 4.0f, k % 3 });
        track.autoLanes.push_back ({ 1, 0, { { 0.0, 0.5f, 0 }, { 30.0, 0.2f, 2 } } });
        track.autoLanes.push_back ({ 6, track.effects[1].id, { { 0.0, 0.1f, 0 }, { 60.0, 0.9f, 0 } } });
        track.barRules.push_back ({ ++p.nextId, true, 4, -1, track.effects[0].id, 4, 0.7f, 1 });

        for (int c = 0; c < clipsPerTrack; ++c)
        {
            Clip clip;
            clip.id = ++p.nextId;
            clip.start = c * 10.0;
            clip.length = 8.0;
            clip.offset = 0.5;
            clip.name = "Klip " + juce::String (c);
            if (midi)
            {
                clip.midi = true;
                // The last note starts at 39 * 0.2 = 7.8 and ends at 7.95, inside the clip's
                // length of 8. The fourth value stays within 36 to 83: n = 7 gives 36 + 49 % 48 =
                // 37.
                for (int n = 0; n < notesPerClip; ++n)
                    clip.notes.push_back ({ ++p.nextId, n * 0.2, 0.15, 36 + (n * 7) % 48, 60 + n % 60 });
            }
            else
            {
                clip.source = sources[(size_t) ((t + c) % numAudioFiles)];
                clip.gain = 0.9f;
                clip.fadeIn = 0.05;
                clip.fadeOut = 0.1;
            }
            track.clips.push_back (std::move (clip));
        }
        p.tracks.push_back (std::move (track));
    }
}

// Returns the shortest run in seconds, the one least disturbed by other load. The work runs every
// time, so its side effects have to bear repeating.
double bestOf (int runs, const std::function<void()>& work)
{
    double best = 1.0e9;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
} // namespace

int main()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brenvo-bench", "");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Velky.brenvo");

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    Project project;
    buildLargeProject (project, folder, formats);

    juce::String error;
    bool ok = true;
    // The call stands before "&& ok" so that every run really writes, even after a failure, and
    // one failure still sticks. The file left by the last run is what the reads below load.
    const double writeSeconds = bestOf (5, [&] { ok = writeProjectFile (project, file, error) && ok; });
    const double toTextSeconds = bestOf (5, [&] { (void) projectToText (project, file); });

    size_t notes = 0, clips = 0;
    const double readSeconds = bestOf (5, [&] {
        Project loaded;
        std::vector<Track> tracks;
        int missing = 0;
        ok = readProjectFile (file, loaded, formats, tracks, missing, error) && missing == 0 && ok;
        // Reset in each run, so that the printed counts describe one load and not the sum of five.
        clips = notes = 0;
        for (const auto& t : tracks)
            for (const auto& c : t.clips)
            {
                ++clips;
                notes += c.notes.size();
            }
        // The tracks change hands under the project's lock. Being declared last, the lock is
        // released before the project that owns it is destroyed.
        const ScopedLock sl (loaded.lock);
        std::swap (loaded.tracks, tracks);
    });

    const auto text = file.loadFileAsString();
    const double parseSeconds = bestOf (5, [&] {
        juce::var value;
        ok = parseProjectText (text, value, error) && ok;
    });
    // The value parsed in the timed runs dies with each of them, so one is made here, untimed, for
    // fromVar.
    juce::var parsed;
    parseProjectText (text, parsed, error);
    const double fromVarSeconds = bestOf (5, [&] {
        Project loaded;
        std::vector<Track> tracks;
        int missing = 0;
        // The project's folder is passed in because the sound files lie beneath it, in "Zvuk".
        ProjectAudio audio (file.getParentDirectory(), formats);
        ok = loaded.fromVar (parsed, audio, tracks, missing) && ok;
    });

    std::printf ("project file: %d tracks, %zu clips, %zu notes, %.1f MB\n", numTracks, clips, notes,
                 (double) file.getSize() / 1.0e6);
    std::printf ("  write (toVar, text, atomic file) %7.1f ms  %s\n", writeSeconds * 1000.0,
                 writeSeconds < targetSeconds ? "ok" : "SLOW");
    std::printf ("    of which toVar and text        %7.1f ms\n", toTextSeconds * 1000.0);
    std::printf ("  read (file, parse, fromVar)      %7.1f ms  %s\n", readSeconds * 1000.0,
                 readSeconds < targetSeconds ? "ok" : "SLOW");
    std::printf ("    of which parsing the text      %7.1f ms\n", parseSeconds * 1000.0);
    std::printf ("    of which fromVar (with audio)  %7.1f ms\n", fromVarSeconds * 1000.0);
    if (! ok)
        std::printf ("  failed: %s\n", error.toRawUTF8());

    folder.deleteRecursively();
    // Only the full write and the full read are judged; the partial times are just printed. A time
    // of exactly 0.5 s counts as a miss.
    return ok && writeSeconds < targetSeconds && readSeconds < targetSeconds ? 0 : 1;
}
