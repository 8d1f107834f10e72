/*
 * Draws the pitch-correction editor in a fixed design space that one transform in paint scales to
 * the window. paint lays down background and panels, then the orb and strips or, when glReady is
 * set, the holes left for them, then each section whose area meets the clip, and finally the
 * problem card over everything. The sections turn the values in params, the state published by fx
 * and the hover and slot fields into calls to the pill, segment and knob primitives, and they set
 * no member of the editor. Geometry, texts and control ids come largely from the te model, so a
 * hover highlight depends on the id compared here matching the id of the control at that place.
 */
#include "tune/TuneEditor.h"

#include "look/Logo.h"
#include "look/Palette.h"
#include "effects/EffectRecords.h"
#include "effects/ParamValues.h"
#include "effects/TuneFx.h"
#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"
#include "tune/TuneEditorModel.h"
#include "tune/TunePresetFiles.h"

#include <cmath>

namespace te = brenvo::tuneeditor;
using brenvo::Palette;

namespace
{
using R = juce::Rectangle<float>;

// Text with Czech letters or arrows has to pass through here, because juce::String's plain const
// char* constructor expects ASCII. Pure ASCII literals such as "MIDI" or "Reset" are handed over
// directly.
juce::String cz (const char* text)
{
    return juce::String::fromUTF8 (text);
}

juce::Font plain (float h)
{
    return juce::Font (h);
}

juce::Font bold (float h)
{
    return juce::Font (h, juce::Font::bold);
}

// Sets font and colour on each call, so callers need not care what the previous drawing left in
// the context, but must set their own colour again before filling a shape afterwards. The final
// true makes JUCE end text that is too long with an ellipsis.
void text (juce::Graphics& g, const juce::String& s, R r, juce::Font f, juce::Colour c, juce::Justification j)
{
    g.setFont (f);
    g.setColour (c);
    g.drawText (s, r, j, true);
}

// Its centre is (673, 232), the same point drawSoftwareOrb uses. The outer ring there reaches 114
// + 2.5 = 116.5 units from the centre, so it stays within the 120 this square allows on each side.
const R orbArea { 553, 112, 240, 240 };
// These are computed during static initialisation, so stripRect must not rely on globals of
// another source file that are themselves set up at run time.
const R inputStrip = te::stripRect (0), outputStrip = te::stripRect (1);
} // namespace

// Everything after the transform is in design units, including the clip tests. glReady and the
// MIDI state are read once at the top, so the background holes and the later choice between
// software drawing and corner masks agree within one paint even if the flag changes meanwhile.
void TuneEditor::paint (juce::Graphics& g)
{
    // The floor of 0.01 keeps the divisions by c below finite while the scale is still zero.
    const float c = std::max (scale.load(), 0.01f);
    g.addTransform (juce::AffineTransform::scale (c));
    const bool gl = glReady.load();
    const bool midi = isMidiEnabled();
    const float designW = showAdvanced ? te::advancedDesignWidth : te::designWidth;

    {
        // The exclusions apply to the background and panels only. The clip has to be restored
        // before the strip corners are filled, as those lie inside the excluded areas.
        juce::Graphics::ScopedSaveState state (g);
        if (gl)
        {
            // With glReady set, nothing opaque may be painted here, or it would cover the orb. The
            // strips get the same treatment, but not in MIDI mode, where they are not shown and
            // the panel has to fill their place.
            g.excludeClipRegion (orbArea.getSmallestIntegerContainer());
            if (! midi)
            {
                g.excludeClipRegion (inputStrip.getSmallestIntegerContainer());
                g.excludeClipRegion (outputStrip.getSmallestIntegerContainer());
            }
        }
        g.setColour (Palette::bg);
        // Covers the whole component or the whole design area, whichever is larger, so no edge
        // stays unpainted when the window's proportions differ. A component 2360 wide at scale 2
        // gives 1180 design units.
        g.fillRect (R (0, 0, std::max ((float) getWidth() / c, designW), std::max ((float) getHeight() / c, te::designHeight)));
        g.setColour (Palette::control);
        g.fillRect (R (0, 0, designW, 46));
        g.setColour (Palette::panel);
        for (const auto& panel : { R (20, 62, 150, 150), R (20, 224, 150, 178), R (186, 62, 974, 340), R (20, 414, 1140, 292) })
            g.fillRoundedRectangle (panel, 12.0f);
    }

    if (! gl)
    {
        drawSoftwareOrb (g);
        if (! midi)
        {
            drawSoftwareStrip (g, inputStrip, 0);
            drawSoftwareStrip (g, outputStrip, 1);
        }
    }
    else if (! midi)
    {
        for (const auto& strip : { inputStrip, outputStrip })
        {
            juce::Path corners;
            corners.addRectangle (strip);
            corners.addRoundedRectangle (strip, 8.0f);
            // Even-odd winding cancels the area covered by both the rectangle and the rounded
            // rectangle. Only the four corner slivers are filled, in the panel colour, which makes
            // the square-edged strip look rounded without touching its content.
            corners.setUsingNonZeroWinding (false);
            g.setColour (Palette::panel);
            g.fillPath (corners);
        }
    }

    // A timer tick repaints the orb and strips only; sections outside the clip are skipped.
    const auto visible = [&g] (R r) { return g.clipRegionIntersects (r.expanded (2.0f).getSmallestIntegerContainer()); };
    // The rectangle given to each test must enclose all that its section draws. If a section grows
    // beyond it, a partial repaint that touches only the new part would skip the section and leave
    // that part missing.
    if (visible ({ 0, 0, te::designWidth, 46 }))
        paintHeader (g);
    if (visible ({ 20, 62, 150, 340 }))
        paintNoteSource (g);
    if (visible ({ 186, 52, 974, 350 }))
        paintCorrection (g);
    if (visible ({ 20, 414, 1140, 292 }))
        paintScale (g);
    if (visible ({ 0, 706, te::designWidth, 56 }))
        paintFooter (g);
    // Drawn whole without a clip test. It lies to the right of x = 1180 and shows only while the
    // design width is the wider 1560.
    if (showAdvanced)
        paintAdvanced (g);
    // Has to stay last, because its dimming layer and card go over every other section.
    if (problemTitle.isNotEmpty())
        paintProblem (g);
}

