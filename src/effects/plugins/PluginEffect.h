#pragma once

#include "effects/EffectProcessor.h"
#include "effects/EffectRecords.h"
#include "platform/Locks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brenvo
{
// A hosted VST3 plug-in in an effect chain (type plugin). The audio thread only tries the
// effect's own lock and lets the audio pass while it is busy or a preparation is pending;
// preparing, resetting, releasing and deleting the instance happen on the message thread.
class PluginEffect final : public EffectProcessor
{
public:
    PluginEffect (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::PluginDescription& description);
    ~PluginEffect() override;

    bool hasTail() const override { return true; }
    juce::MemoryBlock getState() const override;

    // Audio thread: these only note the request for the next service().
    void prepare (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void process (float* left, float* right, int numSamples, const float* params) override;

    // Message thread: prepares the instance at the rate with blocks of 512.
    void prepareInstance (double sampleRate);
    // Message thread: a pending preparation at a new rate, then a pending reset.
    void service();

    // Message thread: applies a ".vstpreset" file to the slot's plug-in, under the effect's lock
    // so the audio thread never processes a half-loaded state. False with a Czech error text
    // when the file cannot be read, the plug-in is no VST3, is not running or refuses the preset.
    // Files larger than maxPresetFileBytes (presets of sample-based plug-ins may carry their
    // samples, but nothing beyond this is a preset) count as unreadable.
    static constexpr juce::int64 maxPresetFileBytes = juce::int64 (64) << 20;
    static bool loadVstPreset (const Effect& slot, const juce::File& file, juce::String& error);
    static bool loadVstPreset (PluginEffect& effect, const juce::File& file, juce::String& error);

    juce::AudioPluginInstance* getInstance() const noexcept { return instance.get(); }
    const juce::PluginDescription& getDescription() const noexcept { return description; }
    bool isPrepared() const noexcept { return prepared; }
    double getPreparedRate() const noexcept { return instancePreparedRate; }
    // The effect's own lock; whoever changes the instance's state from outside takes it.
    ReentrantLock& getLock() noexcept { return lock; }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription description;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    bool prepared = false;
    double instancePreparedRate = 0.0;
    std::atomic<double> requestedRate { 0.0 };
    std::atomic<bool> pendingReset { false };
    ReentrantLock lock;

    JUCE_DECLARE_NON_COPYABLE (PluginEffect)
};

// Every plug-in effect built so far, without ownership; serviced by the main timer.
std::vector<std::weak_ptr<PluginEffect>>& livePluginEffects();
ReentrantLock& livePluginEffectsLock();
void addLivePluginEffect (const std::shared_ptr<PluginEffect>& effect);

// Message thread, every timer tick: services each live plug-in effect and forgets expired ones.
void servicePluginEffects();
} // namespace brenvo
