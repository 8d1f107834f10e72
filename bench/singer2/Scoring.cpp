/*
 * Compares a detector's notes with the notes actually sung and tallies hits and kinds of error.
 * scoreTake sorts its own copy of the detected notes, then makes four passes: over sung notes for
 * right or wrong, over detected notes for octave errors and extras, over neighbouring detected
 * notes for splits, and over neighbouring sung notes for bridged boundaries. The passes share only
 * the running Score, so one detected note may be counted in several of them. The sung notes must
 * already be in time order, because the passes take the next element as the next note. Score::add
 * then pools the counts of several takes.
 */
#include "Scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace singer2
{
namespace
{
// Disjoint spans give a negative difference, which the outer max turns into 0.
double overlap (double a0, double a1, double b0, double b1)
{
    return std::max (0.0, std::min (a1, b1) - std::max (a0, b0));
}

// The share is of the sung note's length, not the detected one's, so a detected note far too long
// still reaches 1. A sung note of no length counts as uncovered, which avoids the division by
// zero.
double coverOf (const FoundNote& d, const SungNote& s)
{
    const double length = s.end - s.start;
    return length > 0.0 ? overlap (d.start, d.end, s.start, s.end) / length : 0.0;
}

// How far inside a sung note a point must lie to count as inside it rather than at its edge.
double margin (const SungNote& s)
{
    // The quarter takes over below 0.12 s, so short notes keep an inner half: a 0.08 s note gets
    // 0.02 at each end and leaves 0.04 between.
    return std::min (0.03, 0.25 * (s.end - s.start));
}

std::string describe (const FoundNote& d)
{
    char text[80];
    std::snprintf (text, sizeof text, "%.3f-%.3f @%.2f", d.start, d.end, d.pitch);
    return text;
}
} // namespace

// Every counter has to be summed here; a new field in Score that is left out would keep only its
// own take's value.
void Score::add (const Score& other)
{
    right += other.right;
    total += other.total;
    octavePieces += other.octavePieces;
    samePitchSplits += other.samePitchSplits;
    restExtras += other.restExtras;
    fallExtras += other.fallExtras;
    consonantExtras += other.consonantExtras;
    otherExtras += other.otherExtras;
    for (int j = 0; j < jointCount; ++j)
    {
        boundaries[j] += other.boundaries[j];
        bridged[j] += other.bridged[j];
    }
}

Score scoreTake (const std::vector<SungNote>& truth, std::vector<FoundNote> found, std::vector<Verdict>* verdicts,
                 std::vector<std::string>* remarks)
{
    const auto remark = [remarks] (const std::string& what, const FoundNote& d) {
        if (remarks != nullptr)
            remarks->push_back (what + " " + describe (d));
    };
    // The split pass below pairs each note with its successor, so it relies on this order. The
    // parameter is a copy, and the caller's list keeps its own order.
    std::sort (found.begin(), found.end(), [] (const FoundNote& a, const FoundNote& b) { return a.start < b.start; });
    Score score;
    score.total = (int) truth.size();
    // Earlier verdicts are replaced and the list sized for the indexing below, whereas remarks are
    // appended to whatever the caller's list holds.
    if (verdicts != nullptr)
        verdicts->assign (truth.size(), {});

    for (size_t i = 0; i < truth.size(); ++i)
    {
        const SungNote& s = truth[i];
        std::vector<const FoundNote*> covering;
        for (const FoundNote& d : found)
            if (coverOf (d, s) >= 0.6)
                covering.push_back (&d);

        // The tests run from coverage to pitch to span, and the first that fails supplies the
        // reason, so a note that is both off pitch and too long is reported as off pitch.
        Verdict v;
        if (covering.size() != 1)
            v.why = covering.empty() ? "no detected note covers 60 %" : "several detected notes cover 60 %";
        else
        {
            const FoundNote& d = *covering[0];
            // Pitches are in semitones, 100 cents each: 60.20 found against 60.00 sung is +20 ct
            // and fails the 15 ct limit.
            const double cents = 100.0 * (d.pitch - s.pitch);
            bool spans = false;
            for (size_t j = 0; j < truth.size(); ++j)
                if (j != i && coverOf (d, truth[j]) >= 0.5)
                    spans = true;
            if (std::abs (cents) > 15.0)
            {
                char text[64];
                std::snprintf (text, sizeof text, " is %+.0f ct off", cents);
                v.why = describe (d) + text;
            }
            else if (spans)
                v.why = describe (d) + " spans another sung note";
            else
                v.right = true;
        }
        score.right += v.right ? 1 : 0;
        if (verdicts != nullptr)
            (*verdicts)[i] = v;
    }

    for (const FoundNote& d : found)
    {
        const double middle = 0.5 * (d.start + d.end);
        double inside = 0.0;
        for (const SungNote& s : truth)
        {
            inside += overlap (d.start, d.end, s.start, s.end);
            // The threshold sits half a semitone under the octave, so an octave error that is
            // itself slightly mistuned still counts.
            if (middle > s.start + margin (s) && middle < s.end - margin (s) && std::abs (d.pitch - s.pitch) >= 11.5)
            {
                ++score.octavePieces;
                remark ("octave-off piece", d);
            }
        }
        bool matches = false;
        for (const SungNote& s : truth)
            matches = matches || coverOf (d, s) >= 0.6;
        // Being extra is about place, not pitch. A note from 1.0 to 1.4 over a sung note from 0.5
        // to 1.1 has 0.1 inside, less than half of its 0.4, and covers only a sixth of the sung
        // note, so it is an extra.
        if (matches || inside >= 0.5 * (d.end - d.start))
            continue;
        // Placed by its middle: a tail that starts in a fall but rings on into the rest is a tail.
        int* where = &score.otherExtras;
        const char* what = "extra elsewhere";
        for (size_t j = 0; j < truth.size(); ++j)
        {
            const SungNote& s = truth[j];
            // After the last sung note the rest has no next onset to end it, so a huge time stands
            // in.
            const double nextOnset = j + 1 < truth.size() ? truth[j + 1].onset : 1.0e9;
            if (middle >= s.end && middle < s.soundEnd)
            {
                where = &score.fallExtras;
                what = "extra in a fall";
            }
            else if (middle >= s.onset && middle < s.start)
            {
                where = &score.consonantExtras;
                what = "extra in a consonant";
            }
            else if (middle >= s.soundEnd && middle < nextOnset && s.soundEnd > s.end)
            {
                where = &score.restExtras;
                what = "extra in a rest";
            }
        }
        // The loop looks only from each note's onset onwards, so the silence before the first
        // syllable is handled here.
        if (! truth.empty() && middle < truth.front().onset)
        {
            where = &score.restExtras;
            what = "extra in a rest";
        }
        ++*where;
        remark (what, d);
    }

    for (size_t k = 0; k + 1 < found.size(); ++k)
    {
        const FoundNote& a = found[k];
        const FoundNote& b = found[k + 1];
        // Only a gap is limited; overlapping neighbours give a negative difference and pass. The
        // join must then fall clear of a sung note's ends, or it could be a true boundary between
        // two repeated notes.
        if (b.start - a.end > 0.02 || std::abs (a.pitch - b.pitch) >= 0.3)
            continue;
        for (const SungNote& s : truth)
            if (a.end > s.start + margin (s) && a.end < s.end - margin (s))
            {
                ++score.samePitchSplits;
                remark ("same-pitch split at " + std::to_string (a.end).substr (0, 6) + ", second piece", b);
            }
    }

    for (size_t j = 0; j + 1 < truth.size(); ++j)
    {
        const SungNote& a = truth[j];
        const SungNote& b = truth[j + 1];
        // The boundary is filed under the later note's joint, which says how it was reached from
        // the earlier one. The value indexes arrays of jointCount entries, so the two must grow
        // together.
        const int joint = (int) b.joint;
        ++score.boundaries[joint];
        // A bridging note must reach past the margin on both sides, so one that merely ends a
        // little late does not count. The break keeps it to one count per boundary.
        for (const FoundNote& d : found)
            if (d.start <= a.end - margin (a) && d.end >= b.start + margin (b))
            {
                ++score.bridged[joint];
                break;
            }
    }
    return score;
}
} // namespace singer2
