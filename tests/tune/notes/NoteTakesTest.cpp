// Note detection on small sung takes of the ways a voice sings that once came out wrong: notes
// sung anew after a break, dry and in a room, fast trills and turns, a leap of an octave.

#include "tune/notes/NoteDetection.h"
#include "tune/notes/SungTakes.h"

#include "support/Signals.h"
#include "support/Tools.h"
#include "tune/notes/AubioPitch.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace brenvo::notes;
using fixture::NoteToSing;

namespace
{
// The notes found in the take.
std::vector<EditNote> notesIn (const fixture::Sung& sung, double rate)
{
    return detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0));
}

// Every sung note of the take found right: one note of its own, covering at least 60 % of it,
// at its pitch within `cents`.
void expectEveryNoteRight (const std::vector<NoteToSing>& notes, const fixture::TakeStyle& style, double rate, double cents = 15.0)
{
    const auto sung = fixture::singTake (rate, notes, style);
    const auto found = notesIn (sung, rate);
    const auto judged = fixture::judgeNotes (sung, found);
    std::ostringstream list;
    for (const auto& n : found)
        list << " " << n.start << "-" << n.end << " at " << n.sungPitch;
    for (size_t i = 0; i < judged.size(); ++i)
        EXPECT_TRUE (judged[i].found == 1 && ! judged[i].spanning && judged[i].covered >= 0.6 && std::abs (judged[i].error) * 100.0 <= cents)
            << "note " << i << " at " << sung.notes[i].start << " s, " << sung.notes[i].midi << ": found " << judged[i].found
                                      << (judged[i].spanning ? ", spanning" : "") << ", " << judged[i].error * 100.0 << " ct; found" << list.str();
}

// A voice: its resonances (1 a man's, 1.15 a woman's) and source tilt.
fixture::TakeStyle voice (double formants, double tilt, juce::int64 seed, double roomSeconds = 0.0, double roomDb = -10.0)
{
    fixture::TakeStyle style;
    style.formantScale = formants;
    style.sourceTilt = tilt;
    style.seed = seed;
    style.roomSeconds = roomSeconds;
    style.roomDb = roomDb;
    style.vibratoWander = 0.05;
    return style;
}

// `pitches` sung one after another, each `seconds` long and started anew after a break of
// `breakSeconds` where the level falls by `breakDb` (or after a stop when breakDb is 0).
std::vector<NoteToSing> sungAnew (const std::vector<double>& pitches, double seconds, double breakSeconds, double breakDb, int vowel)
{
    std::vector<NoteToSing> notes;
    for (double midi : pitches)
    {
        NoteToSing n { midi, seconds, 12.0, 5.5, 0.0, 0.03, 0.0, 0.015 };
        (breakDb > 0.0 ? n.breakAfter : n.gapAfter) = breakSeconds;
        n.breakDb = breakDb;
        n.vowel = vowel;
        n.scoopCents = 40.0;
        n.scoopSeconds = 0.05;
        notes.push_back (n);
    }
    notes.back().breakAfter = notes.back().gapAfter = 0.0;
    return notes;
}

// The samples through sox with `effects`.
std::vector<float> throughSox (const std::vector<float>& samples, double rate, const juce::StringArray& effects)
{
    const auto in = measure::tempWav (measure::bufferOf (samples), rate), out = juce::File::createTempFile (".wav");
    juce::StringArray args { "sox", in.getFullPathName(), out.getFullPathName() };
    args.addArray (effects);
    brenvo::test::runTool (args);
    juce::AudioBuffer<float> audio;
    double readRate = 0.0;
    std::vector<float> result;
    if (brenvo::test::readWav (out, audio, readRate))
        result.assign (audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples());
    in.deleteFile();
    out.deleteFile();
    return result;
}

// A voice singing a few notes on one vowel, for the phone-band takes.
struct PhoneCase
{
    const char* what;
    std::vector<double> pitches;
    double formants, tilt;
    int vowel;
};

// `notes` sung in `style` and heard through a phone band's 2 kHz high-pass; no samples where sox
// failed.
fixture::Sung singThroughPhone (double rate, const std::vector<NoteToSing>& notes, const fixture::TakeStyle& style)
{
    auto sung = fixture::singTake (rate, notes, style);
    sung.samples = throughSox (sung.samples, rate, { "sinc", "2000" });
    return sung;
}

// A take of the note-kind bench as it was drawn (its voice and notes), heard through a phone band.
struct PhoneTake
{
    const char* what;
    double rate;
    juce::int64 seed;
    double jitter, shimmer, drift, tilt, formants, wander, breath;
    std::vector<NoteToSing> notes;
    double breathiness = 0.0;
};

// The take sung and heard through the phone band.
fixture::Sung singPhoneTake (const PhoneTake& t)
{
    fixture::TakeStyle style;
    style.seed = t.seed;
    style.jitterCents = t.jitter;
    style.shimmer = t.shimmer;
    style.driftCents = t.drift;
    style.sourceTilt = t.tilt;
    style.formantScale = t.formants;
    style.vibratoWander = t.wander;
    style.breath = t.breath;
    style.breathiness = t.breathiness;
    return singThroughPhone (t.rate, t.notes, style);
}

std::string listed (const std::vector<EditNote>& found)
{
    std::ostringstream list;
    for (const auto& n : found)
        list << " " << n.start << "-" << n.end << " at " << n.sungPitch;
    return list.str();
}

// Every note of the take through the phone band found right.
void expectPhoneTakeRight (const PhoneTake& t)
{
    SCOPED_TRACE (t.what);
    const auto sung = singPhoneTake (t);
    ASSERT_FALSE (sung.samples.empty());
    const auto found = notesIn (sung, t.rate);
    const auto judged = fixture::judgeNotes (sung, found);
    for (size_t i = 0; i < judged.size(); ++i)
        EXPECT_TRUE (judged[i].right) << "note " << i << ": found " << judged[i].found << (judged[i].spanning ? ", spanning" : "") << ", covered "
                                      << judged[i].covered << ", " << judged[i].error * 100.0 << " ct; found" << listed (found);
}

// No found note whose middle lies inside a sung note, clear of its ends, is an octave or more off it.
void expectNoOctaveOffPiece (const fixture::Sung& sung, const std::vector<EditNote>& found)
{
    for (const auto& n : found)
    {
        const double middle = 0.5 * (n.start + n.end);
        for (const auto& s : sung.notes)
        {
            const double margin = std::min (0.03, 0.25 * (s.end - s.start));
            if (middle > s.start + margin && middle < s.end - margin)
            {
                EXPECT_LT (std::abs (n.sungPitch - s.midi), 11.5) << n.start << "-" << n.end << " inside the note at " << s.midi << "; found" << listed (found);
            }
        }
    }
}

// The same through the phone band.
void expectNoOctaveOffPiece (const PhoneTake& t)
{
    SCOPED_TRACE (t.what);
    const auto sung = singPhoneTake (t);
    ASSERT_FALSE (sung.samples.empty());
    expectNoOctaveOffPiece (sung, notesIn (sung, t.rate));
}
} // namespace

// A note sung anew after a break is a note of its own though its pitch is the one before, or
// only a little away: the level dips 12 to 40 dB for 36 to 64 ms, or the voice stops, and a room
// of 0.3 to 0.8 s fills the break, at -14 to -7 dB beside the voice, hiding the dip but not the
// attack after it.
TEST (NoteTakes, NotesSungAnewAreNotesOfTheirOwnDryAndInARoom)
{
    struct Case
    {
        const char* what;
        std::vector<double> pitches;
        double seconds, breakSeconds, breakDb;
        int vowel;
        double formants, tilt, roomSeconds, roomDb;
    };
    const std::vector<Case> cases {
        { "bass, dips of 12 dB, dry", { 48, 48, 48, 47.6, 47.6, 48 }, 0.3, 0.05, 12.0, 0, 1.0, 0.7, 0.0, 0.0 },
        { "alto, dips of 20 dB, dry", { 67, 67, 65, 64.4, 67, 67 }, 0.25, 0.04, 20.0, 3, 1.15, 0.8, 0.0, 0.0 },
        { "tenor, dips of 12 dB, room 0.5 s at -10 dB", { 57, 57, 57, 57, 56.6, 56.6 }, 0.35, 0.05, 12.0, 1, 1.05, 0.8, 0.5, -10.0 },
        { "soprano, dips of 30 dB, room 0.8 s at -7 dB", { 74, 74, 74, 72, 72, 72 }, 0.3, 0.064, 30.0, 0, 1.2, 0.6, 0.8, -7.0 },
        { "alto, dips of 40 dB, room 0.3 s at -14 dB", { 64, 64, 63.6, 63.6, 64, 64 }, 0.2, 0.036, 40.0, 4, 1.15, 1.0, 0.3, -14.0 },
        { "tenor staccato, room 0.6 s at -8 dB", { 60, 60, 62, 62, 60, 60 }, 0.15, 0.08, 0.0, 2, 1.05, 0.9, 0.6, -8.0 },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate << " Hz");
            expectEveryNoteRight (sungAnew (c.pitches, c.seconds, c.breakSeconds, c.breakDb, c.vowel),
                                  voice (c.formants, c.tilt, 11, c.roomSeconds, c.roomDb), rate);
        }
    // The soprano's and the staccato's rooms again on twenty other seeds: the room's reflections
    // and the voice's jitter fall elsewhere, and each note must still be found on its own. The
    // staccato's notes of 0.15 s, a third of a cycle of their 12 ct vibrato, heard through the
    // room, are measured within 25 ct: on 4 of the 20 seeds one of them comes out 15 to 21 ct off.
    for (juce::int64 seed = 300; seed < 320; ++seed)
        for (const auto& c : { cases[3], cases[5] })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            expectEveryNoteRight (sungAnew (c.pitches, c.seconds, c.breakSeconds, c.breakDb, c.vowel),
                                  voice (c.formants, c.tilt, seed, c.roomSeconds, c.roomDb), 48000.0, c.breakDb > 0.0 ? 15.0 : 25.0);
        }
}

