/*
 * Composes songs from a kind and a seed and checks them at two levels. The first two tests read
 * only the plan and the truth derived from it: the order, spacing, pitch range and style of the
 * notes, with no audio rendered. The later tests render takes with sing, compare samples directly
 * or write them to temporary WAV files, and let aubiopitch and sox judge whether the sound agrees
 * with the truth. Counters and sets gathered over many seeds are checked at the end, so that a
 * case which never came up fails instead of passing unexamined.
 */
#include "singer2/Conditions.h"
#include "singer2/Phrases.h"

#include "support/Tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace singer2;

namespace
{
// Written out by hand: a kind added to the enum is covered by the first test only once it is
// listed here too.
const Kind allKinds[] = { Kind::folk, Kind::runs, Kind::repeated, Kind::leaps, Kind::staccato, Kind::trills, Kind::held };

// Mean power between two times in seconds, in dB relative to a constant 1.0: samples that all
// equal 0.1 have power 0.01 and give -20 dB. The range is cut to the samples the take has.
double rmsDb (const Take& take, double from, double to)
{
    const size_t a = (size_t) std::max (0.0, from * take.sampleRate);
    const size_t b = std::min (take.samples.size(), (size_t) (to * take.sampleRate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += (double) take.samples[i] * take.samples[i];
    // The floor keeps the logarithm finite, so digital silence reads -200 dB. The divisor of at
    // least 1 covers an empty range.
    return 10.0 * std::log10 (std::max (1.0e-20, sum / (double) std::max<size_t> (1, b - a)));
}

// The caller owns the file and must delete it. A failed write is reported, but the path is
// returned all the same.
juce::File tempWav (const Take& take)
{
    const juce::File file = juce::File::createTempFile (".wav");
    EXPECT_TRUE (writeWav (file.getFullPathName().toStdString(), take.samples, take.sampleRate, true));
    return file;
}
} // namespace

TEST (SecondSinger, EveryKindKeepsItsTruthInOrderAndInRange)
{
    std::set<int> types, rates;
    // Both start beyond the pitches sung, so the first note replaces them.
    double lowest = 200.0, highest = 0.0;
    for (Kind kind : allKinds)
        for (unsigned seed : { 1u, 2u, 3u, 4u, 5u, 1000u, 1001u, 1002u })
        {
            const Song song = compose (kind, seed);
            const auto truth = truthOf (song.plan);
            const std::string where = std::string (kindName (kind)) + " " + std::to_string (seed);
            // front() below needs a note, and the spacing checks need a pair of neighbours, hence
            // a fatal assertion.
            ASSERT_GE (truth.size(), 2u) << where;
            types.insert ((int) song.voice.type);
            rates.insert ((int) song.sampleRate);
            EXPECT_EQ (truth.front().joint, Joint::rest) << where;
            for (size_t i = 0; i < truth.size(); ++i)
            {
                const SungNote& n = truth[i];
                lowest = std::min (lowest, n.pitch);
                highest = std::max (highest, n.pitch);
                EXPECT_LT (n.start, n.end) << where << " note " << i;
                EXPECT_LE (n.onset, n.start) << where << " note " << i;
                EXPECT_GE (n.soundEnd, n.end) << where << " note " << i;
                EXPECT_LT (n.soundEnd, song.seconds - 0.5) << where << " note " << i;
                // Among joined notes, having no consonant and being legato must coincide. A note
                // after a rest may start either way, so it is left out.
                if (n.joint != Joint::rest)
                {
                    EXPECT_EQ (n.consonant == Consonant::none, n.joint == Joint::legato) << where << " note " << i;
                }
                if (i == 0)
                    continue;
                const SungNote& p = truth[i - 1];
                // At least 50 ms must separate the last sound of one phrase, its fall included,
                // from the first sound of the next, its consonant included.
                if (n.joint == Joint::rest)
                    EXPECT_GE (n.onset, p.soundEnd + 0.05) << where << " note " << i;
                else
                {
                    // A consonant fills the gap between joined notes exactly; legato notes touch.
                    EXPECT_NEAR (n.onset, p.end, 1.0e-9) << where << " note " << i;
                    EXPECT_EQ (p.soundEnd, p.end) << where << " note " << i;
                }
                // Without a consonant only the pitch marks the boundary, so a legato step must be
                // at least half a semitone.
                if (n.joint == Joint::legato)
                {
                    EXPECT_GE (std::abs (n.pitch - p.pitch), 0.5) << where << " note " << i;
                }
            }
        }
    // All kinds and seeds together must reach every voice type and both sample rates; no single
    // song has to.
    EXPECT_EQ (types.size(), 6u);
    EXPECT_EQ (rates, (std::set<int> { 44100, 48000 }));
    EXPECT_LE (lowest, 43.0);  // towards E2
    EXPECT_GE (highest, 81.0); // towards C6
    // E2 is MIDI note 40 and C6 is 84; the 0.2 semitones beyond them leave room for notes sung
    // slightly off.
    EXPECT_GE (lowest, 39.8);
    EXPECT_LE (highest, 84.2);
}

TEST (SecondSinger, EachKindSingsWhatItIsNamedFor)
{
    int semitoneTrills = 0, wholeToneTrills = 0, octaveLeaps = 0, heldWithLateVibrato = 0;
    std::set<Joint> repeatedJoints;
    for (unsigned seed = 1; seed <= 12; ++seed)
    {
        const auto truthOfKind = [seed] (Kind k) { return truthOf (compose (k, seed).plan); };

        for (const SungNote& n : truthOfKind (Kind::runs))
            if (n.joint == Joint::legato && n.end - n.start < 0.2)
            {
                // Six to ten notes a second with 6 % leeway, so 0.094 to 0.177 s. Longer legato
                // notes are not taken for part of a run.
                EXPECT_TRUE (n.end - n.start >= 0.94 / 10.0 - 1e-9 && n.end - n.start <= 1.06 / 6.0) << seed;
            }

        const auto trills = truthOfKind (Kind::trills);
        // Only notes with legato on both sides count as trill notes, which leaves out the first,
        // the last and those next to a consonant or rest.
        for (size_t i = 1; i + 1 < trills.size(); ++i)
            if (trills[i].joint == Joint::legato && trills[i + 1].joint == Joint::legato)
            {
                const double length = trills[i].end - trills[i].start;
                EXPECT_TRUE (length >= 0.94 / 9.0 && length <= 1.06 / 7.0) << seed << " " << length;
                const double step = std::abs (trills[i].pitch - trills[i - 1].pitch);
                // The accepted steps, 0.7 to 1.3 and 1.7 to 2.3 semitones, do not overlap, so a
                // note adds to one counter at most.
                EXPECT_TRUE (std::abs (step - 1.0) < 0.3 || std::abs (step - 2.0) < 0.3) << seed;
                semitoneTrills += std::abs (step - 1.0) < 0.3;
                wholeToneTrills += std::abs (step - 2.0) < 0.3;
            }

        const auto leaps = truthOfKind (Kind::leaps);
        for (size_t i = 1; i < leaps.size(); ++i)
        {
            const double step = std::abs (leaps[i].pitch - leaps[i - 1].pitch);
            EXPECT_LE (step, 18.3) << seed;
            octaveLeaps += step >= 11.7;
        }

        // Syllables of 2-4 s, the vowel shortened by the consonant that follows it.
        const Song held = compose (Kind::held, seed);
        // Read from the plan and not from the truth, because the vibrato settings are needed here.
        for (const PlanNote& n : held.plan)
        {
            EXPECT_TRUE (n.end - n.start >= 1.85 && n.end - n.start <= 4.0) << seed;
            heldWithLateVibrato += n.vibrato > 0.0 && n.vibratoDelay >= 0.3;
        }

        const auto repeated = truthOfKind (Kind::repeated);
        // Neighbours within 0.1 semitone count as repeated. Legato between them would leave no
        // boundary to hear.
        for (size_t i = 1; i < repeated.size(); ++i)
            if (std::abs (repeated[i].pitch - repeated[i - 1].pitch) < 0.1)
            {
                EXPECT_NE (repeated[i].joint, Joint::legato) << seed;
                repeatedJoints.insert (repeated[i].joint);
            }

        for (const SungNote& n : truthOfKind (Kind::staccato))
        {
            EXPECT_EQ (n.joint, Joint::rest) << seed;
            EXPECT_TRUE (n.end - n.start >= 0.08 && n.end - n.start <= 0.2) << seed;
        }
    }
    EXPECT_GT (semitoneTrills, 20);
    EXPECT_GT (wholeToneTrills, 20);
    EXPECT_GT (octaveLeaps, 10);
    EXPECT_GT (heldWithLateVibrato, 20);
    for (Joint j : { Joint::nasal, Joint::plosive, Joint::lateral, Joint::fricative })
        EXPECT_EQ (repeatedJoints.count (j), 1u) << jointName (j);
}

// The samples must match exactly, not nearly. The third take, from another seed, shows that the
// seed has an effect at all.
TEST (SecondSinger, TheSameSeedSingsTheSameTake)
{
    const Take a = sing (Kind::staccato, 7), b = sing (Kind::staccato, 7), c = sing (Kind::staccato, 8);
    EXPECT_EQ (a.samples, b.samples);
    EXPECT_NE (a.samples, c.samples);
}

// aubio, an independent pitch tracker, hears each sung note at the pitch the truth gives it.
TEST (SecondSinger, AubioHearsTheTruthsPitches)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    for (const auto& [kind, seed] : { std::pair { Kind::held, 1u }, { Kind::folk, 2u }, { Kind::leaps, 5u }, { Kind::held, 6u } })
    {
        const Take take = sing (kind, seed);
        const juce::File wav = tempWav (take);
        const auto result = brenvo::test::runTool ({ "aubiopitch", "-i", wav.getFullPathName(), "-p", "yinfft", "-u", "midi", "-H", "256" });
        // Deleted before the assertion, which would leave the test at once and keep the file
        // behind.
        wav.deleteFile();
        ASSERT_EQ (result.exitCode, 0) << result.output;
        std::vector<std::pair<double, double>> frames;
        for (const auto& line : juce::StringArray::fromLines (result.output))
        {
            const auto parts = juce::StringArray::fromTokens (line, " ", "");
            // Lines that are not a time and a pitch are dropped.
            if (parts.size() == 2)
                frames.push_back ({ parts[0].getDoubleValue(), parts[1].getDoubleValue() });
        }
        for (const SungNote& n : take.notes)
        {
            if (n.end - n.start < 0.25)
                continue;
            std::vector<double> heard;
            // Only the middle 60 % of a note is used, for one from 1.0 to 2.0 s the frames between
            // 1.2 and 1.8 s, which keeps the transitions at its edges out. Frames with pitch 0
            // have no pitch detected.
            for (const auto& [t, midi] : frames)
                if (t > n.start + 0.2 * (n.end - n.start) && t < n.end - 0.2 * (n.end - n.start) && midi > 0.0)
                    heard.push_back (midi);
            ASSERT_FALSE (heard.empty());
            // The median ignores a few stray frames, such as octave errors, that would pull a mean
            // away.
            std::nth_element (heard.begin(), heard.begin() + (long) heard.size() / 2, heard.end());
            EXPECT_NEAR (heard[heard.size() / 2], n.pitch, 0.2) << kindName (kind) << " " << seed << " at " << n.start;
        }
    }
}

// Consonants between the repeated notes: a plosive's closure is near silence, a nasal or l a
// softer murmur, the hiss of s (above 4 kHz) and of š (above 3 kHz) outdoes the vowels' there
// (measured by sox).
TEST (SecondSinger, ConsonantsSoundBetweenTheSyllables)
{
    BRENVO_REQUIRE_TOOL ("sox");
    int plosives = 0, murmurs = 0, fricatives = 0;
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        const Take take = sing (Kind::repeated, seed);
        const juce::File wav = tempWav (take);
        // Level of the part between two times after a high-pass at the given frequency. The equals
        // sign makes sox take the second time as a position in the file and not as a length.
        const auto highBand = [&] (double from, double to, const char* above) {
            const auto r = brenvo::test::runTool ({ "sox", wav.getFullPathName(), "-n", "trim", juce::String (from, 4),
                                                   "=" + juce::String (to, 4), "sinc", above, "stats" });
            const int at = r.output.indexOf ("RMS lev dB");
            return at < 0 ? 0.0 : r.output.substring (at + 10).trim().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
        };
        for (size_t i = 1; i < take.notes.size(); ++i)
        {
            const SungNote& p = take.notes[i - 1];
            const SungNote& n = take.notes[i];
            const double gap = n.start - n.onset;
            // The reference is the average level of the vowels on both sides, each trimmed by 50
            // ms at its ends.
            const double vowels = 0.5 * (rmsDb (take, p.start + 0.05, p.end - 0.05) + rmsDb (take, n.start + 0.05, n.end - 0.05));
            switch (n.joint)
            {
                // A gap of 0.1 s leaves a window of 40 ms to measure.
                case Joint::plosive:
                    // The middle of the closure, between the voice's decay and the burst.
                    EXPECT_LT (rmsDb (take, n.onset + 0.025, n.start - 0.035) - vowels, -25.0) << seed << " at " << n.start;
                    ++plosives;
                    break;
                case Joint::nasal:
                case Joint::lateral:
                {
                    // The middle half of the consonant. The lower limit of -25 dB tells a murmur
                    // from a closure, which must lie below that same level.
                    const double murmur = rmsDb (take, n.onset + 0.25 * gap, n.start - 0.25 * gap) - vowels;
                    EXPECT_TRUE (murmur < -3.0 && murmur > -25.0) << seed << " at " << n.start << ": " << murmur;
                    ++murmurs;
                    break;
                }
                case Joint::fricative:
                    if (n.consonant == Consonant::s || n.consonant == Consonant::sh)
                    {
                        const char* above = n.consonant == Consonant::s ? "4000" : "3000";
                        // The middle 40 % of the hiss is compared with the vowel after it in the
                        // same band, so overall loudness does not matter.
                        EXPECT_GT (highBand (n.onset + 0.3 * gap, n.start - 0.3 * gap, above), highBand (n.start + 0.05, n.end - 0.05, above))
                            << seed << " at " << n.start;
                        ++fricatives;
                    }
                    break;
                default:
                    break;
            }
        }
        wav.deleteFile();
    }
    // Shows that the seeds did produce each sort of consonant, since the switch passes over what
    // is absent.
    EXPECT_GT (plosives, 2);
    EXPECT_GT (murmurs, 2);
    EXPECT_GT (fricatives, 1);
}
