// Note detection on small takes of the benchmarks' second singer (glottal pulses, consonants
// between syllables), which the detector was not built around: trills of 7 to 9 notes a second,
// and one pitch sung again on new syllables across a nasal or an "l".

#include "tune/notes/NoteDetection.h"

#include "singer2/Conditions.h"
#include "singer2/Phrases.h"
#include "singer2/Render.h"
#include "singer2/Scoring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <tuple>

using namespace brenvo::notes;

namespace
{
struct Syllable
{
    double pitch, seconds;
    singer2::Consonant consonant = singer2::Consonant::none;
    double restBefore = 0.0; // seconds of silence before it (its consonant sung at the silence's end)
};

// The syllables sung as one phrase after 0.4 s of silence, each consonant taking 60 ms (a third of
// a short note) off the end of the note before it; the last note falls away by `fall` semitones
// over `fallTime` as the voice fades.
singer2::Take sing (const singer2::Voice& voice, const std::vector<Syllable>& syllables, char vowel, std::uint64_t seed, double rate,
                    double fall = 1.0, double fallTime = 0.12)
{
    std::vector<singer2::PlanNote> plan;
    double t = 0.4;
    for (size_t i = 0; i < syllables.size(); ++i)
    {
        const auto& s = syllables[i];
        singer2::PlanNote n;
        t += s.restBefore;
        n.pitch = s.pitch;
        n.vowel = vowel;
        n.consonant = s.consonant;
        n.afterRest = i == 0 || s.restBefore > 0.0;
        n.glide = 0.025;
        n.start = t;
        const double next = i + 1 < syllables.size() && syllables[i + 1].consonant != singer2::Consonant::none && syllables[i + 1].restBefore == 0.0
                                ? std::min (0.06, syllables[i + 1].seconds / 3.0) : 0.0;
        if (n.consonant != singer2::Consonant::none)
            n.consonantLength = plan.empty() ? 0.08 : s.restBefore > 0.0 ? std::min (0.08, 0.5 * s.restBefore) : t - plan.back().end;
        n.end = t + s.seconds - next;
        if (n.afterRest || n.consonant != singer2::Consonant::none)
            n.scoop = 0.5;
        t += s.seconds;
        if (i + 1 == syllables.size())
        {
            n.fall = fall;
            n.fallTime = fallTime;
        }
        plan.push_back (n);
    }
    singer2::Take take;
    take.seed = (unsigned) seed;
    take.sampleRate = rate;
    take.notes = singer2::truthOf (plan);
    take.samples = singer2::renderPlan (voice, plan, rate, t + 0.8, 0.3, seed);
    return take;
}

// Every sung note found right (one detected note over 60 % of it, within 15 ct, spanning no other)
// in the take as heard in `condition`, and with `alone`, no note found besides them.
void expectEveryNoteRight (const singer2::Take& take, singer2::Condition condition, bool alone = false)
{
    std::vector<float> heard;
    std::string error;
    ASSERT_TRUE (singer2::applyCondition (take, condition, heard, error)) << error;
    std::vector<singer2::FoundNote> found;
    std::ostringstream list;
    for (const auto& n : detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0)))
    {
        found.push_back ({ n.start, n.end, n.sungPitch });
        list << " " << n.start << "-" << n.end << " @" << n.sungPitch;
    }
    std::vector<singer2::Verdict> verdicts;
    singer2::scoreTake (take.notes, found, &verdicts);
    for (size_t i = 0; i < verdicts.size(); ++i)
        EXPECT_TRUE (verdicts[i].right) << "note " << i << " at " << take.notes[i].start << " s, " << take.notes[i].pitch << ": "
                                        << verdicts[i].why << "; found" << list.str();
    if (alone)
    {
        EXPECT_EQ (found.size(), take.notes.size()) << "found" << list.str();
    }
}

// The benchmark's take of repeated notes of `seed` heard in `condition`: no note found spans two
// syllables sung at one pitch on either side of a consonant.
void expectNoNoteSpansTwoSyllablesOfOnePitch (unsigned seed, singer2::Condition condition)
{
    SCOPED_TRACE (testing::Message() << "repeated, seed " << seed << " in " << singer2::conditionName (condition));
    const auto take = singer2::sing (singer2::Kind::repeated, seed);
    std::vector<float> heard;
    std::string error;
    ASSERT_TRUE (singer2::applyCondition (take, condition, heard, error)) << error;
    const auto found = detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0));
    const auto cover = [] (const EditNote& f, const singer2::SungNote& n)
    { return std::min (f.end, n.end) - std::max (f.start, n.start) >= 0.5 * (n.end - n.start); };
    for (size_t i = 1; i < take.notes.size(); ++i)
    {
        const auto &before = take.notes[i - 1], &after = take.notes[i];
        if (after.joint == singer2::Joint::rest || after.joint == singer2::Joint::legato || std::abs (after.pitch - before.pitch) > 0.5)
            continue;
        for (const auto& f : found)
            EXPECT_FALSE (cover (f, before) && cover (f, after))
                << "the syllables at " << before.start << " and " << after.start << " s (" << singer2::consonantName (after.consonant)
                << ") are one note found, " << f.start << "-" << f.end << " @" << f.sungPitch;
    }
}

// A note of 0.5 s on "la", a trill of nine notes between `low` and `low + interval`, and a note
// of 0.6 s at `low`, legato on one vowel.
std::vector<Syllable> trill (double low, double interval, double notesPerSecond)
{
    std::vector<Syllable> syllables { { low, 0.5, singer2::Consonant::l } };
    for (int i = 0; i < 9; ++i)
        syllables.push_back ({ i % 2 == 0 ? low + interval : low, 1.0 / notesPerSecond });
    syllables.push_back ({ low, 0.6 });
    return syllables;
}

singer2::Voice voiceOf (singer2::VoiceType type, std::uint64_t seed)
{
    singer2::Random random (seed);
    return singer2::makeVoice (type, random);
}
// A legato run on "a" at ten notes a second after a held first note of 0.4 s on "la", its last
// note held 0.5 s.
struct RunCase
{
    const char* what;
    singer2::VoiceType type;
    double pitches[8];
};

singer2::Take singRun (const RunCase& c, std::uint64_t seed)
{
    std::vector<Syllable> syllables { { c.pitches[0], 0.4, singer2::Consonant::l } };
    for (int i = 1; i < 8; ++i)
        syllables.push_back ({ c.pitches[i], i == 7 ? 0.5 : 0.1 });
    return sing (voiceOf (c.type, seed), syllables, 'a', seed, seed % 2 ? 44100.0 : 48000.0);
}

