// The pitch correction's parameter conversions, names, scales, note snapping and styles.

#include "effects/EffectRecords.h"
#include "effects/EffectTypes.h"
#include "effects/ParamValues.h"
#include "effects/TuneParams.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brenvo;

namespace
{
// JUCE's plain `const char*` constructor expects ASCII, so names such as "Ženský" or "C♯4" must be
// decoded as UTF-8 before they can be compared.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

// Bit n stands for pitch class n, with C as bit 0. The C major classes 0, 2, 4, 5, 7, 9, 11 give 1
// + 4 + 16 + 32 + 128 + 512 + 2048 = 2741, the mask used as the default below.
int maskOf (std::initializer_list<int> classes)
{
    int m = 0;
    for (int c : classes)
        m |= 1 << c;
    return m;
}
} // namespace

TEST (TuneParams, ChoicesRoundTripAndClamp)
{
    for (int index = 0; index < 24; ++index)
    {
        // A count of 0 marks a parameter that is not a choice. Both conversions must then answer 0
        // whatever they are given.
        const int count = tuneParamChoiceCount (index);
        if (count == 0)
        {
            EXPECT_EQ (tuneChoiceFromNormalised (index, 0.7f), 0) << index;
            EXPECT_EQ (tuneChoiceToNormalised (index, 3), 0.0f) << index;
            continue;
        }
        // Parameter 7 alone has 4096 choices, so this asserts: the first mismatch ends the test
        // instead of printing thousands of failures.
        for (int choice = 0; choice < count; ++choice)
            ASSERT_EQ (tuneChoiceFromNormalised (index, tuneChoiceToNormalised (index, choice)), choice) << index;
        EXPECT_EQ (tuneChoiceFromNormalised (index, -1.0f), 0) << index;
        EXPECT_EQ (tuneChoiceFromNormalised (index, 5.0f), count - 1) << index;
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the
        // cast; it lands on the first choice.
        EXPECT_EQ (tuneChoiceFromNormalised (index, NAN), 0) << index;
        EXPECT_EQ (tuneChoiceToNormalised (index, count + 3), 1.0f) << index;
    }

    EXPECT_EQ (tuneChoiceFromNormalised (7, 1.0f), 4095);
    // Choices 0 to 24 stand for -12 to +12 semitones: 0.5 * 24 = 12, and 12 - 12 = 0.
    EXPECT_EQ (tuneChoiceFromNormalised (14, 0.5f), 12) << "no transposition";
    EXPECT_EQ (tuneChoiceFromNormalised (12, 0.5f), 2) << "1.5 rounds away from zero";
    // The table's defaults: A, Minor, the C major mask, "Střední", "Moderní", "Mužský".
    const auto& info = effectTypeInfo (EffectType::tune);
    const int defaults[][2] = { { 5, 9 }, { 6, 1 }, { 7, 2741 }, { 8, 2 }, { 9, 2 }, { 12, 1 }, { 14, 12 } };
    for (const auto& [index, choice] : defaults)
        EXPECT_EQ (tuneChoiceFromNormalised (index, info.params[(size_t) index].defaultValue), choice) << index;
    EXPECT_EQ (scaleMask (0, 3, 2741), maskOf ({ 0, 2, 4, 5, 7, 9, 11 }));
}

TEST (TuneParams, CurvesOfTheContinuousValues)
{
    // The scale runs from -3 to 400 ms and is not a straight line. A linear mapping would put
    // 0.2611 at about 102 ms, where the curve gives 18 ms.
    EXPECT_FLOAT_EQ (retuneMsToNormalised (-3.0f), 0.0f);
    EXPECT_FLOAT_EQ (retuneMsToNormalised (400.0f), 1.0f);
    EXPECT_FLOAT_EQ (retuneMsToNormalised (-50.0f), 0.0f);
    EXPECT_FLOAT_EQ (retuneMsToNormalised (9000.0f), 1.0f);
    for (float ms : { -3.0f, 0.0f, 6.0f, 60.0f, 250.0f, 400.0f })
        EXPECT_NEAR (normalisedToRetuneMs (retuneMsToNormalised (ms)), ms, 1e-3f) << ms;
    EXPECT_NEAR (normalisedToRetuneMs (0.2611f), 18.0f, 0.1f) << "the table's default is about 18 ms";

    EXPECT_FLOAT_EQ (tuneTransitionMs (0.5f), 125.0f);
    EXPECT_EQ (tuneToleranceCents (0.31f), 16);
    EXPECT_EQ (tuneToleranceMs (0.0125f), 3) << "2.5 ms rounds up";
    // With styles 0 to 4, 0.625 * 4 = 2.5, which must round up to 3; rounding halves to even would
    // give 2.
    EXPECT_EQ (tuneStyleFromNormalised (0.625f), 3);
    EXPECT_FLOAT_EQ (tuneStyleToNormalised (9), 1.0f);
    EXPECT_EQ (tuneMidiTrackFromNormalised (tuneMidiTrackToNormalised (1234)), 1234);
    EXPECT_FLOAT_EQ (tuneMidiTrackToNormalised (-4), 0.0f);
    EXPECT_FLOAT_EQ (tuneMidiTrackToNormalised (99999), 1.0f);

    // m runs through all eight combinations, one bit per flag. The fields are compared one by one,
    // so a flag lost or swapped on the way back shows up.
    for (int m = 0; m < 8; ++m)
    {
        const TuneMidiOptions o { m >= 4, (m & 2) != 0, (m & 1) != 0 };
        const auto back = decodeTuneMidiOptions (tuneMidiOptionsToNormalised (o));
        EXPECT_EQ (back.on, o.on) << m;
        EXPECT_EQ (back.leaveWhenSilent, o.leaveWhenSilent) << m;
        EXPECT_EQ (back.exactOctave, o.exactOctave) << m;
    }

    EXPECT_FLOAT_EQ (tuneStyleWeight (-1), 0.8f);
    EXPECT_FLOAT_EQ (tuneStyleWeight (1), 1.0f);
    EXPECT_FLOAT_EQ (tuneStyleWeight (3), 0.5f);
    EXPECT_FLOAT_EQ (tuneStyleWeight (12), 0.6f);
    // Voice types outside 0 to 3 take the nearest end. The low frequency also sets the latency: at
    // 48 kHz, type 2 gives ceil (48000 / 140) + 32 = 375 samples, so changing a range also changes
    // the delays expected in TuneFxTest.
    EXPECT_EQ (voiceRangeHz (-2), std::make_pair (55.0, 350.0));
    EXPECT_EQ (voiceRangeHz (2), std::make_pair (140.0, 900.0));
    EXPECT_EQ (voiceRangeHz (7), std::make_pair (180.0, 1200.0));
}

