#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace brenvo
{
struct EffectParams;

// One effect of a chain. Concrete effects implement prepare, reset and process on a stereo
// pair in place; runBlock does everything all effects share (bypass, preparation, resets,
// 512-sample chunks, sanitising, dry/wet or send mix, output level, ramps).
class EffectProcessor
{
public:
    static constexpr int maxChunk = 512;
    static constexpr int numParams = 24;

    virtual ~EffectProcessor();

    virtual bool hasTail() const { return false; }
    virtual int latencySamples() const { return 0; }
    virtual bool mixesItself() const { return false; }
    virtual juce::MemoryBlock getState() const { return {}; }

    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void reset() = 0;
    // Processes 1 ... maxChunk samples of both channels in place; params points to 24 values.
    virtual void process (float* left, float* right, int numSamples, const float* params) = 0;

    // The only entry the engine uses. One caller at a time (the project lock guarantees it).
    void runBlock (float* left, float* right, int numSamples, const EffectParams& parameters, double sampleRate);

    // Sizes the effect for the rate and starts it from silence, as the first block at a new rate
    // would; nothing when it is prepared for that rate already. Preparing allocates, so the
    // program does it on the message thread before the audio thread can reach the processor (or
    // under the project lock); runBlock repeats it only as a guard. False for a rate that is none.
    bool prepareFor (double sampleRate);

    float mix = 1.0f;
    int type = 0;
    double preparedRate = 0.0;
    bool wasEnabled = true;
    std::atomic<bool> resetRequested { false };
    float lastMix = -1.0f;
    float lastGain = -1.0f;
    std::vector<float> dryLeft, dryRight;

protected:
    explicit EffectProcessor (int effectType) : type (effectType) {}
};
} // namespace brenvo