// How many notes are found in the rests of `take` heard in `condition` (with `falls`, also in its
// phrase-end falls), each listed in `where` after `label`.
int extrasAfterLines (const singer2::Take& take, singer2::Condition condition, bool falls, const std::string& label, std::ostringstream& where)
{
    std::vector<float> heard;
    std::string error;
    if (! singer2::applyCondition (take, condition, heard, error))
    {
        ADD_FAILURE() << error;
        return 0;
    }
    std::vector<singer2::FoundNote> found;
    for (const auto& n : detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0)))
        found.push_back ({ n.start, n.end, n.sungPitch });
    std::vector<std::string> remarks;
    const auto score = singer2::scoreTake (take.notes, found, nullptr, &remarks);
    for (const auto& r : remarks)
        if (r.find ("rest") != std::string::npos || (falls && r.find ("fall") != std::string::npos))
            where << " " << label << ": " << r << ";";
    return score.restExtras + (falls ? score.fallExtras : 0);
}

// No note found in `heard` lies an octave or more off the note of `take` sung under its middle
// (of the sung notes within [from, to] s).
void expectNoPieceAnOctaveOff (const singer2::Take& take, const std::vector<float>& heard, double from = 0.0, double to = 1.0e9)
{
    for (const auto& n : detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0)))
        for (const auto& sung : take.notes)
        {
            if (sung.start < from || sung.end > to)
                continue;
            const double middle = 0.5 * (n.start + n.end), off = n.sungPitch - sung.pitch;
            EXPECT_FALSE (middle > sung.start && middle < sung.end && std::abs (off) >= 11.5)
                << n.start << "-" << n.end << " @" << n.sungPitch << " inside the note " << sung.start << "-" << sung.end << " @" << sung.pitch;
        }
}

// The benchmark's take of `kind` and `seed` heard in `condition`.
void expectNoPieceAnOctaveOff (singer2::Kind kind, unsigned seed, singer2::Condition condition, double from = 0.0, double to = 1.0e9)
{
    SCOPED_TRACE (testing::Message() << singer2::kindName (kind) << " " << seed << " " << singer2::conditionName (condition));
    const auto take = singer2::sing (kind, seed);
    std::vector<float> heard;
    std::string error;
    ASSERT_TRUE (singer2::applyCondition (take, condition, heard, error)) << error;
    expectNoPieceAnOctaveOff (take, heard, from, to);
}
} // namespace

// A trill of 7 to 9 notes a second a semitone or a tone wide, legato on one vowel, between two
// longer notes: every note of it found, not one note at the trill's mean pitch.
TEST (SecondSingerTakes, TrillsOfSevenToNineNotesASecondAreFoundNoteByNote)
{
    struct Case
    {
        const char* what;
        singer2::VoiceType type;
        double low, interval, notesPerSecond;
        char vowel;
    };
    const Case cases[] = {
        { "tenor 59/60 at 8 a second", singer2::VoiceType::tenor, 59, 1, 8.0, 'a' },
        { "bass 45/47 at 7 a second", singer2::VoiceType::bass, 45, 2, 7.0, 'o' },
        { "mezzo 66/67 at 9 a second", singer2::VoiceType::mezzo, 66, 1, 9.0, 'e' },
    };
    for (const auto& c : cases)
        for (const std::uint64_t seed : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            expectEveryNoteRight (sing (voiceOf (c.type, seed), trill (c.low, c.interval, c.notesPerSecond), c.vowel, seed,
                                        seed % 2 ? 44100.0 : 48000.0),
                                  singer2::Condition::dry);
        }
}

// Low voices through the telephone's band (300-3400 Hz), which takes away their fundamental and
// leaves the partials above it whole: an alto's run, a bass's notes sung anew on "ka", a tenor's
// trill. Their period repeats nearly as well at half its length, and each was read an
// octave up, whole runs and trills at a time.
TEST (SecondSingerTakes, LowVoicesThroughATelephoneBandKeepTheirOctave)
{
    struct Case
    {
        const char* what;
        singer2::VoiceType type;
        std::vector<Syllable> syllables;
        char vowel;
    };
    const auto k = singer2::Consonant::k;
    const Case cases[] = {
        { "alto, a run up", singer2::VoiceType::alto, { { 59, 0.5, singer2::Consonant::l }, { 61, 0.1 }, { 63, 0.1 }, { 65, 0.1 }, { 67, 0.5 } }, 'e' },
        { "bass, notes sung anew", singer2::VoiceType::bass, { { 51, 0.3, singer2::Consonant::m }, { 51, 0.3, k }, { 51, 0.3, k }, { 54, 0.3, k }, { 54, 0.5, singer2::Consonant::l } }, 'a' },
        { "tenor, a trill", singer2::VoiceType::tenor, trill (56, 2, 8.0), 'a' },
    };
    for (const auto& c : cases)
        for (const std::uint64_t seed : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            expectEveryNoteRight (sing (voiceOf (c.type, seed), c.syllables, c.vowel, seed, seed % 2 ? 44100.0 : 48000.0), singer2::Condition::band);
        }
}

// The same trill heard in a room (sox reverb): the room smears each note into the next, so that
// the trill's notes curve like a vibrato's swings, yet each is a note of its own.
TEST (SecondSingerTakes, TrillInARoomIsFoundNoteByNote)
{
    expectEveryNoteRight (sing (voiceOf (singer2::VoiceType::mezzo, 1), trill (66, 1, 9.0), 'e', 1, 44100.0), singer2::Condition::room);
}

// Semitone trills of the benchmark's tuning takes (tenor 65/66, soprano 72/73, baritone 47/48
// and 61/62) in a small room of its own: each note rings on under the next, so that the two
// pitches read only about half a semitone apart, and the trills came out as one note at their
// mean. Now their notes are found one by one, nearly all at their pitch.
TEST (SecondSingerTakes, SemitoneTrillInASmallRoomIsFoundNoteByNote)
{
    for (const unsigned seed : { 1u, 6u, 10u })
    {
        SCOPED_TRACE (testing::Message() << "trills, seed " << seed);
        const auto take = singer2::sing (singer2::Kind::trills, seed);
        std::vector<float> heard;
        std::string error;
        ASSERT_TRUE (singer2::applyCondition (take, singer2::Condition::room2, heard, error)) << error;
        std::vector<singer2::FoundNote> found;
        std::ostringstream list;
        for (const auto& n : detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0)))
        {
            found.push_back ({ n.start, n.end, n.sungPitch });
            list << " " << n.start << "-" << n.end << " @" << n.sungPitch;
        }
        std::vector<singer2::Verdict> verdicts;
        singer2::scoreTake (take.notes, found, &verdicts);
        const auto right = std::count_if (verdicts.begin(), verdicts.end(), [] (const singer2::Verdict& v) { return v.right; });
        EXPECT_GE ((double) right, 0.8 * (double) take.notes.size()) << "found" << list.str();
    }
}

