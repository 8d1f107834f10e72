#include "engine/AudioEngine.h"

#include <thread>

namespace
{
// Message thread only; the device thread merely tries the lock once.
void takeSpinLock (std::atomic<int>& lock)
{
    int expected = 0;
    for (int tries = 0; ! lock.compare_exchange_strong (expected, 1); ++tries)
    {
        expected = 0;
        if (tries >= 20)
            std::this_thread::yield();
    }
}
} // namespace

void AudioEngine::startPreview (std::shared_ptr<juce::AudioBuffer<float>> buffer, double rate, double startSeconds)
{
    // A buffer without a usable rate or channel cannot be played; it ends at once like an empty one.
    const bool playable = buffer != nullptr && buffer->getNumChannels() > 0 && rate > 0.0 && std::isfinite (rate);
    const double s = std::isfinite (startSeconds) ? std::max (startSeconds, 0.0) : 0.0;

    takeSpinLock (previewLock);
    previewBuffer.swap (buffer);
    previewRate = playable ? rate : 44100.0;
    previewReadPos = s * previewRate;
    previewPosition.exchange (s);
    previewActive.exchange (playable);
    previewLock.exchange (0);

    buffer.reset(); // the previous buffer is freed here, never on the device thread
}

void AudioEngine::stopPreview()
{
    std::shared_ptr<juce::AudioBuffer<float>> old;
    takeSpinLock (previewLock);
    previewActive.exchange (false);
    old.swap (previewBuffer);
    previewLock.exchange (0);
}

void AudioEngine::renderPreview (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    int expected = 0;
    if (! previewLock.compare_exchange_strong (expected, 1))
        return; // the message thread is swapping the buffer: one block of silence

    if (previewBuffer == nullptr || previewBuffer->getNumChannels() == 0)
    {
        previewActive.exchange (false);
        previewLock.exchange (0);
        return;
    }

    const auto& b = *previewBuffer;
    const auto length = (juce::int64) b.getNumSamples();
    const float* c0 = b.getReadPointer (0);
    const float* c1 = b.getNumChannels() > 1 ? b.getReadPointer (1) : c0;
    float* left = numOutputs >= 1 ? outputs[0] : nullptr;
    float* right = numOutputs >= 2 ? outputs[1] : nullptr;
    const double step = previewRate / std::max (sampleRate.load(), 8000.0);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto k = (juce::int64) previewReadPos;
        if (k + 1 >= length)
        {
            previewActive.exchange (false);
            break;
        }
        const float f = (float) (previewReadPos - (double) k);
        const float l = c0[k] + (c0[k + 1] - c0[k]) * f;
        const float r = c1[k] + (c1[k + 1] - c1[k]) * f;
        if (left != nullptr)
            left[i] = juce::jlimit (-1.0f, 1.0f, left[i] + l);
        if (right != nullptr)
            right[i] = juce::jlimit (-1.0f, 1.0f, right[i] + r);
        previewReadPos += step;
    }

    previewPosition.exchange (previewReadPos / previewRate);
    previewLock.exchange (0);
}
