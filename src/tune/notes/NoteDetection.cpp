#include "tune/notes/NoteDetection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brenvo::notes
{
namespace
{
struct Segment
{
    int start, end;
    bool attacked = false; // sung anew: no note before it joins it
    int fallFrom = -1;     // where the fall off its end, joined to it, starts; -1 when none
    bool trill = false;    // a note of a trill the room had joined into one
    int heardFrom = -1;    // where its own pitch shows after a tail over its start; -1 at its start
    int sungEnd() const { return fallFrom >= 0 ? std::min (end, fallFrom) : end; }
};

// The vibrato of the voiced frames of [from, to): the sine of 3.5 to 8 Hz, of which the span
// holds `cycles` whole cycles, that with a level of its own explains the most of what their
// mean leaves (`flat`), when that is more than `share` of it. Its phase is 0 at frame `from`.
struct SineFit
{
    double mean = 0.0, flat = 0.0, level = 0.0, a = 0.0, b = 0.0, w = 0.0; // w in radians a frame, 0 when none fits
    int voiced = 0;
};

SineFit fitSineOverFrames (const std::vector<float>& raw, int from, int to, double cycles, double hop, double share = 0.9)
{
    SineFit f;
    for (int k = from; k < to; ++k)
        if (raw[(size_t) k] > 0.0f)
        {
            f.mean += raw[(size_t) k];
            ++f.voiced;
        }
    if (f.voiced == 0)
        return f;
    const double n = f.voiced;
    f.mean /= n;
    for (int k = from; k < to; ++k)
        if (raw[(size_t) k] > 0.0f)
            f.flat += (raw[(size_t) k] - f.mean) * (raw[(size_t) k] - f.mean);
    if (! (f.flat > 0.0))
        return f;

    double bestExplained = share * f.flat;
    for (double rate = 3.5; rate <= 8.0 + 1e-9; rate += 0.1)
    {
        if (cycles / rate > (to - from) * hop)
            continue;
        // Sums of the sine, the cosine and the centred pitch over the voiced frames, the phase
        // turned on frame by frame.
        const double w = juce::MathConstants<double>::twoPi * rate * hop, turnC = std::cos (w), turnS = std::sin (w);
        double sn = 0.0, cs = 1.0, S = 0.0, C = 0.0, SS = 0.0, CC = 0.0, SC = 0.0, PS = 0.0, PC = 0.0;
        for (int k = from; k < to; ++k)
        {
            if (raw[(size_t) k] > 0.0f)
            {
                const double p = raw[(size_t) k] - f.mean;
                S += sn;
                C += cs;
                SS += sn * sn;
                CC += cs * cs;
                SC += sn * cs;
                PS += p * sn;
                PC += p * cs;
            }
            const double next = sn * turnC + cs * turnS;
            cs = cs * turnC - sn * turnS;
            sn = next;
        }
        // With the level free, the sine and cosine count about their own means.
        SS -= S * S / n;
        CC -= C * C / n;
        SC -= S * C / n;
        const double det = SS * CC - SC * SC;
        if (! (det > 1e-9 * n * n))
            continue;
        const double x = (PS * CC - PC * SC) / det, y = (PC * SS - PS * SC) / det, explained = x * PS + y * PC;
        if (explained > bestExplained)
        {
            bestExplained = explained;
            f.level = f.mean - (x * S + y * C) / n;
            f.a = x;
            f.b = y;
            f.w = w;
        }
    }
    return f;
}

// The vibrato around each frame of the voiced run [a, b), written to `out` (which holds a
// value per frame): windows of about 0.6 s (the run, when shorter) step through the run, and
// where one level and a sine of 3.5 to 8 Hz of which the window holds two whole cycles explain
// nine tenths of what the level alone leaves, that sine is the window's vibrato. A frame takes
// the mean of the vibratos of the windows over it that found one. Steps, glides and the
// alternating notes of a run are no sine about one level, so their frames keep their pitch.
// `rates` gets the vibrato's rate (radians a frame) wherever `out` gets one.
void addVibrato (const std::vector<float>& raw, int a, int b, double hop, std::vector<float>& out, std::vector<float>& rates)
{
    const int n = b - a, length = std::min (n, (int) std::lround (0.6 / hop));
    if (length < 16)
        return;
    const int stride = std::max (1, length / 8);
    std::vector<int> starts;
    for (int s = a; s + length < b; s += stride)
        starts.push_back (s);
    starts.push_back (b - length);

    struct Fit
    {
        int start;
        double a, b, w;
        double at (int k) const { return a * std::sin (w * (k - start)) + b * std::cos (w * (k - start)); }
    };
    std::vector<Fit> fits;
    std::vector<double> sum ((size_t) n, 0.0), rateSum ((size_t) n, 0.0);
    std::vector<int> count ((size_t) n, 0);
    for (const int s : starts)
    {
        const auto fit = fitSineOverFrames (raw, s, s + length, 2.0, hop);
        if (! (fit.w > 0.0))
            continue;
        // Alternating notes (a trill) dwell on two levels, which then leave little of the
        // window's variance, even with glides almost half as long as the notes. A sine's frames
        // spread over its whole swing: its two halves leave a fifth of its variance.
        double lowSum = 0.0, highSum = 0.0, lowCount = 0.0, highCount = 0.0, squares = 0.0;
        for (int k = s; k < s + length; ++k)
        {
            const double p = raw[(size_t) k];
            squares += p * p;
            (p < fit.mean ? lowSum : highSum) += p;
            (p < fit.mean ? lowCount : highCount) += 1.0;
        }
        const double twoLevels = squares - (lowCount > 0.0 ? lowSum * lowSum / lowCount : 0.0) - (highCount > 0.0 ? highSum * highSum / highCount : 0.0);
        if (twoLevels < 0.13 * fit.flat)
            continue;
        fits.push_back ({ s, fit.a, fit.b, fit.w });
        for (int k = s; k < s + length; ++k)
        {
            sum[(size_t) (k - a)] += fits.back().at (k);
            rateSum[(size_t) (k - a)] += fit.w;
            ++count[(size_t) (k - a)];
        }
    }
    for (int k = 0; k < n; ++k)
        if (count[(size_t) k] > 0)
        {
            out[(size_t) (a + k)] = (float) (sum[(size_t) k] / count[(size_t) k]);
            rates[(size_t) (a + k)] = (float) (rateSum[(size_t) k] / count[(size_t) k]);
        }

    // A vibrato goes on through a step or a slide between two notes that both carry it: there
    // the windows hold the step and find none, so the vibrato of each side is carried on into
    // the gap and the two are crossfaded. Else it would bend the glide into a flat spot of a
    // level of its own. Only where the two sides, carried on, agree on the gap's course: one
    // vibrato going on, not two notes that each have their own, nor a held note's vibrato
    // carried into the steady fast notes after it.
    const int bridged = (int) std::lround (0.6 / hop);
    size_t left = 0;
    for (int g0 = 1; g0 < n; ++g0)
    {
        if (count[(size_t) g0] > 0 || count[(size_t) g0 - 1] == 0)
            continue;
        int g1 = g0;
        while (g1 < n && count[(size_t) g1] == 0)
            ++g1;
        if (g1 < n && g1 - g0 <= bridged)
        {
            while (left + 1 < fits.size() && fits[left + 1].start <= a + g0 - 1)
                ++left;
            size_t right = left;
            while (fits[right].start + length <= a + g1)
                ++right;
            double apart = 0.0, swings = 0.0;
            for (int k = g0; k < g1; ++k)
            {
                const double l = fits[left].at (a + k), r = fits[right].at (a + k);
                apart += (l - r) * (l - r);
                swings += 0.5 * (l * l + r * r);
            }
            if (apart <= 0.25 * swings)
                for (int k = g0; k < g1; ++k)
                {
                    const double x = (double) (k - g0 + 1) / (g1 - g0 + 1);
                    out[(size_t) (a + k)] = (float) ((1.0 - x) * fits[left].at (a + k) + x * fits[right].at (a + k));
                    rates[(size_t) (a + k)] = (float) ((1.0 - x) * fits[left].w + x * fits[right].w);
                }
        }
        g0 = g1;
    }
}

// The depth of a consonant's dip at frame `lowest` as a room hears it: the tail of the vowel
// before fills the consonant, so the level sinks only slowly towards its bottom and the new vowel
// climbs out of it over up to 0.15 s; measured against the loudest level of the 0.15 s before and
// the top of that climb. A dip narrower than 40 ms at half its depth is no consonant: a vibrato
// sweeping the harmonics over a room's resonances dips the level as deep, but briefly, and over
// these longer spans a held note's slower swells reach a few dB deeper too, so the depth counts
// 2 dB less than a short dip's. 0 when none.
double broadDip (const std::vector<double>& db, int lowest, double hop)
{
    const int F = (int) db.size(), reach = std::max (2, (int) std::lround (0.15 / hop)), climb = std::max (2, (int) std::lround (0.06 / hop));
    double before = db[(size_t) lowest], after = db[(size_t) lowest];
    for (int j = std::max (0, lowest - reach); j < lowest; ++j)
        before = std::max (before, db[(size_t) j]);
    for (int j = lowest + 1; j < std::min (F, lowest + reach + 1) && (j <= lowest + climb || db[(size_t) j] > db[(size_t) j - 1]); ++j)
        after = std::max (after, db[(size_t) j]);
    const double depth = std::min (before, after) - db[(size_t) lowest], half = db[(size_t) lowest] + 0.5 * depth;
    int from = lowest, to = lowest;
    while (from > std::max (0, lowest - reach) && db[(size_t) from - 1] < half)
        --from;
    while (to + 1 < std::min (F, lowest + reach + 1) && db[(size_t) to + 1] < half)
        ++to;
    return after >= before - 3.0 && (to - from + 1) * hop >= 0.04 ? std::max (0.0, depth - 2.0) : 0.0;
}

// Whether the level, held at the band rise at frame k, climbs 5 dB over the `reach` frames after
// it: in a room the upper bands of a vowel after an "l" or a nasal come back while its level is
// still under the tail of the vowel before, and climbs out of it only after.
bool climbsAfter (const std::vector<double>& db, int lowest, int k, int reach)
{
    const int last = std::min ((int) db.size() - 1, k + reach);
    return db[(size_t) k] >= db[(size_t) lowest] && db[(size_t) last] >= db[(size_t) lowest] + 5.0;
}

// The level the vowel after a consonant climbs to, where frame k starts the consonant's valley:
// a fricative's hiss or a plosive's burst rises in the upper bands while the level still sinks
// (in a room under the tail of the vowel before), and the vowel comes only after it. The valley's
// bottom (written to `bottom`) is the last frame within 0.1 s of k less than 1.5 dB over the
// lowest level there, as a hiss may hold the valley flat until the vowel; the level climbed to is
// the loudest within 0.1 s after it. Minus infinity unless that lies 4 dB or more over the lowest
// and the sound of the 0.15 s before k 6 dB or more.
double climbOutOfValley (const std::vector<double>& db, int k, double hop, int& bottom)
{
    const int F = (int) db.size(), reach = std::max (2, (int) std::lround (0.1 / hop)), back = std::max (2, (int) std::lround (0.15 / hop));
    const int last = std::min (F - 1, k + reach);
    double lowest = db[(size_t) k];
    for (int j = k; j <= last; ++j)
        lowest = std::min (lowest, db[(size_t) j]);
    bottom = k;
    for (int j = k; j <= last; ++j)
        if (db[(size_t) j] < lowest + 1.5)
            bottom = j;
    double top = db[(size_t) bottom], before = db[(size_t) k];
    for (int j = bottom + 1; j < std::min (F, bottom + reach + 1); ++j)
        top = std::max (top, db[(size_t) j]);
    for (int j = std::max (0, k - back); j < k; ++j)
        before = std::max (before, db[(size_t) j]);
    return top >= lowest + 4.0 && before >= lowest + 6.0 ? top : -std::numeric_limits<double>::infinity();
}

// How strongly each frame shows a note sung anew, in the units of a cut's cost: the sound rising
// band by band over the 23 ms before (a vowel after a consonant, the direct sound of a syllable
// over the tail the room keeps) beyond what it rises typically around there (the median within
// 0.3 s: a vibrato swings the harmonics over the resonances, a room's tail beats). Only where the
// sound is the voice's own: a tail falling from the notes before it, more than 12 dB under them,
// starts nothing. A dip of the level more than 4 dB under the sound either side, which comes back
// as loud as it was, adds to it (a syllable's consonant, a break, heard through a room's tail;
// there also the broad dip the tail leaves).
// The evidence goes to the lowest frame before the rise, where the note starts; for a consonant's
// hiss or burst, to where the vowel after it climbs out of the consonant.
std::vector<double> attackEvidence (const PitchTrack& track, double perDb)
{
    const int F = track.frames();
    std::vector<double> out ((size_t) F, 0.0);
    if ((int) track.rise.size() != F || (int) track.level.size() != F)
        return out;
    const double hop = track.hop;
    const int reach = std::max (2, (int) std::lround (0.023 / hop)), around = std::max (1, (int) std::lround (0.3 / hop));
    const int dipReach = std::max (2, (int) std::lround (0.06 / hop)), valleyReach = std::max (2, (int) std::lround (0.1 / hop));
    const int holds = std::max (1, (int) std::lround (0.03 / hop));
    constexpr double dipWeight = 0.5, dipFloor = 4.0;
    const auto db = [&] (int k) { return 50.0 * track.level[(size_t) k] - 50.0; };
    std::vector<double> levels ((size_t) F);
    for (int k = 0; k < F; ++k)
        levels[(size_t) k] = db (k);
    // What the notes before leave: the loudest level so far, falling 40 dB a second.
    std::vector<double> held ((size_t) F);
    for (int k = 0; k < F; ++k)
        held[(size_t) k] = std::max (db (k), k > 0 ? held[(size_t) k - 1] - 40.0 * hop : -1e9);
    std::vector<float> window;
    for (int k = 1; k < F; ++k)
    {
        const double r = track.rise[(size_t) k];
        if (! (r > 0.0) || (k + 1 < F && track.rise[(size_t) k + 1] > r) || track.rise[(size_t) k - 1] > r)
            continue;
        window.clear();
        for (int j = std::max (0, k - around); j < std::min (F, k + around); ++j)
            window.push_back (track.rise[(size_t) j]);
        const double typical = median (window);
        int lowest = k;
        for (int j = std::max (0, k - reach); j < k; ++j)
            if (db (j) < db (lowest))
                lowest = j;
        // The sound as a whole must rise too: a note cut off splatters over the bands as it falls.
        // Or a consonant's own sound (a hiss, a burst) rises far beyond the typical, and the note
        // starts where the vowel climbs out of the consonant. Such a rise is weighed against the
        // notes before by the level it leads to within 0.1 s, still within 6 dB of it 30 ms on:
        // through a phone band a vowel's first frames may lie far under the vowel before, while a
        // room's tail beating under a breath swells for a moment only.
        const bool consonants = r - 2.0 * typical >= 6.0;
        int bottom = k;
        double reached = db (k);
        const double climbed = consonants ? climbOutOfValley (levels, k, hop, bottom) : -std::numeric_limits<double>::infinity();
        for (int j = k + 1; consonants && j < std::min (F, k + valleyReach + 1); ++j)
            if (db (std::min (F - 1, j + holds)) >= db (j) - 6.0)
                reached = std::max (reached, db (j));
        // A break the level fell through far under the tail a room would leave is the voice
        // stopping: what climbs out of it by 12 dB is sung anew, however much softer (through a
        // phone band another vowel may sound far weaker than the one before).
        const double valley = *std::min_element (levels.begin() + std::max (0, k - dipReach), levels.begin() + k + 1);
        const bool broke = valley < held[(size_t) k] - 24.0 && std::max (reached, climbed) >= valley + 12.0;
        if (std::max (reached, climbed) < held[(size_t) k] - 12.0 && ! broke)
            continue;
        if (! (db (k) >= db (lowest) + 1.0 || climbsAfter (levels, lowest, k, reach)))
        {
            if (! (climbed > db (k)))
                continue;
            lowest = bottom;
        }
        // A syllable's attack follows a dip of the level that the sound on either side stands over.
        double before = db (lowest), after = db (lowest);
        for (int j = std::max (0, lowest - dipReach); j < lowest; ++j)
            before = std::max (before, db (j));
        for (int j = lowest + 1; j < std::min (F, lowest + dipReach + 1); ++j)
            after = std::max (after, db (j));
        double dip = after >= before - 3.0 && before >= held[(size_t) lowest] - 6.0 ? std::min (before, after) - db (lowest) : 0.0;
        dip = std::max (dip, broadDip (levels, lowest, hop));
        out[(size_t) lowest] = std::max (out[(size_t) lowest], perDb * (std::max (0.0, r - 2.0 * typical) + dipWeight * std::max (0.0, dip - dipFloor)));
    }
    return out;
}

// Whether the unvoiced frames [from, to) between two voiced ones are a moment the analysis lost
// of a line sung on: up to 60 ms whose level stays within 6 dB of the lower side. In a room the
// reflections of a note beat against it now and then, so that no period shows, while a break
// between two notes lowers the level.
bool soundGoesOn (const std::vector<float>& level, int from, int to, double hop, double longest = 0.06)
{
    const auto db = [&] (int k) { return 50.0 * level[(size_t) k] - 50.0; };
    if (from < 1 || to <= from || to >= (int) level.size() || to - from > std::max (1, (int) std::lround (longest / hop)))
        return false;
    double lowest = std::numeric_limits<double>::max();
    for (int k = from; k < to; ++k)
        lowest = std::min (lowest, db (k));
    return lowest >= std::min (db (from - 1), db (to)) - 6.0;
}

// Fills the unvoiced frames [from, to) of `pitch` with the vibrato that swings through them, when
// one does. Through a phone band a low note's wide vibrato loses its period where it swings
// fastest and shows only its crests, more than a semitone apart. The voiced frames of 0.3 s
// either side must fit one sine about one level, the gap lie near that level, and the pitch
// either side lie on the sine. A step between notes, a run's or a trill's, is no sine about one
// level, and its sides lie on their own levels, not on the sine's slope.
bool fillVibratoSwing (const std::vector<float>& heard, int from, int to, double hop, std::vector<float>& pitch)
{
    const int reach = (int) std::lround (0.3 / hop);
    const int a = std::max (0, from - reach), b = std::min ((int) heard.size(), to + reach);
    const auto fit = fitSineOverFrames (heard, a, b, 2.0, hop, 0.8);
    if (! (fit.w > 0.0))
        return false;
    const auto sine = [&] (int k) { return fit.level + fit.a * std::sin (fit.w * (k - a)) + fit.b * std::cos (fit.w * (k - a)); };
    // The frame next to the gap often reads a little off as the period fades: each side counts
    // the middle of its five nearest frames' misses.
    const auto miss = [&] (int first, int step)
    {
        double m[5];
        int n = 0;
        for (int k = first; n < 5 && k >= a && k < b && heard[(size_t) k] > 0.0f; k += step)
            m[n++] = heard[(size_t) k] - sine (k);
        std::sort (m, m + n);
        return n == 0 ? 1e9 : m[(n - 1) / 2];
    };
    const double extent = std::hypot (fit.a, fit.b), missBefore = miss (from - 1, -1), missAfter = miss (to, 1);
    if (! (std::abs (sine ((from + to) / 2) - fit.level) < 0.5 * extent && std::abs (missBefore) < 0.35 && std::abs (missAfter) < 0.35))
        return false;
    for (int k = from; k < to; ++k)
    {
        const double along = (double) (k - from + 1) / (to - from + 1);
        pitch[(size_t) k] = (float) (sine (k) + missBefore + (missAfter - missBefore) * along);
    }
    return true;
}

// Whether the sound goes on over the unvoiced frames [from, to) as over a note's lost period: a
// short gap whose level holds, or one of up to 0.2 s whose level holds and where nothing attacks
// up to 30 ms after it. Through a phone band a breathy or low note loses its period for a tenth
// of a second or more while it sounds on; a consonant that hisses as loud as the vowel starts
// the next syllable with an attack.
bool lostPeriodOnly (const PitchTrack& track, const std::vector<double>& attack, double price, int from, int to)
{
    if (soundGoesOn (track.level, from, to, track.hop))
        return true;
    if (! soundGoesOn (track.level, from, to, track.hop, 0.2))
        return false;
    const int end = std::min ((int) attack.size(), to + (int) std::lround (0.03 / track.hop));
    for (int k = from; k < end; ++k)
        if (! (attack[(size_t) k] < 0.5 * price))
            return false;
    return true;
}

// The raw pitch with the moments the analysis lost of a sung note filled in: where the sound goes
// on over a gap between pitches less than a semitone apart, or further apart where the note's
// vibrato swings through it.
std::vector<float> fillDropouts (const PitchTrack& track, const std::vector<double>& attack, double price)
{
    auto pitch = track.pitch;
    const auto runs = findVoicedRuns (track.pitch, 0);
    for (size_t r = 1; r < runs.size(); ++r)
    {
        const int from = runs[r - 1].second, to = runs[r].first;
        const float before = pitch[(size_t) from - 1], after = pitch[(size_t) to];
        if (! (std::abs (before - after) < 2.5f) || ! lostPeriodOnly (track, attack, price, from, to))
            continue;
        if (! (std::abs (before - after) < 1.0f))
        {
            fillVibratoSwing (track.pitch, from, to, track.hop, pitch);
            continue;
        }
        for (int k = from; k < to; ++k)
            pitch[(size_t) k] = before + (after - before) * (float) (k - from + 1) / (float) (to - from + 1);
    }
    return pitch;
}

// Cuts one voiced run [a, b) into the levels that explain its raw pitch best: the cuts for
// which the squared deviations from each level's mean, plus `price` per level, are least
// (optimal partitioning, pruned). The notes of a fast run stand out as levels a step apart
// whatever their vibrato does, while cutting a held note at each swing of its vibrato saves
// less than it costs. A frame counts less the faster the pitch moves there, so that a long
// glide does not pay for a level of its own in the middle of a step.
void partitionRun (const std::vector<float>& raw, const std::vector<double>& attack, int a, int b, double hop, double price, std::vector<Segment>& out)
{
    const int n = b - a;
    double mean = 0.0;
    for (int k = a; k < b; ++k)
        mean += raw[(size_t) k];
    mean /= n;
    std::vector<double> weights ((size_t) n + 1, 0.0), sum ((size_t) n + 1, 0.0), squares ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
    {
        const int before = std::max (0, k - 2), after = std::min (n - 1, k + 2);
        const double speed = after > before ? (raw[(size_t) (a + after)] - raw[(size_t) (a + before)]) / ((after - before) * hop) : 0.0;
        const double w = 1.0 / (1.0 + speed * speed / 144.0); // half weight at 12 semitones a second
        const double v = raw[(size_t) (a + k)] - mean;
        weights[(size_t) k + 1] = weights[(size_t) k] + w;
        sum[(size_t) k + 1] = sum[(size_t) k] + w * v;
        squares[(size_t) k + 1] = squares[(size_t) k] + w * v * v;
    }
    const auto cost = [&] (int from, int to)
    {
        const double s = sum[(size_t) to] - sum[(size_t) from];
        return std::max (0.0, squares[(size_t) to] - squares[(size_t) from] - s * s / (weights[(size_t) to] - weights[(size_t) from]));
    };

    // A cut at frame c costs the price less the evidence of a note sung anew there, where it
    // leaves a note's length either side.
    const int minimum = std::max (2, (int) std::nearbyint (0.058 / hop));
    const auto cutPrice = [&] (int c) { return c == 0 ? 0.0 : price - (c >= minimum && n - c >= minimum ? attack[(size_t) (a + c)] : 0.0); };
    const int longest = std::max (2, (int) std::lround (1.0 / hop));
    std::vector<double> best ((size_t) n + 1, 0.0), values;
    std::vector<int> last ((size_t) n + 1, 0), candidates { 0 }, kept;
    for (int t = 1; t <= n; ++t)
    {
        values.clear();
        double lowest = std::numeric_limits<double>::max();
        for (const int c : candidates)
        {
            const double v = best[(size_t) c] + cost (c, t) + cutPrice (c);
            values.push_back (v);
            if (v < lowest)
            {
                lowest = v;
                last[(size_t) t] = c;
            }
        }
        best[(size_t) t] = lowest;
        // A start that is already worse than the best end here stays worse at every later end.
        // A level held longer than a second is not looked for: a held note seldom prunes any start,
        // and cut into pieces it is joined again by their levels.
        kept.clear();
        for (size_t i = 0; i < candidates.size(); ++i)
            if (values[i] - (t < n ? cutPrice (t) : 0.0) <= lowest && t + 1 - candidates[i] <= longest)
                kept.push_back (candidates[i]);
        kept.push_back (t);
        candidates.swap (kept);
    }

    std::vector<int> ends;
    for (int t = n; t > 0; t = last[(size_t) t])
        ends.push_back (t);
    int start = a;
    for (auto end = ends.rbegin(); end != ends.rend(); ++end)
    {
        out.push_back ({ start, a + *end, start > a && cutPrice (start - a) <= 0.0 });
        start = a + *end;
    }
}

// The level of a segment: the mean of its middle three fifths, which glides into and out of it
// no longer pull.
double levelOf (const std::vector<float>& raw, const Segment& g)
{
    const int end = g.sungEnd(), q = (end - g.start) / 5, from = g.start + q, to = std::max (from + 1, end - q);
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += raw[(size_t) k];
    return sum / (to - from);
}

// Notes j and j + 1 are sung as one line: the one ends where the other starts, without an attack.
bool touching (const std::vector<Segment>& segments, size_t j)
{
    return segments[j].end == segments[j + 1].start && ! segments[j + 1].attacked;
}

void joinIntoNext (std::vector<Segment>& segments, std::vector<double>& levels, const std::vector<float>& raw, size_t j)
{
    segments[j].end = segments[j + 1].end;
    segments[j].fallFrom = segments[j + 1].fallFrom;
    segments.erase (segments.begin() + (std::ptrdiff_t) j + 1);
    levels.erase (levels.begin() + (std::ptrdiff_t) j + 1);
    levels[j] = levelOf (raw, segments[j]);
}

bool placeCutByOwnFrames (const std::vector<float>& raw, std::vector<Segment>& segments, const std::vector<double>& levels, size_t j, double hop);

// The least-squares slope of the voiced frames of [from, to) of `pitch`, in semitones a frame;
// 0 where fewer than three are voiced.
double slopeOver (const std::vector<float>& pitch, int from, int to)
{
    double n = 0.0, sk = 0.0, sp = 0.0, skk = 0.0, skp = 0.0;
    for (int k = from; k < to; ++k)
        if (pitch[(size_t) k] > 0.0f)
        {
            n += 1.0;
            sk += k;
            sp += pitch[(size_t) k];
            skk += (double) k * k;
            skp += k * (double) pitch[(size_t) k];
        }
    const double spread = n * skk - sk * sk;
    return n >= 3.0 && spread > 0.0 ? (n * skp - sk * sp) / spread : 0.0;
}

// A level between moves the same way is a piece of a slide, not a note, when the pitch moves
// through its middle three fifths at least half as fast as across the slower of its two edges:
// a note sung in a run holds its level between glides, where the pitch moves fastest, while a
// slide moves fastest in its middle and slows only towards the notes it joins.
bool slidesThrough (const std::vector<float>& steady, const std::vector<Segment>& segments, size_t j, double across, double hop)
{
    const double sign = across > 0.0 ? 1.0 : -1.0;
    // In semitones a second.
    const auto speed = [&] (int from, int to) { return sign * slopeOver (steady, from, to) / hop; };
    const auto& g = segments[j];
    const int q = (g.end - g.start) / 5, reach = std::max (2, (int) std::lround (0.017 / hop));
    const double middle = speed (g.start + q, g.end - q);
    const double edge = std::min (speed (std::max (segments[j - 1].start, g.start - reach), g.start + reach + 1),
                                  speed (g.end - reach - 1, std::min (segments[j + 1].end, g.end + reach)));
    return middle > 0.0 && middle >= 0.5 * edge;
}

// A short level is a note of its own rather than a fall passing through it when the raw pitch
// holds it flat through its middle three fifths: a sine's crest turns there by about a fifth
// of its drop to the levels beside it. Flat is within 0.15 of the drop, or, where the pitch is
// measured less cleanly (in a room), a parabola through the middle that bends away from the
// levels beside it by less than 0.15 of the drop. `drop` is positive when those levels lie
// below this one.
bool holdsLevel (const std::vector<float>& raw, const Segment& g, double drop)
{
    const int q = (g.end - g.start) / 5, from = g.start + q, to = g.end - q;
    float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    // Sums for the least-squares parabola a + b t + c t^2, t from -1 to 1 over the middle, which
    // is symmetric about t = 0: the odd sums vanish, and c follows from the even ones.
    double n = 0.0, t2 = 0.0, t4 = 0.0, y0 = 0.0, y2 = 0.0;
    const double centre = 0.5 * (from + to - 1), half = std::max (1.0, 0.5 * (to - 1 - from));
    for (int k = from; k < to; ++k)
    {
        const double y = raw[(size_t) k];
        if (! (y > 0.0))
            return false;
        lowest = std::min (lowest, raw[(size_t) k]);
        highest = std::max (highest, raw[(size_t) k]);
        const double t = (k - centre) / half;
        n += 1.0;
        t2 += t * t;
        t4 += t * t * t * t;
        y0 += y;
        y2 += y * t * t;
    }
    if (! (highest >= lowest))
        return false;
    if (highest - lowest < 0.15 * std::abs (drop))
        return true;
    const double det = n * t4 - t2 * t2;
    if (to - from < 5 || ! (std::abs (det) > 1e-9))
        return false;
    const double c = (n * y2 - t2 * y0) / det;
    return (drop > 0.0 ? -c : c) < 0.15 * std::abs (drop);
}

// A level at a line's end, under the note before it, is that note's fall, not a note, when the
// voice fades there 6 dB under the note's middle and its pitch goes on falling through its
// middle three fifths by at least a quarter of how far its level lies under the note (a fall
// slows as it ends, so the partition cuts it where it is still steep), or, less than a semitone
// under the note, when it fades 12 dB and goes on fading (in a room the note's own sound rings on
// over the end of its fall). A last note sung legato holds its level and its loudness after the
// glide into it. `away` is this level less the note's; `level` the track's level.
bool fallsAway (const std::vector<float>& steady, const std::vector<float>& level, const Segment& note, const Segment& g, double away)
{
    if (! (away < 0.0) || level.size() != steady.size())
        return false;
    const auto loudness = [&] (int from, int to)
    {
        double sum = 0.0;
        for (int k = from; k < to; ++k)
            sum += 50.0 * level[(size_t) k] - 50.0;
        return sum / std::max (1, to - from);
    };
    const auto middle = [&] (int from, int to)
    {
        const int q = (to - from) / 5;
        return loudness (from + q, std::max (from + q + 1, to - q));
    };
    const double fade = middle (note.start, note.sungEnd()) - middle (g.start, g.end);
    const int third = std::max (1, (g.end - g.start) / 3);
    if (fade < 6.0)
        return false;
    if (fade >= 12.0 && away > -1.0 && loudness (g.end - third, g.end) <= loudness (g.start, g.start + third) - 3.0)
        return true;
    const int q = (g.end - g.start) / 5, from = g.start + q, to = g.end - q;
    return -slopeOver (steady, from, to) * (to - from) >= 0.25 * std::abs (away);
}

// Touching levels less than 0.6 semitones apart are one note (a slow slide, a scoop, a drift
// cut into pieces), the closest pair first. When none are left, a level held less than 0.25 s
// between moves the same way that the pitch slides through is a piece of a slide (from 0.12 s
// on, only beside a note held twice as long) or, where both notes it joins carry a vibrato of
// one rate, held no longer than 1.2 of its cycles (a vibrato riding on a slide holds it flat for
// about a cycle at a time), and one held less than 0.1 s at a run's end a scoop into the note
// beside it or a fall from it (not where the run ends only because the analysis lost the sound
// going on and the level holds flat), as is one up to 0.3 s long that falls away from the note before
// it as the voice fades (the note then keeps the pitch it held before): the shortest joins the
// neighbour nearer its level, and the levels are looked at again. Levels are measured on
// `steady`, cuts placed on `raw`; `rates` holds the vibrato's rate where one was found.
void joinLevels (const std::vector<float>& steady, const std::vector<float>& raw, const std::vector<float>& rates, const std::vector<float>& level,
                 std::vector<Segment>& segments, double hop)
{
    std::vector<double> levels;
    for (const auto& g : segments)
        levels.push_back (levelOf (steady, g));

    const int swing = (int) std::nearbyint (0.12 / hop), scoop = (int) std::nearbyint (0.1 / hop), slide = (int) std::nearbyint (0.25 / hop);
    const int fall = (int) std::nearbyint (0.3 / hop);
    // The cycle of the vibrato over most of segment i, in frames, or 0; from sums over the frames.
    std::vector<double> rateSums (rates.size() + 1, 0.0), rateCounts (rates.size() + 1, 0.0);
    for (size_t k = 0; k < rates.size(); ++k)
    {
        rateSums[k + 1] = rateSums[k] + std::max (0.0f, rates[k]);
        rateCounts[k + 1] = rateCounts[k] + (rates[k] > 0.0f ? 1.0 : 0.0);
    }
    const auto cycle = [&] (size_t i)
    {
        const auto from = (size_t) segments[i].start, to = (size_t) segments[i].end;
        const double sum = rateSums[to] - rateSums[from], count = rateCounts[to] - rateCounts[from];
        return 2.0 * count >= (double) (to - from) && sum > 0.0 ? juce::MathConstants<double>::twoPi * count / sum : 0.0;
    };
    const auto ridesVibrato = [&] (size_t j, int length)
    {
        const double before = cycle (j - 1), after = cycle (j + 1);
        return before > 0.0 && after > 0.0 && std::abs (before - after) <= 0.2 * std::max (before, after) && length <= 0.6 * (before + after);
    };
    for (;;)
    {
        size_t pair = segments.size();
        double closest = 0.6;
        for (size_t j = 0; j + 1 < segments.size(); ++j)
            if (touching (segments, j) && std::abs (levels[j] - levels[j + 1]) < closest)
            {
                closest = std::abs (levels[j] - levels[j + 1]);
                pair = j;
            }
        if (pair < segments.size())
        {
            joinIntoNext (segments, levels, steady, pair);
            continue;
        }

        size_t shortest = segments.size();
        bool intoPrevious = false, falls = false;
        for (size_t j = 0; j < segments.size(); ++j)
        {
            const bool previous = j > 0 && touching (segments, j - 1), next = j + 1 < segments.size() && touching (segments, j);
            const int length = segments[j].end - segments[j].start;
            const bool fallOff = previous && ! next && length < fall && fallsAway (steady, level, segments[j - 1], segments[j], levels[j] - levels[j - 1]);
            if (! (previous || next) || (length >= (previous && next ? slide : scoop) && ! fallOff)
                || (shortest < segments.size() && length >= segments[shortest].end - segments[shortest].start))
                continue;
            bool towardsPrevious = previous;
            // A scoop starts a note sung anew and a fall ends a line: a level that the line goes
            // on from, or on to, over a moment the analysis lost, held flat, is a note of a run
            // (an octave from its neighbour, less a semitone, it is the analysis slipping an octave).
            if (previous != next && ! fallOff)
            {
                const bool goesOn = previous ? j + 1 < segments.size() && soundGoesOn (level, segments[j].end, segments[j + 1].start, hop)
                                             : j > 0 && soundGoesOn (level, segments[j - 1].end, segments[j].start, hop);
                const double away = levels[j] - levels[previous ? j - 1 : j + 1];
                if (goesOn && std::abs (away) < 11.0 && holdsLevel (raw, segments[j], away))
                    continue;
            }
            // Right before a note sung anew, a level held flat a semitone or more from the one
            // before it is a note of its own (the last of a trill before a syllable), not a fall.
            if (previous && ! next && j + 1 < segments.size() && segments[j + 1].start == segments[j].end)
            {
                const double away = levels[j] - levels[j - 1];
                if (std::abs (away) >= 1.0 && holdsLevel (raw, segments[j], away))
                    continue;
            }
            if (previous && next)
            {
                const double before = levels[j - 1] - levels[j], after = levels[j + 1] - levels[j];
                // A slide joins notes held longer than itself: a level longer than a swing with no
                // neighbour held twice as long is a note of a run, whatever its vibrato does.
                const auto held = [&] (size_t i) { return segments[i].end - segments[i].start; };
                const bool alongside = length < swing || std::max (held (j - 1), held (j + 1)) >= 2 * length;
                // Between moves of opposite directions it is a note (one of a trill, of a turn):
                // a vibrato's swings are taken out before the run is cut, and in a room a trill's
                // notes smear into curves that look no flatter than a swing.
                if (before * after >= 0.0 || length >= slide || ! alongside
                    || ! (slidesThrough (steady, segments, j, levels[j + 1] - levels[j - 1], hop) || ridesVibrato (j, length)))
                    continue;
                towardsPrevious = std::abs (before) <= std::abs (after);
            }
            shortest = j;
            intoPrevious = towardsPrevious;
            falls = fallOff;
        }
        if (shortest == segments.size())
            break;
        const int fallFrom = segments[shortest].start;
        joinIntoNext (segments, levels, steady, intoPrevious ? shortest - 1 : shortest);
        // The note's pitch is what it holds before its fall.
        if (falls)
        {
            segments[shortest - 1].fallFrom = fallFrom;
            levels[shortest - 1] = levelOf (steady, segments[shortest - 1]);
        }
    }

    // A cut between two notes goes where the raw pitch crosses the middle of their levels
    // within the glide it lies in (the frames around it moving on from one level towards the
    // other), so that each note starts and ends halfway through its glides.
    for (size_t j = 0; j + 1 < segments.size(); ++j)
    {
        // Also between notes sung anew: their cut lies at the attack, but where the pitch steps
        // there (as far as touching levels that are one note lie apart), at the step.
        if (segments[j].end != segments[j + 1].start || (segments[j + 1].attacked && std::abs (levels[j + 1] - levels[j]) < 0.6)
            || placeCutByOwnFrames (raw, segments, levels, j, hop))
            continue;
        const double middle = 0.5 * (levels[j] + levels[j + 1]);
        const bool up = levels[j + 1] > levels[j];
        const auto movesOn = [&] (int k) { return up ? raw[(size_t) k] > raw[(size_t) k - 1] : raw[(size_t) k] < raw[(size_t) k - 1]; };
        const auto past = [&] (int k) { return up ? raw[(size_t) k] >= middle : raw[(size_t) k] <= middle; };
        int first = segments[j].end - 1, last = segments[j].end;
        while (first > segments[j].start && movesOn (first))
            --first;
        while (last + 1 < segments[j + 1].end && movesOn (last + 1))
            ++last;
        for (int k = first + 1; k <= last; ++k)
            if (past (k) && ! past (k - 1))
            {
                segments[j].end = segments[j + 1].start = k;
                break;
            }
    }
}

// The fit of level[group[k]] + a sin(wt) + b cos(wt) to (t, p) by least squares, over
// `groups` levels (three at most); x holds the levels, then a and b. False when singular.
bool fitSine (const std::vector<double>& t, const std::vector<float>& p, const std::vector<int>& group, int groups, double w,
              double (&x)[5], double& residual)
{
    const int n = groups + 2;
    double m[5][6] = {};
    std::vector<double> sines (t.size()), cosines (t.size());
    for (size_t k = 0; k < t.size(); ++k)
    {
        sines[k] = std::sin (w * t[k]);
        cosines[k] = std::cos (w * t[k]);
        double row[5] = {};
        row[group[k]] = 1.0;
        row[groups] = sines[k];
        row[groups + 1] = cosines[k];
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
                m[i][j] += row[i] * row[j];
            m[i][n] += row[i] * p[k];
        }
    }
    for (int c = 0; c < n; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs (m[r][c]) > std::abs (m[pivot][c]))
                pivot = r;
        if (std::abs (m[pivot][c]) < 1e-9 * (double) t.size())
            return false;
        std::swap (m[c], m[pivot]);
        for (int r = 0; r < n; ++r)
            if (r != c)
            {
                const double f = m[r][c] / m[c][c];
                for (int j = c; j <= n; ++j)
                    m[r][j] -= f * m[c][j];
            }
    }
    for (int i = 0; i < n; ++i)
        x[i] = m[i][n] / m[i][i];
    residual = 0.0;
    for (size_t k = 0; k < t.size(); ++k)
    {
        const double e = p[k] - x[group[k]] - x[groups] * sines[k] - x[groups + 1] * cosines[k];
        residual += e * e;
    }
    return true;
}

