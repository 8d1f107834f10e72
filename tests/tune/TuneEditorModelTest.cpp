/*
 * Pins down the editor's logic that needs no window: which control a point hits, how values are
 * rounded and stepped, the Czech texts, the menus as plain data, the pitch axis and the preset
 * form. The tests call free functions with numbers or with a parameter block and compare the
 * results. Parameters are stored as fractions from 0 to 1, so a choice among n options sits at
 * index / (n - 1), while a MIDI track is stored as id / 4096. The tests share no block; each
 * builds its own from Defaults.
 */
#include "effects/EffectTypes.h"
#include "effects/TuneParams.h"
#include "tune/TuneEditorModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace te = brenvo::tuneeditor;

namespace
{
// juce::String's plain const char* constructor expects ASCII, so literals with Czech letters, ♯ or
// typographic dashes have to be decoded as UTF-8 to compare equal.
juce::String cz (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// Turns a stored fraction back into milliseconds so that expectations can be written in that unit.
// The trip through the fraction costs a little float precision, hence the tolerance of 0.001 ms
// where it is used.
float retuneMsOf (float v)
{
    return brenvo::normalisedToRetuneMs (v);
}

// A block with the type table's defaults.
struct Defaults : brenvo::EffectParams
{
    // Resetting in the constructor gives every block the same known start, so a test sets only the
    // values it is about.
    Defaults() { brenvo::resetTuneParams (*this); }
};
} // namespace

TEST (TuneEditorHitTest, EveryControlAnswersAtItsCentreAndTheMarginsAtNone)
{
    struct Case
    {
        float x, y;
        // These flags change what a point means: (199, 463) is the MIDI track selector with midi
        // on and nothing with it off, and the sliders near x = 1370 answer only with advanced on.
        bool midi, advanced;
        int expected;
    };
    // The keyboard starts at x = 34 and spreads 21 white keys over 1112 units, about 52.95 each.
    // The centre of key 20 is therefore near x = 1119.5, and the first black key is hit on the
    // joint between the first two white keys, near x = 86.95.
    const Case cases[] = {
        { 185, 23, false, false, te::presetBox },
        { 409, 23, false, false, te::holdScaleButton },
        { 532, 23, false, false, te::saveButton },
        { 610, 23, false, false, te::resetButton },
        { 674, 23, false, false, te::slotAButton },
        { 710, 23, false, false, te::slotBButton },
        { 782, 23, false, false, te::copySlotButton },
        { 60, 87, false, false, te::sourceScaleCell },
        { 130, 87, false, false, te::sourceMidiCell },
        { 95, 160, false, false, te::sourceBox },
        { 199, 463, true, false, te::midiTrackSelector },
        { 483, 463, true, false, te::midiSilentSelector },
        { 707, 463, true, false, te::midiOctaveSelector },
        { 95, 269, false, false, te::voiceFirst + 0 },
        { 95, 377, false, false, te::voiceFirst + 3 },
        { 340, 89, false, false, te::stabiliserFirst + 0 },
        { 640, 89, false, false, te::stabiliserFirst + 3 },
        { 290, 174, false, false, te::knobFirst + 0 },
        { 290 + 46.9f, 174, false, false, te::knobFirst + 0 }, // half the diameter plus 4, just inside
        { 440, 320, false, false, te::knobFirst + 3 },
        { 1060, 174, false, false, te::knobFirst + 5 },
        { 982, 320, false, false, te::knobFirst + 7 },
        { 1084, 320, false, false, te::knobFirst + 8 },
        { 80, 441, false, false, te::scaleTypeFirst + 0 },
        { 300, 441, false, false, te::scaleTypeFirst + 2 },
        { 62, 1, false, false, te::none },
        { 62, 690, false, false, te::whiteKeyFirst + 0 },
        { 34 + 1112.0f / 21.0f * 20.5f, 690, false, false, te::whiteKeyFirst + 20 },
        { 34 + 1112.0f / 21.0f, 600, false, false, te::blackKeyFirst + 0 },
        { 60, 732, false, false, te::styleFirst + 1 },
        { 360, 732, false, false, te::styleFirst + 4 },
        { 494, 732, false, false, te::advancedButton },
        { 1116, 732, false, false, te::bypassButton },
        { 892, 23, false, false, te::voiceMapButton },
        { 993, 732, false, false, te::qualityButton },
        { 1012, 23, false, false, te::groupButton },
        { 1370, 107, false, true, te::sliderFirst + 0 },
        { 1370, 470, false, true, te::sliderFirst + 6 },
        // Controls of the other note source, the hidden column and the margin answer nothing.
        { 199, 463, false, false, te::none },
        { 62, 690, true, false, te::none },
        { 1370, 107, false, false, te::none },
        { 1300, 400, false, false, te::none },
        { 1179.5f, 500, false, false, te::none },
        { 673, 232, false, false, te::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (te::controlAt ({ c.x, c.y }, c.midi, c.advanced), c.expected) << c.x << ", " << c.y;

    // The knob's circle: 4 units beyond the radius is still the knob, 5 is not.
    EXPECT_EQ (te::controlAt ({ 900 + 47.5f, 174 }, false, false), te::none);
}

TEST (TuneEditorHitTest, EachKeyIsItsOwnControlAndBlackKeysWin)
{
    for (int i = 0; i < 15; ++i)
    {
        const auto r = te::blackKeyRect (i);
        // The centre of a black key must answer as that black key, even where a white key lies
        // beneath it.
        EXPECT_EQ (te::controlAt (r.getCentre(), false, false), te::blackKeyFirst + i);
    }
    for (int i = 0; i < 21; ++i)
    {
        const auto r = te::whiteKeyRect (i);
        // Five units above the bottom edge is below the black keys, so only the white key can
        // answer there.
        EXPECT_EQ (te::controlAt ({ r.getCentreX(), r.getBottom() - 5 }, false, false), te::whiteKeyFirst + i);
    }
    const int blackClasses[] = { 1, 3, 6, 8, 10 };
    // Each octave has five black keys, so the pattern repeats every five: key 7 gives 7 % 5 = 2,
    // pitch class 6.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (te::blackKeyPitchClass (i), blackClasses[i % 5]);
}

TEST (TuneEditorValues, SetParamRoundsTheSpeedAndPutsChoicesOnTheirSteps)
{
    // Speeds below 100 ms keep one decimal and longer ones are whole: 12.34 becomes 12.3 and 150.4
    // becomes 150. The value 99.96 sits at the change-over and must come out as 100, not 99.9.
    const float at12_34 = brenvo::retuneMsToNormalised (12.34f);
    EXPECT_NEAR (retuneMsOf (te::quantiseParam (0, at12_34)), 12.3f, 1.0e-3f);
    const float at150_4 = brenvo::retuneMsToNormalised (150.4f);
    EXPECT_NEAR (retuneMsOf (te::quantiseParam (0, at150_4)), 150.0f, 1.0e-3f);
    EXPECT_NEAR (retuneMsOf (te::quantiseParam (0, brenvo::retuneMsToNormalised (99.96f))), 100.0f, 1.0e-3f);

    // Parameter 1 is continuous and only clamped to 0 to 1. The others snap to their nearest step:
    // with four choices 0.4 * 3 = 1.2 goes to step 1, or 1/3; with three, 0.8 * 2 = 1.6 goes to
    // step 2, or 1; with five, 0.3 * 4 = 1.2 goes to step 1, or 0.25.
    EXPECT_FLOAT_EQ (te::quantiseParam (1, 1.7f), 1.0f);
    EXPECT_FLOAT_EQ (te::quantiseParam (1, -0.5f), 0.0f);
    EXPECT_FLOAT_EQ (te::quantiseParam (12, 0.4f), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (te::quantiseParam (11, 0.8f), 1.0f);
    EXPECT_FLOAT_EQ (te::quantiseParam (20, 0.3f), 0.25f);
}

TEST (TuneEditorValues, WheelDragAndStyleMarkers)
{
    // The size of a wheel movement does not count, only its direction: 0.5 and -0.3 both move the
    // speed by one step, 1 ms or 0.1 ms with the last argument true. Horizontal movement is used
    // when there is no vertical one. Other continuous knobs such as parameter 1 move by 0.04.
    const float at18 = te::quantiseParam (0, brenvo::retuneMsToNormalised (18.0f));
    EXPECT_NEAR (retuneMsOf (te::quantiseParam (0, te::knobWheelValue (0, at18, te::wheelDelta (0, 0.5f), false))), 19.0f, 1.0e-3f);
    EXPECT_NEAR (retuneMsOf (te::quantiseParam (0, te::knobWheelValue (0, at18, te::wheelDelta (0, 0.5f), true))), 18.1f, 1.0e-3f);
    EXPECT_NEAR (retuneMsOf (te::quantiseParam (0, te::knobWheelValue (0, at18, te::wheelDelta (-0.3f, 0), false))), 17.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (te::knobWheelValue (1, 0.5f, te::wheelDelta (0, 0.5f), false), 0.54f);

    // Knob 1 covers its range in 200 units and the speed knob in 260. Fine mode divides the
    // movement by five, so 200 units give 0.2. Downward movement is negative: 0.5 - 100 / 200 = 0.
    EXPECT_FLOAT_EQ (te::knobDragValue (1, 0.0f, 200.0f, false), 1.0f);
    EXPECT_FLOAT_EQ (te::knobDragValue (1, 0.0f, 200.0f, true), 0.2f);
    EXPECT_FLOAT_EQ (te::knobDragValue (0, 0.0f, 260.0f, false), 1.0f);
    EXPECT_FLOAT_EQ (te::knobDragValue (1, 0.5f, -100.0f, false), 0.0f);

    for (int i = 0; i < 24; ++i)
    {
        // The indices whose edits turn the style custom. Index 9 holds the style choice itself and
        // is not among them.
        const bool styleValue = i == 0 || i == 1 || i == 2 || i == 8 || i == 10 || i == 11 || i == 21 || i == 22 || i == 23;
        EXPECT_EQ (te::editMakesStyleCustom (i), styleValue) << i;
    }
}

TEST (TuneEditorValues, MidiOptionsKeepTheOtherBits)
{
    // Switching the source on and off again leaves the two option bits as they were.
    for (int start = 0; start < 8; ++start)
    {
        // Bit 2 (value 4) switches the MIDI source on and bits 0 and 1 are the options; -1 means
        // leave an option alone. Starting from 5, switching on gives (5 & 3) | 4 = 5 and switching
        // off gives 1.
        const int on = te::midiOptionsWith (start, true, -1, -1);
        EXPECT_EQ (on, (start & 3) | 4);
        EXPECT_EQ (te::midiOptionsWith (on, false, -1, -1), start & 3);
    }
    // The third argument drives bit 1 and the fourth bit 0: setting the first on an empty value
    // gives 4 + 2 = 6, and clearing the second in 7 also gives 6.
    EXPECT_EQ (te::midiOptionsWith (0, true, 1, -1), 6);
    EXPECT_EQ (te::midiOptionsWith (7, true, -1, 0), 6);
}

TEST (TuneEditorValues, HashSeesEveryValueAndIgnoresNoise)
{
    Defaults block;
    const auto h = te::paramHash (block);
    EXPECT_NE (h, 0u);
    for (int i = 0; i < 24; ++i)
    {
        Defaults changed;
        // Storing directly bypasses the rounding, so the change of 0.01 reaches the hash even for
        // parameters that have steps.
        changed.params[(size_t) i].store (changed.params[(size_t) i].load() + 0.01f);
        EXPECT_NE (te::paramHash (changed), h) << i;
    }
    Defaults level;
    level.level.store (0.7f);
    EXPECT_NE (te::paramHash (level), h);
    Defaults tiny;
    // A difference of about 1e-7 is float noise; if it changed the hash, an unchanged block could
    // look edited.
    tiny.params[3].store (tiny.params[3].load() + 1.0e-7f);
    EXPECT_EQ (te::paramHash (tiny), h);

    block.params[0].store (brenvo::retuneMsToNormalised (12.5f));
    EXPECT_EQ (te::speedTenths (block), 125);
}

TEST (TuneEditorTexts, KnobsLevelsAndTheOrbLines)
{
    EXPECT_EQ (te::retuneText (brenvo::retuneMsToNormalised (12.5f)), "12,5 ms");
    EXPECT_EQ (te::retuneText (brenvo::retuneMsToNormalised (250.0f)), "250 ms");
    // Hold is shown as a signed distance from the middle, (value - 0.5) * 200, so 0.7 reads +40
    // and zero carries no sign.
    EXPECT_EQ (te::holdText (0.7f), "+40");
    EXPECT_EQ (te::holdText (0.5f), "0");
    EXPECT_EQ (te::holdText (0.0f), "-100");
    EXPECT_EQ (te::levelText (0.6667f), "0,0 dB");
    EXPECT_EQ (te::levelText (1.0f), "+12,0 dB");
    EXPECT_EQ (te::levelText (0.0f), "-120,0 dB");

    EXPECT_EQ (te::noteText (false, 60.0f), cz ("–"));
    // Notes are named after the nearest semitone, with 60 as C4. Cents are the distance from it:
    // 70.6 rounds to 71, which Czech naming calls H, and reads 40 below. That text uses the
    // typographic minus, unlike the ASCII hyphen in the level and hold texts.
    EXPECT_EQ (te::noteText (true, 61.2f), cz ("C♯4"));
    EXPECT_EQ (te::hearingText (false, 60.0f), "ticho");
    EXPECT_EQ (te::hearingText (true, 60.0f), cz ("slyším C4 · 0 ct"));
    EXPECT_EQ (te::hearingText (true, 69.23f), cz ("slyším A4 · +23 ct"));
    EXPECT_EQ (te::hearingText (true, 70.6f), cz ("slyším H4 · −40 ct"));
}

TEST (TuneEditorTexts, LatencyPerVoiceAtBothRates)
{
    // (ceil (rate / lowest frequency) + 32) samples in whole milliseconds.
    const int at48[] = { 19, 14, 8, 6 };
    const int at44[] = { 19, 14, 8, 6 };
    for (int voice = 0; voice < 4; ++voice)
    {
        EXPECT_EQ (te::latencyText (48000.0, voice), cz ("Zpoždění ") + juce::String (at48[voice]) + " ms");
        EXPECT_EQ (te::latencyText (44100.0, voice), cz ("Zpoždění ") + juce::String (at44[voice]) + " ms");
    }
    // The fixed 32 samples last 4 ms at 8 kHz but only 0.67 ms at 48 kHz, which is why voice 3
    // reads 10 ms here instead of 6.
    EXPECT_EQ (te::latencyText (8000.0, 3), cz ("Zpoždění 10 ms"));
}

TEST (TuneEditorTexts, MidiTrackAndGroupLabels)
{
    const std::vector<std::pair<int, juce::String>> tracks { { 3, cz ("Klavír") }, { 7, "Basa" } };
    // Zero means no track has been chosen, which reads differently from an id that is missing from
    // the list. Ids divided by 4096, a power of two, are exact in a float.
    EXPECT_EQ (te::midiTrackLabel (0.0f, tracks), "Vyber MIDI stopu");
    EXPECT_EQ (te::midiTrackLabel (7.0f / 4096.0f, tracks), "Basa");
    EXPECT_EQ (te::midiTrackLabel (9.0f / 4096.0f, tracks), cz ("Stopa už není v projektu"));
    EXPECT_EQ (te::midiTrackLabel (3.0f / 4096.0f, {}), cz ("Stopa už není v projektu"));

    EXPECT_EQ (te::groupItemText (2, {}), cz ("Skupina 2   (prázdná)"));
    EXPECT_EQ (te::groupItemText (1, { cz ("Zpěv"), cz ("Vokály") }), cz ("Skupina 1   (Zpěv, Vokály)"));
    // 42 characters stay, 43 are cut to 40 and an ellipsis; Czech letters count once.
    const juce::StringArray exactly42 { cz ("Řečiště řečiště řečiště řečiště řečiště ř") + "x" };
    // The cut counts characters, not bytes, so this guards the sample text itself: an edit that
    // changed its length would make the two checks below meaningless.
    ASSERT_EQ (exactly42[0].length(), 42);
    EXPECT_EQ (te::groupItemText (3, exactly42), cz ("Skupina 3   (") + exactly42[0] + ")");
    const juce::StringArray longer { exactly42[0] + "y" };
    EXPECT_EQ (te::groupItemText (3, longer), cz ("Skupina 3   (") + exactly42[0].substring (0, 40) + cz ("…)"));
}

TEST (TuneEditorMenus, GroupAndMidiTrackMenusAsData)
{
    std::array<juce::StringArray, 5> members;
    members[1] = { cz ("Zpěv") };
    const auto group = te::groupMenu (1, members);
    // One heading and one entry come before the groups, so group n sits at index n + 1: current
    // group 1 ticks entry 2, and group 4 is entry 5.
    ASSERT_EQ (group.size(), 10u);
    EXPECT_EQ (group[0].text, "Skupina stopy");
    EXPECT_EQ (group[1].id, 1);
    EXPECT_FALSE (group[1].ticked);
    EXPECT_TRUE (group[2].ticked);
    EXPECT_EQ (group[2].text, cz ("Skupina 1   (Zpěv)"));
    EXPECT_EQ (group[5].text, cz ("Skupina 4   (prázdná)"));
    EXPECT_EQ (group[7].kind, te::MenuEntry::note);

    const auto empty = te::midiTrackMenu (0.0f, {});
    ASSERT_EQ (empty.size(), 2u);
    EXPECT_EQ (empty[1].kind, te::MenuEntry::note);
    EXPECT_EQ (empty[1].text, cz ("V projektu není žádná MIDI stopa"));

    const auto tracks = te::midiTrackMenu (7.0f / 4096.0f, { { 3, cz ("Klavír") }, { 7, "Basa" } });
    ASSERT_EQ (tracks.size(), 3u);
    // Track entries carry 1000 plus the track's id, so track 3 has id 1003.
    EXPECT_EQ (tracks[1].id, 1003);
    EXPECT_FALSE (tracks[1].ticked);
    EXPECT_TRUE (tracks[2].ticked);

    // A style and a saved preset can be ticked together: style 2 by its number, "Bb" by its name.
    // Saved presets begin at index 6 with id 100, and an empty list puts a note in that place.
    const auto presets = te::presetMenu (2, { "aa", "Bb" }, "Bb");
    EXPECT_TRUE (presets[2].ticked); // "Moderní"
    EXPECT_EQ (presets[6].id, 100);
    EXPECT_TRUE (presets[7].ticked);
    EXPECT_EQ (presets.back().id, 50);
    EXPECT_EQ (te::presetMenu (0, {}, {})[6].text, cz ("Zatím žádné, ulož si je tlačítkem Uložit"));

    EXPECT_TRUE (te::qualityMenu (2)[3].ticked);
}

TEST (TuneEditorAxis, KeyboardFractionClampsAndMovesWithTheVoice)
{
    // Male voices start at C2 (36), female ones an octave higher.
    EXPECT_FLOAT_EQ (te::keyboardFraction (36.0f, 1), 0.5f / 21.0f);
    EXPECT_FLOAT_EQ (te::keyboardFraction (48.0f, 2), 0.5f / 21.0f);
    EXPECT_FLOAT_EQ (te::keyboardFraction (37.0f, 1), 1.0f / 21.0f); // C♯ between the first two white keys
    EXPECT_FLOAT_EQ (te::keyboardFraction (60.0f, 1), 14.5f / 21.0f);
    EXPECT_FLOAT_EQ (te::keyboardFraction (60.0f, 2), 7.5f / 21.0f);
    // The 0.4 semitone above C moves the mark by 0.4 * 0.55 = 0.22 of a key, to 0.72 / 21, about
    // 0.0343.
    EXPECT_NEAR (te::keyboardFraction (36.4f, 1), (0.5f + 0.4f * 0.55f) / 21.0f, 1.0e-6f);
    EXPECT_FLOAT_EQ (te::keyboardFraction (20.0f, 1), 0.0f);
    EXPECT_FLOAT_EQ (te::keyboardFraction (90.0f, 1), 1.0f);
    // NaN compares false with any limit, so clamping alone need not catch it; the result must
    // still be a usable position.
    EXPECT_FLOAT_EQ (te::keyboardFraction (std::nanf (""), 1), 0.0f);
    // Monotonic over the three octaves.
    float previous = -1.0f;
    for (float p = 36.0f; p < 72.0f; p += 0.25f)
    {
        const float f = te::keyboardFraction (p, 1);
        EXPECT_GE (f, previous) << p;
        previous = f;
    }
}

TEST (TuneEditorPresetForm, RoundTripShortFilesKeepScaleAndGroup)
{
    Defaults source;
    source.params[1].store (0.25f);
    source.params[5].store (3.0f / 11.0f);
    source.params[20].store (0.5f);
    source.strength.store (0.4f);
    const auto preset = te::presetToVar (source, "Moje");
    ASSERT_EQ (preset["values"].size(), 24);
    EXPECT_EQ (preset["name"].toString(), "Moje");

    Defaults target;
    // The target gets values of its own in 20 and 17, so the checks below can tell a kept value
    // from a loaded one.
    target.params[20].store (0.75f);
    target.params[17].store (0.3f);
    EXPECT_EQ (te::loadPresetInto (target, preset, false), "Moje");
    EXPECT_FLOAT_EQ (target.params[1].load(), 0.25f);
    EXPECT_FLOAT_EQ (target.params[5].load(), 3.0f / 11.0f);
    EXPECT_FLOAT_EQ (target.strength.load(), 0.4f);
    EXPECT_FLOAT_EQ (target.params[20].load(), 0.75f); // the group is never loaded
    EXPECT_FLOAT_EQ (target.params[17].load(), 0.3f);

    // 21 numbers: 21 ... 23 take their defaults; keep-scale leaves 5, 6, 7, 18, 19.
    juce::Array<juce::var> values;
    for (int i = 0; i < 21; ++i)
        values.add (0.9);
    // The var made from this pointer takes shared ownership of the reference-counted object, so
    // nothing here deletes it.
    auto* object = new juce::DynamicObject();
    object->setProperty ("values", values);
    const juce::var shortPreset (object);
    Defaults kept;
    // Set away from their defaults first; otherwise the zeros expected at the end would not prove
    // that missing entries are reset.
    kept.params[21].store (0.6f);
    kept.params[22].store (0.6f);
    kept.params[23].store (0.6f);
    kept.params[18].store (4.0f / 7.0f);
    kept.params[19].store (5.0f / 4096.0f);
    const float root = kept.params[5].load(), type = kept.params[6].load(), custom = kept.params[7].load();
    te::loadPresetInto (kept, shortPreset, true);
    EXPECT_FLOAT_EQ (kept.params[0].load(), 0.9f);
    EXPECT_FLOAT_EQ (kept.params[5].load(), root);
    EXPECT_FLOAT_EQ (kept.params[6].load(), type);
    EXPECT_FLOAT_EQ (kept.params[7].load(), custom);
    EXPECT_FLOAT_EQ (kept.params[18].load(), 4.0f / 7.0f);
    EXPECT_FLOAT_EQ (kept.params[19].load(), 5.0f / 4096.0f);
    for (int i : { 21, 22, 23 })
        EXPECT_FLOAT_EQ (kept.params[(size_t) i].load(), 0.0f) << i;
    // Unlike the missing numbers in the list, a missing strength is not reset to anything.
    EXPECT_FLOAT_EQ (kept.strength.load(), 1.0f); // absent: unchanged
}

TEST (TuneEditorPresetForm, OutOfRangeValuesAreClampedAndNonNumbersKeepTheirValue)
{
    juce::var preset;
    ASSERT_TRUE (juce::JSON::parse (R"({"values": [5, -2, "x", null, 0.5], "level": 5, "strength": "loud"})", preset).wasOk());
    Defaults block;
    // Read before loading, because entries that are not numbers must leave the block's present
    // values in place. They still hold their position in the list, so the 0.5 after "x" and null
    // lands in parameter 4.
    const float hold = block.params[2].load(), width = block.params[3].load();
    te::loadPresetInto (block, preset, false);
    EXPECT_FLOAT_EQ (block.params[0].load(), 1.0f);
    EXPECT_FLOAT_EQ (block.params[1].load(), 0.0f);
    EXPECT_FLOAT_EQ (block.params[2].load(), hold);
    EXPECT_FLOAT_EQ (block.params[3].load(), width);
    EXPECT_FLOAT_EQ (block.params[4].load(), 0.5f);
    EXPECT_FLOAT_EQ (block.level.load(), 1.0f); // +12 dB at most, never +156
    EXPECT_FLOAT_EQ (block.strength.load(), 1.0f);
}
