#pragma once

#include "platform/Locks.h"
#include "project/ProjectRecords.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace brenvo
{
class PreparedNotes;
class ProjectAudio;

// The song in memory. The message thread enters `lock` around every change of the tracks and of
// the tempo map; the audio thread only tries it. The master values are atomics read without it.
class Project
{
public:
    Project();
    ~Project();
    Project (const Project&) = delete;
    Project& operator= (const Project&) = delete;

    // The default project: one audio track, default tempo map, no markers, loop off, master reset.
    // Keeps the layout and the id counter. Takes the lock.
    void reset();

    // A new audio track named "Stopa n" with the palette colour of n; not added to the project.
    Track createTrack (int n);

    // A new MIDI track playing a new instrument of the type (0 … 4), named after the instrument
    // ("Bicí 3") with the palette colour of n; not added to the project.
    Track createMidiTrack (int n, int instrumentType);

    // Makes room on a track between from and to: clips inside go, overlapping ones are cut so each
    // piece plays what it played before. The clip with id keepClipId (-1: none) is spared.
    void clearRange (Track& track, double from, double to, int keepClipId);

    // End of the last clip of all tracks, seconds; 0 without clips.
    double getLength() const;

    // Stores the preset (clamped to 0 … 3) and rebuilds the master chain with new effect ids.
    // Values given in masterEqValues' order replace the preset's own EQ gains before the audio
    // thread sees the chain; values beyond the chain's EQs are ignored. Takes the lock only for
    // the swap.
    void setMasterPreset (int preset, const std::vector<float>& eqValues = {});

    // The gains of every EQ of the master chain, masterEqGains per EQ in chain order: what
    // reference matching and the user's mastering presets change of a preset's chain.
    std::vector<float> masterEqValues() const;

    // Reads a parsed project file, its audio taken from `audio` (whose folder is the file's).
    // False when the value is no project: then nothing changed. Otherwise the project-level
    // members are replaced in place (tempo map under the lock), the new tracks land in outTracks
    // for the caller to swap in under the lock, and missingClips counts the audio clips kept
    // without sound because their audio could not be read. MIDI notes read ahead on a worker are
    // taken from `notes` (when given) instead of the value's rows. Audio clips of which nothing
    // would play are left out, each named with its reason in `droppedClips` when given.
    bool fromVar (const juce::var& value, ProjectAudio& audio, std::vector<Track>& outTracks, int& missingClips,
                  PreparedNotes* notes = nullptr, juce::StringArray* droppedClips = nullptr);

    std::vector<Marker> markers;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool loopOn = false;
    juce::var layout;
    std::vector<TempoPoint> tempoMap = defaultTempoMap();
    ReentrantLock lock;
    std::vector<Track> tracks;
    std::atomic<float> masterVolume { 0.8f }; // 0.8 is unity in the master bus
    std::atomic<bool> masterLimiter { true };
    std::atomic<float> stereoWidth { 1.0f };
    int masterPreset = 0; // 0 … 3
    std::vector<Effect> masterChain; // built from masterPreset; only its EQ gains are saved
    // The rate the engine runs at, which every effect and instrument is prepared for before the
    // audio thread sees it (0 until the engine tells it).
    std::atomic<double> processingRate { 0.0 };
    int nextId = 0;   // ids are ++nextId: start at 1, never reused
    int lastLink = 0; // highest effect link group in use
};

constexpr int numTrackColours = 6;
// Palette colour of index i, wrapping every six.
juce::uint32 trackColour (int index);

juce::String masterPresetName (int preset);

// EQ parameters 0 … 2, the gains of its low, middle and high bands.
constexpr int masterEqGains = 3;
// masterEqValues of the preset's chain as setMasterPreset builds it.
std::vector<float> masterPresetEqValues (int preset);
} // namespace brenvo
