/*
 * Pushes small stereo buffers through EffectProcessor::runBlock and checks both the resulting
 * audio and the calls that arrive at the processor. A probe effect applies a plain gain and logs
 * prepare, reset and process as the letters p, r and x, so a test can compare a whole call order
 * with one string. Choosing the wet gain makes the mix readable: 0 leaves just the dry share, -1
 * makes wet and dry cancel halfway. State carries over between calls on one probe (preparation,
 * ramp positions, on or off), so the order of the run calls within a test matters.
 */
#include "effects/EffectProcessor.h"
#include "effects/EffectRecords.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace brenvo;

namespace
{
// A stand-in effect whose wet signal is its input times wetGain, and which records what the
// runner does to it. It never allocates, so it can run inside the allocation check.
class ProbeFx final : public EffectProcessor
{
public:
    explicit ProbeFx (int effectType, bool selfMixing = false) : EffectProcessor (effectType), selfMix (selfMixing) {}

    bool mixesItself() const override { return selfMix; }

    void prepare (double rate, int maximumBlockSize) override
    {
        ++prepares;
        preparedAt = rate;
        preparedBlock = maximumBlockSize;
        // The index wraps at 64 so that long runs stay inside the array, while numEvents keeps
        // counting. The allocation test depends on it: 44 enabled calls of three chunks each log
        // far more than 64 events.
        eventLog[numEvents++ % 64] = 'p';
    }

    void reset() override
    {
        ++resets;
        eventLog[numEvents++ % 64] = 'r';
    }

    void process (float* left, float* right, int numSamples, const float* params) override
    {
        eventLog[numEvents++ % 64] = 'x';
        // Sizes past the sixteenth chunk are dropped, but numChunks still counts them, which is
        // why chunks() clamps its range to 16.
        if (numChunks < 16)
            chunkSizes[numChunks] = numSamples;
        ++numChunks;
        // The inputs are noted before the gain is applied, so they show what the runner handed
        // over after its own cleaning. Reading index 0 needs a chunk of at least one sample.
        firstLeftIn = left[0];
        firstRightIn = right[0];
        mixSeen = mix;
        param3Seen = params[3];

        for (int i = 0; i < numSamples; ++i)
        {
            left[i] *= wetGain;
            right[i] *= wetGain;
        }

        // Works once: the flag is cleared here, so the following chunk comes out intact. Only the
        // right channel gets the NaN, at index 256 for a full 512-sample chunk.
        if (breakNextOutput)
        {
            right[numSamples / 2] = std::numeric_limits<float>::quiet_NaN();
            breakNextOutput = false;
        }
    }

    std::vector<int> chunks() const { return { chunkSizes, chunkSizes + std::min (numChunks, 16) }; }
    // The text is in call order only up to 64 events; after that, newer letters have overwritten
    // the oldest ones.
    std::string events() const { return std::string (eventLog, (size_t) std::min (numEvents, 64)); }

    bool selfMix;
    float wetGain = 1.0f;
    bool breakNextOutput = false;
    int prepares = 0, resets = 0, preparedBlock = 0;
    double preparedAt = 0.0;
    int chunkSizes[16] {};
    int numChunks = 0;
    char eventLog[64] {};
    int numEvents = 0;
    // The -1 start values lie outside the 0 to 1 range of strengths and parameters, so a value
    // that was never passed cannot look like a real one.
    float firstLeftIn = 0.0f, firstRightIn = 0.0f, mixSeen = -1.0f, param3Seen = -1.0f;
};

// Both channels must have the same length, because size() looks at the left one and that count is
// used for the two pointers.
struct Stereo
{
    explicit Stereo (int n, float value = 1.0f) : left ((size_t) n, value), right ((size_t) n, value) {}
    Stereo (const std::vector<float>& l, const std::vector<float>& r) : left (l), right (r) {}

