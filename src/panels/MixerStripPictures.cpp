/*
 * Holds one image of the view's size and repaints a strip in it only when its look, place or clip
 * differs from what was last drawn there. Callers run keepOnly and then update for each shown
 * strip, and copy from the image afterwards. Both methods work on one vector of entries, indexed
 * by the strip's position.
 */
#include "panels/MixerStripPictures.h"

#include "project/ProjectRecords.h"

#include <algorithm>

bool MixerStripPictures::Look::operator== (const Look& o) const
{
    return name == o.name && colour == o.colour && pan == o.pan && volume == o.volume && effects == o.effects
        && mute == o.mute && solo == o.solo && armed == o.armed && selected == o.selected;
}

MixerStripPictures::Look MixerStripPictures::lookOf (const brenvo::Track& track, bool selected)
{
    Look look;
    look.name = track.name;
    look.colour = track.colour;
    look.pan = track.pan;
    look.volume = track.volume;
    look.effects = (int) track.effects.size();
    look.mute = track.mute;
    look.solo = track.solo;
    look.armed = track.armed;
    look.selected = selected;
    return look;
}

void MixerStripPictures::update (juce::Rectangle<int> viewBounds, int index, const Look& look, juce::Rectangle<float> strip,
                                 juce::Rectangle<int> clip, juce::Colour background,
                                 const std::function<void (juce::Graphics&)>& paintStrip)
{
    if (strips.getBounds() != viewBounds)
    {
        // RGB: copying them onto the window is a plain copy, without blending.
        strips = juce::Image (juce::Image::RGB, viewBounds.getWidth(), viewBounds.getHeight(), false, juce::SoftwareImageType());
        // The pixels of a new image are not cleared, so no entry may go on claiming that its strip
        // is drawn.
        kept.clear();
    }
    if ((size_t) index >= kept.size())
        kept.resize ((size_t) index + 1);
    auto& k = kept[(size_t) index];
    if (k.drawn && k.strip == strip && k.clip == clip && k.look == look)
        return;

    const auto area = pictureArea (strip).getIntersection (clip);
    juce::Graphics g (strips);
    g.reduceClipRegion (area);
    // Wipes the old picture, margin included; smoothed edges and the outline would otherwise build
    // up over it.
    g.fillAll (background);
    paintStrip (g);
    k = { look, strip, clip, true };
}

void MixerStripPictures::keepOnly (const std::vector<int>& shown)
{
    // While a strip is hidden, others may be drawn over its old pixels, so an unchanged look and
    // place no longer prove anything.
    for (size_t i = 0; i < kept.size(); ++i)
        if (std::find (shown.begin(), shown.end(), (int) i) == shown.end())
            kept[i].drawn = false;
}