// What a note's own frames [from, to) foretell of its pitch beside them: their level and, when
// they hold a whole cycle of a vibrato that explains nine tenths of what the level leaves, that
// vibrato carried on. Else the level given.
struct Foretold
{
    double level = 0.0, a = 0.0, b = 0.0, w = 0.0; // w in radians a frame, the phase 0 at frame `from`
    int from = 0;
    bool vibrato = false;
    double at (int k) const { return level + a * std::sin (w * (k - from)) + b * std::cos (w * (k - from)); }
};

Foretold foretell (const std::vector<float>& raw, int from, int to, double level, double hop)
{
    Foretold f;
    f.level = level;
    f.from = from;
    if ((to - from) * hop < 1.0 / 3.5)
        return f;
    if (const auto fit = fitSineOverFrames (raw, from, to, 1.0, hop); fit.voiced >= 16 && fit.w > 0.0)
        f = { fit.level, fit.a, fit.b, fit.w, from, true };
    return f;
}

// A cut beside a note with a vibrato of its own goes where the two notes, each as its own
// frames foretell it, explain the pitch best: the last swing of a vibrato before a step is no
// glide to cut in, and a steady neighbour's frames no part of the vibrato. False, leaving the
// cut, when neither note shows a vibrato of its own or one is shorter than a note is sung.
bool placeCutByOwnFrames (const std::vector<float>& raw, std::vector<Segment>& segments, const std::vector<double>& levels, size_t j, double hop)
{
    const int guard = (int) std::lround (0.1 / hop), span = (int) std::lround (0.6 / hop), reach = (int) std::lround (0.12 / hop);
    auto& a = segments[j];
    auto& b = segments[j + 1];
    const int cut = a.end;
    const auto before = foretell (raw, std::max (a.start + (a.end - a.start) / 5, cut - guard - span), cut - guard, levels[j], hop);
    const auto after = foretell (raw, cut + guard, std::min (b.end - (b.end - b.start) / 5, cut + guard + span), levels[j + 1], hop);
    const int lo = std::max (a.start + 2, cut - reach), hi = std::min (b.end - 2, cut + reach);
    if ((! before.vibrato && ! after.vibrato) || lo >= hi || std::min (a.end - a.start, b.end - b.start) < guard)
        return false;
    const auto error = [&] (const Foretold& f, int k) { return raw[(size_t) k] > 0.0f ? std::pow (raw[(size_t) k] - f.at (k), 2.0) : 0.0; };
    double left = 0.0, right = 0.0;
    for (int k = lo; k < hi; ++k)
        right += error (after, k);
    double best = std::numeric_limits<double>::max();
    int bestCut = cut;
    for (int c = lo; c <= hi; ++c)
    {
        if (left + right < best)
        {
            best = left + right;
            bestCut = c;
        }
        if (c < hi)
        {
            left += error (before, c);
            right -= error (after, c);
        }
    }
    a.end = b.start = bestCut;
    return true;
}

