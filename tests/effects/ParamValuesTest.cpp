/*
 * Checks how normalised parameter values become real values and Czech display texts, and which
 * parameters may be automated. Most tests walk a table: a row names an effect type, a parameter
 * index and an input, the function under test is called with them, and the row is repeated in the
 * failure message. The tests share only one constant table, so they can run in any order. A new
 * parameter or a changed range usually needs a new row in both the text table and the real value
 * table.
 */
#include "effects/EffectTypes.h"
#include "effects/ParamValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace brenvo;

namespace
{
struct TextCase
{
    int type, index;
    float value;
    // UTF-8 bytes, since several texts hold letters or signs outside ASCII.
    const char* text;
};

// Values just beside a step check that choices are rounded, not cut off: 0.81818 * 11 is 8.99998,
// which must give note 9, "A", where truncation would give 8. Notes follow Czech naming, so 10 is
// "B" and 11 is "H".
const TextCase textCases[] = {
    { eq, 0, 0.75f, "+6,0 dB" },
    { eq, 0, 0.25f, "-6,0 dB" },
    { eq, 0, 0.5f, "0,0 dB" },
    { eq, 0, 1.5f, "+12,0 dB" },        // clamped
    { eq, 0, -1.0f, "-12,0 dB" },
    { eq, 0, 0.5015f, "0,0 dB" },       // 0.036 dB shows no sign
    { eq, 3, 0.5f, "1000 Hz" },
    { eq, 4, 0.45f, "1,1" },
    { eq, 5, 0.01f, "vypnuto" },
    { eq, 5, 0.02f, "21 Hz" },
    { eq, 5, 1.0f, "300 Hz" },
    { compressor, 0, 0.6f, "-18,0 dB" },
    { compressor, 1, 0.45f, "4,3 : 1" },
    { compressor, 3, 0.5f, "126 ms" },
    { limiter, 0, 0.92f, "-1,0 dB" },
    { reverb, 0, 0.5f, "1,7 s" },
    { reverb, 1, 0.5f, "1,00" },
    { reverb, 2, 0.4f, "40 %" },
    { delay, 1, 0.35f, "32 %" },
    { chorus, 0, 0.4f, "0,34 Hz" },
    { chorus, 2, 0.4f, "14,0 ms" },
    { gate, 0, 0.45f, "-43 dB" },
    { deesser, 1, 0.55f, "5817 Hz" },
    { tune, 0, 0.0f, "-3,0 ms" },
    { tune, 0, 1.0f, "400,0 ms" },
    { tune, 1, 0.95f, "95 %" },
    { tune, 2, 0.75f, "+50" },
    { tune, 2, 0.25f, "-50" },
    { tune, 5, 0.81818f, "A" },
    { tune, 5, 10.0f / 11.0f, "B" },
    { tune, 5, 1.0f, "H" },
    { tune, 5, 1.0f / 11.0f, "C♯" },
    { tune, 6, 0.33333f, "Minor" },
    { tune, 6, 0.0f, "Chromatic" },
    { tune, 7, 0.2f, "Vlastní" },
    { tune, 8, 0.66667f, "Střední" },
    { tune, 9, 0.5f, "Moderní" },
    { tune, 9, 1.0f, "Robot" },
    { tune, 11, 0.0f, "Ponechat" },
    { tune, 11, 1.0f, "Zesílit" },
    { tune, 12, 0.33333f, "Mužský" },
    { tune, 13, 0.4f, "-50 dB" },
    { tune, 14, 0.75f, "+6 půltónů" },
    { tune, 14, 0.25f, "-6 půltónů" },
    { tune, 14, 0.5f, "0 půltónů" },
    { tune, 15, 0.5f, "440,0 Hz" },
    { tune, 16, 0.0f, "Zachovat" },
    { tune, 16, 1.0f, "Posunout" },
    { tune, 17, 0.0f, "0" },
    { tune, 18, 3.0f / 7.0f, "Stupnice" },
    { tune, 18, 4.0f / 7.0f, "MIDI" },
    { tune, 19, 0.5f, "2048" },
    { tune, 19, 3.0f / 4096.0f, "3" },
    { tune, 20, 0.0f, "Bez skupiny" },
    { tune, 20, 0.5f, "Skupina 2" },
    { tune, 21, 0.2f, "50 ms" },
    { tune, 22, 0.0f, "Vyp." },
    { tune, 22, 0.009f, "Vyp." },
    { tune, 22, 0.5f, "25 ct" },
    { tune, 23, 0.0f, "Vyp." },
    { tune, 23, 1.0f, "200 ms" },
};
} // namespace

TEST (ParamValues, TextsOfEveryKind)
{
    // The expected text has to be decoded as UTF-8 before comparing, or rows such as "C♯" would
    // not match.
    for (const auto& c : textCases)
        EXPECT_EQ (paramValueText (c.type, c.index, c.value), juce::String::fromUTF8 (c.text))
            << "type " << c.type << ", parameter " << c.index << ", value " << c.value;
}

