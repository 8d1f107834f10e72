/*
 * Resets, extends and cuts up the song held in memory: one empty track to start from, new audio
 * and instrument tracks, a master chain filled from a table of presets, and a time range cleared
 * on a track. Tracks, master effects and split-off clips draw their ids from one counter, nextId,
 * which reset leaves running. reset and setMasterPreset take the project lock themselves; the
 * other functions here take none, so their caller must keep the tracks and the master chain from
 * changing meanwhile.
 */
#include "project/Project.h"

#include "effects/EffectSlots.h"
#include "engine/synth/Instrument.h"
#include "project/ProcessorPreparation.h"

#include <algorithm>

namespace brenvo
{
namespace
{
constexpr juce::uint32 palette[numTrackColours] = { 0xffa05cf2, 0xffcf6fe0, 0xff7d7af7,
                                                     0xff98a0c0, 0xffbda2ff, 0xffe070b0 };

// Clip edges closer than this to the range's edges leave no sliver behind.
constexpr double minimumPiece = 0.01;

struct PresetEffect
{
    int type;
    std::vector<float> values; // parameters 0, 1, 2 … of the type
};

// The master chains of presets 1 … 3; preset 0 has none. The limiter's 0.9167 is a -1 dB ceiling.
const std::vector<PresetEffect>& presetChain (int preset)
{
    // The preset number is the index, so the order of the rows matters. The table is built on the
    // first call and then stays, which keeps the returned reference valid.
    static const std::vector<PresetEffect> chains[4] = {
        {},
        { { EffectType::eq, { 0.52f, 0.5f, 0.5625f, 0.5f, 0.45f, 0.15f } },
          { EffectType::compressor, { 0.6f, 0.18f, 0.82f, 0.62f, 0.083f } },
          { EffectType::limiter, { 0.9167f, 0.17f, 0.59f } } },
        { { EffectType::eq, { 0.5625f, 0.5f, 0.583f, 0.5f, 0.45f, 0.15f } },
          { EffectType::compressor, { 0.51f, 0.326f, 0.8f, 0.55f, 0.11f } },
          { EffectType::limiter, { 0.9167f, 0.4f, 0.5f } } },
        { { EffectType::eq, { 0.5f, 0.5f, 0.54f, 0.5f, 0.45f, 0.1f } },
          { EffectType::limiter, { 0.9167f, 0.06f, 0.6f } } },
    };
    return chains[juce::jlimit (0, 3, preset)];
}

// Values go in by position: { 0.9167, 0.17, 0.59 } sets parameters 0, 1 and 2, and later ones keep
// what makeEffect gave them. A row must not list more values than the type has parameters.
Effect presetEffect (const PresetEffect& row, int id)
{
    auto e = makeEffect (row.type, id);
    size_t i = 0;
    for (float v : row.values)
        e.params->params[i++].store (v);
    e.params->strength.store (1.0f);
    return e;
}
} // namespace

// With six colours, index 7 gives 7 % 6 = 1, and index -1 gives -1 + 6 = 5, the last one.
juce::uint32 trackColour (int index)
{
    // A negative index would read before the palette.
    return palette[((index % numTrackColours) + numTrackColours) % numTrackColours];
}

juce::String masterPresetName (int preset)
{
    static const char* const names[] = { "Vypnuto", "Spotify (vyvážený)", "Hlasitě (rap, klub)",
                                         "Jemně (bez komprese)" };
    if (preset < 0)
        return juce::String::fromUTF8 (names[0]);
    return juce::String::fromUTF8 (names[std::min (preset, 3)]);
}

void Project::reset()
{
    const ScopedLock sl (lock);

    tracks.clear();
    tracks.push_back (createTrack (1));
    masterVolume.exchange (0.8f);
    masterLimiter.exchange (true);
    stereoWidth.exchange (1.0f);
    masterPreset = 0;
    masterChain.clear();
    tempoMap = defaultTempoMap();
    markers.clear();
    loopStart = 0.0;
    loopEnd = 0.0;
    loopOn = false;
}

Track Project::createTrack (int n)
{
    Track t;
    t.uid = ++nextId;
    t.name = "Stopa " + juce::String (n);
    t.colour = trackColour (n - 1);
    t.volume = 0.8f;
    t.height = 76.0f;
    return t;
}

Track Project::createMidiTrack (int n, int instrumentType)
{
    const int type = juce::jlimit (0, numInstrumentTypes - 1, instrumentType);

    Track t = createTrack (n);
    t.kind = 1;
    t.instrument = std::make_shared<Instrument> (type);
    t.instrument->prepare (processingRate.load());
    t.name = instrumentTypeName (type) + " " + juce::String (n);
    return t;
}

std::vector<float> masterPresetEqValues (int preset)
{
    std::vector<float> values;
    for (const auto& row : presetChain (preset))
        if (row.type == EffectType::eq)
        {
            // Id 0 will do, because this effect is thrown away once its values are read and joins
            // no chain.
            const auto e = presetEffect (row, 0);
            for (size_t i = 0; i < (size_t) masterEqGains; ++i)
                values.push_back (e.params->params[i].load());
        }
    return values;
}

std::vector<float> Project::masterEqValues() const
{
    std::vector<float> values;
    for (const auto& fx : masterChain)
        if (fx.type == EffectType::eq && fx.params != nullptr)
            for (size_t i = 0; i < (size_t) masterEqGains; ++i)
                values.push_back (fx.params->params[i].load());
    return values;
}

void Project::setMasterPreset (int preset, const std::vector<float>& eqValues)
{
    preset = juce::jlimit (0, 3, preset);

    // Built outside the lock so the audio thread is kept waiting only for the swap.
    std::vector<Effect> chain;
    size_t nextEq = 0;
    for (const auto& row : presetChain (preset))
    {
        auto e = presetEffect (row, ++nextId);
        // nextEq runs on across EQ rows, so the list is used up in chain order, as masterEqValues
        // returns it. A list that is short or empty leaves the remaining parameters at the
        // preset's values.
        if (row.type == EffectType::eq)
            for (size_t i = 0; i < (size_t) masterEqGains && nextEq < eqValues.size(); ++i)
                e.params->params[i].store (eqValues[nextEq++]);
        chain.push_back (std::move (e));
    }
    prepareChain (chain, processingRate.load());

    {
        const ScopedLock sl (lock);
        masterPreset = preset;
        std::swap (masterChain, chain);
    }
    // The old chain is destroyed here, after the lock is released.
}

// A clip from 2 to 8 and a range from 4 to 5 leave 2 to 4 under the old id and 5 to 8 under a new
// one. When both ends of the range are the same point inside a clip, the clip is split there and
// nothing is removed.
void Project::clearRange (Track& track, double from, double to, int keepClipId)
{
    // A reversed range would turn one clip into two overlapping copies.
    if (from > to)
        return;

    std::vector<Clip> kept;
    kept.reserve (track.clips.size() + 1);

    for (const auto& c : track.clips)
    {
        const double end = c.start + c.length;

        if (c.id == keepClipId || from >= end || to <= c.start)
        {
            kept.push_back (c);
            continue;
        }

        // A reversed clip plays its content backwards from its right edge, so its offsets
        // move the other way.
        if (from - minimumPiece > c.start)
        {
            Clip left (c);
            left.length = from - c.start;
            // For a reversed clip from 2 to 8 with offset 1, cut at 4, the left piece plays
            // content 7 down to 5, so its offset is 1 + (8 - 4) = 5. The right piece still begins
            // at the old right edge and keeps offset 1.
            if (c.reversed)
                left.offset = c.offset + (end - from);
            kept.push_back (std::move (left));
        }

        if (to + minimumPiece < end)
        {
            Clip right (c);
            right.id = ++nextId;
            right.start = to;
            right.length = end - to;
            if (! c.reversed)
                right.offset = c.offset + (to - c.start);
            kept.push_back (std::move (right));
        }
    }

    // Replaced after the loop, which walks the old list by reference.
    track.clips = std::move (kept);
}

double Project::getLength() const
{
    double length = 0.0;
    for (const auto& t : tracks)
        for (const auto& c : t.clips)
            length = std::max (length, c.start + c.length);
    return length;
}
} // namespace brenvo
