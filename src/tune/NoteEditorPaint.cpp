// The note editor's painting: reads the model and the component's view state, changes nothing.

#include "tune/NoteEditor.h"

#include "look/Logo.h"
#include "look/Palette.h"
#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"

#include <cmath>

namespace brenvo
{
namespace
{
using R = juce::Rectangle<float>;
using brenvo::notes::EditNote;

// juce::String takes a plain char literal as ASCII, so texts with Czech letters or typographic
// signs have to go through fromUTF8.
juce::String cz (const char* text) { return juce::String::fromUTF8 (text); }
// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundEven (double x) { return (int) std::nearbyint (x); }
juce::String decimalComma (double value, int places) { return juce::String (value, places).replaceCharacter ('.', ','); }
// The sign is chosen after rounding, so -0.0003 s reads "0 ms" without a stray minus, while
// -0.0124 s reads "−12 ms".
juce::String signedMs (double seconds)
{
    const int ms = roundEven (seconds * 1000.0);
    return (ms > 0 ? juce::String ("+") : ms < 0 ? cz ("−") : juce::String()) + juce::String (std::abs (ms)) + " ms";
}

const juce::Colour canvas (0xff17171c), noteColour (0xff7b45d0), midiGreen (0xff9be9a8), goodGreen (0xff8de8a0),
    warnRed (0xffff7a85);

// Draws a single line and shortens it with an ellipsis when it does not fit the rectangle.
void text (juce::Graphics& g, const juce::String& s, R r, float height, bool isBold, juce::Colour c,
           juce::Justification j = juce::Justification::centredLeft)
{
    g.setFont (juce::Font (height, isBold ? juce::Font::bold : juce::Font::plain));
    g.setColour (c);
    g.drawText (s, r, j, true);
}

// Wraps the text over at most `lines` lines. The scale of 1.0 keeps the glyphs from being squeezed
// sideways to make it fit.
void fitted (juce::Graphics& g, const juce::String& s, R r, float height, juce::Colour c, int lines,
             juce::Justification j = juce::Justification::topLeft)
{
    g.setFont (juce::Font (height));
    g.setColour (c);
    g.drawFittedText (s, r.getSmallestIntegerContainer(), j, lines, 1.0f);
}

// Turns the outline into a path of dashes and fills that with the current colour, so the caller
// sets the colour first. `on` and `off` are the lengths of dash and gap; their sum is the period
// that visiblePart needs.
void dashed (juce::Graphics& g, const R& r, float corner, float on, float off, float width)
{
    juce::Path outline, dashes;
    outline.addRoundedRectangle (r, corner);
    const float pattern[] = { on, off };
    juce::PathStrokeType (width).createDashedStroke (dashes, outline, pattern, 2);
    g.fillPath (dashes);
}

// The part of a bar that can show in `area`: its cut ends lie a margin outside, out of sight, and
// a left cut moves by whole dash periods so that the dashes keep their place while scrolling.
// A bar stored far beyond the view would otherwise hand the path filler millions of units.
R visiblePart (const R& bar, const R& area, float dashPeriod)
{
    // Wider than the largest corner radius used for the bars, 9 units, so the rounded corners of a
    // cut end stay outside the area.
    constexpr float margin = 16.0f;
    float left = bar.getX();
    // With an area starting at 64 and a period of 9, a bar starting at -1000 is moved by 116
    // periods to 44. That is past the margin line at 48 by less than one period, and the dashes
    // fall where they did before.
    if (left < area.getX() - margin)
        left += dashPeriod * std::floor ((area.getX() - margin - left) / dashPeriod);
    const float right = std::min (bar.getRight(), area.getRight() + margin);
    const float top = std::max (bar.getY(), area.getY() - margin), bottom = std::min (bar.getBottom(), area.getBottom() + margin);
    // Written as a negation so that a NaN coordinate also gives the empty rectangle.
    if (! (right > left && bottom > top))
        return {};
    return { left, top, right - left, bottom - top };
}

// Pitch class 0 is C, so these five are the sharps.
bool isBlackKey (int pitchClass)
{
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}
} // namespace

namespace noteview
{
// Takes semitones and shows whole cents: 0.126 reads "+13 ct". As in signedMs the rounded value
// decides the sign, so -0.004 reads "0 ct".
juce::String centsText (float semitones)
{
    const int r = roundEven (semitones * 100.0);
    return (r > 0 ? juce::String ("+") : r < 0 ? cz ("−") : juce::String()) + juce::String (std::abs (r)) + " ct";
}

juce::String durationText (double seconds)
{
    // Rounded to the shown tenth first, so 59.96 s reads 1:00,0 rather than 0:060,0.
    const double tenths = std::floor (std::max (seconds, 0.0) * 10.0 + 0.5);
    // Works on whole tenths, of which a minute has 600. 65.3 s are 653 tenths, so 1 minute and a
    // rest of 5.3, shown as "1:05,3" with the zero put in by hand.
    const int minutes = (int) (tenths / 600.0);
    const double rest = (tenths - minutes * 600.0) / 10.0;
    return juce::String (minutes) + ":" + (rest < 10.0 ? "0" : "") + decimalComma (rest, 1);
}

juce::String notesText (int count)
{
    // Czech has one form for 1, one for 2 to 4 and one for other counts, 0 included.
    return juce::String (count) + cz (count == 1 ? " tón" : count >= 2 && count <= 4 ? " tóny" : " tónů");
}
} // namespace noteview

void NoteEditor::paint (juce::Graphics& g)
{
    g.fillAll (canvas);
    const float w = (float) getWidth(), h = (float) getHeight();
    // The smaller ratio keeps the whole design canvas visible and its proportions intact. A window
    // of 1440 x 1000 gives scale 1 and leaves a band of 90 units above and below in the background
    // colour.
    const float s = std::min (h / NoteEditModel::designHeight, w / NoteEditModel::designWidth);
    // A component without width or height would give a transform that cannot be inverted.
    if (s <= 0.0f)
        return;
    g.addTransform (juce::AffineTransform::scale (s).translated ((w - NoteEditModel::designWidth * s) / 2.0f,
                                                                 (h - NoteEditModel::designHeight * s) / 2.0f));
    paintNoteArea (g);
    paintWaveStrip (g);
    paintInspector (g);
    paintTopBar (g);
    paintToolbar (g);
    paintStatusBar (g);
}

// The place comes from NoteEditModel::controlBounds, so a button is identified by its code alone.
// `accent` is tested first and wins over `selected`, as for button 30, which is drawn with both.
void NoteEditor::drawButton (juce::Graphics& g, int code, const juce::String& label, bool selected, bool accent) const
{
    const auto r = NoteEditModel::controlBounds (code);
    const float corner = r.getHeight() / 2.0f;
    // hoverCode is kept by mouseMove. Accent and plain buttons get lighter under the mouse; a
    // selected one looks the same with or without it.
    const bool hovered = hoverCode == code;
    juce::Colour textColour = juce::Colours::white;
    if (accent)
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffb27aff), r.getY(), juce::Colour (0xff8a45e0), r.getBottom()));
        g.fillRoundedRectangle (r, corner);
        if (hovered)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
            g.fillRoundedRectangle (r, corner);
        }
    }
    else if (selected)
    {
        g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (r, corner);
        g.setColour (Palette::accentLight.colour().withAlpha ((juce::uint8) 0x80));
        // Pulled in by half the line width, so that the one-unit border lies inside the filled
        // shape.
        g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
    }
    else
    {
        auto c = Palette::control.colour();
        if (hovered)
        {
            // Moves a channel about a tenth of the way to white, so dark colours gain more than
            // light ones: 47 becomes 69.
            auto lift = [] (juce::uint8 v) { return (juce::uint8) (255.0f - (255.0f - v) * 0.89285713f); };
            c = juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
        }
        g.setColour (c);
        g.fillRoundedRectangle (r, corner);
        textColour = Palette::text;
    }
    text (g, label, r.reduced (6.0f, 0.0f), 13.0f, true, textColour, juce::Justification::centred);
}