// Dry legato ornaments and leaps: semitone trills at 8 notes a second, turns around a note on a
// vowel whose first resonance lifts a tenor's second harmonic over the first, and a leap an
// octave down where the lower note's second harmonic sits on the resonance of a light voice's
// /u/: every note found, at its pitch.
TEST (NoteTakes, FastTrillsTurnsAndOctaveLeapsAreFoundNoteByNote)
{
    const auto legato = [] (std::vector<std::pair<double, double>> pitchesAndSeconds, int vowel)
    {
        std::vector<NoteToSing> notes;
        for (const auto& [midi, seconds] : pitchesAndSeconds)
        {
            NoteToSing n { midi, seconds, seconds >= 0.5 ? 20.0 : 0.0, 5.5, 0.2, 0.035 };
            n.vowel = vowel;
            notes.push_back (n);
        }
        return notes;
    };
    const auto trill = [] (double low, double end)
    {
        std::vector<std::pair<double, double>> notes { { low, 0.6 } };
        for (int i = 0; i < 8; ++i)
            notes.push_back ({ i % 2 == 0 ? low + 1.0 : low, 0.125 });
        notes.push_back ({ end, 0.6 });
        return notes;
    };
    struct Case
    {
        const char* what;
        std::vector<NoteToSing> notes;
        double formants, tilt;
        juce::int64 seed;
    };
    const std::vector<Case> cases {
        { "bass trill 53/54 on /a/", legato (trill (53, 51), 0), 1.0, 0.7, 5 },
        { "tenor trill 61/62 on /e/", legato (trill (61, 59), 1), 1.05, 0.7, 2 },
        { "tenor trill 61/62 on /e/, brighter", legato (trill (61, 59), 1), 1.1, 0.5, 3 },
        { "turn 63-64-63 on /e/", legato ({ { 61, 0.6 }, { 63, 0.15 }, { 64, 0.15 }, { 63, 0.15 }, { 61, 0.6 } }, 1), 1.05, 0.8, 1 },
        { "turn 68-70-71-70 on /a/", legato ({ { 66, 0.6 }, { 68, 0.15 }, { 70, 0.15 }, { 71, 0.15 }, { 70, 0.15 }, { 68, 0.6 } }, 0), 1.15, 0.8, 1 },
        { "octave leap 65 to 53 on /u/", legato ({ { 65, 0.7 }, { 53, 0.7 } }, 4), 1.18, 0.5, 1 },
        { "octave leap 65 to 53 on /u/, lighter", legato ({ { 65, 0.7 }, { 53, 0.7 } }, 4), 1.2, 0.6, 2 },
    };
    for (const auto& c : cases)
        for (const double rate : { 44100.0, 48000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate << " Hz");
            auto style = voice (c.formants, c.tilt, c.seed);
            style.jitterCents = 6.0;
            expectEveryNoteRight (c.notes, style, rate);
        }
    // The tenor's trill in a room of 0.5 s at -10 dB, on twenty seeds: the reflections of each
    // note lie under the next, and every note must still be found.
    for (juce::int64 seed = 300; seed < 320; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "tenor trill 61/62 in a room, seed " << seed);
        auto style = voice (1.05, 0.7, seed, 0.5, -10.0);
        style.jitterCents = 6.0;
        expectEveryNoteRight (cases[1].notes, style, 48000.0);
    }
}

// A held D5 with a vibrato of 21 ct through a phone band (sox high-pass at 2 kHz, which leaves the
// fourth harmonic and up): its period repeats at twice and three times its length as well, and
// no piece of the steady note is taken an octave or a twelfth down, nor is the note cut in two.
TEST (NoteTakes, HeldHighNoteThroughAPhoneBandKeepsItsOctaveAndStaysWhole)
{
    BRENVO_REQUIRE_TOOL ("sox");
    for (const juce::int64 seed : { 1, 2 })
        for (const double tilt : { 0.6, 1.0 })
        {
            SCOPED_TRACE (testing::Message() << "seed " << seed << ", tilt " << tilt);
            fixture::NoteToSing n { 74.0, 2.5, 21.0, 5.5, 0.15 };
            n.vowel = 0;
            fixture::TakeStyle style;
            style.formantScale = 1.2;
            style.sourceTilt = tilt;
            style.seed = seed;
            auto sung = singThroughPhone (48000.0, { n }, style);
            ASSERT_FALSE (sung.samples.empty());
            const auto found = notesIn (sung, 48000.0);
            const double from = sung.notes[0].start + 0.15, to = sung.notes[0].end - 0.05;
            int covering = 0;
            for (const auto& f : found)
            {
                if (f.end <= from || f.start >= to)
                    continue;
                EXPECT_NEAR (f.sungPitch, 74.0f, 0.5f) << "a note at " << f.start << "-" << f.end << " s";
                ++covering;
            }
            EXPECT_EQ (covering, 1);
        }
}

// A phrase sung by a dark bass heard through a phone band with nothing under 2 kHz (sox sinc
// 2000): what is left of the voice lies about 60 dB under full scale, its harmonics only beat
// at the fundamental, and yet nearly every frame of its notes is read at the sung pitch.
TEST (NoteTakes, BassPhraseThroughAPhoneBandIsReadAtItsPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    struct Case
    {
        const char* what;
        std::vector<double> pitches;
        double tilt;
        int vowel;
    };
    const Case cases[] = { { "bass /o/", { 50.0, 53.0, 56.0 }, 1.05, 3 }, { "bass /a/", { 45.0, 47.0, 43.0 }, 0.95, 0 } };
    for (const auto& c : cases)
        for (const juce::int64 seed : { 5, 6, 7, 8 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            std::vector<NoteToSing> notes;
            for (const double midi : c.pitches)
            {
                notes.push_back ({ midi, 0.8, 20.0, 5.5, 0.3, 0.06 });
                notes.back().vowel = c.vowel;
            }
            fixture::TakeStyle style;
            style.sourceTilt = c.tilt;
            style.seed = seed;
            auto sung = singThroughPhone (44100.0, notes, style);
            ASSERT_FALSE (sung.samples.empty());
            const auto track = analyseClip (sung.samples.data(), (int) sung.samples.size(), 44100.0, 0.0);
            int frames = 0, right = 0, octave = 0;
            for (const auto& n : sung.notes)
                for (int k = (int) std::ceil ((n.start + 0.05) / track.hop); k * track.hop < n.end - 0.05 && k < track.frames(); ++k)
                {
                    const float p = track.pitch[(size_t) k];
                    ++frames;
                    right += p > 0.0f && std::abs (p - n.midi) < 0.5 ? 1 : 0;
                    octave += p > 0.0f && std::abs (p - n.midi) > 6.0 ? 1 : 0;
                }
            EXPECT_GE (right, 0.9 * frames) << right << " of " << frames;
            EXPECT_EQ (octave, 0);
        }
}

// A breathy voice through the same band: the breath's steady noise above 2 kHz is about as
// strong as the harmonics left there, and no 23 ms of it repeats closely enough to count as
// sung; over a longer stretch the period still stands out of the noise, and the held notes are
// read at their pitch.
TEST (NoteTakes, BreathyHeldNotesThroughAPhoneBandAreReadAtTheirPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    struct Case
    {
        const char* what;
        std::vector<double> pitches;
        double formants;
    };
    const Case cases[] = { { "baritone", { 55.0, 57.0 }, 1.0 }, { "bass", { 45.0, 47.0 }, 1.0 } };
    for (const auto& c : cases)
        for (const juce::int64 seed : { 1, 2, 3 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            std::vector<NoteToSing> notes;
            for (const double midi : c.pitches)
            {
                notes.push_back ({ midi, 2.0, 30.0, 5.5, 0.2, 0.08 });
                notes.back().vowel = 0;
            }
            auto style = voice (c.formants, 0.6, seed);
            style.breathiness = 0.03;
            const double rate = seed % 2 == 0 ? 48000.0 : 44100.0;
            auto sung = singThroughPhone (rate, notes, style);
            ASSERT_FALSE (sung.samples.empty());
            const auto track = analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0);
            int frames = 0, right = 0;
            for (const auto& n : sung.notes)
                for (int k = (int) std::ceil ((n.start + 0.1) / track.hop); k * track.hop < n.end - 0.1 && k < track.frames(); ++k)
                {
                    const float p = track.pitch[(size_t) k];
                    ++frames;
                    right += p > 0.0f && std::abs (p - n.midi) < 0.5 ? 1 : 0;
                }
            EXPECT_GE (right, 0.85 * frames) << right << " of " << frames;
        }
}

// Held notes heard through a phone band with nothing under 2 kHz (sox sinc 2000) are one note
// each: the bands the filter emptied flicker tens of dB under the voice, and that flicker is no
// note sung anew cutting a held note in two.
TEST (NoteTakes, HeldNotesThroughAPhoneBandAreNotCutInTwo)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneCase cases[] = { { "baritone /a/", { 54.0, 57.0, 55.0 }, 1.0, 0.7, 0 }, { "bass /o/", { 43.0, 44.0, 40.0 }, 1.0, 0.5, 3 } };
    for (const auto& c : cases)
        for (const juce::int64 seed : { 1, 2, 3, 4 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            std::vector<NoteToSing> notes;
            for (const double midi : c.pitches)
            {
                notes.push_back ({ midi, 2.5, 40.0, 5.5, 0.2, 0.08 });
                notes.back().vowel = c.vowel;
            }
            auto style = voice (c.formants, c.tilt, seed);
            const double rate = seed % 2 == 0 ? 48000.0 : 44100.0;
            auto sung = singThroughPhone (rate, notes, style);
            ASSERT_FALSE (sung.samples.empty());
            const auto found = notesIn (sung, rate);
            const auto judged = fixture::judgeNotes (sung, found);
            std::ostringstream list;
            for (const auto& n : found)
                list << " " << n.start << "-" << n.end << " at " << n.sungPitch;
            for (size_t i = 0; i < judged.size(); ++i)
                EXPECT_TRUE (judged[i].right) << "note " << i << ": found " << judged[i].found << ", covered " << judged[i].covered
                                              << ", " << judged[i].error * 100.0 << " ct; found" << list.str();
        }
}

// A low note's wide vibrato through a phone band: where the vibrato swings fastest the band
// loses the period for 20-50 ms, and the pitch either side, on the crests, lies more than a
// semitone apart. The note's held part (clear of the glide into the next note by the reach of
// its vibrato's measure) is mostly one note at its pitch, and the step down to the next note is
// never bridged.
TEST (NoteTakes, LowNotesWideVibratoThroughAPhoneBandIsOneNote)
{
    BRENVO_REQUIRE_TOOL ("sox");
    struct Case
    {
        const char* what;
        double first, second, cents, rate;
    };
    const Case cases[] = { { "bass", 50.0, 48.0, 60.0, 6.8 }, { "baritone", 53.0, 51.0, 60.0, 7.0 } };
    int takes = 0, whole = 0;
    std::ostringstream broken;
    for (const auto& c : cases)
        for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6 })
        {
            SCOPED_TRACE (testing::Message() << c.what << ", seed " << seed);
            std::vector<NoteToSing> notes { { c.first, 2.7, c.cents, c.rate, 0.0, 0.1 }, { c.second, 2.7, c.cents, c.rate, 0.0, 0.05 } };
            for (auto& n : notes)
                n.vowel = 1;
            const auto style = voice (1.0, 0.6, seed);
            const double rate = seed % 2 == 0 ? 48000.0 : 44100.0;
            auto sung = singThroughPhone (rate, notes, style);
            ASSERT_FALSE (sung.samples.empty());
            const auto found = notesIn (sung, rate);
            std::ostringstream list;
            for (const auto& n : found)
                list << " " << n.start << "-" << n.end << " at " << n.sungPitch;
            const auto& held = sung.notes[0];
            ++takes;
            if (std::any_of (found.begin(), found.end(), [&] (const EditNote& n) {
                    return n.start <= held.start + 0.3 && n.end >= held.end - 0.3 && std::abs (n.sungPitch - held.midi) <= 0.15;
                }))
                ++whole;
            else
                broken << "\n" << c.what << " seed " << seed << ":" << list.str();
            const auto& next = sung.notes[1];
            EXPECT_FALSE (std::any_of (found.begin(), found.end(), [&] (const EditNote& n) {
                return n.start <= held.end - 0.3 && n.end >= next.start + 0.3;
            })) << "the step down is bridged; found" << list.str();
        }
    EXPECT_GE (whole * 3, takes * 2) << whole << " of " << takes << " held parts whole; broken:" << broken.str();
}

