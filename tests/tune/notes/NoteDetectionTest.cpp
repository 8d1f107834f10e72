// Note detection on built pitch tracks.

#include "tune/notes/NoteDetection.h"

#include "tune/notes/NoteMatch.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brenvo::notes;

namespace
{
constexpr double hop = 0.005805, t0 = 1.0;

// A track from a raw pitch vector; the smoothed contour as the analysis makes it, or given.
PitchTrack track (const std::vector<float>& pitch, const std::vector<float>* smooth = nullptr)
{
    PitchTrack t;
    t.startTime = t0;
    t.hop = hop;
    t.pitch = pitch;
    t.smoothPitch = smooth != nullptr ? *smooth : smoothContour (pitch, hop);
    t.level.assign (pitch.size(), 1.0f);
    return t;
}

// Frame edges of the notes, as [first, end) frames, of a track of `count` frames (whose notes
// end no later than its last frame).
std::vector<std::pair<int, int>> frames (const std::vector<EditNote>& notes, int count)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& n : notes)
    {
        const int end = n.end >= t0 + (count - 1) * hop - 1e-9 ? count : (int) std::lround ((n.end - t0) / hop + 0.5);
        out.emplace_back (n.start <= t0 ? 0 : (int) std::lround ((n.start - t0) / hop + 0.5), end);
    }
    return out;
}

// Legato: `a` for `framesA` frames, then `b`, with a vibrato of `cents` at 5.5 Hz on both.
std::vector<float> legato (float a, float b, int framesA, int framesB, double cents, double rampFrames = 0.0)
{
    std::vector<float> p;
    for (int k = 0; k < framesA + framesB; ++k)
    {
        double x = rampFrames > 0.0 ? juce::jlimit (0.0, 1.0, (k - framesA + 0.5 * rampFrames) / rampFrames) : (k >= framesA ? 1.0 : 0.0);
        x = x * x * (3.0 - 2.0 * x);
        p.push_back ((float) (a + (b - a) * x + cents * 0.01 * std::sin (6.283185307 * 5.5 * k * hop)));
    }
    return p;
}

// A note of a legato phrase: its glide into the next centred on their edge, its vibrato's
// depth crossing over to the next's as its pitch does.
struct PhraseNote
{
    double midi, seconds, glide = 0.05, cents = 25.0;
};

// A legato phrase as a pitch track: one vibrato at `rate` from `phase` running on through it,
// a little measuring noise, 10 unvoiced frames either side. Its notes are listed in `sung`,
// times as the track's.
std::vector<float> phrase (const std::vector<PhraseNote>& notes, double rate, double phase, fixture::Sung& sung)
{
    const double begin = t0 + 10 * hop;
    double end = begin;
    sung.notes.clear();
    for (const auto& n : notes)
    {
        sung.notes.push_back ({ end, end + n.seconds, n.midi, false });
        end += n.seconds;
    }
    juce::Random random (7);
    std::vector<float> p;
    for (double time = t0; time < end + 10 * hop; time += hop)
    {
        if (time < begin || time >= end)
        {
            p.push_back (0.0f);
            continue;
        }
        double m = notes.front().midi, cents = notes.front().cents;
        for (size_t i = 1; i < notes.size(); ++i)
        {
            const auto across = [&] (double width)
            {
                const double x = juce::jlimit (0.0, 1.0, (time - sung.notes[i].start) / width + 0.5);
                return x * x * (3.0 - 2.0 * x);
            };
            m += (notes[i].midi - notes[i - 1].midi) * across (notes[i - 1].glide);
            cents += (notes[i].cents - notes[i - 1].cents) * across (std::max (0.05, notes[i - 1].glide));
        }
        p.push_back ((float) (m + 0.01 * cents * std::sin (6.283185307 * rate * (time - begin) + phase) + 0.02 * (random.nextFloat() - 0.5)));
    }
    return p;
}

// A fast legato run: `seconds` a note, 50 ms glides, a vibrato of +-25 ct.
std::vector<float> fastRun (const std::vector<double>& midi, double seconds, double rate, double phase, fixture::Sung& sung)
{
    std::vector<PhraseNote> notes;
    for (double m : midi)
        notes.push_back ({ m, seconds });
    return phrase (notes, rate, phase, sung);
}
} // namespace

