#include "engine/synth/Instrument.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

using brenvo::Instrument;
using brenvo::test::rmsOf;
using brenvo::test::toDb;

namespace
{
constexpr double kRate = 48000.0;

// Renders in engine-sized blocks into separate left and right buffers and returns the left channel,
// after checking that the right one carries the same mono signal.
std::vector<float> renderSeconds (Instrument& inst, double seconds, double rate = kRate)
{
    const int total = (int) std::lround (seconds * rate);
    std::vector<float> left ((size_t) total, 0.0f), right ((size_t) total, 0.0f);
    for (int pos = 0; pos < total; pos += 512)
    {
        const int n = std::min (512, total - pos);
        inst.render (left.data() + pos, right.data() + pos, n, rate);
    }
    EXPECT_EQ (left, right);
    return left;
}

// Magnitude spectrum of a Hann-windowed excerpt, zero-padded to a power of two of at least 4x its length.
struct Spectrum
{
    std::vector<double> mag;
    double binHz = 0.0;
};

Spectrum spectrumOf (const std::vector<float>& x, double fromSec, double lenSec, double rate)
{
    const int start = (int) (fromSec * rate), len = (int) (lenSec * rate);
    int n = 1;
    while (n < len * 4)
        n <<= 1;
    std::vector<std::complex<double>> a ((size_t) n);
    for (int i = 0; i < len; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (len - 1));
        a[(size_t) i] = x[(size_t) (start + i)] * w;
    }
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[(size_t) i], a[(size_t) j]);
    }
    for (int size = 2; size <= n; size <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * M_PI / size);
        for (int i = 0; i < n; i += size)
        {
            std::complex<double> w (1.0, 0.0);
            for (int k = 0; k < size / 2; ++k, w *= step)
            {
                const auto u = a[(size_t) (i + k)], v = a[(size_t) (i + k + size / 2)] * w;
                a[(size_t) (i + k)] = u + v;
                a[(size_t) (i + k + size / 2)] = u - v;
            }
        }
    }
    Spectrum s;
    s.binHz = rate / n;
    s.mag.resize ((size_t) n / 2);
    for (int i = 0; i < n / 2; ++i)
        s.mag[(size_t) i] = std::abs (a[(size_t) i]);
    return s;
}

// Strongest spectral peak between loHz and hiHz, refined by parabolic interpolation on log magnitudes.
// A plucked string may have a stronger overtone than its fundamental, hence the window.
double peakFrequency (const std::vector<float>& x, double fromSec, double lenSec, double loHz, double hiHz,
                      double rate = kRate)
{
    const auto s = spectrumOf (x, fromSec, lenSec, rate);
    size_t best = (size_t) (loHz / s.binHz);
    for (size_t i = best; i + 1 < s.mag.size() && (double) i * s.binHz < hiHz; ++i)
        if (s.mag[i] > s.mag[best])
            best = i;
    const double l = std::log (s.mag[best - 1] + 1e-30), c = std::log (s.mag[best] + 1e-30),
                 r = std::log (s.mag[best + 1] + 1e-30);
    const double offset = 0.5 * (l - r) / (l - 2.0 * c + r);
    return ((double) best + offset) * s.binHz;
}

double energyShareAbove (const std::vector<float>& x, double fromSec, double lenSec, double hz)
{
    const auto s = spectrumOf (x, fromSec, lenSec, kRate);
    double above = 0.0, all = 0.0;
    for (size_t i = 0; i < s.mag.size(); ++i)
    {
        const double e = s.mag[i] * s.mag[i];
        all += e;
        if ((double) i * s.binHz >= hz)
            above += e;
    }
    return all > 0.0 ? above / all : 0.0;
}

double cents (double f, double ref) { return 1200.0 * std::log2 (f / ref); }

// Last sample that is not exactly zero, in seconds.
double lastSound (const std::vector<float>& x, double rate = kRate)
{
    for (size_t i = x.size(); i-- > 0;)
        if (x[i] != 0.0f)
            return (double) i / rate;
    return 0.0;
}