    int size() const { return (int) left.size(); }
    std::vector<float> left, right;
};

// Processing happens in place: after the call the buffers hold the output, so a test that needs
// the input must keep its own copy.
void run (EffectProcessor& fx, Stereo& audio, const EffectParams& params, double rate = 48000.0)
{
    fx.runBlock (audio.left.data(), audio.right.data(), audio.size(), params, rate);
}

// Exactly 0 dB (the default 0.6667 is 0.0012 dB), so expected values need no gain factor.
struct UnityParams : EffectParams
{
    // Level maps to decibels as 36 * level - 24, so 24/36 gives 0 dB.
    UnityParams() { level = 24.0f / 36.0f; }
};

constexpr int eqType = EffectType::eq, reverbType = EffectType::reverb, tuneType = EffectType::tune;
} // namespace

// The warm-up leaves the mix at strength 1. Dropping to 0 then ramps over the first chunk: sample
// 0 is 1/512, sample 511 is 1, and the two later chunks, 512 and 176 samples, stay at 1.
TEST (EffectRunner, LongBlockRunsInChunksAndOnlyTheFirstRamps)
{
    ProbeFx fx (eqType);
    fx.wetGain = 0.0f; // wet is silence, so the output shows the dry share (1 - m)
    UnityParams params;
    params.params[3] = 0.25f;

    Stereo warmUp (512);
    run (fx, warmUp, params);

    params.strength = 0.0f;
    // Forgets the warm-up's single chunk, which would otherwise head the list compared below.
    fx.numChunks = 0;
    Stereo audio (1200);
    run (fx, audio, params);

    EXPECT_EQ (fx.chunks(), (std::vector<int> { 512, 512, 176 }));
    EXPECT_FLOAT_EQ (fx.param3Seen, 0.25f);

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (audio.left[(size_t) i], (float) (i + 1) / 512.0f, 1.0e-6f) << "sample " << i;
    for (int i = 512; i < 1200; ++i)
        ASSERT_EQ (audio.left[(size_t) i], 1.0f) << "sample " << i;
    EXPECT_EQ (audio.left, audio.right);
}

TEST (EffectRunner, StrengthChangeCrossfadesLinearlyFromWetToDry)
{
    ProbeFx fx (eqType);
    fx.wetGain = -1.0f; // wet = -dry: out = (1 - 2m) * dry
    UnityParams params;
    const auto input = test::sine (440.0, 48000.0, 1024, 0.8f);

    Stereo first ({ input.begin(), input.begin() + 512 }, { input.begin(), input.begin() + 512 });
    run (fx, first, params);
    EXPECT_FLOAT_EQ (first.left[100], -input[100]); // strength 1: fully wet

    params.strength = 0.0f;
    Stereo second ({ input.begin() + 512, input.end() }, { input.begin() + 512, input.end() });
    run (fx, second, params);

    for (int i = 0; i < 512; ++i)
    {
        // The ramp moves before it is applied, so sample 0 is already one step along: its factor
        // is 1 - 2 * 511/512 = -510/512. At i = 255, m is 0.5 and the output crosses zero.
        const float m = 1.0f - (float) (i + 1) / 512.0f;
        ASSERT_NEAR (second.left[(size_t) i], (1.0f - 2.0f * m) * input[(size_t) (512 + i)], 1.0e-6f) << "sample " << i;
    }
    // first sample uses m = 511/512, last one is the dry input itself
    EXPECT_NEAR (second.left[0], (1.0f - 2.0f * 511.0f / 512.0f) * input[512], 1.0e-7f);
    EXPECT_EQ (second.left[511], input[1023]);
}