// Draws slider `i` of the inspector, with `f` as the knob's position from 0 to 1. The text is
// passed separately and shows the true value even where the knob has reached an end.
void NoteEditor::drawSlider (juce::Graphics& g, int i, const juce::String& label, const juce::String& value, float f) const
{
    // The rows lie 42 units apart, from 196 for slider 0 to 448 for slider 6, with the label 24
    // units above the bar.
    const float y = 196.0f + 42.0f * (float) i;
    const float clamped = juce::jlimit (0.0f, 1.0f, f);
    text (g, label, { 1205, y - 24, 140, 18 }, 13.0f, false, Palette::text);
    text (g, value, { 1325, y - 24, 100, 18 }, 13.0f, true, Palette::text, juce::Justification::centredRight);
    g.setColour (juce::Colour (0xff2f2e39));
    g.fillRoundedRectangle ({ 1205, y, 220, 6 }, 3.0f);
    g.setColour (Palette::accent);
    g.fillRoundedRectangle ({ 1205, y, 220.0f * clamped, 6 }, 3.0f);
    g.setColour (juce::Colours::white);
    // The bar runs from 1205 to 1425, so 0.5 puts the knob's centre at 1315. The offsets of 7 and
    // 4 centre the circle of 14 units on the bar, which is 6 units high.
    g.fillEllipse (1205.0f + 220.0f * clamped - 7.0f, y - 4.0f, 14.0f, 14.0f);
}

