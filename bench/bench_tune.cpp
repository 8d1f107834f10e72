// The pitch correction's accuracy and speed.
//
// Accuracy: steady sung-like notes detuned by up to 45 cents, at the fastest retune and full
// strength on the chromatic scale, must come out within 2 cents of the nearest note (median)
// and 5 cents (maximum) over the middle of each note. The output pitch is measured by a long
// full-rate autocorrelation written here for the purpose, not by the effect's own detector;
// when aubiopitch is installed its YIN median is shown beside it.
//
// Speed: one instance on 60 s of a sung melody, mono 48 kHz, must run at least 150 times real
// time on one core (best of three runs).

#include "effects/EffectRecords.h"
#include "effects/EffectSlots.h"
#include "effects/TuneFx.h"
#include "effects/TuneParams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Synthesises detuned sung notes, runs them through the pitch effect and turns the result into
// pass or fail. In the accuracy half, each note goes through sing() and run(), loses the effect's
// latency, and is then measured window by window with framePitch() against the nearest whole MIDI
// note. The speed half times the effect over one long melody built from the same synthesiser. The
// helpers share no state beyond the constants here, and both verdicts meet in the exit code.
constexpr double fs = 48000.0;
constexpr double twoPi = 6.283185307179586;

double midiToHz (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }

// Harmonics up to 5 kHz under three vowel formants, 30 ms fades, optional vibrato and noise.
std::vector<float> sing (double midi, double seconds, double vibratoCents = 0.0, juce::int64 seed = 1)
{
    const int n = (int) (seconds * fs);
    std::vector<float> out ((size_t) n);
    // Each row is centre in Hz, half-width in Hz and weight: a harmonic at 810 Hz, 110 off the
    // first centre, gets half of that formant's 1.0.
    const double formants[3][3] = { { 700.0, 110.0, 1.0 }, { 1200.0, 140.0, 0.5 }, { 2600.0, 200.0, 0.25 } };
    juce::Random random (seed);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        const double f0 = midiToHz (midi + vibratoCents * 0.01 * std::sin (twoPi * 5.5 * t));
        phase += f0 / fs;
        // Wrapping is inaudible because every harmonic is a whole multiple of the phase; it keeps
        // the sine arguments small over long notes.
        phase -= std::floor (phase);
        double v = 0.0;
        // The limit follows the current pitch: a note at 83.70 (about 1029 Hz) gets four
        // harmonics, the fifth lying above 5 kHz.
        for (int h = 1; h * f0 < 5000.0; ++h)
        {
            double gain = 0.08;
            for (const auto& fm : formants)
                gain += fm[2] / (1.0 + std::pow ((h * f0 - fm[0]) / fm[1], 2.0));
            v += gain / std::sqrt ((double) h) * std::sin (twoPi * h * phase);
        }
        const double fade = std::min ({ 1.0, t / 0.03, (seconds - t) / 0.03 });
        out[(size_t) i] = (float) (0.15 * v * fade + 0.002 * (random.nextDouble() * 2.0 - 1.0));
    }
    return out;
}

// Feeds the same mono signal to both channels in place, in chunks of at most maxChunk with a
// shorter last one, and returns the left. The output is as long as the input and still carries the
// effect's delay, which the caller has to cut off.
std::vector<float> run (brenvo::TuneFx& fx, const brenvo::EffectParams& params, const std::vector<float>& input)
{
    std::vector<float> l = input, r = input;
    for (int i = 0; i < (int) l.size(); i += brenvo::EffectProcessor::maxChunk)
        fx.runBlock (l.data() + i, r.data() + i, std::min (brenvo::EffectProcessor::maxChunk, (int) l.size() - i), params, fs);
    return l;
}

