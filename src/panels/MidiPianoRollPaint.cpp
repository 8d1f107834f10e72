// The piano roll's painting: ruler, rows, grid lines, the clip's end, notes, playhead, keyboard
// and velocity lane. Only what lies in view is visited, so long clips paint as fast as short ones.
#include "panels/MidiPanel.h"

#include "app/Palette.h"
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
    explicit NoteColours (juce::Colour track) : base (track.interpolatedWith (juce::Colours::white, 0.25f)) {}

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
        const auto lift = [] (juce::uint8 x) { return (juce::uint8) (255 - (int) ((255 - x) * 0.71428573f)); };
        return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
    }

private:
    juce::Colour base;
    std::array<juce::Colour, 128> fills;
    std::array<bool, 128> known {};
};

// A small rounded box as a polygon: its corners as four short chords each, which is within a
// tenth of a pixel of the true arc at these sizes and spares the curve flattening that makes
// hundreds of notes a frame slow. The path's storage is reused from box to box.
void fillSmallRoundedBox (juce::Graphics& g, juce::Path& path, juce::Rectangle<float> r, float corner)
{
    static const float cosines[] = { 1.0f, 0.98078528f, 0.92387953f, 0.83146961f, 0.70710678f,
                                     0.55557023f, 0.38268343f, 0.19509032f, 0.0f };
    const float c = std::min ({ corner, r.getWidth() * 0.5f, r.getHeight() * 0.5f });
    if (c <= 0.0f)
    {
        g.fillRect (r);
        return;
    }
    path.clear();
    const float l = r.getX(), t = r.getY(), rt = r.getRight(), b = r.getBottom();
    // Each corner from its first edge to its second, clockwise from the top left.
    // cosines[i] is cos (i × 11.25°), cosines[8 - i] its sine.
    path.startNewSubPath (l, t + c);
    for (int i = 1; i <= 8; ++i)
        path.lineTo (l + c - c * cosines[i], t + c - c * cosines[8 - i]);
    path.lineTo (rt - c, t);
    for (int i = 1; i <= 8; ++i)
        path.lineTo (rt - c + c * cosines[8 - i], t + c - c * cosines[i]);
    path.lineTo (rt, b - c);
    for (int i = 1; i <= 8; ++i)
        path.lineTo (rt - c + c * cosines[i], b - c + c * cosines[8 - i]);
    path.lineTo (l + c, b);
    for (int i = 1; i <= 8; ++i)
        path.lineTo (l + c - c * cosines[8 - i], b - c + c * cosines[i]);
    path.closeSubPath();
    g.fillPath (path);
}

int visibleRows (float gridHeight)
{
    return (int) std::ceil (gridHeight / mp::keyRowHeight);
}
} // namespace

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
        int bar = barAtTime (map, s + scrollX);
        for (int guard = 0; guard < 10000; ++guard, ++bar)
        {
            const float x = (float) ((secondsAtBar (map, bar) - s - scrollX) * pps + grid.getX());
            if (x > ruler.getRight())
                break;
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
        for (int guard = 0; step * pps < 9.0 && guard < 64; ++guard)
            step *= 2.0;
        const double a = mp::gridAnchor (map, s);
        const auto& tempo = mp::clipTempo (map, &clip);
        const double beat = secondsPerBeat (tempo);
        const double barLength = beat * tempo.numerator;
        const double viewEnd = s + scrollX + grid.getWidth() / pps;
        double T = std::floor ((s + scrollX - a) / step) * step + a;
        for (int guard = 0; T <= viewEnd && guard < 100000; ++guard, T += step)
        {
            const double d = T - a + 1e-6;
            float alpha = 0.06f;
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
            const float from = std::max (e, grid.getX());
            g.setColour (juce::Colour (0xff07070a).withAlpha ((juce::uint8) 0x8c));
            g.fillRect (from, grid.getY(), grid.getRight() - from, grid.getHeight());
            g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x99));
            g.fillRect (e - 0.75f, grid.getY(), 1.5f, grid.getHeight());
        }

        // 5. Notes.
        NoteColours colours { juce::Colour (shown.track->colour) };
        juce::Path scratch;
        for (const auto& note : clip.notes)
        {
            if (mp::isHiddenNote (clip, note))
                continue;
            const auto box = view.noteBounds (note);
            if (! box.intersects (grid))
                continue;
            // The 1 px outline as the box filled in the outline colour under the note's fill one
            // pixel smaller: two fills cost far less than stroking a path, and look the same.
            // The renderer sizes a path's edge table by the clip's height: a clip around the
            // note keeps each one small.
            juce::Graphics::ScopedSaveState noteClip (g);
            g.reduceClipRegion (box.expanded (2.0f).getSmallestIntegerContainer());
            const auto fill = colours.fill (note.velocity);
            g.setColour (NoteColours::outline (fill));
            fillSmallRoundedBox (g, scratch, box, 3.0f);
            g.setColour (fill);
            fillSmallRoundedBox (g, scratch, box.reduced (1.0f), 2.0f);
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
        juce::Path bar;
        for (const auto& note : clip.notes)
        {
            if (mp::isHiddenNote (clip, note))
                continue;
            const float x = view.xAtTime (note.start - clip.offset);
            if (x + 5.0f < lane.getX() || x > lane.getRight())
                continue;
            const float height = (float) note.velocity / 127.0f * 40.0f;
            g.setColour (note.id == selectedNoteId ? Palette::accentLight.colour() : juce::Colour (shown.track->colour));
            juce::Graphics::ScopedSaveState barClip (g);
            g.reduceClipRegion (juce::Rectangle<float> (x, foot - height, 5.0f, height).expanded (1.0f).getSmallestIntegerContainer());
            fillSmallRoundedBox (g, bar, { x, foot - height, 5.0f, height }, 2.0f);
        }
    }
}