void NoteEditor::paintTopBar (juce::Graphics& g) const
{
    g.setColour (Palette::control);
    g.fillRect (R { 0, 0, 1440, 46 });
    drawLogoMark (g, { 16, 11, 24, 24 });
    text (g, "Zelvo Tune", { 50, 0, 100, 46 }, 14.5f, true, Palette::text);
    text (g, "Editor not", { 146, 0, 90, 46 }, 14.0f, false, Palette::textDim);
    text (g, cz ("Stopa ") + setup.trackName + cz (" · klip „") + setup.clipName + cz ("“"), { 246, 0, 760, 46 }, 14.0f,
          false, Palette::textDim);
    // A running apply takes precedence over the note about an earlier one. An appliedAtMs of 0
    // means there is no finished apply to report.
    if (isApplying())
        text (g, cz ("Používám na klip…"), { 970, 8, 160, 30 }, 13.0f, true, Palette::textDim, juce::Justification::centredRight);
    else if (appliedAtMs != 0)
        text (g, cz ("Použito na klip"), { 970, 8, 160, 30 }, 13.0f, true, goodGreen, juce::Justification::centredRight);
    drawButton (g, 1, cz ("Zpět"), false, false);
    drawButton (g, 2, cz ("Znovu"), false, false);
    drawButton (g, 3, cz ("Použít na klip"), false, true);
}

void NoteEditor::paintToolbar (juce::Graphics& g) const
{
    g.setColour (Palette::panel);
    g.fillRect (R { 0, 46, 1440, 50 });
    // The same mapping as in mouseDown: tool t has button 4 + t.
    for (int t = 0; t < 7; ++t)
        drawButton (g, 4 + t, NoteEditModel::toolName (t), state.tool == t, false);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRect (R { 577, 60, 1, 22 });

    juce::String trackName;
    // The name stays empty when the list holds no track with the chosen id.
    for (const auto& [id, name] : setup.midiTracks)
        if (id == state.midiTrackId)
            trackName = name;
    drawButton (g, 11, state.scaleButtonText(), state.useMidi, false);
    // Lit for snapping only outside MIDI mode, because in MIDI mode this button opens the track
    // menu instead of switching the snapping.
    drawButton (g, 12, state.midiButtonText (trackName), ! state.useMidi && state.snapToNotes, false);
    if (state.useMidi)
        drawButton (g, 30, cz ("Usadit podle MIDI"), true, true);
    drawButton (g, 13, previewing ? cz ("■ Zastavit") : cz ("▶ Přehrát"), previewing, false);
    // Buttons 14 and 15 show the two values of one flag, so exactly one of them is lit.
    drawButton (g, 14, cz ("Původní"), ! playEdited, false);
    drawButton (g, 15, cz ("Upravený"), playEdited, false);
    drawButton (g, 16, cz ("−"), false, false);
    drawButton (g, 17, "+", false, false);
}