// Fundamental of a frame near the expected frequency: the normalised autocorrelation's best lag
// within +-1 semitone, refined by a parabola. Full rate, 4096 samples.
double framePitch (const std::vector<float>& x, int start, double expectedHz)
{
    constexpr int length = 4096;
    const double period = fs / expectedHz;
    const int lo = (int) std::floor (period / 1.06), hi = (int) std::ceil (period * 1.06);
    // One extra lag on either side gives the parabola both neighbours even when the best lag is lo
    // or hi. Index 0 therefore holds lag lo - 1.
    std::vector<double> score ((size_t) (hi - lo + 3), 0.0);
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const double a = x[(size_t) (start + i)], b = x[(size_t) (start + i + lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        // The small constant keeps a silent frame from dividing zero by zero; its score is then 0.
        score[(size_t) (lag - lo + 1)] = xy / std::sqrt (xx * yy + 1e-30);
    }
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (score[(size_t) (lag - lo + 1)] > score[(size_t) (best - lo + 1)])
            best = lag;
    // With the shift by one in the index, these are the scores at best - 1, best and best + 1.
    const double a = score[(size_t) (best - lo)], b = score[(size_t) (best - lo + 1)], c = score[(size_t) (best - lo + 2)];
    const double den = a - 2.0 * b + c;
    // Whole lags are far too coarse for a 2-cent target: near MIDI 84 the period is about 46
    // samples, and one sample more or less is some 38 cents. The vertex of the parabola supplies
    // the fraction; a flat top, with no curvature to divide by, keeps the whole lag.
    const double lag = best + (std::abs (den) > 1e-12 ? 0.5 * (a - c) / den : 0.0);
    return 69.0 + 12.0 * std::log2 (fs / lag / 440.0);
}

// Takes a copy to sort. With an even count it returns the upper of the two middle values, and NaN
// when empty.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

// aubio's YIN median over [from, to) seconds of a mono signal; NaN when aubio is missing.
double aubioMedian (const std::vector<float>& signal, double from, double to)
{
    // The inner scope destroys the writer, which completes the WAV file on disk, before aubiopitch
    // opens it.
    const auto file = juce::File::createTempFile (".wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), fs, 1, 32, {}, 0));
        if (writer == nullptr)
            return NAN;
        const float* channels[] = { signal.data() };
        writer->writeFromFloatArrays (channels, 1, (int) signal.size());
    }
    juce::ChildProcess aubio;
    std::vector<double> values;
    if (aubio.start (juce::StringArray { "aubiopitch", "-i", file.getFullPathName(), "-p", "yin", "-u", "midi", "-B", "2048", "-H", "256" },
                     juce::ChildProcess::wantStdOut))
    {
        for (const auto& line : juce::StringArray::fromLines (aubio.readAllProcessOutput()))
        {
            const auto parts = juce::StringArray::fromTokens (line, " ", "");
            // Keeps lines of exactly two fields, time and MIDI pitch, inside the time range;
            // pitches of 1 or less are not counted as notes.
            if (parts.size() == 2 && parts[0].getDoubleValue() >= from && parts[0].getDoubleValue() < to && parts[1].getDoubleValue() > 1.0)
                values.push_back (parts[1].getDoubleValue());
        }
        aubio.waitForProcessToFinish (10000);
    }
    file.deleteFile();
    return values.empty() ? NAN : median (values);
}

// Starts from the effect's defaults and overrides just these values; the voice, parameter 12, is
// left for the caller to set per note.
std::shared_ptr<brenvo::EffectParams> fastestFullStrength()
{
    auto params = brenvo::makeEffect (brenvo::EffectType::tune, 1).params;
    params->params[0].store (0.0f);                                      // retune -3 ms
    params->params[1].store (1.0f);                                      // full amount
    params->params[6].store (brenvo::tuneChoiceToNormalised (6, 0));     // chromatic
    params->strength.store (1.0f);
    params->level.store (2.0f / 3.0f);
    return params;
}
} // namespace