// A take of the note-kind bench as it was drawn, heard through sox reverb as the bench hears it.
struct ReverbTake
{
    double rate;
    juce::int64 seed;
    double jitter, shimmer, drift, tilt, formants, wander, breath, breathiness;
    std::vector<NoteToSing> notes;
};

fixture::Sung singThroughReverb (const ReverbTake& t)
{
    fixture::TakeStyle style;
    style.seed = t.seed;
    style.jitterCents = t.jitter;
    style.shimmer = t.shimmer;
    style.driftCents = t.drift;
    style.sourceTilt = t.tilt;
    style.formantScale = t.formants;
    style.vibratoWander = t.wander;
    style.breath = t.breath;
    style.breathiness = t.breathiness;
    auto sung = fixture::singTake (t.rate, t.notes, style);
    juce::Random dice (style.seed * 13 + 5);
    const int reverberance = 34 + dice.nextInt (44), room = 60 + dice.nextInt (41);
    sung.samples = throughSox (sung.samples, t.rate, { "reverb", juce::String (reverberance), "50", juce::String (room) });
    return sung;
}

void expectReverbTakeKeepsItsOctave (const ReverbTake& t)
{
    const auto sung = singThroughReverb (t);
    ASSERT_FALSE (sung.samples.empty());
    expectNoOctaveOffPiece (sung, notesIn (sung, t.rate));
}

// A breathy voice's held notes with a vibrato of 80-95 ct in a room (sox reverb), two takes of the
// note-kind bench as they were drawn: where the period is lost for a tenth of a second while the
// voice sounds on, the gap is part of the note, never a note of its own at no pitch (which read
// as MIDI 0 and cut the note in three).
TEST (NoteTakes, AHeldNoteThatLosesItsPeriodInARoomStaysOneNoteAtItsPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const std::pair<ReverbTake, size_t> takes[] = { // the take, the note that must be found right
        { { 48000.0, 101033, 9.9383365891408175, 0.11780674954876302, 7.0480339271016419, 0.62968069189228115, 0.96382285836152726,
            0.031220804080367086, 0.0077253845687955619, 0.037044767094776034,
            { { 53, 3.0261286220047623, 94.172856358345598, 7.4994263809175319, 0.10410163660999389, 0.066140523795038458, 0, 0.02, 0, 30,
                147.9812068794854, 0.042331511413212862, 3 } } },
          0 },
        { { 44100.0, 101038, 9.3463607477024198, 0.0886376660875976, 5.3377566807903349, 0.74641424631699926, 1.0237341230968013,
            0.038293932999949903, 0.0093934749700129022, 0.063557675280608239,
            { { 57, 1.4442664999514818, 85.788660602171589, 4.8214360104957477, 0, 0.060580765809863803, 0, 0.02, 0, 30, 0, 0.08, 3 },
              { 52, 2.6102820110972971, 77.088106399855533, 4.7226262602502302, 0, 0.048766426052898167, 0, 0.02, 0, 30, 0, 0.08, 0 },
              { 48, 3.7820664229802787, 82.872803345718992, 4.6949348265492006, 0, 0.081988579127937555, 0, 0.02, 0, 30, 0, 0.08, 0 } } },
          2 },
    };
    for (const auto& [t, whole] : takes)
    {
        SCOPED_TRACE (testing::Message() << "seed " << t.seed);
        const auto sung = singThroughReverb (t);
        ASSERT_FALSE (sung.samples.empty());
        const auto found = notesIn (sung, t.rate);
        for (const auto& n : found)
            for (const auto& s : sung.notes)
                if (n.end > s.start && n.start < s.end)
                {
                    EXPECT_LT (std::abs (n.sungPitch - s.midi), 2.5) << n.start << "-" << n.end << " inside the note at " << s.midi << "; found" << listed (found);
                }
        EXPECT_TRUE (fixture::judgeNotes (sung, found)[whole].right) << "found" << listed (found);
    }
}

// A short note sung right after a longer one a step to a third away, in a room (sox reverb),
// three takes of the note-kind bench as they were drawn: the longer note's tail fills the floor
// between the partials of twice the short note's period, and the short note was read there, an
// octave down between neighbours at its own pitch. No found note whose middle lies inside a sung
// note is an octave or more off it.
TEST (NoteTakes, AShortNoteAfterALongerOneInARoomKeepsItsOctave)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const ReverbTake takes[] = {
        { 44100.0, 103000, 4.5446729795075953, 0.049832726381719109, 4.6621292347554117, 0.7628155055921525, 1.1235024340066593,
          0.055300568379461762, 0.0045331640453077854, 0.048682438456453384,
          { { 64, 1.7594351074658334, 97.433535531163216, 4.9770859414711595, 0, 0.039075651708990335, 0, 0.02, 0, 30, 39.867506853770465, 0.08446971878176554, 0 },
            { 61, 0.18938255218821498, 0, 5.3512822126504034, 0, 0.043417632943019271, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 62, 0.2029504281633161, 0, 5.3512822126504034, 0, 0.043417632943019271, 0, 0.02, 0, 30, 0, 0.08, 0 } } },
        { 48000.0, 103021, 7.6352468081749976, 0.080431590285152191, 4.3377760048024356, 1.0974542525596918, 1.2241496044769882,
          0.043878894820809367, 0.011460793733596802, 0,
          { { 64, 0.18880847372748169, 11.018292056396604, 5.3113290469627827, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 65, 0.204113658067689, 11.018292056396604, 5.3113290469627827, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 2 },
            { 62, 2.4376290130894631, 61.866165972314775, 4.5676695152651519, 0, 0.061120545556768782, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 65, 0.20935732359514411, 6.0382072953507304, 5.5412715289276093, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 62, 0.22236465801763286, 6.0382072953507304, 5.5412715289276093, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 0 } } },
        { 48000.0, 109023, 5.6675041932612658, 0.10515214089304209, 6.5552364750765264, 0.70230043297633538, 1.1288237469480371,
          0.084566268937196584, 0.022574952910654245, 0.067069737741258004,
          { { 57, 0.98901643431745456, 30.715611224295571, 5.0272749926662073, 0.2, 0.06496973880566656, 0, 0.02, 0, 30, 68.923183474689722, 0.032414765786379578, 0 },
            { 59, 0.30761466985568403, 33.766648645978421, 5.655185847193934, 0.2, 0.068439404880627996, 0.47366255577653649, 0.02, 0, 30, 0, 0.08, 0 } } },
    };
    for (const auto& t : takes)
    {
        SCOPED_TRACE (testing::Message() << "seed " << t.seed);
        expectReverbTakeKeepsItsOctave (t);
    }
}

