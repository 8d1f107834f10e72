// The track-header column.
#include "arrangement/TimelinePainter.h"
#include "arrangement/TimelinePaintColours.h"

namespace brenvo
{
namespace
{
// Draws the column of track headers: the captions and chips above the rows, then one header for
// each track in view. The rows are stacked by running down the project's tracks and adding up
// their heights, starting from the geometry's top of track 0, and are clipped so that they cannot
// paint over the ruler strip. Each row's parts are placed by TrackHeaderRects and coloured from
// the track's current state. The FX pill lights up if at least one effect has parameters and is
// switched on; that flag is an atomic read with relaxed order, which is enough for a single value
// that guards no other data.
bool anyEffectOn (const Track& t)
{
    for (auto& e : t.effects)
        if (e.params != nullptr && e.params->on.load (std::memory_order_relaxed))
            return true;
    return false;
}

// The two ARGB values apply only while the button is on; when off, it takes the palette's control
// and dim text colours, so the buttons look alike at rest.
void drawCircleButton (juce::Graphics& g, juce::Rectangle<float> r, const char* letter, bool on, juce::uint32 onFill,
                       juce::uint32 onText)
{
    g.setColour (on ? juce::Colour (onFill) : Palette::control.colour());
    g.fillEllipse (r);
    g.setColour (on ? juce::Colour (onText) : Palette::textDim.colour());
    g.setFont (boldFont (11.0f));
    g.drawText (letter, r, juce::Justification::centred, false);
}
} // namespace

void TimelinePainter::drawTrackHeaders (juce::Graphics& g)
{
    const auto& panel = layout.headerPanelRect;
    const auto& list = layout.headerListRect;

    g.setColour (Palette::textDim);
    g.setFont (plainFont (12.5f));
    g.drawText (trackCountText ((int) project.tracks.size()),
                juce::Rectangle<float> (panel.getRight() - 96.0f, panel.getY() + 4.0f, 86.0f, 22.0f),
                juce::Justification::centredRight, false);

    g.setColour (Palette::textDim.colour().withAlpha (0.8f));
    g.setFont (plainFont (11.5f));
    g.drawText ("Tempo a takt", juce::Rectangle<float> (list.getX() + 16.0f, list.getY() + 34.0f, 140.0f, 28.0f),
                juce::Justification::centredLeft, false);

    g.setColour (Palette::control);
    g.fillRoundedRectangle (layout.mixerChipRect, 5.0f);
    g.setColour (Palette::text);
    g.setFont (boldFont (12.0f));
    g.drawText (juce::String::fromUTF8 ("Mixér"), layout.mixerChipRect, juce::Justification::centred, false);
    g.setColour (Palette::accent);
    g.fillRoundedRectangle (layout.addTrackChipRect, 5.0f);
    g.setColour (juce::Colours::white);
    g.drawText ("+ Stopa", layout.addTrackChipRect, juce::Justification::centred, false);

    // Restores the clip region on return, so the narrowing below affects only the rows. The
    // captions and chips above must be drawn before it, as they may lie in the strip that is cut
    // off.
    juce::Graphics::ScopedSaveState saved (g);
    // The trim is capped at the list's height, so a list shorter than the ruler leaves an empty
    // row area.
    const auto rows = list.withTrimmedTop (std::min (TimelineMetrics::rulerHeight, list.getHeight()));
    g.reduceClipRegion (rows.getSmallestIntegerContainer());

    float y = geo.trackTop (0);
    for (size_t i = 0; i < project.tracks.size(); ++i)
    {
        const auto& track = project.tracks[i];
        const float h = track.height;
        // The rows below start lower still, so the loop can end here.
        if (y > list.getBottom())
            break;
        // A row scrolled out above is not drawn, but its height still counts. With the list at 0,
        // the first row at -100 and heights of 80, row 0 ends at -20 and is skipped, while row 1
        // spans -20 to 60 and is drawn.
        if (y + h >= list.getY())
            drawTrackHeader (g, track, (int) i, y);
        y += h;
    }
}

// Paints back to front: the selection tint goes down first so that the swatch, name and buttons
// stay readable on it. The index serves only to recognise the selected track; y is the row's top,
// already scrolled by the caller.
void TimelinePainter::drawTrackHeader (juce::Graphics& g, const Track& track, int index, float y)
{
    const auto& list = layout.headerListRect;
    const float x = list.getX(), w = list.getWidth(), h = track.height;
    const auto r = TrackHeaderRects::forRow (x, w, y, h);
    const juce::Colour colour (track.colour);

    g.setColour (white (0.045f));
    g.fillRect (x, y, w, 1.0f);

    if (index == geo.view.selectedTrack)
    {
        g.setGradientFill (juce::ColourGradient::horizontal (Palette::accent.colour().withAlpha (0.22f), x + 1.0f,
                                                             Palette::accent.colour().withAlpha (0.04f), x + w - 1.0f));
        g.fillRect (x + 1.0f, y + 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f));
        g.setColour (Palette::accent);
        // The selection stripe keeps 10 px free above and below; the clamp gives rows under 20 px
        // a stripe of zero height.
        g.fillRoundedRectangle (x, y + 10.0f, 3.0f, std::max (h - 20.0f, 0.0f), 1.5f);
    }

