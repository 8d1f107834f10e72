// MP3 encoder: speed on 60 s of stereo 44.1 kHz programme-like audio at each export bit rate,
// then the decoded signal-to-noise ratio beside Debian's lame and shineenc on the same file.
// The speed target is 100x real time on one core; the quality target is at least shine's ratio.

#include "engine/mp3/Mp3Encoder.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr double seconds = 60.0;
// Used by the quality table only; the speed runs list their rates separately at BENCHMARK, so a
// new rate has to be added in both places.
const int bitRates[] = { 320, 192, 128 };

// Chords with envelopes, a kick, hats, a bass line and a little noise: broadband and dynamic.
std::vector<int16_t> makeProgramme()
{
    // 2,646,000 sample pairs, stored interleaved as left, right: 5,292,000 values.
    const int n = (int) (seconds * rate);
    std::vector<int16_t> pcm ((size_t) n * 2);
    // The fixed seed gives the same noise in every run, so speeds and ratios can be compared
    // between runs.
    juce::Random random (11);
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double roots[] = { 130.81, 174.61, 196.0, 220.0, 164.81, 146.83 };
    // 22,050 samples, half a second. The root changes every four beats, so the six roots take 12 s
    // and come round five times in the minute.
    const int beat = (int) (rate * 0.5);
    double phase[6] = {}, bassPhase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double root = roots[(i / (beat * 4)) % 6];
        const double ratios[] = { 1.0, 1.25, 1.5, 2.0, 2.5, 3.0 };
        double chord = 0.0;
        for (int v = 0; v < 6; ++v)
        {
            // The phase is accumulated rather than computed from t, so a change of root bends the
            // pitch without a jump in the wave, which would add a click.
            phase[v] += twoPi * root * ratios[v] / rate;
            chord += std::sin (phase[v] + 0.3 * std::sin (phase[v] * 0.5)) / (1.0 + v);
        }
        const int inBeat = i % beat;
        const double env = std::exp (-inBeat / (0.25 * rate));
        bassPhase += twoPi * root * 0.5 / rate;
        const double bass = 0.3 * std::sin (bassPhase) * (0.5 + 0.5 * env);
        // The sine's factor falls from 3 towards 1 within some tens of milliseconds, so the kick
        // starts high and drops to 50 Hz.
        const double kick = 0.4 * std::exp (-inBeat / (0.05 * rate)) * std::sin (twoPi * 50.0 * inBeat / rate * (1.0 + 2.0 * std::exp (-inBeat / (0.01 * rate))));
        const int inHalf = i % (beat / 2);
        const double hat = inHalf < (int) (0.02 * rate) ? (random.nextDouble() * 2 - 1) * 0.15 * std::exp (-inHalf / (0.005 * rate)) : 0.0;
        const double hiss = (random.nextDouble() * 2 - 1) * 0.003;
        // Moves between 0.1 and 1.0 about every 14 s, so the encoder meets both quiet and loud
        // passages.
        const double swell = 0.55 + 0.45 * std::sin (twoPi * 0.07 * t);
        const double mono = 0.18 * swell * chord * (0.6 + 0.4 * env) + bass + kick + hat + hiss;
        // Each side gets a tone of its own and the right one is loudest when the swell is low, so
        // the channels are never plain copies of each other.
        const double left = mono + 0.04 * std::sin (twoPi * 659.25 * t) * swell;
        const double right = 0.9 * mono - 0.04 * std::sin (twoPi * 880.0 * t) * (1.0 - swell);
        // Limiting before scaling keeps the value within ±32767, so the cast to 16 bits cannot
        // overflow.
        pcm[(size_t) i * 2] = (int16_t) std::nearbyint (juce::jlimit (-1.0, 1.0, left) * 32767.0);
        pcm[(size_t) i * 2 + 1] = (int16_t) std::nearbyint (juce::jlimit (-1.0, 1.0, right) * 32767.0);
    }
    return pcm;
}

// Built on the first call and shared afterwards, so the speed runs and the quality table use the
// same signal.
const std::vector<int16_t>& programme()
{
    static const std::vector<int16_t> pcm = makeProgramme();
    return pcm;
}

