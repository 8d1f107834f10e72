// Paint order, panels, chips and the top bar.
#include "arrangement/TimelinePainter.h"
#include "arrangement/TimelinePaintColours.h"
#include "arrangement/TopBarStatus.h"

#include <cmath>

namespace brenvo
{
// Paints the window in layers and hands back the rectangle of the update badge, which is empty
// when no badge is shown. The background and top bar come first, then the panels with the track
// headers and timeline drawn over their fills, then a hint while the song holds no clips. With the
// mixer shown, the panels and their contents are skipped, but the top bar is still painted. The
// transport bar comes last because it lies over what is already there; it is left out only when it
// floats and is also kept apart. Painting also records in saveStateShown whether the save status
// was within the repainted area.
juce::Rectangle<float> TimelinePainter::paint (juce::Graphics& g, int componentWidth, int componentHeight)
{
    g.fillAll (juce::Colour (windowBackground));
    const auto badge = drawTopBar (g, componentWidth);

    if (! state.mixerShown)
    {
        drawPanel (g, layout.headerPanelRect, 30.0f);
        drawPanel (g, layout.timelinePanelRect, 30.0f);
        drawPanel (g, layout.bottomRect, 0.0f);

        g.setColour (juce::Colour (splitterGrip));
        g.fillRoundedRectangle (juce::Rectangle<float> (44.0f, 3.0f).withCentre (layout.splitterRect.getCentre()), 1.5f);

        drawTrackHeaders (g);
        drawTimeline (g);

        if (showsEmptyHint())
        {
            const auto& t = geo.timelineRect;
            // The hint sits 20 px below the last track row, with a 40 px margin on both sides; a
            // timeline narrower than 80 px gives it zero width instead of a negative one.
            const juce::Rectangle<float> area (t.getX() + 40.0f, t.getY() + TimelineMetrics::rulerHeight + geo.totalTrackHeight() + 20.0f,
                                               std::max (t.getWidth() - 80.0f, 0.0f), 60.0f);
            g.setColour (Palette::textDim);
            g.setFont (boldFont (12.0f));
            g.drawFittedText (juce::String::fromUTF8 ("Klikni na červenou tečku (nebo stiskni R) a nahraj první část stopy.\n"
                                                      "Mezerník spouští a zastavuje přehrávání."),
                              area.toNearestInt(), juce::Justification::centredTop, 3);
        }
    }

    if (! (state.transportFloating && state.floatingBarApart))
        drawTransportBar (g);
    return badge;
}

// True only for a project that has at least one track, no clip on any of them and no audio
// recording running. A project without tracks gets no hint.
bool TimelinePainter::showsEmptyHint() const
{
    if (state.recordingAudio)
        return false;
    for (auto& t : project.tracks)
        if (! t.clips.empty())
            return false;
    return ! project.tracks.empty();
}

// Paints fill, head band and border in that order, so the border stays visible over both fills.
// Callers must draw a panel before its contents, which the fill would otherwise cover. A
// headHeight of 0 leaves out the band and its separator.
void TimelinePainter::drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float headHeight)
{
    g.setColour (Palette::bg);
    g.fillRoundedRectangle (r, 8.0f);

    if (headHeight > 0.0f && ! r.isEmpty())
    {
        // A panel shorter than its head gets a band of its own height, so the band never hangs out
        // below the panel.
        const float h = std::min (headHeight, r.getHeight());
        juce::Path band;
        // Only the two top corners are rounded; the bottom edge stays straight where it meets the
        // body. The corner is capped at half the band's size: a band 10 px high gets 5 px corners
        // vertically, not 8.
        band.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), h, std::min (r.getWidth() / 2.0f, 8.0f),
                                  std::min (h / 2.0f, 8.0f), true, true, false, false);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (panelHeadTop), r.getY(),
                                                           juce::Colour (panelHeadBottom), r.getY() + h));
        g.fillPath (band);
        g.setColour (juce::Colour (panelBorder));
        // The separator takes the last pixel row inside the band: with the panel at y 100 and a 30
        // px head it covers 129 to 130.
        g.fillRect (r.getX(), r.getY() + h - 1.0f, r.getWidth(), 1.0f);
    }

    g.setColour (juce::Colour (panelBorder));
    drawBorder (g, r, 8.0f);
}

