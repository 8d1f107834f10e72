#pragma once

#include "effects/EffectProcessor.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brenvo
{
// The pitch-correction effect ("Zelvo Tune", effect type 9): corrects a sung voice towards the
// notes of a scale or the notes held on a MIDI track, with an optional two-voice doubler.
//
// Every sample goes into delay rings; a decimated copy feeds a YIN pitch search every ~4 ms,
// which emits a note event. The events are played back at a fixed latency, turned into a
// smoothed pitch shift, and the shift is applied by pitch-synchronous overlap-add of Hann
// grains read from the rings, optionally moving the formants. Mixes dry and wet itself.
class TuneFx final : public EffectProcessor
{
public:
    TuneFx();
    ~TuneFx() override;

    bool hasTail() const override { return false; }
    int latencySamples() const override { return latency.load(); }
    bool mixesItself() const override { return true; }

    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* params) override;

    // Audio thread, before each block: the held notes of the chosen MIDI track, ascending.
    // A negative count stores 0, more than 8 stores 8.
    void setMidiNotes (const int* notes, int count) noexcept;

    // What the editors show; each value is one atomic store by the audio thread.
    std::atomic<float> sungPitch { 0.0f };      // MIDI units, while voiced
    std::atomic<float> correctedPitch { 0.0f }; // sung + correction + transposition, while voiced
    std::atomic<float> inputLevel { 0.0f };     // 0 at -50 dBFS ... 1 at -6 dBFS
    std::atomic<bool> voiced { false };
    std::atomic<int> latency { 0 };             // samples
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> midiNoteInUse { -1 };

    struct PublishedState
    {
        float sungPitch, correctedPitch, inputLevel;
        bool voiced;
        int latency;
        double sampleRate;
        int midiNoteInUse;
    };
    PublishedState publishedState() const noexcept;

    static constexpr int maxMidiNotes = 8;
    std::array<int, maxMidiNotes> midiNotes {};
    int midiNoteCount = 0;

    // Applies a voice type's range (0 ... 3, clamped): decimation, lag range, hop, latency,
    // anti-alias filter; clears the analysis, the event queue and the note state.
    void setVoiceRange (int voiceType);

    struct Pitch
    {
        float period = 0.0f; // full-rate samples; 0 when unvoiced
        bool voiced = false;
        float level = 0.0f;  // RMS of one period of the lowest voice frequency
    };
    // YIN on the decimated ring, refined on the full-rate mono ring.
    Pitch detectPitch() noexcept;
    // One analysis step: detects, decides the note and appends one event.
    void analyseHop (const float* params) noexcept;

private:
    struct Event
    {
        int64_t time = 0;
        bool voiced = false;
        float period = 0.0f;
        float sung = 0.0f;
        float target = 0.0f;
        float level = 0.0f;
        bool newNote = false;
    };

    struct Biquad
    {
        float s1 = 0.0f, s2 = 0.0f;
    };
    // Both states of a stage go to zero together once they are negligible, so that silence
    // leaves exact zeros rather than denormals. Zeroing one alone would remove the damping
    // term and leave the stage ringing at the threshold for ever.
    static void settleStage (Biquad& stage) noexcept
    {
        if (std::abs (stage.s1) + std::abs (stage.s2) < 1.0e-15f)
            stage = {};
    }

    void allocateBuffers();
    void clearRings() noexcept;
    void pushEvent (const Event& e) noexcept;
    void renderGrains (double mark, double period, double ratio, double formantRatio) noexcept;
    float readInput (const std::vector<float>& ring, double position) const noexcept;

    // Rings and work arrays, sized in prepare.
    std::vector<float> inLeft, inRight, inMono, outLeft, outRight;
    int64_t ringMask = 0;
    std::vector<float> decimated;
    int64_t decimatedCount = 0;
    static constexpr int decimatedSize = 4096;
    std::vector<float> excerpt;    // 2200
    std::vector<float> difference; // 1100
    std::vector<float> doubleLeft, doubleRight;
    int64_t doubleMask = 0;
    std::array<float, 2049> hann {};

    double rate = 48000.0;
    int64_t counter = 0;

    // Voice range.
    int voiceType = -1;
    double fmin = 75.0, fmax = 520.0;
    int decimation = 1;
    double decimatedRate = 48000.0;
    int minLag = 2, maxLag = 2, hopLength = 16;
    int latencyNow = 0;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    Biquad stage1, stage2;
    float decimationSum = 0.0f;
    int decimationCount = 0;
    int hopCounter = 0;

    // Analysis.
    std::array<float, 3> medianHistory {};
    int medianCount = 0;
    int currentNote = -1;
    int candidateNote = -1;
    double candidateStart = 0.0;
    float smoothedPitch = 0.0f;
    bool previousVoiced = false;
    float noteAge = 0.0f;
    int lastVibratoDirection = 0;

    // Event queue.
    static constexpr int queueSize = 128;
    std::array<Event, queueSize> queue {};
    int queueRead = 0, queueWrite = 0;

    // Playback.
    bool voicedNow = false;
    double currentPeriod = 400.0;
    float sung = 0.0f, target = 0.0f;
    int noteNumber = -1;
    float level = 0.0f;
    float profileStrength = 1.0f;
    float profileFormant = 0.0f;
    float smoothedFormant = 0.0f;
    double shift = 0.0;
    double smoothedTransposition = 0.0;
    double envelope = 0.0;
    double noteTime = 0.0;
    double lastTarget = 0.0, glideStart = 0.0;
    bool glideActive = false;
    double toleranceTimer = 0.0;
    bool grainsActive = false;
    double nextMark = 0.0;
    double analysisPosition = -1.0e18;
    double doublerPhase1 = 0.0, doublerPhase2 = 0.37;
};
} // namespace brenvo