// Takes a vibrato out of `values` (frame times ascending, each value on the level of its group):
// the sine of 3.5 to 8 Hz that fits best, when whole cycles of it fit in the span and it
// explains `share` of what the levels alone leave (nine tenths unless asked). Part of a cycle,
// or a sine measured against the median of two held levels, fits a step between them well enough
// to put a note in the middle. False, leaving the values, when no vibrato is there.
bool takeOutVibrato (std::vector<double> times, std::vector<float>& values, const std::vector<int>& group, int groups, double hop,
                     double share = 0.9)
{
    if (values.size() < 8)
        return false;
    const double span = times.back() - times.front() + hop;
    double sums[3] = {}, counts[3] = {}, flat = 0.0;
    for (size_t k = 0; k < values.size(); ++k)
    {
        sums[group[k]] += values[k];
        ++counts[group[k]];
    }
    for (size_t k = 0; k < values.size(); ++k)
        flat += std::pow (values[k] - sums[group[k]] / counts[group[k]], 2.0);

    double best[5] = {}, bestResidual = flat, bestW = 0.0;
    const double centre = 0.5 * (times.front() + times.back());
    for (auto& t : times)
        t -= centre;
    for (double rate = 3.5; rate <= 8.0; rate += 0.1)
    {
        if (1.0 / rate > span)
            continue;
        double x[5], residual;
        const double w = juce::MathConstants<double>::twoPi * rate;
        if (fitSine (times, values, group, groups, w, x, residual) && residual < bestResidual)
        {
            std::copy (x, x + 5, best);
            bestResidual = residual;
            bestW = w;
        }
    }
    if (! (bestW > 0.0) || bestResidual > (1.0 - share) * flat)
        return false;
    for (size_t k = 0; k < values.size(); ++k)
        values[k] -= (float) (best[groups] * std::sin (bestW * times[k]) + best[groups + 1] * std::cos (bestW * times[k]));
    return true;
}