void TimelinePainter::drawChip (juce::Graphics& g, juce::Rectangle<float> r, bool highlighted)
{
    // The highlight is translucent, so whatever lies under the chip shows through: 0x47 is about
    // 28 % opacity for the fill and 0x99 is 60 % for the border.
    g.setColour (highlighted ? Palette::accent.colour().withAlpha ((juce::uint8) 0x47) : Palette::control.colour());
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (highlighted ? Palette::accent.colour().withAlpha ((juce::uint8) 0x99) : juce::Colour (panelBorder));
    drawBorder (g, r, 5.0f);
}

juce::Rectangle<float> TimelinePainter::drawTopBar (juce::Graphics& g, int componentWidth)
{
    const auto& bar = layout.topBarRect;

    if (state.drawLogo != nullptr)
        state.drawLogo (g, { bar.getX() + 6.0f, bar.getCentreY() - 13.0f, 26.0f, 26.0f });

    g.setColour (Palette::text);
    g.setFont (boldFont (18.0f));
    g.drawText ("Brenvo", juce::Rectangle<float> (bar.getX() + 38.0f, bar.getY(), 100.0f, bar.getHeight()),
                juce::Justification::centredLeft, false);

    g.setColour (Palette::textDim);
    g.setFont (menuTitleFont());
    const auto& titles = menuTitles();
    // Stops at the shorter of the two lists, so a title without a rectangle, or a rectangle
    // without a title, is skipped.
    for (size_t i = 0; i < layout.menuTitleRects.size() && (int) i < titles.size(); ++i)
        g.drawText (titles[(int) i], layout.menuTitleRects[i], juce::Justification::centred, false);

    // Status items, right to left, beside the docked transport bar (painted later, over the top
    // bar) or, while the bar floats, beside the menu titles.
    const float titlesEnd = layout.menuTitleRects.empty() ? bar.getX() : layout.menuTitleRects.back().getRight() + 16.0f;
    TopBarStatusInput in;
    in.bar = bar;
    // The left limit keeps the status items 8 px clear of the docked transport bar, or 16 px clear
    // of the last menu title while the bar floats.
    in.leftLimit = state.transportFloating ? titlesEnd : layout.transportRect.getRight() + 8.0f;
    in.songName = state.songName;
    in.outputLatencyMs = state.outputLatencyMs;
    in.midiInputs = state.midiInputs;
    in.pendingPluginTotal = state.pendingPluginTotal;
    in.pendingPluginsLoaded = state.pendingPluginsLoaded;
    in.saveState = state.saveState;
    in.updatePending = state.pendingUpdateVersion.isNotEmpty();
    const auto status = TopBarStatusLayout::compute (in);

    const juce::Colour midiColour = state.recordingMidi ? Palette::red : Palette::accentLight;
    const juce::Colour statusDot (state.saveState == SaveState::saved ? savedDot : unsavedDot);
    // Tests the whole pixels touched by a 1 px square around the point, since the clip test takes
    // integer rectangles.
    auto clipHolds = [&g] (juce::Point<float> p)
    {
        return g.clipRegionIntersects (juce::Rectangle<float> (1.0f, 1.0f).withCentre (p).getSmallestIntegerContainer());
    };
    // Set anew on each painting of the top bar. A partial repaint counts as showing the save state
    // only if its clip reaches the centres of both the text and the dot, so a repaint elsewhere
    // leaves this false.
    saveStateShown = status.status.text.isEmpty() // no room for it: nothing to bring up to date
                     || (clipHolds (status.status.area.getCentre()) && clipHolds (status.status.dot.getCentre()));
    // Holds the item by reference, so status must outlive the loop. The song and latency entries
    // leave their dot colour at the default, which is transparent.
    struct Drawn { const TopBarStatusItem& item; juce::Font font; juce::Colour colour, dot; };
    for (const auto& d : { Drawn { status.song, TopBarStatusLayout::songFont(), Palette::text, {} },
                           Drawn { status.latency, TopBarStatusLayout::itemFont(), Palette::textDim, {} },
                           Drawn { status.midi, TopBarStatusLayout::itemFont(), midiColour, midiColour },
                           Drawn { status.status, TopBarStatusLayout::itemFont(), Palette::textDim, statusDot } })
    {
        if (d.item.text.isEmpty())
            continue;
        g.setColour (d.colour);
        g.setFont (d.font);
        g.drawText (d.item.text, d.item.area, juce::Justification::centredRight, false);
        if (! d.item.dot.isEmpty())
        {
            g.setColour (d.dot);
            g.fillEllipse (d.item.dot);
        }
    }

    if (status.badge.isEmpty())
        return {};

    const auto badge = status.badge;
    const bool hover = badge.contains (geo.view.lastMouse);

    auto face = Palette::control.colour();
    if (hover)
    {
        // Moves a channel about 10.7 % of the way to white: 0 becomes 27, 100 becomes 116 and 255
        // stays 255. Alpha is passed on unchanged.
        auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0 - (255.0 - c) * 0.89285713); };
        face = juce::Colour (lift (face.getRed()), lift (face.getGreen()), lift (face.getBlue()), face.getAlpha());
    }
    g.setColour (face);
    g.fillEllipse (badge);

    const auto c = badge.getCentre();
    juce::Path arrow;
    arrow.startNewSubPath (c.x, c.y - 7.0f);
    arrow.lineTo (c.x, c.y + 4.0f);
    arrow.startNewSubPath (c.x - 5.0f, c.y);
    arrow.lineTo (c.x, c.y + 5.0f);
    arrow.lineTo (c.x + 5.0f, c.y);
    arrow.startNewSubPath (c.x - 7.0f, c.y + 9.0f);
    arrow.lineTo (c.x + 7.0f, c.y + 9.0f);
    g.setColour (juce::Colour (updateArrow));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Two discs share one centre, 7 px in from the badge's right edge and 8 px below its top. The
    // larger, in the control colour, leaves a 3 px ring that sets the accent dot apart from the
    // arrow.
    g.setColour (Palette::control);
    g.fillEllipse (badge.getRight() - 15.5f, badge.getY() - 0.5f, 17.0f, 17.0f);
    g.setColour (Palette::accent);
    g.fillEllipse (badge.getRight() - 12.5f, badge.getY() + 2.5f, 11.0f, 11.0f);

    if (hover)
    {
        const auto text = juce::String::fromUTF8 ("Je tu nová verze ") + state.pendingUpdateVersion
                        + juce::String::fromUTF8 (". Klikni pro podrobnosti.");
        const auto font = plainFont (13.0f);
        const float w = std::ceil (font.getStringWidthFloat (text)) + 24.0f;
        // The bubble's right edge lies 20 px beyond the badge's unless that would leave less than
        // 8 px to the window edge. With a width of 1000, a bubble of 300 and the badge ending at
        // 985, x is the smaller of 692 and 705, so the bubble ends at 992.
        const juce::Rectangle<float> bubble (std::min ((float) componentWidth - w - 8.0f, badge.getRight() - w + 20.0f),
                                             badge.getBottom() + 6.0f, w, 30.0f);
        g.setColour (Palette::raised);
        g.fillRoundedRectangle (bubble, 10.0f);
        g.setColour (Palette::text);
        g.setFont (font);
        g.drawText (text, bubble, juce::Justification::centred, false);
    }
    return badge;
}
} // namespace brenvo