// Paints from back to front: semitone rows with the piano keys, grid lines, MIDI notes, the notes
// with their marks, the pitch curves, then handles, drag label, rubber band, status text and play
// head. Times in the view count from the start of the clip, while notes and track carry source
// times, hence the many subtractions of sourceStart.
void NoteEditor::paintNoteArea (juce::Graphics& g) const
{
    const auto& area = NoteEditModel::noteArea;
    const float rh = state.rowHeight();
    // Bit c of the mask is set when pitch class c belongs to the scale.
    const int mask = scaleMask (state.root, state.scale, 0xfff);
    {
        juce::Graphics::ScopedSaveState keep (g);
        // This clip also takes in the keys to the left of the notes. It ends with the block, and
        // the narrower clip to the note area follows.
        g.reduceClipRegion (0, 96, 1190, 594);

        // Rounds outwards so that rows only partly in view are drawn too; the clip cuts off the
        // rest.
        for (int l = (int) std::floor (state.pitchLow); l <= (int) std::ceil (state.pitchHigh); ++l)
        {
            // The row of a pitch reaches half a semitone to either side, so its top edge is at l +
            // 0.5 and a note exactly in tune sits in the middle.
            const float y = state.pitchToY ((float) l + 0.5f);
            // The second modulo keeps the class from 0 to 11 for negative pitches, where % alone
            // would give -1 for -1 instead of 11.
            const int c = ((l % 12) + 12) % 12;
            const bool inScale = (mask & (1 << c)) != 0;
            g.setColour (juce::Colour (inScale ? 0xff1d1c24 : 0xff15151a));
            g.fillRect (R { area.getX(), y, area.getWidth(), rh });
            g.setColour (c == 0 ? juce::Colour (0xff3a3846) : Palette::control.colour());
            g.fillRect (R { area.getX(), y + rh - 1.0f, area.getWidth(), 1.0f });

            const R key { 0, y, 64, rh };
            g.setColour (juce::Colour (isBlackKey (c) ? 0xff0e0e12 : 0xffececf2));
            g.fillRect (key);
            g.setColour (juce::Colour (0xff07070a));
            g.drawRect (key, 1.0f);
            // Only white keys are named, and only when a row is at least 11 units high. C is named
            // in any scale and serves as the landmark; the others appear only when they belong to
            // the scale.
            if (! isBlackKey (c) && rh >= 11.0f && (c == 0 || inScale))
                text (g, c == 0 ? midiNoteName (l) : pitchClassName (c), { 0, y, 56, rh }, std::min (0.7f * rh, 12.0f), false,
                      juce::Colour (c == 0 ? 0xff444444 : 0xff999999), juce::Justification::centredRight);
        }

        const double step = state.gridStep();
        // Starts at the first multiple of the step inside the view: a view from 3.2 s with a step
        // of 0.5 s starts at 3.5 s. The lines thus stay at fixed times while scrolling.
        for (double t = std::ceil (state.viewStart / step) * step; t <= state.viewEnd; t += step)
        {
            // Every fourth line is a strong one. Adding up steps leaves small errors, and without
            // the offset a t of 3.9999999 with a step of 1 would leave a remainder near 4 and lose
            // its strong line.
            const bool major = std::fmod (t + 1.0e-6, 4.0 * step) < 0.001;
            g.setColour (juce::Colour (major ? 0xff2c2b36 : 0xff1e1e25));
            g.fillRect (R { (float) state.timeToX (t), area.getY(), 1.0f, area.getHeight() });
        }
    }

    juce::Graphics::ScopedSaveState keep (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());

    // Also protects paintPitchCurves, which dereferences the track without a test.
    if (state.pitchTrack != nullptr)
    {
        if (state.useMidi)
            for (const auto& m : state.midiNotes)
            {
                // MIDI notes are held in source time: a note at 12 s in a clip whose source starts
                // at 10 s belongs at 2 s in the view.
                const double t0 = m.start - state.sourceStart, t1 = m.end - state.sourceStart;
                if (t1 < state.viewStart || t0 > state.viewEnd)
                    continue;
                const float x0 = (float) state.timeToX (t0), x1 = (float) state.timeToX (t1);
                // The frame sticks out 3 units at either end and is at least 6 wide, so very short
                // notes remain visible. Its outline is solid, so the period passed here does not
                // matter to the look.
                const R r = visiblePart ({ x0 - 3.0f, state.pitchToY ((float) m.note) - 0.46f * rh, std::max (x1 - x0 + 6.0f, 6.0f), 0.92f * rh },
                                         area, 1.0f);
                const float corner = std::min (9.0f, 0.42f * r.getHeight());
                g.setColour (midiGreen.withAlpha (0.07f));
                g.fillRoundedRectangle (r, corner);
                g.setColour (midiGreen.withAlpha (0.9f));
                g.drawRoundedRectangle (r, corner, 1.0f);
            }

        for (int i = 0; i < (int) state.notes.size(); ++i)
        {
            const auto& n = state.notes[(size_t) i];
            // Judged by the edited times, so a note moved into view is drawn and one moved out of
            // it is skipped.
            if (state.shownTime (n.end) < state.viewStart || state.shownTime (n.start) > state.viewEnd)
                continue;
            const auto b = state.noteBounds (i);
            const bool isSelected = state.selected[(size_t) i] != 0;
            // The dashed frame marks where the note was sung before its time edit. It takes its
            // height from the edited bar but its horizontal extent from the unedited start and
            // end.
            if (n.hasTimeEdit() && (isSelected || state.tool == 2))
            {
                const float x = (float) state.timeToX (n.start - state.sourceStart);
                const float gw = std::max ((float) state.timeToX (n.end - state.sourceStart) - x, 3.0f);
                g.setColour (Palette::accentLight.colour().withAlpha (0.4f));
                // The period of 7 is the dash of 4 plus the gap of 3. The two calls must agree, or
                // the dashes would crawl along the frame while scrolling.
                dashed (g, visiblePart ({ x, b.getY(), gw, b.getHeight() }, area, 7.0f), 6.0f, 4.0f, 3.0f, 1.2f);
            }
            const float corner = std::min (9.0f, 0.42f * b.getHeight());
            // The period of 9 matches the dashes of 5 and gaps of 4 used for a selected note
            // below.
            const auto shown = visiblePart (b, area, 9.0f);
            g.setColour (isSelected ? Palette::accent.colour().withAlpha (0.55f) : noteColour.withAlpha (0.4f));
            g.fillRoundedRectangle (shown, corner);
            if (isSelected)
            {
                g.setColour (Palette::accentLight);
                // Dashes on a bar of a few units are only noise, and costly on a long clip.
                if (b.getWidth() >= 12.0f)
                    dashed (g, shown, corner, 5.0f, 4.0f, 1.6f);
                else
                    g.drawRect (shown, 1.0f);
            }

            // Compares the singing with the semitone nearest to the target: 59.8 against 60 is -20
            // cents and shows green, 59.6 is -40 and shows red. Differences under 10 cents or from
            // 100 up get no label, nor do bars too narrow to carry it.
            const float cents = (n.sungPitch - (float) roundEven (n.targetPitch)) * 100.0f;
            if (std::abs (cents) >= 10.0f && std::abs (cents) < 100.0f && b.getWidth() > 34.0f)
                text (g, noteview::centsText (cents / 100.0f),
                      R { (float) (int) (b.getX() - 20.0f), (float) (int) (b.getY() - 16.0f), (float) (int) (b.getWidth() + 40.0f), 14.0f },
                      11.0f, false, std::abs (cents) > 30.0f ? warnRed : goodGreen, juce::Justification::centred);

            juce::String letters;
            // One letter per kind of edit: N for drift below 1, V for vibrato other than 1, F for
            // a formant shift, Č for time or length. The small tolerances keep rounding residue
            // from showing up as an edit.
            if (n.drift < 0.99f)
                letters << "N ";
            if (std::abs (n.vibrato - 1.0f) > 0.01f)
                letters << "V ";
            if (std::abs (n.formant) > 0.01f)
                letters << "F ";
            if (n.hasTimeEdit())
                letters << cz ("Č");
            if (letters.isNotEmpty() && b.getWidth() > 24.0f)
                text (g, letters, { b.getX() + 4.0f, b.getBottom() + 1.0f, b.getWidth(), 12.0f }, 10.0f, true,
                      Palette::accentLight.colour().withAlpha (0.85f));
        }

        paintPitchCurves (g);
    }

    if (state.tool == 2)
    {
        g.setColour (juce::Colours::white);
        for (int i : state.selectedIndices())
        {
            const auto b = state.noteBounds (i);
            // Handles stand on the true edges of the note and not on the cut ends of visiblePart,
            // so an edge outside the area simply has no handle.
            for (const R handle : { R { b.getX() - 3.0f, b.getY() - 4.0f, 5.0f, b.getHeight() + 8.0f },
                                    R { b.getRight() - 2.0f, b.getY() - 4.0f, 5.0f, b.getHeight() + 8.0f } })
                if (handle.intersects (area))
                    g.fillRoundedRectangle (handle, 2.5f);
        }
    }

    // Shown once the drag has passed the click threshold in mouseDrag. The index is checked
    // against the notes before it is used.
    if (dragMode == 6 && dragMoved && state.primary >= 0 && state.primary < (int) state.notes.size())
    {
        const auto& n = state.notes[(size_t) state.primary];
        const auto b = state.noteBounds (state.primary);
        // Gives the shift in time and the length relative to the sung one: an offset of 0.05 s and
        // a factor of 1.25 read "+50 ms" and 125 %.
        const auto label = signedMs (n.timeOffset) + cz (" · délka ") + juce::String (roundEven (n.lengthFactor * 100.0)) + " %";
        const juce::Font font (12.0f, juce::Font::bold);
        const float bw = font.getStringWidthFloat (label) + 20.0f;
        const R box { b.getCentreX() - bw / 2.0f, b.getY() - 46.0f, bw, 24.0f };
        g.setColour (Palette::raised);
        g.fillRoundedRectangle (box, 10.0f);
        g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x80));
        g.drawRoundedRectangle (box, 10.0f, 1.0f);
        text (g, label, box, 12.0f, true, Palette::text, juce::Justification::centred);
    }

    if (dragMode == 3)
    {
        // The rectangle made from two points sorts their coordinates, so the band can be drawn in
        // any direction.
        const auto band = R (state.pressPoint, lastPoint);
        g.setColour (Palette::accent.colour().withAlpha (38.0f / 255.0f));
        g.fillRect (band);
        g.setColour (Palette::accentLight.colour().withAlpha (153.0f / 255.0f));
        g.drawRect (band, 1.0f);
    }

    // The same place serves the progress of the analysis and a message that remains after it.
    if (state.analysing || state.status.isNotEmpty())
        fitted (g, state.status, { 124, 156, 1006, 474 }, 16.0f, Palette::textDim, 3, juce::Justification::centred);

    const float x = (float) state.timeToX (playPosition());
    // Outside the area the play head is left out altogether and not held at the edge.
    if (x >= 64.0f && x <= 1190.0f)
    {
        // Solid while the preview runs, half transparent while it only marks the place where
        // playing will start.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (previewing ? 255 : 128)));
        g.fillRect (R { x - 0.75f, 96, 1.5f, 594 });
        juce::Path head;
        head.addTriangle (x - 6.0f, 96.0f, x + 6.0f, 96.0f, x, 105.0f);
        g.fillPath (head);
    }
}