// The user's trial phrase (the tenor, seed 8, in a small room: C4 on "a", "la", "ma", D4 on "na",
// E4 on "la", a trill D4/E4 of eight notes at 8 a second, D4 held): the trill's E rings on in
// the room over the quieter D after it, whose pitch then shows only 50 ms late, and that D came
// out as a sliver of 64 ms. Every sung note is now covered by a note of its own.
TEST (SecondSingerTakes, TrillNoteUnderTheRingOfTheNoteBeforeKeepsItsLength)
{
    struct Sung
    {
        double pitch, seconds;
        singer2::Consonant consonant;
    };
    std::vector<Sung> phrase { { 60, 0.5, singer2::Consonant::none }, { 60, 0.3, singer2::Consonant::l }, { 60, 0.3, singer2::Consonant::m },
                               { 62, 0.4, singer2::Consonant::n },    { 64, 0.5, singer2::Consonant::l } };
    for (int i = 0; i < 8; ++i)
        phrase.push_back ({ i % 2 == 0 ? 62.0 : 64.0, 0.125, singer2::Consonant::none });
    phrase.push_back ({ 62, 0.8, singer2::Consonant::none });

    const auto voice = voiceOf (singer2::VoiceType::tenor, 8);
    std::vector<singer2::PlanNote> plan;
    double t = 0.5;
    for (const auto& s : phrase)
    {
        singer2::PlanNote n;
        n.pitch = s.pitch;
        n.consonant = s.consonant;
        if (s.consonant != singer2::Consonant::none)
        {
            n.consonantLength = plan.empty() ? 0.08 : std::min (0.06, s.seconds / 3.0);
            plan.back().end = t - n.consonantLength;
        }
        n.afterRest = plan.empty();
        n.start = t;
        n.end = t + s.seconds;
        n.glide = 0.025;
        n.vowel = "aeoia"[plan.size() % 5];
        if (n.afterRest || n.consonant != singer2::Consonant::none)
            n.scoop = 0.5;
        if (s.seconds >= 0.6)
        {
            n.vibrato = voice.vibratoDepth;
            n.vibratoDelay = 0.3;
        }
        t += s.seconds;
        plan.push_back (n);
    }
    plan.back().fall = 1.5;
    plan.back().fallTime = 0.15;
    singer2::Take take;
    take.seed = 8;
    take.sampleRate = 48000.0;
    take.notes = singer2::truthOf (plan);
    take.samples = singer2::renderPlan (voice, plan, take.sampleRate, t + 1.2, 0.3, 8);

    std::vector<float> heard;
    std::string error;
    ASSERT_TRUE (singer2::applyCondition (take, singer2::Condition::room2, heard, error)) << error;
    const auto found = detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0));
    std::ostringstream list;
    for (const auto& n : found)
        list << " " << n.start << "-" << n.end << " @" << n.sungPitch;
    EXPECT_EQ (found.size(), take.notes.size()) << "found" << list.str();
    for (const auto& sung : take.notes)
    {
        const auto covers = std::count_if (found.begin(), found.end(), [&] (const EditNote& n)
                                           { return std::min (n.end, sung.end) - std::max (n.start, sung.start) >= 0.6 * (sung.end - sung.start); });
        EXPECT_EQ (covers, 1) << "sung " << sung.start << "-" << sung.end << " @" << sung.pitch << "; found" << list.str();
    }
}

// The soprano's trill 72/74 at 8.5 notes a second on seed 1: its last note, a rough stretch where
// the glottis pulses in pairs, repeats an octave down more exactly than at its own period for
// 90 ms; the notes around that stretch keep it at 72.
TEST (SecondSingerTakes, SopranoTrillWhoseLastNoteTurnsRoughKeepsItsOctave)
{
    expectEveryNoteRight (sing (voiceOf (singer2::VoiceType::soprano, 1), trill (72, 2, 8.5), 'a', 1, 44100.0),
                          singer2::Condition::dry);
}

// One pitch sung again on new syllables starting with m, n or l, which keep the voice sounding
// at the pitch between the vowels: each syllable is a note of its own.
TEST (SecondSingerTakes, RepeatedNotesAcrossANasalOrAnLAreNotesOfTheirOwn)
{
    using C = singer2::Consonant;
    struct Case
    {
        const char* what;
        singer2::VoiceType type;
        double pitch, seconds;
        C consonant;
        char vowel;
    };
    const Case cases[] = {
        { "baritone on ma", singer2::VoiceType::baritone, 52, 0.3, C::m, 'a' },
        { "tenor on na", singer2::VoiceType::tenor, 60, 0.25, C::n, 'a' },
        { "alto on le", singer2::VoiceType::alto, 64, 0.3, C::l, 'e' },
        { "soprano on lo", singer2::VoiceType::soprano, 71, 0.25, C::l, 'o' },
        { "bass on mi", singer2::VoiceType::bass, 45, 0.35, C::m, 'i' },
    };
    for (const auto& c : cases)
        for (const std::uint64_t seed : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            std::vector<Syllable> syllables;
            for (int i = 0; i < 6; ++i)
                syllables.push_back ({ c.pitch, c.seconds, i == 0 ? C::none : c.consonant });
            expectEveryNoteRight (sing (voiceOf (c.type, seed), syllables, c.vowel, seed, 48000.0), singer2::Condition::dry);
        }
}

// Whole phrases of one pitch sung again and again on new syllables (m, n, p, t, k, l, s, sh, f),
// heard in a room: the room's tail of each vowel fills the consonant after it, so that the level
// sinks only slowly to the consonant's bottom and the next vowel climbs out of it over up to
// 0.15 s (after an l, its upper bands come back before its level climbs). No note found spans two
// syllables sung at one pitch.
TEST (SecondSingerTakes, RepeatedNotesInARoomAreNotesOfTheirOwn)
{
    const std::pair<singer2::Condition, unsigned> takes[] = {
        { singer2::Condition::room, 8 },   { singer2::Condition::room, 21 },  { singer2::Condition::room, 22 },
        { singer2::Condition::room, 27 },  { singer2::Condition::room2, 9 },  { singer2::Condition::room2, 17 },
        { singer2::Condition::room2, 23 }, { singer2::Condition::room2, 24 }, { singer2::Condition::room2, 29 },
    };
    for (const auto& [condition, seed] : takes)
        expectNoNoteSpansTwoSyllablesOfOnePitch (seed, condition);
}

// One pitch sung six times on "a" after a hiss or a burst (sh, k, sh, t, sh), in a room or
// through a phone band: the consonant's own sound rises in the upper bands while the level still
// sinks into it, under the room's tail of the vowel before, and the vowel climbs out only after
// it; through the phone band the next vowel may climb no higher than 12 dB under the one before.
// Each syllable is a note of its own.
TEST (SecondSingerTakes, RepeatedNotesAfterAHissOrABurstAreNotesOfTheirOwn)
{
    using C = singer2::Consonant;
    struct Case
    {
        singer2::VoiceType type;
        double pitch;
        std::uint64_t seed;
        singer2::Condition condition;
    };
    const Case cases[] = {
        { singer2::VoiceType::bass, 45, 1, singer2::Condition::room },   { singer2::VoiceType::bass, 45, 1, singer2::Condition::room2 },
        { singer2::VoiceType::tenor, 57, 1, singer2::Condition::room2 }, { singer2::VoiceType::alto, 62, 2, singer2::Condition::room2 },
        { singer2::VoiceType::alto, 62, 3, singer2::Condition::room2 },  { singer2::VoiceType::alto, 62, 1, singer2::Condition::phone },
        { singer2::VoiceType::alto, 62, 4, singer2::Condition::phone },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << singer2::voiceTypeName (c.type) << ", seed " << c.seed << " in " << singer2::conditionName (c.condition));
        std::vector<Syllable> syllables;
        for (const C consonant : { C::none, C::sh, C::k, C::sh, C::t, C::sh })
            syllables.push_back ({ c.pitch, 0.3, consonant });
        expectEveryNoteRight (sing (voiceOf (c.type, c.seed), syllables, 'a', c.seed, c.seed % 2 ? 44100.0 : 48000.0), c.condition);
    }
}

