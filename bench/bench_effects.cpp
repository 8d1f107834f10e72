// Speed of the built-in effects: 60 s of stereo 48 kHz programme-like audio through each effect
// at its defaults and at a heavy setting, and through all of them in one chain, reported as
// multiples of real time on one core (best of three runs). The limiter is also run file in, file
// out beside Debian's x42 "dpl" limiter (lv2file) on the same file.

#include "effects/EffectFactory.h"
#include "effects/EffectProcessor.h"
#include "effects/EffectRecords.h"
#include "effects/EffectTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// The generated audio, the WAV headers and the rate passed to runBlock all use this one value, so
// nothing is resampled and the files match the buffers.
constexpr double rate = 48000.0;
// Also the numerator of each speed below, so the source has to be exactly this long: 60 s at 48
// kHz makes 2,880,000 frames.
constexpr double seconds = 60.0;

// Chords with moving envelopes, a kick, noise bursts and hiss: every effect has work to do.
juce::AudioBuffer<float> programme()
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    // The fixed seed gives the same noise on each start of the benchmark, which keeps figures from
    // different runs comparable.
    juce::Random random (5);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double roots[] = { 110.0, 146.83, 164.81, 220.0, 196.0, 130.81 };
    // Half a second, or 24,000 samples; kick, burst and chord changes are all counted from it.
    const int beat = (int) (rate * 0.5);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        // The root changes every four beats (96,000 samples, 2 s), and the six roots come round
        // again after 12 s.
        const double f = roots[(i / (beat * 4)) % 6];
        double tone = 0.0;
        // Each harmonic starts at its own phase and falls off with the square of its number, so
        // the second has a quarter of the first one's level.
        for (int h = 1; h <= 6; ++h)
            tone += std::sin (twoPi * f * h * t + h) / (h * h);
        const int inBeat = i % beat;
        const double kick = std::exp (-inBeat / (0.04 * rate)) * std::sin (twoPi * 55.0 * inBeat / rate);
        // The burst sits just past the middle of the beat: inBeat from 12,001 to 13,919, about 40
        // ms. Outside it the noise drops from 0.3 to a hiss of 0.004.
        const bool burst = inBeat > beat / 2 && inBeat < beat / 2 + (int) (0.04 * rate);
        const double noise = (random.nextDouble() * 2.0 - 1.0) * (burst ? 0.3 : 0.004);
        // Swings between 0.2 and 1.0 about every 3.3 s, so level-dependent effects keep moving
        // instead of settling.
        const double env = 0.6 + 0.4 * std::sin (twoPi * 0.3 * t);
        const double mono = 0.3 * env * tone + 0.35 * kick + noise;
        // Each side gets its own sine, and the right a lower level, so the two channels are never
        // just copies of each other.
        b.setSample (0, i, (float) (mono + 0.05 * std::sin (twoPi * 330.0 * t)));
        b.setSample (1, i, (float) (0.9 * mono - 0.05 * std::sin (twoPi * 440.0 * t)));
    }
    return b;
}

// An effect with the parameters it is run with. Both pointers are null when the factory has no
// effect of the type, so fx must be checked before use.
struct Slot
{
    std::shared_ptr<brenvo::EffectProcessor> fx;
    std::unique_ptr<brenvo::EffectParams> params;
};

// Builds a fresh effect at its type's defaults, then overwrites the parameters named in changes as
// index and value pairs. The strength stays at its default even for heavy settings. Indices are
// not checked against paramCount.
Slot makeSlot (int type, const std::vector<std::pair<int, float>>& changes)
{
    Slot s;
    s.fx = brenvo::createEffect (type);
    if (s.fx == nullptr)
        return s;
    s.params = std::make_unique<brenvo::EffectParams>();
    const auto& info = brenvo::effectTypeInfo (type);
    s.params->strength = info.defaultStrength;
    for (int i = 0; i < info.paramCount; ++i)
        s.params->params[(size_t) i] = info.params[(size_t) i].defaultValue;
    for (auto [index, value] : changes)
        s.params->params[(size_t) index] = value;
    return s;
}

