/*
 * Takes a dry sung take and produces what would be heard of it in one of seven conditions, from
 * rooms and narrow bands to fan noise and bare sines. applyCondition seeds its random numbers from
 * the take and the condition, branches to sox, to the room and noise written here or to the sines,
 * and finally brings the result to the dry take's peak. Lengths are kept throughout, so the take's
 * note times stay valid for the result. The sox conditions go through temporary WAV files and can
 * fail; the others are computed in memory.
 */
#include "Conditions.h"

#include "Filters.h"
#include "Random.h"
#include "../UniqueTempWav.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace singer2
{
namespace
{
// Indexed by the enum's value, so the order must be that of Condition, and the number of names
// that of conditionCount.
const char* const conditionNames[conditionCount] = { "dry", "room", "room2", "phone", "band", "fan", "sine" };

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

// The level of the voice while it sings: over the sung notes only, not the rests.
double sungLevel (const Take& take)
{
    double sum = 0.0;
    size_t count = 0;
    for (const SungNote& n : take.notes)
    {
        // Note times become sample indices kept within the take: 1.0 to 1.5 s at 48 kHz is 48000
        // to 72000. A note that starts past the end has b below a, adds nothing to the sum and
        // must not be counted either, as b - a would wrap round in an unsigned type.
        const size_t a = (size_t) std::max (0.0, n.start * take.sampleRate);
        const size_t b = std::min (take.samples.size(), (size_t) std::max (0.0, n.end * take.sampleRate));
        for (size_t i = a; i < b; ++i)
            sum += (double) take.samples[i] * take.samples[i];
        count += b > a ? b - a : 0;
    }
    return count > 0 ? std::sqrt (sum / (double) count) : 0.0;
}

// Scales x until its largest absolute sample equals the reference's: peaks of 0.8 and 0.5 give a
// factor of 0.625. A silent x is left alone, which avoids a division by zero.
void matchPeak (std::vector<float>& x, const std::vector<float>& reference)
{
    float want = 0.0f, have = 0.0f;
    for (float v : reference)
        want = std::max (want, std::abs (v));
    for (float v : x)
        have = std::max (have, std::abs (v));
    if (have > 0.0f)
        for (float& v : x)
            v *= want / have;
}

bool readWav (const juce::File& file, std::vector<float>& out, std::string& error)
{
    juce::WavAudioFormat wav;
    // The stream is released to the reader, which owns it from then on; true has it deleted also
    // when the file can't be opened as a WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "cannot read " + file.getFullPathName().toStdString();
        return false;
    }
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    // Only the first channel is kept, as the samples here are mono.
    out.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    return true;
}

// Runs sox on the samples through a pair of temporary WAV files, without a shell.
bool runSox (const std::vector<float>& in, double rate, const juce::StringArray& effects, std::vector<float>& out,
             std::string& error)
{
    UniqueTempWav inFile, outFile;
    // Written as 32-bit float, so the samples reach sox without being rounded to 24 bits.
    if (! inFile.made() || ! outFile.made() || ! writeWav (inFile.getFile().getFullPathName().toStdString(), in, rate, true))
    {
        error = "cannot write " + inFile.getFile().getFullPathName().toStdString();
        return false;
    }
    // Order matters to sox: the format options before the second file name describe the output,
    // and the effects must follow it. -D turns dither off, which would add random noise to the
    // result.
    juce::StringArray args { "sox", "-D", "-V1", inFile.getFile().getFullPathName(), "-e", "floating-point",
                             "-b", "32", outFile.getFile().getFullPathName() };
    args.addArray (effects);
    juce::ChildProcess sox;
    if (! sox.start (args, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
    {
        error = "sox is not installed";
        return false;
    }
    // The output is read to its end before waiting, since sox would stall if it filled a pipe that
    // nobody empties.
    const juce::String said = sox.readAllProcessOutput();
    if (! sox.waitForProcessToFinish (120000) || sox.getExitCode() != 0)
    {
        error = "sox failed: " + said.toStdString();
        return false;
    }
    if (! readWav (outFile.getFile(), out, error))
        return false;
    // An effect may return a few samples more or less. Cutting or padding with silence keeps the
    // result as long as the input, which the callers rely on.
    out.resize (in.size(), 0.0f);
    return true;
}

// One decimal, such as "43.3" for 43.27. The description is joined from the same strings, so it
// reports exactly what sox was given.
juce::String number (double x)
{
    return juce::String (x, 1);
}

// A feedback-delay network: eight lines mixed by a Householder matrix, damped in the loop, with
// a few early reflections and a pre-delay before the late sound.
std::vector<float> ownRoom (const std::vector<float>& dry, double rate, Random& r, std::string& description)
{
    // These draws, and those for the early reflections, come from one seeded sequence: adding or
    // reordering any changes the room that a given seed yields.
    const double rt60 = r.range (0.3, 0.9), size = r.range (0.5, 1.2), wetDb = r.range (-12.0, -4.0);
    const double preDelay = r.range (0.005, 0.025), damping = r.range (2500.0, 7000.0);
    // Delays in seconds, scaled by the size. They differ from one another so that the echoes of
    // the eight lines don't fall together and ring at one pitch.
    static const double base[8] = { 0.0297, 0.0371, 0.0411, 0.0437, 0.0530, 0.0599, 0.0673, 0.0731 };

    std::vector<std::vector<float>> lines (8);
    std::vector<size_t> where (8, 0);
    double gain[8], low[8] {};
    for (int i = 0; i < 8; ++i)
    {
        const size_t length = (size_t) std::max (8.0, base[i] * size * rate);
        lines[(size_t) i].assign (length, 0.0f);
        // The loss for one pass through the line, chosen so that the sound falls by 60 dB in rt60.
        // A line of 1440 samples at 48 kHz lasts 30 ms; with an rt60 of 0.6 s its gain is
        // 10^-0.15, about 0.71 or -3 dB, and 20 passes make the 60 dB.
        gain[i] = std::pow (10.0, -3.0 * (double) length / (rt60 * rate));
    }
    // The coefficient of the one-pole low-pass in the loop: 5000 Hz at 48 kHz gives about 0.48.
    // Highs lose more on each pass and so die away sooner than lows.
    const double smooth = 1.0 - std::exp (-twoPi * damping / rate);
    const size_t pre = (size_t) (preDelay * rate);
    struct Tap
    {
        size_t delay;
        double gain;
    };
    std::vector<Tap> early;
    // From 1.5 ms (0.003 * 0.5) to 36 ms (0.03 * 1.2) after the dry sound, with a random sign.
    for (int i = 0; i < 6; ++i)
        early.push_back ({ (size_t) (r.range (0.003, 0.03) * size * rate), r.range (0.2, 0.6) * (r.chance (0.5) ? 1 : -1) });

    std::vector<float> wet (dry.size());
    for (size_t n = 0; n < dry.size(); ++n)
    {
        const double x = n >= pre ? dry[n - pre] : 0.0;
        double sum = 0.0;
        // All eight outputs must be read and summed before the next loop writes any line, because
        // each line's input depends on the whole sum.
        for (int i = 0; i < 8; ++i)
        {
            low[i] += smooth * (gain[i] * lines[(size_t) i][where[(size_t) i]] - low[i]);
            sum += low[i];
        }
        double out = 0.0;
        for (int i = 0; i < 8; ++i)
        {
            auto& line = lines[(size_t) i];
            // The Householder mix takes 2/8 of the sum from each output. A single output of 1
            // returns as 0.75 in its own line and -0.25 in the other seven, and 0.5625 + 7 *
            // 0.0625 = 1: the energy is kept, so decay comes from the gains and the damping alone.
            // Another factor than 0.25 would break this for eight lines.
            line[where[(size_t) i]] = (float) (x + low[i] - 0.25 * sum);
            where[(size_t) i] = (where[(size_t) i] + 1) % line.size();
            out += (i % 2 == 0 ? 1.0 : -1.0) * low[i];
        }
        // Taken straight from the dry sound, so these skip the pre-delay and don't feed the lines.
        for (const Tap& t : early)
            if (n >= t.delay)
                out += t.gain * dry[n - t.delay];
        wet[n] = (float) out;
    }
    // Sets the wet sound wetDb below the dry by RMS: at -6 dB it gets about half the dry level. A
    // silent take gives a scale of 0 instead of a division by zero.
    const double scale = rms (wet) > 0.0 ? std::pow (10.0, wetDb / 20.0) * rms (dry) / rms (wet) : 0.0;
    std::vector<float> out (dry.size());
    for (size_t n = 0; n < dry.size(); ++n)
        out[n] = dry[n] + (float) (scale * wet[n]);
    description = "own room rt60 " + std::to_string (rt60).substr (0, 4) + " s, size " + std::to_string (size).substr (0, 4)
                  + ", wet " + std::to_string (wetDb).substr (0, 5) + " dB";
    return out;
}

// A fan: pink and brown noise, its blades' slow swell, and mains hum with its harmonics.
std::vector<float> fanNoise (size_t count, double rate, Random& r, std::string& description)
{
    const double mains = r.chance (0.5) ? 50.0 : 60.0;
    const double humDb = r.range (-14.0, -4.0);
    const double swell = r.range (4.0, 12.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0, brown = 0;
    Biquad top;
    top.lowPass (r.range (1200.0, 3000.0), 0.7, rate);
    std::vector<float> hiss (count), hum (count);
    double phases[5];
    for (double& p : phases)
        p = r.range (0.0, twoPi);
    static const double harmonics[5] = { 1.0, 0.6, 0.35, 0.2, 0.1 };
    for (size_t n = 0; n < count; ++n)
    {
        const double w = r.noise();
        // Pink noise from white: low-pass filters with staggered corners add up to a fall of about
        // 3 dB per octave.
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        // Uses b6 from the sample before, so b6 must be renewed after this line and not with the
        // others.
        const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
        b6 = w * 0.115926;
        // A leaky sum of the white noise; the 0.998 keeps it from drifting away as a plain sum
        // would.
        brown = 0.998 * brown + 0.05 * w;
        const double t = (double) n / rate;
        // The swell moves the level by 10 % up and down, 4 to 12 times a second. The hum is kept
        // apart and doesn't swell.
        hiss[n] = (float) (top.process (0.3 * pink + brown) * (1.0 + 0.1 * std::sin (twoPi * swell * t)));
        double h = 0.0;
        for (int k = 0; k < 5; ++k)
            h += harmonics[k] * std::sin (twoPi * mains * (k + 1) * t + phases[k]);
        hum[n] = (float) h;
    }
    // Both are measured first, so that the hum sits humDb from the hiss whatever the random filter
    // left of it: -6 dB gives about half its level.
    const double hissLevel = rms (hiss), humLevel = rms (hum);
    const double humGain = hissLevel > 0.0 && humLevel > 0.0 ? std::pow (10.0, humDb / 20.0) * hissLevel / humLevel : 0.0;
    std::vector<float> out (count);
    for (size_t n = 0; n < count; ++n)
        out[n] = hiss[n] + (float) humGain * hum[n];
    // Brought to an RMS of 1, so that the caller's gain is directly the noise's level.
    const double total = rms (out);
    if (total > 0.0)
        for (float& v : out)
            v = (float) (v / total);
    // The 35 dB is applied in applyCondition, not here; the two must be changed together.
    description = "fan: pink and brown noise with " + std::to_string ((int) mains) + " Hz hum at "
                  + std::to_string ((int) std::lround (humDb)) + " dB, 35 dB under the voice";
    return out;
}

std::vector<float> sines (const Take& take)
{
    std::vector<float> out (take.samples.size(), 0.0f);
    for (const SungNote& n : take.notes)
    {
        const size_t a = (size_t) (n.start * take.sampleRate);
        const size_t b = std::min (out.size(), (size_t) (n.end * take.sampleRate));
        // The phase advance per sample: pitch 69 is 440 Hz and 57, an octave lower, is 220 Hz.
        const double step = twoPi * 440.0 * std::exp2 ((n.pitch - 69.0) / 12.0) / take.sampleRate;
        const double fade = 0.005 * take.sampleRate;
        for (size_t i = a; i < b; ++i)
        {
            // Fades over 5 ms at both ends, 240 samples at 48 kHz, so that notes don't click. In a
            // note shorter than 10 ms the two ramps meet before reaching full level.
            const double edge = std::min (1.0, std::min ((double) (i - a), (double) (b - i)) / fade);
            out[i] = (float) (0.5 * edge * std::sin (step * (double) (i - a)));
        }
    }
    return out;
}
} // namespace

const char* conditionName (Condition condition)
{
    return conditionNames[(int) condition];
}

// The name must match exactly, case included; otherwise the condition is left as it was.
bool conditionFromName (const std::string& name, Condition& condition)
{
    for (int i = 0; i < conditionCount; ++i)
        if (name == conditionNames[i])
        {
            condition = (Condition) i;
            return true;
        }
    return false;
}

bool applyCondition (const Take& take, Condition condition, std::vector<float>& out, std::string& error,
                     std::string* description)
{
    // The same take in the same condition gets the same room or noise on each run, while the
    // condition's own number in the seed gives each condition a sequence of its own.
    Random r (mixSeed (take.seed, (std::uint64_t) take.kind + 1, 100 + (std::uint64_t) condition));
    std::string said;
    switch (condition)
    {
        case Condition::dry:
            out = take.samples;
            said = "dry";
            break;
        case Condition::room:
        {
            const double reverberance = r.range (30.0, 80.0), damping = r.range (20.0, 80.0);
            const double scale = r.range (30.0, 100.0), pre = r.range (0.0, 40.0), wet = r.range (-6.0, 0.0);
            // The 10 dB cut leaves headroom for the reverb to add to the voice without clipping;
            // matchPeak restores the level afterwards.
            const juce::StringArray effects { "gain", "-10", "reverb", number (reverberance), number (damping),
                                              number (scale), "100", number (pre), number (wet) };
            if (! runSox (take.samples, take.sampleRate, effects, out, error))
                return false;
            said = "sox " + effects.joinIntoString (" ").toStdString();
            break;
        }
        case Condition::room2:
            out = ownRoom (take.samples, take.sampleRate, r, said);
            break;
        case Condition::phone:
        case Condition::band:
        {
            const juce::StringArray effects = condition == Condition::phone ? juce::StringArray { "highpass", "2000" }
                                                                            : juce::StringArray { "sinc", "-t", "100", "300-3400", "-t", "300" };
            if (! runSox (take.samples, take.sampleRate, effects, out, error))
                return false;
            said = "sox " + effects.joinIntoString (" ").toStdString();
            break;
        }
        case Condition::fan:
        {
            const std::vector<float> noise = fanNoise (take.samples.size(), take.sampleRate, r, said);
            // 35 dB under the sung level is a factor of about 0.018. Measuring over the notes
            // alone keeps long rests from lowering the noise along with the average.
            const float gain = (float) (sungLevel (take) * std::pow (10.0, -35.0 / 20.0));
            out = take.samples;
            for (size_t i = 0; i < out.size(); ++i)
                out[i] += gain * noise[i];
            break;
        }
        case Condition::sine:
            out = sines (take);
            said = "sines at the sung pitches";
            break;
    }
    // Scales the finished mix as a whole, so the balance of voice to room or noise stays as set
    // above. A condition that failed has already returned, leaving the description untouched.
    matchPeak (out, take.samples);
    if (description != nullptr)
        *description = said;
    return true;
}

bool writeWav (const std::string& path, const std::vector<float>& samples, double sampleRate, bool asFloat)
{
    const juce::File file (path);
    // Removed first, since the stream would otherwise write on behind an existing file's content.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    if (static_cast<juce::FileOutputStream*> (stream.get())->failedToOpen())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 1, asFloat ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been created, so our pointer must let go or the
    // stream would be deleted twice. When creation fails the pointer still holds it and frees it.
    stream.release();
    const float* channels[] = { samples.data() };
    // The writer is destroyed on return, which completes the WAV header and closes the file, so
    // runSox can hand the path to sox straight after.
    return writer->writeFromFloatArrays (channels, 1, (int) samples.size());
}
} // namespace singer2
