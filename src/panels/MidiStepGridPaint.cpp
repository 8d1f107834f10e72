// The step sequencer's painting: beat ruler, drum row names and the cells in view, with the
// step that is playing lit. Notes are visited once per paint, whatever the clip's length.
#include "panels/MidiPanel.h"

#include "look/Palette.h"
#include "engine/synth/Instrument.h"
#include "panels/MidiPanelMath.h"

#include <cmath>

using namespace brenvo;
namespace mp = brenvo::midipanel;

// The steps in view, first up to but not including end, bound the later work. Notes are first
// gathered into visibleCells, and the cells are then painted from that table, so no cell has to
// search the notes.
void MidiPanel::drawStepGrid (juce::Graphics& g, const Shown& shown)
{
    const int w = getWidth(), h = getHeight();
    if (shown.instrument->getType() != Instrument::drums)
    {
        g.setColour (Palette::textDim);
        g.setFont (13.5f);
        g.drawFittedText (juce::String::fromUTF8 ("Step sekvencer je určený pro bicí.\nPro tenhle nástroj použij kartu Piano roll."),
                          juce::Rectangle<int> (60, 60, std::max (w - 120, 0), std::max (h - 120, 0)), juce::Justification::centred, 3);
        return;
    }

    const auto& clip = *shown.clip;
    const auto steps = currentStepGrid (&clip);
    const double stepLength = stepSeconds();
    const int first = steps.firstVisibleStep();
    const int end = steps.endVisibleStep();

    // Ruler: beat numbers every four steps, the bar at every sixteenth step.
    {
        const auto ruler = layout.ruler;
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (ruler.getSmallestIntegerContainer());
        g.setColour (Palette::textDim);
        g.setFont (11.0f);
        // Goes back at least four steps and down to a multiple of four, so a label that began left
        // of the view keeps its visible tail. With first at 18 the loop starts at 12.
        for (int i = std::max (first - 4, 0) / 4 * 4; i < end; i += 4)
        {
            // Step 20 is beat 2, while step 16 is beat 1 and also gets the text for bar 2.
            auto text = juce::String ((i / 4) % 4 + 1);
            if (i % 16 == 0)
                text << "  takt " << (i / 16 + 1);
            g.drawText (text, juce::Rectangle<float> (steps.stepX (i) + 3.0f, ruler.getY(), 4.0f * steps.cellWidth, ruler.getHeight()),
                        juce::Justification::centredLeft, false);
        }
    }

    // Row names.
    for (int r = 0; r < mp::numDrumRows; ++r)
    {
        const auto& drum = drumMap()[(size_t) r];
        const float y = steps.rowTop (r) + 2.0f;
        const bool previewed = dragMode == previewKey && previewPitch == drum.note;
        g.setColour (previewed ? Palette::accent : Palette::control);
        g.fillRoundedRectangle (6.0f, y, 136.0f, steps.rowHeight - 4.0f, 8.0f);
        g.setColour (Palette::text);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (drum.name, juce::Rectangle<float> (18.0f, y, 112.0f, std::max (steps.rowHeight - 4.0f, 0.0f)),
                    juce::Justification::centredLeft, true);
    }

    // Which cells in view are on: one pass over the notes.
    const int span = end - first;
    // One row of span entries per drum, indexed by row * span + step - first: with first 8 and
    // span 16, row 2 and step 10 give entry 34. A negative span is raised to 0 before it can turn
    // into a huge unsigned size.
    visibleCells.assign ((size_t) std::max (span, 0) * mp::numDrumRows, 0);
    for (const auto& note : clip.notes)
    {
        int row = -1;
        for (int r = 0; r < mp::numDrumRows; ++r)
            if (drumMap()[(size_t) r].note == note.pitch)
                row = r;
        // Notes whose pitch has no drum row have no cell to light.
        if (row < 0)
            continue;
        // The step by division, checked against the exact window that the edits use.
        int step = mp::stepOfTime (note.start - clip.offset, stepLength);
        // Rounding in the division can put a note near a boundary into the neighbouring step. If
        // the window of the computed step doesn't match, the next one is tried, and failing that
        // the previous one is taken. The lit cell then agrees with the one an edit would act on.
        if (! mp::startsInStep (clip, note.start, step, stepLength))
            step += mp::startsInStep (clip, note.start, step + 1, stepLength) ? 1 : -1;
        // Several notes in one cell set the same flag, so duplicates need no special care.
        if (step >= first && step < end)
            visibleCells[(size_t) (row * span + step - first)] = 1;
    }

    // A playhead 0.3 s into the clip with steps of 0.125 s gives step 2. The limits are applied
    // while the value is still a double, so converting to int can't overflow, and a playhead
    // before the clip becomes -1, the same as not playing.
    const int playStep = actions->midiIsPlaying()
                             ? (int) juce::jlimit (-1.0, 1.0e9, std::floor ((actions->midiPlayheadSeconds() - clip.start) / stepLength))
                             : -1;
    const auto onColour = juce::Colour (shown.track->colour).interpolatedWith (juce::Colours::white, 0.3f);
    const auto ring = juce::Colours::white.withAlpha ((juce::uint8) 0x59);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (layout.grid.getSmallestIntegerContainer());
    for (int r = 0; r < mp::numDrumRows; ++r)
        for (int s = first; s < end; ++s)
        {
            const auto cell = steps.cellBounds (r, s);
            if (cell.getRight() <= layout.grid.getX() || cell.getX() >= layout.grid.getRight())
                continue;
            const bool on = visibleCells[(size_t) (r * span + s - first)] != 0;
            if (on)
            {
                g.setColour (onColour);
                g.fillRoundedRectangle (cell, 7.0f);
                g.setColour (ring);
                g.drawRoundedRectangle (cell.reduced (0.5f), 7.0f, 1.0f);
            }
            else
            {
                // The shade of empty cells changes every four steps, so beats can be told apart: 0
                // to 3 use one colour, 4 to 7 the other.
                g.setColour ((s / 4) % 2 == 0 ? Palette::control : Palette::panel);
                g.fillRoundedRectangle (cell, 7.0f);
            }
            if (s == playStep)
            {
                // Lit cells are already bright, so they get the stronger overlay to make the
                // playing step stand out.
                g.setColour (Palette::accentLight.colour().withAlpha ((juce::uint8) (on ? 128 : 56)));
                g.fillRoundedRectangle (cell, 7.0f);
            }
        }
}