int main()
{
    struct NoteCase { double sung; int voice; };
    const NoteCase notes[] = {
        { 45.40, 0 }, { 50.70, 0 }, { 48.45, 1 }, { 52.62, 1 }, { 57.30, 1 }, { 61.56, 1 },
        { 64.20, 1 }, { 66.65, 1 }, { 69.41, 2 }, { 74.58, 2 }, { 79.35, 3 }, { 83.70, 3 },
    };

    std::printf ("Accuracy: fastest retune, full strength, chromatic scale, 1.2 s notes, middle 0.6 s\n");
    std::printf ("%8s %7s %8s %10s %10s %12s\n", "sung", "target", "voice", "median ct", "max ct", "aubio ct");
    std::vector<double> allErrors;
    double worstMedian = 0.0;
    for (const auto& n : notes)
    {
        // A new instance per note, so no detector or delay state carries over from the one before.
        brenvo::TuneFx fx;
        auto params = fastestFullStrength();
        params->params[12].store (brenvo::tuneChoiceToNormalised (12, n.voice));
        const double seconds = 1.2;
        auto out = run (fx, *params, sing (n.sung, seconds));
        // Dropping the latency lines the output up with the sung note, so the times below count
        // from the note's start.
        out.erase (out.begin(), out.begin() + fx.latencySamples());

        // 48.45 has to come out at 48, 45 cents down, while 61.56 has to rise 44 cents to 62.
        const double target = std::round (n.sung);
        std::vector<double> errors;
        // About 50 overlapping windows, 10 ms apart. Each spans 4096 samples, or 85 ms, so the
        // last ends just before 0.9 s, clear of the fade-out.
        for (double t = 0.3; t < 0.8; t += 0.01)
            errors.push_back (std::abs (framePitch (out, (int) (t * fs), midiToHz (target)) - target) * 100.0);
        const double med = median (errors);
        const double max = *std::max_element (errors.begin(), errors.end());
        // Signed, unlike the errors above, and for display only: NaN here doesn't affect the
        // verdict.
        const double aubio = (aubioMedian (out, 0.3, 0.9) - target) * 100.0;
        worstMedian = std::max (worstMedian, med);
        allErrors.insert (allErrors.end(), errors.begin(), errors.end());
        std::printf ("%8.2f %7.0f %8s %10.2f %10.2f %12.2f\n", n.sung, target,
                     brenvo::tuneVoiceName (n.voice).toRawUTF8(), med, max, aubio);
    }
    const double allMedian = median (allErrors);
    const double allMax = *std::max_element (allErrors.begin(), allErrors.end());
    // Judged by the worst single note's median, so one bad note can't hide among eleven good ones;
    // the overall median is only printed.
    const bool accurate = worstMedian <= 2.0 && allMax <= 5.0;
    std::printf ("all notes: median %.2f ct, worst note median %.2f ct (target 2), max %.2f ct (target 5)%s\n\n",
                 allMedian, worstMedian, allMax, accurate ? "" : "  MISSED");

    // Speed: a melody with vibrato and gaps, as a singer would give it.
    std::vector<float> melody;
    const double tunes[] = { 57.3, 59.8, 60.4, 62.1, 64.3, 62.7, 60.2, 59.6, 55.4, 57.1 };
    // Each pass adds 0.55 s of note and 0.05 s of silence, so about 100 passes fill the minute.
    // The pass number seeds the noise, which makes it differ even when a pitch comes round again.
    for (int i = 0; melody.size() < (size_t) (60.0 * fs); ++i)
    {
        const auto note = sing (tunes[i % 10], 0.55, 25.0, i);
        melody.insert (melody.end(), note.begin(), note.end());
        melody.insert (melody.end(), (size_t) (0.05 * fs), 0.0f);
    }
    melody.resize ((size_t) (60.0 * fs));

    // `changes` holds parameter indices with the raw values to store over the defaults.
    struct SpeedCase { const char* what; std::vector<std::pair<int, float>> changes; };
    const SpeedCase speeds[] = {
        { "defaults (Moderni, male voice)", {} },
        { "deep voice, formants, doubler", { { 12, 0.0f }, { 16, 1.0f }, { 4, 0.7f } } },
    };
    bool fast = true;
    std::printf ("Speed: one instance, 60 s mono 48 kHz, best of 3 (target 150x)\n");
    for (const auto& s : speeds)
    {
        auto params = brenvo::makeEffect (brenvo::EffectType::tune, 1).params;
        for (const auto& [i, v] : s.changes)
            params->params[(size_t) i].store (v);
        double best = 1.0e9;
        for (int runIndex = 0; runIndex < 3; ++runIndex)
        {
            // Construction and the copying of the melody stay outside the timed stretch, which is
            // why the chunk loop is written out here instead of calling run().
            brenvo::TuneFx fx;
            std::vector<float> l = melody, r = melody;
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < (int) l.size(); i += brenvo::EffectProcessor::maxChunk)
                fx.runBlock (l.data() + i, r.data() + i, std::min (brenvo::EffectProcessor::maxChunk, (int) l.size() - i), *params, fs);
            best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        // 150 times real time means finishing the 60 s in 0.4 s or less.
        const double times = 60.0 / best;
        const bool met = times >= 150.0;
        // Only the case without changes, the defaults, can fail the benchmark; the heavier one is
        // printed for information.
        fast = fast && (met || s.changes.size() > 0);
        std::printf ("  %-32s %7.0fx%s\n", s.what, times, met ? "" : "  below 150x");
    }
    return accurate && fast ? 0 : 1;
}
