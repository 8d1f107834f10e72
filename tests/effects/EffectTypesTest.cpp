/*
 * Pins down the table that describes the effect types, with its texts, ranges, defaults and flags,
 * and the small functions that read it. The type number doubles as the row index, which the loops
 * over numEffectTypes rely on. The remaining tests cover lookups with unknown input, the
 * level-to-decibel curve and the values of a new parameter block.
 */
#include "effects/EffectTypes.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
// The literals contain multi-byte characters, which must be decoded explicitly; otherwise each
// byte could end up as its own character.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}
} // namespace

TEST (EffectTypes, TableRowsMatchTheirTypesAndAreWellFormed)
{
    // Indexed by type number, so reordering the types means reordering these counts as well. The
    // last entry is the plug-in type, which has no table parameters.
    const int expectedCounts[numEffectTypes] = { 6, 5, 3, 5, 4, 3, 4, 4, 3, 24, 0 };

    for (int t = 0; t < numEffectTypes; ++t)
    {
        SCOPED_TRACE ("type " + std::to_string (t));
        const auto& info = effectTypeInfo (t);
        EXPECT_EQ (info.type, t);
        EXPECT_EQ (info.paramCount, expectedCounts[t]);
        EXPECT_TRUE (info.id.isNotEmpty() && info.name.isNotEmpty() && info.description.isNotEmpty());
        EXPECT_GT (info.defaultStrength, 0.0f);
        EXPECT_LE (info.defaultStrength, 1.0f);

        // Runs over the full fixed-size array, not just the used part, so leftover rows beyond
        // paramCount are caught.
        for (int i = 0; i < numEffectParams; ++i)
        {
            const auto& p = info.params[(size_t) i];
            if (i >= info.paramCount)
            {
                EXPECT_TRUE (p.name.isEmpty()) << "unused row " << i;
                continue;
            }
            EXPECT_TRUE (p.name.isNotEmpty()) << i;
            EXPECT_GE (p.defaultValue, 0.0f) << i;
            EXPECT_LE (p.defaultValue, 1.0f) << i;
            // Strictly less, because an empty range would leave a control with nowhere to move.
            EXPECT_LT (p.minValue, p.maxValue) << i;
            if (p.logarithmic)
            {
                EXPECT_GT (p.minValue, 0.0f) << "a logarithmic range must stay above zero: " << i;
            }
            EXPECT_TRUE (p.unit.isEmpty() || p.unit.startsWithChar (' ')) << i;
        }
    }
}

TEST (EffectTypes, RowsCarryTheirCzechTextsAndFlags)
{
    EXPECT_EQ (effectTypeInfo (eq).name, utf8 ("Ekvalizér"));
    EXPECT_EQ (effectTypeInfo (delay).name, utf8 ("Ozvěna"));
    EXPECT_EQ (effectTypeInfo (gate).name, utf8 ("Šumová brána"));
    // The name has 12 characters but 15 bytes in UTF-8, as three letters take two bytes each; an
    // undecoded name would be longer.
    EXPECT_EQ (effectTypeInfo (gate).name.length(), 12) << "decoded as UTF-8";
    EXPECT_EQ (effectTypeInfo (deesser).description, utf8 ("Zjemní ostré S a Š ve zpěvu"));
    EXPECT_EQ (effectTypeInfo (tune).params[14].unit, utf8 (" půltónů"));
    EXPECT_EQ (effectTypeInfo (tune).params[23].name, utf8 ("Tolerance (čas)"));
    EXPECT_EQ (effectTypeInfo (compressor).params[1].unit, " : 1");

    for (int t = 0; t < numEffectTypes; ++t)
        EXPECT_EQ (effectTypeInfo (t).sendStyle, t == reverb || t == delay) << t;

    EXPECT_FLOAT_EQ (effectTypeInfo (reverb).defaultStrength, 0.28f);
    EXPECT_FLOAT_EQ (effectTypeInfo (delay).defaultStrength, 0.3f);
    EXPECT_FLOAT_EQ (effectTypeInfo (saturation).defaultStrength, 0.7f);
    EXPECT_FLOAT_EQ (effectTypeInfo (chorus).defaultStrength, 0.5f);
    EXPECT_FLOAT_EQ (effectTypeInfo (eq).params[5].defaultValue, 0.0f) << "low cut starts off";

    // "+" belongs to the equaliser gains and two of the pitch-correction values only; the
    // retune time reaches below zero and still shows no sign.
    for (int t = 0; t < numEffectTypes; ++t)
        for (int i = 0; i < effectTypeInfo (t).paramCount; ++i)
        {
            const bool expected = (t == eq && i <= 2) || (t == tune && (i == 2 || i == 14));
            EXPECT_EQ (effectTypeInfo (t).params[(size_t) i].bipolar, expected) << t << "/" << i;
        }
    EXPECT_LT (effectTypeInfo (tune).params[0].minValue, 0.0f);
}

TEST (EffectTypes, LookupsByIdAndType)
{
    for (int t = 0; t < numEffectTypes; ++t)
    {
        int found = -1;
        EXPECT_TRUE (effectTypeFromId (effectTypeInfo (t).id, found));
        EXPECT_EQ (found, t);
    }

    // A start value that is no valid type, so a lookup that writes despite failing is noticed.
    // Matching is exact: neither letter case nor a trailing space is forgiven.
    int type = 42;
    EXPECT_FALSE (effectTypeFromId ("Eq", type));
    EXPECT_FALSE (effectTypeFromId ("", type));
    EXPECT_FALSE (effectTypeFromId ("eq ", type));
    EXPECT_EQ (type, 42) << "a failed lookup leaves the type alone";
    EXPECT_TRUE (effectTypeFromId ("plugin", type));
    EXPECT_EQ (type, 10);

    EXPECT_EQ (effectTypeInfo (-1).paramCount, 0) << "an unknown type reads as a row without parameters";
    // 11 is the first number past the last row, the plug-in's 10.
    EXPECT_EQ (effectTypeInfo (11).paramCount, 0);

    for (int t = 0; t < numEffectTypes; ++t)
    {
        EXPECT_EQ (hasOwnEditor (t), t == tune || t == plugin) << t;
        // Pitch correction offers 3 of its 24 parameters as knobs; the other types offer their
        // full count.
        EXPECT_EQ (knobParamCount (t), t == tune ? 3 : effectTypeInfo (t).paramCount) << t;
    }
}

TEST (EffectTypes, LevelToDb)
{
    EXPECT_EQ (levelToDb (0.0f), -120.0f);
    EXPECT_EQ (levelToDb (0.004f), -120.0f);
    // Just above the threshold the straight line takes over: 36 * 0.0041 - 24 = -23.8524. The drop
    // to -120 is therefore a jump, not a slope.
    EXPECT_NEAR (levelToDb (0.0041f), -23.8524f, 0.001f);
    EXPECT_NEAR (levelToDb (0.6667f), 0.0012f, 1.0e-4f);
    EXPECT_FLOAT_EQ (levelToDb (1.0f), 12.0f);
}

// A bare block knows nothing of its effect type, so the parameters sit at 0.5; makeEffect is what
// brings in the defaults of the table.
TEST (EffectTypes, FreshParameterBlockIsNeutral)
{
    EffectParams p;
    EXPECT_TRUE (p.on.load());
    EXPECT_EQ (p.strength.load(), 1.0f);
    EXPECT_FLOAT_EQ (p.level.load(), 0.6667f);
    for (const auto& v : p.params)
        EXPECT_EQ (v.load(), 0.5f);
}