// A note sung after a longer one in a room (sox reverb), two takes of the note-kind bench as
// they were drawn, was read two octaves down at its start, where the tail fills what lies
// between: lifted an octave only, it stayed an octave off.
TEST (NoteTakes, ANoteReadTwoOctavesDownInARoomIsLiftedToItsPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const ReverbTake takes[] = {
        { 48000.0, 108005, 9.903989152982831, 0.057637224569916726, 3.610521991038695, 0.65986885824240749, 1.0362950327899307,
          0.077819321590941404, 0.002423701989930123, 0.068691926961764696,
          { { 51, 1.340358376968652, 6.5350114461034536, 5.6430281006032601, 0.2705761400982738, 0.05, 0.36748736484441907, 0.29723484273999928, 0, 30, 0, 0.08, 1 },
            { 54, 1.1379593382589519, 0.12154527939856052, 5.9493189298082143, 0.28935990873724227, 0.05, 0.4354041664628312, 0.24785882853902877, 0, 30, 90.782881039194763, 0.037097187456674875, 3 },
            { 59, 1.2939566925633699, 34.833153206855059, 6.2801815624115989, 0.33419571570120754, 0.05, 0.44356511051300912, 0.22153116436675191, 0, 30, -16.267732549458742, 0.05941602330654859, 1 } } },
        { 44100.0, 109022, 8.1473307984415442, 0.11536939578130839, 4.241666495334357, 0.50972649985924368, 1.1182163441332522,
          0.066994959549047051, 0.024324493356980382, 0.080647301720455297,
          { { 66, 1.1808632999192923, 16.82053774013184, 5.0114233654458076, 0.2, 0.065511965081095691, 0, 0.02, 0, 30, 83.242761818692088, 0.062960948632098723, 2 },
            { 70, 0.86230789264664054, 17.772876835661009, 5.9355044784024358, 0.2, 0.040862736804410819, 0.33074456050526352, 0.02, 0, 30, 0, 0.08, 0 },
            { 72, 0.38934316942468283, 34.073850850109011, 6.4582312857965007, 0.2, 0.040701260128989815, 0, 0.02, 0, 30, 145.19263261696324, 0.10414591572247445, 0 },
            { 74, 0.46633027237839997, 27.158283970784396, 5.7620047614909708, 0.2, 0.055594098353758455, 0.37294329064898191, 0.02, 0, 30, 0, 0.08, 0 },
            { 72, 0.89296518105547862, 29.487304626964033, 5.4452572534792125, 0.2, 0.042445713970810178, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 68, 0.42099987238179892, 24.363217294448987, 5.0906427467707545, 0.2, 0.040500450516119599, 0.56000714998226608, 0.02, 0, 30, 0, 0.08, 0 } } },
    };
    for (const auto& t : takes)
    {
        SCOPED_TRACE (testing::Message() << "seed " << t.seed);
        expectReverbTakeKeepsItsOctave (t);
    }
}

// The last note of a run in a room (sox reverb), a take of the note-kind bench as it was drawn:
// the tails of the notes before pull the dip of its own period a semitone aside, and it was read
// an octave down though its sound lacks the odd partials of that reading.
TEST (NoteTakes, ANoteWhosePeriodATailPullsAsideInARoomKeepsItsOctave)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const ReverbTake t { 48000.0, 103017, 7.2523718178272247, 0.059171801172196864, 7.9105482792947441, 0.7888777813874186, 0.97204618740361182,
                         0.049761674259789293, 0.011485745783895255, 0.041042938665486875,
                         { { 49, 0.19704323633489942, 7.7148087439127266, 5.1738799563609064, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 51, 0.19656178790279727, 7.7148087439127266, 5.1738799563609064, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
                           { 50, 0.17129204186108449, 7.7148087439127266, 5.1738799563609064, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
                           { 53, 1.7562383756740019, 99.313824672717601, 5.8388954674592242, 0.14158471822738647, 0.059772082529962065, 0, 0.02, 0, 30, 0, 0.08, 4 },
                           { 50, 0.2198630322521303, 7.0828944770619273, 5.7847813777625561, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 53, 0.19747927846663771, 7.0828944770619273, 5.7847813777625561, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 50, 1.3921485639875755, 39.303765611257404, 7.3060629803221673, 0.1367516852915287, 0.031833238108083604, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 47, 0.26348738284959061, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 2 },
                           { 49, 0.28313952274271531, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 52, 0.27668904756015755, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 49, 0.28278926540964161, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 } } };
    const auto sung = singThroughReverb (t);
    ASSERT_FALSE (sung.samples.empty());
    const auto found = notesIn (sung, t.rate);
    const auto& last = sung.notes.back();
    for (const auto& n : found)
        if (const double middle = 0.5 * (n.start + n.end); middle > last.start && middle < last.end)
        {
            EXPECT_LT (std::abs (n.sungPitch - last.midi), 11.5) << n.start << "-" << n.end << " inside the last note; found" << listed (found);
        }
}

// A note of a run in a room (sox reverb), two takes of the note-kind bench as they were drawn,
// read an octave or two down beside a neighbour read off too: between the note before and a piece
// of itself read an octave up, every fraction that lies between them is as near as the next (and
// the nearest must not lose by a rounding), and beside the next note read an octave down, the
// fraction lay further from the neighbours until that note was lifted.
TEST (NoteTakes, ANoteReadDownBesideANeighbourReadOffInARoomIsLifted)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const ReverbTake takes[] = {
        { 48000.0, 103003, 6.5929741358850151, 0.0728946247883141, 5.0888259576167911, 0.82984966780059044, 1.0896364404028283,
          0.058282019901089374, 0.0050984262353740636, 0.035818511466495694,
          { { 63, 0.15528866645867301, 14.138405143748969, 6.4445591758703813, 0, 0.04756016701459885, 0, 0.02, 0, 30, 144.06107082730159, 0.046586599937601898, 2 },
            { 61, 0.15660432595564272, 14.138405143748969, 6.4445591758703813, 0, 0.04756016701459885, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 59, 0.15, 14.138405143748969, 6.4445591758703813, 0, 0.04756016701459885, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 62, 1.7184725084807724, 62.102346792817116, 4.0126064908690751, 0, 0.061016329657286414, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 61, 0.181518035338818, 12.566520012915134, 5.3261654468951747, 0, 0.039507037643343207, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 64, 0.17481543402071434, 12.566520012915134, 5.3261654468951747, 0, 0.039507037643343207, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 66, 0.19372339931775867, 12.566520012915134, 5.3261654468951747, 0, 0.039507037643343207, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 69, 0.21233122819703923, 12.566520012915134, 5.3261654468951747, 0, 0.039507037643343207, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 67, 1.2580972143914551, 60.925066110212356, 6.9452611356973648, 0, 0.053901326395571235, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 68, 0.25201575645889446, 12.183211727533489, 5.7026702552102506, 0, 0.050009317714720967, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 67, 0.25190870063682586, 12.183211727533489, 5.7026702552102506, 0, 0.050009317714720967, 0, 0.02, 0, 30, 0, 0.08, 3 } } },
        { 48000.0, 103017, 7.2523718178272247, 0.059171801172196864, 7.9105482792947441, 0.7888777813874186, 0.97204618740361182,
          0.049761674259789293, 0.011485745783895255, 0.041042938665486875,
          { { 49, 0.19704323633489942, 7.7148087439127266, 5.1738799563609064, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 51, 0.19656178790279727, 7.7148087439127266, 5.1738799563609064, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 50, 0.17129204186108449, 7.7148087439127266, 5.1738799563609064, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 53, 1.7562383756740019, 99.313824672717601, 5.8388954674592242, 0.14158471822738647, 0.059772082529962065, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 50, 0.2198630322521303, 7.0828944770619273, 5.7847813777625561, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 53, 0.19747927846663771, 7.0828944770619273, 5.7847813777625561, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 50, 1.3921485639875755, 39.303765611257404, 7.3060629803221673, 0.1367516852915287, 0.031833238108083604, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 47, 0.26348738284959061, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 2 },
            { 49, 0.28313952274271531, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 52, 0.27668904756015755, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 49, 0.28278926540964161, 14.849431668408215, 5.1203034623758867, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 } } },
    };
    for (const auto& t : takes)
    {
        SCOPED_TRACE (testing::Message() << "seed " << t.seed);
        expectReverbTakeKeepsItsOctave (t);
    }
}

// A held note on the vowel o after a run in a room (sox reverb), a take of the note-kind bench as
// it was drawn: its third partial far outweighs the rest, and a piece of it was read a twelfth up
// between pieces at its pitch.
TEST (NoteTakes, ANoteWhoseThirdPartialOutweighsTheRestInARoomIsNotReadATwelfthUp)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const ReverbTake t { 44100.0, 103030, 3.2444504357408732, 0.10977424059063196, 5.2142220556270331, 0.95937717538326983, 1.0626169175596443,
                         0.069690451412461704, 0.0082304752646014095, 0.054727153191342942,
                         { { 61, 2.1354524281341583, 31.556649117264897, 4.5691273880656809, 0, 0.030103736454620958, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 60, 0.22198255980320325, 0, 6.13691923674196, 0, 0.062017620885744695, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 61, 0.22312925511034487, 0, 6.13691923674196, 0, 0.062017620885744695, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 60, 0.21470321094611972, 0, 6.13691923674196, 0, 0.062017620885744695, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 57, 0.20217433589858894, 0, 6.13691923674196, 0, 0.062017620885744695, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 58, 2.0602502813562751, 31.852939485106617, 5.1094698521774262, 0, 0.033896967899054289, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 55, 0.16015061888505733, 0, 5.0546897654421628, 0, 0.030011257994920014, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 54, 0.15906867970022262, 0, 5.0546897654421628, 0, 0.030011257994920014, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 56, 0.18015192805153588, 0, 5.0546897654421628, 0, 0.030011257994920014, 0, 0.02, 0, 30, 0, 0.08, 3 },
                           { 54, 0.17405447946505018, 0, 5.0546897654421628, 0, 0.030011257994920014, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 56, 2.2647443752503023, 91.220882206689566, 7.2396718877134845, 0, 0.055800047777593141, 0, 0.02, 0, 30, 0, 0.08, 3 } } };
    expectReverbTakeKeepsItsOctave (t);
}

