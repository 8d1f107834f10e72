// Paint order, panels, chips and the top bar.
#include "arrangement/TimelinePainter.h"
#include "arrangement/TimelinePaintColours.h"

#include <cmath>

namespace brenvo
{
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
            const juce::Rectangle<float> area (t.getX() + 40.0f, t.getY() + TimelineMetrics::rulerHeight + geo.totalTrackHeight() + 20.0f,
                                               std::max (t.getWidth() - 80.0f, 0.0f), 60.0f);
            g.setColour (Palette::textDim);
            g.setFont (boldFont (12.0f));
            g.drawFittedText (juce::String::fromUTF8 ("Klikni na červenou tečku (nebo stiskni R) a nahraj první část stopy.\n"
                                                      "Mezerník spouští a zastavuje přehrávání."),
                              area.toNearestInt(), juce::Justification::centredTop, 3);
        }
    }

    drawTransportBar (g);
    return badge;
}

bool TimelinePainter::showsEmptyHint() const
{
    if (state.recordingAudio)
        return false;
    for (auto& t : project.tracks)
        if (! t.clips.empty())
            return false;
    return ! project.tracks.empty();
}

void TimelinePainter::drawPanel (juce::Graphics& g, juce::Rectangle<float> r, float headHeight)
{
    g.setColour (Palette::bg);
    g.fillRoundedRectangle (r, 8.0f);

    if (headHeight > 0.0f && ! r.isEmpty())
    {
        const float h = std::min (headHeight, r.getHeight());
        juce::Path band;
        band.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), h, std::min (r.getWidth() / 2.0f, 8.0f),
                                  std::min (h / 2.0f, 8.0f), true, true, false, false);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (panelHeadTop), r.getY(),
                                                           juce::Colour (panelHeadBottom), r.getY() + h));
        g.fillPath (band);
        g.setColour (juce::Colour (panelBorder));
        g.fillRect (r.getX(), r.getY() + h - 1.0f, r.getWidth(), 1.0f);
    }

    g.setColour (juce::Colour (panelBorder));
    drawBorder (g, r, 8.0f);
}

void TimelinePainter::drawChip (juce::Graphics& g, juce::Rectangle<float> r, bool highlighted)
{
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
    for (size_t i = 0; i < layout.menuTitleRects.size() && (int) i < titles.size(); ++i)
        g.drawText (titles[(int) i], layout.menuTitleRects[i], juce::Justification::centred, false);

    // Status items, right to left. The docked transport bar is painted last, over the top bar:
    // an item that would run under it is left out, with every item after it, rather than hidden
    // half-way.
    float x = bar.getRight() - 6.0f;
    const float leftLimit = state.transportFloating ? bar.getX() : layout.transportRect.getRight() + 8.0f;
    bool room = true;
    float drawnLeft = x; // left edge of the leftmost item drawn
    auto item = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, float extra) {
        const float w = std::ceil (font.getStringWidthFloat (text)) + extra;
        room = room && x - w - 14.0f >= leftLimit;
        if (! room)
            return x - w;
        drawnLeft = x - w;
        g.setColour (colour);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (x - w, bar.getY(), w, bar.getHeight()), juce::Justification::centredRight, false);
        return x - w; // the text's left edge
    };
    auto dot = [&] (float textLeft, juce::Colour colour) {
        if (! room)
            return;
        g.setColour (colour);
        g.fillEllipse (textLeft - 14.0f, bar.getCentreY() - 3.5f, 7.0f, 7.0f);
    };

    x = item (state.songName, boldFont (13.0f), Palette::text, 6.0f) - 18.0f;
    x = item (juce::String::fromUTF8 ("Zpoždění ") + juce::String (state.outputLatencyMs) + " ms", plainFont (12.5f),
              Palette::textDim, 4.0f) - 18.0f;

    if (! state.midiInputs.isEmpty())
    {
        auto text = "MIDI: " + state.midiInputs[0];
        if (state.midiInputs.size() >= 2)
            text << " +" << (state.midiInputs.size() - 1);
        const juce::Colour colour = state.recordingMidi ? Palette::red : Palette::accentLight;
        const float left = item (text, plainFont (12.5f), colour, 4.0f);
        dot (left, colour);
        x = left - 32.0f;
    }

    juce::String status;
    if (state.pendingPluginTotal >= 1)
        status = juce::String::fromUTF8 ("Načítám pluginy ") + juce::String (state.pendingPluginsLoaded) + " z "
               + juce::String (state.pendingPluginTotal);
    else
        status = juce::String::fromUTF8 (state.unsavedChanges ? "Neuložené změny" : "Uloženo");
    const float statusLeft = item (status, plainFont (12.5f), Palette::textDim, 4.0f);
    dot (statusLeft, juce::Colour (state.unsavedChanges ? unsavedDot : savedDot));

    if (state.pendingUpdateVersion.isEmpty())
        return {};

    // Left of the status dot, or left of the last item shown when the status had no room.
    const float dotLeft = room ? statusLeft - 14.0f : drawnLeft - 14.0f;
    const juce::Rectangle<float> badge (dotLeft - 54.0f, bar.getCentreY() - 20.0f, 40.0f, 40.0f);
    const bool hover = badge.contains (geo.view.lastMouse);

    auto face = Palette::control.colour();
    if (hover)
    {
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