//==============================================================================
// Primitives

void TuneEditor::drawPill (juce::Graphics& g, R r, const juce::String& s, bool active, bool hovered, bool solid)
{
    // Active wins over hovered, so a lit pill does not react to the mouse. Solid gives the full
    // accent colour, otherwise it is laid on at alpha 0x57, about a third, and whatever lies
    // underneath shows through.
    juce::Colour fill = Palette::control.colour();
    if (active)
        fill = solid ? Palette::accent.colour() : Palette::accent.colour().withAlpha ((juce::uint8) 0x57);
    else if (hovered)
        fill = fill.brighter (0.12f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
    // Long labels ("Kopírovat do B") narrow a little before they lose letters.
    g.setFont (bold (13));
    g.setColour (active ? juce::Colours::white : Palette::text.colour());
    g.drawFittedText (s, r.reduced (4.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.8f);
}

// The cells take consecutive ids from firstId, so the order of items must match the order of the
// ids in ControlId. A firstId of 0 turns hovering off, since 0 is the id for no control. A
// selected index outside the items simply highlights nothing.
void TuneEditor::drawSegments (juce::Graphics& g, R r, const juce::StringArray& items, int selected, int firstId)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
    const int n = items.size();
    for (int i = 0; i < n; ++i)
    {
        const auto cell = te::selectorCell (r, i, n);
        const float corner = (r.getHeight() - 6.0f) / 2.0f;
        if (i == selected)
        {
            g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x57));
            g.fillRoundedRectangle (cell, corner);
        }
        else if (firstId != 0 && hoverId == firstId + i)
        {
            g.setColour (Palette::control);
            g.fillRoundedRectangle (cell, corner);
        }
        text (g, items[i], cell, bold (13), i == selected ? juce::Colours::white : Palette::textDim.colour(), juce::Justification::centred);
    }
}