// Draws the sung pitch and the corrected pitch as two lines over the same frames. Needs a pitch
// track; paintNoteArea calls it only when there is one.
void NoteEditor::paintPitchCurves (juce::Graphics& g) const
{
    const auto& track = *state.pitchTrack;
    // The hop divides below, so a track without a usable one is skipped together with an empty
    // one.
    if (track.frames() == 0 || track.hop <= 0.0)
        return;
    // The nearest frame to a time in the view: with a hop of 0.01 s and the track starting at
    // sourceStart, 0.126 s gives frame 13.
    auto frameAt = [&] (double t) { return (int) std::floor ((state.sourceStart + t - track.startTime) / track.hop + 0.5); };
    // One frame more on either side lets the lines run past the edges of the view; the limits keep
    // the index inside the track.
    const int first = std::max (frameAt (state.viewStart) - 1, 0);
    const int last = std::min (frameAt (state.viewEnd) + 1, track.frames() - 1);

    // A few points per unit are all the eye can tell apart; a run's last frame is always kept.
    const double framesPerUnit = (state.viewEnd - state.viewStart) / track.hop / 1126.0;
    // Leaves about two points per unit: 10 frames per unit give a stride of 5, while fewer than 4
    // keep each frame.
    const int stride = std::max (1, (int) (framesPerUnit / 2.0));

    juce::Path sung, corrected;
    bool inLine = false;
    int sinceLast = 0;
    for (int i = first; i <= last; ++i)
    {
        const float p = track.pitch[(size_t) i];
        // Frames without a pitch end the run. The negated test treats NaN in the same way.
        if (! (p > 0.0f))
        {
            inLine = false;
            continue;
        }
        const bool runEnds = i == last || ! (track.pitch[(size_t) i + 1] > 0.0f);
        // The counter moves only inside a run, and the first point of a run is drawn in any case.
        // Skipped frames are bridged by the next line segment.
        if (inLine && ++sinceLast < stride && ! runEnds)
            continue;
        sinceLast = 0;
        // The time map carries a frame from its sung time to its edited time, so both curves
        // follow notes that were moved or stretched.
        const float x = (float) state.timeToX (state.timeMap.toDest (track.startTime + i * track.hop) - state.sourceStart);
        // pitchShift may be shorter than the track; frames past its end count as unshifted and the
        // two lines coincide there.
        const float shift = i < (int) state.pitchShift.size() ? state.pitchShift[(size_t) i] : 0.0f;
        const float ys = state.pitchToY (p), yc = state.pitchToY (p + shift);
        if (! inLine)
        {
            // A new subpath for each run leaves the unvoiced gaps open instead of joining the runs
            // with a line.
            sung.startNewSubPath (x, ys);
            corrected.startNewSubPath (x, yc);
            inLine = true;
        }
        else
        {
            sung.lineTo (x, ys);
            corrected.lineTo (x, yc);
        }
    }
    // Round joints only where the points lie more than a unit apart; closer, bevels look the
    // same and cost far less.
    const auto joint = framesPerUnit < 1.0 ? juce::PathStrokeType::curved : juce::PathStrokeType::beveled;
    g.setColour (juce::Colour (0xff9b97ad).withAlpha (178.0f / 255.0f));
    // Drawn before the corrected line, which therefore lies on top where the two meet.
    g.strokePath (sung, juce::PathStrokeType (1.6f, joint, juce::PathStrokeType::rounded));
    g.setColour (Palette::accentLight);
    g.strokePath (corrected, juce::PathStrokeType (2.2f, joint, juce::PathStrokeType::rounded));
}