// Best multiple of real time over three runs of the whole programme through the slots.
double speedOf (std::vector<Slot>& slots, const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> work (2, source.getNumSamples());
    double best = 1.0e9;
    for (int run = 0; run < 3; ++run)
    {
        // The effects work in place, so each run needs the untouched source again; otherwise the
        // second run would measure audio already processed. The copy and the resets come before
        // the clock starts and are not timed.
        work.makeCopyOf (source, true);
        for (auto& s : slots)
            s.fx->reset();
        const auto start = std::chrono::steady_clock::now();
        const int n = work.getNumSamples();
        // Steps by the most frames passed to runBlock at once; the last step takes what remains.
        for (int pos = 0; pos < n; pos += brenvo::EffectProcessor::maxChunk)
        {
            const int c = std::min (brenvo::EffectProcessor::maxChunk, n - pos);
            // All slots handle one chunk before the next begins, each on the output of the one
            // before it, so the vector's order is the order of the chain.
            for (auto& s : slots)
                s.fx->runBlock (work.getWritePointer (0, pos), work.getWritePointer (1, pos), c, *s.params, rate);
        }
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    // The shortest run counts, as it was disturbed least: 0.15 s for the 60 s gives 400.
    return seconds / best;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    // An output stream on an existing file would append to it, so the old file goes first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    // The writer takes the stream over only when it is created; until then the unique_ptr still
    // owns it and frees it on this return.
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// The whole job as a user runs it: read the file, limit it at the defaults, write the result,
// streamed in blocks as lv2file does.
bool limitFile (const juce::File& in, const juce::File& out)
{
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; the true has it deleted if the format cannot open
    // it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (in.createInputStream().release(), true));
    out.deleteFile();
    auto stream = out.createOutputStream (1 << 16);
    if (reader == nullptr || stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now

    // Made inside the job, so setting up the limiter counts towards the time, as loading the
    // plug-in does for the peer. The one slot serves the whole file, carrying its state across
    // block borders.
    auto slot = makeSlot (brenvo::EffectType::limiter, {});
    constexpr int blockFrames = 16384;
    juce::AudioBuffer<float> block (2, blockFrames);
    const auto length = reader->lengthInSamples;
    for (juce::int64 done = 0; done < length; done += blockFrames)
    {
        // The 2,880,000 frames make 175 full blocks and a last one of 12,800.
        const int n = (int) std::min<juce::int64> (blockFrames, length - done);
        if (! reader->read (&block, 0, n, done, true, true))
            return false;
        for (int pos = 0; pos < n; pos += brenvo::EffectProcessor::maxChunk)
        {
            const int c = std::min (brenvo::EffectProcessor::maxChunk, n - pos);
            slot.fx->runBlock (block.getWritePointer (0, pos), block.getWritePointer (1, pos), c, *slot.params, rate);
        }
        if (! writer->writeFromAudioSampleBuffer (block, 0, n))
            return false;
    }
    return true;
}

// Best of three, as multiples of real time; 0 when the job failed.
double fileSpeed (const std::function<bool()>& job)
{
    double best = 1.0e9;
    for (int run = 0; run < 3; ++run)
    {
        const auto start = std::chrono::steady_clock::now();
        // One failed run voids the whole result, even after good ones; the caller reads 0 as no
        // figure.
        if (! job())
            return 0.0;
        best = std::min (best, secondsSince (start));
    }
    return seconds / best;
}

// Only prints its result: neither a ratio below 2 nor a missing peer changes the exit code.
void compareLimiterWithPeer (const juce::AudioBuffer<float>& source)
{
    // Only a free name so far; the next line turns it into a folder for the three files.
    const auto folder = juce::File::createTempFile ("bench-limiter");
    folder.createDirectory();
    const auto in = folder.getChildFile ("in.wav"), ours = folder.getChildFile ("brenvo.wav"), theirs = folder.getChildFile ("dpl.wav");
    if (! writeFloatWav (in, source))
    {
        std::printf ("limiter file in/out: cannot write %s\n", in.getFullPathName().toRawUTF8());
        return;
    }
    const double brenvoSpeed = fileSpeed ([&] { return limitFile (in, ours); });
    const double peerSpeed = fileSpeed ([&]
    {
        // Without this, output left by an earlier run could satisfy the size check below.
        theirs.deleteFile();
        juce::ChildProcess lv2file;
        const juce::StringArray args { "lv2file", "--ignore-clipping", "-i", in.getFullPathName(), "-o", theirs.getFullPathName(),
                                       "http://gareus.org/oss/lv2/dpl#stereo" };
        // No output is captured (flags 0), so the child cannot stall on a full pipe. It has 60 s
        // to finish, and its start-up is part of the measured time.
        return lv2file.start (args, 0) && lv2file.waitForProcessToFinish (60000) && lv2file.getExitCode() == 0
            && theirs.getSize() > 0;
    });
    // Also keeps the ratio below from dividing by zero.
    if (peerSpeed <= 0.0)
        std::printf ("limiter file in/out: brenvo %.0fx; peer skipped (needs lv2file and x42-plugins)\n", brenvoSpeed);
    else
        std::printf ("limiter file in/out: brenvo %.0fx, x42 dpl (lv2file) %.0fx, ratio %.2f (target 2)%s\n", brenvoSpeed,
                     peerSpeed, brenvoSpeed / peerSpeed, brenvoSpeed >= 2.0 * peerSpeed ? "" : "  below target");
    folder.deleteRecursively();
}

// The target applies to both settings, so the slower decides; heavy holds the changes passed to
// makeSlot.
struct Row
{
    int type;
    double target;
    std::vector<std::pair<int, float>> heavy;
};
} // namespace

int main()
{
    // The order here is also the order in which the effects follow each other in the chain.
    const Row rows[] = {
        { brenvo::EffectType::eq, 400.0, { { 0, 0.9f }, { 1, 0.2f }, { 2, 0.8f }, { 3, 0.7f }, { 4, 1.0f }, { 5, 0.5f } } },
        { brenvo::EffectType::compressor, 400.0, { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f }, { 4, 1.0f } } },
        { brenvo::EffectType::limiter, 250.0, { { 0, 0.5f }, { 1, 1.0f }, { 2, 0.0f } } },
        { brenvo::EffectType::reverb, 80.0, { { 0, 1.0f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 1.0f }, { 4, 1.0f } } },
        { brenvo::EffectType::delay, 1000.0, { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f } } },
        { brenvo::EffectType::saturation, 400.0, { { 0, 1.0f }, { 1, 0.0f }, { 2, 1.0f } } },
        { brenvo::EffectType::chorus, 400.0, { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f } } },
        { brenvo::EffectType::gate, 400.0, { { 0, 0.75f }, { 1, 1.0f }, { 2, 0.0f }, { 3, 0.0f } } },
        { brenvo::EffectType::deesser, 400.0, { { 0, 0.0f }, { 1, 0.0f }, { 2, 1.0f } } },
    };

    const auto source = programme();
    std::printf ("%-12s %12s %12s %10s\n", "effect", "defaults", "heavy", "target");
    bool allMet = true;
    std::vector<Slot> chain;
    for (const auto& row : rows)
    {
        const auto id = brenvo::effectTypeInfo (row.type).id;
        std::vector<Slot> single;
        single.push_back (makeSlot (row.type, {}));
        if (single[0].fx == nullptr)
        {
            // A type the factory cannot create is listed but left out of the chain, and does not
            // count as a missed target.
            std::printf ("%-12s %12s\n", id.toRawUTF8(), "missing");
            continue;
        }
        const double plain = speedOf (single, source);
        // A new instance, so nothing from the run at defaults carries over.
        single[0] = makeSlot (row.type, row.heavy);
        const double heavy = speedOf (single, source);
        // An equaliser at 520x by default but 390x when heavy misses its 400x.
        const bool met = std::min (plain, heavy) >= row.target;
        allMet = allMet && met;
        std::printf ("%-12s %11.0fx %11.0fx %9.0fx%s\n", id.toRawUTF8(), plain, heavy, row.target, met ? "" : "  below target");
        chain.push_back (makeSlot (row.type, {}));
    }

    compareLimiterWithPeer (source);

    const double chainSpeed = speedOf (chain, source);
    // 25x means the 60 s must pass through the whole chain in 2.4 s or less.
    const bool chainMet = chainSpeed >= 25.0;
    std::printf ("%-12s %11.0fx %12s %9.0fx%s  (%d effects)\n", "chain", chainSpeed, "", 25.0,
                 chainMet ? "" : "  below target", (int) chain.size());
    return allMet && chainMet ? 0 : 1;
}
