#include "PluginHostFixture.h"

#include "effects/EffectJson.h"
#include "effects/EffectRecords.h"
#include "support/Signals.h"

#include <thread>

namespace brenvo::test
{
namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

Stereo twoTones (int samples)
{
    return { sine (440.0, 44100.0, samples, 0.5f), sine (1000.0, 44100.0, samples, 0.25f) };
}

void expectScaled (const std::vector<float>& out, const std::vector<float>& in, float gain)
{
    ASSERT_EQ (out.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i] * gain, 1.0e-6f) << "sample " << i;
}
} // namespace

TEST_F (PluginHostTest, ChannelLayoutsReachBothSides)
{
    scanTestPlugins();

    struct Case
    {
        const char* name;
        bool monoOutput;
    };
    // Gain: stereo. Mono: one channel, heard on both sides. Quad: its channels 2 and 3 feed
    // channel 0 and would show up there unless they start silent; what it writes to them is
    // dropped.
    for (const Case c : { Case { "Brenvo Test Gain", false }, Case { "Brenvo Test Mono", true }, Case { "Brenvo Test Quad", false } })
    {
        SCOPED_TRACE (c.name);
        const auto fx = makeKnownPluginEffect (c.name);
        ASSERT_NE (fx, nullptr);
        EXPECT_TRUE (fx->isPrepared());
        EXPECT_EQ (fx->getPreparedRate(), 44100.0);

        const auto in = twoTones (512);
        for (int block = 0; block < 2; ++block)
        {
            auto out = in;
            fx->process (out.left.data(), out.right.data(), 512, nullptr);
            expectScaled (out.left, in.left, 0.5f);
            expectScaled (out.right, c.monoOutput ? in.left : in.right, 0.5f);
        }
    }
}

TEST_F (PluginHostTest, BusyLockAndPendingRatePassTheAudioUntilServiced)
{
    scanTestPlugins ({ "BrenvoTestGain" });
    const auto fx = makeKnownPluginEffect ("Brenvo Test Gain");
    ASSERT_NE (fx, nullptr);
    const auto in = twoTones (256);

    // The message thread holds the lock (say, preparing): this block passes dry.
    {
        std::atomic<bool> held { false }, release { false };
        std::thread holder ([&] {
            ScopedLock guard (fx->getLock());
            held = true;
            while (! release)
                std::this_thread::yield();
        });
        while (! held)
            std::this_thread::yield();
        auto out = in;
        fx->process (out.left.data(), out.right.data(), 256, nullptr);
        release = true;
        holder.join();
        expectScaled (out.left, in.left, 1.0f);
        expectScaled (out.right, in.right, 1.0f);
    }

    // A new device rate: dry until the timer's service prepares the plug-in at that rate.
    fx->prepare (48000.0, 512);
    auto out = in;
    fx->process (out.left.data(), out.right.data(), 256, nullptr);
    expectScaled (out.left, in.left, 1.0f);

    servicePluginEffects();
    EXPECT_EQ (fx->getPreparedRate(), 48000.0);
    EXPECT_EQ (fx->getInstance()->getSampleRate(), 48000.0);
    out = in;
    fx->process (out.left.data(), out.right.data(), 256, nullptr);
    expectScaled (out.left, in.left, 0.5f);

    // Through the block runner: the first call after a rate change only requests it.
    EffectParams params;
    auto viaRunner = in;
    fx->runBlock (viaRunner.left.data(), viaRunner.right.data(), 256, params, 44100.0);
    EXPECT_EQ (fx->getPreparedRate(), 48000.0);
    servicePluginEffects();
    EXPECT_EQ (fx->getPreparedRate(), 44100.0);
}

namespace
{
// An instance that does nothing; the tests' instances override only what they record.
struct InertInstance : juce::AudioPluginInstance
{
    explicit InertInstance (const juce::String& n) : name (n) {}

    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = name; }
    const juce::String getName() const override { return name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    const juce::String name;
};

// Records on which threads the host releases and deletes an instance.
struct ThreadRecordingInstance final : InertInstance
{
    static inline std::atomic<int> releasedOnMessageThread { 0 }, releasedElsewhere { 0 };
    static inline std::atomic<int> deletedOnMessageThread { 0 }, deletedElsewhere { 0 };

    ThreadRecordingInstance() : InertInstance ("Recorder") {}
    ~ThreadRecordingInstance() override { (onMessageThread() ? deletedOnMessageThread : deletedElsewhere)++; }
    static bool onMessageThread() { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }

    void releaseResources() override { (onMessageThread() ? releasedOnMessageThread : releasedElsewhere)++; }
};
} // namespace

TEST_F (PluginHostTest, LastReferenceDroppedElsewhereReleasesOnTheMessageThread)
{
    juce::PluginDescription description;
    description.pluginFormatName = "VST3";
    auto fx = std::make_shared<PluginEffect> (std::make_unique<ThreadRecordingInstance>(), description);
    fx->prepareInstance (44100.0);
    addLivePluginEffect (fx);

    std::thread audio ([moved = std::move (fx)]() mutable { moved.reset(); });
    audio.join();
    EXPECT_EQ (ThreadRecordingInstance::releasedElsewhere.load() + ThreadRecordingInstance::deletedElsewhere.load(), 0);
    EXPECT_EQ (ThreadRecordingInstance::deletedOnMessageThread.load(), 0);

    pumpPluginMessages (20);
    EXPECT_EQ (ThreadRecordingInstance::releasedOnMessageThread.load(), 1);
    EXPECT_EQ (ThreadRecordingInstance::deletedOnMessageThread.load(), 1);
    EXPECT_EQ (ThreadRecordingInstance::releasedElsewhere.load() + ThreadRecordingInstance::deletedElsewhere.load(), 0);

    // The expired entry leaves the live list at the next service.
    servicePluginEffects();
    ScopedLock guard (livePluginEffectsLock());
    for (const auto& entry : livePluginEffects())
        EXPECT_FALSE (entry.expired());
}

namespace
{
// Counts resets; nothing else.
struct ResetCountingInstance final : InertInstance
{
    ResetCountingInstance() : InertInstance ("Resets") {}

    int resets = 0;
    void reset() override { ++resets; }
};
} // namespace

// The audio thread only asks; the plug-in is reset at the next timer service, once, and only
// after it was prepared.
TEST_F (PluginHostTest, ResetRequestsReachThePluginAtTheNextService)
{
    auto owned = std::make_unique<ResetCountingInstance>();
    auto* instance = owned.get();
    auto fx = std::make_shared<PluginEffect> (std::move (owned), juce::PluginDescription());
    addLivePluginEffect (fx);

    fx->reset();
    servicePluginEffects();
    EXPECT_EQ (instance->resets, 0);

    fx->prepareInstance (44100.0);
    fx->reset();
    fx->reset();
    EXPECT_EQ (instance->resets, 0);
    servicePluginEffects();
    EXPECT_EQ (instance->resets, 1);
    servicePluginEffects();
    EXPECT_EQ (instance->resets, 1);
}
} // namespace brenvo::test
