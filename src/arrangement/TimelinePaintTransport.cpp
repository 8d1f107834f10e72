// The timeline's toolbar chips and the transport bar.
#include "arrangement/TimelinePainter.h"
#include "arrangement/TimelinePaintColours.h"

#include <cmath>

namespace brenvo
{
// Paints the chips at the rectangles the layout gives. The tool chip shows only while cutting or
// erasing, and the automation chip is always there but highlighted for the envelope tool.
void TimelinePainter::drawTimelineToolbar (juce::Graphics& g)
{
    const int tool = geo.view.tool;
    if (tool == toolCut || tool == toolErase)
    {
        const auto& r = layout.toolChipRect;
        g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x47));
        g.fillRoundedRectangle (r, 5.0f);
        g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x99));
        drawBorder (g, r, 5.0f);
        g.setColour (Palette::text);
        g.setFont (boldFont (12.0f));
        g.drawText (juce::String::fromUTF8 (tool == toolCut ? "Střih  ✕" : "Guma  ✕"), r, juce::Justification::centred, false);
    }

    const auto& lane = layout.laneChipRect;
    const bool envelope = tool == toolEnvelope;
    drawChip (g, lane, envelope);
    g.setColour (envelope ? Palette::text.colour() : Palette::textDim.colour());
    g.setFont (boldFont (12.0f));
    // The minimum scale of 1 keeps the letters at full width, so a long lane title is not squeezed
    // to fit its single line.
    g.drawFittedText ("Automatizace: " + state.laneTitle + juce::String::fromUTF8 (" ▾"),
                      lane.reduced (10.0f, 0.0f).getSmallestIntegerContainer(), juce::Justification::centredLeft, 1, 1.0f);

    const auto& snapChip = layout.snapChipRect;
    g.setColour (Palette::control);
    g.fillRoundedRectangle (snapChip, 5.0f);
    g.setColour (juce::Colour (panelBorder));
    drawBorder (g, snapChip, 5.0f);
    const auto label = juce::String::fromUTF8 ("Přichytávat: ");
    const auto font = boldFont (12.0f);
    // The value is placed right after the label, so the label's width must be measured in the font
    // it is painted with. A width of 80.3 rounds up to 81, and the value starts 91 px into the
    // chip.
    const float labelWidth = std::ceil (font.getStringWidthFloat (label));
    g.setFont (font);
    g.setColour (Palette::textDim);
    g.drawText (label, snapChip.withTrimmedLeft (10.0f), juce::Justification::centredLeft, false);
    // Any mode other than beat or bar reads as off. These words are plain ASCII, so unlike the
    // other labels they need no fromUTF8.
    const char* mode = geo.view.snap == snapBeat ? "doba" : geo.view.snap == snapBar ? "takt" : "vypnuto";
    g.setColour (Palette::accentLight);
    // The clamp leaves an empty rectangle in a chip too narrow for the value, instead of one that
    // starts beyond its right edge.
    g.drawText (mode, snapChip.withTrimmedLeft (std::min (labelWidth + 10.0f, snapChip.getWidth())), juce::Justification::centredLeft,
                false);

    if (state.autoRecordOn)
    {
        // Placed relative to the automation chip, so it moves along with it: 186 px wide and
        // starting 196 px to the left, it leaves a gap of 10 px.
        const juce::Rectangle<float> r (lane.getX() - 196.0f, lane.getY(), 186.0f, lane.getHeight());
        g.setColour (Palette::redLight.colour().withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (r, 11.0f);
        g.setColour (Palette::redLight);
        g.fillEllipse (r.getX() + 10.0f, r.getCentreY() - 4.0f, 8.0f, 8.0f);
        g.drawText (juce::String::fromUTF8 ("Záznam automatizace"), r.withTrimmedLeft (24.0f), juce::Justification::centredLeft, false);
    }

    for (auto* r : { &layout.zoomOutRect, &layout.zoomInRect })
    {
        g.setColour (Palette::control);
        g.fillRoundedRectangle (*r, 5.0f);
        g.setColour (juce::Colour (panelBorder));
        drawBorder (g, *r, 5.0f);
        g.setColour (Palette::text);
        const auto c = r->getCentre();
        g.fillRect (juce::Rectangle<float> (10.0f, 1.5f).withCentre (c));
        // Both buttons get the horizontal stroke; comparing addresses picks out the zoom-in one,
        // whose vertical stroke makes it a plus.
        if (r == &layout.zoomInRect)
            g.fillRect (juce::Rectangle<float> (1.5f, 10.0f).withCentre (c));
    }
}

// The texts stand at fixed offsets from the bar's left edge, so docked and floating bars look
// alike inside. Floating adds a shadow beneath and a border on top.
void TimelinePainter::drawTransportBar (juce::Graphics& g)
{
    const auto& R = layout.transportRect;
    const bool floating = state.transportFloating;

    if (floating)
    {
        // The shadow has to come before the panel's fill, which covers the part of it that falls
        // inside the bar.
        juce::Path shape;
        shape.addRoundedRectangle (R, 23.0f);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99), 22, { 0, 8 }).drawForPath (g, shape);
    }

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (R, 23.0f);

    const auto& map = project.tempoMap;
    const double position = state.playPosition;

    // Only audio recording turns the clock red; MIDI recording leaves it in the normal text
    // colour.
    g.setColour (state.recordingAudio ? Palette::red.colour() : Palette::text.colour());
    g.setFont (boldFont (21.0f));
    g.drawText (formatClock (position), juce::Rectangle<float> (R.getX() + 372.0f, R.getY() + 4.0f, 130.0f, 24.0f),
                juce::Justification::centredLeft, false);

    g.setColour (Palette::textDim);
    g.setFont (plainFont (11.0f));
    g.drawText (barBeatText (map, position), juce::Rectangle<float> (R.getX() + 372.0f, R.getY() + 27.0f, 130.0f, 14.0f),
                juce::Justification::centredLeft, false);

    // There is no tempo point to read in an empty map, so the tempo and the time signature are
    // left out. Otherwise they are those in force at the play position and change as it passes a
    // tempo point.
    if (! map.empty())
    {
        const auto& point = tempoPointAtTime (map, position);
        g.setColour (Palette::text);
        g.setFont (boldFont (17.0f));
        g.drawText (formatBpm (point.bpm), juce::Rectangle<float> (R.getX() + 508.0f, R.getY(), 56.0f, R.getHeight()),
                    juce::Justification::centredRight, false);
        g.drawText (juce::String (point.numerator) + "/" + juce::String (point.denominator),
                    juce::Rectangle<float> (R.getX() + 590.0f, R.getY(), 60.0f, R.getHeight()), juce::Justification::centredLeft, false);
    }

    g.setColour (juce::Colour (transportGripDot));
    const auto grip = layout.transportGripRect.getCentre();
    // Two columns of three dots, 7 px apart. The columns start 5 px left and 2 px right of the
    // centre, so with 3 px dots they span 5 px to either side.
    for (int column = 0; column < 2; ++column)
        for (int row = 0; row < 3; ++row)
            g.fillRect (grip.x - 5.0f + 7.0f * (float) column, grip.y - 8.0f + 7.0f * (float) row, 3.0f, 3.0f);

    if (floating)
    {
        // Painted last so that neither the panel's fill nor its contents cover the border.
        g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x80));
        drawBorder (g, R, 23.0f);
    }
}
} // namespace brenvo
