// The stored form of edit notes and the two correction tests.

#include "tune/notes/EditNote.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brenvo::notes;

namespace
{
// One stored note as fromVar takes it: a bare array of numbers with no names, so position decides
// meaning. Index 7 is the transition, 8 the time offset and 9 the length factor. The tests vary
// how many values there are to cover the shorter forms.
juce::var element (std::initializer_list<double> values)
{
    juce::Array<juce::var> a;
    for (double v : values)
        a.add (v);
    return juce::var (a);
}

// The outer array, one entry per stored note. Entries are plain vars, so a test can slip in a
// number or a string where a note belongs.
juce::var list (std::initializer_list<juce::var> elements)
{
    juce::Array<juce::var> a;
    for (const auto& e : elements)
        a.add (e);
    return juce::var (a);
}
} // namespace

TEST (EditNoteStoredForm, ReadsEightNineAndTenValuesAndSkipsWhatItCannotRead)
{
    // Seven entries, three kept: those with 8, 9 and 10 values. Seven values are too few, the bare
    // number and the text are no arrays, and 9 to 9 has no length. Each is dropped without losing
    // the notes around it.
    const auto notes = fromVar (list ({
        element ({ 1, 2, 60, 61, 1, 1, 0, 0.04 }),
        element ({ 3, 4, 60, 61, 1, 1, 0, 0.04, 0.5 }),
        element ({ 5, 6, 60, 61, 1, 1, 0, 0.04, 0.25, 1.5 }),
        element ({ 7, 8, 60, 61, 1, 1, 0 }),
        juce::var (12.0),
        juce::var ("text"),
        element ({ 9, 9, 60, 61, 1, 1, 0, 0.04 }),
    }));
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_EQ (notes[0].timeOffset, 0.0);
    EXPECT_EQ (notes[0].lengthFactor, 1.0f);
    EXPECT_EQ (notes[1].timeOffset, 0.0) << "a ninth value alone is ignored";
    EXPECT_EQ (notes[2].timeOffset, 0.25);
    EXPECT_EQ (notes[2].lengthFactor, 1.5f);
    // An outer value that is no array reads as no notes at all.
    EXPECT_TRUE (fromVar (juce::var (3.0)).empty());
}

TEST (EditNoteStoredForm, ClampsCorrectionsAndPitchesAndDropsNonNumbers)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The initializer_list only points at its numbers, which live as long as the cases array. Go
    // through the rows by reference, as a copied Case would not keep them alive.
    struct Case { std::initializer_list<double> stored; bool kept; EditNote expected; };
    // The first two rows push the last six values past opposite ends of their ranges: 5 becomes 2
    // and -5 becomes 0, a length factor of 0.1 becomes 0.5 and 9 becomes 2. Pitches clamp to
    // 0..127, while a negative start stays. A non-finite time or pitch drops the note, but NaN in
    // a later value only falls back to that value's default.
    const Case cases[] = {
        { { 1, 2, 60, 61, 5, -1, 9, 1, -3, 0.1 }, true, { 1, 2, 60, 61, 2, 0, 4, 0.3f, -2, 0.5f } },
        { { 1, 2, 60, 61, -5, 3, -9, -1, 3, 9 }, true, { 1, 2, 60, 61, 0, 1, -4, 0, 2, 2 } },
        { { -7, 2, 60, 1e30, 1, 1, 0, 0.04 }, true, { -7, 2, 60, 127, 1, 1, 0, 0.04f, 0, 1 } },
        { { 1, 2, -200, 400, 1, 1, 0, 0.04 }, true, { 1, 2, 0, 127, 1, 1, 0, 0.04f, 0, 1 } },
        { { -inf, 2, 60, 61, 1, 1, 0, 0.04 }, false, {} },
        { { 1, inf, 60, 61, 1, 1, 0, 0.04 }, false, {} },
        { { 1, 2, nan, 61, 1, 1, 0, 0.04 }, false, {} },
        { { 1, 2, 60, -inf, 1, 1, 0, 0.04 }, false, {} },
        { { 1, 2, 60, 61, nan, nan, nan, nan, nan, nan }, true, { 1, 2, 60, 61, 1, 1, 0, 0.04f, 0, 1 } },
        { { 2, 1, 60, 61, 1, 1, 0, 0.04 }, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::JSON::toString (element (c.stored), true).toStdString());
        const auto notes = fromVar (list ({ element (c.stored) }));
        ASSERT_EQ (notes.size(), c.kept ? 1u : 0u);
        // A dropped note leaves the list empty, so there is no notes[0] to compare.
        if (! c.kept)
            continue;
        const auto& n = notes[0];
        EXPECT_EQ (n.start, c.expected.start);
        EXPECT_EQ (n.end, c.expected.end);
        EXPECT_EQ (n.sungPitch, c.expected.sungPitch);
        EXPECT_EQ (n.targetPitch, c.expected.targetPitch);
        EXPECT_EQ (n.vibrato, c.expected.vibrato);
        EXPECT_EQ (n.drift, c.expected.drift);
        EXPECT_EQ (n.formant, c.expected.formant);
        EXPECT_EQ (n.transition, c.expected.transition);
        EXPECT_EQ (n.timeOffset, c.expected.timeOffset);
        EXPECT_EQ (n.lengthFactor, c.expected.lengthFactor);
    }
}