TEST (EffectRunner, LevelSetsOutputGainAndSilencesAtTheBottom)
{
    const auto input = test::sine (1000.0, 48000.0, 4800, 0.5f);
    const double inputRms = test::rmsOf (input.data(), (int) input.size());

    {
        ProbeFx fx (eqType);
        EffectParams params;
        Stereo audio (input, input);
        run (fx, audio, params);
        EXPECT_NEAR (test::toDb (test::rmsOf (audio.left.data(), audio.size()) / inputRms), 0.0, 0.01) << "level 0.6667";
    }

    struct Case
    {
        const char* what;
        int type;
        bool selfMixing;
        bool expectDry;
    };
    const Case cases[] = {
        { "ordinary", eqType, false, false },
        { "self-mixing", tuneType, true, false },
        { "send-style", reverbType, false, true },
    };

    for (const auto& c : cases)
    {
        // Silence includes the threshold itself. By the plain formula 0.004 would be -23.856 dB,
        // clearly audible, yet the peak has to be exactly 0.
        for (float level : { 0.004f, 0.0f })
        {
            ProbeFx fx (c.type, c.selfMixing);
            UnityParams params;
            params.level = level;
            Stereo audio (input, input);
            run (fx, audio, params);

            // Level acts on the wet part alone for a send-style effect, so its dry signal survives
            // bit for bit where the other two kinds fall silent.
            if (c.expectDry)
                EXPECT_EQ (audio.left, input) << c.what << " at level " << level;
            else
                EXPECT_EQ (test::peakOf (audio.left.data(), audio.size()), 0.0f) << c.what << " at level " << level;
        }
    }
}

TEST (EffectRunner, SendStyleAddsWetToUntouchedDry)
{
    const auto input = test::sine (300.0, 44100.0, 1000, 0.5f);

    ProbeFx fx (reverbType);
    fx.wetGain = 0.5f;
    UnityParams params;
    params.strength = 0.0f;
    Stereo audio (input, input);
    run (fx, audio, params, 44100.0);
    EXPECT_EQ (audio.left, input); // strength 0: exactly the dry signal

    ProbeFx full (reverbType);
    full.wetGain = 0.5f;
    UnityParams fullParams;
    fullParams.level = 1.0f; // +12 dB on the wet part only
    Stereo loud (input, input);
    run (full, loud, fullParams, 44100.0);
    // 12 dB is a factor of about 3.981, so the wet part is 1.99 times the input and the sum 2.99
    // times. Applying the level to the dry part too would give 5.97.
    const float wetGainAtPlus12 = 0.5f * std::pow (10.0f, 12.0f / 20.0f);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (loud.left[i], input[i] * (1.0f + wetGainAtPlus12), 1.0e-5f);
}

// The strength is handed to the effect through mix instead of being applied by the runner.
// Expected output is 0.25 * 1.9955 = 0.499; a second crossfade by the runner at 0.3 would give
// about 0.325.
TEST (EffectRunner, SelfMixingEffectGetsStrengthAndOnlyTheLevel)
{
    ProbeFx fx (tuneType, true);
    EffectParams params;
    params.strength = 0.3f;
    params.level = 0.6667f + 6.0f / 36.0f; // +6 dB
    Stereo audio (256, 0.25f);
    run (fx, audio, params);

    EXPECT_FLOAT_EQ (fx.mixSeen, 0.3f);
    EXPECT_NEAR (audio.left[10], 0.25f * std::pow (10.0f, 6.0012f / 20.0f), 1.0e-5f); // no dry added
}

