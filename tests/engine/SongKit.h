#pragma once

// A song that sounds every kind of processor the program has: the five instruments, the nine
// built-in effects, the pitch correction (doubling and transposing a sung tone) and a master
// chain. Engine and app tests render, load and edit it.

#include "effects/EffectRecords.h"
#include "effects/EffectSlots.h"
#include "engine/synth/Instrument.h"
#include "project/Project.h"
#include "project/Source.h"

#include <cmath>
#include <memory>

namespace songkit
{
// A sung-like tone: 220 Hz with a 5 Hz vibrato and a few harmonics, silent after `seconds`.
inline std::shared_ptr<brenvo::Source> voiceSource (double seconds, double rate)
{
    auto s = std::make_shared<brenvo::Source>();
    s->sampleRate = rate;
    const int n = (int) (seconds * rate);
    s->buffer.setSize (2, n);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        phase += 220.0 * std::pow (2.0, 0.3 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.0 * t) / 12.0) / rate;
        const double w = 2.0 * juce::MathConstants<double>::pi * phase;
        const float v = (float) (0.25 * (std::sin (w) + 0.4 * std::sin (2.0 * w) + 0.2 * std::sin (3.0 * w)));
        s->buffer.setSample (0, i, v);
        s->buffer.setSample (1, i, v);
    }
    s->peaks = brenvo::computePeaks (s->buffer);
    return s;
}

inline void setParam (brenvo::Effect& e, int index, float value) { e.params->params[(size_t) index].store (value); }

// Fills the project (its tracks replaced) with the song; `voice` plays on the corrected track.
inline void buildEveryProcessorSong (brenvo::Project& p, std::shared_ptr<brenvo::Source> voice)
{
    using T = brenvo::EffectType;
    p.tracks.clear();

    // Per instrument: two effects, so that the five tracks carry the nine built-in types.
    const int effectPairs[brenvo::numInstrumentTypes][2] = {
        { T::chorus, T::delay }, { T::saturation, T::compressor }, { T::eq, T::reverb },
        { T::gate, T::deesser }, { T::limiter, T::reverb } };
    const int drumKeys[] = { 36, 38, 39, 42, 46, 49, 41, 45, 50 };

    for (int type = 0; type < brenvo::numInstrumentTypes; ++type)
    {
        auto t = p.createMidiTrack (type + 1, type);
        t.volume = 0.7f;
        brenvo::Clip clip;
        clip.id = ++p.nextId;
        clip.midi = true;
        clip.start = 0.1 * type;
        clip.length = 3.0;
        for (int n = 0; n < 24; ++n)
        {
            const int pitch = type == brenvo::Instrument::drums ? drumKeys[n % 9] : 40 + (n * 5) % 30;
            clip.notes.push_back ({ ++p.nextId, n * 0.12, 0.2 + 0.05 * (n % 4), pitch, 50 + (n * 13) % 78 });
        }
        t.clips.push_back (clip);
        for (int fx : effectPairs[type])
            t.effects.push_back (brenvo::makeEffect (fx, ++p.nextId));
        p.tracks.push_back (std::move (t));
    }

    auto sung = p.createTrack (brenvo::numInstrumentTypes + 1);
    sung.volume = 0.7f;
    brenvo::Clip clip;
    clip.id = ++p.nextId;
    clip.source = std::move (voice);
    clip.start = 0.2;
    clip.length = clip.source->getLengthSeconds();
    sung.clips.push_back (clip);
    auto tune = brenvo::makeEffect (T::tune, ++p.nextId);
    setParam (tune, 0, 0.3f);           // a quick retune
    setParam (tune, 3, 0.8f);           // doubler width
    setParam (tune, 4, 0.7f);           // doubler amount
    setParam (tune, 14, 14.0f / 24.0f); // two semitones up
    sung.effects.push_back (tune);
    sung.effects.push_back (brenvo::makeEffect (T::chorus, ++p.nextId));
    p.tracks.push_back (std::move (sung));

    p.setMasterPreset (1);
}
} // namespace songkit