// The voiced frames of the middle three fifths of the part of [s, e) the voice sings, appended
// with their times and `group`. In a room a note runs on into the sound the room keeps after the
// voice, which leans towards the pitches sung before: the sung part ends at the last frame less
// than 10 dB under the loudest after the note's first fifth (the glide into it may still carry
// the louder note before).
void addMiddle (const PitchTrack& track, int s, int e, int group, std::vector<double>& times, std::vector<float>& values, std::vector<int>& groups)
{
    float loudest = 0.0f;
    for (int k = s + (e - s) / 5; k < e; ++k)
        if (track.pitch[(size_t) k] > 0.0f)
            loudest = std::max (loudest, track.level[(size_t) k]);
    int sungEnd = s;
    for (int k = s; k < e; ++k)
        if (track.pitch[(size_t) k] > 0.0f && track.level[(size_t) k] >= loudest - 0.2f)
            sungEnd = k + 1;
    if (sungEnd > s)
        e = sungEnd;
    const int q = (e - s) / 5, from = s + q, to = std::max (s + q + 1, e - q);
    for (int k = from; k < to; ++k)
        if (track.pitch[(size_t) k] > 0.0f)
        {
            times.push_back (k * track.hop);
            values.push_back (track.pitch[(size_t) k]);
            groups.push_back (group);
        }
}