TEST (EffectRunner, BrokenSamplesAreReplacedAndBrokenOutputResets)
{
    {
        ProbeFx fx (eqType);
        UnityParams params;
        Stereo audio (64, 0.1f);
        // A finite value can count as broken too: 20000 is replaced by 0 just like NaN and
        // infinity, while the neighbouring samples keep their value.
        audio.left[0] = 20000.0f;
        audio.right[0] = std::numeric_limits<float>::quiet_NaN();
        audio.left[5] = -std::numeric_limits<float>::infinity();
        run (fx, audio, params);
        EXPECT_EQ (fx.firstLeftIn, 0.0f);
        EXPECT_EQ (fx.firstRightIn, 0.0f);
        EXPECT_EQ (audio.left[5], 0.0f);
        EXPECT_NEAR (audio.left[6], 0.1f, 1.0e-4f);
    }
    {
        // The dry path of a send-style effect is cleaned as well.
        ProbeFx fx (reverbType);
        fx.wetGain = 0.0f;
        UnityParams params;
        Stereo audio (64, 0.1f);
        audio.left[0] = 20000.0f;
        audio.right[1] = std::numeric_limits<float>::quiet_NaN();
        run (fx, audio, params);
        EXPECT_EQ (audio.left[0], 0.0f);
        EXPECT_EQ (audio.right[1], 0.0f);
        EXPECT_EQ (audio.left[1], 0.1f);
    }

    const auto input = test::sine (500.0, 48000.0, 700, 0.5f);
    for (int type : { eqType, reverbType })
    {
        ProbeFx fx (type);
        UnityParams params;
        params.strength = 1.0f;
        Stereo audio (input, input);
        // The 700 samples split into 512 and 188, so the one-shot flag spoils the first chunk and
        // leaves the second to show recovery.
        fx.breakNextOutput = true;
        const int resetsBefore = 1; // the one of the first preparation
        run (fx, audio, params);

        EXPECT_EQ (fx.resets, resetsBefore + 1) << "type " << type;
        // The left channel is checked although the NaN was in the right one: one bad sample
        // discards the wet signal of both channels for that chunk.
        const std::vector<float> firstChunk (audio.left.begin(), audio.left.begin() + 512);
        if (type == reverbType)
            EXPECT_EQ (firstChunk, std::vector<float> (input.begin(), input.begin() + 512)) << "send-style keeps its dry";
        else
            EXPECT_EQ (test::peakOf (firstChunk.data(), 512), 0.0f) << "ordinary effect at strength 1 goes silent";
        EXPECT_FALSE (std::isnan (audio.right[256]));

        // only the broken chunk is lost
        const float secondChunkExpected = type == reverbType ? 2.0f * input[600] : input[600];
        EXPECT_NEAR (audio.left[600], secondChunkExpected, 1.0e-6f);
    }
}

TEST (EffectRunner, BypassPassesBitForBitAndResetsOnceWhenSwitchedOff)
{
    ProbeFx fx (reverbType);
    UnityParams params;
    params.on = false;

    const auto noise = test::whiteNoise (1000, 0.9f);
    Stereo audio (noise, noise);
    audio.left[3] = std::numeric_limits<float>::quiet_NaN(); // not even sanitised
    run (fx, audio, params);
    // Compares from sample 4 on, past the NaN planted at index 3.
    EXPECT_EQ (std::memcmp (audio.left.data() + 4, noise.data() + 4, (noise.size() - 4) * sizeof (float)), 0);
    EXPECT_TRUE (std::isnan (audio.left[3]));
    EXPECT_EQ (fx.prepares, 0) << "a bypassed call never prepares";
    EXPECT_EQ (fx.resets, 0) << "nothing to reset before the first preparation";

    params.on = true;
    Stereo on (256);
    run (fx, on, params);
    EXPECT_EQ (fx.events(), "prx");

    params.on = false;
    for (int i = 0; i < 3; ++i)
    {
        Stereo off (noise, noise);
        run (fx, off, params);
        EXPECT_EQ (off.left, noise);
    }
    EXPECT_EQ (fx.events(), "prxr") << "one reset at the moment of switching off";

    // Back on: no new preparation, the ramps resume from the last enabled values.
    params.on = true;
    // The ramp starts from strength 1, the value of the last enabled call, and ends at 0. With dry
    // and wet both 1, the output runs from 1 + 511/512 down to 1.
    params.strength = 0.0f;
    fx.wetGain = 1.0f;
    Stereo back (512, 1.0f);
    run (fx, back, params);
    EXPECT_EQ (fx.events(), "prxrx");
    EXPECT_NEAR (back.left[0], 1.0f + 511.0f / 512.0f, 1.0e-6f);
    EXPECT_EQ (back.left[511], 1.0f);
}

// With a silent wet signal, a ramp from strength 1 would begin near 0. Getting exactly 1 at the
// first sample shows that preparation jumps straight to the new strength.
TEST (EffectRunner, RateChangePreparesAgainWithoutRamp)
{
    ProbeFx fx (eqType);
    fx.wetGain = 0.0f;
    UnityParams params;

    Stereo a (100);
    run (fx, a, params, 44100.0);
    EXPECT_EQ (fx.preparedAt, 44100.0);

    params.strength = 0.0f; // would ramp from wet to dry at the same rate
    Stereo b (100);
    run (fx, b, params, 48000.0);

    EXPECT_EQ (fx.prepares, 2);
    EXPECT_EQ (fx.preparedAt, 48000.0);
    // Preparation uses the largest chunk size, not the 100 samples of the call, so longer blocks
    // can follow without preparing again.
    EXPECT_EQ (fx.preparedBlock, EffectProcessor::maxChunk);
    EXPECT_EQ (fx.events(), "prxprx") << "prepared and reset before processing";
    EXPECT_EQ (fx.dryLeft.size(), (size_t) EffectProcessor::maxChunk);
    EXPECT_EQ (b.left[0], 1.0f) << "no ramp after re-preparation";

    // Same rate again: nothing new.
    Stereo c (100);
    run (fx, c, params, 48000.0);
    EXPECT_EQ (fx.prepares, 2);
}