TEST (EditNoteStoredForm, SortsByStartAndRoundTripsExactly)
{
    const auto read = fromVar (list ({ element ({ 5, 6, 60, 60, 1, 1, 0, 0.04 }), element ({ 1, 2, 60, 60, 1, 1, 0, 0.04 }) }));
    ASSERT_EQ (read.size(), 2u);
    EXPECT_EQ (read[0].start, 1.0);

    std::vector<EditNote> notes { { 12.31, 12.87, 64.2f, 64.2f, 1, 1, 0, 0.04f, 0, 1 },
                                  { 13.0, 13.5, 61.37f, 62.0f, 0.3f, 0.7f, -2.5f, 0.11f, 0.125, 1.3f } };
    const auto stored = toVar (notes);
    EXPECT_EQ ((double) stored[0][7], 0.03999999910593033) << "32-bit fields are widened, not rounded";
    // All ten values are written, even when offset and length are at their defaults.
    EXPECT_EQ (stored[0].size(), 10);
    // Going through JSON text also checks that the printed digits suffice to restore each value
    // bit for bit, hence the plain == below.
    const auto back = fromVar (juce::JSON::parse (juce::JSON::toString (stored)));
    ASSERT_EQ (back.size(), notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto &a = back[i], &b = notes[i];
        EXPECT_TRUE (a.start == b.start && a.end == b.end && a.sungPitch == b.sungPitch && a.targetPitch == b.targetPitch
                     && a.vibrato == b.vibrato && a.drift == b.drift && a.formant == b.formant && a.transition == b.transition
                     && a.timeOffset == b.timeOffset && a.lengthFactor == b.lengthFactor) << i;
    }
    EXPECT_EQ (toVar ({}).size(), 0);
    // A void var has size 0 too, so the size alone would not show that an empty list is stored as
    // an array.
    EXPECT_TRUE (toVar ({}).isArray());
}

TEST (EditNoteStoredForm, EditAndTimeEditThresholds)
{
    struct Case { const char* what; EditNote note; bool edited, timed; };
    const EditNote fresh { 1, 2, 60, 60 };
    // Changes a copy, so each row differs from the fresh note in one field only.
    auto with = [fresh] (auto change) { auto n = fresh; change (n); return n; };
    // Values sit on either side of each threshold: a target 0.001 away is no edit, 0.003 is. An
    // edit of offset or length counts as both kinds, one of pitch, vibrato or formant only as the
    // first.
    const Case cases[] = {
        { "fresh", fresh, false, false },
        { "target 0.001 away", with ([] (EditNote& n) { n.targetPitch += 0.001f; }), false, false },
        { "target 0.003 away", with ([] (EditNote& n) { n.targetPitch += 0.003f; }), true, false },
        { "transition alone", with ([] (EditNote& n) { n.transition = 0.2f; }), false, false },
        { "vibrato 0.98", with ([] (EditNote& n) { n.vibrato = 0.98f; }), true, false },
        { "drift 0.995", with ([] (EditNote& n) { n.drift = 0.995f; }), false, false },
        { "formant 0.02", with ([] (EditNote& n) { n.formant = 0.02f; }), true, false },
        { "offset 0.0004", with ([] (EditNote& n) { n.timeOffset = 0.0004; }), false, false },
        { "offset -0.001", with ([] (EditNote& n) { n.timeOffset = -0.001; }), true, true },
        { "length 1.004", with ([] (EditNote& n) { n.lengthFactor = 1.004f; }), false, false },
        { "length 0.99", with ([] (EditNote& n) { n.lengthFactor = 0.99f; }), true, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.note.isEdited(), c.edited) << c.what;
        EXPECT_EQ (c.note.hasTimeEdit(), c.timed) << c.what;
    }
}

TEST (EditNoteHelpers, ConversionsAndMedian)
{
    EXPECT_DOUBLE_EQ (midiToHz (69.0), 440.0);
    EXPECT_NEAR (midiToHz (57.0), 220.0, 1e-9);
    EXPECT_FLOAT_EQ (hzToMidi (880.0), 81.0f);
    EXPECT_EQ (median ({}), 0.0f);
    EXPECT_EQ (median ({ 3, 1, 2 }), 2.0f);
    // Sorted, the values are 1 2 3 4, and index 4 / 2 = 2 holds 3; the two middle values are not
    // averaged.
    EXPECT_EQ (median ({ 4, 1, 3, 2 }), 3.0f) << "the upper middle for an even count";
}
