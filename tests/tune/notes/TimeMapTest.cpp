// The time map of moved and stretched notes, and warping audio along it.

#include "tune/notes/TimeMap.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace brenvo::notes;

namespace
{
// start and end are the times before editing, so the edit lies only in timeOffset (seconds) and
// lengthFactor. With both defaults left alone the note counts as having no time edit.
EditNote note (double start, double end, double offset = 0.0, float length = 1.0f)
{
    EditNote n { start, end, 60.0f, 60.0f };
    n.timeOffset = offset;
    n.lengthFactor = length;
    return n;
}

// Pairs the two parallel arrays by index, so dest must hold at least as many entries as source.
std::vector<std::pair<double, double>> anchors (const TimeMap& m)
{
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < m.source.size(); ++i)
        out.emplace_back (m.source[i], m.dest[i]);
    return out;
}

// Time in seconds of the first sample whose 2 ms mean level passes half the peak level.
double onset (const float* x, int n, double rate)
{
    // At 44100 Hz this is 88 samples. The rate must be at least 500, or w becomes 0 and the loop
    // below never advances.
    const int w = (int) (0.002 * rate);
    std::vector<double> env;
    double peak = 0.0;
    // A last block shorter than w is left out, and the result is no finer than one block.
    for (int i = 0; i + w <= n; i += w)
    {
        double s = 0.0;
        for (int j = 0; j < w; ++j)
            s += std::abs (x[i + j]);
        env.push_back (s / w);
        peak = std::max (peak, s / w);
    }
    // The comparison is strict, so pure silence, with a peak of 0, matches no block and gives -1.
    for (size_t i = 0; i < env.size(); ++i)
        if (env[i] > 0.5 * peak)
            return (double) i * w / rate;
    return -1.0;
}
} // namespace

TEST (TimeMap, NotesWithoutTimeEditsGiveTheIdentity)
{
    const auto map = buildTimeMap ({ note (1.0, 1.5), note (1.6, 2.0) }, 0.5, 3.0);
    EXPECT_TRUE (map.identity);
    // Equality is exact here: an identity map hands the time back untouched, even at 7.0, which
    // lies beyond the mapped range.
    EXPECT_EQ (map.toSource (1.234), 1.234);
    EXPECT_EQ (map.toDest (7.0), 7.0);
    EXPECT_TRUE (buildTimeMap ({}, 0.0, 1.0).identity);

    juce::AudioBuffer<float> in (2, 1000);
    in.clear();
    // Samples alternate between the channels, so the two differ and a swapped or duplicated
    // channel would be noticed.
    for (int i = 0; i < 1000; ++i)
        in.setSample (i % 2, i, (float) std::sin (i * 0.1));
    const auto out = warpTime (in, 44100.0, 0.5, map);
    ASSERT_EQ (out.getNumSamples(), 1000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i));
}

TEST (TimeMap, AnchorsOfMovedStretchedAndPinnedNotes)
{
    struct Case { const char* what; std::vector<EditNote> notes; std::vector<std::pair<double, double>> expected; };
    // Each expected list is in source order, with the range ends 0 and 3 pinned. A stretch works
    // from the note's start: 0.4 s times 1.5 is 0.6 s, so 1.4 maps to 1.6. An unedited neighbour
    // 0.04 s away loses its near anchor and follows the edited note, while one 0.07 s away keeps
    // it, even though dest then runs back from 1.6 to 1.57. Where two edited notes touch, the
    // shared anchor takes the mean: 1.6 and 1.7 give 1.65.
    const Case cases[] = {
        { "one note moved +0.1", { note (1.0, 1.5, 0.1) }, { { 0, 0 }, { 1.0, 1.1 }, { 1.5, 1.6 }, { 3, 3 } } },
        { "stretched by 1.5", { note (1.0, 1.4, 0.0, 1.5f) }, { { 0, 0 }, { 1.0, 1.0 }, { 1.4, 1.6 }, { 3, 3 } } },
        { "neighbour 0.04 after follows", { note (1.0, 1.5, 0.1), note (1.54, 2.0) }, { { 0, 0 }, { 1.0, 1.1 }, { 1.5, 1.6 }, { 2.0, 2.0 }, { 3, 3 } } },
        { "neighbour 0.07 after keeps its start", { note (1.0, 1.5, 0.1), note (1.57, 2.0) }, { { 0, 0 }, { 1.0, 1.1 }, { 1.5, 1.6 }, { 1.57, 1.57 }, { 2.0, 2.0 }, { 3, 3 } } },
        { "neighbour 0.04 before follows", { note (0.5, 0.96), note (1.0, 1.5, 0.1) }, { { 0, 0 }, { 0.5, 0.5 }, { 1.0, 1.1 }, { 1.5, 1.6 }, { 3, 3 } } },
        { "anchor outside the range dropped", { note (2.8, 3.5, -0.1) }, { { 0, 0 }, { 2.8, 2.7 }, { 3, 3 } } },
        { "touching edited notes merge their anchors", { note (1.0, 1.5, 0.1), note (1.5, 2.0, 0.2) }, { { 0, 0 }, { 1.0, 1.1 }, { 1.5, 1.65 }, { 2.0, 2.2 }, { 3, 3 } } },
    };
    for (const auto& c : cases)
    {
        const auto map = buildTimeMap (c.notes, 0.0, 3.0);
        const auto got = anchors (map);
        // Must stop the test on a mismatch, because the loop below indexes expected by the size of
        // got.
        ASSERT_EQ (got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR (got[i].first, c.expected[i].first, 1e-9) << c.what << " anchor " << i;
            EXPECT_NEAR (got[i].second, c.expected[i].second, 1e-9) << c.what << " anchor " << i;
        }
        EXPECT_FALSE (map.identity) << c.what;
    }
}