TEST (NoteDetection, SteadyNoteCoversItsFramesHalfAHopEitherSide)
{
    std::vector<float> p (130, 0.0f);
    std::fill (p.begin() + 10, p.begin() + 110, 60.3f);
    const auto notes = detectNotes (track (p));
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_NEAR (notes[0].start, t0 + 10 * hop - hop / 2, 1e-12);
    EXPECT_NEAR (notes[0].end, t0 + 109 * hop + hop / 2, 1e-12);
    EXPECT_EQ (notes[0].sungPitch, 60.3f);
    EXPECT_EQ (notes[0].targetPitch, 60.3f);
    EXPECT_FALSE (notes[0].isEdited());
    EXPECT_EQ (notes[0].transition, 0.04f);
    EXPECT_TRUE (detectNotes (PitchTrack {}).empty());
    EXPECT_TRUE (detectNotes (track (std::vector<float> (50, 0.0f))).empty());
}

// Legato steps of any size, plain and with vibrato, instant or over 20 ms: one boundary, within
// 20 ms of where the raw pitch crosses the midpoint of the two notes, and no further note.
TEST (NoteDetection, LegatoStepOfAnySizeSplitsOnceAtTheRawCrossing)
{
    for (float step : { 1.0f, 2.0f, 3.0f, 5.0f, 7.0f, 12.0f, -2.0f, -7.0f, -12.0f })
        for (double cents : { 0.0, 30.0 })
            for (double ramp : { 0.0, 3.5 })
            {
                SCOPED_TRACE (testing::Message() << "step " << step << ", vibrato " << cents << " ct, ramp " << ramp);
                const int framesA = 100, framesB = 100;
                const auto p = legato (60.0f, 60.0f + step, framesA, framesB, cents, ramp);
                const auto notes = detectNotes (track (p));
                ASSERT_EQ (notes.size(), 2u);
                const double boundary = notes[1].start;
                EXPECT_NEAR (notes[0].end, boundary, 1e-9) << "the notes touch";
                // The crossing lies between frame framesA - 1 and framesA (instant) or at the
                // ramp's centre, i.e. at the time of frame framesA - 0.5.
                const double crossing = t0 + (framesA - 0.5) * hop;
                EXPECT_NEAR (boundary, crossing, 0.020);
                EXPECT_NEAR (notes[0].sungPitch, 60.0f, 0.35f);
                EXPECT_NEAR (notes[1].sungPitch, 60.0f + step, 0.35f);
            }
}

// Fast legato runs whose vibrato is as fast as their notes, so that it bends each note's level
// towards the next: at 0.2 s a note every note is found, at 0.15 s all but one of a run at
// most, and no note found covers two sung pitches.
TEST (NoteDetection, FastRunsFindEveryNoteWithAVibratoAsFastAsTheNotes)
{
    int found = 0, sungNotes = 0;
    for (const auto& melody : fixture::runMelodies())
        for (double seconds : { 0.2, 0.15 })
            for (int way = 0; way < 4; ++way)
            {
                const double rate = 5.0 + 0.5 * (way % 3), phase = 1.5707963 * way;
                SCOPED_TRACE (testing::Message() << melody.name << ", " << seconds << " s a note, vibrato " << rate << " Hz from " << phase);
                fixture::Sung sung;
                const auto notes = detectNotes (track (fastRun (melody.midi, seconds, rate, phase, sung)));
                const auto m = fixture::matchNotes (sung, notes, 0.045);
                EXPECT_GE (m.once, m.sung - (seconds < 0.2 ? 1 : 0));
                EXPECT_EQ (m.spanning, 0);
                found += m.once;
                sungNotes += m.sung;
            }
    std::printf ("[ brenvo ] fast runs: %d of %d sung notes found\n", found, sungNotes);
}

// Trills between held notes: as fast as a slow vibrato's swings and as wide as a wide one's,
// with glides almost half as long as the notes, yet each note of the trill holds its pitch
// between them, so each is found as a note of its own.
TEST (NoteDetection, TrillNotesAreFoundEachOnce)
{
    struct Case { double seconds, glide, interval; };
    const Case cases[] = { { 0.13, 0.045, 1.0 }, { 0.13, 0.045, -2.0 }, { 0.12, 0.05, 1.0 }, { 0.14, 0.04, 2.0 }, { 0.15, 0.02, -1.0 }, { 0.2, 0.05, 2.0 } };
    for (const auto& c : cases)
        for (double phase : { 0.0, 2.0 })
        {
            SCOPED_TRACE (testing::Message() << c.seconds << " s a note, " << c.glide * 1000.0 << " ms glides, " << c.interval << " semitones, phase " << phase);
            std::vector<PhraseNote> notes { { 62.0, 0.7, c.glide, 20.0 } };
            for (int n = 0; n < 8; ++n)
                notes.push_back ({ n % 2 == 0 ? 62.0 + c.interval : 62.0, c.seconds, c.glide, 0.0 });
            notes.push_back ({ 62.0 + c.interval, 0.7, c.glide, 20.0 });
            fixture::Sung sung;
            const auto found = detectNotes (track (phrase (notes, 5.5, phase, sung)));
            const auto m = fixture::matchNotes (sung, found, 0.045);
            EXPECT_EQ (m.once, m.sung);
            EXPECT_EQ (m.spanning, 0);
            EXPECT_LE (m.worstPitch, 0.15);
        }
}

