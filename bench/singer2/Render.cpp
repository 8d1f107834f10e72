/*
 * Sings a plan by sending a train of glottal pulses and noise through formant filters. renderPlan
 * first walks the notes and writes curves of pitch, gains, formants and noise against time, then
 * runs sample by sample and reads them back. The curves only move forward, in writing as in
 * reading, so each note's ending is written just before the note that follows it. One Random
 * serves both passes, so an extra draw in the first changes the noise of the second. At the end
 * the samples are scaled to the asked peak.
 */
#include "Render.h"

#include "Filters.h"
#include "Glottis.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace singer2
{
namespace
{
// Values at moments, read back in increasing time. A segment may ease in and out (a raised
// cosine: the pitch's glides and falls) or run straight (gains, the scoop's approach).
class Curve
{
public:
    // A point earlier than the last is moved up to it, not sorted in, so times never decrease.
    // Added after 1.00, a point at 0.98 lands at 1.00 and the curve jumps there to its value.
    // smooth shapes the segment that ends at this point.
    void add (double t, double v, bool smooth = false)
    {
        if (! points.empty() && t < points.back().t)
            t = points.back().t;
        points.push_back ({ t, v, smooth });
    }

    double at (double t)
    {
        if (points.empty())
            return 0.0;
        // The cursor never goes back, so t must not decrease between calls. Of several points at
        // one time the last wins.
        while (cursor + 1 < points.size() && points[cursor + 1].t <= t)
            ++cursor;
        const Point& a = points[cursor];
        if (t <= a.t || cursor + 1 >= points.size())
            return a.v;
        const Point& b = points[cursor + 1];
        // The loop leaves b.t above t, and t is above a.t here, so the divisor is above zero.
        double x = (t - a.t) / (b.t - a.t);
        if (b.smooth)
            x = 0.5 - 0.5 * std::cos (M_PI * x);
        return a.v + (b.v - a.v) * x;
    }

private:
    struct Point
    {
        double t, v;
        bool smooth;
    };
    std::vector<Point> points;
    size_t cursor = 0;
};

class FormantCurve
{
public:
    void add (double t, const Formants& f)
    {
        if (! keys.empty() && t < keys.back().first)
            t = keys.back().first;
        keys.push_back ({ t, f });
    }

    Formants at (double t)
    {
        while (cursor + 1 < keys.size() && keys[cursor + 1].first <= t)
            ++cursor;
        const auto& a = keys[cursor];
        if (t <= a.first || cursor + 1 >= keys.size())
            return a.second;
        const auto& b = keys[cursor + 1];
        const double x = (t - a.first) / (b.first - a.first);
        Formants f;
        for (int i = 0; i < 5; ++i)
        {
            f.freq[i] = a.second.freq[i] + (b.second.freq[i] - a.second.freq[i]) * x;
            f.width[i] = a.second.width[i] + (b.second.width[i] - a.second.width[i]) * x;
        }
        return f;
    }

private:
    std::vector<std::pair<double, Formants>> keys;
    size_t cursor = 0;
};

// Noise colours added after the tract: the hiss of s and t, the hush of š and k, the flat
// breath of f, the low puff of p.
enum Channel
{
    hiss, hush, flat, puff, channelCount
};

// These keep the voice sounding through the closure; the other consonants silence it and go
// through the noise channels.
bool isVoiced (Consonant c) { return c == Consonant::m || c == Consonant::n || c == Consonant::l; }
bool isPlosive (Consonant c) { return c == Consonant::p || c == Consonant::t || c == Consonant::k; }

// How much the voice is damped while the tract is closed at the lips or tongue.
double voicedGain (Consonant) { return 0.3; }

Channel channelOf (Consonant c)
{
    switch (c)
    {
        case Consonant::s:
        case Consonant::t:  return hiss;
        case Consonant::sh:
        case Consonant::k:  return hush;
        case Consonant::f:  return flat;
        default:            return puff;
    }
}

// Loudness of each consonant's noise against a sung vowel.
double noiseGain (Consonant c)
{
    switch (c)
    {
        case Consonant::s:  return 0.6;
        case Consonant::sh: return 0.6;
        case Consonant::f:  return 0.06;
        case Consonant::p:  return 0.35;
        case Consonant::t:  return 0.45;
        case Consonant::k:  return 0.40;
        default:            return 0.0;
    }
}

// The vowel's formants as the tongue and lips leave the consonant: they start from the place of
// articulation and move to the vowel over some tens of milliseconds.
Formants onsetShape (const Formants& vowel, Consonant c, double scale)
{
    Formants f = vowel;
    switch (c)
    {
        case Consonant::p:
        case Consonant::f:
        case Consonant::m:
            for (int i = 0; i < 3; ++i)
                f.freq[i] *= 0.82;
            break;
        case Consonant::k:
            f.freq[0] *= 0.75;
            // k draws the second and third formants together to a fifth of their distance: 1000
            // and 2500 become 1675 and 1975. Both lines read vowel, since f.freq[1] has changed by
            // the time the third is worked out.
            f.freq[1] = 0.55 * vowel.freq[1] + 0.45 * vowel.freq[2];
            f.freq[2] = 0.35 * vowel.freq[1] + 0.65 * vowel.freq[2];
            break;
        case Consonant::t:
        case Consonant::n:
        case Consonant::s:
        case Consonant::sh:
        case Consonant::l:
            f.freq[0] *= 0.78;
            // Halfway towards 1750 Hz: at scale 1, a second formant of 800 starts from 1275 and
            // one of 2200 from 1975.
            f.freq[1] = 0.5 * vowel.freq[1] + 0.5 * 1750.0 * scale;
            break;
        case Consonant::none:
            break;
    }
    return f;
}

const LfPulse& pulseFor (double rd)
{
    // Each pulse takes an iterative solve, so 121 of them, from 0.3 to 2.7 in steps of 0.02, are
    // built once. The nearest is taken: 1.005 gives index 35, the pulse for 1.0. The table lasts
    // until the program ends, so renderPlan may keep a pointer into it.
    static const std::vector<LfPulse> table = [] {
        std::vector<LfPulse> t;
        for (int i = 0; i <= 120; ++i)
            t.push_back (LfPulse::fromRd (0.3 + 0.02 * i));
        return t;
    }();
    const int i = std::clamp ((int) std::lround ((rd - 0.3) / 0.02), 0, 120);
    return table[(size_t) i];
}

// Low-passed white noise, one value per call, with a standard deviation of about one.
class Wander
{
public:
    // callRate must be the rate at which next is really called. The filter cuts the variance to k
    // / (2 - k), which gain undoes: for 1.2 Hz at 2756 calls a second, k is about 0.0027 and gain
    // about 27.
    Wander (double cutoff, double callRate, Random& r) : random (r)
    {
        k = 1.0 - std::exp (-twoPi * cutoff / callRate);
        gain = 1.0 / std::sqrt (k / (2.0 - k));
    }
    double next()
    {
        y += k * (random.normal() - y);
        return y * gain;
    }

private:
    Random& random;
    double k = 0.0, gain = 1.0, y = 0.0;
};
} // namespace

double drawConsonantLength (Consonant consonant, double room, Random& random)
{
    double low = 0.0, high = 0.0;
    switch (consonant)
    {
        case Consonant::none: return 0.0;
        case Consonant::m:
        case Consonant::n:    low = 0.06; high = 0.11; break;
        case Consonant::l:    low = 0.045; high = 0.08; break;
        case Consonant::p:
        case Consonant::t:
        case Consonant::k:    low = 0.06; high = 0.11; break;
        case Consonant::s:
        case Consonant::sh:   low = 0.08; high = 0.14; break;
        case Consonant::f:    low = 0.07; high = 0.12; break;
    }
    // Little room shortens the consonant: s with 0.2 s of room draws 0.046 to 0.08. The cap of
    // 0.45 of the room is itself kept at 0.035 or more, because clamp needs an upper bound that is
    // not below the lower.
    const double length = random.range (low, high) * std::min (1.0, room / 0.35);
    return std::clamp (length, 0.035, std::max (0.035, 0.45 * room));
}

std::vector<float> renderPlan (const Voice& voice, const std::vector<PlanNote>& plan, double rate,
                               double seconds, double peak, std::uint64_t seed)
{
    Random random (seed);
    const double scale = voice.tractScale;

    Curve pitch, vibrato, voiceGain, aspiration, breath, zeroDepth, zeroFreq, roughness;
    std::array<Curve, channelCount> noise;
    FormantCurve formants;
    // Curve::at holds the first value back to time zero, so each of these is pinned at 0 ahead of
    // what the notes add.
    for (Curve* c : { &voiceGain, &aspiration, &breath, &zeroDepth, &vibrato, &roughness })
        c->add (0.0, 0.0);
    for (auto& c : noise)
        c.add (0.0, 0.0);
    zeroFreq.add (0.0, 1000.0);
    if (! plan.empty())
    {
        pitch.add (0.0, plan[0].pitch - plan[0].scoop);
        formants.add (0.0, vowelFormants (voice.type, plan[0].vowel, scale));
    }

    // How a note ends depends on what follows it; `next` is null after the take's last note.
    auto endNote = [&] (const PlanNote& p, const PlanNote* next) {
        const Formants fp = vowelFormants (voice.type, p.vowel, scale);
        const double length = p.end - p.start;
        const bool toRest = next == nullptr || next->afterRest;
        // Longer notes swell or sink by up to 12 % at their middle.
        if (length > 0.3)
            voiceGain.add (p.start + 0.5 * length, p.level * random.range (0.88, 1.12));

        // Now and then a rough stretch: every other pulse a little weaker and later (diplophonia).
        if (length > 0.4 && random.chance (0.2))
        {
            const double stretch = random.range (0.1, 0.3);
            // The inner max keeps the bounds of range in order. The stretch still ends inside the
            // note: when the max applies it ends by 0.1 + 0.3 = 0.4 s, and length is above that.
            const double from = p.start + random.range (0.1, std::max (0.1, length - stretch - 0.05));
            const double depth = random.range (0.04, 0.1);
            roughness.add (from, 0.0);
            roughness.add (from + 0.03, depth);
            roughness.add (from + stretch - 0.03, depth);
            roughness.add (from + stretch, 0.0);
        }

        // The vibrato grows late in the note and lasts into its fall.
        if (p.vibrato > 0.0)
        {
            const double begin = p.start + p.vibratoDelay;
            // The vibrato grows over 0.4 s or half of what is left, whichever is shorter: with 0.2
            // s left it takes 0.1. At 0.05 s or less the note stays straight.
            const double grow = std::min (0.4, 0.5 * (p.end - begin));
            if (grow > 0.05)
            {
                vibrato.add (begin, 0.0);
                vibrato.add (begin + grow, p.vibrato * random.range (0.85, 1.0));
                vibrato.add (p.end, p.vibrato);
                const double stop = toRest ? p.end + p.fallTime : p.end + 0.03;
                vibrato.add (stop, p.vibrato);
                vibrato.add (stop + 0.005, 0.0);
            }
        }

        if (toRest)
        {
            voiceGain.add (p.end, p.level);
            // Holds the pitch up to the note's end; without this point the fall would begin at the
            // last point written, early in the note.
            pitch.add (p.end, p.pitch, true);
            if (p.fall > 0.0)
            {
                voiceGain.add (p.end + 0.5 * p.fallTime, 0.5 * p.level);
                pitch.add (p.end + p.fallTime, p.pitch - p.fall, true);
            }
            voiceGain.add (p.end + p.fallTime, 0.0);
            return;
        }
        const Consonant c = next->consonant;
        voiceGain.add (p.end, p.level);
        if (c == Consonant::none)
        {
            // In layOut's plans a slurred note starts where this one ends, so the vowels blend
            // over 0.05 s, from 0.02 before to the point the loop below sets 0.03 after.
            if (next->vowel != p.vowel)
                formants.add (p.end - 0.02, fp);
        }
        else if (isVoiced (c))
        {
            voiceGain.add (p.end + 0.012, voicedGain (c) * next->level);
            formants.add (p.end, fp);
        }
        else
        {
            voiceGain.add (p.end + 0.018, 0.0);
            formants.add (p.end + 0.01, fp);
        }
    };

    for (size_t i = 0; i < plan.size(); ++i)
    {
        const PlanNote& nt = plan[i];
        const PlanNote* prev = i > 0 ? &plan[i - 1] : nullptr;
        // The ending of the note before depends on this one, and must be written first because its
        // points are earlier.
        if (prev != nullptr)
            endNote (*prev, &nt);

        const bool rest = prev == nullptr || nt.afterRest;
        const Consonant c = nt.consonant;
        const double cl = c == Consonant::none ? 0.0 : nt.consonantLength;
        const double cs = nt.start - cl;
        const double level = nt.level;
        const double length = nt.end - nt.start;
        const Formants fv = vowelFormants (voice.type, nt.vowel, scale);
        const Formants onset = onsetShape (fv, c, scale);

        // An audible breath in before a phrase.
        if (rest)
        {
            // The breath keeps 0.05 s clear of the last sound and 0.07 of the next, and needs more
            // than 0.15 between them, so rests up to 0.27 s pass without one.
            const double gapStart = prev != nullptr ? prev->end + prev->fallTime + 0.05 : 0.05;
            const double stop = cs - 0.07;
            const double begin = std::max (gapStart, stop - random.range (0.25, 0.5));
            if (stop - begin > 0.15)
            {
                const double b = random.range (0.05, 0.12);
                breath.add (begin, 0.0);
                breath.add (begin + 0.4 * (stop - begin), b);
                breath.add (stop - 0.04, 0.7 * b);
                breath.add (stop, 0.0);
            }
        }

        // Pitch: a glide from the note before, or an onset from below (the scoop).
        const double tau = std::min (voice.scoopTime, length / 8.0);
        if (! rest && c == Consonant::none)
        {
            const double g = nt.glide;
            const double jump = nt.pitch - prev->pitch;
            // The glide is centred on the note's start, with its first half still in the note
            // before.
            pitch.add (nt.start - 0.5 * g, prev->pitch, true);
            // Wider slurs overshoot by 7 % of the jump and settle 0.06 s later: 3 semitones give
            // 0.21, while 5 would give 0.35 and are held to 0.3.
            const double over = std::abs (jump) > 1.5 && g >= 0.025 && length > 0.15
                                    ? std::copysign (std::min (0.3, 0.07 * std::abs (jump)), jump) : 0.0;
            pitch.add (nt.start + 0.5 * g, nt.pitch + over, true);
            if (over != 0.0)
                pitch.add (nt.start + 0.5 * g + 0.06, nt.pitch, true);
        }
        else
        {
            const double from = nt.pitch - nt.scoop;
            if (rest)
                pitch.add (cs - 0.02, from, true);
            else
            {
                pitch.add (cs + 0.25 * cl, prev->pitch, true);
                pitch.add (cs + 0.7 * cl, from, true);
            }
            pitch.add (nt.start, from, true);
            // An exponential approach traced in straight pieces: of a scoop of 1 semitone, 0.37 is
            // left after tau and 0.05 after 3 tau.
            if (nt.scoop > 0.0)
                for (int k = 1; k <= 5; ++k)
                    pitch.add (nt.start + k * tau, nt.pitch - nt.scoop * std::exp (-(double) k));
            pitch.add (nt.start + 7.0 * tau, nt.pitch);
        }

        // The consonant and the vowel's onset.
        if (c == Consonant::none)
        {
            if (rest)
            {
                formants.add (nt.start - 0.03, fv);
                // Pins silence just before the rise, which would otherwise stretch back to the
                // last point of the gain.
                voiceGain.add (nt.start - 0.004, 0.0);
                voiceGain.add (nt.start + (nt.hardAttack ? 0.012 : 0.04), level);
            }
            else
            {
                formants.add (nt.start + 0.03, fv);
                voiceGain.add (nt.start + 0.03, level);
            }
            continue;
        }
        if (isVoiced (c))
        {
            const Formants closed = c == Consonant::l ? lateralFormants (voice.type, scale) : nasalFormants (voice.type, scale);
            const double g = voicedGain (c) * level;
            const double release = c == Consonant::l ? 0.05 : 0.04;
            if (rest)
            {
                formants.add (cs - 0.01, closed);
                voiceGain.add (cs, 0.0);
                voiceGain.add (cs + 0.02, g);
            }
            else
            {
                formants.add (cs + (c == Consonant::l ? 0.02 : 0.008), closed);
            }
            // The closed shape is held until just before the vowel and opens within 0.01 s; the
            // slower move from onset to vowel follows.
            formants.add (nt.start - 0.006, closed);
            formants.add (nt.start + 0.004, onset);
            formants.add (nt.start + release, fv);
            voiceGain.add (nt.start - 0.006, g);
            voiceGain.add (nt.start + 0.015, level);
            if (c != Consonant::l)
            {
                const double fz = (c == Consonant::m ? 950.0 : 1600.0) * scale;
                // The frequency is held 0.006 s longer than the depth, so the zero does not move
                // while it can be heard.
                zeroFreq.add (cs, fz);
                zeroFreq.add (nt.start + 0.01, fz);
                zeroDepth.add (cs, 0.0);
                zeroDepth.add (cs + 0.008, 1.0);
                zeroDepth.add (nt.start - 0.006, 1.0);
                zeroDepth.add (nt.start + 0.004, 0.0);
            }
            continue;
        }

        const double gain = noiseGain (c) * level;
        Curve& channel = noise[channelOf (c)];
        if (isPlosive (c))
        {
            // Closure, a short burst at the place of articulation, a little aspiration, voice.
            const double asp = std::min (c == Consonant::k ? 0.025 : 0.016, 0.25 * cl);
            // For k with cl at 0.06, the aspiration takes 0.015 s and the burst 0.006, which
            // leaves 0.039 s of silent closure before them.
            const double burst = 0.006;
            const double at = nt.start - asp - burst;
            // Without this zero the gain would climb to the burst all the way from the channel's
            // previous point.
            channel.add (at - 0.0005, 0.0);
            channel.add (at, gain);
            channel.add (at + burst, 0.25 * gain);
            channel.add (at + burst + 0.002, 0.0);
            aspiration.add (nt.start - asp, 0.0);
            aspiration.add (nt.start - asp + 0.002, 0.5 * gain);
            aspiration.add (nt.start + 0.006, 0.25 * gain);
            aspiration.add (nt.start + 0.02, 0.0);
            formants.add (nt.start - asp, onset);
            formants.add (nt.start, onset);
            formants.add (nt.start + 0.035, fv);
            voiceGain.add (nt.start, 0.0);
            voiceGain.add (nt.start + 0.012, level);
        }
        else
        {
            // With cl at 0.035 the ramp is 0.0105 and full gain comes at cs + 0.0155, just after
            // the hold point at cs + 0.015, which Curve::add then moves up to it.
            const double ramp = std::min (0.03, 0.3 * cl);
            channel.add (cs + 0.005, 0.0);
            channel.add (cs + 0.005 + ramp, gain);
            channel.add (nt.start - 0.02, gain);
            channel.add (nt.start + 0.004, 0.0);
            formants.add (nt.start - 0.01, onset);
            formants.add (nt.start + 0.035, fv);
            voiceGain.add (nt.start - 0.01, 0.0);
            voiceGain.add (nt.start + 0.02, level);
        }
    }
    if (! plan.empty())
        endNote (plan.back(), nullptr);

    // Sound, sample by sample.
    const size_t count = (size_t) std::max (0.0, seconds * rate);
    std::vector<float> out (count);
    std::array<Resonator, 5> tract;
    AntiResonator zero;
    std::array<Biquad, channelCount> colour, colour2;
    colour[hiss].bandPass (6200.0 * scale, 1.3, rate);
    colour2[hiss].highPass (3500.0 * scale, 0.7, rate);
    colour[hush].bandPass (2900.0 * scale, 1.2, rate);
    colour2[hush].highPass (1600.0 * scale, 0.7, rate);
    colour[flat].highPass (1000.0, 0.7, rate);
    colour2[flat].lowPass (8000.0, 0.7, rate);
    colour[puff].bandPass (900.0, 0.8, rate);
    colour2[puff].lowPass (3000.0, 0.7, rate);
    Biquad breathBand, breathTop;
    breathBand.bandPass (1500.0 * scale, 0.6, rate);
    breathTop.lowPass (4500.0, 0.7, rate);

    // Formants, drift and vibrato rate are renewed every 16 samples, about 0.36 ms at 44.1 kHz.
    // The two Wanders are called at that pace, so they are built with rate / block.
    constexpr int block = 16;
    Wander drift (1.2, rate / block, random), rateWander (0.3, rate / block, random);
    const LfPulse* pulse = &pulseFor (voice.rd);
    double phase = 0.0, periodFactor = 1.0, amp = 1.0, vibPhase = random.range (0.0, twoPi);
    double driftNow = 0.0, vibRate = voice.vibratoRate, depth = 0.0, lastNoise = 0.0;
    bool oddPeriod = false;
    const double dt = 1.0 / rate;

    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i * dt;
        const double p = pitch.at (t);
        if (i % block == 0)
        {
            driftNow = voice.drift * drift.next();
            vibRate = voice.vibratoRate * (1.0 + 0.04 * rateWander.next());
            const double f0 = 440.0 * std::exp2 ((p - 69.0) / 12.0);
            Formants f = formants.at (t);
            // Singers open the jaw on high notes so that the first formant stays above the pitch.
            if (f.freq[0] < 1.1 * f0)
                f.freq[0] = 1.1 * f0;
            // Raising the first formant can crowd the second: with a pitch of 880 Hz the first
            // goes to 968, and a second at 900 is pushed to 1168.
            for (int k = 1; k < 5; ++k)
                f.freq[k] = std::max (f.freq[k], f.freq[k - 1] + 200.0);
            // Centres stay below half the sample rate, at most 19845 Hz at 44.1 kHz.
            for (int k = 0; k < 5; ++k)
                tract[(size_t) k].set (std::min (f.freq[k], 0.45 * rate), f.width[k], rate);
            depth = zeroDepth.at (t);
            if (depth > 0.0)
                zero.set (zeroFreq.at (t), 120.0, rate);
        }

        vibPhase += twoPi * vibRate * dt;
        if (vibPhase > twoPi)
            vibPhase -= twoPi;
        const double sung = p + vibrato.at (t) * std::sin (vibPhase) + driftNow;
        const double f0 = 440.0 * std::exp2 ((sung - 69.0) / 12.0);
        const double g = voiceGain.at (t);

        phase += f0 * dt / periodFactor;
        if (phase >= 1.0)
        {
            // Amplitude, period and pulse shape change only here. The pulse is zero at both ends
            // of its period, so the change makes no step.
            phase -= std::floor (phase);
            periodFactor = 1.0 + voice.jitter * std::clamp (random.normal(), -3.0, 3.0);
            amp = std::pow (10.0, voice.shimmer * std::clamp (random.normal(), -3.0, 3.0) / 20.0);
            oddPeriod = ! oddPeriod;
            // Jitter and shimmer aside, a roughness of 0.08 alternates gain 1.08 and length 1.008
            // with gain 0.92 and length 0.992.
            const double rough = roughness.at (t) * (oddPeriod ? 1.0 : -1.0);
            amp *= 1.0 + rough;
            periodFactor *= 1.0 + 0.1 * rough;
            // Soft singing and the edges of notes are breathier.
            const double rd = voice.rd * (1.0 + 0.7 * std::max (0.0, 1.0 - g));
            pulse = &pulseFor (rd);
        }
        const double source = g * amp * pulse->at (phase);

        const double white = random.noise();
        const double turbulence = white - lastNoise;
        lastNoise = white;
        // The voice's own breath follows g and drops to 0.3 while the glottis is closed; a
        // consonant's aspiration is independent of the voice.
        const double asp = turbulence * (aspiration.at (t) + voice.breath * g * (pulse->open (phase) ? 1.0 : 0.3));

        double y = source + asp;
        for (auto& r : tract)
            y = r.process (y);
        // Runs on every sample, even at depth 0, so that the filter has followed the signal by the
        // time a nasal fades it in.
        const double notched = zero.process (y);
        y += depth * (notched - y);

        for (int ch = 0; ch < channelCount; ++ch)
        {
            const double n = colour2[(size_t) ch].process (colour[(size_t) ch].process (random.noise()));
            y += noise[(size_t) ch].at (t) * n;
        }
        y += breath.at (t) * breathTop.process (breathBand.process (random.noise()));
        out[i] = (float) y;
    }

    float top = 0.0f;
    for (float v : out)
        top = std::max (top, std::abs (v));
    // A silent take stays at zero and is not divided by zero.
    if (top > 0.0f)
        for (float& v : out)
            v *= (float) peak / top;
    return out;
}
} // namespace singer2