// A run in a room (sox reverb), a take of the note-kind bench as it was drawn: its last note,
// sung a minor third over the note before, starts over that note's tail reading seven times its
// period, joined to the rest of the note at its own pitch.
TEST (NoteTakes, ARunNoteStartingOverATailIsNotReadSevenTimesItsPeriod)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const ReverbTake t { 44100.0, 102018, 3.4102318750228733, 0.077122298497706646, 3.5646846431773156, 0.61930571980774407, 1.1676811287179589,
                         0.056780007414054132, 0.0055650651948526506, 0,
                         { { 68, 0.17017752803348699, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 127.37548929871991, 0.051053258410046091, 2 },
                           { 67, 0.19584889900946523, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
                           { 65, 0.18053760876175956, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
                           { 63, 0.19009964757029038, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 60, 0.18843318990865315, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
                           { 61, 0.18196589982367595, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
                           { 64, 0.18090777510298228, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 },
                           { 67, 0.19470392878394743, 0, 6.1250654535833746, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 4 } } };
    expectReverbTakeKeepsItsOctave (t);
}

// A note sung an octave over the one before it in a room (sox reverb), two takes of the note-kind
// bench as they were drawn: the path read the new note's first 0.15-0.3 s at the lower note's
// period, over its tail, and stepped up to the new note only then. The tail fills the odd partials
// there too far to count as holes of a note sung at the lifted pitch.
TEST (NoteTakes, TheOnsetOfANoteAnOctaveOverTheOneBeforeInARoomKeepsItsOctave)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const ReverbTake takes[] = {
        { 48000.0, 510005, 7.1223179481457919, 0.089702565018087627, 7.7364419582299888, 0.887081627175212, 1.0201562561094761,
          0.077909537723753614, 0.0024497778974473475, 0,
          { { 57, 0.84153371225111173, 2.0746288448572159, 4.7289080740883946, 0.15, 0.069501751610077919, 0, 0.02, 0, 30, 28.905556604731828, 0.084979994483292104, 2 },
            { 46, 0.77034098622389136, 35.374919902533293, 6.3580005969852209, 0.15, 0.04482686622766778, 0, 0.02, 0.060375745888799431, 13.710471789352596, 0, 0.08, 3 },
            { 58, 0.86637090565636754, 26.517380205914378, 6.3476540674455464, 0.15, 0.067849995144642891, 0, 0.02, 0, 30, 36.171576532069594, 0.081363533867988724, 4 } } },
        { 44100.0, 510024, 8.5003163842484355, 0.10542046794667839, 5.7145419071894139, 1.0489864822477104, 1.0200816553481855,
          0.085305617288686339, 0.010684890854638069, 0,
          { { 53, 0.4664158038329333, 21.692165965214372, 4.8373900600709021, 0.15, 0.077018633713014428, 0, 0.02, 0, 30, 140.45249236281961, 0.086214471103157844, 0 },
            { 65, 0.93284932200331228, 28.091382784768939, 6.3090146044269204, 0.15, 0.079522912013344466, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 53, 0.7351603605318815, 3.4069531783461571, 6.0232278653420508, 0.15, 0.03658250506967306, 0, 0.02, 0.054489017337560654, 21.531374086625874, 0, 0.08, 0 },
            { 65, 0.91365550311747934, 36.870751800015569, 5.306943581905216, 0.15, 0.03063452685717493, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 51, 0.46018003493081777, 28.696652101352811, 5.8796964758075774, 0.15, 0.079573311838321392, 0, 0.02, 0, 30, 0, 0.08, 0 } } },
    };
    for (const auto& t : takes)
    {
        SCOPED_TRACE (testing::Message() << "seed " << t.seed);
        expectReverbTakeKeepsItsOctave (t);
    }
}

// A room's tail after a phrase's last note starts no note of its own: the phrase's notes are
// found one each and nothing after them.
TEST (NoteTakes, TheTailARoomKeepsAfterAPhraseIsNoNote)
{
    for (const juce::int64 seed : { 3, 4 })
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        std::vector<NoteToSing> notes;
        for (const double midi : { 60.0, 62.0, 64.0, 62.0 })
        {
            notes.push_back ({ midi, 0.3, 15.0, 5.5, 0.1, 0.04 });
            notes.back().vowel = 3;
        }
        notes.back().seconds = 0.6;
        const auto style = voice (1.05, 0.8, seed, 0.8, -7.0);
        const auto sung = fixture::singTake (48000.0, notes, style);
        const auto found = notesIn (sung, 48000.0);
        const auto judged = fixture::judgeNotes (sung, found);
        for (size_t i = 0; i < judged.size(); ++i)
            EXPECT_TRUE (judged[i].right) << "note " << i;
        for (const auto& f : found)
            EXPECT_LT (f.start, sung.notes.back().end - 0.1) << "a note in the tail at " << f.start << " s";
    }
}


// Held notes through a phone band stay one note each: a wide vibrato whose trough drops a partial
// just under the band's edge (the reading at a multiple of the period jumped there at every
// swing, and the note was cut into its swings), and a breathy voice that loses its period for a
// tenth of a second or more while it sounds on.
TEST (NoteTakes, HeldNotesThroughAPhoneBandStayWhole)
{
    BRENVO_REQUIRE_TOOL ("sox");
    struct Case
    {
        const char* what;
        double first, second, cents, rate, formants, tilt, breathiness;
        int vowel, least; // `least` of the eight seeds' sung notes found right
    };
    const Case cases[] = { { "alto, wide vibrato", 64.0, 69.0, 76.0, 5.1, 1.15, 0.87, 0.0, 0, 15 },
                           { "tenor, breathy", 60.0, 62.0, 20.0, 5.5, 1.0, 0.7, 0.04, 1, 13 },
                           { "alto, breathy", 67.0, 65.0, 20.0, 5.5, 1.15, 0.8, 0.05, 2, 11 } };
    for (const auto& c : cases)
    {
        int right = 0;
        std::ostringstream wrong;
        for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6, 7, 8 })
        {
            std::vector<NoteToSing> notes { { c.first, 1.6, c.cents, c.rate, 0.0, 0.1 }, { c.second, 1.6, c.cents, c.rate, 0.0, 0.05 } };
            for (auto& n : notes)
                n.vowel = c.vowel;
            auto style = voice (c.formants, c.tilt, seed);
            style.breathiness = c.breathiness;
            const double rate = seed % 2 == 0 ? 48000.0 : 44100.0;
            auto sung = singThroughPhone (rate, notes, style);
            ASSERT_FALSE (sung.samples.empty());
            const auto found = notesIn (sung, rate);
            const auto judged = fixture::judgeNotes (sung, found);
            const auto counted = std::count_if (judged.begin(), judged.end(), [] (const fixture::Judged& j) { return j.right; });
            right += (int) counted;
            if (counted < (int) judged.size())
            {
                wrong << "\nseed " << seed << ":";
                for (const auto& n : found)
                    wrong << " " << n.start << "-" << n.end << " at " << n.sungPitch;
            }
        }
        EXPECT_GE (right, c.least) << c.what << ": " << right << " of 16 notes right; found" << wrong.str();
    }
}

// High notes sung anew through a phone band (sox sinc 2000), which leaves only their partials
// from the third or fourth up: their period repeats about as well at twice its length, and the
// notes are not read an octave down (the partials of the longer period that the sung one lacks
// are missing), nor, by a reading that goes too far, a twelfth or more up. At most one piece of
// a case's 36 notes lies 6 semitones or more off.
TEST (NoteTakes, HighNotesThroughAPhoneBandAreNotReadAnOctaveDown)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneCase cases[] = { { "soprano, a", { 76.0, 76.0, 74.0, 76.0, 75.0, 76.0 }, 1.15, 1.0, 0 },
                           { "soprano, o", { 75.0, 76.0, 76.0, 74.0, 76.0, 75.0 }, 1.15, 0.9, 3 },
                           { "mezzo, o", { 70.0, 72.0, 70.0, 71.0, 70.0, 72.0 }, 1.1, 0.8, 3 },
                           { "mezzo, a", { 70.0, 72.0, 70.0, 71.0, 70.0, 72.0 }, 1.1, 0.8, 0 },
                           { "mezzo, u", { 70.0, 72.0, 70.0, 71.0, 70.0, 72.0 }, 1.1, 0.8, 4 },
                           { "alto, o", { 67.0, 69.0, 67.0, 68.0, 67.0, 69.0 }, 1.1, 0.8, 3 },
                           { "alto, e", { 67.0, 69.0, 67.0, 68.0, 67.0, 69.0 }, 1.1, 0.8, 1 } };
    for (const auto& c : cases)
    {
        int off = 0;
        std::ostringstream pieces;
        for (const juce::int64 seed : { 1, 2, 3, 4, 5, 6 })
        {
            auto notes = sungAnew (c.pitches, 0.3, 0.05, 20.0, c.vowel);
            auto style = voice (c.formants, c.tilt, seed);
            style.jitterCents = 8.0;
            const double rate = seed % 2 == 0 ? 48000.0 : 44100.0;
            const auto sung = singThroughPhone (rate, notes, style);
            ASSERT_FALSE (sung.samples.empty());
            for (const auto& f : notesIn (sung, rate))
                for (const auto& s : sung.notes)
                    if (f.end > s.start + 0.03 && f.start < s.end - 0.03 && std::abs (f.sungPitch - s.midi) > 6.0)
                    {
                        ++off;
                        pieces << "\nseed " << seed << ": " << f.start << "-" << f.end << " at " << f.sungPitch << " inside " << s.midi;
                        break;
                    }
        }
        EXPECT_LE (off, 1) << c.what << ":" << pieces.str();
    }
}

// Soft notes through a phone band (sox sinc 2000) that stay one note each: for a few frames of a
// rough voice the period reads an octave down, and that moment is no note of its own cutting the
// one sung on in two.
TEST (NoteTakes, AMomentReadAnOctaveDownThroughAPhoneBandDoesNotCutTheNote)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "mezzo, o then u", 44100.0, 108024, 8.45280, 0.112340, 6.06185, 0.607958, 1.22454, 0.0324080, 0.0115584,
          { { 72.0, 1.02598, 15.1817, 5.88598, 0.355133, 0.05, 0.347063, 0.149686, 0.0, 30.0, 23.4550, 0.0542063, 3 },
            { 75.0, 0.866229, 7.68544, 6.31020, 0.263365, 0.05, 0.403762, 0.214901, 0.0, 30.0, 0.0, 0.08, 4 } } },
        { "tenor, e i u", 48000.0, 108007, 9.48245, 0.0889075, 7.34217, 0.993351, 1.09420, 0.0509052, 0.0108166,
          { { 57.0, 0.554680, 39.3319, 5.14272, 0.310795, 0.05, 0.457692, 0.205877, 0.0, 30.0, 0.0, 0.08, 1 },
            { 62.0, 0.779661, 26.4403, 5.14717, 0.203506, 0.05, 0.208556, 0.152818, 0.0, 30.0, 80.5022, 0.0709994, 2 },
            { 63.0, 1.32626, 5.38577, 6.18199, 0.277490, 0.05, 0.485100, 0.288183, 0.0, 30.0, 0.0, 0.08, 4 } } },
    };
    for (const auto& t : takes)
        expectPhoneTakeRight (t);
}

