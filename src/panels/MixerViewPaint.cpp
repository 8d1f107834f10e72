// The mixer view's painting; every rectangle comes from MixerLayout, as the hit tests' do.
#include "panels/MixerView.h"

#include "look/Palette.h"
#include "panels/MixerLayout.h"
#include "panels/MixerMeters.h"

#include <cmath>

using brenvo::Palette;
namespace mx = brenvo::mixer;

namespace
{
juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

// The radius of 14 is half the height of the 28 px boxes that paint passes, so their ends come out
// as half circles.
void pill (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour fill, juce::Colour ink, const juce::String& text)
{
    g.setColour (fill);
    g.fillRoundedRectangle (r, 14.0f);
    g.setColour (ink);
    g.setFont (bold (12.5f));
    g.drawFittedText (text, r.toNearestInt(), juce::Justification::centred, 1, 1.0f);
}
} // namespace

// Works in layers: the background, the two header pills, the strip bodies, then the meter lights.
// The bodies come either from the kept pictures or straight from paintStripBody; both ways use the
// same strip rectangles and the same clip, so the lights fit on top of either.
void MixerView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& tracks = actions->mixProject().tracks;
    const int selected = actions->mixSelectedTrack();
    // Leaves 14 px free at the left, 216 at the right and 8 at the bottom. In a view 1000 px wide
    // the strips show from x 14 to 784.
    const juce::Rectangle<int> stripsClip (14, 60, (int) w - 230, (int) h - 68);

    std::vector<int> shown;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (mx::stripVisible ((int) i, scroll, w))
            shown.push_back ((int) i);
    stripPictures.keepOnly (shown);
    // An image needs a size above zero, so a view without width, or with strips of no height,
    // paints the bodies directly.
    const bool copied = copyStrips && getWidth() > 0 && mx::stripBounds (0, scroll, h).getHeight() > 0.0f;

    // Filled whole, also where strips are copied over it: a clipped fill costs more than it saves.
    g.setColour (Palette::bg);
    g.fillRoundedRectangle (8.0f, 0.0f, w - 16.0f, h, 16.0f);

    // mouseDown tests this same rectangle. It is empty until the first paint, so the button cannot
    // be hit before it has been drawn.
    arrangeButton = { 26.0f, 16.0f, 86.0f, 28.0f };
    mixerLabel = { 118.0f, 16.0f, 70.0f, 28.0f };
    pill (g, arrangeButton, Palette::control, Palette::textDim, juce::String::fromUTF8 ("Aranžmá"));
    pill (g, mixerLabel, Palette::accent, juce::Colours::white, juce::String::fromUTF8 ("Mixér"));

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (stripsClip);
    if (copied)
    {
        for (int i : shown)
        {
            const auto& track = tracks[(size_t) i];
            const auto strip = mx::stripBounds (i, scroll, h);
            // update calls the lambda before it returns or not at all, so capturing the loop's
            // locals by reference holds.
            stripPictures.update (getLocalBounds(), i, MixerStripPictures::lookOf (track, i == selected), strip, stripsClip, Palette::bg,
                                  [&] (juce::Graphics& pg) { paintStripBody (pg, i, track, i == selected); });
            // Only the strip's part of the picture: JUCE outlines the whole image it is given.
            const auto a = MixerStripPictures::pictureArea (strip).getIntersection (stripsClip);
            // Source and target rectangles are equal, because the picture uses the view's own
            // coordinates; nothing is scaled or shifted.
            g.drawImage (stripPictures.image(), a.getX(), a.getY(), a.getWidth(), a.getHeight(), a.getX(), a.getY(), a.getWidth(), a.getHeight());
        }
    }
    else
        for (int i : shown)
            paintStripBody (g, i, tracks[(size_t) i], i == selected);

    // The lights change every frame. They lie apart from the rest of the strip.
    for (int i : shown)
    {
        // The lights must come after the bodies, whose unlit meter tracks would otherwise cover
        // them.
        const auto strip = mx::stripBounds (i, scroll, h);
        for (int side = 0; side < 2; ++side)
            brenvo::drawMeterLight (g, mx::meterBounds (strip, h, side), meterLevel (i, side));
    }
}