void TuneEditor::drawKnob (juce::Graphics& g, R square, float v, const juce::String& valueText, bool bipolar, float fontFactor)
{
    const float s = square.getWidth();
    const auto centre = square.getCentre();
    // The radius is 7 less than half the square, so the 7 wide stroke, which extends 3.5 to either
    // side of the arc, stays inside the square.
    const float cx = centre.x, cy = centre.y, r = s / 2.0f - 7.0f;
    const float start = -2.3561945f, end = 2.3561945f;
    const juce::PathStrokeType stroke (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, r, r, 0.0f, start, end, true);
    g.setColour (juce::Colour (0xff2f2e39));
    g.strokePath (track, stroke);

    // Maps v to the angle in radians: 0.75 gives 0.75 * 4.712 - 2.356 = 1.178, or 67.5 degrees to
    // the right of the top. Clamping keeps the dot on the track for values out of range.
    const float a = juce::jlimit (0.0f, 1.0f, v) * 4.712389f - 2.3561945f;
    juce::Path value;
    // A bipolar knob fills from the top towards the value, to either side; min and max put the two
    // angles in ascending order. Both branches skip a nearly empty arc, as the rounded stroke ends
    // would otherwise paint a blob at the starting point.
    if (bipolar && std::abs (a) > 0.01f)
        value.addCentredArc (cx, cy, r, r, 0.0f, std::min (0.0f, a), std::max (0.0f, a), true);
    else if (! bipolar && v > 0.001f)
        value.addCentredArc (cx, cy, r, r, 0.0f, start, a, true);
    if (! value.isEmpty())
    {
        g.setColour (Palette::accent);
        g.strokePath (value, stroke);
    }

    const float br = r - 10.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2f2d3a), cx - 0.3f * br, cy - 0.35f * br,
                                             juce::Colour (0xff1d1c24), cx, cy + br, true));
    g.fillEllipse (cx - br, cy - br, 2.0f * br, 2.0f * br);
    g.setColour (juce::Colour (0xff3a3846));
    g.drawEllipse (cx - br, cy - br, 2.0f * br, 2.0f * br, 1.0f);

    g.setColour (Palette::text);
    // The sine and negated cosine match the clockwise-from-top angle with y growing downwards, so
    // the 9 unit dot sits on the end of the value arc.
    g.fillEllipse (cx + r * std::sin (a) - 4.5f, cy - r * std::cos (a) - 4.5f, 9.0f, 9.0f);

    // Text of seven or more characters is shrunk to fit inside the cap. "12,5 ms" has seven, so on
    // a 100 unit knob with factor 0.16 it is drawn at 13.12 rather than 16, while "250 ms" with
    // six keeps 16.
    const float h = s * fontFactor * (valueText.length() >= 7 ? 0.82f : 1.0f);
    text (g, valueText, square, bold (h), Palette::text, juce::Justification::centred);
}

//==============================================================================
// Sections

void TuneEditor::paintHeader (juce::Graphics& g)
{
    drawLogoMark (g, { 14, 10, 26, 26 });

    const R box { 50, 8, 270, 30 };
    // While a name is being edited, the box neither lights up nor shows the preset name and arrow,
    // which would otherwise appear together with the editor's own text.
    g.setColour (nameEditor == nullptr && hoverId == te::presetBox ? Palette::panel.colour().brighter (0.06f) : Palette::panel.colour());
    g.fillRoundedRectangle (box, 15.0f);
    if (nameEditor == nullptr)
    {
        text (g, presetName, { 66, 8, 224, 30 }, bold (14), Palette::text, juce::Justification::centredLeft);
        text (g, cz ("▾"), { 50, 8, 258, 30 }, bold (14), Palette::textDim, juce::Justification::centredRight);
    }

    drawPill (g, { 330, 8, 158, 30 }, cz ("Držet mou stupnici"), holdMyScale, hoverId == te::holdScaleButton, false);
    drawPill (g, { 496, 8, 72, 30 }, cz ("Uložit"), false, hoverId == te::saveButton, false);
    drawPill (g, { 576, 8, 68, 30 }, "Reset", false, hoverId == te::resetButton, false);
    g.setColour (Palette::panel);
    g.fillRoundedRectangle ({ 654, 8, 76, 30 }, 15.0f);
    drawPill (g, { 658, 10, 32, 26 }, "A", abSlot == 0, hoverId == te::slotAButton, true);
    drawPill (g, { 694, 10, 32, 26 }, "B", abSlot == 1, hoverId == te::slotBButton, true);
    // The label names the slot that is not shown, so it changes with abSlot.
    drawPill (g, { 736, 8, 92, 30 }, abSlot == 0 ? cz ("Kopírovat do B") : cz ("Kopírovat do A"), false,
              hoverId == te::copySlotButton, false);
    const auto& profile = VoiceProfile::instance();
    drawPill (g, { 836, 8, 112, 30 }, "Mapa hlasu", profile.learning.load() || profile.calibrating.load(),
              hoverId == te::voiceMapButton, false);

    const int group = te::choiceOf (*params, 20);
    // The pill is drawn without text because its label sits at the left, leaving room for the
    // count badge and the arrow at the right.
    drawPill (g, { 956, 8, 112, 30 }, {}, group > 0, hoverId == te::groupButton, false);
    const auto label = group > 0 ? "Skupina " + juce::String (group) : juce::String ("Skupina");
    text (g, label, { 968, 8, 88, 30 }, bold (13), group > 0 ? Palette::text.colour() : Palette::textDim.colour(),
          juce::Justification::centredLeft);
    text (g, cz ("▾"), { 968, 8, 88, 30 }, bold (13), Palette::textDim, juce::Justification::centredRight);
    if (group > 0)
    {
        // Without a groupMembers callback the lists are empty, and the minimum of 1 below then
        // keeps the badge from showing 0. Choice 0 means no group and never gets here, so the list
        // at index 0 is not read.
        const auto members = groupMembers ? groupMembers() : std::array<juce::StringArray, 5> {};
        const int count = std::max (1, members[(size_t) group].size());
        // The badge follows the measured width of the label, so this must use the same font the
        // label was drawn with.
        const float x = 968.0f + bold (13).getStringWidthFloat (label) + 6.0f;
        g.setColour (Palette::accent);
        g.fillEllipse (x, 14.0f, 18.0f, 18.0f);
        text (g, juce::String (count), { x, 14.0f, 18.0f, 18.0f }, bold (11), juce::Colours::white, juce::Justification::centred);
    }

    const int voice = te::choiceOf (*params, 12);
    text (g, te::latencyText (fx->sampleRate.load(), voice), { 1072, 8, 88, 30 }, plain (12.5f), Palette::textDim,
          juce::Justification::centredRight);
}

