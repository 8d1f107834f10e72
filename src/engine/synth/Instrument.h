#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brenvo
{
// One row of the instrument type table: the key stored in project files, the Czech name and description
// shown in the MIDI panel.
struct InstrumentType
{
    int type = 0;
    juce::String id;
    juce::String name;
    juce::String description;
};

constexpr int numInstrumentTypes = 5;

// The five instrument types in type order; built once on first use.
const std::array<InstrumentType, numInstrumentTypes>& instrumentTypeTable();

// Looks up a project-file key ("synth", "bass", "epiano", "pluck", "drums"), exact comparison.
// Leaves type untouched and returns false for an unknown key.
bool instrumentTypeById (const juce::String& key, int& type);

// The Czech display name of a type, empty for a type outside 0 … 4.
juce::String instrumentTypeName (int type);

struct DrumNote
{
    int note = 0;
    juce::String name;
};

// The eight notes the drum kit answers with their Czech names, in step-sequencer row order.
const std::array<DrumNote, 8>& drumMap();

// "C4" for 60, "A#4" for 70, "B-1" for -1.
juce::String noteName (int note);
bool isBlackKey (int note);

// A knob of the instrument: written by the message thread (panel, project reader, undo), read by the
// audio thread once per render. Every store lands inside 0 … 1, because values beyond it make the
// pluck's string feedback grow without bound; a non-finite value falls back to the knob's default.
class InstrumentKnob
{
public:
    explicit InstrumentKnob (float defaultValue) noexcept
        : fallback (defaultValue), value (defaultValue) {}

    InstrumentKnob (const InstrumentKnob&) = delete;

    void store (float v, std::memory_order order = std::memory_order_seq_cst) noexcept
    {
        value.store (sanitise (v), order);
    }

    float load (std::memory_order order = std::memory_order_seq_cst) const noexcept { return value.load (order); }

    InstrumentKnob& operator= (float v) noexcept { store (v); return *this; }
    InstrumentKnob& operator= (const InstrumentKnob& other) noexcept { store (other.load()); return *this; }
    operator float() const noexcept { return load(); }

private:
    float sanitise (float v) const noexcept
    {
        if (! std::isfinite (v))
            return fallback;
        return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }

    const float fallback;
    std::atomic<float> value;
};

// The built-in synthesiser of a MIDI track. render, noteOn, noteOff and allNotesOff belong to the thread
// holding the project lock (audio thread or offline render); other threads touch only the knobs and
// resetRequested.
class Instrument
{
public:
    enum TypeId { synth = 0, bass = 1, epiano = 2, pluck = 3, drums = 4 };

    static constexpr int numVoices = 16;
    static constexpr int pluckLineSize = 10000;

    struct Voice
    {
        Voice() = default;

        bool active = false;
        bool released = false;
        int key = 60;
        float velocityGain = 1.0f;
        double phaseA = 0.0, phaseB = 0.0, phaseC = 0.0; // cycles 0 … 1
        double frequency = 440.0;
        float envelope = 0.0f;
        int stage = 0; // 0 attack, 1 decay/sustain, 2 pluck
        double time = 0.0;
        float filter1 = 0.0f, filter2 = 0.0f;
        std::uint64_t startOrder = 0;
        float drumFilter = 0.0f;
        int pluckIndex = 0;
        int pluckLength = 100;
        float pluckPrevious = 0.0f; // the string sample read one step earlier
    };

    explicit Instrument (int type);

    InstrumentKnob tone { 0.6f };    // "Ladění"
    InstrumentKnob release { 0.4f }; // "Doznívání"
    const int type;
    std::vector<Voice> voices;
    std::vector<std::vector<float>> pluckLines; // one string per voice, pluck only
    double sampleRate = 48000.0;
    static constexpr std::uint32_t noiseSeed = 22222;

    std::uint64_t noteCounter = 0;
    std::uint32_t noiseState = noiseSeed;
    std::atomic<int> activeVoices { 0 };
    std::atomic<bool> resetRequested { false };

    // Lets the owner tell the rate before the first render, so that a pluck struck before it is in tune.
    void prepare (double rate) noexcept;

    // Adds count samples of every sounding voice to left and right (once when they are the same buffer
    // or right is null).
    void render (float* left, float* right, int count, double rate) noexcept;

    void noteOn (int key, int velocity) noexcept;
    // Releases every sounding voice of the key; the drum kit ignores it.
    void noteOff (int key) noexcept;
    void allNotesOff() noexcept;
    // What a reset request does: every voice silent and the noise back at its seed, so that a
    // render from the same place always sounds the same (an export's two passes must agree).
    void reset() noexcept;

    int getType() const noexcept { return type; }

    // Next white-noise sample in -1 … 1.
    float nextRandom() noexcept;

private:
    struct RenderContext;

    int recountActive() noexcept;
    float toneSample (Voice& v, const RenderContext& c) noexcept;
    float pluckSample (Voice& v, float* line, const RenderContext& c) noexcept;
    float drumSample (Voice& v, const RenderContext& c) noexcept;

    JUCE_DECLARE_NON_COPYABLE (Instrument)
};

// The PolyBLEP correction of a saw step at phase p for increment dt.
float polyBlep (double p, double dt) noexcept;

// Six detuned square waves averaged: the metallic part of the hi-hats and cymbal.
float metalPartials (double t, double pitchFactor) noexcept;
} // namespace brenvo