void NoteEditor::paintWaveStrip (juce::Graphics& g) const
{
    const auto& strip = NoteEditModel::waveStrip;
    g.setColour (juce::Colour (0xff101014));
    g.fillRect (strip);
    g.setColour (canvas);
    g.fillRect (R { 0, 690, 64, 96 });
    text (g, "Zvuk", { 10, 700, 50, 14 }, 11.0f, false, juce::Colour (0xff6d6980));
    text (g, noteview::durationText (playPosition()), { 4, 762, 58, 14 }, 11.0f, false, juce::Colour (0xff6d6980));

    // The sample rate divides below, and without peaks there is nothing to draw, so the strip then
    // keeps only its background and play head.
    if (! peaks.empty() && setup.sampleRate > 0.0)
    {
        // At 48000 Hz a block of 256 samples lasts about 5.3 ms.
        const double blockSeconds = 256.0 / setup.sampleRate;
        const int count = (int) peaks.size();
        juce::RectangleList<float> bars;
        // A width of 1126 units with one bar per 2 units makes 563 bars.
        bars.ensureStorageAllocated (563);
        // Goes from a place in the strip to the time in the view, from there to the source time
        // and on to a fractional block index, so the waveform shifts along with time edits.
        auto blockAt = [&] (double x) { return (state.sourceAt (state.xToTime (x)) - state.sourceStart) / blockSeconds; };
        double next = blockAt (64.0);
        for (int i = 0; i < 1126; i += 2)
        {
            // A bar begins where the previous one ended, so the position is worked out only once
            // per border and no block falls between two bars.
            const double from = next;
            next = blockAt (64.0 + i + 2);
            // Takes in at least one block while inside the clip: 10.2 to 10.4 reads block 10
            // alone, and 10.2 to 14.7 reads blocks 10 to 14. The limits hold both ends inside the
            // peaks.
            const int k0 = std::max (0, (int) from), k1 = std::min (count, (int) next + 1);
            float v = 0.0f;
            for (int k = k0; k < k1; ++k)
                v = std::max (v, peaks[(size_t) k]);
            // Peaks above 1 are cut to the height of the strip, and the extra 0.5 leaves a thin
            // line where there is silence or no audio.
            const float h = std::min (v, 1.0f) * 40.0f + 0.5f;
            // The bars do not overlap, so the costly merging of rectangles can be skipped. They
            // grow both ways from the middle of the strip at 738.
            bars.addWithoutMerging ({ 64.0f + (float) i, 738.0f - h, 1.6f, 2.0f * h });
        }
        g.setColour (noteColour);
        g.fillRectList (bars);
    }

    const float x = (float) state.timeToX (playPosition());
    if (x >= 64.0f && x <= 1190.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (previewing ? 255 : 128)));
        g.fillRect (R { x - 0.75f, 690, 1.5f, 96 });
    }
}