void TuneEditor::paintNoteSource (juce::Graphics& g)
{
    // The highlight covers the whole source box and is drawn first, so the selector and the texts
    // stay readable on top of it.
    if (hoverId == te::sourceBox)
    {
        g.setColour (Palette::control.colour().withAlpha ((juce::uint8) 0x99));
        g.fillRoundedRectangle ({ 20, 62, 150, 150 }, 12.0f);
    }
    const bool midi = isMidiEnabled();
    // The two cells use sourceScaleCell and the id right after it, sourceMidiCell, which is why
    // the scale comes first in the list.
    drawSegments (g, { 30, 72, 130, 30 }, { "Stupnice", "MIDI" }, midi ? 1 : 0, te::sourceScaleCell);
    if (midi)
    {
        text (g, cz ("Tóny určuje"), { 20, 110, 150, 18 }, plain (12.5f), Palette::textDim, juce::Justification::centred);
        text (g, "MIDI", { 20, 126, 150, 40 }, bold (32), Palette::text, juce::Justification::centred);
        text (g, midiTrackLabel(), { 28, 168, 134, 20 }, bold (13.5f), Palette::accentLight, juce::Justification::centred);
    }
    else
    {
        // Parameter 5 chooses the root and parameter 6 the scale. They are shown only in scale
        // mode; in MIDI mode the chosen track takes their place.
        text (g, brenvo::pitchClassName (te::choiceOf (*params, 5)), { 20, 110, 150, 48 }, bold (38), Palette::text,
              juce::Justification::centred);
        text (g, brenvo::tuneScaleName (te::choiceOf (*params, 6)), { 20, 160, 150, 22 }, bold (15), Palette::accentLight,
              juce::Justification::centred);
    }
    text (g, cz ("klikni pro změnu"), { 20, 188, 150, 18 }, plain (11.5f), Palette::textDim, juce::Justification::centred);

    text (g, "Hlas", { 20, 234, 150, 18 }, plain (12.5f), Palette::textDim, juce::Justification::centred);
    const int voice = te::choiceOf (*params, 12);
    // Rows are 36 apart, so the four pills start at 254, 290, 326 and 362 and the last ends at
    // 392, inside the panel that ends at 402. The index is at once the parameter 12 choice and the
    // offset from voiceFirst.
    for (int i = 0; i < 4; ++i)
        drawPill (g, { 32, 254.0f + 36.0f * (float) i, 126, 30 }, brenvo::tuneVoiceName (i), voice == i,
                  hoverId == te::voiceFirst + i, false);
}

