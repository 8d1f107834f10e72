/*
 * Draws the pitch display: a three-octave keyboard that shows the scale, or, while MIDI is
 * enabled, a timeline of MIDI notes with the sung and corrected pitch over them. paintScale is the
 * way in and hands over to paintMidi in MIDI mode. Pitches are MIDI note numbers, with fractions
 * where they come from the voice. Live values come from fx, past ones from the history ring and
 * the user's choices from params. Coordinates are fixed layout units, so the literal rectangles
 * have to agree with those te:: supplies.
 */
#include "tune/TuneEditor.h"

#include "look/Palette.h"
#include "effects/TuneFx.h"
#include "effects/TuneParams.h"
#include "tune/TuneEditorModel.h"

#include <cmath>

namespace te = brenvo::tuneeditor;
using brenvo::Palette;

namespace
{
using R = juce::Rectangle<float>;

juce::String cz (const char* text)
{
    return juce::String::fromUTF8 (text);
}

void text (juce::Graphics& g, const juce::String& s, R r, juce::Font f, juce::Colour c, juce::Justification j)
{
    g.setFont (f);
    g.setColour (c);
    g.drawText (s, r, j, true);
}

// Marks the note in use in both views: the sounding key on the keyboard and the MIDI notes in the
// timeline.
const juce::Colour green { 0xff9be9a8 };

// A key: square top corners, bottom corners rounded by cubics whose handles sit 0.45 of the
// radius from the corner.
juce::Path keyPath (R r, float rx, float ry)
{
    // A cubic follows a quarter circle closely when its handles sit about 0.55 of the radius from
    // the arc's ends, which leaves 0.45 to the corner. Callers limit rx and ry to half the key's
    // size so that the two corners do not overlap.
    const float k = 0.45f;
    juce::Path p;
    p.startNewSubPath (r.getX(), r.getY());
    p.lineTo (r.getRight(), r.getY());
    p.lineTo (r.getRight(), r.getBottom() - ry);
    p.cubicTo (r.getRight(), r.getBottom() - ry * k, r.getRight() - rx * k, r.getBottom(), r.getRight() - rx, r.getBottom());
    p.lineTo (r.getX() + rx, r.getBottom());
    p.cubicTo (r.getX() + rx * k, r.getBottom(), r.getX(), r.getBottom() - ry * k, r.getX(), r.getBottom() - ry);
    p.closeSubPath();
    return p;
}
} // namespace

void TuneEditor::drawSoftwareStrip (juce::Graphics& g, R strip, int which)
{
    g.setColour (juce::Colour (0xff101014));
    g.fillRoundedRectangle (strip, 8.0f);
    const auto published = fx->publishedState();
    // Strip 0 follows the sung pitch, the other the corrected one. An empty rectangle means there
    // is no marker, and just the background stays.
    const auto bar = te::stripMarkerRect (which, published.voiced, which == 0 ? published.sungPitch : published.correctedPitch,
                                          te::choiceOf (*params, 12));
    if (bar.isEmpty())
        return;
    const auto colour = which == 0 ? Palette::textDim.colour() : Palette::accentLight.colour();
    // The bar stays visible in quiet passages: alpha runs from 0.4 at level 0 through 0.7 at level
    // 0.5 to 1 at full level.
    g.setColour (colour.withAlpha (juce::jlimit (0.0f, 1.0f, meterLevel * 0.6f + 0.4f)));
    g.fillRoundedRectangle (bar, 3.0f);
}