int voicesWithKey (const Instrument& inst, int key)
{
    int n = 0;
    for (const auto& v : inst.voices)
        n += (v.active && v.key == key) ? 1 : 0;
    return n;
}
} // namespace

TEST (InstrumentTables, TypesNotesAndNames)
{
    const char* keys[] = { "synth", "bass", "epiano", "pluck", "drums" };
    for (int t = 0; t < brenvo::numInstrumentTypes; ++t)
    {
        int found = -1;
        EXPECT_TRUE (brenvo::instrumentTypeById (keys[t], found));
        EXPECT_EQ (found, t);
        EXPECT_EQ (brenvo::instrumentTypeTable()[(size_t) t].type, t);
    }
    int untouched = 7;
    EXPECT_FALSE (brenvo::instrumentTypeById ("Pluck", untouched));
    EXPECT_FALSE (brenvo::instrumentTypeById ("", untouched));
    EXPECT_EQ (untouched, 7);
    EXPECT_EQ (brenvo::instrumentTypeName (2), juce::String::fromUTF8 ("Elektrické piano"));

    const struct { int note; const char* name; bool black; } notes[] = {
        { 60, "C4", false }, { 61, "C#4", true }, { 63, "D#4", true }, { 66, "F#4", true }, { 68, "G#4", true },
        { 69, "A4", false }, { 70, "A#4", true }, { 71, "B4", false }, { 0, "C-1", false }, { 127, "G9", false },
        { -1, "B-1", false }, { -2, "A#-1", true },
    };
    for (const auto& n : notes)
    {
        EXPECT_EQ (brenvo::noteName (n.note), n.name) << n.note;
        EXPECT_EQ (brenvo::isBlackKey (n.note), n.black) << n.note;
    }
}

TEST (Instrument, Note69SoundsAt440ForEveryPitchedSound)
{
    // The pluck's string has a whole-sample length, so its tuning is only as fine as one sample.
    const struct { int type; double rate; double toleranceCents; } cases[] = {
        { Instrument::synth, 48000.0, 12.0 }, // two saws 10 cents apart: the peak sits between them
        { Instrument::bass, 48000.0, 3.0 },
        { Instrument::epiano, 48000.0, 3.0 },
        { Instrument::pluck, 48000.0, 12.0 },
        { Instrument::pluck, 44100.0, 15.0 },
        { Instrument::synth, 96000.0, 12.0 },
    };
    for (const auto& c : cases)
    {
        Instrument inst (c.type);
        inst.prepare (c.rate);
        inst.noteOn (69, 127);
        ASSERT_EQ (inst.activeVoices.load(), 1);
        EXPECT_FLOAT_EQ (inst.voices[0].velocityGain, 1.0f);
        const auto out = renderSeconds (inst, 1.6, c.rate);
        const double f = peakFrequency (out, 0.1, 1.5, 300.0, 600.0, c.rate);
        EXPECT_NEAR (cents (f, 440.0), 0.0, c.toleranceCents) << "type " << c.type << " at " << c.rate << ": " << f << " Hz";
    }

    // An octave down and up on the pluck stays in tune as well.
    for (int key : { 57, 81 })
    {
        Instrument inst (Instrument::pluck);
        inst.noteOn (key, 100);
        const auto out = renderSeconds (inst, 1.2);
        const double expected = 440.0 * std::pow (2.0, (key - 69) / 12.0);
        EXPECT_NEAR (cents (peakFrequency (out, 0.1, 1.0, expected * 0.7, expected * 1.4), expected), 0.0, 12.0) << key;
    }
}

