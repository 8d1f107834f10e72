// What both modes paint: the empty-state hint, the header with the track's title and the two
// instrument knobs.
#include "panels/MidiPanel.h"

#include "look/Palette.h"
#include "engine/synth/Instrument.h"
#include "panels/BottomPanelInset.h"
#include "panels/MidiPanelMath.h"

using namespace brenvo;
namespace mp = brenvo::midipanel;

// Resolves the clip again for each paint, so a track or clip deleted meanwhile leads to the hint
// instead of a stale pointer. The resolved pointers serve this one paint only.
void MidiPanel::paint (juce::Graphics& g)
{
    const auto shown = resolve();
    if (! shown)
    {
        g.setColour (Palette::textDim);
        g.setFont (13.5f);
        // The text holds Czech letters, which JUCE must be told to read as UTF-8. The size is kept
        // from going negative in a very small panel.
        g.drawFittedText (juce::String::fromUTF8 ("Tady se upravují noty.\n"
                                                  "Vytvoř MIDI stopu (+ Přidat stopu → nástroj) a dvojklikem na prázdné místo její řádky vytvoř MIDI část.\n"
                                                  "Potom na ni dvakrát klikni a otevře se tady."),
                          juce::Rectangle<int> (60, 40, std::max (getWidth() - 120, 0), std::max (getHeight() - 80, 0)),
                          juce::Justification::centred, 4);
        return;
    }

    paintHeader (g, shown);
    if (mode == pianoRoll)
        paintPianoRoll (g, shown);
    else
        drawStepGrid (g, shown);
}

void MidiPanel::paintHeader (juce::Graphics& g, const Shown& shown)
{
    // The title starts at 336 or further right if the bottom panel's inset asks for it. The dot
    // ends 6 px before it, and dot, text and knobs share the centre line y = 20.
    const float left = std::max (bottomPanelHeaderInset, 336.0f);
    g.setColour (juce::Colour (shown.track->colour));
    g.fillEllipse (left - 14.0f, 16.0f, 8.0f, 8.0f);

    g.setColour (Palette::accentLight);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (shown.track->name + juce::String::fromUTF8 (" – ") + instrumentTypeName (shown.instrument->getType()),
                juce::Rectangle<float> (left, 6.0f, 300.0f, 28.0f), juce::Justification::centredLeft, true);

    g.setColour (Palette::textDim);
    g.setFont (12.0f);
    // This position is fixed: with the title at 336 its 300 px box ends at 636, just before the
    // clip name.
    g.drawText (shown.clip->name, juce::Rectangle<float> (640.0f, 6.0f, 160.0f, 28.0f), juce::Justification::centredLeft, true);

    // Drums change only the first knob's label; the value shown and set is still the instrument's
    // tone.
    const bool drums = shown.instrument->getType() == Instrument::drums;
    drawKnob (g, layout.knobA, juce::String::fromUTF8 (drums ? "Ladění" : "Jas"), shown.instrument->tone.load());
    drawKnob (g, layout.knobB, juce::String::fromUTF8 ("Doznívání"), shown.instrument->release.load());

    // Only the piano roll layout has a selector rectangle; in the step sequencer it is empty.
    if (mode == pianoRoll)
    {
        g.setColour (Palette::control);
        g.fillRoundedRectangle (layout.gridSelector, 14.0f);
        g.setColour (Palette::text);
        g.setFont (12.5f);
        g.drawText (juce::String::fromUTF8 ("Mřížka: ") + mp::gridName (gridIndex), layout.gridSelector, juce::Justification::centred, true);
    }
}

void MidiPanel::drawKnob (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& label, float value)
{
    g.setColour (Palette::textDim);
    g.setFont (12.0f);
    // The label ends 8 px left of the bar and is right-aligned, so labels of different lengths
    // keep the same distance to it.
    g.drawText (label, juce::Rectangle<float> (r.getX() - 84.0f, r.getY() - 2.0f, 76.0f, r.getHeight() + 4.0f),
                juce::Justification::centredRight, true);

    const float cy = r.getCentreY();
    g.setColour (Palette::control);
    g.fillRoundedRectangle (r.getX(), cy - 2.0f, r.getWidth(), 4.0f, 2.0f);
    g.setColour (Palette::accent);
    // The filled part and the thumb use the inverse of setKnobFromX: 0.25 on a 120 px bar lies 30
    // px in, so the thumb sits under the pointer that set it.
    g.fillRoundedRectangle (r.getX(), cy - 2.0f, std::max (r.getWidth() * value, 0.0f), 4.0f, 2.0f);
    g.setColour (Palette::accentLight);
    // The thumb is centred on the value, so at 0 and 1 half of it hangs over the bar's end.
    g.fillEllipse (r.getX() + r.getWidth() * value - 6.0f, cy - 6.0f, 12.0f, 12.0f);
}
