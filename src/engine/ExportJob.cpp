/*
 * Runs an export as a chain of render passes on one thread: run calls exportFile, which opens the
 * temporary, measures the song if a target is wanted, encodes it and commits the result. The gain
 * from the measuring pass feeds the writing pass, where a block is scaled, its peak taken and its
 * samples handed to the WAV writer or queued for the MP3 encoder. An MP3 then goes through
 * measureMp3, and its decoded peak decides whether the loop goes round again with less gain.
 * Atomics carry live state to the owner, while the error text and figures pass under errorLock.
 */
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

// Takes the peak so far and returns it raised by this block, so callers carry one running value
// across blocks: 0.4 in and a sample of -0.7 gives 0.7.
float blockPeak (const float* left, const float* right, int n, float peak) noexcept
{
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
    return peak;
}

// Lets a unique_ptr release the encoder through its static close function, so the early returns in
// exportFile need no cleanup of their own.
struct EncoderCloser
{
    void operator() (Mp3Encoder* encoder) const { Mp3Encoder::close (encoder); }
};
} // namespace

// Stores the settings without starting the thread; the caller starts it once the job is built.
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
    // -1 waits without a time limit. Giving up earlier would destroy members that run still uses.
    waitForThreadToExit (-1);
}

// The text is stored before the flag is raised, so an owner that sees failed set also finds the
// text.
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
    // Must stay the last write: an owner that sees it may read the figures, the error and the
    // other flags as final.
    finished.exchange (true);
}

ExportFigures ExportJob::getFigures() const
{
    const juce::ScopedLock sl (errorLock);
    return figures;
}

// Decodes the temporary in blocks through a fresh meter and peak search. lufs and filePeak are
// written only on success, so a false leaves the caller's values alone; the caller tells a stop
// from an unreadable file by asking threadShouldExit again.
bool ExportJob::measureMp3 (ExportFile& mp3, double rate, double progressFrom, double progressTo, float& lufs, float& filePeak)
{
    auto stream = mp3.getTemporaryFile().createInputStream();
    if (stream == nullptr)
        return false;
    juce::MP3AudioFormat format;
    // Ownership moves along the chain: the buffered stream owns the file stream, and the reader
    // owns the buffered one. The last argument frees it when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new juce::BufferedInputStream (stream.release(), 1 << 16, true), true));
    if (reader == nullptr || reader->numChannels != 2)
        return false;

    LoudnessMeter meter;
    meter.prepare (rate);
    float largest = 0.0f;
    constexpr int block = 16384;
    juce::AudioBuffer<float> decoded (2, block);
    const auto length = reader->lengthInSamples;
    for (juce::int64 at = 0; at < length; at += block)
    {
        if (threadShouldExit())
            return false;
        mp3.keepFresh();
        // The minimum is taken in 64 bits before narrowing, so a long file cannot overflow the
        // int. The last block is usually shorter.
        const int n = (int) std::min<juce::int64> (block, length - at);
        if (! reader->read (&decoded, 0, n, at, true, true))
            return false;
        largest = blockPeak (decoded.getReadPointer (0), decoded.getReadPointer (1), n, largest);
        meter.process (decoded.getReadPointer (0), decoded.getReadPointer (1), n);
        // Maps the decoded share onto this pass's part of the bar: between 0.72 and 0.9, half the
        // file shows as 0.81.
        progress.exchange (progressFrom + (progressTo - progressFrom) * (double) (at + n) / (double) length);
    }
    lufs = meter.integrated;
    filePeak = largest;
    return true;
}

