/*
 * Runs a hosted plug-in inside an effect chain by splitting the work between two threads. The
 * audio side stores the wanted rate and reset requests in atomics, and processes only when it gets
 * the lock at once and the instance is prepared at that rate. The timer side walks a list of weak
 * references and carries the requests out under the same lock. Until that has happened, the audio
 * passes through unchanged.
 */
#include "effects/plugins/PluginEffect.h"

#include <algorithm>

namespace brenvo
{
PluginEffect::PluginEffect (std::unique_ptr<juce::AudioPluginInstance> pluginInstance,
                            const juce::PluginDescription& pluginDescription)
    : EffectProcessor (EffectType::plugin), instance (std::move (pluginInstance)), description (pluginDescription)
{
}

PluginEffect::~PluginEffect()
{
    // The last owner may be the audio thread or any other; a plug-in is released and deleted
    // on the message thread, which is the only thread its host code expects there.
    std::shared_ptr<juce::AudioPluginInstance> holder (instance.release());
    if (holder == nullptr)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager, on the message thread itself, or when the message cannot be
    // posted, the release happens right here instead.
    if (mm != nullptr && ! mm->isThisTheMessageThread())
        if (juce::MessageManager::callAsync ([holder] { holder->releaseResources(); }))
            return;

    holder->releaseResources();
}

juce::MemoryBlock PluginEffect::getState() const
{
    juce::MemoryBlock state;
    if (instance != nullptr)
        instance->getStateInformation (state);
    return state;
}

// The block size is ignored, because the instance is always prepared for maxChunk samples.
void PluginEffect::prepare (double sampleRate, int)
{
    requestedRate.store (sampleRate);
}

void PluginEffect::reset()
{
    pendingReset.store (true);
}

// Works in place, so each early return leaves the input as the output. The lock is only tried:
// waiting here for a preparation would stall the audio.
void PluginEffect::process (float* left, float* right, int numSamples, const float*)
{
    ScopedTryLock guard (lock);
    if (! guard.isLocked() || instance == nullptr || ! prepared)
        return;

    const double wanted = requestedRate.load();
    // The instance is still set up for the old rate; service() will prepare it again. The prepared
    // rate is written under the lock held here.
    if (wanted > 0.0 && wanted != instancePreparedRate)
        return;

    // The instance was promised no more than the work buffer holds. Samples past that length stay
    // as they came in.
    numSamples = std::min (numSamples, work.getNumSamples());
    if (numSamples <= 0)
        return;

    // Channels beyond the first two, such as a side-chain input, would otherwise carry the
    // plug-in's previous output back in as input.
    work.clear();
    work.copyFrom (0, 0, left, numSamples);
    work.copyFrom (1, 0, right, numSamples);

    // Refers to the work buffer without copying, so the plug-in sees exactly numSamples samples.
    juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), work.getNumChannels(), numSamples);
    midi.clear();
    instance->processBlock (view, midi);

    juce::FloatVectorOperations::copy (left, work.getReadPointer (0), numSamples);
    // A mono plug-in fills only channel 0, which then feeds both sides.
    const int rightSource = instance->getTotalNumOutputChannels() == 1 ? 0 : 1;
    juce::FloatVectorOperations::copy (right, work.getReadPointer (rightSource), numSamples);
}

void PluginEffect::prepareInstance (double sampleRate)
{
    if (instance == nullptr)
        return;

    ScopedLock guard (lock);

    // The bus layout below may only change while the instance is released.
    if (prepared)
        instance->releaseResources();

    const auto current = instance->getBusesLayout();
    auto stereo = current;
    if (! stereo.inputBuses.isEmpty())
        stereo.inputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (! stereo.outputBuses.isEmpty())
        stereo.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    // Only the first input and output bus are asked to be stereo. A plug-in that refuses keeps its
    // own layout, and process() copes with a mono output.
    if (stereo != current && instance->checkBusesLayoutSupported (stereo))
        instance->setBusesLayout (stereo);

    instance->setRateAndBufferSizeDetails (sampleRate, maxChunk);
    instance->prepareToPlay (sampleRate, maxChunk);

    // Read after the layout change, which can alter the totals. The same buffer carries input and
    // output, so it needs the larger count: 4 inputs and 2 outputs give 4 channels.
    const int channels = std::max ({ 2, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() });
    if (work.getNumChannels() != channels || work.getNumSamples() != maxChunk)
        work.setSize (channels, maxChunk);
    // Reserves the space here so that the audio thread need not allocate it.
    midi.ensureSize (256);

    prepared = true;
    instancePreparedRate = sampleRate;
}

// Preparation comes first, so a reset requested along with a new rate acts on the instance as it
// will run.
void PluginEffect::service()
{
    const double wanted = requestedRate.load();
    if (wanted > 0.0 && wanted != instancePreparedRate)
        prepareInstance (wanted);

    // The flag is taken before the reset, so a request made during it is kept for the next call. A
    // request that finds the instance unprepared is used up without effect.
    if (pendingReset.exchange (false))
    {
        ScopedLock guard (lock);
        if (prepared && instance != nullptr)
            instance->reset();
    }
}

std::vector<std::weak_ptr<PluginEffect>>& livePluginEffects()
{
    static std::vector<std::weak_ptr<PluginEffect>> effects;
    return effects;
}

ReentrantLock& livePluginEffectsLock()
{
    static ReentrantLock lock;
    return lock;
}

// Constructed during static initialisation, before any thread can reach the list.
[[maybe_unused]] static const bool liveListReady = (livePluginEffects(), livePluginEffectsLock(), true);

void addLivePluginEffect (const std::shared_ptr<PluginEffect>& effect)
{
    ScopedLock guard (livePluginEffectsLock());
    livePluginEffects().push_back (effect);
}

void servicePluginEffects()
{
    // Strong references keep the effects alive after the list lock is dropped. A slow preparation
    // then does not hold up a thread that is adding an effect.
    std::vector<std::shared_ptr<PluginEffect>> alive;
    {
        ScopedLock guard (livePluginEffectsLock());
        auto& list = livePluginEffects();
        for (auto it = list.begin(); it != list.end();)
        {
            if (auto effect = it->lock())
            {
                alive.push_back (std::move (effect));
                ++it;
            }
            else
            {
                it = list.erase (it);
            }
        }
    }

    for (auto& effect : alive)
        effect->service();
    // Effects whose last owner was this list end here, on the message thread.
}
} // namespace brenvo
