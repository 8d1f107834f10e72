/*
 * Describes the instrument types and drum notes, names keys, and manages the life of an
 * instrument's voices. noteOn picks a voice, wipes it and starts it, and for a pluck also fills
 * its string with noise; render then advances it. noteOff merely marks voices as released, leaving
 * render to fade and deactivate them. The voice array, noise state and note counter are shared
 * without locking, so these calls must not overlap with render.
 */
#include "engine/synth/Instrument.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
const std::array<InstrumentType, numInstrumentTypes>& instrumentTypeTable()
{
    // Row order must match the type numbers, because instrumentTypeName uses the type as the array
    // index.
    static const std::array<InstrumentType, numInstrumentTypes> table {{
        { 0, "synth", juce::String::fromUTF8 ("Syntezátor"), juce::String::fromUTF8 ("Jasný ostrý zvuk do melodií") },
        { 1, "bass", juce::String::fromUTF8 ("Basa"), juce::String::fromUTF8 ("Hluboký sytý zvuk") },
        { 2, "epiano", juce::String::fromUTF8 ("Elektrické piano"), juce::String::fromUTF8 ("Měkké zvonivé klávesy") },
        { 3, "pluck", juce::String::fromUTF8 ("Drnkání"), juce::String::fromUTF8 ("Struna, kytara, harfa") },
        { 4, "drums", juce::String::fromUTF8 ("Bicí"), juce::String::fromUTF8 ("Kopák, virbl, hi-hat a další") },
    }};
    return table;
}

bool instrumentTypeById (const juce::String& key, int& type)
{
    for (const auto& row : instrumentTypeTable())
    {
        if (row.id == key)
        {
            type = row.type;
            return true;
        }
    }
    return false;
}

juce::String instrumentTypeName (int type)
{
    if (type < 0 || type >= numInstrumentTypes)
        return {};
    return instrumentTypeTable()[(size_t) type].name;
}

const std::array<DrumNote, 8>& drumMap()
{
    static const std::array<DrumNote, 8> map {{
        { 36, juce::String::fromUTF8 ("Kopák") },
        { 38, juce::String::fromUTF8 ("Virbl") },
        { 39, juce::String::fromUTF8 ("Clap") },
        { 42, juce::String::fromUTF8 ("HiHat zavřený") },
        { 46, juce::String::fromUTF8 ("HiHat otevřený") },
        { 41, juce::String::fromUTF8 ("Tom nízký") },
        { 45, juce::String::fromUTF8 ("Tom střední") },
        { 49, juce::String::fromUTF8 ("Činel") },
    }};
    return map;
}

namespace
{
int pitchClass (int note) noexcept
{
    // The remainder keeps the sign of the note, so -1 gives -1 and is shifted to 11, a valid index
    // for names.
    const int pc = note % 12;
    return pc < 0 ? pc + 12 : pc;
}
} // namespace

juce::String noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The octave follows truncating division, so -1 is "B-1" as the piano roll has always shown it.
    return juce::String (names[pitchClass (note)]) + juce::String (note / 12 - 1);
}

bool isBlackKey (int note)
{
    switch (pitchClass (note))
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

// An out-of-range type is clamped, not rejected: -1 becomes synth and 9 becomes drums.
Instrument::Instrument (int typeToUse)
    : type (juce::jlimit (0, numInstrumentTypes - 1, typeToUse)),
      voices ((size_t) numVoices)
{
    // The strings get their full size here so that noteOn can fill them without allocating.
    if (type == pluck)
        pluckLines.assign ((size_t) numVoices, std::vector<float> ((size_t) pluckLineSize, 0.0f));
}

void Instrument::prepare (double rate) noexcept
{
    if (rate > 0.0 && std::isfinite (rate))
        sampleRate = rate;
}

float Instrument::nextRandom() noexcept
{
    // Xorshift maps only zero to zero, so the seed must not be 0 or the noise would stay silent.
    std::uint32_t x = noiseState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noiseState = x;
    return (float) ((double) (std::int32_t) x * (1.0 / 2147483648.0));
}

int Instrument::recountActive() noexcept
{
    int n = 0;
    for (const auto& v : voices)
        n += v.active ? 1 : 0;
    activeVoices.store (n, std::memory_order_relaxed);
    return n;
}

void Instrument::noteOn (int key, int velocity) noexcept
{
    // A closed hi-hat cuts a ringing open one at once.
    if (type == drums && key == 42)
        for (auto& v : voices)
            if (v.active && v.key == 46)
                v.active = false;

    // A held voice of the same key is restarted first, then a free voice is taken, then the oldest
    // is stolen. A released voice of the key is not restarted, so its tail can ring on under the
    // new note.
    Voice* chosen = nullptr;
    for (auto& v : voices)
        if (v.active && ! v.released && v.key == key) { chosen = &v; break; }

    if (chosen == nullptr)
        for (auto& v : voices)
            if (! v.active) { chosen = &v; break; }

    if (chosen == nullptr)
    {
        chosen = &voices.front();
        for (auto& v : voices)
            if (v.startOrder < chosen->startOrder)
                chosen = &v;
    }

    Voice& v = *chosen;
    // This clears phases, filters and flags left by the previous note, so every field set for the
    // new note must come after it.
    v = Voice();
    v.active = true;
    v.key = key;
    // Velocity 0 still sounds, at gain 0.05; it is not treated as a note-off.
    v.velocityGain = juce::jlimit (0.05f, 1.0f, (float) velocity / 127.0f);
    // Keys far outside MIDI are accepted, but an infinite frequency would poison the mix.
    v.frequency = 440.0 * std::pow (2.0, (juce::jlimit (-600, 600, key) - 69) / 12.0);
    v.startOrder = ++noteCounter;

    if (type == pluck)
    {
        auto& line = pluckLines[(size_t) (&v - voices.data())];
        // The averaging in pluckSample adds half a sample to the loop. Key 69 at 48000 Hz has a
        // period of 109.09, so n is 108 and the loop 108.5. Clamping before the cast keeps huge
        // periods of very low keys within int and the buffer.
        const double period = sampleRate / v.frequency - 0.5;
        const int n = (int) juce::jlimit (2.0, (double) pluckLineSize, std::trunc (period));
        // The tone knob shapes a pluck only here, at the strike: 0 gives 0.25, a duller noise, and
        // 1 gives 0.95.
        const float smoothing = tone.load (std::memory_order_relaxed) * 0.7f + 0.25f;
        float s = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            s += (nextRandom() - s) * smoothing;
            line[(size_t) i] = s * 1.6f;
        }
        v.pluckLength = n;
        v.pluckIndex = 0;
        // The string is a ring, so the sample read before index 0 is the last one.
        v.pluckPrevious = line[(size_t) n - 1];
        // pluckSample only ever shrinks the envelope; left at its default of 0, the voice would
        // end on its first sample.
        v.envelope = 1.0f;
        v.stage = 2;
    }

    recountActive();
}

void Instrument::noteOff (int key) noexcept
{
    if (type == drums)
        return;
    for (auto& v : voices)
        if (v.active && v.key == key)
            v.released = true;
}

void Instrument::allNotesOff() noexcept
{
    for (auto& v : voices)
        v.active = false;
    activeVoices.store (0, std::memory_order_relaxed);
}

void Instrument::reset() noexcept
{
    allNotesOff();
    noiseState = noiseSeed;
    // Restarting the count is harmless to stealing: orders are compared only when all voices are
    // active, and by then each has a new one.
    noteCounter = 0;
}
} // namespace brenvo