// Encodes like the export: whole frames, the last one padded with zeros, then the flush.
std::vector<unsigned char> encode (const std::vector<int16_t>& pcm, int kbps, bool vectors = true)
{
    Mp3EncoderConfig config;
    Mp3Encoder::setDefaults (config);
    config.channels = 2;
    config.sampleRate = (int) rate;
    config.mode = 0;
    config.bitRate = kbps;
    Mp3Encoder* encoder = Mp3Encoder::create (config);
    // The flag can only switch the vector code off; where the encoder has it off already, passing
    // true changes nothing.
    encoder->useSimd = encoder->useSimd && vectors;
    // Counts values of both channels. With 1152 samples a pass, frame is 2304; the programme then
    // fills 2296 passes and leaves 2016 values, which the last pass completes with 288 zeros.
    const size_t frame = (size_t) Mp3Encoder::samplesPerPass (encoder) * 2;
    std::vector<unsigned char> out;
    out.reserve (pcm.size() * (size_t) kbps / 1400 + 4096);
    std::vector<int16_t> last (frame, 0);
    int bytes = 0;
    for (size_t pos = 0; pos < pcm.size(); pos += frame)
    {
        const int16_t* src = pcm.data() + pos;
        if (pos + frame > pcm.size())
        {
            std::copy (pcm.begin() + (std::ptrdiff_t) pos, pcm.end(), last.begin());
            src = last.data();
        }
        // The bytes stay the encoder's and are copied out at once, before the next call to it. The
        // same holds for the flush, whose bytes must be copied before close.
        const unsigned char* data = Mp3Encoder::encodeInterleaved (encoder, src, &bytes);
        out.insert (out.end(), data, data + bytes);
    }
    const unsigned char* data = Mp3Encoder::flush (encoder, &bytes);
    out.insert (out.end(), data, data + bytes);
    Mp3Encoder::close (encoder);
    return out;
}

void BM_Mp3Encode (benchmark::State& state)
{
    // Fetched before the timed loop, so making the signal is not measured. Creating and closing
    // the encoder is, as encode does both each time.
    const auto& pcm = programme();
    const int kbps = (int) state.range (0);
    const bool vectors = state.range (1) != 0;
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto out = encode (pcm, kbps, vectors);
        bytes = out.size();
        benchmark::DoNotOptimize (out.data());
    }
    // A rate counter is divided by the measured time: an iteration that encodes the 60 s in 0.5 s
    // shows 120.
    state.counters["xRealTime"] = benchmark::Counter (seconds * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["bytes"] = (double) bytes;
}
// Second argument: 1 with the vector sums where the processor has them, 0 plain code only.
BENCHMARK (BM_Mp3Encode)
    ->ArgNames ({ "kbps", "vectors" })
    ->Args ({ 320, 1 })->Args ({ 192, 1 })->Args ({ 128, 1 })
    ->Args ({ 320, 0 })->Args ({ 128, 0 })
    ->Unit (benchmark::kMillisecond)->MinTime (2.0);

// --- Quality beside the reference encoders ------------------------------------------------

bool run (const juce::StringArray& args)
{
    juce::ChildProcess process;
    if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    // The output is drained before waiting, since a child that fills its pipe would block and
    // never finish. The ten-minute limit therefore counts only from the end of the output.
    process.readAllProcessOutput();
    return process.waitForProcessToFinish (600000) && process.getExitCode() == 0;
}

// Looks in these two folders only, while run starts the tool by its bare name.
bool haveTool (const juce::String& name)
{
    return juce::File ("/usr/bin/" + name).existsAsFile() || juce::File ("/usr/local/bin/" + name).existsAsFile();
}

// Decodes with mpg123 into wav, overwriting it, and returns the samples interleaved like the
// programme. Any failure gives an empty vector, which measure treats as silence.
std::vector<float> readDecoded (const juce::File& mp3, const juce::File& wav)
{
    if (! run ({ "mpg123", "-q", "-w", wav.getFullPathName(), mp3.getFullPathName() }))
        return {};
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || reader->numChannels != 2)
        return {};
    juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    std::vector<float> interleaved ((size_t) buffer.getNumSamples() * 2);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            interleaved[(size_t) i * 2 + (size_t) ch] = buffer.getSample (ch, i);
    return interleaved;
}

struct Quality
{
    double snr = 0.0;        // dB, as decoded
    double matchedSnr = 0.0; // dB, after the least-squares gain (forgives a level error)
    double gainDb = 0.0;     // decoded level relative to the input
    int delay = 0;           // decoder output lag in samples
};