void NoteEditor::paintInspector (juce::Graphics& g) const
{
    g.setColour (Palette::panel);
    g.fillRect (R { 1190, 96, 250, 690 });
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
    g.fillRect (R { 1190, 96, 1, 690 });

    const auto chosen = state.selectedIndices();
    // The primary note can be -1 while others are selected, after a Ctrl click has taken a note
    // out, so both are tested before notes is indexed.
    if (state.primary < 0 || state.primary >= (int) state.notes.size() || chosen.empty())
    {
        text (g, cz ("Žádný vybraný tón"), { 1205, 108, 220, 22 }, 15.0f, true, Palette::text);
        fitted (g,
                cz ("Klikni na tón (fialový pruh). Shift přidá další, tažením po prázdném místě vybereš víc tónů, "
                    "Ctrl+A vybere všechny.\n\nŠedá čára je tvůj původní zpěv, světlá čára je zpěv po úpravě.\n\n"
                    "Tip: vyber všechny tóny a v nabídce Stupnice zvol Usadit všechny tóny na stupnici."),
                { 1205, 136, 220, 260 }, 12.5f, Palette::textDim, 14);
        return;
    }

    const auto& n = state.notes[(size_t) state.primary];
    // The nearest semitone to the target stands for the note in its name, the pitch slider and the
    // voice data below.
    const int target = roundEven (n.targetPitch);
    if (chosen.size() == 1)
    {
        text (g, cz ("Vybraný tón"), { 1205, 108, 110, 22 }, 15.0f, true, Palette::text);
        text (g, midiNoteName (target), { 1300, 108, 120, 22 }, 15.0f, true, Palette::accentLight);
    }
    else
        text (g, cz ("Vybráno ") + juce::String ((int) chosen.size()) + cz (" tónů"), { 1205, 108, 220, 22 }, 15.0f, true,
              Palette::text);

    const int sung = roundEven (n.sungPitch);
    // Measured from the semitone nearest to the singing, not from the target: 61.8 counts as 20
    // cents below 62. Less than 3 cents is called exact.
    const float off = (n.sungPitch - (float) sung) * 100.0f;
    juce::String line = cz ("Zpíváno ") + midiNoteName (sung);
    if (std::abs (off) >= 3.0f)
        line << cz (" o ") << roundEven (std::abs (off)) << (off < 0.0f ? cz (" ct níž") : cz (" ct výš"));
    else
        line << cz (" přesně");
    // The length after editing: 1.2 s with a factor of 1.5 reads "1,80 s".
    line << cz (", trvá ") << decimalComma ((n.end - n.start) * n.lengthFactor, 2) << " s.";
    fitted (g, line, { 1205, 132, 220, 34 }, 12.5f, Palette::textDim, 2);

    const float lf = n.lengthFactor;
    // The knob covers two semitones either way, so a shift of 0.5 lands at 0.625. A larger shift
    // stops at the end while the text goes on counting.
    drawSlider (g, 0, "Posun", noteview::centsText (n.targetPitch - n.sungPitch), (n.targetPitch - n.sungPitch + 2.0f) / 4.0f);
    // The track covers pitches 36 to 84, with 60 in the middle.
    drawSlider (g, 1, cz ("Tón"), midiNoteName (target), (float) (target - 36) / 48.0f);
    drawSlider (g, 2, "Vibrato", juce::String (roundEven (n.vibrato * 100.0)) + " %", n.vibrato / 2.0f);
    drawSlider (g, 3, cz ("Přechod na tón"), juce::String (roundEven (n.transition * 1000.0)) + " ms", n.transition / 0.2f);
    // Formants run from -4 to 4 and are shown as -100 to 100 %, hence the factor of 25.
    drawSlider (g, 4, "Formanty", juce::String (roundEven (n.formant * 25.0)) + " %", (n.formant + 4.0f) / 8.0f);
    // Half a second either way fills the track, so an offset of -0.25 s stands at 0.25.
    drawSlider (g, 5, cz ("Začátek"), signedMs (n.timeOffset), juce::jlimit (0.0f, 1.0f, (float) n.timeOffset + 0.5f));
    // Two slopes put the unchanged length in the middle: 50 to 100 % fill the left half and 100 to
    // 200 % the right, so 75 % stands at 0.25 and 150 % at 0.75.
    drawSlider (g, 6, cz ("Délka"), juce::String (roundEven (lf * 100.0)) + " %", lf <= 1.0f ? lf - 0.5f : (lf - 1.0f) / 2.0f + 0.5f);

    g.setColour (Palette::control);
    g.fillRoundedRectangle ({ 1205, 470, 220, 66 }, 10.0f);
    text (g, "Mapa hlasu", { 1217, 478, 200, 16 }, 12.5f, true, Palette::accentLight);
    juce::String voice = cz ("Pro tenhle tón zatím nemá žádné údaje.");
    // statsFor is asked only for notes the profile covers; for others the text about missing data
    // stays.
    if (VoiceProfile::isLearnedNote (target))
    {
        const auto& stats = VoiceProfile::instance().statsFor (target);
        const float seconds = stats.seconds.load();
        // Two seconds of singing are needed before a tendency is stated, which also keeps the
        // division away from zero.
        if (seconds >= 2.0f)
        {
            // The sum is weighted by time, so dividing by the seconds gives the mean deviation:
            // -30 over 2 s is 15 cents too low. Under 5 cents it is called nearly exact.
            const float mean = stats.centsSum.load() / seconds;
            voice = std::abs (mean) < 5.0f ? cz ("Tenhle tón zpíváš skoro přesně.")
                                           : cz ("Tenhle tón u tebe zní o ") + juce::String (roundEven (std::abs (mean)))
                                                 + (mean < 0.0f ? cz (" ct níž.") : cz (" ct výš."));
        }
        const float strength = stats.strength.load();
        if (strength < 0.99f)
            voice << cz (" Živé ladění je omezené na ") << roundEven (strength * 100.0f) << " %.";
    }
    fitted (g, voice, { 1217, 496, 196, 34 }, 12.0f, Palette::text.colour().withAlpha (230.0f / 255.0f), 2);

    if (state.useMidi)
    {
        g.setColour (Palette::control);
        g.fillRoundedRectangle ({ 1205, 662, 220, 92 }, 10.0f);
        text (g, "MIDI", { 1217, 670, 60, 16 }, 12.5f, true, Palette::accentLight);
        // Empty when no MIDI note applies to this one; the panel then says that the pitch comes
        // from the scale.
        const auto midi = state.midiTarget (n);
        if (midi)
            text (g, cz ("Cíl z MIDI: ") + midiNoteName (roundEven (*midi)), { 1275, 670, 140, 16 }, 12.5f, false, midiGreen,
                  juce::Justification::centredRight);
        fitted (g,
                midi ? cz ("Tenhle tón se řídí MIDI stopou. Posunem ho můžeš přebít, MIDI se nezmění.")
                     : cz ("Tady v MIDI nic nehraje, tón se bere ze stupnice."),
                { 1217, 690, 196, 58 }, 12.0f, Palette::text.colour().withMultipliedAlpha (0.9f), 4);
    }

    drawButton (g, 25, cz ("Narovnat tón"), false, false);
    drawButton (g, 26, cz ("Smazat úpravu"), false, false);
    // One button with two names: its click settles notes by the MIDI track in MIDI mode and by the
    // scale otherwise.
    drawButton (g, 27, state.useMidi ? cz ("Usadit podle MIDI") : cz ("Usadit na stupnici"), false, false);
    drawButton (g, 31, cz ("Vrátit čas a délku"), false, false);
}