// The benchmark's repeated notes through a phone band: the high-pass takes most of a vowel whose
// resonances lie low, so that after a consonant the next vowel's first frames lie far under the
// vowel before, and only its climb tells it from that vowel's tail.
TEST (SecondSingerTakes, RepeatedNotesThroughAPhoneBandAreNotesOfTheirOwn)
{
    for (const unsigned seed : { 5u, 6u, 7u, 9u, 10u })
        expectNoNoteSpansTwoSyllablesOfOnePitch (seed, singer2::Condition::phone);
}

// A phrase ending on a held note that the singer lets fall by two to three semitones over 0.15 to
// 0.2 s as the voice fades: the fall belongs to the note it leaves, with nothing sung anew, and
// the note keeps the pitch it held.
TEST (SecondSingerTakes, FallOffAPhrasesLastNoteIsNoNoteOfItsOwn)
{
    struct Case
    {
        const char* what;
        singer2::VoiceType type;
        double first, last, fall, fallTime;
        char vowel;
    };
    const Case cases[] = {
        { "tenor 60 to 62, falls 2 in 0.2 s", singer2::VoiceType::tenor, 60, 62, 2.0, 0.2, 'a' },
        { "bass 47 to 45, falls 3 in 0.15 s", singer2::VoiceType::bass, 47, 45, 3.0, 0.15, 'o' },
        { "mezzo 64 to 67, falls 2.5 in 0.2 s", singer2::VoiceType::mezzo, 64, 67, 2.5, 0.2, 'e' },
    };
    for (const auto& c : cases)
        for (const std::uint64_t seed : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            const std::vector<Syllable> syllables { { c.first, 0.4 }, { c.last, 0.8, singer2::Consonant::l } };
            expectEveryNoteRight (sing (voiceOf (c.type, seed), syllables, c.vowel, seed, 48000.0, c.fall, c.fallTime),
                                  singer2::Condition::dry, true);
        }
}

// A legato run of ten notes a second in a low voice, up by steps and back, dry and through a phone
// band: where the analysis loses the period for a moment at a step while the voice sings on, the
// note after the gap is a note of the run, not a scoop into the next one.
TEST (SecondSingerTakes, FastRunOfALowVoiceIsFoundNoteByNote)
{
    const RunCase cases[] = {
        { "bass 43-52", singer2::VoiceType::bass, { 43, 45, 47, 48, 50, 52, 50, 48 } },
        { "baritone 45-53", singer2::VoiceType::baritone, { 45, 47, 48, 50, 52, 53, 52, 50 } },
    };
    for (const auto& c : cases)
        for (const auto condition : { singer2::Condition::dry, singer2::Condition::phone })
            for (const std::uint64_t seed : { 1, 2, 3 })
            {
                SCOPED_TRACE (testing::Message() << c.what << " " << singer2::conditionName (condition) << ", seed " << seed);
                expectEveryNoteRight (singRun (c, seed), condition);
            }
}

// Six short notes, each after a stop, on syllables starting with a voiceless consonant, the last
// falling away, heard in a room: the room rings on after each note for longer than the voice sang
// it, so that most of the note's frames are the room's; each note keeps the pitch it is sung at.
TEST (SecondSingerTakes, StaccatoNotesInARoomKeepTheirPitch)
{
    using C = singer2::Consonant;
    struct Case
    {
        const char* what;
        singer2::VoiceType type;
        double pitches[6];
        double seconds, rest;
        char vowel;
    };
    const Case cases[] = {
        { "tenor 57-61", singer2::VoiceType::tenor, { 59, 61, 59, 57, 59, 61 }, 0.11, 0.2, 'e' },
        { "baritone 52-55", singer2::VoiceType::baritone, { 53, 55, 53, 52, 53, 55 }, 0.12, 0.18, 'a' },
    };
    const C consonants[] = { C::t, C::k, C::s, C::p, C::f, C::t };
    for (const auto& c : cases)
        for (const auto condition : { singer2::Condition::room, singer2::Condition::room2 })
            for (const std::uint64_t seed : { 2, 3, 4 })
            {
                SCOPED_TRACE (testing::Message() << c.what << " in " << singer2::conditionName (condition) << ", seed " << seed);
                std::vector<Syllable> syllables;
                for (int i = 0; i < 6; ++i)
                    syllables.push_back ({ c.pitches[i], c.seconds, consonants[i], i == 0 ? 0.0 : c.rest });
                expectEveryNoteRight (sing (voiceOf (c.type, seed), syllables, c.vowel, seed, seed % 2 ? 44100.0 : 48000.0), condition);
            }
}

// A soprano's legato phrase stepping down a major third onto a longer note and back up, heard in
// a room: the note above rings on into the note, and the mixture repeats every second period of
// the note (every fourth of its own period is five of the note above), better than at the note's
// own period for as long as the tail lasts; and the note below rings on into the note above,
// whose strong second partial then repeats better than its own period. No piece of either note
// is read an octave or more off it.
TEST (SecondSingerTakes, NoteSungOverTheTailOfAThirdAboveKeepsItsOctave)
{
    const std::vector<Syllable> syllables { { 69, 0.4, singer2::Consonant::l }, { 65, 0.9 }, { 69, 0.4 }, { 65, 0.9 } };
    for (const auto condition : { singer2::Condition::room, singer2::Condition::room2 })
        for (const std::uint64_t seed : { 1, 6, 7, 13 })
        {
            SCOPED_TRACE (testing::Message() << singer2::conditionName (condition) << ", seed " << seed);
            const auto take = sing (voiceOf (singer2::VoiceType::soprano, seed), syllables, 'a', seed, seed % 2 ? 44100.0 : 48000.0);
            std::vector<float> heard;
            std::string error;
            ASSERT_TRUE (singer2::applyCondition (take, condition, heard, error)) << error;
            expectNoPieceAnOctaveOff (take, heard);
        }
}