TEST (Instrument, LevelFollowsVelocityWithAFloor)
{
    // Gain is velocity / 127, never below 0.05 (so velocity 3 and 6 play equally loud). The electric
    // piano also grows brighter with velocity, which moves its level a little beyond the gain.
    const struct { int type; int key; double toleranceDb; } cases[] = {
        { Instrument::synth, 60, 0.3 }, { Instrument::bass, 40, 0.3 }, { Instrument::epiano, 64, 1.5 },
        { Instrument::pluck, 55, 0.3 }, { Instrument::drums, 38, 0.3 }, { Instrument::drums, 41, 0.3 },
    };
    for (const auto& c : cases)
    {
        auto levelAt = [&c] (int velocity)
        {
            Instrument inst (c.type); // fresh, so the noise sequence is the same for each velocity
            inst.noteOn (c.key, velocity);
            const auto out = renderSeconds (inst, 0.4);
            return toDb (rmsOf (out.data(), (int) out.size()));
        };
        const double loud = levelAt (127), half = levelAt (64), v6 = levelAt (6), v3 = levelAt (3);
        EXPECT_NEAR (loud - half, 20.0 * std::log10 (127.0 / 64.0), c.toleranceDb) << "type " << c.type;
        EXPECT_NEAR (loud - v3, 26.02, c.toleranceDb) << "type " << c.type;
        EXPECT_NEAR (v6, v3, 0.01) << "type " << c.type;
    }
}

// Tone voices render side by side (their filters share a loop); each must still sound exactly as
// it does alone, and the mix must add them in voice order: bit for bit the sum of the voices
// rendered one at a time. Five overlapping notes with different velocities, released at different
// times, so voices fall silent inside a block while others play on.
TEST (Instrument, ToneVoicesTogetherAreTheSumOfEachAlone)
{
    struct Note
    {
        int key, velocity, on, off; // samples
    };
    const Note notes[] = { { 60, 100, 0, 7200 }, { 64, 70, 480, 20000 }, { 67, 127, 2400, 9000 },
                           { 48, 40, 4800, 30000 }, { 72, 90, 6240, 12345 } };
    const int total = 72000;

    // Renders the notes in engine blocks split where an event falls.
    const auto render = [total] (int type, const std::vector<Note>& playing) {
        Instrument inst (type);
        inst.prepare (kRate);
        std::vector<float> out ((size_t) total, 0.0f);
        int cursor = 0;
        for (int block = 0; block < total; block += 512)
        {
            const int end = std::min (block + 512, total);
            for (int at = block; at < end; ++at)
            {
                bool event = false;
                for (const auto& n : playing)
                    event = event || n.on == at || n.off == at;
                if (! event)
                    continue;
                if (at > cursor)
                    inst.render (out.data() + cursor, nullptr, at - cursor, kRate);
                cursor = at;
                for (const auto& n : playing)
                {
                    if (n.off == at)
                        inst.noteOff (n.key);
                    if (n.on == at)
                        inst.noteOn (n.key, n.velocity);
                }
            }
            inst.render (out.data() + cursor, nullptr, end - cursor, kRate);
            cursor = end;
        }
        return out;
    };

    for (int type : { Instrument::synth, Instrument::bass, Instrument::epiano })
    {
        const auto together = render (type, { std::begin (notes), std::end (notes) });
        std::vector<float> sum ((size_t) total, 0.0f);
        for (const auto& n : notes)
        {
            const auto alone = render (type, { n });
            for (int i = 0; i < total; ++i)
                sum[(size_t) i] += alone[(size_t) i];
        }
        int differ = 0;
        for (int i = 0; i < total; ++i)
            differ += std::memcmp (&together[(size_t) i], &sum[(size_t) i], sizeof (float)) != 0;
        EXPECT_EQ (differ, 0) << "type " << type;
        EXPECT_GT (rmsOf (together.data() + 20000, 8000), 0.01);
        EXPECT_EQ (together.back(), 0.0f); // every voice has ended
    }
}