TEST (TuneParams, CzechNames)
{
    // Czech naming: B is the note below H, so 70 is B4 and 71 is H4. Note 60 is C4 because 60 / 12
    // - 1 = 4.
    struct Case { int note; const char* name; };
    for (const auto& c : { Case { 60, "C4" }, Case { 69, "A4" }, Case { 70, "B4" }, Case { 71, "H4" },
                           Case { 61, "C♯4" }, Case { 0, "C-1" }, Case { -1, "H-1" }, Case { 127, "G9" } })
        EXPECT_EQ (midiNoteName (c.note), utf8 (c.name)) << c.note;

    // Pitch classes wrap by octaves, also below zero: -2 becomes 10. C++'s % alone would leave -2.
    EXPECT_EQ (pitchClassName (-2), utf8 ("B"));
    EXPECT_EQ (pitchClassName (23), utf8 ("H"));
    EXPECT_EQ (tuneStyleName (4), utf8 ("Robot"));
    // Style, vibrato and similar names clamp to the first or last entry rather than wrap like
    // pitch classes.
    EXPECT_EQ (tuneStyleName (40), utf8 ("Robot"));
    EXPECT_EQ (tuneVibratoName (-1), utf8 ("Ponechat"));
    EXPECT_EQ (tuneStabiliserName (3), utf8 ("Dlouhý"));
    EXPECT_EQ (tuneVoiceName (2), utf8 ("Ženský"));
    EXPECT_EQ (tuneScaleName (3), utf8 ("Vlastní"));

    // The parameter texts use the same names and counts.
    EXPECT_EQ (paramValueText (EffectType::tune, 5, tuneChoiceToNormalised (5, 10)), utf8 ("B"));
    EXPECT_EQ (paramValueText (EffectType::tune, 12, tuneChoiceToNormalised (12, 3)), utf8 ("Vysoký"));
    EXPECT_EQ (paramValueText (EffectType::tune, 18, tuneMidiOptionsToNormalised ({ true, false, true })), utf8 ("MIDI"));
    EXPECT_EQ (paramValueText (EffectType::tune, 22, 0.0f), utf8 ("Vyp."));
    EXPECT_FLOAT_EQ (paramValue (EffectType::tune, 14, 0.0f), -12.0f);
}

TEST (TuneParams, ScalesAndSnapping)
{
    // The arguments are root, scale and custom mask. With all twelve notes allowed the root makes
    // no difference, and the mask counts only for scale 3, so the 123 given to A minor below has
    // no effect.
    EXPECT_EQ (scaleMask (5, 0, 0), 4095);
    EXPECT_EQ (scaleMask (0, 2, 0), maskOf ({ 0, 2, 4, 5, 7, 9, 11 }));
    EXPECT_EQ (scaleMask (9, 1, 123), maskOf ({ 9, 11, 0, 2, 4, 5, 7 })) << "A minor";
    EXPECT_EQ (scaleMask (11, 2, 0), maskOf ({ 11, 1, 3, 4, 6, 8, 10 })) << "H major";
    EXPECT_EQ (scaleMask (0, 3, 0x1F005), 0x005) << "custom, only the low 12 bits";

    const int cMajor = scaleMask (0, 2, 0);
    struct Case { float pitch; int mask; int expected; };
    // Distance is measured to real notes across octave borders, not within one octave. For -3.4
    // the nearest is -3, class 9 (A), so the scale lookup has to wrap negative notes too.
    const Case cases[] = {
        { 61.5f, cMajor, 62 },    // 61 is not in the scale, 62 is nearer than 60
        { 60.5f, 4095, 60 },      // a tie: the lower note
        { 61.0f, cMajor, 60 },    // C# is as far from C as from D
        { 54.49f, cMajor, 55 },
        { 66.2f, maskOf ({ 0, 4, 7 }), 67 },
        { 70.0f, maskOf ({ 0 }), 72 }, // nearest C is 2 above, not 10 below
        { -3.4f, cMajor, -3 },
        { 60.0f, 0, -1 },         // an empty custom scale leaves the voice alone
    };
    for (const auto& c : cases)
        EXPECT_EQ (snapToScale (c.pitch, c.mask), c.expected) << c.pitch;
}