void TuneEditor::paintCorrection (juce::Graphics& g)
{
    text (g, cz ("Stabilizér tónů"), { 202, 74, 116, 30 }, plain (13), Palette::textDim, juce::Justification::centredLeft);
    drawSegments (g, { 320, 74, 344, 30 }, { cz ("Žádný"), cz ("Krátký"), cz ("Střední"), cz ("Dlouhý") },
                  te::choiceOf (*params, 8), te::stabiliserFirst);
    text (g, cz ("drží tón stabilní, nepřeskakuje na krátké tóny"), { 678, 74, 320, 30 }, plain (12.5f), Palette::textDim,
          juce::Justification::centredLeft);

    const std::pair<const char*, R> frames[] = { { "Rychlost a přechod", { 202, 118, 330, 130 } },
                                                 { "Tolerance", { 202, 266, 330, 128 } },
                                                 { "Korekce", { 814, 118, 336, 130 } },
                                                 { "Hlas", { 814, 266, 336, 128 } } };
    for (const auto& [title, r] : frames)
    {
        g.setColour (juce::Colour (0xff34323f));
        g.drawRoundedRectangle (r, 10.0f, 1.0f);
        // The title interrupts the frame's top line: a strip in the panel colour, 6 high and
        // centred on that line, erases it behind the text. It starts 12 in while the text starts
        // 20 in, and the added 16 leaves 8 units free on each side. The frame has to be drawn
        // first.
        const auto t = std::ceil (bold (12.5f).getStringWidthFloat (cz (title))) + 16.0f;
        g.setColour (Palette::panel);
        g.fillRect (R (r.getX() + 12.0f, r.getY() - 3.0f, t, 6.0f));
        text (g, cz (title), { r.getX() + 20.0f, r.getY() - 10.0f, t, 20.0f }, bold (12.5f), Palette::accentLight,
              juce::Justification::centredLeft);
    }
    text (g, "+", { 350, 300, 30, 30 }, bold (22), Palette::textDim, juce::Justification::centred);

    for (const auto& knob : te::knobs)
    {
        const float s = knob.diameter;
        const R square { knob.cx - s / 2.0f, knob.cy - s / 2.0f, s, s };
        // Continuous knobs use this clamped value both for the arc and for the text. Discrete ones
        // replace it below with the position of their choice.
        const float v = te::clampedParam (*params, knob.param);
        juce::String valueText;
        float knobValue = v, factor = 0.16f;
        bool bipolar = false;
        if (knob.param == 0)
            valueText = te::retuneText (v);
        else if (knob.param == 2)
        {
            valueText = te::holdText (v);
            // Parameter 2 has its neutral position in the middle, so its arc grows to the left or
            // right from the top and disappears at 0.5.
            bipolar = true;
        }
        else if (knob.discrete)
        {
            const int choice = te::choiceOf (*params, knob.param);
            const int n = brenvo::tuneParamChoiceCount (knob.param);
            // Spreads the choices evenly over the sweep: with three choices, number 1 lands at
            // 0.5, straight up. The lower bound of 1 avoids a division by zero for a parameter
            // with a single choice.
            knobValue = (float) choice / (float) std::max (n - 1, 1);
            factor = 0.145f;
            valueText = knob.param == 11 ? brenvo::tuneVibratoName (choice) : (choice == 0 ? juce::String ("Zachovat") : juce::String ("Posunout"));
        }
        else
        {
            valueText = brenvo::paramValueText (brenvo::EffectType::tune, knob.param, v);
            if (knob.param == 10)
                factor = 0.16f;
        }
        // The extra 22 units take in the label below the knob, which ends 21 units under the
        // square.
        if (! g.clipRegionIntersects (square.withHeight (s + 22.0f).getSmallestIntegerContainer()))
            continue;
        drawKnob (g, square, knobValue, valueText, bipolar, factor);
        text (g, cz (knob.label), { knob.cx - 70.0f, knob.cy + s / 2.0f + 1.0f, 140.0f, 20.0f }, bold (13), Palette::text,
              juce::Justification::centred);
    }

    // Taken once for both texts, so the corrected note and the hearing line describe the same
    // published state.
    const auto published = fx->publishedState();
    const auto note = te::noteText (published.voiced, published.correctedPitch);
    text (g, note, te::noteTextArea, bold (note.length() >= 3 ? 44.0f : 50.0f), juce::Colours::white, juce::Justification::centred);
    text (g, te::hearingText (published.voiced, published.sungPitch), te::hearingTextArea, bold (13), Palette::text,
          juce::Justification::centred);
    text (g, cz ("kterou notu zpíváš a na kterou ji opraví"), { 533, 372, 280, 18 }, plain (11), Palette::textDim,
          juce::Justification::centred);
}