// A note sung again at one pitch after a break is a note of its own through a phone band also
// where its vowel sounds far weaker there than the one before: the level falls 25 dB or more
// into the break and climbs out of it, though not back to where it was.
TEST (NoteTakes, ANoteSungAnewSofterThroughAPhoneBandIsANoteOfItsOwn)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "alto, e e a", 48000.0, 105013, 5.67199, 0.0413863, 4.03892, 0.580432, 1.24279, 0.0345788, 0.00979975,
          { { 63.0, 0.465826, 14.1416, 5.39566, 0.0, 0.03, 0.0, 0.0207505, 0.0378195, 19.1022, 0.0, 0.08, 1 },
            { 63.0, 0.482222, 14.1416, 5.01408, 0.0, 0.03, 0.0, 0.0210739, 0.0534414, 24.5555, 95.5745, 0.100137, 1 },
            { 63.0, 0.408746, 14.1416, 5.72438, 0.0, 0.03, 0.0, 0.0249843, 0.0, 27.5418, -52.3876, 0.0480791, 0 } } },
        { "alto, o i o", 44100.0, 105028, 8.03494, 0.0805725, 4.81552, 0.539960, 1.14783, 0.0796211, 0.00705660,
          { { 68.0, 0.378395, 0.0, 5.76251, 0.0, 0.03, 0.0, 0.0287585, 0.0, 30.0, 103.245, 0.0731152, 3 },
            { 68.0, 0.448416, 0.0, 5.48223, 0.0, 0.03, 0.0, 0.0146804, 0.0403718, 29.5377, 0.0, 0.08, 2 },
            { 68.0, 0.377163, 0.0, 6.40636, 0.0, 0.03, 0.0, 0.0285796, 0.0, 17.6393, 0.0, 0.08, 3 } } },
    };
    for (const auto& t : takes)
        expectPhoneTakeRight (t);
}

// Notes through a phone band (sox sinc 2000) read an octave down over a note or part of one,
// where the voice's breath fills half the holes an octave-low reading leaves between the heard
// partials: the note beside it, joined at the octave, says which reading is sung.
TEST (NoteTakes, ANoteReadAnOctaveDownThroughAPhoneBandBesideANeighbourAtItsOctaveIsReadThere)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "trill, u", 44100.0, 104020, 4.38419, 0.0764854, 5.66837, 0.942953, 1.20679, 0.0617019, 0.0102378,
          { { 66.0, 0.995289, 26.8306, 5.5, 0.2, 0.0377365, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 67.0, 0.133505, 0.0, 5.5, 0.0, 0.0377365, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 66.0, 0.131495, 0.0, 5.5, 0.0, 0.0377365, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 68.0, 0.517685, 26.8306, 5.5, 0.2, 0.0377365, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 } } },
        { "run, u then a", 48000.0, 103005, 8.82877, 0.0916145, 6.9342, 0.966875, 1.02386, 0.0344173, 0.00287995,
          { { 64.0, 0.194451, 5.37155, 6.16129, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 91.3723, 0.0583352, 4 },
            { 65.0, 0.228457, 5.37155, 6.16129, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 67.0, 0.233922, 5.37155, 6.16129, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 64.0, 0.228321, 5.37155, 6.16129, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 0 } } },
    };
    for (const auto& t : takes)
        expectPhoneTakeRight (t);
}

// A low note through a phone band (sox sinc 2000) read an octave down at its start, so low that
// none of its first 24 partials lie in the band: the partials that do still tell the octave.
TEST (NoteTakes, ALowNoteReadFarDownThroughAPhoneBandIsReadAtItsPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "baritone run, u then i", 48000.0, 102021, 9.06962, 0.104682, 3.7064, 0.870016, 1.03864, 0.061683, 0.00359198,
          { { 49.0, 0.127397, 0.0, 5.00549, 0.0, 0.041735, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 50.0, 0.132975, 0.0, 5.00549, 0.0, 0.041735, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 53.0, 0.126234, 0.0, 5.00549, 0.0, 0.041735, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 } } },
    };
    for (const auto& t : takes)
        expectPhoneTakeRight (t);
}

// Notes sung again and again at one pitch through a phone band (sox sinc 2000): a rough moment of
// one reads an octave down, with a few unvoiced frames either side of it, and is still that note
// read at a multiple of its period, not a note of its own.
TEST (NoteTakes, AMomentReadFarDownBetweenUnvoicedFramesThroughAPhoneBandIsTheNoteSungOn)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "baritone, a then o", 48000.0, 105029, 8.37561, 0.0645968, 6.94039, 1.01963, 1.10649, 0.0803902, 0.0074128,
          { { 64.0, 0.215066, 20.2833, 6.12196, 0.0, 0.03, 0.0, 0.0194101, 0.0364052, 22.3212, 0.0, 0.08, 0 },
            { 64.0, 0.215442, 20.2833, 5.65735, 0.0, 0.03, 0.0, 0.0127515, 0.0471481, 39.1015, 0.0, 0.08, 0 },
            { 64.0, 0.172595, 20.2833, 5.82342, 0.0, 0.03, 0.0, 0.0147376, 0.0381669, 39.6368, 0.0, 0.08, 0 },
            { 64.0, 0.482654, 20.2833, 5.54866, 0.0, 0.03, 0.0, 0.0203862, 0.0535836, 26.3456, -47.6453, 0.0351899, 0 },
            { 64.3202, 0.396827, 20.2833, 5.73786, 0.0, 0.03, 0.0, 0.0140172, 0.0544081, 18.5084, 0.0, 0.08, 3 },
            { 64.3202, 0.255975, 20.2833, 5.70446, 0.0, 0.03, 0.0971302, 0.0144826, 0.0, 30.0, 0.0, 0.08, 3 },
            { 64.3202, 0.409018, 20.2833, 6.20363, 0.0, 0.03, 0.0, 0.0187251, 0.0, 21.7613, -46.0581, 0.0656274, 3 } } },
    };
    for (const auto& t : takes)
        expectPhoneTakeRight (t);
}

// Short notes sung apart through a phone band (sox sinc 2000): one read at six times its period
// is lifted a twelfth by the partials the band holds and then lies an octave under the note
// before it, which alone says that it lies an octave under its own note too.
TEST (NoteTakes, AShortNoteReadFarDownThroughAPhoneBandIsLiftedAllTheWayToItsPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "tenor staccato", 48000.0, 106025, 9.739175868, 0.09706582, 7.46729239, 1.051843856, 1.184143013, 0.073701689, 0.00745647,
          { { 72.0, 0.12040912, 0.0, 5.5, 0.0, 0.03, 0.126565954, 0.013165654, 0.0, 30.0, 0.0, 0.08, 4 },
            { 72.0, 0.221612141, 0.0, 5.5, 0.0, 0.03, 0.130058565, 0.012089637, 0.0, 30.0, 67.940791692, 0.066483642, 2 },
            { 73.0, 0.165612312, 0.0, 5.5, 0.0, 0.03, 0.131050458, 0.005553203, 0.0, 30.0, 142.954305871, 0.032823814, 4 },
            { 75.0, 0.223016389, 0.0, 5.5, 0.0, 0.03, 0.061551547, 0.018384795, 0.0, 30.0, 0.0, 0.08, 3 },
            { 73.0, 0.188511555, 0.0, 5.5, 0.0, 0.03, 0.182782857, 0.008508618, 0.0, 30.0, -43.66291824, 0.052746944, 0 },
            { 73.0, 0.15558972, 0.0, 5.5, 0.0, 0.03, 0.150191404, 0.016411863, 0.0, 30.0, 122.322626351, 0.046676916, 4 },
            { 73.0, 0.172653028, 0.0, 5.5, 0.0, 0.03, 0.198941403, 0.014590969, 0.0, 30.0, 101.370859332, 0.051795908, 3 },
            { 68.0, 0.165061098, 0.0, 5.5, 0.0, 0.03, 0.163696383, 0.017247417, 0.0, 30.0, 0.0, 0.08, 1 },
            { 68.0, 0.131917306, 0.0, 5.5, 0.0, 0.03, 0.168374309, 0.01400959, 0.0, 30.0, 101.79607783, 0.039575192, 1 },
            { 68.0, 0.20134485, 0.0, 5.5, 0.0, 0.03, 0.113740863, 0.016821374, 0.0, 30.0, 53.947157883, 0.060403455, 0 },
            { 67.0, 0.180988931, 0.0, 5.5, 0.0, 0.03, 0.070166189, 0.005927634, 0.0, 30.0, 0.0, 0.08, 1 },
            { 66.0, 0.160713806, 0.0, 5.5, 0.0, 0.03, 0.178416231, 0.008984534, 0.0, 30.0, -59.052263258, 0.045911908, 0 } } },
    };
    for (const auto& t : takes)
        expectPhoneTakeRight (t);
}