    g.setGradientFill (juce::ColourGradient (colour, r.swatch.getTopLeft(), colour.interpolatedWith (juce::Colours::black, 0.55f),
                                             r.swatch.getBottomRight(), false));
    g.fillRoundedRectangle (r.swatch, 9.0f);
    g.setColour (juce::Colour (swatchLetter));
    g.setFont (boldFont (13.0f));
    // An empty name yields an empty string here, so the swatch simply stays without a letter.
    g.drawText (track.name.substring (0, 1).toUpperCase(), r.swatch, juce::Justification::centred, false);

    g.setColour (Palette::text);
    g.setFont (boldFont (13.5f));
    g.drawText (track.name, r.name, juce::Justification::centredLeft, true);

    g.setColour (Palette::control);
    g.fillRoundedRectangle (r.volume, 2.0f);
    g.setColour (colour);
    // The level bar is 100 px per unit of volume, so 0.8 fills 80 px; a negative volume is drawn
    // as zero width.
    g.fillRoundedRectangle (r.volume.withWidth (std::max (track.volume * 100.0f, 0.0f)), 2.0f);

    const bool fxOn = anyEffectOn (track);
    g.setColour (fxOn ? Palette::accent.colour().withAlpha ((juce::uint8) 0x59) : Palette::control.colour());
    g.fillRoundedRectangle (r.fx, 8.5f);
    // The label has three states: light accent with an effect running, plain text with effects
    // present but none on, and dim with no effects at all.
    g.setColour (fxOn ? Palette::accentLight.colour() : track.effects.empty() ? Palette::textDim.colour() : Palette::text.colour());
    g.setFont (boldFont (10.0f));
    g.drawText ("FX", r.fx, juce::Justification::centred, false);

    // Only tracks of kind 0 get the monitor and input pills, and only they can show R as lit; for
    // other kinds the armed flag is ignored here.
    const bool audio = track.kind == 0;
    if (audio)
    {
        g.setColour (track.monitor ? juce::Colour (monitorOnFill) : Palette::control.colour());
        g.fillRoundedRectangle (r.monitor, 10.0f);
        g.setColour (track.monitor ? juce::Colour (monitorOnText) : Palette::textDim.colour());
        g.setFont (boldFont (10.5f));
        g.drawText ("Monitor", r.monitor, juce::Justification::centred, false);

        g.setColour (Palette::panel);
        g.fillRoundedRectangle (r.input, 10.0f);
        g.setColour (white (0x14 / 255.0f));
        drawBorder (g, r.input, 10.0f);
        juce::String label;
        // Inputs are stored from 0 but shown from 1, and a negative value means none. A stereo
        // track with input 2 reads "In 3+4", a mono one "In 3".
        if (track.input < 0)
            label = "Bez vstupu";
        else if (track.inputStereo)
            label = "In " + juce::String (track.input + 1) + "+" + juce::String (track.input + 2);
        else
            label = "In " + juce::String (track.input + 1);
        g.setColour (track.input < 0 ? Palette::textDim.colour() : Palette::text.colour());
        g.setFont (plainFont (10.5f));
        g.drawText (label + juce::String::fromUTF8 (" ▾"), r.input, juce::Justification::centred, false);
    }

    // The circle indices run against the letters: 2 is M, 1 is S and 0 is R. Changing the order in
    // TrackHeaderRects would put the letters on different circles.
    drawCircleButton (g, r.circle[2], "M", track.mute, muteOnFill, muteOnText);
    drawCircleButton (g, r.circle[1], "S", track.solo, soloOnFill, soloOnText);
    drawCircleButton (g, r.circle[0], "R", audio && track.armed, armOnFill, armOnText);
}
} // namespace brenvo
