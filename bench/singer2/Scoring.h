#pragma once

#include "Take.h"

#include <string>
#include <vector>

namespace singer2
{
// A note as a detector reports it.
struct FoundNote
{
    double start = 0.0;
    double end = 0.0;
    double pitch = 0.0; // fractional MIDI
};

constexpr int jointCount = 6;

struct Score
{
    int right = 0, total = 0;
    // Detected notes an octave or more off whose middle lies inside a sung note, clear of its ends.
    int octavePieces = 0;
    // Boundaries inside a sung note between back-to-back detected notes within 0.3 semitone.
    int samePitchSplits = 0;
    // Per kind of boundary between sung notes: how many, and how many one detected note bridges.
    int boundaries[jointCount] {};
    int bridged[jointCount] {};
    // Detected notes that cover no sung note by 60 % and lie mostly outside them, by where their
    // middle lies: in a rest (a room's tail, a breath), in a phrase's final fall or release, in a
    // syllable's consonant, elsewhere.
    int restExtras = 0;
    int fallExtras = 0;
    int consonantExtras = 0;
    int otherExtras = 0;

    void add (const Score& other);
};

// Why a sung note was not found right, for listings; empty when it was.
struct Verdict
{
    bool right = false;
    std::string why;
};

// A sung note counts right when exactly one detected note covers at least 60 % of it, that
// note's pitch is within 15 cents of the sung pitch, and it covers no other sung note by half
// or more. Detected notes may come in any order. `verdicts` gets one per sung note, `remarks` a
// line per octave-off piece, split and extra note.
Score scoreTake (const std::vector<SungNote>& truth, std::vector<FoundNote> found,
                 std::vector<Verdict>* verdicts = nullptr, std::vector<std::string>* remarks = nullptr);
} // namespace singer2