// A run of ten notes a second down and up again by steps after a held note, legato on one vowel,
// in a small room: the room's ringing of the notes before mixes into each note, and every note
// keeps the pitch it is sung at rather than one leaning towards the notes before it.
TEST (SecondSingerTakes, FastRunInASmallRoomKeepsEachNotesPitch)
{
    const RunCase cases[] = {
        { "tenor 57-64", singer2::VoiceType::tenor, { 64, 62, 60, 59, 57, 59, 60, 62 } },
        { "alto 60-67", singer2::VoiceType::alto, { 67, 65, 64, 62, 60, 62, 64, 65 } },
        { "mezzo 64-72", singer2::VoiceType::mezzo, { 72, 71, 69, 67, 65, 64, 65, 67 } },
        { "soprano 69-77", singer2::VoiceType::soprano, { 77, 76, 74, 72, 71, 69, 71, 72 } },
    };
    for (const auto& c : cases)
        for (const std::uint64_t seed : { 2, 4 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            expectEveryNoteRight (singRun (c, seed), singer2::Condition::room2);
        }
}

// Phrases of held notes heard in a room (sox reverb) whose tail rings on after each phrase, at
// its last note's pitch and at louder notes' before it: nothing found in the rests. Before the
// tails were told apart these takes held 11 such notes.
TEST (SecondSingerTakes, RoomsTailAfterAPhraseIsNoNote)
{
    int tails = 0;
    std::ostringstream where;
    for (const unsigned seed : { 2u, 5u, 6u, 8u, 9u })
        tails += extrasAfterLines (singer2::sing (singer2::Kind::held, seed), singer2::Condition::room, false, "seed " + std::to_string (seed), where);
    EXPECT_EQ (tails, 0) << where.str();
}

// A bass's short note after a plosive, dry: its release before the next plosive repeats better
// at half its period than at its own, and that fading end must not carry the whole note an
// octave up.
TEST (SecondSingerTakes, LowNoteWhoseReleaseRepeatsAtHalfItsPeriodKeepsItsOctave)
{
    const std::vector<Syllable> syllables { { 61, 0.6, singer2::Consonant::l }, { 54, 0.25, singer2::Consonant::t }, { 52, 0.6, singer2::Consonant::t } };
    for (const std::uint64_t seed : { 1, 10, 15, 25, 26, 32, 36 })
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        const auto take = sing (voiceOf (singer2::VoiceType::bass, seed), syllables, 'o', seed, seed % 2 ? 44100.0 : 48000.0);
        std::vector<float> heard;
        std::string error;
        ASSERT_TRUE (singer2::applyCondition (take, singer2::Condition::dry, heard, error)) << error;
        for (const auto& n : detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0)))
            for (const auto& sung : take.notes)
            {
                const double middle = 0.5 * (n.start + n.end);
                EXPECT_FALSE (middle > sung.start && middle < sung.end && n.sungPitch > sung.pitch + 11.5)
                    << n.start << "-" << n.end << " @" << n.sungPitch << " inside the note " << sung.start << "-" << sung.end << " @" << sung.pitch;
            }
    }
}

// Runs in a room whose notes stand between unvoiced frames beside notes at other pitches: the
// room's tail of the notes before mixes into a note and the mixture repeats at a multiple of its
// period, with nothing joining that reading at the note's own pitch. No piece is read an octave
// or more off the note sung under its middle; nor through a phone band, which takes a real low
// note's fundamental far under its next partial, the sound the room's mixtures make too.
TEST (SecondSingerTakes, RunNoteAloneAmongOthersInARoomKeepsItsOctave)
{
    struct Case
    {
        singer2::Kind kind;
        unsigned seed;
        singer2::Condition condition;
    };
    const Case cases[] = {
        { singer2::Kind::runs, 1, singer2::Condition::room },  { singer2::Kind::runs, 4, singer2::Condition::room },
        { singer2::Kind::runs, 7, singer2::Condition::room },  { singer2::Kind::runs, 8, singer2::Condition::room },
        { singer2::Kind::runs, 5, singer2::Condition::room2 }, { singer2::Kind::leaps, 7, singer2::Condition::phone },
        // Between a neighbour above and one below, where lifting the stretch leaves it as near
        // to the two together as it was.
        { singer2::Kind::folk, 5, singer2::Condition::room },  { singer2::Kind::leaps, 8, singer2::Condition::room },
        // Right after a note that was itself read low and is lifted: nearness counts against
        // the note before as it now reads.
        { singer2::Kind::leaps, 8, singer2::Condition::room2 }, { singer2::Kind::runs, 16, singer2::Condition::room },
        // Longer than the stretches around it together, so that only its sound can say it lacks
        // its fundamental.
        { singer2::Kind::leaps, 36, singer2::Condition::room }, { singer2::Kind::runs, 61, singer2::Condition::room },
        // A held note longer than the stretches around it, which join it an octave up, but with
        // its fundamental in its sound: it stays.
        { singer2::Kind::held, 36, singer2::Condition::room2 },
    };
    for (const auto& c : cases)
        expectNoPieceAnOctaveOff (c.kind, c.seed, c.condition);
}

// Notes of runs in a room (sox reverb) over the room's tail of the notes a fifth or so above, the
// mixture repeating at two to four times the note's period: one with no voiced frame near it on
// either side, and ones beside notes at other pitches that the fraction lies nearest, whose sound
// lacks the long period's fundamental less deeply than the strict test asks (the tail fills it)
// but whose series is broken at the note's own period. No piece is read an octave or more off.
TEST (SecondSingerTakes, RunNoteOverARoomsTailAFifthAboveKeepsItsOctave)
{
    struct Case
    {
        singer2::Kind kind;
        unsigned seed;
        double from, to;
    };
    const Case cases[] = {
        { singer2::Kind::runs, 14, 1.7, 2.0 }, // alone between unvoiced frames
        { singer2::Kind::runs, 34, 7.6, 7.9 },
        { singer2::Kind::runs, 42, 2.6, 2.8 },
    };
    for (const auto& c : cases)
        expectNoPieceAnOctaveOff (c.kind, c.seed, singer2::Condition::room, c.from, c.to);
}

// Takes whose voice's second partial far outweighs its fundamental, so that they repeat better
// at half their period: a mezzo's trill 68/70 after a note at 68 in the small room, the same
// trill with its first note in the sox room, and a tenor's note among repeated ones in the small
// room were read a whole octave up between notes read at the sung pitch. Their sound has the
// sung fundamental and third partial, which a note at the upper reading lacks.
TEST (SecondSingerTakes, NoteOrTrillOfAVoiceWithAStrongSecondPartialKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::trills, 11, singer2::Condition::room2);
    expectNoPieceAnOctaveOff (singer2::Kind::trills, 11, singer2::Condition::room);
    expectNoPieceAnOctaveOff (singer2::Kind::repeated, 3, singer2::Condition::room2);
}

// A soprano's note after a hiss through a phone's gentle high-pass, which takes its fundamental
// 21 dB under its octave: the note was read an octave up between notes at their sung pitch.
TEST (SecondSingerTakes, HighNoteThroughAGentleHighPassKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::folk, 8, singer2::Condition::phone);
}

// A mezzo's notes at 70-72 through the same high-pass, which takes the fundamental some 22 dB
// under its octave, where the voice's own noise about the octave stands as high between the
// partials: a staccato note after a rest, a repeated note after a plosive and a trill's notes
// were read a whole octave up.
TEST (SecondSingerTakes, MezzoNotesThroughAGentleHighPassKeepTheirOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::staccato, 349, singer2::Condition::phone);
    expectNoPieceAnOctaveOff (singer2::Kind::repeated, 376, singer2::Condition::phone);
    expectNoPieceAnOctaveOff (singer2::Kind::trills, 399, singer2::Condition::phone);
}