void NoteEditor::paintStatusBar (juce::Graphics& g) const
{
    g.setColour (Palette::panel);
    g.fillRect (R { 0, 786, 1440, 34 });
    static const char* hints[] = {
        "Tažení: posun tónu   Shift: jemně   Dvojklik: narovnat   Kolečko: nahoru a dolů   Ctrl+kolečko: přiblížit   Mezerník: přehrát",
        "Tažení: posun v čase   Okraje tónu: délka   Shift: bez přichytávání   Sousední mezery se přizpůsobí",
        "Klik na tón: rozdělit na dva",
        "Klik: narovnat tón   Tažení nahoru: rovnější   Shift: jemně",
        "Tažení nahoru: víc vibrata, dolů: méně   Shift: jemně",
        "Tažení nahoru: světlejší hlas, dolů: tmavší   Shift: jemně",
    };
    const int tool = juce::jlimit (0, 6, state.tool);
    // There are six hints for seven tools. Tools 0 and 1 both drag the pitch and share the first,
    // so tool 2 reads entry 1 and tool 6 entry 5.
    text (g, cz (hints[std::max (tool - 1, 0)]), { 16, 786, 1000, 34 }, 12.5f, false, Palette::textDim);

    text (g, statusText(), { 1000, 786, 424, 34 }, 12.5f, false, Palette::textDim, juce::Justification::centredRight);
}
} // namespace brenvo