void TuneEditor::paintScale (juce::Graphics& g)
{
    if (isMidiEnabled())
        return paintMidi (g);

    const int scaleType = te::choiceOf (*params, 6);
    const bool custom = scaleType == 3;
    // Scale types 0 to 2 double as segment indexes. The custom scale, type 3, has no segment, so
    // -1 is passed and a pill is drawn beside them, which moves the hint from x 368 to 458.
    drawSegments (g, { 34, 426, 318, 30 }, { "Chromatic", "Minor", "Major" }, custom ? -1 : scaleType, te::scaleTypeFirst);
    if (custom)
        drawPill (g, { 362, 426, 84, 30 }, cz ("Vlastní"), true, false, false);
    text (g, cz ("Klepnutím na klávesu tón zapneš nebo vypneš (platí pro všechny oktávy)"), { custom ? 458.0f : 368.0f, 426, 560, 30 },
          juce::Font (12.5f), Palette::textDim, juce::Justification::centredLeft);

    const auto labelColour = Palette::textDim.colour().withAlpha ((juce::uint8) 0xd9);
    text (g, "vstup", { 42, 470, 60, 14 }, juce::Font (11.0f), labelColour, juce::Justification::centredLeft);
    text (g, cz ("výstup"), { 42, 522, 60, 14 }, juce::Font (11.0f), labelColour, juce::Justification::centredLeft);

    const int voice = te::choiceOf (*params, 12);
    const int base = te::keyboardBaseNote (voice);
    const int root = te::choiceOf (*params, 5);
    // Parameter 7 holds twelve on/off bits as a fraction of 4095, so 1.0 switches on all twelve
    // notes. Bit n of the final mask is read below as pitch class n, counted from C and not from
    // the root.
    const int customMask = juce::jlimit (0, 4095, juce::roundToInt (te::clampedParam (*params, 7) * 4095.0f));
    const int mask = brenvo::scaleMask (root, scaleType, customMask);
    const float u = 1112.0f / 21.0f;

    // A repaint that misses the keyboard area ends here, so whatever is drawn below has to stay
    // within this box.
    if (! g.clipRegionIntersects (juce::Rectangle<int> (32, 570, 1116, 126)))
        return;
    for (int key = 0; key < 21; ++key)
    {
        const int pc = te::whiteKeyPitchClass (key);
        // Seven white keys make an octave. With a base of 48 and pitch class 4, key 9 is note 48 +
        // 12 + 4 = 64, and 64 / 12 - 1 labels it as octave 4.
        const int midi = base + 12 * (key / 7) + pc;
        const R cell { 34.0f + (float) key * u, 572, u - 2.0f, 16 };
        const bool isRoot = pc == root;
        g.setColour (juce::Colour (isRoot ? 0xff33264d : 0xff1f1e26));
        g.fillRoundedRectangle (cell, 3.0f);
        text (g, brenvo::pitchClassName (pc) + juce::String (midi / 12 - 1), cell,
              juce::Font (10.5f, isRoot ? juce::Font::bold : juce::Font::plain), isRoot ? juce::Colours::white : juce::Colour (0xff7a7690),
              juce::Justification::centred);
    }

    const auto published = fx->publishedState();
    // -1000 lies far below the keys' note numbers, so an unvoiced moment marks nothing. A voiced
    // 60.4 marks note 60, and a note outside the three octaves gets no marker.
    const int marked = published.voiced ? juce::roundToInt (published.correctedPitch) : -1000;

    for (int key = 0; key < 21; ++key)
    {
        const auto r = te::whiteKeyRect (key);
        const int pc = te::whiteKeyPitchClass (key);
        const bool inScale = (mask >> pc) & 1;
        const bool hovered = hoverId == te::whiteKeyFirst + key;
        const auto path = keyPath (r, std::min (r.getWidth() / 2.0f, 6.0f), std::min (r.getHeight() / 2.0f, 6.0f));
        if (inScale)
        {
            const bool isRoot = pc == root;
            g.setGradientFill (juce::ColourGradient (juce::Colour (isRoot ? 0xff7a48cf : 0xff5b3a9a), r.getX(), r.getY(),
                                                     isRoot ? Palette::accent.colour() : juce::Colour (0xff7a48cf), r.getX(), r.getBottom(), false));
            g.fillPath (path);
            if (hovered)
            {
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
                g.fillPath (path);
            }
        }
        else
        {
            g.setColour (juce::Colour (hovered ? 0xff34333f : 0xff2a2933));
            g.fillPath (path);
        }
        if (base + 12 * (key / 7) + pc == marked)
        {
            g.setColour (green);
            g.fillRoundedRectangle (te::keyMarkerRect (false, key), 3.0f);
        }
    }

    // The black keys overlap the white ones, so they are drawn after them. There are five to an
    // octave, hence key / 5 below. Hovering changes the outline here, not the fill.
    for (int key = 0; key < 15; ++key)
    {
        const auto r = te::blackKeyRect (key);
        const int pc = te::blackKeyPitchClass (key);
        const bool inScale = (mask >> pc) & 1;
        const bool hovered = hoverId == te::blackKeyFirst + key;
        const auto path = keyPath (r, std::min (r.getWidth() / 2.0f, 4.0f), std::min (r.getHeight() / 2.0f, 4.0f));
        g.setColour (inScale ? (pc == root ? Palette::accent.colour() : juce::Colour (0xff6a3fb5)) : juce::Colour (0xff0e0e12));
        g.fillPath (path);
        g.setColour (hovered ? Palette::accentLight.colour().withAlpha ((juce::uint8) 0xb2) : juce::Colour (0xff2c2b35));
        g.strokePath (path, juce::PathStrokeType (1.0f));
        if (base + 12 * (key / 5) + pc == marked)
        {
            g.setColour (green);
            g.fillRoundedRectangle (te::keyMarkerRect (true, key), 2.0f);
        }
    }
}