// The sung pitch of note j whose middle is too short to hold a whole cycle of every vibrato: a
// vibrato that goes on through the notes touching it is fitted over the middles of all of them,
// each at a level of its own, and taken out of this one. NaN when no such vibrato is there.
float measureInRun (const PitchTrack& track, const std::vector<Segment>& segments, size_t j)
{
    const size_t first = j > 0 && touching (segments, j - 1) ? j - 1 : j;
    const size_t last = j + 1 < segments.size() && touching (segments, j) ? j + 1 : j;
    if (first == last)
        return NAN;
    std::vector<double> times;
    std::vector<float> values;
    std::vector<int> groups;
    for (size_t i = first; i <= last; ++i)
        addMiddle (track, segments[i].start, segments[i].sungEnd(), (int) (i - first), times, values, groups);
    for (int g = 0; g <= (int) (last - first); ++g)
        if (std::count (groups.begin(), groups.end(), g) < 3)
            return NAN;
    const auto sung = values;
    if (! takeOutVibrato (times, values, groups, (int) (last - first) + 1, track.hop))
        return NAN;
    // The vibrato must be this note's too: taken out, its own frames lie closer to their level.
    // A held neighbour's vibrato carried on over a steady note would move it off its pitch.
    std::vector<float> own, before;
    for (size_t k = 0; k < values.size(); ++k)
        if (groups[k] == (int) (j - first))
        {
            own.push_back (values[k]);
            before.push_back (sung[k]);
        }
    const auto spread = [] (const std::vector<float>& v)
    {
        double mean = 0.0, sum = 0.0;
        for (float x : v)
            mean += x;
        mean /= (double) v.size();
        for (float x : v)
            sum += (x - mean) * (x - mean);
        return sum;
    };
    if (! (spread (own) < 0.5 * spread (before)))
        return NAN;
    return median (own);
}