// Through a phone band (sox sinc 2000) a voice may repeat better at twice or four times its period
// than at its own: a short note alone between stops, with no neighbour to join, or a piece of a
// note sung anew after a break, is read that far down unless its frames' repeating at the sung
// period almost as well says otherwise.
TEST (NoteTakes, ANoteReadOctavesDownThroughAPhoneBandWhoseFramesRepeatAtItsPitchIsReadThere)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake alone[] = {
        { "alto staccato", 44100.0, 106012, 5.72033734, 0.0713899863, 7.61889249, 0.59138293, 1.10482474, 0.0794184616, 0.00545775127,
          { { 70.0, 0.100885171, 0.0, 5.5, 0.0, 0.03, 0.13223526, 0.0179899938, 0.0, 30.0, 0.0, 0.08, 2 },
            { 70.0, 0.103118544, 0.0, 5.5, 0.0, 0.03, 0.185255206, 0.0133712691, 0.0, 30.0, 0.0, 0.08, 4 },
            { 70.0, 0.217253113, 0.0, 5.5, 0.0, 0.03, 0.11870399, 0.0141129233, 0.0, 30.0, 143.369278, 0.0450025511, 0 } } },
    };
    for (const auto& t : alone)
        expectPhoneTakeRight (t);
    // The note after the break may still be cut where it was read low, but no piece of it lies
    // octaves off.
    const PhoneTake anew[] = {
        { "alto, notes sung anew after breaks", 44100.0, 105022, 5.30221347, 0.0916611471, 7.73409456, 1.08824403, 1.14758006, 0.0960471833, 0.0104072397,
          { { 72.0, 0.451489647, 0.0, 5.50953054, 0.0, 0.03, 0.0, 0.0267822057, 0.0612876128, 13.2861265, 104.628337, 0.0606307502, 3 },
            { 70.0, 0.3885562, 0.0, 6.08751796, 0.0, 0.03, 0.0, 0.0181498422, 0.0539727365, 16.8437845, 31.0833727, 0.0679075502, 3 },
            { 70.0, 0.305907883, 0.0, 6.03615563, 0.0, 0.03, 0.148775413, 0.017755107, 0.0, 30.0, 68.8777915, 0.091772365, 3 } } },
    };
    for (const auto& t : anew)
        expectNoOctaveOffPiece (t);
}

// Through a phone band (sox sinc 2000) a plain voice may repeat better for a moment at two, three
// or four times its period than at its own, and a piece of a note, between frames of it read
// right, is read that far down: inside a held note, inside a note between notes an octave under
// it, and two pieces side by side, an octave and a twelfth down.
TEST (NoteTakes, APieceReadOctavesDownInsideANoteThroughAPhoneBandIsReadAtTheNote)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "baritone, o, a piece a twelfth down", 48000.0, 308029, 9.99156339, 0.080465025, 5.95413634, 0.942414775, 1.03217433, 0.0867968155, 0.00718089374,
          { { 50.0, 1.06440406, 22.4164694, 5.88351717, 0.298369912, 0.05, 0.400957427, 0.215368765, 0.0, 30.0, 0.0, 0.08, 3 },
            { 55.0, 0.935709011, 1.17863472, 5.90639317, 0.273101674, 0.05, 0.248459565, 0.159551762, 0.0, 30.0, 0.0, 0.08, 3 },
            { 57.0, 0.737936886, 8.39850008, 5.50387885, 0.353064886, 0.05, 0.389599326, 0.106503137, 0.0, 30.0, -73.5310025, 0.0741709326, 3 },
            { 59.0, 1.2993418, 8.53271636, 5.41765304, 0.369865402, 0.05, 0.239272327, 0.178818457, 0.0, 30.0, 0.0, 0.08, 0 } } },
        { "bass leaps, a piece an octave down", 44100.0, 310034, 4.07371178, 0.0679643317, 6.65749136, 0.894170127, 0.968390571, 0.0326819383, 0.00417581288,
          { { 49.0, 0.903059237, 5.97094202, 5.13201589, 0.15, 0.0522803722, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 61.0, 0.361233367, 29.4044253, 5.58805493, 0.15, 0.0396337674, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 49.0, 0.755071602, 3.65131556, 6.3163135, 0.15, 0.074679169, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 0 },
            { 62.0, 0.319924372, 4.88361784, 4.88694399, 0.15, 0.0416098241, 0.0, 0.02, 0.0441343465, 14.2280215, 0.0, 0.08, 0 },
            { 45.0, 0.729867677, 24.5705148, 4.68501019, 0.15, 0.0499594285, 0.0, 0.02, 0.0537212299, 21.6166739, 0.0, 0.08, 3 } } },
        { "baritone trill, o, pieces an octave and a twelfth down", 44100.0, 304022, 9.86081033, 0.112718055, 5.549871, 0.780741879, 0.96769261, 0.0510718957, 0.00607757333,
          { { 55.0, 0.903529566, 15.3177804, 5.5, 0.2, 0.0223397162, 0.0, 0.02, 0.0, 30.0, 55.5021911, 0.0348760127, 3 },
            { 54.0, 0.129695042, 0.0, 5.5, 0.0, 0.0223397162, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 55.0, 0.133669007, 0.0, 5.5, 0.0, 0.0223397162, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 57.0, 0.584765682, 15.3177804, 5.5, 0.2, 0.0223397162, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 } } },
    };
    for (const auto& t : takes)
        expectNoOctaveOffPiece (t);
}

// Through a phone band (sox sinc 2000) a note may be read at a third or a quarter of its period,
// so high that under three of its partials lie in the band; the notes around it and the partials
// of its own reading in the band say where it is sung. A trill's notes read so high in turn are
// no neighbours for each other, and neither is ever read higher than any voice the analysis
// hears.
TEST (NoteTakes, ANoteReadFarUpThroughAPhoneBandIsReadAtItsPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "tenor, a run around held notes", 48000.0, 103001, 9.90216396, 0.091180401, 6.46232778, 1.06284886, 1.00882741, 0.0949280158, 0.00447589224,
          { { 61.0, 0.166355159, 8.76700626, 5.27091918, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 64.0, 0.159080478, 8.76700626, 5.27091918, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 62.0, 2.14281118, 76.6097417, 3.8561513, 0.172643666, 0.0341765432, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 65.0, 0.245371913, 11.9256788, 5.28501693, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 66.0, 0.243973302, 11.9256788, 5.28501693, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 67.0, 1.03017467, 42.1103968, 5.184968, 0.269799271, 0.0447286018, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 } } },
        { "bass leaps", 48000.0, 110023, 8.2257707, 0.114288805, 4.19077908, 0.719315899, 0.980948573, 0.048040656, 0.00532063909,
          { { 61.0, 0.871193587, 6.02414482, 4.98804328, 0.15, 0.0452984781, 0.0, 0.02, 0.0, 30.0, 34.6023175, 0.11683066, 2 },
            { 49.0, 0.912049257, 9.66241199, 5.027593, 0.15, 0.0407033519, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 61.0, 0.682766655, 24.8816099, 6.28815389, 0.15, 0.0671585057, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 46.0, 0.87076618, 37.1914415, 5.93678348, 0.15, 0.049569991, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 } } },
        { "alto trill, u", 48000.0, 304025, 7.41571835, 0.0740717494, 3.85568777, 0.710797603, 0.99808795, 0.0708645106, 0.00332320623,
          { { 64.0, 0.665881752, 21.5753012, 5.5, 0.2, 0.0451615952, 0.0, 0.02, 0.0, 30.0, -74.3195928, 0.112176856, 4 },
            { 66.0, 0.207565388, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 64.0, 0.193205275, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 66.0, 0.197484875, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 64.0, 0.209223965, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 66.0, 0.196232214, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 64.0, 0.203875213, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 66.0, 0.206641843, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 64.0, 0.206660075, 0.0, 5.5, 0.0, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 62.0, 0.774341284, 21.5753012, 5.5, 0.2, 0.0451615952, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 } } },
    };
    for (const auto& t : takes)
        expectNoOctaveOffPiece (t);
}

// A low voice through a phone band (sox sinc 2000) keeps its period for only a few frames now and
// then; a piece of a held note whose middle holds none of them is still sung at what was heard of
// it, never at a pitch of nothing.
TEST (NoteTakes, APieceOfALowNoteThroughAPhoneBandIsNeverANoteAtNoPitch)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "bass, a held C3 with a wide vibrato", 48000.0, 301017, 5.53339259, 0.0452879661, 3.43412886, 0.869213276, 0.954628155, 0.0325888102, 0.0116230868,
          { { 48.0, 3.56089558, 89.2690199, 5.83442462, 0.237977132, 0.0588959499, 0.0, 0.02, 0.0, 30.0, 21.3444017, 0.119970892, 1 } } },
        { "bass, a held G2 with a wide vibrato", 44100.0, 301008, 8.15526427, 0.057962323, 3.54144877, 0.841958063, 0.966677034, 0.0543547489, 0.00813747929,
          { { 43.0, 2.11433623, 83.3043166, 5.80519686, 0.0, 0.0706238429, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 1 } } },
    };
    for (const auto& t : takes)
        expectNoOctaveOffPiece (t);
}

// Through a phone band (sox sinc 2000) the band's envelope of a weak voice may stand out at two
// multiples of its period and not at the period itself (twice and five times it, three and four
// times): a moment of a held note, a run's note or a breathy one is then never read at one of
// those multiples, an octave or more down.
TEST (NoteTakes, AWeakNoteThroughAPhoneBandIsNotReadAtAMultipleOfItsPeriod)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "soft, a held note at twelfths", 44100.0, 108014, 7.00233679, 0.107803114, 7.41619163, 0.502181518, 1.0669755, 0.0751678506, 0.00969312989,
          { { 52.0, 1.03535786, 3.32680248, 6.10652419, 0.268164053, 0.05, 0.224010254, 0.222251445, 0.0, 30.0, 0.0, 0.08, 1 },
            { 57.0, 0.654105572, 11.8473671, 5.12141808, 0.233445231, 0.05, 0.245906247, 0.23425873, 0.0, 30.0, 0.0, 0.08, 4 },
            { 58.0, 1.22658514, 15.1765609, 5.93274981, 0.280183081, 0.05, 0.304428639, 0.186669079, 0.0, 30.0, 106.083862, 0.0440801822, 0 },
            { 55.0, 0.624787749, 6.18674226, 6.48227459, 0.303407282, 0.05, 0.28588113, 0.117926597, 0.0, 30.0, 105.605129, 0.0702989735, 0 } },
          0.0698107719 },
        { "breathy, a held note at octaves", 48000.0, 109023, 5.66750419, 0.105152141, 6.55523648, 0.702300433, 1.12882375, 0.0845662689, 0.0225749529,
          { { 57.0, 0.989016434, 30.7156112, 5.02727499, 0.2, 0.0649697388, 0.0, 0.02, 0.0, 30.0, 68.9231835, 0.0324147658, 0 },
            { 59.0, 0.30761467, 33.7666486, 5.65518585, 0.2, 0.0684394049, 0.473662556, 0.02, 0.0, 30.0, 0.0, 0.08, 0 } },
          0.0670697377 },
        { "a run, a note at octaves", 44100.0, 302004, 5.90843011, 0.115271603, 6.78086936, 1.05790497, 1.13309274, 0.0969842188, 0.00405356768,
          { { 61.0, 0.280569408, 6.74016969, 5.83972842, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 1 },
            { 62.0, 0.278138549, 6.74016969, 5.83972842, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 64.0, 0.248724195, 6.74016969, 5.83972842, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 66.0, 0.266737871, 6.74016969, 5.83972842, 0.0, 0.008, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 } },
          0.057333921 },
        { "a run, a note at twelfths", 48000.0, 302007, 3.96797044, 0.108757696, 4.63344159, 0.821684764, 1.18943554, 0.0469559755, 0.00605594532,
          { { 71.0, 0.181005287, 6.13422896, 5.64060184, 0.0, 0.0680542664, 0.0, 0.02, 0.0, 30.0, 75.8170243, 0.054301586, 1 },
            { 68.0, 0.175600388, 6.13422896, 5.64060184, 0.0, 0.0680542664, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 65.0, 0.19142752, 6.13422896, 5.64060184, 0.0, 0.0680542664, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 62.0, 0.200981893, 6.13422896, 5.64060184, 0.0, 0.0680542664, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 59.0, 0.184826808, 6.13422896, 5.64060184, 0.0, 0.0680542664, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 } },
          0.0787060123 },
    };
    for (const auto& t : takes)
        expectNoOctaveOffPiece (t);
}