// Draws at the strip's place in the view, whether g belongs to the window or to the kept picture.
// Any further property of the track read here must also go into Look, its comparison and lookOf;
// otherwise a kept picture would not notice the change and would show the old state.
void MixerView::paintStripBody (juce::Graphics& g, int i, const brenvo::Track& track, bool selected)
{
    const float h = (float) getHeight();
    const auto strip = mx::stripBounds (i, scroll, h);
    const float c = strip.getCentreX();

    g.setColour (Palette::panel);
    g.fillRoundedRectangle (strip, 14.0f);
    if (selected)
    {
        g.setColour (Palette::accent.colour().withAlpha (0.7f));
        // The line is 1.5 px thick and centred half a pixel inside the strip's left edge, so it
        // reaches a quarter pixel beyond it. The margin in pictureArea takes that in.
        g.drawRoundedRectangle (strip.getX() + 0.5f, 64.5f, 149.0f, h - 77.0f, 14.0f, 1.5f);
    }

    const juce::Rectangle<float> badge (c - 15.0f, 77.0f, 30.0f, 30.0f);
    g.setColour (juce::Colour (track.colour));
    g.fillRoundedRectangle (badge, 9.0f);
    g.setColour (juce::Colour (0xff14091f));
    g.setFont (bold (14.0f));
    // An empty name yields an empty text here, which leaves the badge a plain coloured square.
    g.drawText (track.name.substring (0, 1).toUpperCase(), badge, juce::Justification::centred, false);

    g.setColour (Palette::text);
    g.setFont (bold (13.5f));
    g.drawFittedText (track.name, juce::Rectangle<float> (strip.getX() + 8.0f, 114.0f, 134.0f, 20.0f).toNearestInt(),
                      juce::Justification::centred, 1);

    const char* letters[3] = { "M", "S", "R" };
    const bool on[3] = { track.mute, track.solo, track.armed };
    g.setFont (bold (11.0f));
    for (int j = 0; j < 3; ++j)
    {
        const auto r = mx::buttonBounds (strip, j);
        // Mute and record share one pair of lit colours; solo, at j == 1, has its own.
        g.setColour (! on[j] ? Palette::control.colour() : j == 1 ? juce::Colour (0xff6d5a16) : juce::Colour (0xff6b2c33));
        g.fillEllipse (r);
        g.setColour (! on[j] ? Palette::textDim.colour() : j == 1 ? juce::Colour (0xffffe9a0) : juce::Colour (0xffffc2c6));
        g.drawText (letters[j], r, juce::Justification::centred, false);
    }

    g.setColour (Palette::control);
    g.fillEllipse (mx::panKnobBounds (strip));
    // The angle is in radians, clockwise from the top: pan 0 points straight up, and a pan of 1
    // turns the pointer by 2.4, about 137 degrees.
    const float angle = track.pan * 2.4f;
    juce::Path arc;
    // Ordering the two ends with min and max lets the arc run between the top and the pointer on
    // either side: a pan of -0.5 gives -1.2 to 0, a pan of 0.5 gives 0 to 1.2, and 0 gives no arc.
    arc.addCentredArc (c, 192.0f, 20.0f, 20.0f, 0.0f, std::min (0.0f, angle), std::max (0.0f, angle), true);
    g.setColour (Palette::accent);
    g.strokePath (arc, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (Palette::text);
    // Because angles start at the top, the sine moves x and the cosine moves y upwards. At pan 0
    // the pointer runs from y 192 to 178.
    g.drawLine (c, 192.0f, c + 14.0f * std::sin (angle), 192.0f - 14.0f * std::cos (angle), 2.0f);
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (11.0f));
    g.drawText ("Panorama " + brenvo::panText (track.pan), mx::panTextBounds (strip), juce::Justification::centred, true);

    brenvo::drawMeterTrack (g, mx::meterBounds (strip, h, 0));
    brenvo::drawMeterTrack (g, mx::meterBounds (strip, h, 1));
    // The volume is handed over unconverted as the fill fraction, while gainDbText shows the same
    // value in decibels.
    brenvo::drawLevelBar (g, mx::faderBounds (strip, h), track.volume);

    g.setColour (Palette::text);
    g.setFont (bold (12.5f));
    g.drawText (brenvo::gainDbText (track.volume), mx::volumeTextBounds (strip, h), juce::Justification::centred, true);

    const auto fx = mx::fxButtonBounds (strip, h);
    g.setColour (Palette::control);
    g.fillRoundedRectangle (fx, 13.0f);
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (11.5f));
    g.drawText (mx::fxButtonText ((int) track.effects.size()), fx, juce::Justification::centred, true);
}