void mergeShort (std::vector<Segment>& segments, int minimum)
{
    size_t j = 0;
    while (j < segments.size())
    {
        const auto length = segments[j].end - segments[j].start;
        if (length >= minimum || segments.size() == 1)
        {
            ++j;
            continue;
        }
        if (j > 0 && touching (segments, j - 1))
        {
            segments[j - 1].end = segments[j].end;
            segments.erase (segments.begin() + (std::ptrdiff_t) j);
        }
        else if (j + 1 < segments.size() && touching (segments, j))
        {
            segments[j + 1].start = segments[j].start;
            segments[j + 1].attacked = segments[j].attacked;
            segments.erase (segments.begin() + (std::ptrdiff_t) j);
        }
        else if (segments.size() > 1)
        {
            // Alone between silences and shorter than any note is sung: a hum or a click
            // in a rest that the period search took for a voice.
            segments.erase (segments.begin() + (std::ptrdiff_t) j);
        }
        else
        {
            ++j;
        }
    }
}

// A piece made only of frames where the period was lost and filled in is no note of its own:
// the voice sounded on through it (a wide vibrato the fill leaves out reads as a level apart),
// so it belongs to the note it continues, or to the one it starts where it is sung anew.
void joinFilledPieces (const PitchTrack& track, std::vector<Segment>& segments)
{
    size_t j = 0;
    while (j < segments.size() && segments.size() > 1)
    {
        const Segment g = segments[j];
        bool heard = false;
        for (int k = g.start; k < g.end && ! heard; ++k)
            heard = track.pitch[(size_t) k] > 0.0f;
        const bool before = j > 0 && segments[j - 1].end == g.start;
        const bool after = j + 1 < segments.size() && segments[j + 1].start == g.end;
        if (heard || ! (before || after))
        {
            ++j;
            continue;
        }
        if (before && ! (g.attacked && after))
        {
            segments[j - 1].end = g.end;
        }
        else
        {
            segments[j + 1].start = g.start;
            segments[j + 1].attacked = g.attacked;
        }
        segments.erase (segments.begin() + (std::ptrdiff_t) j);
    }
}

// Where a trill note lies clear of its neighbours: in a room each note rings on under the next,
// and the mixture reads towards the note it mixes with, most where the tail is strongest. The
// frames of the note's middle three fifths that lie farthest from the levels beside it hear its
// own sound the most: the value a fifth of the way in from that side. `side` is +1 when the
// neighbours lie below.
double clearOfNeighbours (const std::vector<float>& raw, const Segment& g, double side)
{
    std::vector<float> middle;
    const int q = (g.end - g.start) / 5;
    for (int k = g.start + q; k < std::max (g.start + q + 1, g.end - q); ++k)
        if (raw[(size_t) k] > 0.0f)
            middle.push_back (raw[(size_t) k]);
    if (middle.empty())
        return 0.0;
    std::sort (middle.begin(), middle.end());
    const auto at = (size_t) std::lround (0.8 * (double) (middle.size() - 1));
    return side > 0.0 ? middle[at] : middle[middle.size() - 1 - at];
}

// The runs of touching notes among `segments` that alternate between two pitches (trills): at
// least six notes, each a third of a semitone to two and a half from the one before, in turns up
// and down, those inside held 50 to 300 ms, the upper ones, read clear of their neighbours,
// within half a semitone of each other as the lower ones are, all above them. Returns each run
// as [first, last); `clear` gets each note's pitch read clear of its neighbours (its level
// outside a trill).
std::vector<std::pair<size_t, size_t>> findTrills (const std::vector<float>& raw, const std::vector<Segment>& segments, const std::vector<double>& levels,
                                     double hop, std::vector<double>& clear)
{
    const size_t n = segments.size();
    const int shortest = (int) std::lround (0.05 / hop), longest = (int) std::lround (0.3 / hop);
    const auto steps = [&] (size_t k)
    {
        const double d = levels[k] - levels[k - 1];
        return segments[k - 1].end == segments[k].start && std::abs (d) >= 0.33 && std::abs (d) <= 2.5;
    };
    const auto inner = [&] (size_t k)
    {
        const int length = segments[k].end - segments[k].start;
        return length >= shortest && length <= longest;
    };
    clear = levels;
    std::vector<std::pair<size_t, size_t>> found;
    size_t first = 0;
    while (first < n)
    {
        size_t last = first + 1;
        while (last < n && steps (last) && (last == first + 1 || (levels[last] - levels[last - 1]) * (levels[last - 1] - levels[last - 2]) < 0.0)
               && (last == first + 1 || inner (last - 1)))
            ++last;
        if (last - first >= 6)
        {
            std::vector<double> read (last - first);
            double lowest[2] = { 1e9, 1e9 }, highest[2] = { -1e9, -1e9 };
            for (size_t k = first; k < last; ++k)
            {
                const double beside = k == first ? levels[k + 1] : k + 1 == last ? levels[k - 1] : 0.5 * (levels[k - 1] + levels[k + 1]);
                const int side = levels[k] > beside ? 1 : 0;
                read[k - first] = inner (k) ? clearOfNeighbours (raw, segments[k], side == 1 ? 1.0 : -1.0) : levels[k];
                lowest[side] = std::min (lowest[side], read[k - first]);
                highest[side] = std::max (highest[side], read[k - first]);
            }
            if (highest[0] - lowest[0] <= 0.5 && highest[1] - lowest[1] <= 0.5 && lowest[1] > highest[0])
            {
                found.push_back ({ first, last });
                std::copy (read.begin(), read.end(), clear.begin() + (std::ptrdiff_t) first);
            }
        }
        first = std::max (first + 1, last - 1);
    }
    return found;
}

// Whether the alternating notes [first, last) are the swings of a vibrato: over most stretches of
// two of its cycles (its first and last notes left out, which may be held) a sine explains all
// but 8 % of the pitch. A trill's notes hold their pitch between glides, which a sine leaves
// more of, or fits not at all, even smeared by a room.
bool swingsLikeASine (const std::vector<float>& raw, const std::vector<Segment>& segments, size_t first, size_t last, double hop)
{
    std::vector<float> left;
    for (size_t k = first + 1; k + 5 <= last; ++k)
    {
        const int from = segments[k].start, to = segments[k + 3].end;
        const auto fit = fitSineOverFrames (raw, from, to, 1.5, hop);
        double residual = fit.flat;
        if (fit.w > 0.0)
        {
            residual = 0.0;
            for (int i = from; i < to; ++i)
                if (raw[(size_t) i] > 0.0f)
                    residual += std::pow (raw[(size_t) i] - fit.level - fit.a * std::sin (fit.w * (i - from)) - fit.b * std::cos (fit.w * (i - from)), 2.0);
        }
        left.push_back (fit.flat > 0.0 ? (float) (residual / fit.flat) : 1.0f);
    }
    return ! left.empty() && median (left) < 0.08f;
}

