#pragma once

#include "tune/notes/SungFixture.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace brenvo::test
{
// Runs the message loop until the condition holds or the time is up.
template <typename Condition>
bool pumpUntil (Condition done, int ms = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// The sung fixture as a stereo excerpt, the right channel quieter.
inline std::shared_ptr<juce::AudioBuffer<float>> sungExcerpt (double seconds)
{
    const auto sung = brenvo::notes::fixture::sing (44100.0, seconds);
    auto b = std::make_shared<juce::AudioBuffer<float>> (2, (int) sung.samples.size());
    for (int i = 0; i < b->getNumSamples(); ++i)
    {
        b->setSample (0, i, sung.samples[(size_t) i]);
        b->setSample (1, i, 0.5f * sung.samples[(size_t) i]);
    }
    return b;
}
} // namespace brenvo::test