// Finds the decoder's lag on a short stretch first, then compares the whole length at that lag. An
// empty decoded gives 0 dB for both ratios, a level hundreds of dB down and a delay of -1200, the
// first lag tried.
Quality measure (const std::vector<int16_t>& reference, const std::vector<float>& decoded)
{
    Quality q;
    const size_t frames = reference.size() / 2;
    // One second starting 10 s in, so the reference must last at least 11 s. Trying 4,201 lags
    // over the full minute would take sixty times as long.
    const size_t probe = (size_t) (10.0 * rate) * 2, probeLength = (size_t) rate * 2;
    double best = 1.0e300;
    for (int lag = -1200; lag <= 3000; ++lag)
    {
        double error = 0.0;
        for (size_t i = probe; i < probe + probeLength; ++i)
        {
            // The lag counts sample pairs, so it is doubled to keep left against left. Positive
            // means the decoded sound comes late; places outside it count as silence.
            const std::ptrdiff_t j = (std::ptrdiff_t) i + 2 * lag;
            const double y = (j >= 0 && (size_t) j < decoded.size()) ? decoded[(size_t) j] : 0.0;
            const double d = reference[i] / 32768.0 - y;
            error += d * d;
        }
        if (error < best)
        {
            best = error;
            q.delay = lag;
        }
    }
    double xx = 0.0, yy = 0.0, xy = 0.0;
    for (size_t i = 0; i < frames * 2; ++i)
    {
        const double x = reference[i] / 32768.0;
        const std::ptrdiff_t j = (std::ptrdiff_t) i + 2 * q.delay;
        const double y = (j >= 0 && (size_t) j < decoded.size()) ? decoded[(size_t) j] : 0.0;
        xx += x * x;
        yy += y * y;
        xy += x * y;
    }
    // The squared error expanded from the three sums, so one pass serves both ratios. If y = 0.9x
    // and xx = 1, then xy = 0.9 and yy = 0.81: the noise is 0.01, or 20 dB, while the gain 1.11
    // brings the matched noise to about zero.
    const double noise = xx - 2.0 * xy + yy;
    const double gain = yy > 0.0 ? xy / yy : 0.0;
    const double matchedNoise = xx - 2.0 * gain * xy + gain * gain * yy;
    // The floor keeps the logarithm finite when the noise is zero or rounding takes it slightly
    // below.
    q.snr = 10.0 * std::log10 (xx / std::max (noise, 1.0e-30));
    q.matchedSnr = 10.0 * std::log10 (xx / std::max (matchedNoise, 1.0e-30));
    q.gainDb = 10.0 * std::log10 (std::max (yy, 1.0e-30) / xx);
    return q;
}

juce::String describe (const Quality& q)
{
    return juce::String::formatted ("%6.2f %6.2f %+5.2f %4d", q.snr, q.matchedSnr, q.gainDb, q.delay);
}

void reportQuality()
{
    if (! haveTool ("mpg123"))
    {
        std::printf ("mpg123 is missing: no quality figures\n");
        return;
    }
    const auto& pcm = programme();
    // Deleted when the function returns. otherTemp and decodedTemp are reused by each encoder in
    // turn, so a result must be measured before the next command runs.
    juce::TemporaryFile wavTemp (".wav"), oursTemp (".mp3"), otherTemp (".mp3"), decodedTemp (".wav");
    {
        // The block ends the writer's life, which completes the WAV before the other encoders open
        // it.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wavTemp.getFile().createOutputStream().release(), rate, 2, 16, {}, 0));
        std::vector<int> left (pcm.size() / 2), right (pcm.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The writer expects samples in the top bits of 32-bit integers, so 16384 becomes
            // 1,073,741,824.
            left[i] = pcm[i * 2] * 65536;
            right[i] = pcm[i * 2 + 1] * 65536;
        }
        const int* channels[] = { left.data(), right.data(), nullptr };
        writer->write (channels, (int) left.size());
    }

    std::printf ("\nDecoded quality, 60 s stereo 44.1 kHz programme, mpg123 decoding.\n"
                 "Per encoder: SNR dB, SNR dB after the best gain, level dB, delay in samples.\n");
    std::printf ("%6s  %-26s  %-26s  %-26s\n", "kbit/s", "brenvo", "shineenc", "lame --cbr");
    for (const int kbps : bitRates)
    {
        auto bytes = encode (pcm, kbps);
        oursTemp.getFile().replaceWithData (bytes.data(), bytes.size());
        juce::String row = juce::String (kbps).paddedLeft (' ', 6) + "  "
                           + describe (measure (pcm, readDecoded (oursTemp.getFile(), decodedTemp.getFile()))).paddedRight (' ', 26);

        const juce::StringArray shine { "shineenc", "-q", "-b", juce::String (kbps), wavTemp.getFile().getFullPathName(), otherTemp.getFile().getFullPathName() };
        const juce::StringArray lame { "lame", "--quiet", "--cbr", "-b", juce::String (kbps), wavTemp.getFile().getFullPathName(), otherTemp.getFile().getFullPathName() };
        for (const auto& command : { shine, lame })
        {
            // A tool that is absent and one that fails leave the same text, and the row goes on
            // with the next.
            if (haveTool (command[0]) && run (command))
                row << "  " << describe (measure (pcm, readDecoded (otherTemp.getFile(), decodedTemp.getFile()))).paddedRight (' ', 26);
            else
                row << "  " << juce::String ("(not installed)").paddedRight (' ', 26);
        }
        std::printf ("%s\n", row.toRawUTF8());
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is a mistyped option.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the timing, so the child processes do not disturb it. Its figures are for reading
    // only: the exit code stays 0 whatever they show.
    reportQuality();
    return 0;
}