// A slide of 0.2 to 0.4 s between two held notes, short steps and long, up and down, with and
// without a wide vibrato that runs on through it: the two notes and no note between them.
TEST (NoteDetection, SlideBetweenTwoNotesIsNoNoteOfItsOwn)
{
    for (double step : { 2.0, 4.0, 7.0, -3.0, -6.0 })
        for (double glide : { 0.2, 0.3, 0.4 })
            for (double cents : { 0.0, 35.0 })
            {
                SCOPED_TRACE (testing::Message() << step << " semitones over " << glide << " s, vibrato " << cents << " ct");
                fixture::Sung sung;
                const auto found = detectNotes (track (phrase ({ { 60.0, 0.9, glide, cents }, { 60.0 + step, 0.9, glide, cents } }, 6.0, 1.0, sung)));
                const auto m = fixture::matchNotes (sung, found, 0.045);
                EXPECT_EQ (found.size(), 2u);
                EXPECT_EQ (m.once, 2);
            }
}

TEST (NoteDetection, InstantTwoSemitoneStepSplitsRightAfterTheLastOldFrame)
{
    const auto notes = detectNotes (track (legato (60.0f, 62.0f, 80, 80, 0.0)));
    ASSERT_EQ (frames (notes, 160), (std::vector<std::pair<int, int>> { { 0, 80 }, { 80, 160 } }));
}

TEST (NoteDetection, SplitRules)
{
    struct Case { const char* what; std::vector<float> smooth; std::vector<std::pair<int, int>> expected; };
    auto flat = [] (int n, float v) { return std::vector<float> ((size_t) n, v); };
    auto join = [] (std::initializer_list<std::vector<float>> parts)
    {
        std::vector<float> out;
        for (const auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    };
    std::vector<float> slide;
    for (int k = 0; k < 200; ++k)
        slide.push_back (60.0f + 0.005f * (float) k);
    std::vector<float> vibrato;
    for (int k = 0; k < 300; ++k)
        vibrato.push_back (60.0f + 0.5f * (float) std::sin (6.283185307 * 5.5 * k * hop));

    const Case cases[] = {
        { "wild first seven frames", join ({ { 60, 64, 56, 63, 57, 60, 60 }, flat (100, 60) }), { { 0, 107 } } },
        { "three deviating frames, then back", join ({ flat (50, 60), flat (3, 62), flat (50, 60) }), { { 0, 103 } } },
        { "four deviating frames split", join ({ flat (50, 60), flat (60, 62) }), { { 0, 50 }, { 50, 110 } } },
        { "a slide within 0.6 of the mean", slide, { { 0, 200 } } },
        { "short middle note joins the one before", join ({ flat (60, 60), flat (5, 64), flat (60, 67) }), { { 0, 65 }, { 65, 125 } } },
        { "short first note joins the one after", join ({ flat (5, 64), flat (100, 60) }), { { 0, 105 } } },
        // Alone between silences, a run shorter than any sung note (58 ms) is a hum or a click.
        { "short run alone goes", join ({ flat (5, 60), flat (15, 0), flat (60, 62) }), { { 20, 80 } } },
        { "run alone of 58 ms stays", join ({ flat (10, 60), flat (15, 0), flat (60, 62) }), { { 0, 10 }, { 25, 85 } } },
    };
    for (const auto& c : cases)
    {
        const auto notes = detectNotes (track (c.smooth, &c.smooth));
        EXPECT_EQ (frames (notes, (int) c.smooth.size()), c.expected) << c.what;
    }
    EXPECT_EQ (frames (detectNotes (track (vibrato)), 300), (std::vector<std::pair<int, int>> { { 0, 300 } })) << "vibrato of +-0.5";
}

// A take sung from its first sample to its last: the note stays inside the excerpt, which
// begins at frame 0 and lasts at least to the last frame.
TEST (NoteDetection, NoteEdgesStayInsideTheExcerpt)
{
    const std::vector<float> p (120, 62.0f);
    const auto notes = detectNotes (track (p, &p));
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].start, t0);
    EXPECT_EQ (notes[0].end, t0 + 119 * hop);
}