// Leaps in a room from a low voice's note to one an octave over it, the consonant between filled
// by the room: the lower note repeats at half its period as deeply as at its own, and was read
// an octave up, joined to the note after it. Its sound has its own fundamental and third partial,
// steady as no room's tail is.
TEST (SecondSingerTakes, NoteAnOctaveUnderTheNextInARoomKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 66, singer2::Condition::room);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 66, singer2::Condition::room2);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 69, singer2::Condition::room);
}

// Runs at ten notes a second up to about 70 of a mezzo and an alto, whose second partial there far
// outweighs the fundamental, heard in both rooms: single notes of 0.1 s, or two or three of them,
// were read a whole octave up between notes read at the sung pitch. Their sound holds the sung
// fundamental no more than 20 dB under the reading, which a note sung at the reading lacks.
TEST (SecondSingerTakes, ShortNotesOfAVoiceWithAStrongSecondPartialKeepTheirOctave)
{
    const RunCase cases[] = {
        { "mezzo 64-72", singer2::VoiceType::mezzo, { 72, 70, 68, 66, 64, 66, 68, 70 } },
        { "mezzo 65-72", singer2::VoiceType::mezzo, { 70, 68, 67, 65, 67, 68, 70, 72 } },
        { "alto 64-70", singer2::VoiceType::alto, { 70, 69, 67, 65, 64, 65, 67, 69 } },
    };
    for (const auto& c : cases)
        for (const auto condition : { singer2::Condition::room, singer2::Condition::room2 })
            for (const std::uint64_t seed : { 1, 10 })
            {
                SCOPED_TRACE (testing::Message() << c.what << ", " << singer2::conditionName (condition) << ", seed " << seed);
                const auto take = singRun (c, seed);
                std::vector<float> heard;
                std::string error;
                ASSERT_TRUE (singer2::applyCondition (take, condition, heard, error)) << error;
                expectNoPieceAnOctaveOff (take, heard);
            }
}

// The same voices' trill notes and repeated notes read an octave up, with a few unvoiced frames
// (up to 35 ms) between them and the notes read at the sung pitch: a baritone's trill 53/55 in
// the small room and a mezzo's note after a plosive through a phone band.
TEST (SecondSingerTakes, NotesOfAVoiceWithAStrongSecondPartialAfterAShortBreakKeepTheirOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::trills, 42, singer2::Condition::room2);
    expectNoPieceAnOctaveOff (singer2::Kind::repeated, 29, singer2::Condition::phone);
}

// Runs whose phrases end on a note falling away as the voice fades, heard dry and in both rooms:
// the fall, and the room ringing on once the voice stopped, belong to that note, so nothing is
// found in the fall or the rest after it. Before the fade was told apart these takes held 11 such
// notes.
TEST (SecondSingerTakes, FadeAtAPhrasesEndIsNoNoteOfItsOwn)
{
    const std::pair<unsigned, singer2::Condition> takes[] = {
        { 4u, singer2::Condition::dry },   { 5u, singer2::Condition::dry },   { 6u, singer2::Condition::dry },
        { 5u, singer2::Condition::room },  { 8u, singer2::Condition::room },  { 6u, singer2::Condition::room2 },
        { 8u, singer2::Condition::room2 }, { 10u, singer2::Condition::room2 },
    };
    int extras = 0;
    std::ostringstream where;
    for (const auto& [seed, condition] : takes)
        extras += extrasAfterLines (singer2::sing (singer2::Kind::runs, seed), condition, true,
                                    "seed " + std::to_string (seed) + " " + singer2::conditionName (condition), where);
    EXPECT_EQ (extras, 0) << where.str();
}

// Takes heard in the rooms whose tails ring on after a line's end where the pitch read drifts: a
// moment later at a level held still by the echoes beating, or between the last note's pitch and
// its fall's. Nothing is found in the rests; before, these takes held 6 such notes.
TEST (SecondSingerTakes, RoomsTailThatDriftsAfterALinesEndIsNoNote)
{
    const std::tuple<singer2::Kind, unsigned, singer2::Condition> takes[] = {
        { singer2::Kind::held, 8u, singer2::Condition::room2 },      { singer2::Kind::repeated, 6u, singer2::Condition::room },
        { singer2::Kind::staccato, 11u, singer2::Condition::room2 }, { singer2::Kind::folk, 3u, singer2::Condition::room },
        { singer2::Kind::staccato, 10u, singer2::Condition::room2 }, { singer2::Kind::trills, 6u, singer2::Condition::room },
    };
    int tails = 0;
    std::ostringstream where;
    for (const auto& [kind, seed, condition] : takes)
        tails += extrasAfterLines (singer2::sing (kind, seed), condition, false,
                                   std::string (singer2::kindName (kind)) + " " + std::to_string (seed) + " " + singer2::conditionName (condition), where);
    EXPECT_EQ (tails, 0) << where.str();
}


// A note sung over the room's tail of a note a major third under it, or a sixth under it: the
// mixture repeats at the common period, and the path read a piece of the note an octave or a
// twelfth down, further from the notes around it than the note itself is. Its sound has nothing
// at the reading's fundamental or its partials under the sung one, which a note sung there has.
TEST (SecondSingerTakes, NoteOverATailReadAtACommonPeriodAwayFromItsNeighboursKeepsItsOctave)
{
    {
        SCOPED_TRACE ("tenor 62-66-62 in the room");
        const std::vector<Syllable> syllables { { 62, 0.5, singer2::Consonant::l }, { 66, 0.4 }, { 62, 0.5 } };
        const auto take = sing (voiceOf (singer2::VoiceType::tenor, 9), syllables, 'a', 9, 44100.0);
        std::vector<float> heard;
        std::string error;
        ASSERT_TRUE (singer2::applyCondition (take, singer2::Condition::room, heard, error)) << error;
        expectNoPieceAnOctaveOff (take, heard);
    }
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 4, singer2::Condition::room);
}

// Runs of an alto and a mezzo through a phone band, whose high-pass takes the fundamental of a
// note around 67 some 28 dB under its octave, as far as a room's mixture lacks it: the notes
// there lay between one below and notes read an octave up after them, and were lifted to join
// those. Their fundamental and third partial stand steadily over the floor between the partials.
TEST (SecondSingerTakes, NotesBetweenOneBelowAndOnesReadAnOctaveUpThroughAPhoneBandKeepTheirOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 80, singer2::Condition::phone, 1.1, 1.87);
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 80, singer2::Condition::phone, 4.9, 5.58);
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 28, singer2::Condition::phone, 3.9, 4.15);
}

// Notes of a mezzo and an alto around 73 through a phone band, read an octave up beside notes
// read at the sung pitch: the high-pass takes their fundamental 20 to 23 dB under the partial
// read, further than a dry voice's, yet it stands 10 dB or more over the floor between the
// partials and does not fade, where a room's tail barely rises over that floor.
TEST (SecondSingerTakes, NotesReadAnOctaveUpThroughAPhoneBandAreReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 80, singer2::Condition::phone);
    expectNoPieceAnOctaveOff (singer2::Kind::folk, 54, singer2::Condition::phone);
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 28, singer2::Condition::phone);
}