void ExportJob::exportFile()
{
    // Checked before the format table is indexed and before the engine is used.
    if (engine == nullptr || formatIndex < 0 || formatIndex >= numExportFormats)
    {
        fail (cz ("Neznámý formát exportu."));
        return;
    }

    const int bitRate = exportFormats[formatIndex].bitRate;
    const bool mp3 = bitRate > 0;
    const double rate = exportSampleRate (engine->sampleRate.load(), bitRate);

    ExportFigures outcome;
    outcome.mp3 = mp3;
    outcome.targetLufs = normalise ? targetLufs : 0.0f;
    // Publishes the figures in one step under the lock, so getFigures never copies a half-filled
    // set.
    auto report = [this, &outcome]
    {
        const juce::ScopedLock sl (errorLock);
        figures = outcome;
    };

    ExportFile file;
    if (! file.open (target))
    {
        fail (file.getError());
        return;
    }

    // Cancelled or empty: the temporary goes, an earlier file at the target stays.
    auto stopped = [this, &file]
    {
        file.discard();
        // The render gives the same false for a stop request and for a project with nothing to
        // render; the exit flag tells the two apart.
        if (threadShouldExit())
            cancelled.exchange (true);
        else
            fail (cz ("Projekt je prázdný, není co exportovat."));
    };

    // Every pass renders one and the same song: the gain is measured on what is then written.
    // Each pass holds the project lock anyway; held across the pauses between them, no edit and
    // no live block gets in there either.
    brenvo::ScopedLongHold wholeSong (engine->project.lock);
    outcome.limiterOn = engine->project.masterLimiter.load();

    // Shares of the bar: the measuring pass, then each encoding with the decoding that checks it;
    // a normalised MP3 leaves a tenth for encoding again, each time taking half of what is left.
    const double measureShare = normalise ? (mp3 ? 0.3 : 0.5) : 0.0;
    const double decodeShare = 0.3; // of an MP3 pass

    float gain = 1.0f;
    if (normalise)
    {
        LoudnessMeter meter;
        meter.prepare (rate);
        float analysisPeak = 0.0f;
        // The measuring pass writes no audio. It runs at the same rate as the writing pass, so the
        // loudness and peak it finds belong to the samples that are later scaled.
        const bool measured = engine->renderOffline (rate, [&] (const float* left, const float* right, int n, double p)
        {
            if (threadShouldExit())
                return false;
            file.keepFresh();
            analysisPeak = blockPeak (left, right, n, analysisPeak);
            meter.process (left, right, n);
            progress.exchange (measureShare * p);
            return true;
        });
        if (! measured)
        {
            stopped();
            return;
        }

        measuredLufs.exchange (meter.integrated);
        // With -20 LUFS measured and -14 wanted, the gain would be 6 dB, about 1.995. A song peak
        // of 0.6 would then reach 1.197, so the gain is held at about 1.485 (3.4 dB) and limited
        // is set.
        const auto g = exportGain (meter.integrated, targetLufs, analysisPeak);
        gain = g.gain;
        appliedGainDb.exchange (g.gainDb);
        gainLimited.exchange (g.limited);
        outcome.measuredLufs = meter.integrated;
        outcome.appliedGainDb = g.gainDb;
        outcome.peakLimited = g.limited;
        outcome.songPeak = analysisPeak;
    }

    double passFrom = measureShare, passTo = mp3 && normalise ? 0.9 : 1.0;
    // Kept as the reference for mp3LoweredDb, because gain itself shrinks with each new encoding.
    const float firstGain = gain;
    for (int encoding = 1;; ++encoding)
    {
        // The writing part of the pass ends here and the check takes the rest. For a normalised
        // MP3 the first pass runs from 0.3 to 0.9, so writing ends at 0.3 + 0.7 * 0.6 = 0.72.
        const double writeTo = mp3 ? passFrom + (1.0 - decodeShare) * (passTo - passFrom) : passTo;

        std::unique_ptr<juce::AudioFormatWriter> writer;
        std::unique_ptr<Mp3Encoder, EncoderCloser> encoder;
        int frameLength = 0;
        if (mp3)
        {
            Mp3EncoderConfig config;
            Mp3Encoder::setDefaults (config);
            config.channels = 2;
            // The encoder takes a whole number, while exportSampleRate lets through rates up to
            // half a hertz off: 44100.3 becomes 44100.
            config.sampleRate = juce::roundToInt (rate);
            config.mode = 0;
            config.bitRate = bitRate;
            if (Mp3Encoder::checkConfig (config.sampleRate, config.bitRate) >= 0)
                encoder.reset (Mp3Encoder::create (config));
            // Covers both a refused configuration, where create is not called, and a failed
            // create.
            if (encoder == nullptr)
            {
                file.discard();
                fail (cz ("Kodér MP3 nepodporuje tohle nastavení."));
                return;
            }
            frameLength = Mp3Encoder::samplesPerPass (encoder.get());
        }
        else
        {
            juce::WavAudioFormat wav;
            auto stream = file.createForwardingStream();
            // The writer takes over the stream only on success. Until then the unique_ptr keeps
            // it, so a failure here frees it once.
            writer.reset (wav.createWriterFor (stream.get(), rate, juce::AudioChannelSet::stereo(), 24, {}, 0));
            if (writer == nullptr)
            {
                file.discard();
                fail (cz ("Nepodařilo se připravit zápis WAV."));
                return;
            }
            stream.release(); // the writer owns it now
        }

        std::vector<float> gainedLeft, gainedRight;
        gainedLeft.reserve (AudioEngine::chunkSize);
        gainedRight.reserve (AudioEngine::chunkSize);
        std::vector<int16_t> pending;
        size_t pendingStart = 0;
        // Room for a partial frame left over plus one new block, both as interleaved pairs, so the
        // queue need not grow while blocks stay within chunkSize.
        if (mp3)
            pending.reserve ((size_t) (2 * frameLength + 2 * AudioEngine::chunkSize));
        float writePeak = 0.0f;
        bool writeFailed = false;
        // A WAV holds what was rendered: its loudness is measured on the way.
        LoudnessMeter written;
        written.prepare (rate);

        // Encodes as many whole frames as the queue holds and leaves the remainder for the next
        // block. Frames are stepped over with pendingStart and erased together at the end, so the
        // remainder is moved once per call rather than once per frame.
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

        // The callback returns false for a stop and for a write error alike; writeFailed and
        // file.hasFailed tell them apart after the render.
        const bool rendered = engine->renderOffline (rate, [&] (const float* left, const float* right, int n, double p)
        {
            if (threadShouldExit())
                return false;
            // The rendered blocks are read-only, so scaling goes through copies. At gain 1 the
            // blocks are used directly.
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
                    // The clamp comes before the conversion because a value past full scale would
                    // not fit 16 bits. 1.0 becomes 32767 and -1.0 becomes -32767.
                    pending.push_back ((int16_t) std::lrint (juce::jlimit (-1.0f, 1.0f, left[i]) * 32767.0f));
                    pending.push_back ((int16_t) std::lrint (juce::jlimit (-1.0f, 1.0f, right[i]) * 32767.0f));
                }
                writeFailed = ! encodeFrames();
            }
            else
            {
                written.process (left, right, n);
                const float* channels[] = { left, right };
                writeFailed = ! writer->writeFromFloatArrays (channels, 2, n);
            }
            // A full disk stops the render at once; the rest could not be kept anyway.
            if (writeFailed || file.hasFailed())
                return false;

            progress.exchange (passFrom + (writeTo - passFrom) * p);
            peak.exchange (writePeak);
            return true;
        });

        if (rendered && mp3)
        {
            if (pending.size() > pendingStart)
            {
                // Less than one frame is left here, and the encoder takes only whole ones, so
                // zeros fill it up. If frameLength is 1152 and 500 pairs remain, the queue grows
                // from 1000 to 2304 values.
                pending.resize (pendingStart + (size_t) (2 * frameLength), 0);
                writeFailed = ! encodeFrames();
            }
            if (! writeFailed)
            {
                int bytes = 0;
                // The encoder may still hold back output after the last frame; without this the
                // end of the song would be missing.
                const auto* data = Mp3Encoder::flush (encoder.get(), &bytes);
                writeFailed = data == nullptr || bytes < 0 || (bytes > 0 && ! file.write (data, (size_t) bytes));
            }
        }
        juce::String encoderError;
        if (mp3 && writeFailed && ! file.hasFailed())
        {
            // Read while the encoder is still open; it is closed just below.
            encoderError = Mp3Encoder::errorText (encoder.get());
            if (encoderError.isEmpty())
                encoderError = cz ("Kodér MP3 se zastavil uprostřed skladby.");
        }
        encoder.reset();

        if (! rendered && ! writeFailed && ! file.hasFailed())
        {
            // The WAV writer completes its header when destroyed, so it must go before stopped
            // discards the file it writes to.
            writer.reset();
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
        if (file.hasFailed())
            break; // commit reports the write error

        if (! mp3)
        {
            outcome.fileLufs = written.integrated;
            outcome.filePeak = writePeak;
            break;
        }

        // What a listener gets is the decoded file: the encoder's filtering and rounding move
        // its peaks (by some tenths of a dB) and a little of its loudness.
        file.flush();
        float decodedLufs = LoudnessMeter::noReading, decodedPeak = 0.0f;
        if (! measureMp3 (file, rate, writeTo, passTo, decodedLufs, decodedPeak))
        {
            if (threadShouldExit())
            {
                stopped();
                return;
            }
            file.discard();
            fail (cz ("Zapsaný soubor MP3 se nepodařilo přečíst zpět."));
            return;
        }
        outcome.fileLufs = decodedLufs;
        outcome.filePeak = decodedPeak;
        // Replaces the peak of the samples sent to the encoder with that of the decoded file.
        peak.exchange (decodedPeak);

        // Only a normalised export promises the ceiling, so without a target the first encoding is
        // kept whatever its peak. A gain of zero could not be lowered or expressed in dB.
        if (! normalise || decodedPeak <= exportPeakCeiling || gain <= 0.0f)
            break;
        // encoding counts from 1, so the fourth file is kept even when it is too loud, and the
        // report says so.
        if (encoding >= maxEncodings)
        {
            outcome.overCeiling = true;
            break;
        }

        // Aim a little under the ceiling: the peak does not follow the gain exactly through
        // the encoder, and other decoders round a little differently.
        gain *= exportPeakCeiling / decodedPeak * std::pow (10.0f, -0.05f / 20.0f);
        // For a decoded peak of 0.95, the ratio to the ceiling of about 0.891 takes off 0.55 dB
        // and the margin another 0.05, so mp3LoweredDb is about 0.60 after the first correction.
        outcome.appliedGainDb = 20.0f * std::log10 (gain);
        outcome.mp3LoweredDb = 20.0f * std::log10 (firstGain / gain);
        appliedGainDb.exchange (outcome.appliedGainDb);
        gainLimited.exchange (true);

        // The next pass starts where this one ended and takes half of what is left: 0.9 to 0.95,
        // then 0.975, then 0.9875. The bar never runs backwards.
        passFrom = passTo;
        passTo = passFrom + 0.5 * (1.0 - passFrom);
        // The song is encoded again from its start, so the file is opened anew rather than
        // continued.
        if (! file.open (target))
        {
            fail (file.getError());
            return;
        }
    }
    wholeSong.release();

    // Published before the commit, so the figures are there even when the commit fails. Exports
    // that returned earlier leave the defaults.
    report();
    if (! file.commit())
        fail (file.getError());
    else
        progress.exchange (1.0);
}