void TuneEditor::drawCaption (juce::Graphics& g, R box, const juce::String& s)
{
    text (g, s, { box.getX() + 6.0f, box.getY() - 18.0f, box.getWidth(), 16.0f }, juce::Font (11.5f), Palette::textDim,
          juce::Justification::centredLeft);
}

void TuneEditor::drawDropdown (juce::Graphics& g, R r, const juce::String& value, const juce::String& secondary, int id)
{
    g.setColour (hoverId == id ? Palette::control.colour().brighter (0.12f) : Palette::control.colour());
    g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
    const juce::Font valueFont (13.0f, juce::Font::bold);
    // Rounding up and the 4 spare units keep the value from being cut short. The secondary text
    // starts 6 units after this width and ends 38 units before the right edge, which leaves room
    // for the arrow.
    const float w = std::ceil (valueFont.getStringWidthFloat (value)) + 4.0f;
    text (g, value, { r.getX() + 16.0f, r.getY(), w, r.getHeight() }, valueFont, Palette::text, juce::Justification::centredLeft);
    juce::Font last = valueFont;
    if (secondary.isNotEmpty())
    {
        last = juce::Font (12.0f);
        text (g, secondary, { r.getX() + 22.0f + w, r.getY(), r.getWidth() - w - 60.0f, r.getHeight() }, last, Palette::textDim,
              juce::Justification::centredLeft);
    }
    text (g, cz ("▾"), r.withWidth (r.getWidth() - 14.0f), last, Palette::textDim, juce::Justification::centredRight);
}