// A tenor's legato step up a major third and on a semitone (64, 68, 69) in a room: the note of
// the third is read at fractions of its period in pieces, and the piece between two lifted ones
// was judged against the later one as it read before it was lifted, a leap away. Judged again
// against the lifted reading it joins, it is read at its own pitch.
TEST (SecondSingerTakes, PieceBetweenTwoLiftedOnesOfANoteInARoomKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::folk, 9, singer2::Condition::room);
}

// A legato run going up by steps in a small room or through a phone band, two of whose notes read
// on an octave up: the path steps into them from the note before without a jump, so that the
// stretch holding them is cut only at their far end. The piece past the step is judged by its
// own sound, and the sixth note is found at its pitch.
TEST (SecondSingerTakes, RunNoteReadOnAtTheOctavePastAStepKeepsItsOctave)
{
    struct Case
    {
        RunCase run;
        std::uint64_t seed;
        singer2::Condition condition;
    };
    const Case cases[] = {
        { { "mezzo up", singer2::VoiceType::mezzo, { 63, 64, 66, 68, 69, 71, 73, 68 } }, 2, singer2::Condition::phone },
        { { "alto up", singer2::VoiceType::alto, { 60, 62, 64, 65, 67, 69, 71, 72 } }, 15, singer2::Condition::room2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.run.what << ", seed " << c.seed << " in " << singer2::conditionName (c.condition));
        const auto take = singRun (c.run, c.seed);
        std::vector<float> heard;
        std::string error;
        ASSERT_TRUE (singer2::applyCondition (take, c.condition, heard, error)) << error;
        const auto& sung = take.notes[5];
        for (const auto& n : detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0)))
        {
            const double middle = 0.5 * (n.start + n.end);
            EXPECT_FALSE (middle > sung.start && middle < sung.end && std::abs (n.sungPitch - sung.pitch) >= 11.5)
                << n.start << "-" << n.end << " @" << n.sungPitch << " inside the note " << sung.start << "-" << sung.end << " @" << sung.pitch;
        }
    }
}

// Whole notes sung a leap over both neighbours (a tenor's 70 between notes around 60, a
// baritone's, a bass's) and single notes of a bass's run in a room: the path read them an octave
// down, where they lie nearer the notes around them, and nothing beside them joined the sung
// pitch to vouch for it. Their sound at that reading lacks every odd partial, far under the line
// between the even ones, as no note sung there does.
TEST (SecondSingerTakes, NoteReadAnOctaveDownNearerItsNeighboursIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 76, singer2::Condition::dry);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 41, singer2::Condition::room);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 67, singer2::Condition::room);
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 26, singer2::Condition::room2);
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 57, singer2::Condition::room);
}

// A baritone's run note in a room and a mezzo's repeated note through a phone band read a
// twelfth down: at that reading only every third partial is heard. A note read a fifth down
// through the telephone's band hears only each third partial too, and must not be lifted a
// twelfth to an octave over the sung pitch.
TEST (SecondSingerTakes, NoteReadATwelfthDownIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 47, singer2::Condition::room);
    expectNoPieceAnOctaveOff (singer2::Kind::repeated, 75, singer2::Condition::phone);
    expectNoPieceAnOctaveOff (singer2::Kind::staccato, 5, singer2::Condition::band, 2.4, 2.7);
}

// A mezzo's note after a rest in the small room, its second partial far over its fundamental:
// read an octave up, it runs on without a jump into the next note, which is sung about there
// after a plosive. Its sound holds the sung fundamental and third partial clear of the floor and
// in phase with the read partial, if 22 dB under it.
TEST (SecondSingerTakes, NoteAfterARestReadAnOctaveUpIntoTheNextNoteKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 35, singer2::Condition::room2, 11.3, 11.9);
}

// A bass's note before a rest in the small room, its third partial far over the rest: its last
// 0.18 s, as the next note's onset nears, repeats nearly as well at a third of its period and is
// read a twelfth up, joined to the note's start but with no voiced frame after it to judge by.
TEST (SecondSingerTakes, NoteEndReadATwelfthUpBeforeARestIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::repeated, 70, singer2::Condition::room2, 3.2, 3.7);
}

// A tenor's trill and an alto's run through the telephone's band: the band cuts the fundamental
// some 65 dB under the second partial, and a dark vowel's third lies 20 dB under the second and
// fourth, so the series does not read as whole. The third partial stands clear of the floor along
// the trill's alternation and the run's steps and does not fade, as no room's tail does: the
// notes are read at their sung pitch, not an octave up, whole trills and runs at a time.
TEST (SecondSingerTakes, DarkVowelOfALowVoiceThroughATelephoneBandKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::trills, 2, singer2::Condition::band, 3.7, 7.0);
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 3, singer2::Condition::band, 1.3, 2.1);
}

// A mezzo's legato run through a phone band (71, 73, 68): the path read the 71 and the 73 on
// an octave up as one stretch with a step inside. Its first note, joining the note before at
// the lower reading, is lowered; the 73 then joins that lowered reading too, and is judged
// against it, not against the reading it had before.
TEST (SecondSingerTakes, RunNotePastAStepJoinsItsLoweredNeighbourThroughAPhoneBand)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 65, singer2::Condition::phone, 9.3, 9.6);
}

// A bass's leap up an octave and a semitone, 48 to 61, in the small room: read an octave down, the
// note joins the one before, whose tail fills the lower reading's fundamental and third partial
// without fading fast. The higher odd partials lie as far under the even ones as no voice sung
// there has them, and the note stays at its pitch.
TEST (SecondSingerTakes, NoteOverATailNearItsLowerOctaveInARoomKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 61, singer2::Condition::room2, 2.6, 3.3);
}

// A bass's leap up an octave from 46 to 58 across an "f" in the small room: the path reads the
// 58's start on at 46 with the tail it rises out of, and no dip under that tail marks the
// syllable. From where its direct sound climbs out of the tail, the odd partials of the lower
// reading lie as far under the even ones as no voice sung there has them.
TEST (SecondSingerTakes, SyllableRisingOutOfTheTailAnOctaveUnderItKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 68, singer2::Condition::room2, 4.0, 5.2);
}

// A soprano's notes sung an octave under a neighbour in the small room, whose colouring leaves
// the third partial under the floor (71 after a short piece read at 83, before 84) or whose
// own swell moves the odd partials against the even ones (67 after 79 across a hiss): the path
// read them at their pitch, and they were lifted onto the neighbour. Their fundamental stands
// no more than 20 dB under its octave and clear of the floor, as a voice sung there has it.
TEST (SecondSingerTakes, NoteAnOctaveUnderItsNeighbourWithItsFundamentalClearKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 32, singer2::Condition::room2, 6.8, 7.7);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 62, singer2::Condition::room2, 10.5, 11.0);
}