// An index past either end, or a type without parameters, gives an empty text. NaN on an existing
// parameter reads as the bottom of its range, the same text as for 0.
TEST (ParamValues, TextsOfMissingParametersAreEmpty)
{
    EXPECT_TRUE (paramValueText (eq, 6, 0.5f).isEmpty());
    EXPECT_TRUE (paramValueText (eq, -1, 0.5f).isEmpty());
    EXPECT_TRUE (paramValueText (plugin, 0, 0.5f).isEmpty());
    EXPECT_EQ (paramValueText (eq, 0, std::numeric_limits<float>::quiet_NaN()), "-12,0 dB");
}

// Covers range ends, clamping, curves and missing parameters, which give 0. The curved row works
// out as 0.5^2.2 * 403 - 3, about 84.7, between the ends -3 and 400.
TEST (ParamValues, RealValues)
{
    struct Case
    {
        int type, index;
        float value, expected;
    } cases[] = {
        { eq, 0, 0.75f, 6.0f },
        { eq, 3, 0.0f, 200.0f },
        { eq, 3, 1.0f, 5000.0f },
        { eq, 3, 2.0f, 5000.0f },
        { eq, 5, 0.0199f, 0.0f },
        { eq, 5, 0.02f, 20.0f * std::pow (15.0f, 0.02f) },
        { compressor, 1, 0.0f, 1.2f },
        { delay, 0, 1.0f, 1200.0f },
        { tune, 0, 0.0f, -3.0f },
        { tune, 0, 0.5f, std::pow (0.5f, 2.2f) * 403.0f - 3.0f },
        { tune, 0, 1.0f, 400.0f },
        { tune, 5, 0.81818f, 9.0f },
        { tune, 7, 1.0f, 4095.0f },
        { tune, 14, 0.0f, -12.0f },
        { tune, 14, 0.5f, 0.0f },
        { tune, 14, 1.0f, 12.0f },
        { tune, 18, 0.5f, 4.0f },   // 3.5 rounds away from zero
        { tune, 21, 1.0f, 250.0f },
        { tune, 24, 0.5f, 0.0f },
        { plugin, 0, 0.5f, 0.0f },
    };

    // The tolerance grows with the value, about 0.041 for 4095, and the added constant keeps rows
    // that expect 0 from demanding an exact match.
    for (const auto& c : cases)
        EXPECT_NEAR (paramValue (c.type, c.index, c.value), c.expected, std::abs (c.expected) * 1.0e-5f + 1.0e-5f)
            << "type " << c.type << ", parameter " << c.index << ", value " << c.value;
}

TEST (ParamValues, NumberFormatting)
{
    struct Case
    {
        float value;
        int decimals;
        // Asks for a "+" on positive numbers; negative ones carry their minus either way.
        bool plus;
        const char* text;
    } cases[] = {
        { 2.5f, 0, false, "2" },     // halves go to the even neighbour
        { 3.5f, 0, false, "4" },
        { -2.5f, 0, false, "-2" },
        { 2.5f, 0, true, "+2" },
        { 0.3f, 0, true, "0" },       // the sign follows the number shown
        { -0.3f, 0, true, "0" },
        { 0.04f, 1, true, "0,0" },
        { -0.04f, 1, false, "0,0" },
        { 1.25f, 2, true, "+1,25" },
        { -1.5f, 1, true, "-1,5" },
        { 1234.5678f, 2, false, "1234,57" },
        { 7.0f, 3, false, "7,000" },
    };

    // These texts are plain ASCII, so they are compared without UTF-8 decoding.
    for (const auto& c : cases)
        EXPECT_EQ (formatParamNumber (c.value, c.decimals, c.plus), c.text)
            << c.value << " with " << c.decimals << " decimals";
}

TEST (ParamValues, AutomatableParameters)
{
    EXPECT_FALSE (isParamAutomatable (tune, 5));
    EXPECT_TRUE (isParamAutomatable (tune, 14));
    EXPECT_FALSE (isParamAutomatable (tune, 17));
    EXPECT_FALSE (isParamAutomatable (limiter, 3));
    EXPECT_TRUE (isParamAutomatable (limiter, 2));
    EXPECT_FALSE (isParamAutomatable (eq, -1));
    EXPECT_FALSE (isParamAutomatable (plugin, 0));

    juce::String tuneAutomatable;
    // Starts one below the first index and ends one past the last, so both out-of-range sides must
    // be refused too.
    for (int i = -1; i <= 24; ++i)
        if (isParamAutomatable (tune, i))
            tuneAutomatable << i << " ";
    // Comparing the whole list catches an index that is wrongly added as well as one that is lost;
    // the trailing space comes from the loop.
    EXPECT_EQ (tuneAutomatable, "0 1 2 3 4 10 13 14 15 ");

    for (int t = 0; t < numEffectTypes; ++t)
    {
        // Outside tune, every existing parameter must be automatable. For tune the condition fails
        // at once, because its exact list was checked above.
        for (int i = 0; t != tune && i < effectTypeInfo (t).paramCount; ++i)
            EXPECT_TRUE (isParamAutomatable (t, i)) << t << "/" << i;
    }
}
