#pragma once

// Detected notes beside the notes a fixture sang: which sung notes were found as notes of their
// own, and which found notes run over two sung pitches.

#include "tune/notes/EditNote.h"
#include "tune/notes/SungFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brenvo::notes::fixture
{
struct Match
{
    int sung = 0;
    int once = 0;        // sung notes covered by exactly one found note, which covers no other
    int spanning = 0;    // found notes that cover two sung notes or more
    double worstEdge = 0.0, worstPitch = 0.0; // of the notes found once: seconds, semitones
    int within10Cents = 0;                    // of the notes found once, sung pitches that close
};

// A found note covers a sung note when it reaches more than `margin` seconds into it, so that a
// boundary anywhere within a glide of up to twice the margin covers neither neighbour twice.
inline Match matchNotes (const Sung& sung, const std::vector<EditNote>& notes, double margin = 0.05)
{
    const auto covers = [margin] (const EditNote& n, const SungNote& s) { return n.start < s.end - margin && n.end > s.start + margin; };
    Match m;
    m.sung = (int) sung.notes.size();
    for (const auto& n : notes)
        if (std::count_if (sung.notes.begin(), sung.notes.end(), [&] (const auto& s) { return covers (n, s); }) > 1)
            ++m.spanning;
    for (const auto& s : sung.notes)
    {
        std::vector<const EditNote*> found;
        for (const auto& n : notes)
            if (covers (n, s))
                found.push_back (&n);
        if (found.size() != 1
            || std::count_if (sung.notes.begin(), sung.notes.end(), [&] (const auto& other) { return covers (*found[0], other); }) != 1)
            continue;
        ++m.once;
        m.worstEdge = std::max ({ m.worstEdge, std::abs (found[0]->start - s.start), std::abs (found[0]->end - s.end) });
        const double error = std::abs ((double) found[0]->sungPitch - s.midi);
        m.worstPitch = std::max (m.worstPitch, error);
        m.within10Cents += error <= 0.1 ? 1 : 0;
    }
    return m;
}
} // namespace brenvo::notes::fixture