void TuneEditor::paintMidi (juce::Graphics& g)
{
    // Two flags in one number: bit 1 keeps the singing while MIDI is silent instead of holding the
    // scale, and bit 0 takes the octave exactly from MIDI. A value of 3 has both set.
    const int options = te::choiceOf (*params, 18);
    const auto label = midiTrackLabel();
    const bool chosen = juce::roundToInt (te::clampedParam (*params, 19) * 4096.0f) >= 1;

    const R source { 34, 446, 330, 34 }, silent { 378, 446, 210, 34 }, octave { 602, 446, 210, 34 };
    drawCaption (g, source, cz ("Zdroj tónů"));
    drawDropdown (g, source, label, chosen ? cz ("· všechny MIDI části stopy") : juce::String(), te::midiTrackSelector);
    drawCaption (g, silent, cz ("Když MIDI mlčí"));
    drawDropdown (g, silent, (options & 2) ? cz ("Nechat zpěv") : cz ("Držet stupnici"), {}, te::midiSilentSelector);
    drawCaption (g, octave, cz ("Oktáva"));
    drawDropdown (g, octave, (options & 1) ? cz ("Přesně podle MIDI") : cz ("Nejbližší k zpěvu"), {}, te::midiOctaveSelector);

    // Loaded once, so that the pill's colour and its text agree even if the value changes during
    // painting.
    const int target = fx->midiNoteInUse.load();
    g.setColour (target < 0 ? Palette::textDim.colour().withAlpha ((juce::uint8) 0x1a) : green.withAlpha ((juce::uint8) 0x24));
    g.fillRoundedRectangle ({ 956, 449, 190, 28 }, 14.0f);
    text (g, target < 0 ? cz ("● MIDI zrovna mlčí") : cz ("● Ladí na ") + brenvo::midiNoteName (target) + " z MIDI",
          { 936, 446, 196, 34 }, juce::Font (12.5f, juce::Font::bold), target < 0 ? Palette::textDim.colour() : green,
          juce::Justification::centredRight);

    const R view { 34, 490, 1112, 206 };
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (view, 10.0f);
    g.setColour (juce::Colour (0xff121216));
    g.fillPath (clip);
    g.reduceClipRegion (clip);

    const float rowH = 206.0f / 14.0f;
    // The centre note goes in the eighth of fourteen rows, counted from the bottom: a centre of
    // 60.5 shows notes 53 to 66.
    const int lo = (int) std::floor (midiViewCentre) - 7;
    for (int i = 0; i < 14; ++i)
    {
        const int note = lo + i;
        // C++ gives a negative remainder for a negative note, so 12 is added and the remainder
        // taken again: -1 becomes 11.
        const int pc = ((note % 12) + 12) % 12;
        const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        const float top = 696.0f - (float) (i + 1) * rowH;
        g.setColour (juce::Colour (black ? 0xff101014 : 0xff15151a));
        g.fillRect (R (78, top, 1068, rowH));
        g.setColour (juce::Colour (0xff1f1e26));
        g.fillRect (R (78, top + rowH - 1.0f, 1068, 1));
        if (pc == 0 || pc == 4 || pc == 7)
            text (g, brenvo::midiNoteName (note), { 34, top, 36, rowH }, juce::Font (10.5f), juce::Colour (0xff6d6980),
                  juce::Justification::centredRight);
    }
    g.setColour (juce::Colour (0xff1e1e25));
    for (int j = 1; j <= 7; ++j)
        g.fillRect (R (78.0f + 1068.0f * (float) j / 8.0f, 490, 1, 206));

    const auto xAt = [] (int i) { return 78.0f + (float) i * 1068.0f / 239.0f; };
    // The half row puts a whole-numbered pitch in the middle of its row, so note lo lies half a
    // row above the bottom edge at 696.
    const auto yAt = [lo, rowH] (float p) { return 696.0f - (p - (float) lo + 0.5f) * rowH; };
    // Reads the ring of 240 entries from oldest to newest, with historyPos as the newest. At
    // historyPos 10, i = 0 reads slot 11 and i = 239 reads slot 10.
    const auto entry = [this] (int i) -> const HistoryEntry& { return history[(size_t) ((historyPos + 1 + i) % 240)]; };

    int runStart = 0;
    // Joins neighbouring entries with the same note into one box. The count goes one past the end
    // to close the last run, and i < 240 is tested first because entry (240) would wrap round to
    // the oldest entry.
    for (int i = 1; i <= 240; ++i)
    {
        if (i < 240 && entry (i).midiNote == entry (runStart).midiNote)
            continue;
        const int note = entry (runStart).midiNote;
        if (note >= 0)
        {
            // A note held in entries 100 to 149 closes at i = 150 and spans about x 525 to 748.
            // The last run has no following entry, so it stops at 239; it reaches the present and
            // is drawn stronger.
            const int e = std::min (i, 239);
            const bool live = i == 240;
            const R run { xAt (runStart), yAt ((float) note) - 0.4f * rowH, std::max (4.0f, xAt (e) - xAt (runStart)), 0.8f * rowH };
            g.setColour (green.withAlpha (live ? 0.28f : 0.1f));
            g.fillRoundedRectangle (run, 5.0f);
            g.setColour (live ? green : green.withAlpha ((juce::uint8) 0xcc));
            g.drawRoundedRectangle (run, 5.0f, live ? 1.8f : 1.2f);
        }
        runStart = i;
    }

    for (int curve = 0; curve < 2; ++curve)
    {
        juce::Path path;
        bool open = false;
        for (int i = 0; i < 240; ++i)
        {
            const auto& h = entry (i);
            if (! h.voiced)
            {
                // An unvoiced entry breaks the curve; otherwise a stroke would bridge the pause.
                open = false;
                continue;
            }
            const juce::Point<float> pt { xAt (i), yAt (curve == 0 ? h.sung : h.corrected) };
            if (open)
                path.lineTo (pt);
            else
                path.startNewSubPath (pt);
            open = true;
        }
        g.setColour (curve == 0 ? juce::Colour (0xffb0abc4).withAlpha ((juce::uint8) 0xbf) : Palette::accentLight.colour());
        g.strokePath (path, juce::PathStrokeType (curve == 0 ? 1.6f : 2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }

    // The newest entry sits at the right edge, x 1146, so this line marks the present.
    g.setColour (juce::Colours::white);
    g.fillRect (R (1144, 490, 1.5f, 206));
    text (g, "MIDI", { 86, 494, 40, 14 }, juce::Font (11.0f), juce::Colour (0xff6d6980), juce::Justification::centredLeft);
    text (g, cz ("zpěv"), { 126, 494, 40, 14 }, juce::Font (11.0f), juce::Colour (0xff9b97ad), juce::Justification::centredLeft);
    text (g, cz ("po úpravě"), { 166, 494, 70, 14 }, juce::Font (11.0f), Palette::accentLight, juce::Justification::centredLeft);
    if (! chosen)
        text (g, cz ("Vyber MIDI stopu. Při přehrávání se zpěv dolaďuje na tóny, které v ní hrají."), { 78, 490, 1068, 206 },
              juce::Font (13.0f), Palette::textDim, juce::Justification::centred);
}