// A trill in a room: the room keeps each note ringing under the next, so that every note reads
// towards its neighbour and a semitone trill lies only half a semitone from end to end; its
// notes then cost more to cut than they save, the levels join them into one long note, and the
// vibrato's windows take the alternation for a vibrato. A note of the joined levels that, cut
// finer on the pitch as read, holds such an alternation is cut into the trill's notes.
void cutTrills (const std::vector<float>& steady, const std::vector<float>& raw, const std::vector<double>& attack, const std::vector<Segment>& cutFirst,
                std::vector<Segment>& segments, double hop, double price)
{
    std::vector<Segment> out, finer;
    std::vector<double> levels, clear;
    size_t p = 0;
    for (const auto& g : segments)
    {
        // The pieces the pitch was first cut into (its vibrato taken out) already turned up and
        // down within it: a vibrato that was taken out, or a held note, leaves nothing to turn.
        int turns = 0;
        while (p < cutFirst.size() && cutFirst[p].end <= g.start)
            ++p;
        for (size_t k = p + 2; k < cutFirst.size() && cutFirst[k].end <= g.end; ++k)
        {
            const double a = levelOf (steady, cutFirst[k - 2]), b = levelOf (steady, cutFirst[k - 1]), c = levelOf (steady, cutFirst[k]);
            if (cutFirst[k - 2].start >= g.start && (b - a) * (c - b) < 0.0 && std::min (std::abs (b - a), std::abs (c - b)) >= 0.33)
                ++turns;
        }
        finer.clear();
        if ((g.end - g.start) * hop >= 0.4 && turns >= 1)
            partitionRun (raw, attack, g.start, g.end, hop, 0.5 * price, finer);
        levels.clear();
        for (const auto& f : finer)
            levels.push_back (levelOf (raw, f));
        std::pair<size_t, size_t> run { 0, 0 };
        for (const auto& r : findTrills (raw, finer, levels, hop, clear))
            if (r.second - r.first > run.second - run.first)
                run = r;
        const auto [first, last] = run;
        if (first == last || swingsLikeASine (raw, finer, first, last, hop))
        {
            out.push_back (g);
            continue;
        }
        finer[first].start = g.start;
        finer[first].attacked = g.attacked;
        finer[last - 1].end = g.end;
        finer[last - 1].fallFrom = g.fallFrom;
        for (size_t k = first; k < last; ++k)
        {
            if (k > first)
                finer[k].attacked = false;
            finer[k].trill = true;
            out.push_back (finer[k]);
        }
    }
    segments.swap (out);
}

// A trill keeps its pace: where one of its notes lasts less than 0.6 of its inner notes' median
// and the inner note before it more than 1.3 of it, the note before rang on over its start (in a room a
// louder note's tail reads as its pitch over the quieter note after it for a while). That note
// starts where the sound rises most over the half note before the cut, the direct sound of the
// new note over the tail.
void keepTrillPace (const PitchTrack& track, const std::vector<float>& raw, std::vector<Segment>& segments, double hop)
{
    if ((int) track.rise.size() != track.frames())
        return;
    std::vector<double> levels, clear;
    for (const auto& g : segments)
        levels.push_back (levelOf (raw, g));
    for (const auto& [first, last] : findTrills (raw, segments, levels, hop, clear))
    {
        std::vector<float> lengths;
        for (size_t k = first + 1; k + 1 < last; ++k)
            lengths.push_back ((float) (segments[k].end - segments[k].start));
        const double pace = median (lengths);
        for (size_t k = first + 2; k < last; ++k)
        {
            const int before = segments[k - 1].end - segments[k - 1].start, length = segments[k].end - segments[k].start;
            if (! (length < 0.6 * pace && before > 1.3 * pace))
                continue;
            const int cut = segments[k].start;
            int best = cut;
            for (int j = std::max (segments[k - 1].start + 1, cut - (int) std::lround (0.5 * pace)); j < cut; ++j)
                if (track.rise[(size_t) j] > (best == cut ? 0.0f : track.rise[(size_t) best]))
                    best = j;
            // Its frames before the old cut still read the tail: it is measured on those after.
            segments[k].heardFrom = cut;
            segments[k - 1].end = segments[k].start = best;
        }
    }
}

// The pitch of each note of the trills among `segments` read clear of its neighbours; NaN for
// the notes outside a trill.
std::vector<float> trillPitches (const std::vector<float>& raw, const std::vector<Segment>& segments, double hop)
{
    std::vector<float> out (segments.size(), NAN);
    std::vector<double> levels, clear;
    for (const auto& g : segments)
        levels.push_back (levelOf (raw, g));
    const int longest = (int) std::lround (0.3 / hop);
    for (const auto& [first, last] : findTrills (raw, segments, levels, hop, clear))
        for (size_t k = first; k < last; ++k)
            if (segments[k].trill && segments[k].end - segments[k].start <= longest)
                out[k] = (float) clear[k];
    return out;
}

// Whether the sound over `g` rises anywhere 3 dB over the loudest of the second before it
// decaying 20 dB a second (slower than a room's tail), or shows a band rise over 12 dB at its
// start: the direct sound of a note sung anew.
bool risesOverTail (const PitchTrack& track, const Segment& g)
{
    const double h = track.hop, decay = 20.0 * h;
    const int reach = (int) std::lround (1.0 / h);
    const auto db = [&] (int k) { return 50.0 * track.level[(size_t) k] - 50.0; };
    double before = -1e9;
    for (int k = std::max (0, g.start - reach); k < g.start; ++k)
        before = std::max (before - decay, db (k));
    for (int k = g.start; k < g.end; ++k)
    {
        before -= decay;
        if (db (k) > before + 3.0)
            return true;
    }
    for (int k = std::max (0, g.start - 2); k < std::min (g.end, g.start + 4); ++k)
        if (track.rise[(size_t) k] > 12.0)
            return true;
    return false;
}

// Where a line ends, the voice lets go: a stretch sung on from its last note without an attack,
// under that note or at its pitch, loudest at its start and fading through its middle 40 dB a
// second or faster, nothing rising over the note's sound decaying, is the voice falling away as it
// fades, or the room's ring once it stopped. A sung note holds its loudness up to its own release.
// It joins the note as its fall.
void joinReleases (const PitchTrack& track, const std::vector<float>& steady, std::vector<Segment>& segments)
{
    const int F = track.frames();
    if ((int) track.level.size() != F || (int) track.rise.size() != F)
        return;
    const double h = track.hop;
    const auto db = [&] (int k) { return 50.0 * track.level[(size_t) k] - 50.0; };
    for (size_t j = 1; j < segments.size();)
    {
        auto& note = segments[j - 1];
        const auto& g = segments[j];
        const double away = levelOf (steady, g) - levelOf (steady, note);
        if (note.end != g.start || g.attacked || ! (away > -5.0 && away < 0.5))
        {
            ++j;
            continue;
        }
        // In a room the note's own ring may read again over the end of its fall: the stretches
        // that go on from it unattacked within a second, at the pitches between the note's and
        // the fall's, go with it.
        size_t m = j;
        while (m + 1 < segments.size() && segments[m + 1].start == segments[m].end && ! segments[m + 1].attacked
               && (segments[m + 1].end - g.start) * h <= 1.0)
        {
            const double at = levelOf (steady, segments[m + 1]) - levelOf (steady, note);
            if (at < std::min (away, 0.0) - 0.5 || at > std::max (away, 0.0) + 0.5)
                break;
            ++m;
        }
        Segment span = g;
        span.end = segments[m].end;
        const int q = (span.end - span.start) / 5;
        // The voice goes on: the next note touches this one, or follows it over a moment the
        // analysis lost.
        const bool lineGoesOn = m + 1 < segments.size()
                                && (segments[m + 1].start == span.end || soundGoesOn (track.level, span.end, segments[m + 1].start, h));
        double last = 1e9;
        for (int k = span.end - std::max (1, q); k < span.end; ++k)
            last = std::min (last, db (k));
        int loudest = span.start, held = 0;
        for (int k = span.start; k < span.end; ++k)
            if (db (k) > db (loudest))
                loudest = k;
        // How long it keeps within 6 dB of its loudest so far from its start.
        for (double top = -1e9; span.start + held < span.end && db (span.start + held) >= (top = std::max (top, db (span.start + held))) - 6.0;)
            ++held;
        const bool fades = ! lineGoesOn && loudest <= span.start + std::max (1, q)
                           && slopeOver (track.level, span.start + q, span.end - q) * 50.0 / h <= -40.0 && db (loudest) - last >= 12.0 && held * h < 0.1
                           && ! risesOverTail (track, span);
        if (! fades)
        {
            ++j;
            continue;
        }
        if (note.fallFrom < 0)
            note.fallFrom = g.start;
        note.end = span.end;
        segments.erase (segments.begin() + (std::ptrdiff_t) j, segments.begin() + (std::ptrdiff_t) m + 1);
    }
}

