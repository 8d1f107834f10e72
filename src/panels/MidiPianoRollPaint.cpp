// The piano roll's painting: ruler, rows, grid lines, the clip's end, notes, playhead, keyboard
// and velocity lane. Only what lies in view is visited, so long clips paint as fast as short ones.
#include "panels/MidiPanel.h"

#include "look/Palette.h"
#include "engine/synth/Instrument.h"
#include "panels/MidiPanelMath.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace brenvo;
namespace mp = brenvo::midipanel;

namespace
{
// Note colours by velocity, worked out once per paint for the velocities in view.
class NoteColours
{
public:
    // The track colour is moved a quarter of the way to white before velocity changes its
    // brightness.
    explicit NoteColours (juce::Colour track) : base (track.interpolatedWith (juce::Colours::white, 0.25f)) {}

    // Clamping comes first because the velocity is used as an array index. Brightness is scaled
    // from 0.6 at velocity 0 to 1.1 at 127, about 0.85 at 64, and the result is capped at full
    // brightness. A colour is computed on first use and then read from the table.
    juce::Colour fill (int velocity)
    {
        const auto v = (size_t) juce::jlimit (0, 127, velocity);
        if (! known[v])
        {
            const float factor = (float) v / 127.0f * 0.5f + 0.6f;
            fills[v] = base.withBrightness (std::min (base.getBrightness() * factor, 1.0f));
            known[v] = true;
        }
        return fills[v];
    }

    static juce::Colour outline (juce::Colour c)
    {
        // Shrinks each channel's distance to 255 by the factor: 155 is 100 away, which becomes 71,
        // so the result is 184. The outline is therefore never darker than the fill.
        const auto lift = [] (juce::uint8 x) { return (juce::uint8) (255 - (int) ((255 - x) * 0.71428573f)); };
        return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
    }

private:
    juce::Colour base;
    std::array<juce::Colour, 128> fills;
    // Starts all false; an entry of fills means something only where its flag here is true.
    std::array<bool, 128> known {};
};

// A small box with its corners cut by a pixel: at note sizes it reads as rounded, and two
// rectangle fills cost a fraction of a path, which matters with hundreds of notes in view.
void fillNotchedBox (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.fillRect (r.reduced (1.0f, 0.0f));
    g.fillRect (r.reduced (0.0f, 1.0f));
}

int visibleRows (float gridHeight)
{
    // Rounded up so that a row cut off by the bottom edge is still painted.
    return (int) std::ceil (gridHeight / mp::keyRowHeight);
}
} // namespace