// A vibrato's centre, whatever part of a cycle the note's middle holds: short and long notes
// (the shortest holding one whole cycle in its middle three fifths), slow and fast vibratos,
// every starting phase, a little measuring noise.
TEST (NoteDetection, SungPitchIsTheCentreOfTheVibrato)
{
    struct Case { int frames; double rate, cents; };
    juce::Random random (3);
    for (const auto& c : { Case { 52, 5.5, 25.0 }, Case { 86, 5.5, 40.0 }, Case { 42, 7.0, 30.0 }, Case { 138, 4.5, 25.0 } })
        for (double phase = 0.0; phase < 6.28; phase += 0.7)
        {
            SCOPED_TRACE (testing::Message() << c.frames << " frames, " << c.rate << " Hz, phase " << phase);
            std::vector<float> p ((size_t) c.frames + 20, 0.0f);
            for (int k = 10; k < c.frames + 10; ++k)
                p[(size_t) k] = (float) (64.0 + 0.01 * (c.cents * std::sin (6.283185307 * c.rate * k * hop + phase) + random.nextFloat() - 0.5));
            const auto notes = detectNotes (track (p));
            ASSERT_EQ (notes.size(), 1u);
            EXPECT_NEAR (notes[0].sungPitch, 64.0f, 0.02f);
        }
}

// Without a vibrato of whole cycles the sung pitch is the median of the middle three fifths,
// and a step inside them stays a step: the note measures as one of its two levels, never
// between them, though part of a sine cycle would fit the step well.
TEST (NoteDetection, SungPitchOfAStepIsOneOfItsLevels)
{
    struct Case { const char* what; std::vector<float> pitch; std::vector<float> levels; };
    const auto step = [] (int frames, int at, float from, float to, double cents = 0.0, double rate = 0.0, double phase = 0.0)
    {
        std::vector<float> p;
        for (int k = 0; k < frames; ++k)
            p.push_back ((float) ((k < at ? from : to) + 0.01 * cents * std::sin (6.283185307 * rate * k * hop + phase)));
        return p;
    };
    // The outer fifths at 61.55; the middle 30 at 61, 17 frames, then 13 at 61.5: over the
    // whole note the median would be 61.5.
    auto seventeen = step (40, 27, 61.0f, 61.5f);
    std::fill (seventeen.begin(), seventeen.begin() + 10, 61.55f);
    seventeen.insert (seventeen.end(), 10, 61.55f);
    // The middle 30 at 61, every other one of its first 20 at 61.5 (no vibrato's shape).
    std::vector<float> alternate (50, 61.55f);
    for (int k = 10; k < 40; ++k)
        alternate[(size_t) k] = k < 30 && k % 2 == 1 ? 61.5f : 61.0f;

    const Case cases[] = {
        { "17 frames at 61.0, then 13 at 61.5", seventeen, { 61.0f } },
        { "every other frame at 61.5", alternate, { 61.0f } },
        { "50 frames, 61.0 then 61.4", step (50, 25, 61.0f, 61.4f), { 61.0f, 61.4f } },
        { "80 frames, 61.0 then 61.4", step (80, 40, 61.0f, 61.4f), { 61.0f, 61.4f } },
        { "120 frames, 61.0 then 61.4", step (120, 60, 61.0f, 61.4f), { 61.0f, 61.4f } },
        { "46 frames, 61.0 then 61.4 with a +-5 ct vibrato", step (46, 23, 61.0f, 61.4f, 5.0, 5.8, 0.9), { 61.0f, 61.4f } },
    };
    for (const auto& c : cases)
    {
        const auto notes = detectNotes (track (c.pitch, &c.pitch));
        ASSERT_EQ (notes.size(), 1u) << c.what;
        const float measured = measureSungPitch (track (c.pitch, &c.pitch), 0, (int) c.pitch.size());
        EXPECT_EQ (notes[0].sungPitch, measured) << c.what;
        float nearest = c.levels.front();
        for (float level : c.levels)
            if (std::abs (measured - level) < std::abs (measured - nearest))
                nearest = level;
        EXPECT_NEAR (measured, nearest, c.levels.size() == 1 ? 0.0f : 0.03f) << c.what;
    }
}
