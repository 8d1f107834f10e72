#include "singer2/Scoring.h"

#include <gtest/gtest.h>

using namespace singer2;

namespace
{
SungNote note (double start, double end, double pitch, Joint joint, Consonant consonant = Consonant::none,
               double onset = -1.0, double soundEnd = -1.0)
{
    SungNote n;
    n.start = start;
    n.end = end;
    n.pitch = pitch;
    n.joint = joint;
    n.consonant = consonant;
    n.onset = onset < 0.0 ? start : onset;
    n.soundEnd = soundEnd < 0.0 ? end : soundEnd;
    return n;
}

// Two repeated notes joined by an m (1.00-1.08), then a step up by legato ending a phrase with a
// fall to 2.7 and a rest.
std::vector<SungNote> phrase()
{
    return { note (0.5, 1.0, 60.0, Joint::rest, Consonant::t, 0.42),
             note (1.08, 1.6, 60.05, Joint::nasal, Consonant::m, 1.0),
             note (1.6, 2.5, 62.0, Joint::legato, Consonant::none, 1.6, 2.7) };
}
} // namespace

TEST (SecondSingerScoring, CountsNotesRightByCoverPitchAndSpan)
{
    struct Case
    {
        const char* what;
        std::vector<FoundNote> found;
        int right;
    };
    const Case cases[] = {
        { "each note found", { { 0.5, 1.0, 60.0 }, { 1.08, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } }, 3 },
        { "consonant inside the notes, edges moved", { { 0.45, 1.04, 60.02 }, { 1.04, 1.63, 60.0 }, { 1.63, 2.6, 61.97 } }, 3 },
        { "14 ct off is right", { { 0.5, 1.0, 60.14 }, { 1.08, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } }, 3 },
        { "16 ct off is wrong", { { 0.5, 1.0, 60.16 }, { 1.08, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } }, 2 },
        { "61 % covered", { { 0.5, 0.805, 60.0 }, { 1.08, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } }, 3 },
        { "59 % covered", { { 0.5, 0.795, 60.0 }, { 1.08, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } }, 2 },
        { "merged across the m", { { 0.5, 1.6, 60.02 }, { 1.6, 2.5, 62.0 } }, 1 },
        { "merged across the legato step", { { 0.5, 1.0, 60.0 }, { 1.08, 2.5, 61.5 } }, 1 },
        { "split in two halves", { { 0.5, 0.75, 60.0 }, { 0.75, 1.0, 60.0 }, { 1.08, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } }, 2 },
        { "overlapping detections", { { 0.5, 1.0, 60.0 }, { 0.55, 1.0, 60.0 }, { 1.08, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } }, 2 },
        { "nothing found", {}, 0 },
        { "found in another order", { { 1.6, 2.5, 62.0 }, { 0.5, 1.0, 60.0 }, { 1.08, 1.6, 60.05 } }, 3 },
    };
    for (const Case& c : cases)
    {
        const Score s = scoreTake (phrase(), c.found);
        EXPECT_EQ (s.total, 3) << c.what;
        EXPECT_EQ (s.right, c.right) << c.what;
    }
}

TEST (SecondSingerScoring, CountsOctavePiecesSplitsBridgesAndExtras)
{
    // An octave below in the middle of the held step.
    {
        const Score s = scoreTake (phrase(), { { 0.5, 1.0, 60.0 }, { 1.08, 1.6, 60.05 }, { 1.6, 1.9, 62.0 },
                                               { 1.9, 2.1, 50.0 }, { 2.1, 2.5, 62.0 } });
        EXPECT_EQ (s.octavePieces, 1);
        EXPECT_EQ (s.right, 2);
    }
    // A piece 11 semitones off is no octave piece, nor one that sits at a note's edge.
    {
        const Score s = scoreTake (phrase(), { { 0.5, 1.0, 60.0 }, { 1.0, 1.12, 48.0 }, { 1.12, 1.6, 60.05 },
                                               { 1.6, 2.0, 62.0 }, { 2.0, 2.1, 51.0 }, { 2.1, 2.5, 62.0 } });
        EXPECT_EQ (s.octavePieces, 0);
    }
    // Same-pitch splits: inside a note yes, across the repeated notes' consonant no.
    {
        const Score s = scoreTake (phrase(), { { 0.5, 0.8, 60.0 }, { 0.8, 1.04, 60.1 }, { 1.04, 1.6, 60.05 },
                                               { 1.6, 2.0, 62.0 }, { 2.0, 2.5, 61.8 } });
        EXPECT_EQ (s.samePitchSplits, 2);
    }
    // Bridges, by the kind of boundary.
    {
        const Score s = scoreTake (phrase(), { { 0.5, 2.5, 60.6 } });
        EXPECT_EQ (s.boundaries[(int) Joint::nasal], 1);
        EXPECT_EQ (s.bridged[(int) Joint::nasal], 1);
        EXPECT_EQ (s.boundaries[(int) Joint::legato], 1);
        EXPECT_EQ (s.bridged[(int) Joint::legato], 1);
        const Score apart = scoreTake (phrase(), { { 0.5, 1.0, 60.0 }, { 1.02, 2.5, 61.0 } });
        EXPECT_EQ (apart.bridged[(int) Joint::nasal], 0);
        EXPECT_EQ (apart.bridged[(int) Joint::legato], 1);
        // Ending a little into the next note's vowel neither bridges the m nor splits that note.
        const Score late = scoreTake (phrase(), { { 0.5, 1.1, 60.0 }, { 1.1, 1.6, 60.05 }, { 1.6, 2.5, 62.0 } });
        EXPECT_EQ (late.bridged[(int) Joint::nasal], 0);
        EXPECT_EQ (late.samePitchSplits, 0);
        EXPECT_EQ (late.right, 3);
    }
    // Extras: the murmur before the first vowel, the fall, a room's tail after it; a note that
    // runs on into the fall is still the note found.
    {
        const Score s = scoreTake (phrase(), { { 0.43, 0.49, 59.0 }, { 0.5, 1.0, 60.0 }, { 1.08, 1.6, 60.05 },
                                               { 1.6, 2.62, 62.0 }, { 2.62, 2.69, 60.5 }, { 2.8, 3.4, 62.0 } });
        EXPECT_EQ (s.right, 3);
        EXPECT_EQ (s.consonantExtras, 1);
        EXPECT_EQ (s.fallExtras, 1);
        EXPECT_EQ (s.restExtras, 1);
        EXPECT_EQ (s.otherExtras, 0);
        // The note found, however far it rings on, is no extra.
        const Score long_ = scoreTake (phrase(), { { 0.5, 1.0, 60.0 }, { 1.08, 1.6, 60.05 }, { 1.6, 4.0, 62.0 } });
        EXPECT_EQ (long_.right, 3);
        EXPECT_EQ (long_.restExtras + long_.fallExtras + long_.otherExtras, 0);
    }
}
