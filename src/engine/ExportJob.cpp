#include "engine/ExportJob.h"

#include "engine/AudioEngine.h"
#include "engine/ExportFile.h"
#include "engine/LoudnessMeter.h"
#include "engine/mp3/Mp3Encoder.h"
#include "platform/Denormals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

float blockPeak (const float* left, const float* right, int n, float peak) noexcept
{
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    return peak;
}

struct EncoderCloser
{
    void operator() (Mp3Encoder* encoder) const { Mp3Encoder::close (encoder); }
};
} // namespace

ExportJob::ExportJob (AudioEngine* engineToRender, juce::File targetFile, int format, bool normaliseLoudness, float loudnessTarget)
    : juce::Thread ("Brenvo export"),
      engine (engineToRender),
      target (std::move (targetFile)),
      formatIndex (format),
      normalise (normaliseLoudness),
      targetLufs (loudnessTarget)
{
}

ExportJob::~ExportJob()
{
    // Never kill the thread: it may hold the project lock inside the render. The render looks at
    // the exit request every block, so the wait is short.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void ExportJob::fail (const juce::String& text)
{
    {
        const juce::ScopedLock sl (errorLock);
        errorText = text;
    }
    failed.exchange (true);
}

juce::String ExportJob::getErrorText() const
{
    const juce::ScopedLock sl (errorLock);
    return errorText;
}

void ExportJob::run()
{
    // The loudness meter and the encoder filter the song's silent stretches too.
    const brenvo::platform::ScopedNoDenormals noDenormals;
    exportFile();
    finished.exchange (true);
}

void ExportJob::exportFile()
{
    if (engine == nullptr || formatIndex < 0 || formatIndex >= numExportFormats)
    {
        fail (cz ("Neznámý formát exportu."));
        return;
    }

    const int bitRate = exportFormats[formatIndex].bitRate;
    const bool mp3 = bitRate > 0;
    const double rate = exportSampleRate (engine->sampleRate.load(), bitRate);

    ExportFile file;
    if (! file.open (target))
    {
        fail (file.getError());
        return;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<Mp3Encoder, EncoderCloser> encoder;
    int frameLength = 0;
    if (mp3)
    {
        Mp3EncoderConfig config;
        Mp3Encoder::setDefaults (config);
        config.channels = 2;
        config.sampleRate = juce::roundToInt (rate);
        config.mode = 0;
        config.bitRate = bitRate;
        if (Mp3Encoder::checkConfig (config.sampleRate, config.bitRate) >= 0)
            encoder.reset (Mp3Encoder::create (config));
        if (encoder == nullptr)
        {
            fail (cz ("Kodér MP3 nepodporuje tohle nastavení."));
            return;
        }
        frameLength = Mp3Encoder::samplesPerPass (encoder.get());
    }
    else
    {
        juce::WavAudioFormat wav;
        auto stream = file.createForwardingStream();
        writer.reset (wav.createWriterFor (stream.get(), rate, juce::AudioChannelSet::stereo(), 24, {}, 0));
        if (writer == nullptr)
        {
            fail (cz ("Nepodařilo se připravit zápis WAV."));
            return;
        }
        stream.release(); // the writer owns it now
    }

    // Cancelled or empty: the temporary goes, an earlier file at the target stays.
    auto stopped = [this, &file, &writer]
    {
        writer.reset();
        file.discard();
        if (threadShouldExit())
            cancelled.exchange (true);
        else
            fail (cz ("Projekt je prázdný, není co exportovat."));
    };

    // Both passes render one and the same song: the gain is measured on what is then written.
    // Each pass holds the project lock anyway; held across the pause between them, no edit and
    // no live block gets in there either.
    brenvo::ScopedLongHold wholeSong (engine->project.lock);

    float gain = 1.0f;
    double progressOffset = 0.0, progressScale = 1.0;

    if (normalise)
    {
        LoudnessMeter meter;
        meter.prepare (rate);
        float analysisPeak = 0.0f;
        const bool measured = engine->renderOffline (rate, [&] (const float* left, const float* right, int n, double p)
        {
            if (threadShouldExit())
                return false;
            analysisPeak = blockPeak (left, right, n, analysisPeak);
            meter.process (left, right, n);
            progress.exchange (0.5 * p);
            return true;
        });
        if (! measured)
        {
            stopped();
            return;
        }

        measuredLufs.exchange (meter.integrated);
        const auto g = exportGain (meter.integrated, targetLufs, analysisPeak);
        gain = g.gain;
        appliedGainDb.exchange (g.gainDb);
        gainLimited.exchange (g.limited);
        progressOffset = 0.5;
        progressScale = 0.5;
    }

    std::vector<float> gainedLeft, gainedRight;
    gainedLeft.reserve (AudioEngine::chunkSize);
    gainedRight.reserve (AudioEngine::chunkSize);
    std::vector<int16_t> pending;
    size_t pendingStart = 0;
    if (mp3)
        pending.reserve ((size_t) (2 * frameLength + 2 * AudioEngine::chunkSize));
    float writePeak = 0.0f;
    bool writeFailed = false;

    auto encodeFrames = [&]
    {
        while (pending.size() - pendingStart >= (size_t) (2 * frameLength))
        {
            int bytes = 0;
            const auto* data = Mp3Encoder::encodeInterleaved (encoder.get(), pending.data() + pendingStart, &bytes);
            pendingStart += (size_t) (2 * frameLength);
            if (data == nullptr || bytes < 0)
                return false;
            if (bytes > 0 && ! file.write (data, (size_t) bytes))
                return false;
        }
        pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) pendingStart);
        pendingStart = 0;
        return true;
    };

    const bool written = engine->renderOffline (rate, [&] (const float* left, const float* right, int n, double p)
    {
        if (threadShouldExit())
            return false;
        if (gain != 1.0f)
        {
            gainedLeft.resize ((size_t) n);
            gainedRight.resize ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                gainedLeft[(size_t) i] = left[i] * gain;
                gainedRight[(size_t) i] = right[i] * gain;
            }
            left = gainedLeft.data();
            right = gainedRight.data();
        }
        writePeak = blockPeak (left, right, n, writePeak);

        if (mp3)
        {
            for (int i = 0; i < n; ++i)
            {
                pending.push_back ((int16_t) std::lrint (juce::jlimit (-1.0f, 1.0f, left[i]) * 32767.0f));
                pending.push_back ((int16_t) std::lrint (juce::jlimit (-1.0f, 1.0f, right[i]) * 32767.0f));
            }
            writeFailed = ! encodeFrames();
        }
        else
        {
            const float* channels[] = { left, right };
            writeFailed = ! writer->writeFromFloatArrays (channels, 2, n);
        }
        // A full disk stops the render at once; the rest could not be kept anyway.
        if (writeFailed || file.hasFailed())
            return false;

        progress.exchange (progressOffset + progressScale * p);
        peak.exchange (writePeak);
        return true;
    });
    wholeSong.release();

    if (written && mp3)
    {
        if (pending.size() > pendingStart)
        {
            pending.resize (pendingStart + (size_t) (2 * frameLength), 0);
            writeFailed = ! encodeFrames();
        }
        if (! writeFailed)
        {
            int bytes = 0;
            const auto* data = Mp3Encoder::flush (encoder.get(), &bytes);
            writeFailed = data == nullptr || bytes < 0 || (bytes > 0 && ! file.write (data, (size_t) bytes));
        }
    }
    juce::String encoderError;
    if (mp3 && writeFailed && ! file.hasFailed())
    {
        encoderError = Mp3Encoder::errorText (encoder.get());
        if (encoderError.isEmpty())
            encoderError = cz ("Kodér MP3 se zastavil uprostřed skladby.");
    }
    encoder.reset();

    if (! written && ! writeFailed && ! file.hasFailed())
    {
        stopped();
        return;
    }

    writer.reset(); // finishes the WAV header
    if (writeFailed && ! file.hasFailed())
    {
        file.discard();
        fail (mp3 ? encoderError : cz ("Zápis WAV se nepovedl."));
        return;
    }
    if (! file.commit())
        fail (file.getError());
}