void TuneEditor::paintFooter (juce::Graphics& g)
{
    const int style = te::choiceOf (*params, 9);
    // Only choices 1 to 4 have a button; with parameter 9 at any other choice none is lit. Ids
    // count from styleFirst + 1, hence the loop from 1.
    for (int s = 1; s <= 4; ++s)
        drawPill (g, te::styleButtonRect (s), brenvo::tuneStyleName (s), style == s, hoverId == te::styleFirst + s, true);

    const R adv { 428, 716, 132, 32 };
    drawPill (g, adv, showAdvanced ? cz ("Rozšířené ◂") : cz ("Rozšířené ▸"), showAdvanced, hoverId == te::advancedButton, true);
    if (! showAdvanced)
    {
        juce::Path ring, dashed;
        // The dashed ring surrounds the button at a distance of 3 units on every side and is shown
        // only while the advanced panel is closed.
        ring.addRoundedRectangle (R (425, 713, 138, 38), 19.0f);
        const float dashes[] = { 4.0f, 3.0f };
        // createDashedStroke yields the outlines of the dashes, 4 long with gaps of 3, as a closed
        // shape, so the result is filled rather than stroked. The last argument is the number of
        // entries in dashes.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, ring, dashes, 2);
        g.setColour (Palette::accentLight.colour().withAlpha ((juce::uint8) 0x99));
        g.fillPath (dashed);
    }
    text (g, cz ("Táhni myší nahoru a dolů, Shift jemně, dvojklik vrátí výchozí"), { 578, 716, 336, 32 }, plain (12.5f),
          Palette::textDim, juce::Justification::centredRight);

    const char* qualities[] = { "Vysoká", "Střední", "Nízká" };
    // orbQuality indexes the three names directly, so it has to stay within 0 to 2, and a further
    // quality needs a name in this list.
    drawPill (g, { 926, 716, 134, 32 }, "Orb: " + cz (qualities[brenvo::orbQuality()]) + cz (" ▾"), false,
              hoverId == te::qualityButton, false);
    const bool on = params->on.load();
    // Lit while the block is off. The label offers the bypass when the block is on and states that
    // it is bypassed when it is off.
    drawPill (g, { 1072, 716, 88, 32 }, on ? cz ("Obejít") : cz ("Obejito"), ! on, hoverId == te::bypassButton, true);
}