// Through a phone band (sox sinc 2000) a note's pitch is often lost between its vibrato's swings,
// and a short piece left alone between pieces of the same note (or beside the run's note before)
// may show the partials of a third of its period missing or repeat at half of it, where breath
// fills the partials unevenly over its few frames: it is still read at the note, as the line it
// belongs to is.
TEST (NoteTakes, APieceOfANoteThroughAPhoneBandIsReadWithTheLineAroundIt)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "a held note with a wide vibrato", 48000.0, 503013, 9.05574144, 0.108173563, 7.36178911, 1.0867978, 1.08035618, 0.0721246616, 0.0100246384,
          { { 63.0, 0.220082036, 10.2831123, 5.15713624, 0, 0.008, 0, 0.02, 0, 30, -52.8896878, 0.0451472608, 0 },
            { 62.0, 0.240190501, 10.2831123, 5.15713624, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 63.0, 1.24343363, 94.7749099, 7.73807454, 0.251721746, 0.0357998172, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 60.0, 0.184007288, 11.4995228, 5.70837355, 0, 0.008, 0, 0.02, 0, 30, 0, 0.08, 2 } },
          0.0423927347 },
        { "breathy, a held note", 44100.0, 509004, 7.64493577, 0.0928039671, 4.89905618, 1.07576018, 1.18114635, 0.0528617016, 0.0246868542,
          { { 69.0, 0.945918565, 5.48334758, 5.30580893, 0.2, 0.0691108505, 0, 0.02, 0, 30, 58.8718445, 0.0475899593, 4 },
            { 67.0, 1.07311216, 4.92124385, 6.21402605, 0.2, 0.0527477648, 0.434476415, 0.02, 0, 30, 0, 0.08, 1 },
            { 71.0, 0.554030661, 28.6317212, 6.31497439, 0.2, 0.0589868085, 0, 0.02, 0, 30, 0, 0.08, 1 } },
          0.12828605 },
        { "a run's fourth note", 48000.0, 502033, 7.75957508, 0.0885855659, 3.02673217, 0.829192911, 0.994605817, 0.057110005, 0.0103197047,
          { { 57.0, 0.202734137, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 59.0, 0.198448339, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 60.0, 0.212774831, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 62.0, 0.216864396, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 59.0, 0.216991433, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 58.0, 0.224307415, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 61.0, 0.231891295, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 0 },
            { 58.0, 0.230920842, 0, 6.28898498, 0, 0.0722932941, 0, 0.02, 0, 30, 0, 0.08, 2 } },
          0.0613796677 },
        { "a held note read at half its period", 44100.0, 603024, 5.36064017, 0.0826017298, 3.8466653, 0.860059658, 1.04035998, 0.0557253085, 0.00521342338,
          { { 64.0, 1.91861715, 83.7912305, 6.8800597, 0, 0.0499071206, 0, 0.02, 0, 30, 0, 0.08, 2 },
            { 66.0, 0.251865013, 0, 6.14233964, 0, 0.0540584476, 0, 0.02, 0, 30, 0, 0.08, 2 },
            { 65.0, 0.26427105, 0, 6.14233964, 0, 0.0540584476, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 64.0, 0.23230883, 0, 6.14233964, 0, 0.0540584476, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 66.0, 2.44870963, 63.6694574, 4.14318064, 0, 0.0458212482, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 67.0, 0.279404845, 0, 6.26261836, 0, 0.0336959077, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 64.0, 0.259339008, 0, 6.26261836, 0, 0.0336959077, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 67.0, 0.232472836, 0, 6.26261836, 0, 0.0336959077, 0, 0.02, 0, 30, 0, 0.08, 4 },
            { 69.0, 0.239184543, 0, 6.26261836, 0, 0.0336959077, 0, 0.02, 0, 30, 0, 0.08, 1 },
            { 66.0, 1.56024265, 99.265056, 4.15419554, 0, 0.0613185258, 0, 0.02, 0, 30, 0, 0.08, 1 } } },
    };
    for (const auto& t : takes)
        expectNoOctaveOffPiece (t);
}

// Through a phone band (sox sinc 2000) a moment of a note may repeat best at five times its period
// (after four times, in a soft note): the inner note of a trill, a soft note after a leap down.
// Such a piece between frames of the note on both sides is read at the note.
TEST (NoteTakes, APieceAtFiveTimesItsPeriodInsideANoteThroughAPhoneBandIsReadAtTheNote)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "a trill's upper note", 48000.0, 504029, 3.35606991, 0.112829188, 5.59258278, 0.874453647, 1.14474216, 0.0562056725, 0.00738796331,
          { { 64.0, 0.739698187, 28.3740638, 5.5, 0.2, 0.0229269544, 0, 0.02, 0, 30, 112.758876, 0.0811116572, 3 },
            { 66.0, 0.194736145, 0, 5.5, 0, 0.0229269544, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 67.0, 0.193473808, 0, 5.5, 0, 0.0229269544, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 66.0, 0.186833364, 0, 5.5, 0, 0.0229269544, 0, 0.02, 0, 30, 0, 0.08, 3 },
            { 64.0, 0.727210429, 28.3740638, 5.5, 0.2, 0.0229269544, 0, 0.02, 0, 30, 0, 0.08, 3 } } },
        { "soft, a note after a leap down", 48000.0, 608015, 7.36818637, 0.115504184, 6.94344894, 0.638548096, 1.0288316, 0.0669776394, 0.0092692431,
          { { 66.0, 1.28442522, 15.476058, 6.33115821, 0.326048121, 0.05, 0.318800105, 0.19403832, 0, 30, 67.8504056, 0.0792919111, 1 },
            { 62.0, 1.17887991, 11.633617, 5.09681738, 0.284268251, 0.05, 0.267621682, 0.181536589, 0, 30, 67.4373535, 0.0953718686, 3 } } },
    };
    for (const auto& t : takes)
        expectNoOctaveOffPiece (t);
}

// Through a phone band (sox sinc 2000) a voice with few partials repeats at every multiple of its
// period about as well as at the period, and the path may read a note at two of them in turn: the
// held end of a trill at four and then three times its period, a short note of a phrase at three,
// two and three times. Both are read at the note.
TEST (NoteTakes, ANoteReadAtTwoMultiplesOfItsPeriodInTurnThroughAPhoneBandIsReadAtTheNote)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const PhoneTake takes[] = {
        { "soprano trill, o", 44100.0, 304010, 4.0643019, 0.106075044, 5.28673179, 0.76059674, 1.23031039, 0.0556749557, 0.00246609076,
          { { 73.0, 0.793976933, 2.81176786, 5.5, 0.2, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 138.580696, 0.104871548, 3 },
            { 72.0, 0.120014794, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 73.0, 0.115926975, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 72.0, 0.113890189, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 73.0, 0.121988997, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 72.0, 0.115471603, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 73.0, 0.1184896, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 72.0, 0.122096045, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 73.0, 0.122035974, 0.0, 5.5, 0.0, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 },
            { 75.0, 0.988391025, 2.81176786, 5.5, 0.2, 0.0278373218, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 3 } } },
        { "tenor phrase, a short note", 48000.0, 303039, 5.16115114, 0.0816622228, 7.73444578, 0.813163284, 0.952231415, 0.0760330023, 0.00473463311,
          { { 59.0, 0.227145083, 10.4226056, 5.85999382, 0.0, 0.0324105858, 0.0, 0.02, 0.0, 30.0, 63.3428971, 0.0681435249, 1 },
            { 57.0, 0.235519734, 10.4226056, 5.85999382, 0.0, 0.0324105858, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 1 },
            { 56.0, 0.212662156, 10.4226056, 5.85999382, 0.0, 0.0324105858, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 1 },
            { 54.0, 1.36062049, 88.8284503, 4.6028001, 0.0, 0.0650837759, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 1 },
            { 56.0, 0.246193983, 6.62756281, 5.95893251, 0.0, 0.0322833052, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 2 },
            { 59.0, 0.221850696, 6.62756281, 5.95893251, 0.0, 0.0322833052, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 56.0, 1.23159835, 90.9388317, 5.33025312, 0.0, 0.0325282525, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 4 },
            { 58.0, 0.172411041, 11.2814326, 6.19571041, 0.0, 0.0443416743, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 0 },
            { 57.0, 0.168819076, 11.2814326, 6.19571041, 0.0, 0.0443416743, 0.0, 0.02, 0.0, 30.0, 0.0, 0.08, 0 } } },
    };
    for (const auto& t : takes)
        expectNoOctaveOffPiece (t);
}
