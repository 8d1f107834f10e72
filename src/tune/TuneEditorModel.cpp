/*
 * Holds the editor's geometry, value conversions, texts and menus as functions without state of
 * their own, all in fixed design units. A point becomes a control id through controlAt, and
 * controlRect leads back from many of those ids to an area. Values travel between the shared
 * block's normalised 0 to 1 range and milliseconds, cents, decibels or choices, and the speed
 * curve is repeated in several places that have to agree. Menus are built as plain lists with
 * numeric ids and become JUCE menus only in toPopupMenu.
 */
#include "tune/TuneEditorModel.h"

#include "effects/EffectTypes.h"
#include "effects/ParamValues.h"
#include "effects/TuneParams.h"

#include <algorithm>
#include <cmath>

namespace brenvo::tuneeditor
{
namespace
{
using R = juce::Rectangle<float>;

juce::String cz (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// NaN and infinity become 0, so a broken value cannot pass through a comparison-based limit.
float clamp01 (float x) noexcept
{
    return std::isfinite (x) ? juce::jlimit (0.0f, 1.0f, x) : 0.0f;
}

// Halves go away from zero: 0.5 gives 1 and -0.5 gives -1.
int nearest (double x) noexcept
{
    return (int) std::round (x);
}

constexpr float keyboardX = 34.0f, keyboardY = 590.0f, keyboardW = 1112.0f, keyboardH = 104.0f;
// Pitch classes in the order the keys are drawn, so a position in these tables is also a key
// number within its octave.
constexpr int whiteClasses[] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int blackClasses[] = { 1, 3, 6, 8, 10 };
// For each black key, the white key on its left: class 6 is the third black key and follows white
// key 3.
constexpr int blackLeftWhite[] = { 0, 1, 3, 4, 5 };

// Some of these areas overlap: the source switch lies inside the source box, and the MIDI track
// selector crosses the scale type row. controlAt settles that by its order and by the mode.
const R presetBoxRect { 50, 8, 270, 30 }, holdRect { 330, 8, 158, 30 }, saveRect { 496, 8, 72, 30 },
    resetRect { 576, 8, 68, 30 }, slotARect { 656, 8, 36, 30 }, slotBRect { 692, 8, 36, 30 },
    copyRect { 736, 8, 92, 30 }, sourceSwitchRect { 30, 72, 130, 30 }, sourceBoxRect { 20, 62, 150, 150 },
    midiTrackRect { 34, 446, 330, 34 }, midiSilentRect { 378, 446, 210, 34 }, midiOctaveRect { 602, 446, 210, 34 },
    stabiliserRect { 320, 74, 344, 30 }, scaleTypeRect { 34, 426, 318, 30 }, advancedRect { 428, 716, 132, 32 },
    bypassRect { 1072, 716, 88, 32 }, voiceMapRect { 836, 8, 112, 30 }, qualityRect { 926, 716, 134, 32 },
    groupRect { 956, 8, 112, 30 };

R voiceRect (int i)
{
    return { 32.0f, 254.0f + 36.0f * (float) i, 126.0f, 30.0f };
}

// The hit area is a circle reaching 4 units past the rim, so a knob of 86 answers within 47 units
// of its centre.
bool knobHit (const Knob& k, juce::Point<float> p)
{
    return p.getDistanceFrom ({ k.cx, k.cy }) <= k.diameter * 0.5f + 4.0f;
}

float paramDefault (int index)
{
    return effectTypeInfo (EffectType::tune).params[(size_t) index].defaultValue;
}
} // namespace

// The first number is the parameter index. The position in the array gives the control id,
// knobFirst plus position, so moving an entry changes the id it answers to.
const std::array<Knob, 9> knobs { {
    { 0, 290, 174, 86, false, "Rychlost" },
    { 21, 440, 174, 86, false, "Přechod" },
    { 22, 290, 320, 86, false, "Centy" },
    { 23, 440, 320, 86, false, "Čas" },
    { 1, 900, 174, 86, false, "Míra" },
    { 2, 1060, 174, 86, false, "Výdrž" },
    { 11, 880, 320, 78, true, "Vibrato" },
    { 16, 982, 320, 78, true, "Formanty" },
    { 10, 1084, 320, 78, false, "Přirozenost" },
} };

// Rows with -1 have no parameter index and are told apart by the second number. The last number is
// the track's y, and the row's position gives its control id.
const std::array<SliderRow, 7> sliderRows { {
    { 13, 0, "Citlivost", 104 },
    { 14, 0, "Posun", 188 },
    { 15, 0, "Základní ladění", 222 },
    { 3, 0, "Šířka", 306 },
    { 4, 0, "Poměr", 340 },
    { -1, 1, "Míchání", 424 },
    { -1, 2, "Hlasitost", 458 },
} };

juce::Rectangle<float> sliderTrack (int row)
{
    return { sliderX, sliderRows[(size_t) row].trackY, sliderWidth, sliderHeight };
}

// Splits a selector into n equal cells inside a 3-unit border. The 130-wide source switch has
// cells of 62, and the second starts at 30 + 3 + 62 = 95. A point on the border belongs to no
// cell.
juce::Rectangle<float> selectorCell (juce::Rectangle<float> r, int i, int n)
{
    const float w = (r.getWidth() - 6.0f) / (float) n;
    return { r.getX() + 3.0f + (float) i * w, r.getY() + 3.0f, w, r.getHeight() - 6.0f };
}

// Three octaves make 21 white keys. Each is 2 units narrower than its share, which leaves a gap
// that hits no white key.
juce::Rectangle<float> whiteKeyRect (int key)
{
    const float kw = keyboardW / 21.0f;
    return { keyboardX + (float) key * kw, keyboardY, kw - 2.0f, keyboardH };
}

// Centres the key on the gap between two white keys: half its width is 0.28 of a white key, and
// the last unit is half the gap. Key 7 is the third black key of the second octave, so it
// straddles the boundary after 7 + 3 + 1 = 11 white keys.
juce::Rectangle<float> blackKeyRect (int key)
{
    const float kw = keyboardW / 21.0f;
    const float x = (float) (7 * (key / 5) + blackLeftWhite[key % 5] + 1) * kw + keyboardX - 0.28f * kw - 1.0f;
    return { x, keyboardY, 0.56f * kw, 0.58f * keyboardH };
}

juce::Rectangle<float> keyMarkerRect (bool black, int key)
{
    if (black)
    {
        const auto r = blackKeyRect (key);
        return { r.getX() + 2.0f, r.getBottom() - 6.0f, r.getWidth() - 4.0f, 4.0f };
    }
    const auto r = whiteKeyRect (key);
    return { r.getX(), r.getBottom() - 6.0f, r.getWidth(), 6.0f };
}

// Gives the marker of a MIDI note, or an empty rectangle outside the 36 notes shown. Note 61 with
// voice type 2 lies 13 above the base of 48, which is class 1 in octave 1 and so black key 5.
juce::Rectangle<float> noteMarkerRect (int note, int voiceType)
{
    const int rel = note - keyboardBaseNote (voiceType);
    // Also keeps the remainder and the division below from seeing a negative number.
    if (rel < 0 || rel >= 36)
        return {};
    const int pc = rel % 12, octave = rel / 12;
    for (int i = 0; i < 7; ++i)
        if (whiteClasses[i] == pc)
            return keyMarkerRect (false, 7 * octave + i);
    for (int i = 0; i < 5; ++i)
        if (blackClasses[i] == pc)
            return keyMarkerRect (true, 5 * octave + i);
    return {};
}

juce::Rectangle<float> stripRect (int which)
{
    return { 34.0f, which == 0 ? 466.0f : 518.0f, 1112.0f, 46.0f };
}

// The marker is centred on the pitch, so at the very ends of the strip half of it reaches outside.
// The upper strip's marker is twice as wide as the lower one's.
juce::Rectangle<float> stripMarkerRect (int which, bool voiced, float pitch, int voiceType)
{
    if (! voiced)
        return {};
    const auto strip = stripRect (which);
    const float x = strip.getX() + keyboardFraction (pitch, voiceType) * strip.getWidth();
    const float w = which == 0 ? 12.0f : 6.0f;
    return { x - w / 2.0f, strip.getY() + 6.0f, w, 34.0f };
}

int whiteKeyPitchClass (int key)
{
    return whiteClasses[key % 7];
}

int blackKeyPitchClass (int key)
{
    return blackClasses[key % 5];
}

// Styles run from 1 to 4; a number outside that takes the nearest button instead of reading past
// the tables.
juce::Rectangle<float> styleButtonRect (int style)
{
    constexpr float xs[] = { 20, 132, 236, 324 }, ws[] = { 104, 96, 80, 80 };
    const int i = juce::jlimit (1, 4, style) - 1;
    return { xs[i], 716.0f, ws[i], 32.0f };
}

// Returns the first control that contains the point, so the order of the tests decides wherever
// areas overlap. A rectangle excludes its right and bottom edges: x = 692 belongs to slot B
// although slot A ends there.
int controlAt (juce::Point<float> p, bool midiMode, bool advancedShown)
{
    const std::pair<R, int> header[] = { { presetBoxRect, presetBox }, { holdRect, holdScaleButton },
                                         { saveRect, saveButton },       { resetRect, resetButton },
                                         { slotARect, slotAButton },     { slotBRect, slotBButton },
                                         { copyRect, copySlotButton } };
    for (const auto& [r, id] : header)
        if (r.contains (p))
            return id;

    // The cells come before the box around them, which would otherwise take their clicks; their
    // border still falls to the box.
    for (int i = 0; i < 2; ++i)
        if (selectorCell (sourceSwitchRect, i, 2).contains (p))
            return i == 0 ? sourceScaleCell : sourceMidiCell;
    if (sourceBoxRect.contains (p))
        return sourceBox;

    // These selectors share their part of the window with the scale controls, so the mode decides
    // which of the two sets can be hit.
    if (midiMode)
    {
        if (midiTrackRect.contains (p))
            return midiTrackSelector;
        if (midiSilentRect.contains (p))
            return midiSilentSelector;
        if (midiOctaveRect.contains (p))
            return midiOctaveSelector;
    }

    for (int i = 0; i < 4; ++i)
        if (voiceRect (i).contains (p))
            return voiceFirst + i;
    for (int i = 0; i < 4; ++i)
        if (selectorCell (stabiliserRect, i, 4).contains (p))
            return stabiliserFirst + i;
    for (int i = 0; i < (int) knobs.size(); ++i)
        if (knobHit (knobs[(size_t) i], p))
            return knobFirst + i;

    if (! midiMode)
    {
        for (int i = 0; i < 3; ++i)
            if (selectorCell (scaleTypeRect, i, 3).contains (p))
                return scaleTypeFirst + i;
        // Black keys lie on top of the white ones and have to be tested first, or the white key
        // below would answer.
        for (int i = 0; i < 15; ++i)
            if (blackKeyRect (i).contains (p))
                return blackKeyFirst + i;
        for (int i = 0; i < 21; ++i)
            if (whiteKeyRect (i).contains (p))
                return whiteKeyFirst + i;
    }

    // Style ids start at styleFirst + 1, because the style number itself is added; controlRect
    // uses the same range.
    for (int s = 1; s <= 4; ++s)
        if (styleButtonRect (s).contains (p))
            return styleFirst + s;

    const std::pair<R, int> rest[] = { { advancedRect, advancedButton }, { bypassRect, bypassButton },
                                       { voiceMapRect, voiceMapButton }, { qualityRect, qualityButton },
                                       { groupRect, groupButton } };
    for (const auto& [r, id] : rest)
        if (r.contains (p))
            return id;

    // The tracks answer only while the advanced panel is shown. Each hit area is 8 units wider on
    // both sides and 12 taller above and below than the drawn track.
    if (advancedShown)
        for (int i = 0; i < (int) sliderRows.size(); ++i)
            if (sliderTrack (i).expanded (8.0f, 12.0f).contains (p))
                return sliderFirst + i;

    return none;
}

// Knobs, keys and sliders are not covered and give an empty rectangle, as do unknown ids; their
// areas come from the knob table, the key functions and sliderTrack.
juce::Rectangle<float> controlRect (int id)
{
    switch (id)
    {
        case presetBox: return presetBoxRect;
        case holdScaleButton: return holdRect;
        case saveButton: return saveRect;
        case resetButton: return resetRect;
        case slotAButton: return slotARect;
        case slotBButton: return slotBRect;
        case copySlotButton: return copyRect;
        case sourceScaleCell: return selectorCell (sourceSwitchRect, 0, 2);
        case sourceMidiCell: return selectorCell (sourceSwitchRect, 1, 2);
        case sourceBox: return sourceBoxRect;
        case midiTrackSelector: return midiTrackRect;
        case midiSilentSelector: return midiSilentRect;
        case midiOctaveSelector: return midiOctaveRect;
        case advancedButton: return advancedRect;
        case bypassButton: return bypassRect;
        case voiceMapButton: return voiceMapRect;
        case qualityButton: return qualityRect;
        case groupButton: return groupRect;
        default: break;
    }
    if (id >= voiceFirst && id < voiceFirst + 4)
        return voiceRect (id - voiceFirst);
    if (id >= stabiliserFirst && id < stabiliserFirst + 4)
        return selectorCell (stabiliserRect, id - stabiliserFirst, 4);
    if (id >= scaleTypeFirst && id < scaleTypeFirst + 3)
        return selectorCell (scaleTypeRect, id - scaleTypeFirst, 3);
    if (id > styleFirst && id <= styleFirst + 4)
        return styleButtonRect (id - styleFirst);
    return {};
}

// Puts a value on the grid its parameter allows. With three choices the results are 0, 0.5 and 1;
// the speed is rounded in milliseconds and turned back, and other values are only clamped.
float quantiseParam (int index, float value)
{
    float v = clamp01 (value);
    if (const int n = tuneParamChoiceCount (index); n > 0)
    {
        const int k = juce::jlimit (0, n - 1, tuneChoiceFromNormalised (index, v));
        // A single choice would divide by zero, so it is fixed at 0.
        v = n == 1 ? 0.0f : (float) k / (float) (n - 1);
    }
    if (index == 0)
    {
        // The curve runs from -3 ms at 0 to 400 ms at 1, with steps of 0.1 ms below 100 and whole
        // ones above. A value of 0.5 gives about 84.708 ms, is rounded to 84.7 and goes back
        // through the inverse power, 1 / 2.2.
        double ms = std::pow ((double) v, 2.2) * 403.0 - 3.0;
        ms = ms < 100.0 ? std::round (ms * 10.0) / 10.0 : std::round (ms);
        v = std::pow (juce::jlimit (0.0f, 1.0f, (float) ((ms + 3.0) / 403.0)), 0.45454544f);
    }
    return v;
}

// Says whether a user edit of this parameter leaves the chosen style. Of the parameters on the
// knobs only 16 is missing here, so turning that knob keeps the style.
bool editMakesStyleCustom (int index)
{
    switch (index)
    {
        case 0: case 1: case 2: case 8: case 10: case 11: case 21: case 22: case 23: return true;
        default: return false;
    }
}

// The atomics may hold a value out of range or not finite; reading through here gives 0 to 1 in
// any case.
float clampedParam (const EffectParams& block, int index)
{
    return clamp01 (block.params[(size_t) index].load());
}

int choiceOf (const EffectParams& block, int index)
{
    return tuneChoiceFromNormalised (index, clampedParam (block, index));
}

// A full turn takes 200 units of travel, or 260 for the speed, and the fine mode moves a fifth as
// far. Dragging 50 units up adds 0.25, or 0.05 when fine. The result may leave 0 to 1 and needs
// clamping before it is stored.
float knobDragValue (int param, float startValue, float dragUp, bool fine)
{
    const float travel = param == 0 ? 260.0f : 200.0f;
    return startValue + dragUp * (fine ? 0.2f : 1.0f) / travel;
}

// The vertical movement wins; the horizontal one counts only when there is no vertical one, as
// some systems turn a shifted wheel sideways.
float wheelDelta (float deltaX, float deltaY)
{
    return (deltaY != 0.0f ? deltaY : deltaX) * 0.08f;
}

float knobWheelValue (int param, float value, float delta, bool fine)
{
    if (param != 0)
        return value + delta;
    // The speed moves in milliseconds, because equal normalised steps would be very unequal ones
    // on its curve. Only the direction of the wheel counts: one event is 1 ms, or 0.1 ms when
    // fine.
    const float sign = delta > 0.0f ? 1.0f : (delta < 0.0f ? -1.0f : 0.0f);
    return retuneMsToNormalised (normalisedToRetuneMs (value) + sign * (fine ? 0.1f : 1.0f));
}

// Packs the options into three bits: 4 for the MIDI source, 2 for leaving the voice alone when
// MIDI is silent, 1 for the exact octave. A negative argument keeps the current bit. From 3,
// turning MIDI on with whenSilent 0 and octave -1 gives 4 + 0 + 1 = 5.
int midiOptionsWith (int current, bool midiSource, int whenSilent, int octave)
{
    const int b = juce::jlimit (0, 7, current);
    const bool leave = whenSilent < 0 ? (b & 2) != 0 : whenSilent != 0;
    const bool exact = octave < 0 ? (b & 1) != 0 : octave != 0;
    return (midiSource ? 4 : 0) | (leave ? 2 : 0) | (exact ? 1 : 0);
}

// An FNV-style hash taken over whole 32-bit words, for noticing that the block has changed. Values
// are rounded first, parameters to 0.00001 and the other two to 0.0001, so smaller movements can
// go unnoticed. The order of mixing is part of the result.
std::uint32_t paramHash (const EffectParams& block)
{
    std::uint32_t hash = 2166136261u;
    const auto mix = [&hash] (double scaled) {
        // Casting a NaN or an oversized double to an integer is undefined, so the value is
        // replaced or limited first. Going through the signed type keeps negative values well
        // defined.
        const double r = std::isfinite (scaled) ? std::nearbyint (juce::jlimit (-9.0e15, 9.0e15, scaled)) : 0.0;
        const auto word = (std::uint32_t) (std::uint64_t) (std::int64_t) r;
        hash = (hash ^ word) * 16777619u;
    };
    for (const auto& p : block.params)
        mix ((double) p.load() * 100000.0);
    mix ((double) block.strength.load() * 10000.0);
    mix ((double) block.level.load() * 10000.0);
    return hash;
}

// The same curve as in quantiseParam, as an integer in tenths of a millisecond: -30 at 0 and 4000
// at 1.
int speedTenths (const EffectParams& block)
{
    return nearest ((std::pow ((double) clampedParam (block, 0), 2.2) * 403.0 - 3.0) * 10.0);
}

juce::String retuneText (float normalised)
{
    const float ms = normalisedToRetuneMs (clamp01 (normalised));
    // One decimal below 100 ms and none above matches the steps quantiseParam rounds to.
    return formatParamNumber (ms, ms < 100.0f ? 1 : 0, false) + " ms";
}

// Spreads 0 to 1 over -100 to +100, so 0.75 reads "+50" and the middle reads "0" without a sign.
juce::String holdText (float normalised)
{
    const int n = nearest ((2.0 * clamp01 (normalised) - 1.0) * 100.0);
    return (n > 0 ? "+" : "") + juce::String (n);
}

// Linear in decibels from -24 to +12, with 0 dB at two thirds; 0.5 reads "-6,0 dB". The bottom
// 0.004 is shown as -120 dB.
juce::String levelText (float level)
{
    const float db = level <= 0.004f ? -120.0f : level * 36.0f - 24.0f;
    auto text = juce::String (db, 1).replaceCharacter ('.', ',');
    // A tiny negative level rounds to minus zero, which would show a sign on nothing. The plus
    // sign below waits for 0.05 dB for the same reason.
    if (text == "-0,0")
        text = "0,0";
    return (db > 0.05f ? "+" : "") + text + " dB";
}

juce::String latencyText (double sampleRate, int voiceType)
{
    const double f = voiceRangeHz (voiceType).first;
    // One period of the voice range's first frequency plus 32 samples, in milliseconds. At 48000
    // Hz and 80 Hz that is 600 + 32 = 632 samples, shown as 13 ms. The lower limit avoids dividing
    // by a zero sample rate.
    const int n = nearest ((std::ceil (sampleRate / f) + 32.0) * 1000.0 / std::max (sampleRate, 1.0));
    return cz ("Zpoždění ") + juce::String (n) + " ms";
}

juce::String noteText (bool voiced, float correctedPitch)
{
    return voiced ? midiNoteName (nearest (correctedPitch)) : cz ("–");
}

// Splits the pitch into the nearest note and the cents left over: 60.25 is note 60 and "+25 ct",
// while 60.5 rounds up to note 61 and shows 50 cents below it. The sign is added by hand to get
// the typographic minus.
juce::String hearingText (bool voiced, float sungPitch)
{
    if (! voiced)
        return "ticho";
    const int n = nearest (sungPitch);
    const int c = nearest ((sungPitch - (float) n) * 100.0);
    const auto sign = c >= 1 ? juce::String ("+") : (c <= -1 ? cz ("−") : juce::String());
    return cz ("slyším ") + midiNoteName (n) + cz (" · ") + sign + juce::String (std::abs (c)) + " ct";
}

// Packs what hearingText shows into one integer, so a change can be found without building the
// string. 60.25 gives 60525; the cents stay within 50 of the middle 500, so neighbouring notes
// cannot share a key. Silence is -2 and a voiced pitch that is not finite is -1.
int hearingKey (bool voiced, float sungPitch)
{
    if (! voiced || ! std::isfinite (sungPitch))
        return voiced ? -1 : -2;
    const int n = nearest (sungPitch);
    return 1000 * juce::jlimit (0, 1000, n) + 500 + nearest ((sungPitch - (float) n) * 100.0);
}

const juce::Rectangle<float> noteTextArea { 603, 196, 140, 56 }, hearingTextArea { 533, 354, 280, 20 };

juce::String midiTrackLabel (float param19, const std::vector<std::pair<int, juce::String>>& tracks)
{
    // The track id is stored as id / 4096, which a float holds exactly, so id 5 comes back as 5.
    // Below 1 no track has been chosen; an id missing from the list gets its own text.
    const int id = nearest ((double) clamp01 (param19) * 4096.0);
    if (id < 1)
        return "Vyber MIDI stopu";
    for (const auto& [trackId, name] : tracks)
        if (trackId == id)
            return name;
    return cz ("Stopa už není v projektu");
}

juce::String groupItemText (int group, const juce::StringArray& members)
{
    auto text = members.joinIntoString (", ");
    // Text of 41 or 42 characters stays whole; longer text is cut to 40 plus the ellipsis.
    if (text.length() > 42)
        text = text.substring (0, 40) + cz ("…");
    const auto label = text.isEmpty() ? cz ("(prázdná)") : "(" + text + ")";
    return "Skupina " + juce::String (group) + "   " + label;
}

// The lowest note of the three octaves shown. The note markers and keyboardFraction both start
// from it, which keeps the strips aligned with the keys.
int keyboardBaseNote (int voiceType)
{
    return voiceType >= 2 ? 48 : 36;
}

float keyboardFraction (float pitch, int voiceType)
{
    constexpr int whiteIndex[] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
    constexpr bool isBlack[] = { false, true, false, true, false, false, true, false, true, false, true, false };
    if (! std::isfinite (pitch))
        return 0.0f;
    const double rel = (double) pitch - keyboardBaseNote (voiceType);
    const double n = std::floor (rel + 0.5);
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // -1 gives class 11.
    const int k = (int) (((long long) n % 12 + 12) % 12);
    const double o = std::floor (n / 12.0);
    const double x = (7.0 * o + whiteIndex[k] + 0.5 + (isBlack[k] ? 0.5 : 0.0) + (rel - n) * 0.55) / 21.0;
    return (float) juce::jlimit (0.0, 1.0, x);
}

// The values are written in the block's order, and their position is the only thing that
// identifies them, as loadPresetInto reads them back by index. The var keeps the reference-counted
// object alive.
juce::var presetToVar (const EffectParams& block, const juce::String& name)
{
    juce::Array<juce::var> values;
    for (const auto& p : block.params)
        values.add ((double) p.load());
    auto* object = new juce::DynamicObject();
    object->setProperty ("values", values);
    object->setProperty ("strength", (double) block.strength.load());
    object->setProperty ("level", (double) block.level.load());
    object->setProperty ("name", name);
    return juce::var (object);
}

// Takes over what the preset holds and returns its name, or an empty string. Entries that are
// missing or not numbers leave the current value in place, and numbers are clamped to 0 to 1.
juce::String loadPresetInto (EffectParams& block, const juce::var& preset, bool keepScale)
{
    const auto isNumber = [] (const juce::var& v) { return v.isDouble() || v.isInt() || v.isInt64(); };
    const auto value01 = [] (const juce::var& v) { return clamp01 ((float) (double) v); };

    if (const auto* values = preset["values"].getArray())
    {
        const int n = values->size();
        for (int i = 0; i < std::min (n, numEffectParams); ++i)
        {
            // Parameters 17 and 20 are never taken from a preset, though presetToVar writes them,
            // as their places in the array have to stay filled.
            if (i == 17 || i == 20)
                continue;
            if (keepScale && (i == 5 || i == 6 || i == 7 || i == 18 || i == 19))
                continue;
            if (isNumber (values->getReference (i)))
                block.params[(size_t) i].store (value01 (values->getReference (i)));
        }
        // An array too short to reach these three resets them to their defaults, so nothing from
        // the previous sound stays in them. With 22 values, 21 is loaded and 22 and 23 are reset.
        for (int i : { 21, 22, 23 })
            if (i >= n)
                block.params[(size_t) i].store (paramDefault (i));
    }
    if (isNumber (preset["strength"]))
        block.strength.store (value01 (preset["strength"]));
    if (isNumber (preset["level"]))
        block.level.store (value01 (preset["level"]));
    return preset.hasProperty ("name") ? preset["name"].toString() : juce::String();
}

namespace
{
MenuEntry header (const juce::String& text)
{
    return { MenuEntry::header, 0, text, false };
}
// Shown as a line of text: toPopupMenu adds it disabled, so its id of -1 cannot be chosen.
MenuEntry note (const juce::String& text)
{
    return { MenuEntry::note, -1, text, false };
}
MenuEntry separator()
{
    return { MenuEntry::separator, 0, {}, false };
}
MenuEntry entry (int id, const juce::String& text, bool ticked)
{
    return { MenuEntry::item, id, text, ticked };
}
} // namespace

// Item ids are the group number plus one, because a JUCE menu returns 0 when it is dismissed. The
// members are indexed by the group number itself.
Menu groupMenu (int group, const std::array<juce::StringArray, 5>& members)
{
    Menu m { header ("Skupina stopy"), entry (1, "Bez skupiny", group == 0) };
    for (int i = 1; i <= 4; ++i)
        m.push_back (entry (i + 1, groupItemText (i, members[(size_t) i]), group == i));
    m.push_back (separator());
    m.push_back (note (cz ("Stopy ve stejné skupině sdílejí stupnici (nebo MIDI) a nastavení opravy.")));
    m.push_back (note (cz ("Vlastní zůstává: Hlas, Zdvojení, Citlivost, Posun a hlasitost.")));
    m.push_back (note (cz ("Po přidání stopa převezme nastavení skupiny.")));
    return m;
}

// Items carry 1000 plus the track id. None is ticked when no track is chosen or the chosen one is
// gone.
Menu midiTrackMenu (float param19, const std::vector<std::pair<int, juce::String>>& tracks)
{
    Menu m { header (cz ("MIDI stopa, která určuje tóny")) };
    const int current = nearest ((double) clamp01 (param19) * 4096.0);
    if (tracks.empty())
        m.push_back (note (cz ("V projektu není žádná MIDI stopa")));
    for (const auto& [id, name] : tracks)
        m.push_back (entry (1000 + id, name, id == current));
    return m;
}

// One result number tells three kinds of item apart: 1 to 4 are styles, 50 opens the folder, and
// presets count up from 100 without an upper limit, so their range comes last.
Menu presetMenu (int style, const juce::StringArray& presetNames, const juce::String& shownName)
{
    Menu m { header (cz ("Hotové styly")) };
    for (int s = 1; s <= 4; ++s)
        m.push_back (entry (s, tuneStyleName (s), s == style));
    m.push_back (header (cz ("Moje předvolby")));
    if (presetNames.isEmpty())
        m.push_back (note (cz ("Zatím žádné, ulož si je tlačítkem Uložit")));
    for (int k = 0; k < presetNames.size(); ++k)
        m.push_back (entry (100 + k, presetNames[k], presetNames[k] == shownName));
    m.push_back (separator());
    m.push_back (entry (50, cz ("Otevřít složku s předvolbami"), false));
    return m;
}

// Root notes use ids 1 to 12, one above the pitch class, and the scales 20 to 22, so both sections
// can share one menu.
Menu scaleMenu (int root, int scale)
{
    Menu m { header (cz ("Základní tón")) };
    for (int pc = 0; pc < 12; ++pc)
        m.push_back (entry (pc + 1, pitchClassName (pc), pc == root));
    m.push_back (header ("Stupnice"));
    for (int s = 0; s < 3; ++s)
        m.push_back (entry (20 + s, tuneScaleName (s), s == scale));
    return m;
}

// Serves two menus. In each, id 1 clears and id 2 sets the option's bit, 2 for silence and 1 for
// the octave, as midiOptionsWith packs them.
Menu midiOptionMenu (bool whenSilent, int options)
{
    if (whenSilent)
    {
        const bool leave = (options & 2) != 0;
        return { header (cz ("Když MIDI mlčí")), entry (1, cz ("Držet stupnici"), ! leave),
                 entry (2, cz ("Nechat zpěv, jak je"), leave) };
    }
    const bool exact = (options & 1) != 0;
    return { header (cz ("Oktáva")), entry (1, cz ("Nejbližší k zpěvu"), ! exact),
             entry (2, cz ("Přesně podle MIDI"), exact) };
}

// Ids are the quality plus one, which leaves 0 free for a dismissed menu.
Menu qualityMenu (int quality)
{
    return { header ("Kvalita orbu"), entry (1, cz ("Vysoká (nejhezčí)"), quality == 0),
             entry (2, cz ("Střední (lehčí, 30 snímků/s)"), quality == 1),
             entry (3, cz ("Nízká (jednoduchý orb, nejméně zatěžuje)"), quality == 2) };
}

juce::PopupMenu toPopupMenu (const Menu& menu)
{
    juce::PopupMenu popup;
    for (const auto& e : menu)
    {
        switch (e.kind)
        {
            case MenuEntry::header: popup.addSectionHeader (e.text); break;
            case MenuEntry::separator: popup.addSeparator(); break;
            case MenuEntry::note: popup.addItem (e.id, e.text, false, false); break;
            case MenuEntry::item: popup.addItem (e.id, e.text, true, e.ticked); break;
        }
    }
    return popup;
}
} // namespace brenvo::tuneeditor