TEST (TimeMap, ConversionsAreLinearBetweenAnchorsAndSlopeOneOutside)
{
    // The slope between the anchors is 2, so 1.5 maps to 1.5 + 0.5 * 2 = 2.5. Outside them the
    // nearest anchor's shift is kept: 0.0 maps to 0.5 and 3.0 to 4.5.
    TimeMap map { { 1.0, 2.0 }, { 1.5, 3.5 }, false };
    EXPECT_DOUBLE_EQ (map.toDest (1.5), 2.5);
    EXPECT_DOUBLE_EQ (map.toSource (2.5), 1.5);
    EXPECT_DOUBLE_EQ (map.toDest (0.0), 0.5);
    EXPECT_DOUBLE_EQ (map.toSource (0.5), 0.0);
    EXPECT_DOUBLE_EQ (map.toDest (3.0), 4.5);
    EXPECT_DOUBLE_EQ (map.toSource (5.0), 3.5);
}

TEST (TimeMap, Validity)
{
    struct Case { const char* what; std::vector<EditNote> notes; bool valid; };
    // Pairs of cases sit on either side of a limit. Length factors just over 2 pass within a small
    // tolerance. A 0.1 s gap may shrink to a quarter or grow fourfold, yet a 0.01 s one may still
    // grow 7.9 times, so short segments get more latitude. In the crossing case the second note
    // starts at 1.3, before the first ends at 1.5.
    const Case cases[] = {
        { "length 2.0005", { note (1.0, 1.2, 0.0, 2.0005f) }, true },
        { "length 2.002", { note (1.0, 1.2, 0.0, 2.002f) }, false },
        { "length 0.498", { note (1.0, 1.2, 0.0, 0.498f) }, false },
        { "dest times cross", { note (1.0, 1.5), note (1.6, 2.0, -0.3) }, false },
        { "0.01 apart mapped 0.079 apart", { note (1.0, 1.01, 0.0, 1.0f), note (1.01, 1.5, 0.069) }, true },
        { "0.01 apart mapped 0.081 apart", { note (1.0, 1.01, 0.0, 1.0f), note (1.01, 1.5, 0.071) }, false },
        { "0.1 apart squeezed to 0.025", { note (1.0, 1.1), note (1.2, 1.5, -0.075) }, true },
        { "0.1 apart squeezed to 0.02", { note (1.0, 1.1), note (1.2, 1.5, -0.08) }, false },
        { "0.1 apart stretched to 0.4", { note (1.0, 1.1), note (1.2, 1.5, 0.3) }, true },
        { "0.1 apart stretched to 0.41", { note (1.0, 1.1), note (1.2, 1.5, 0.31) }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (timeMapValid (c.notes, 0.0, 3.0), c.valid) << c.what;
}

TEST (TimeMap, WarpMovesANoteAndKeepsLengthAndRest)
{
    // A 0.4 s tone burst at 1.0 s in 3 s of quiet hum, the note moved by +0.1 s.
    const double rate = 44100.0, a = 10.0;
    const int n = (int) (3.0 * rate);
    juce::AudioBuffer<float> in (1, n);
    const auto hum = brenvo::test::sine (110.0, rate, n, 0.01f);
    const auto tone = brenvo::test::sine (330.0, rate, n, 0.5f);
    for (int i = 0; i < n; ++i)
        in.setSample (0, i, hum[(size_t) i] + (i >= (int) (1.0 * rate) && i < (int) (1.4 * rate) ? tone[(size_t) i] : 0.0f));

    // Notes and map use absolute times while the buffer starts at a, so the note at 11.0 s is the
    // burst at sample 44100. Passing a to warpTime ties the two together.
    const std::vector<EditNote> notes { note (a + 1.0, a + 1.4, 0.1) };
    ASSERT_TRUE (timeMapValid (notes, a, a + 3.0));
    const auto out = warpTime (in, rate, a, buildTimeMap (notes, a, a + 3.0));
    ASSERT_EQ (out.getNumSamples(), n);
    // The allowance of 10 ms is about five onset blocks.
    EXPECT_NEAR (onset (out.getReadPointer (0), n, rate) - onset (in.getReadPointer (0), n, rate), 0.1, 0.010);
    // The note's length is kept: its level stays up until 1.5 s and drops after.
    const float* y = out.getReadPointer (0);
    // The window from 1.42 to 1.48 s lies after the unmoved burst would have ended, so only a
    // moved tone, with an RMS near 0.35, can pass.
    EXPECT_GT (brenvo::test::rmsOf (y + (int) (1.42 * rate), (int) (0.06 * rate)), 0.3);
    // Past the moved end only the hum remains, at an RMS of about 0.007.
    EXPECT_LT (brenvo::test::rmsOf (y + (int) (1.53 * rate), (int) (0.2 * rate)), 0.02);
    // The stretched and squeezed hum either side keeps its level.
    EXPECT_NEAR (brenvo::test::rmsOf (y + (int) (0.2 * rate), (int) (0.6 * rate)), 0.01 / std::sqrt (2.0), 0.001);
    // This stretch lies where 1.6 s of source, from 1.4 to 3.0, is squeezed into 1.5 s.
    EXPECT_NEAR (brenvo::test::rmsOf (y + (int) (1.8 * rate), (int) (1.0 * rate)), 0.01 / std::sqrt (2.0), 0.001);
}

TEST (TimeMap, SilenceAndHostileMapsAreSafeAndFast)
{
    const double rate = 44100.0;
    juce::AudioBuffer<float> silence (1, (int) rate);
    silence.clear();
    const auto warped = warpTime (silence, rate, 0.0, buildTimeMap ({ note (0.3, 0.5, 0.2) }, 0.0, 1.0));
    ASSERT_EQ (warped.getNumSamples(), (int) rate);
    EXPECT_EQ (warped.getMagnitude (0, 0, (int) rate), 0.0f);

    juce::AudioBuffer<float> in (1, (int) rate);
    const auto s = brenvo::test::sine (220.0, rate, (int) rate);
    in.copyFrom (0, 0, s.data(), (int) rate);
    // These maps are filled in directly, bypassing buildTimeMap and timeMapValid, so warpTime
    // itself must cope with them. In the fourth, the slope 1e20 / 1e-300 overflows to infinity.
    // The last reads from about 49 s past the end of the input.
    const TimeMap hostile[] = {
        { { 0.0, 0.5, 1.0 }, { 0.0, 1.0e300, 1.0 }, false },
        { { 0.0, 0.5, 1.0 }, { 0.0, -1.0e18, 1.0 }, false },
        { { 0.0, 0.5, 1.0 }, { 0.0, std::nan (""), 1.0 }, false },
        { { 0.0, 1.0e-300 }, { 0.0, 1.0e20 }, false },
        { { -50.0, -49.0 }, { 0.0, 1.5 }, false }, // every frame read from 50 s before the input, searched
        { { 50.0, 51.0 }, { 0.0, 1.5 }, false },
    };
    // Each is milliseconds of work; one not caught runs on for ever, told from a busy machine by far.
    for (const auto& map : hostile)
    {
        const auto start = std::chrono::steady_clock::now();
        const auto out = warpTime (in, rate, 0.0, map);
        // Only the length and the time taken are checked, as such maps have no meaningful audio to
        // compare.
        EXPECT_EQ (out.getNumSamples(), (int) rate);
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0);
    }
    // A callback returning true cancels the work, and the caller can tell this from a finished
    // warp by the buffer having no channels.
    EXPECT_EQ (warpTime (in, rate, 0.0, hostile[0], [] { return true; }).getNumChannels(), 0);
}