TEST (TuneParams, NearestHeldNote)
{
    const int c4[] = { 60 };
    EXPECT_EQ (nearestMidiTarget (48.2f, c4, 1, false), 48) << "octave brought to the voice";
    EXPECT_EQ (nearestMidiTarget (48.2f, c4, 1, true), 60);
    EXPECT_EQ (nearestMidiTarget (48.2f, c4, 0, true), -1);

    const int chord[] = { 64, 67, 72 };
    // Without the exact octave each held note is first moved by whole octaves towards the voice.
    // For 53.9, E becomes 52 (1.9 away) and G becomes 55 (1.1 away), so G wins; with exact octaves
    // 64 is nearest.
    EXPECT_EQ (nearestMidiTarget (66.7f, chord, 3, true), 67);
    EXPECT_EQ (nearestMidiTarget (53.9f, chord, 3, false), 55) << "G an octave down";
    EXPECT_EQ (nearestMidiTarget (53.9f, chord, 3, true), 64);

    // The order of the held notes matters here, unlike in `snapToScale`, where a tie goes to the
    // lower note.
    const int tie[] = { 62, 58 };
    EXPECT_EQ (nearestMidiTarget (60.0f, tie, 2, true), 62) << "the earlier note wins a tie";
}

TEST (TuneParams, StylesWriteTheirPresetsOnly)
{
    // Expected values are in readable units, so the checks below convert the stored 0 ... 1 values
    // back before comparing.
    struct Style { int style; double retuneMs, amount, hold, naturalness; int vibrato, stabiliser; double transitionMs; };
    const Style styles[] = {
        { 0, 6, 1.0, 0.0, 0.2, 0, 1, 6 },
        { 1, 60, 0.8, -0.3, 0.7, 0, 1, 40 },
        { 2, 6, 1.0, 0.0, 0.2, 0, 1, 6 },
        { 3, 4, 1.0, 0.3, 0.1, 0, 2, 0 },
        { 4, -3, 1.0, 1.0, 0.0, 1, 3, 0 },
    };

    for (const auto& s : styles)
    {
        SCOPED_TRACE (s.style);
        // Every parameter starts from the same odd value, so any index a style writes by mistake
        // can be seen afterwards.
        EffectParams p;
        for (auto& v : p.params)
            v.store (0.123f);
        applyTuneStyle (p, s.style);
        const auto v = [&] (int i) { return p.params[(size_t) i].load(); };

        EXPECT_NEAR (normalisedToRetuneMs (v (0)), s.retuneMs, 1e-3);
        EXPECT_FLOAT_EQ (v (1), (float) s.amount);
        // Hold is stored as 0 ... 1 but means -1 ... 1: -0.3 is stored as 0.35.
        EXPECT_NEAR (v (2) * 2.0 - 1.0, s.hold, 1e-6);
        EXPECT_FLOAT_EQ (v (10), (float) s.naturalness);
        EXPECT_EQ (tuneChoiceFromNormalised (11, v (11)), s.vibrato);
        EXPECT_EQ (tuneChoiceFromNormalised (8, v (8)), s.stabiliser);
        EXPECT_NEAR (tuneTransitionMs (v (21)), s.transitionMs, 1e-4);
        EXPECT_EQ (tuneStyleFromNormalised (v (9)), s.style);
        // These are all the indices not checked above. A parameter that joins the presets has to
        // leave this list.
        for (int i : { 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23 })
            EXPECT_EQ (v (i), 0.123f) << i;
    }

    EffectParams p;
    applyTuneStyle (p, 17);
    EXPECT_EQ (tuneStyleFromNormalised (p.params[9].load()), 4) << "styles above 4 are the robot";

    // Resetting after a style was applied proves that the preset values are overwritten too, not
    // just untouched ones.
    resetTuneParams (p);
    const auto& info = effectTypeInfo (EffectType::tune);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (p.params[(size_t) i].load(), info.params[(size_t) i].defaultValue) << i;
}

TEST (TuneParams, GroupsShareAllButThePersonalValues)
{
    // The loop goes one step past each end, because an index that does not exist must count as not
    // shared.
    for (int i = -1; i <= 24; ++i)
    {
        const bool personal = i < 0 || i > 23 || i == 3 || i == 4 || i == 12 || i == 13 || i == 14 || i == 17 || i == 20;
        EXPECT_EQ (isTuneParamShared (i), ! personal) << i;
    }
}