// The silent wet signal would turn 0.5 into 0 if processing ran, so the unchanged sample shows
// that the call returned early.
TEST (EffectRunner, InvalidRateLeavesAudioUntouchedAndNeverPrepares)
{
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        ProbeFx fx (eqType);
        fx.wetGain = 0.0f;
        UnityParams params;
        Stereo audio (64, 0.5f);
        run (fx, audio, params, rate);
        EXPECT_EQ (fx.prepares, 0) << rate;
        EXPECT_EQ (fx.numChunks, 0) << rate;
        EXPECT_EQ (audio.left[10], 0.5f) << rate;
    }
}

TEST (EffectRunner, ZeroSamplesStillPreparesResetsAndSetsTheRamps)
{
    ProbeFx fx (eqType);
    fx.wetGain = 0.0f;
    UnityParams params;
    params.strength = 0.0f;
    fx.resetRequested = true;

    Stereo none (0);
    run (fx, none, params);
    EXPECT_EQ (fx.prepares, 1);
    EXPECT_EQ (fx.events(), "prr") << "preparation's reset, then the requested one";
    EXPECT_FALSE (fx.resetRequested.load());

    // The ramp starts from the zero-sample call's strength 0, not from the next call's.
    params.strength = 1.0f;
    Stereo audio (512);
    run (fx, audio, params);
    EXPECT_NEAR (audio.left[0], 511.0f / 512.0f, 1.0e-6f);
    EXPECT_EQ (audio.left[511], 0.0f);
}

TEST (EffectRunner, ResetRequestIsHonouredOnceAndWaitsWhileOff)
{
    ProbeFx fx (eqType);
    UnityParams params;
    Stereo audio (32);

    run (fx, audio, params);
    fx.resetRequested = true;
    run (fx, audio, params);
    run (fx, audio, params);
    EXPECT_EQ (fx.events(), "prxrxx");

    params.on = false;
    run (fx, audio, params); // the switch-off reset
    fx.resetRequested = true;
    run (fx, audio, params);
    EXPECT_TRUE (fx.resetRequested.load()) << "pending while off";

    params.on = true;
    run (fx, audio, params);
    // After "prxrxx" come r for switching off, then, once on again, r for the request that was
    // held back, and x. The two resets are separate and do not merge.
    EXPECT_EQ (fx.events(), "prxrxxrrx");
    EXPECT_FALSE (fx.resetRequested.load());
}

TEST (EffectRunner, AllocatesNothingOncePrepared)
{
    ProbeFx fx (reverbType);
    UnityParams params;
    Stereo audio (1500, 0.2f);
    run (fx, audio, params, 44100.0);

    test::AllocationCounter counter;
    // The different periods mix the cases. Call 0 covers switching off, and calls 11, 22, 33 and
    // 44 are enabled ones with broken output, so the recovery path is measured as well.
    for (int i = 0; i < 50; ++i)
    {
        params.strength = (float) (i % 7) / 7.0f;
        params.level = (float) (i % 5) / 4.0f;
        params.on = (i % 9) != 0;
        fx.breakNextOutput = (i % 11) == 0;
        fx.resetRequested = (i % 3) == 0;
        run (fx, audio, params, 44100.0);
    }
    EXPECT_EQ (counter.count(), 0);

    // A deliberate allocation inside the counter's lifetime, without which a dead counter would
    // pass the zero check above.
    std::vector<int> proveTheCounterCounts (3);
    EXPECT_GE (counter.count(), 1);
}