TEST (Instrument, SeventeenthNoteStealsTheOldestAndHeldKeysRetrigger)
{
    Instrument inst (Instrument::synth);
    for (int k = 40; k < 56; ++k)
    {
        inst.noteOn (k, 100);
        renderSeconds (inst, 0.01);
    }
    ASSERT_EQ (inst.activeVoices.load(), 16);

    inst.noteOn (56, 100);
    EXPECT_EQ (inst.activeVoices.load(), 16);
    EXPECT_EQ (voicesWithKey (inst, 40), 0);
    for (int k = 41; k <= 56; ++k)
        EXPECT_EQ (voicesWithKey (inst, k), 1) << k;

    // Next in line is the second note played, not the one in the stolen slot.
    inst.noteOn (57, 100);
    EXPECT_EQ (voicesWithKey (inst, 41), 0);
    EXPECT_EQ (voicesWithKey (inst, 56), 1);

    // Re-striking a held key restarts its own voice; once released, a new strike takes another voice.
    Instrument small (Instrument::epiano);
    small.noteOn (60, 100);
    renderSeconds (small, 0.5);
    const float decayed = small.voices[0].envelope;
    small.noteOn (60, 100);
    EXPECT_EQ (small.activeVoices.load(), 1);
    EXPECT_LT (small.voices[0].envelope, decayed); // attack starts again from zero
    small.noteOff (60);
    small.noteOn (60, 100);
    EXPECT_EQ (voicesWithKey (small, 60), 2);
}

TEST (Instrument, ClosedHiHatChokesTheOpenOne)
{
    auto play = [] (bool closeIt)
    {
        Instrument kit (Instrument::drums);
        kit.noteOn (46, 127);
        auto out = renderSeconds (kit, 0.05);
        if (closeIt)
            kit.noteOn (42, 127);
        const auto rest = renderSeconds (kit, 1.0);
        out.insert (out.end(), rest.begin(), rest.end());
        return out;
    };
    const auto ringing = play (false), choked = play (true);
    // Closed hi-hat is done after 0.2 x 1.08 s at the default release; the open one would ring on to 1.3 s.
    const int from = (int) (0.35 * kRate), len = (int) (0.3 * kRate);
    EXPECT_GT (toDb (rmsOf (ringing.data() + from, len)), -50.0);
    EXPECT_EQ (rmsOf (choked.data() + from, len), 0.0);
    EXPECT_LT (lastSound (choked), 0.05 + 0.22);
}

TEST (Instrument, DrumKitNotesPlayTheirSounds)
{
    const std::pair<int, const char*> expectedMap[] = {
        { 36, "Kopák" }, { 38, "Virbl" }, { 39, "Clap" }, { 42, "HiHat zavřený" },
        { 46, "HiHat otevřený" }, { 41, "Tom nízký" }, { 45, "Tom střední" }, { 49, "Činel" },
    };
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (brenvo::drumMap()[i].note, expectedMap[i].first);
        EXPECT_EQ (brenvo::drumMap()[i].name, juce::String::fromUTF8 (expectedMap[i].second));
    }

    // tone 0.5 and release 1/3 make the pitch and length factors 1, so lengths and tunings are nominal.
    enum Colour { dark, bright, any };
    const struct { int key; double length; double pitch; Colour colour; } cases[] = {
        { 36, 0.9, 0.0, dark }, { 38, 0.7, 0.0, any }, { 39, 0.5, 0.0, any }, { 42, 0.2, 0.0, bright },
        { 46, 1.2, 0.0, bright }, { 49, 3.5, 0.0, bright }, { 41, 1.2, 95.0, dark }, { 45, 1.2, 135.0, dark },
        { 50, 1.2, 100.0 * std::pow (2.0, 9.0 / 12.0), dark }, // any other key: a tom tuned by its number
    };
    for (const auto& c : cases)
    {
        Instrument kit (Instrument::drums);
        kit.tone = 0.5f;
        kit.release = 1.0f / 3.0f;
        kit.noteOn (c.key, 127);
        kit.noteOff (c.key); // ignored: drums always play out
        const auto out = renderSeconds (kit, 4.0);
        EXPECT_NEAR (lastSound (out), c.length, 0.002) << c.key;
        EXPECT_EQ (kit.activeVoices.load(), 0) << c.key;
        if (c.pitch > 0.0)
        {
            EXPECT_NEAR (cents (peakFrequency (out, 0.25, 0.5, 20.0, 1000.0), c.pitch), 0.0, 15.0) << c.key;
        }
        const double share = energyShareAbove (out, 0.0, 0.15, 4000.0);
        if (c.colour == bright)
        {
            EXPECT_GT (share, 0.5) << c.key;
        }
        else if (c.colour == dark)
        {
            EXPECT_LT (share, 0.02) << c.key;
        }
    }
}