// Layers are painted back to front, so the order of the numbered parts matters: shading past the
// clip's end covers grid lines, and notes cover both. Song time T maps to x as (T - s - scrollX) *
// pps plus the grid's left edge, while times already relative to the clip leave out s.
void MidiPanel::paintPianoRoll (juce::Graphics& g, const Shown& shown)
{
    const auto& clip = *shown.clip;
    const auto& map = tempoMap();
    const auto view = rollView (clip);
    const auto grid = layout.grid;
    const auto ruler = layout.ruler;
    const double s = clip.start;
    const double pps = pixelsPerSecond;

    // 1. Ruler with bar numbers.
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (ruler, 6.0f);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (ruler.getSmallestIntegerContainer());
        g.setColour (Palette::textDim);
        g.setFont (11.0f);
        // Starts with the bar at the view's left edge instead of the song's first bar. Bars count
        // from 0 here and are shown from 1.
        int bar = barAtTime (map, s + scrollX);
        // The loop normally ends at the ruler's right edge; guard limits it if the bars never get
        // there.
        for (int guard = 0; guard < 10000; ++guard, ++bar)
        {
            const float x = (float) ((secondsAtBar (map, bar) - s - scrollX) * pps + grid.getX());
            if (x > ruler.getRight())
                break;
            // A label reaches 44 px to the right of its bar line, so a bar that begins up to 40 px
            // left of the ruler can still show part of its number. The clip region trims the rest.
            if (x >= ruler.getX() - 40.0f)
                g.drawText (juce::String (bar + 1), juce::Rectangle<float> (x + 4.0f, ruler.getY(), 40.0f, ruler.getHeight()),
                            juce::Justification::centredLeft, false);
        }
    }

    const int rows = visibleRows (grid.getHeight());
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (grid.getSmallestIntegerContainer());

        // 2. Rows, dark for black keys, a line under every C.
        for (int r = 0; r < rows && topNote - r >= 0; ++r)
        {
            const int pitch = topNote - r;
            const float y = grid.getY() + (float) r * mp::keyRowHeight;
            g.setColour (isBlackKey (pitch) ? Palette::bg : Palette::panel);
            g.fillRect (grid.getX(), y, grid.getWidth(), mp::keyRowHeight);
            if (pitch % 12 == 0)
            {
                g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x40));
                g.fillRect (grid.getX(), y + mp::keyRowHeight - 1.0f, grid.getWidth(), 1.0f);
            }
        }

        // 3. Grid lines, stronger on beats and bars.
        double step = mp::gridSeconds (map, &clip, gridIndex);
        // Doubles the step until lines stand at least 9 px apart. At 20 px per second a step of
        // 0.125 s is 2.5 px wide, so it grows to 0.25 and then 0.5 s, which gives 10 px.
        for (int guard = 0; step * pps < 9.0 && guard < 64; ++guard)
            step *= 2.0;
        const double a = mp::gridAnchor (map, s);
        const auto& tempo = mp::clipTempo (map, &clip);
        const double beat = secondsPerBeat (tempo);
        const double barLength = beat * tempo.numerator;
        const double viewEnd = s + scrollX + grid.getWidth() / pps;
        // The last line at or before the left edge, counted from the anchor so that scrolling
        // doesn't shift the grid. With the anchor at 1, the edge at 4.3 and a step of 0.5, the
        // first line is at 4.0.
        double T = std::floor ((s + scrollX - a) / step) * step + a;
        for (int guard = 0; T <= viewEnd && guard < 100000; ++guard, T += step)
        {
            // Repeated adding can leave T a hair below a beat, where fmod would return nearly a
            // whole beat instead of nearly 0. The small push moves such values just past the
            // multiple, and the 3e-6 tolerance below then accepts them.
            const double d = T - a + 1e-6;
            float alpha = 0.06f;
            // Bars are tested first, because a bar line is a multiple of the beat as well.
            if (std::abs (std::fmod (d, barLength)) < 3e-6)
                alpha = 0.28f;
            else if (std::abs (std::fmod (d, beat)) < 3e-6)
                alpha = 0.14f;
            g.setColour (juce::Colours::white.withAlpha (alpha));
            g.fillRect ((float) ((T - s - scrollX) * pps + grid.getX()), grid.getY(), 1.0f, grid.getHeight());
        }

        // 4. Past the clip's end.
        const float e = (float) ((clip.length - scrollX) * pps + grid.getX());
        if (e < grid.getRight())
        {
            // When the view is scrolled beyond the clip's end, e lies left of the grid; the shade
            // then covers the grid's full width.
            const float from = std::max (e, grid.getX());
            g.setColour (juce::Colour (0xff07070a).withAlpha ((juce::uint8) 0x8c));
            g.fillRect (from, grid.getY(), grid.getRight() - from, grid.getHeight());
            g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x99));
            g.fillRect (e - 0.75f, grid.getY(), 1.5f, grid.getHeight());
        }

        // 5. Notes.
        NoteColours colours { juce::Colour (shown.track->colour) };
        for (const auto& note : clip.notes)
        {
            if (mp::isHiddenNote (clip, note))
                continue;
            const auto box = view.noteBounds (note);
            if (! box.intersects (grid))
                continue;
            // The 1 px outline is the box in the outline colour under the note's fill one pixel
            // smaller, which spares stroking a path.
            const auto fill = colours.fill (note.velocity);
            g.setColour (NoteColours::outline (fill));
            fillNotchedBox (g, box);
            g.setColour (fill);
            fillNotchedBox (g, box.reduced (1.0f));
            // Drawn last for this note so that the ring lies over its fill. Notes later in the
            // list can still paint over it.
            if (note.id == selectedNoteId)
            {
                g.setColour (juce::Colour (0xffefe6ff));
                g.drawRoundedRectangle (box, 3.0f, 2.0f);
            }
        }

        // 6. Playhead.
        if (actions->midiIsPlaying())
        {
            const double p = actions->midiPlayheadSeconds() - s;
            // The playhead may be elsewhere in the song; it is drawn only while it is inside this
            // clip.
            if (p >= 0.0 && p <= clip.length)
            {
                g.setColour (Palette::accentLight);
                g.fillRect ((float) ((p - scrollX) * pps + grid.getX()), grid.getY(), 2.0f, grid.getHeight());
            }
        }
    }

    // 7. Keyboard.
    {
        const auto keys = layout.keyboard;
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (keys.getSmallestIntegerContainer());
        const bool drums = shown.instrument->getType() == Instrument::drums;
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        for (int r = 0; r < rows && topNote - r >= 0; ++r)
        {
            const int pitch = topNote - r;
            const float y = grid.getY() + (float) r * mp::keyRowHeight;
            const juce::Rectangle<float> key (keys.getX(), y, keys.getWidth(), 13.0f);
            const juce::Rectangle<float> label (keys.getX() + 4.0f, y, std::max (keys.getWidth() - 8.0f, 0.0f), 14.0f);
            const bool previewed = dragMode == previewKey && previewPitch == pitch;
            if (drums)
            {
                juce::String name;
                // A pitch without a drum leaves the name empty, and its key is then painted in the
                // background colour with no text.
                for (const auto& d : drumMap())
                    if (d.note == pitch)
                        name = d.name;
                g.setColour (previewed ? Palette::accent : (name.isNotEmpty() ? Palette::control : Palette::bg));
                g.fillRect (key);
                g.setColour (Palette::text);
                g.drawText (name, label, juce::Justification::centredLeft, true);
            }
            else
            {
                g.setColour (previewed ? Palette::accent.colour() : juce::Colour (isBlackKey (pitch) ? 0xff25232d : 0xffd9d6e6));
                g.fillRect (key);
                if (pitch % 12 == 0)
                {
                    g.setColour (Palette::raised);
                    // Pitch 60 gives 60 / 12 - 1, so it reads C4.
                    g.drawText ("C" + juce::String (pitch / 12 - 1), label, juce::Justification::centredRight, false);
                }
            }
        }
    }

    // 8. Velocity lane.
    const auto lane = layout.velocityLane;
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (lane, 6.0f);
    g.setColour (Palette::textDim);
    g.setFont (10.5f);
    g.drawText (juce::String::fromUTF8 ("Síla"), juce::Rectangle<float> (0.0f, lane.getY(), 66.0f, lane.getHeight()),
                juce::Justification::centredRight, false);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (lane.getSmallestIntegerContainer());
        const float foot = lane.getBottom() - 4.0f;
        for (const auto& note : clip.notes)
        {
            if (mp::isHiddenNote (clip, note))
                continue;
            const float x = view.xAtTime (note.start - clip.offset);
            // The bar starts at the note's start and is 5 px wide, so one that begins just left of
            // the lane is still partly in view.
            if (x + 5.0f < lane.getX() || x > lane.getRight())
                continue;
            // Full velocity gives 40 px and 64 about 20, measured upwards from foot, 4 px above
            // the lane's bottom.
            const float height = (float) note.velocity / 127.0f * 40.0f;
            g.setColour (note.id == selectedNoteId ? Palette::accentLight.colour() : juce::Colour (shown.track->colour));
            fillNotchedBox (g, { x, foot - height, 5.0f, height });
        }
    }
}
