/*
 * Fills a Project with songs computed from fixed formulas. Each builder empties the track list,
 * makes the sine-wave sources, then builds tracks one at a time: a local track gets its settings
 * and clips and is pushed when complete. Clips share a source through shared_ptr, so many clips
 * cost one buffer. One running counter numbers clips and markers, and its last value goes into
 * nextId at the end. Clip, marker and loop times are in seconds, while tempo points are placed by
 * bar.
 */
#pragma once

// Projects for looking at and timing the arrangement painter: a small song for the eye and a
// large one for the benchmark. Audio is generated, never read from disk.

#include "project/Project.h"
#include "project/Source.h"

#include <cmath>
#include <memory>

namespace brenvo::demo
{
// A mono source whose level follows `envelope` (0…1 over the file), at 44.1 kHz.
template <typename Envelope>
std::shared_ptr<Source> generatedSource (double seconds, double frequency, Envelope&& envelope)
{
    // The length is cut to whole samples, so 8 s gives 352,800. The envelope is asked at i / n,
    // which starts at 0 and stops just short of 1.
    auto s = std::make_shared<Source>();
    s->sampleRate = 44100.0;
    const int n = (int) (seconds * s->sampleRate);
    s->buffer.setSize (1, n);
    auto* d = s->buffer.getWritePointer (0);
    const double step = juce::MathConstants<double>::twoPi * frequency / s->sampleRate;
    for (int i = 0; i < n; ++i)
        d[i] = (float) (envelope ((double) i / n) * std::sin (step * i));
    // Peaks come from the finished samples, so this must follow the loop.
    s->peaks = computePeaks (s->buffer);
    // The path is built from the frequency and nothing is written there; two sources of the same
    // frequency would carry the same path.
    s->file = brenvo::BytePath (("/tmp/generated-" + juce::String (frequency) + ".wav").toStdString());
    return s;
}

inline Clip audioClip (int id, const std::shared_ptr<Source>& source, double start, double length, double offset,
                       const juce::String& name)
{
    Clip c;
    c.id = id;
    c.source = source;
    c.start = start;
    c.length = length;
    c.offset = offset;
    c.name = name;
    return c;
}

inline Clip midiClip (int id, double start, double length, const juce::String& name, int firstPitch, int notes, double step)
{
    Clip c;
    c.id = id;
    c.midi = true;
    c.start = start;
    c.length = length;
    c.name = name;
    for (int i = 0; i < notes; ++i)
        c.notes.push_back ({ i + 1, i * step, step * 0.8, firstPitch + (i * 5) % 14, 100 });
    return c;
}

// The small song: four audio tracks (a drum loop of decaying hits, a bass with a rising level, a
// vocal with phrases, a stacked take track), two MIDI tracks, a tempo change, markers and a loop.
inline void buildDemoProject (Project& p)
{
    p.tracks.clear();
    int id = 100;

    // Sixteen hits in 8 s, one every half second and so one per beat at 120 BPM. Each falls from 1
    // to about 0.0025 before the next starts.
    auto hits = generatedSource (8.0, 90.0, [] (double u) { return std::exp (-std::fmod (u * 16.0, 1.0) * 6.0); });
    auto ramp = generatedSource (12.0, 55.0, [] (double u) { return 0.1 + 0.85 * u; });
    // Four phrases of 4 s: a half-sine swell up to 0.8 for 2.8 s, then 1.2 s of silence.
    auto phrases = generatedSource (16.0, 330.0, [] (double u) {
        const double ph = std::fmod (u * 4.0, 1.0);
        return ph < 0.7 ? 0.8 * std::sin (ph / 0.7 * juce::MathConstants<double>::pi) : 0.0;
    });

    auto drums = p.createTrack (1);
    drums.name = juce::String::fromUTF8 ("Bicí smyčka");
    drums.monitor = true;
    for (int i = 0; i < 4; ++i)
        drums.clips.push_back (audioClip (++id, hits, i * 8.0, 8.0, 0.0, juce::String::fromUTF8 ("Smyčka ") + juce::String (i + 1)));
    drums.clips[1].fadeIn = 1.0;
    drums.clips[3].muted = true;
    // The track is copied in, so later changes to the local variable would not reach the project.
    p.tracks.push_back (drums);

    auto bass = p.createTrack (2);
    bass.name = "Basa";
    bass.input = 2;
    bass.inputStereo = true;
    bass.clips.push_back (audioClip (++id, ramp, 2.0, 12.0, 0.0, juce::String::fromUTF8 ("Basa – náběh")));
    bass.clips.push_back (audioClip (++id, ramp, 16.0, 12.0, 0.0, juce::String::fromUTF8 ("Basa pozpátku")));
    bass.clips.back().reversed = true;
    bass.clips.back().fadeOut = 3.0;
    bass.clips.back().locked = true;
    bass.solo = true;
    p.tracks.push_back (bass);

    auto vocal = p.createTrack (3);
    vocal.name = juce::String::fromUTF8 ("Zpěv – sloka");
    vocal.armed = true;
    vocal.input = -1;
    vocal.clips.push_back (audioClip (++id, phrases, 4.0, 16.0, 0.0, juce::String::fromUTF8 ("Hlavní zpěv, první verze s dlouhým názvem")));
    vocal.clips.back().colour = (int) 0xff3aa6d8;
    p.tracks.push_back (vocal);

    auto takes = p.createTrack (4);
    takes.name = juce::String::fromUTF8 ("Kytara (záběry)");
    takes.height = 120.0f;
    takes.mute = true;
    // The takes cover 0 to 10, 6 to 16 and 10 to 18 s, so each overlaps its neighbour and the
    // third begins just where the first ends. With its offset the longest reach into the source is
    // 12 s of its 16.
    takes.clips.push_back (audioClip (++id, phrases, 0.0, 10.0, 0.0, juce::String::fromUTF8 ("Záběr 1")));
    takes.clips.push_back (audioClip (++id, phrases, 6.0, 10.0, 2.0, juce::String::fromUTF8 ("Záběr 2")));
    takes.clips.push_back (audioClip (++id, phrases, 10.0, 8.0, 4.0, juce::String::fromUTF8 ("Záběr 3")));
    p.tracks.push_back (takes);

    auto keys = p.createMidiTrack (5, 2);
    keys.clips.push_back (midiClip (++id, 0.0, 8.0, juce::String::fromUTF8 ("Akordy"), 60, 16, 0.5));
    keys.clips.push_back (midiClip (++id, 10.0, 6.0, juce::String::fromUTF8 ("Jedna nota"), 64, 1, 2.0));
    p.tracks.push_back (keys);

    auto beat = p.createMidiTrack (6, 4);
    beat.clips.push_back (midiClip (++id, 0.0, 24.0, juce::String::fromUTF8 ("Rytmus"), 36, 48, 0.5));
    p.tracks.push_back (beat);

    // 120 BPM 4/4 for eight bars (16 s), then 90 BPM in 3/4.
    p.tempoMap = { TempoPoint { 0, 120.0, 4, 4 }, TempoPoint { 8, 90.0, 3, 4 } };
    // Braced initialisers run left to right, so the markers get the ids 114, 115 and 116 after the
    // 13 clips.
    p.markers = { Marker { ++id, 0.0, "Intro" }, Marker { ++id, 8.0, "Sloka" },
                  Marker { ++id, 16.0, juce::String::fromUTF8 ("Refrén – 3/4") } };
    p.loopStart = 8.0;
    p.loopEnd = 16.0;
    p.loopOn = true;
    p.nextId = id;
}

// The benchmark's song: 64 tracks (48 audio, every fourth tall enough to stack overlapping
// takes; 16 MIDI), 2,000 clips, audio from four five-minute files.
inline void buildLargeProject (Project& p)
{
    p.tracks.clear();
    std::vector<std::shared_ptr<Source>> files;
    for (int i = 0; i < 4; ++i)
        files.push_back (generatedSource (300.0, 80.0 + 40.0 * i, [i] (double u) {
            return 0.2 + 0.7 * std::abs (std::sin (u * (20.0 + 7.0 * i)));
        }));

    int id = 0;
    for (int t = 0; t < 64; ++t)
    {
        // Tracks 3, 7, 11 and so on are MIDI, 16 of the 64.
        const bool midi = t % 4 == 3;
        auto track = midi ? p.createMidiTrack (t + 1, t % 5) : p.createTrack (t + 1);
        if (! midi && t % 8 == 0)
            track.height = 120.0f;
        // 64 × 31 is 1,984, and one more on each of the first 16 tracks makes up the rest.
        const int clips = 31 + (t < 16 ? 1 : 0); // 2,000 in all
        double start = 0.0;
        for (int c = 0; c < clips; ++c)
        {
            // Lengths run from 6 to 14 s and differ from clip to clip: track 0 starts with 6, 13
            // and 11.
            const double length = 6.0 + (c * 7 + t) % 9;
            if (midi)
                track.clips.push_back (midiClip (++id, start, length, "Vzor " + juce::String (c + 1), 48, 48, length / 48.0));
            else
            {
                // The offset stays below 250 s and a clip is at most 14 s long, so each clip ends
                // inside its 300 s file.
                auto clip = audioClip (++id, files[(size_t) (t + c) % files.size()], start, length, std::fmod (c * 13.0, 250.0),
                                       "Klip " + juce::String (c + 1));
                clip.fadeIn = c % 3 == 0 ? 0.5 : 0.0;
                clip.fadeOut = c % 4 == 0 ? 1.0 : 0.0;
                track.clips.push_back (clip);
            }
            // Stacking tracks overlap their takes.
            start += track.height >= 96.0f ? length * 0.6 : length;
        }
        p.tracks.push_back (std::move (track));
    }
    p.tempoMap = { TempoPoint { 0, 120.0, 4, 4 }, TempoPoint { 40, 96.0, 3, 4 } };
    for (int m = 0; m < 20; ++m)
        p.markers.push_back ({ ++id, m * 17.0, juce::String::fromUTF8 ("Značka ") + juce::String (m + 1) });
    p.loopStart = 30.0;
    p.loopEnd = 46.0;
    p.loopOn = true;
    p.nextId = id;
}
} // namespace brenvo::demo