TEST (Instrument, EveryNoteAndVelocityStaysFiniteBelowFullScale)
{
    const struct { float tone, release; } knobs[] = { { 0.0f, 0.0f }, { 0.6f, 0.4f }, { 1.0f, 1.0f }, { 1.0f, 0.0f } };
    for (int type = 0; type < brenvo::numInstrumentTypes; ++type)
    {
        float worst = 0.0f;
        for (const auto& k : knobs)
        {
            Instrument inst (type);
            inst.tone = k.tone;
            inst.release = k.release;
            std::vector<float> left (512), right (512);
            for (int key = 0; key <= 127; ++key)
            {
                for (int velocity : { 1, 64, 127 })
                {
                    inst.allNotesOff();
                    inst.noteOn (key, velocity);
                    for (int block = 0; block < 24; ++block)
                    {
                        if (block == 16)
                            inst.noteOff (key);
                        std::fill (left.begin(), left.end(), 0.0f);
                        inst.render (left.data(), right.data(), 512, kRate);
                        for (float s : left)
                        {
                            ASSERT_TRUE (std::isfinite (s)) << "type " << type << " key " << key;
                            worst = std::max (worst, std::abs (s));
                        }
                    }
                }
            }
        }
        EXPECT_LT (worst, 1.0f) << "type " << type;
    }
}

TEST (Instrument, SilentOnceReleasedTailsEndOrAfterReset)
{
    for (int type = 0; type < brenvo::numInstrumentTypes; ++type)
    {
        const std::vector<int> keys = type == Instrument::drums ? std::vector<int> { 36, 38, 46, 49 }
                                                                 : std::vector<int> { 36, 60, 64, 96 };
        Instrument inst (type);
        inst.release = 1.0f; // the longest tails
        for (int k : keys)
            inst.noteOn (k, 127);
        const auto held = renderSeconds (inst, 0.5);
        EXPECT_GT (toDb (rmsOf (held.data(), (int) held.size())), -40.0) << type;
        for (int k : keys)
            inst.noteOff (k);
        const auto tail = renderSeconds (inst, 16.0);
        EXPECT_LT (lastSound (tail), 14.1) << type;
        EXPECT_EQ (inst.activeVoices.load(), 0) << type;
        const auto after = renderSeconds (inst, 0.1);
        EXPECT_EQ (lastSound (after), 0.0) << type;

        // A reset request silences held notes at the next render.
        for (int k : keys)
            inst.noteOn (k, 127);
        renderSeconds (inst, 0.05);
        inst.resetRequested = true;
        const auto reset = renderSeconds (inst, 0.05);
        EXPECT_EQ (lastSound (reset), 0.0) << type;
        EXPECT_EQ (inst.activeVoices.load(), 0) << type;
        EXPECT_FALSE (inst.resetRequested.load());
    }
}

TEST (Instrument, KnobsStayInRangeSoThePluckAlwaysDecays)
{
    Instrument inst (Instrument::pluck);
    inst.release = 2.0f; // as a hand-edited project file may carry
    inst.tone = -3.0f;
    EXPECT_EQ (inst.release.load(), 1.0f);
    EXPECT_EQ (inst.tone.load(), 0.0f);
    inst.tone.store (std::nanf (""));
    EXPECT_FLOAT_EQ (inst.tone.load(), 0.6f);
    Instrument other (Instrument::synth);
    other.release = inst.release;
    EXPECT_EQ (other.release.load(), 1.0f);

    inst.noteOn (45, 127);
    const auto out = renderSeconds (inst, 13.0);
    const int second = (int) kRate;
    const double start = rmsOf (out.data(), second), later = rmsOf (out.data() + 11 * second, second);
    EXPECT_LT (toDb (later), toDb (start) - 30.0);
    EXPECT_LT (brenvo::test::peakOf (out.data(), (int) out.size()), 1.0f);
}