// Whether `g`, with nothing rising over it, goes on from the room's ring at the end of `before`:
// `before` is a tail itself or ends in the fade joined to its note, `g` follows it within 0.1 s and
// lies within a semitone of its end or of the note (the echoes beating drift the pitch read a
// little and hold the level still for a moment).
bool ringsOn (const std::vector<float>& steady, const Segment& before, bool beforeIsTail, const Segment& g, double level, double h)
{
    if (! (beforeIsTail || before.fallFrom >= 0) || g.start - before.end > (int) std::lround (0.1 / h))
        return false;
    const int from = beforeIsTail ? before.start : before.fallFrom;
    double sum = 0.0;
    int voiced = 0;
    for (int k = from; k < before.end; ++k)
        if (steady[(size_t) k] > 0.0f)
        {
            sum += steady[(size_t) k];
            ++voiced;
        }
    return (voiced > 0 && std::abs (sum / voiced - level) < 1.0) || (! beforeIsTail && std::abs (levelOf (steady, before) - level) < 1.0);
}

// Stretches the room keeps ringing after the voice, which are no notes: at the pitch of a note
// that ended less than a second before (or between it and its fall's), at least 12 dB under that note's loudest, the level
// falling through the stretch's middle, and no frame rising 3 dB over the sound before it decaying
// 20 dB a second (slower than a room's tail) nor any attack at its start. A note of another pitch
// sung since that rings louder (its loudest less 20 dB a second since it ended) would ring over
// the earlier one, so then the stretch is no tail of it: a soft vowel through a phone band after
// a loud one at that pitch is sung.
void dropRoomTails (const PitchTrack& track, const std::vector<float>& steady, std::vector<Segment>& segments)
{
    const int F = track.frames();
    if ((int) track.level.size() != F || (int) track.rise.size() != F || segments.size() < 2)
        return;
    const double h = track.hop, decay = 20.0 * h;
    constexpr double under = 12.0, apart = 0.5, falling = -10.0;
    const int reach = (int) std::lround (1.0 / h);
    const auto db = [&] (int k) { return 50.0 * track.level[(size_t) k] - 50.0; };
    std::vector<double> levels, peaks;
    for (const auto& g : segments)
    {
        levels.push_back (levelOf (steady, g));
        double loudest = -1e9;
        for (int k = g.start; k < g.sungEnd(); ++k)
            loudest = std::max (loudest, db (k));
        peaks.push_back (loudest);
    }
    std::vector<bool> tail (segments.size(), false);
    for (size_t j = 1; j < segments.size(); ++j)
    {
        const auto& g = segments[j];
        const bool rises = risesOverTail (track, g);
        // A tail's level can hold still for a moment where the room's echoes beat; right after a
        // stretch of it at this pitch, with nothing rising, it is still the tail.
        const bool goesOnFromTail = tail[j - 1] && segments[j - 1].end >= g.start - 1 && std::abs (levels[j - 1] - levels[j]) < apart;
        if (! rises && ringsOn (steady, segments[j - 1], tail[j - 1], g, levels[j], h))
        {
            tail[j] = true;
            continue;
        }
        if (rises || (! goesOnFromTail && slopeOver (track.level, g.start + (g.end - g.start) / 5, g.end - (g.end - g.start) / 5) * 50.0 / h > falling))
            continue;
        double louderOther = -1e9;
        for (size_t i = j; i-- > 0;)
        {
            if (segments[i].end < g.start - reach)
                break;
            const double ring = peaks[i] - decay * (g.start - segments[i].end);
            // The room rings with all the note passed through as it fell at the line's end: the
            // pitch read lies between the note's and its fall's.
            const bool fell = i + 1 < j && segments[i + 1].start == segments[i].end && ! segments[i + 1].attacked && levels[i + 1] < levels[i]
                              && levels[j] < levels[i] && levels[j] > levels[i + 1] - apart;
            if (std::abs (levels[i] - levels[j]) >= apart && ! fell)
                louderOther = std::max (louderOther, ring);
            else if (! tail[i] && peaks[i] - peaks[j] >= under && ring >= louderOther)
            {
                tail[j] = true;
                break;
            }
        }
    }
    size_t kept = 0;
    for (size_t j = 0; j < segments.size(); ++j)
        if (! tail[j])
            segments[kept++] = segments[j];
    segments.resize (kept);
}

// Whether the note [s, e) lost its period in a quarter or more of its frames while its sound went
// on, as a wide vibrato through a phone band does at each fast swing.
bool showsOnlyCrests (const PitchTrack& track, int s, int e)
{
    int lost = 0;
    for (int k = s; k < e; ++k)
        lost += track.pitch[(size_t) k] > 0.0f ? 0 : 1;
    return lost * 4 >= e - s;
}
} // namespace

// A median alone leans towards the part of a vibrato cycle the span happens to hold (several
// cents on a short note), so a vibrato is taken out first where the span shows one. Right after
// another note the sound that note leaves (the end of its glide, a room's ringing) leans the first
// frames towards it, less the longer this note has sounded: each frame counts in proportion to that.
float measureSungPitch (const PitchTrack& track, int s, int e, bool afterNote)
{
    std::vector<double> times;
    std::vector<float> values;
    std::vector<int> groups;
    addMiddle (track, s, e, 0, times, values, groups);
    if (values.empty())
    {
        // Through a band that leaves a low voice only a few moments of period, none may fall in
        // the middle: the note sounds at what was heard of it, never at a pitch of nothing.
        std::vector<float> heard;
        for (int k = s; k < e; ++k)
            if (track.pitch[(size_t) k] > 0.0f)
                heard.push_back (track.pitch[(size_t) k]);
        if (! heard.empty())
            return median (heard);
        return s < (int) track.smoothPitch.size() ? track.smoothPitch[(size_t) s] : 0.0f;
    }
    // Where a phone band shows only a wide vibrato's crests, their flat tops and the frames read
    // off as the period fades leave more beside the sine; the median would lean to the crest
    // that happens to show longer.
    if (! takeOutVibrato (times, values, groups, 1, track.hop) && showsOnlyCrests (track, s, e))
        takeOutVibrato (times, values, groups, 1, track.hop, 0.8);
    if (! afterNote)
        return median (values);
    std::vector<size_t> order (values.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return values[a] < values[b]; });
    const auto sounded = [&] (size_t i) { return times[i] / track.hop - s + 1.0; };
    double total = 0.0, sum = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
        total += sounded (i);
    for (const size_t i : order)
        if ((sum += sounded (i)) >= 0.5 * total)
            return values[i];
    return values[order.back()];
}

std::vector<EditNote> detectNotes (const PitchTrack& track)
{
    std::vector<EditNote> notes;
    const int F = track.frames();
    if (F == 0 || (int) track.smoothPitch.size() != F || ! (track.hop > 0.0))
        return notes;

    // A cut costs as much as a deviation of half a semitone held for 48 ms: a semitone step
    // between notes of 0.15 s saves several times that, a swing of a held note's +-25 ct
    // vibrato a fifth of it (wider vibratos that pay for cuts are joined again by their levels).
    // The cutting and the levels see the pitch with its vibrato taken out, where one is found.
    // A note sung anew starts a line of its own: the runs are cut at every attack first.
    std::vector<Segment> segments;
    const int minimum = std::max (2, (int) std::nearbyint (0.058 / track.hop));
    const double price = 0.012 / track.hop;
    const auto attack = attackEvidence (track, price / 4.0);
    const auto raw = fillDropouts (track, attack, price);
    std::vector<float> vibrato ((size_t) F, 0.0f), rates ((size_t) F, 0.0f), steady (raw);
    for (const auto& [a, b] : findVoicedRuns (raw, 0))
    {
        addVibrato (raw, a, b, track.hop, vibrato, rates);
        for (int k = a; k < b; ++k)
            steady[(size_t) k] -= vibrato[(size_t) k];
        partitionRun (steady, attack, a, b, track.hop, price, segments);
    }
    const auto cutFirst = segments;
    mergeShort (segments, minimum);
    joinFilledPieces (track, segments);
    joinReleases (track, steady, segments);
    dropRoomTails (track, steady, segments);
    joinLevels (steady, raw, rates, track.level, segments, track.hop);
    cutTrills (steady, raw, attack, cutFirst, segments, track.hop, price);
    keepTrillPace (track, raw, segments, track.hop);
    const auto trill = trillPitches (raw, segments, track.hop);

    const double t0 = track.startTime, h = track.hop;
    for (size_t j = 0; j < segments.size(); ++j)
    {
        const int s = segments[j].start, e = segments[j].end;
        EditNote n;
        // Half a hop either side of the note's frames, but never outside the excerpt: frame 0 is
        // its first sample and the last frame lies at or before its end.
        n.start = std::max (t0, t0 + s * h - h / 2);
        n.end = std::min (t0 + (F - 1) * h, t0 + (e - 1) * h + h / 2);
        if (! (n.end > n.start))
            continue;
        const int sung = segments[j].sungEnd();
        n.sungPitch = measureSungPitch (track, s, sung, j > 0 && segments[j - 1].end == s);
        if ((sung - s) * 0.6 * h < 1.0 / 3.5)
            if (const float inRun = measureInRun (track, segments, j); ! std::isnan (inRun))
                n.sungPitch = inRun;
        if (! std::isnan (trill[j]))
            n.sungPitch = trill[j];
        else if (segments[j].heardFrom > s && segments[j].heardFrom < sung)
            n.sungPitch = measureSungPitch (track, segments[j].heardFrom, sung, true);
        n.targetPitch = n.sungPitch;
        notes.push_back (n);
    }
    return notes;
}
} // namespace brenvo::notes