void TuneEditor::paintAdvanced (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.fillRect (R (1180, 0, 1, 762));
    text (g, cz ("Rozšířené"), { 1196, 0, 300, 46 }, bold (15), Palette::text, juce::Justification::centredLeft);

    // The second number is how many slider rows the box holds. The sum of 7 equals the size of
    // sliderRows, but the sliders take their positions from sliderTrack and not from y, so a
    // change to the boxes has to be matched there.
    const std::pair<const char*, int> boxes[] = { { "Detekce hlasu", 1 }, { "Ladění a posun", 2 }, { "Zdvojení", 2 }, { "Výstup", 2 } };
    float y = 58.0f;
    for (const auto& [title, rows] : boxes)
    {
        // A box with one row is 76 high and one with two rows 110. With gaps of 8, the boxes start
        // at 58, 142, 260 and 378.
        const float h = (float) rows * 34.0f + 42.0f;
        g.setColour (Palette::panel);
        g.fillRoundedRectangle ({ 1192, y, 356, h }, 10.0f);
        text (g, cz (title), { 1206, y + 6.0f, 300, 24 }, bold (14), Palette::text, juce::Justification::centredLeft);
        y += h + 8.0f;
    }

    for (int i = 0; i < (int) te::sliderRows.size(); ++i)
    {
        const auto& row = te::sliderRows[(size_t) i];
        const auto t = te::sliderTrack (i);
        // Strength and level are fields of the block rather than indexed parameters, so they are
        // clamped here instead of by clampedParam.
        const float v = row.kind == 0 ? te::clampedParam (*params, row.param)
                                      : juce::jlimit (0.0f, 1.0f, (row.kind == 1 ? params->strength : params->level).load());
        const float mid = t.getCentreY();
        text (g, cz (row.label), { 1206, mid - 12.0f, 100, 24 }, plain (12.5f), Palette::textDim, juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xff2f2e39));
        g.fillRoundedRectangle (t, 3.0f);
        g.setColour (Palette::accent);
        g.fillRoundedRectangle (t.withWidth (std::max (v * t.getWidth(), 0.0f)), 3.0f);
        g.setColour (hoverId == te::sliderFirst + i ? juce::Colours::white : Palette::text.colour());
        // The handle is centred on the end of the filled part: on a track 140 wide, 0.25 fills 35
        // units. At 0 and 1 half of it extends past the track.
        g.fillEllipse (t.getX() + v * t.getWidth() - 7.0f, mid - 7.0f, 14.0f, 14.0f);

        juce::String value;
        if (row.kind == 1)
            value = juce::String (juce::roundToInt (v * 100.0f)) + " %";
        else if (row.kind == 2)
            value = te::levelText (v);
        else
            value = brenvo::paramValueText (brenvo::EffectType::tune, row.param, v);
        // The text area starts 4 units after the track and always ends at x = 1536, so the values
        // line up on the right.
        text (g, value, { t.getRight() + 4.0f, mid - 12.0f, 1536.0f - t.getRight() - 4.0f, 24 }, bold (12.5f), Palette::text,
              juce::Justification::centredRight);
    }
}

void TuneEditor::drawSoftwareOrb (juce::Graphics& g)
{
    const float cx = 673.0f, cy = 232.0f, l = meterLevel;
    const juce::PathStrokeType thick (13.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType thin (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // From 225 degrees clockwise over the top to 495, which is 135, so both rings leave a 90
    // degree gap at the bottom.
    const float from = juce::MathConstants<float>::pi * 1.25f, to = from + juce::MathConstants<float>::pi * 1.5f;
    juce::Path inner, outer;
    inner.addCentredArc (cx, cy, 94, 94, 0.0f, from, to, true);
    outer.addCentredArc (cx, cy, 114, 114, 0.0f, from, to, true);
    g.setColour (Palette::control);
    g.strokePath (inner, thick);
    g.strokePath (outer, thin);

    const float radius = 60.0f + 8.0f * l;
    // This is the diameter of the glow, 1.3 times as wide as the ball. The level moves both:
    // silence gives a ball radius of 60 and a glow of 156, level 1 gives 68 and 176.8.
    const float glow = 2.6f * radius;
    g.setColour (Palette::accent.colour().withAlpha (juce::jlimit (0.0f, 1.0f, 0.18f + 0.3f * l)));
    g.fillEllipse (cx - glow / 2.0f, cy - glow / 2.0f, glow, glow);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9b62f0), cx - 0.3f * radius, cy - 0.35f * radius,
                                             juce::Colour (0xff20123f), cx, cy + radius, true));
    g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
}

void TuneEditor::paintProblem (juce::Graphics& g)
{
    const R card { 340, 300, 500, 150 };
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    // Dims the advanced width in either state; while that panel is closed, the excess falls
    // outside the normal design area.
    g.fillRect (R (0, 0, te::advancedDesignWidth, te::designHeight));
    g.setColour (Palette::raised);
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (Palette::red.colour().withAlpha (0.6f));
    g.drawRoundedRectangle (card.reduced (0.5f), 14.0f, 1.0f);
    text (g, problemTitle, card.reduced (24, 18).removeFromTop (28), bold (17), Palette::text, juce::Justification::centredLeft);
    g.setFont (plain (14));
    g.setColour (Palette::text.colour().withAlpha (0.85f));
    // Between the title and the closing hint 114 - 36 - 20 = 58 units remain, in which the message
    // is fitted on at most three lines.
    g.drawFittedText (problemText, card.reduced (24, 18).withTrimmedTop (36).withTrimmedBottom (20).toNearestInt(),
                      juce::Justification::topLeft, 3);
    text (g, cz ("Klepnutím zavřeš"), card.reduced (24, 14).removeFromBottom (18), plain (12), Palette::textDim,
          juce::Justification::centredRight);
}