// A bass's leap up an octave and back (48, 59, 49) and a baritone's leap up a minor seventh (45 to
// 55) in the small room, read an octave down nearer the notes around them. The neighbours' tails
// fill the lower reading's third and fifth partials, and its higher odd partials, where the
// holes still show, lie more than 40 dB under the strongest but clear of the floor.
TEST (SecondSingerTakes, LowVoicesLeapReadAnOctaveDownInARoomIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 16, singer2::Condition::room2, 7.3, 8.0);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 70, singer2::Condition::room2, 2.8, 3.3);
}

// A mezzo's run note (69 after 70, in the sox room) and a soprano's note after a plosive (68 after
// 77, its first 0.15 s) read an octave up, joining the neighbour at the sung pitch. Their sung
// fundamental lies some 14 dB under the reading, and the tail of a note a third or so above puts
// a partial beside one of the two halfway points, which raised the floor there over it.
TEST (SecondSingerTakes, ShortNoteReadAnOctaveUpBesideATailsPartialInARoomKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 19, singer2::Condition::room, 0.9, 1.3);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 12, singer2::Condition::room, 8.8, 9.7);
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 38, singer2::Condition::room2, 7.3, 7.5);
}

// A soprano's and a mezzo's leaps up an octave across a hiss or a nasal in the sox room (68 to 80,
// 69 to 81, 65 to 77): the path read the higher note on at the lower one's period, in one stretch
// with it and no jump between, as the lower note's tail fills the odd partials of that reading.
// Its own syllable's odd partials still lie far under the line between the even ones; at 77 only
// the lowest of those holes stands over the floor, beside a fundamental fading as a tail does.
TEST (SecondSingerTakes, LeapAnOctaveUpAcrossAConsonantInARoomIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 59, singer2::Condition::room, 6.5, 7.5);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 2, singer2::Condition::room, 2.8, 3.5);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 59, singer2::Condition::room, 13.2, 14.0);
}

// Single notes of a mezzo's and a tenor's runs in the small room, read an octave up by the path
// itself between neighbours a step or two away, whose tails fill the floor between the partials
// of the lower reading; one of them (runs 60) lies between the two ends of a stretch read on
// without a jump. Their sound holds the sung fundamental no more than 20 dB under the reading,
// keeping its phase against it as one voice's partials do.
TEST (SecondSingerTakes, RunNoteAmongNeighboursTailsInASmallRoomKeepsItsOctave)
{
    const std::tuple<unsigned, double, double> cases[] = {
        { 28u, 3.95, 4.2 }, { 38u, 7.3, 7.55 }, { 45u, 4.55, 4.8 }, { 60u, 0.9, 1.1 },
    };
    for (const auto& [seed, from, to] : cases)
        expectNoPieceAnOctaveOff (singer2::Kind::runs, seed, singer2::Condition::room2, from, to);
}

// Notes in the sox room read an octave up beside neighbours read high too, so that neither
// reading lies nearer them: a baritone's two run notes (53, 55) each beside the other, and a
// soprano's 0.7 s note at 70 between pieces of the room's tail read at 78. Their sound holds the
// sung fundamental within 20 dB of the reading, keeping its phase against it.
TEST (SecondSingerTakes, NoteReadAnOctaveUpBesideNeighboursReadHighKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 44, singer2::Condition::room, 6.95, 7.25);
    expectNoPieceAnOctaveOff (singer2::Kind::leaps, 44, singer2::Condition::room, 1.25, 2.0);
}

// A tenor's run note (59 after 56, in the sox room) read an octave down for its first 0.16 s,
// then on at its pitch after a few frames of the move read a fourth higher and one unvoiced
// frame: the note going on is the neighbour its lower reading must be judged against, read where
// it settles and across that frame.
TEST (SecondSingerTakes, NoteReadAnOctaveDownBeforeItSettlesInARoomIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 45, singer2::Condition::room, 4.8, 5.4);
}

// An alto's run note (65 after 63, in the sox room) read a twelfth down, then an octave down, in
// two short stretches, each the other's neighbour. The octave reading of the first lies nearer
// the second, but its sound holds next to nothing at that reading's partial; the twelfth
// reading's fundamental is missing and its series broken.
TEST (SecondSingerTakes, RunNoteReadATwelfthThenAnOctaveDownInARoomIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 14, singer2::Condition::room, 2.4, 2.6);
}

// A tenor's held 61 through the 300-3400 Hz band, read an octave down for a quarter second
// between frames read at its pitch: the band takes the sung fundamental, so the octave up holds
// little of the sound, but it joins the note on both sides and must not lose to the fifth above
// it as the reading nearest its neighbours.
TEST (SecondSingerTakes, HeldNoteThroughABandReadAnOctaveDownKeepsItsPitch)
{
    expectEveryNoteRight (singer2::sing (singer2::Kind::held, 26), singer2::Condition::band);
}

// A soprano's run 76-74-72-71 in a room: 74 reads three octaves down (the period it shares with
// the 76 before it, a tone above), 72 a major third over two octaves down. Twelve partials hold
// no two heard multiples of so long a period to show the series broken there.
TEST (SecondSingerTakes, RunNoteReadAtThePeriodItSharesWithTheToneBeforeInARoomIsReadAtTheSungPitch)
{
    expectNoPieceAnOctaveOff (singer2::Kind::runs, 338, singer2::Condition::room, 7.7, 8.0);
}

// A bass's trill 61-59 in a room: a trill note read two octaves down is lifted three octaves to
// join the long note after it, itself read an octave up until a later pass lowers it; the trill
// note must follow it down, not stay an octave over it.
TEST (SecondSingerTakes, TrillNoteLiftedToJoinANeighbourReadAnOctaveUpKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::trills, 341, singer2::Condition::room, 2.5, 3.5);
}

// A mezzo's 59 after a nasal in a room, read a twelfth down and lifted to join the tail of the
// 76 before it read at 57; a later pass lifts that tail to 76, where it belongs. The note must
// not follow it up.
TEST (SecondSingerTakes, NoteLiftedToJoinATailALaterPassLiftsKeepsItsOctave)
{
    const auto take = singer2::sing (singer2::Kind::leaps, 366);
    std::vector<float> heard;
    std::string error;
    ASSERT_TRUE (singer2::applyCondition (take, singer2::Condition::room, heard, error)) << error;
    for (const auto& n : detectNotes (analyseClip (heard.data(), (int) heard.size(), take.sampleRate, 0.0)))
    {
        if (n.start < 12.3 && n.end > 12.3)
        {
            EXPECT_NEAR (n.sungPitch, 59.0, 0.5) << n.start << "-" << n.end;
        }
    }
}

// A mezzo's folk note in a room, sung on from a note a twelfth over its lower octave, whose tail
// fills that reading's third partial: read an octave down for its first 0.9 s, then the path
// stepped up to it without a break. The odd partials of the lower reading stay under the even
// ones, if by less than a note sung there alone lacks them.
TEST (SecondSingerTakes, OnsetOfANoteOverATailFillingItsLowerOctaveKeepsItsOctave)
{
    expectNoPieceAnOctaveOff (singer2::Kind::folk, 321, singer2::Condition::room, 4.0, 5.7);
}
