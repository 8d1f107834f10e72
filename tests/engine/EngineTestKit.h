#pragma once

// A project and an engine driven like a device: synthetic buffers through the real callback.

#include "effects/EffectProcessor.h"
#include "effects/EffectRecords.h"
#include "engine/AudioEngine.h"
#include "project/Project.h"
#include "project/Source.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// The Linux message loop's single step; JUCE's modal loops are compiled out in this program.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace enginetest
{
constexpr double kRate = 48000.0;

// Polls until the condition holds (what an audio device, a worker or a driver does); false after
// timeoutMs, which is generous since a busy machine runs them late.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

// Runs posted messages until the condition holds or the time is up: what the framework hands to
// the message thread (a JACK device learns of its connections there).
inline bool pumpUntil (const std::function<bool()>& done, int ms = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

inline std::shared_ptr<brenvo::Source> makeSource (const std::vector<float>& left, const std::vector<float>& right = {},
                                                   double rate = kRate)
{
    auto s = std::make_shared<brenvo::Source>();
    s->sampleRate = rate;
    s->buffer.setSize (right.empty() ? 1 : 2, (int) left.size());
    s->buffer.copyFrom (0, 0, left.data(), (int) left.size());
    if (! right.empty())
        s->buffer.copyFrom (1, 0, right.data(), (int) right.size());
    s->peaks = brenvo::computePeaks (s->buffer);
    return s;
}

inline std::shared_ptr<brenvo::Source> constantSource (float value, double seconds, double rate = kRate)
{
    return makeSource (std::vector<float> ((size_t) std::ceil (seconds * rate) + 2, value), {}, rate);
}

inline brenvo::Clip audioClip (std::shared_ptr<brenvo::Source> source, double start, double length, double offset = 0.0)
{
    brenvo::Clip c;
    c.source = std::move (source);
    c.start = start;
    c.length = length;
    c.offset = offset;
    return c;
}

// Passes audio untouched; reports a latency when asked. Type eq so runBlock mixes it as an insert.
class PassFx : public brenvo::EffectProcessor
{
public:
    explicit PassFx (int latency = 0, bool tail = false) : EffectProcessor (brenvo::EffectType::eq), latency_ (latency), tail_ (tail) {}
    bool hasTail() const override { return tail_; }
    int latencySamples() const override { return latency_; }
    void prepare (double, int) override {}
    void reset() override { ++resets; }
    void process (float*, float*, int, const float*) override {}
    int resets = 0;

private:
    int latency_;
    bool tail_;
};

inline brenvo::Effect effectSlot (int id, std::shared_ptr<brenvo::EffectProcessor> processor, int type = brenvo::EffectType::eq)
{
    brenvo::Effect e;
    e.id = id;
    e.type = type;
    e.params = std::make_shared<brenvo::EffectParams>();
    e.processor = std::move (processor);
    return e;
}

// An engine on a project without tracks, master at unity with the limiter off, at 48 kHz.
struct Rig
{
    brenvo::Project project;
    AudioEngine engine { project };

    Rig()
    {
        project.tracks.clear();
        project.masterLimiter.store (false);
        engine.sampleRate.store (kRate);
    }

    brenvo::Track& addAudioTrack (float volume = 1.0f)
    {
        project.tracks.push_back (project.createTrack ((int) project.tracks.size() + 1));
        project.tracks.back().volume = volume;
        return project.tracks.back();
    }

    brenvo::Track& addMidiTrack (int instrumentType = 0, float volume = 1.0f)
    {
        project.tracks.push_back (project.createMidiTrack ((int) project.tracks.size() + 1, instrumentType));
        project.tracks.back().volume = volume;
        return project.tracks.back();
    }

    // Runs the device callback over `samples` samples in blocks of `block`, collecting the outputs.
    juce::AudioBuffer<float> run (int samples, int block = 512, int numOutputs = 2,
                                  const juce::AudioBuffer<float>* input = nullptr)
    {
        juce::AudioBuffer<float> out (numOutputs, samples);
        out.clear();
        std::vector<float*> outPtrs ((size_t) numOutputs);
        std::vector<const float*> inPtrs (input != nullptr ? (size_t) input->getNumChannels() : 0);

        for (int done = 0; done < samples; done += block)
        {
            const int n = std::min (block, samples - done);
            for (int ch = 0; ch < numOutputs; ++ch)
                outPtrs[(size_t) ch] = out.getWritePointer (ch, done);
            for (size_t ch = 0; ch < inPtrs.size(); ++ch)
                inPtrs[ch] = input->getReadPointer ((int) ch, done);
            engine.audioDeviceIOCallbackWithContext (inPtrs.data(), (int) inPtrs.size(), outPtrs.data(), numOutputs, n, {});
        }
        return out;
    }

    // Plays from `from` seconds (no transport checks) and renders `seconds`.
    juce::AudioBuffer<float> playFrom (double from, double seconds, int block = 512)
    {
        engine.position.store (from);
        engine.transportJumped.store (true);
        engine.playing.store (true);
        return run ((int) std::lround (seconds * kRate), block);
    }
};

inline int firstAbove (const float* data, int n, float threshold, int from = 0)
{
    for (int i = from; i < n; ++i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

inline int lastAbove (const float* data, int n, float threshold)
{
    for (int i = n - 1; i >= 0; --i)
        if (std::abs (data[i]) > threshold)
            return i;
    return -1;
}

inline double rmsBetween (const juce::AudioBuffer<float>& b, int channel, double from, double to)
{
    const int a = (int) (from * kRate), z = (int) (to * kRate);
    double sum = 0.0;
    for (int i = a; i < z; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return std::sqrt (sum / std::max (1, z - a));
}
} // namespace enginetest
