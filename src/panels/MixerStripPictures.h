#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace brenvo
{
struct Track;
}

// The mixer strips as a picture, so that a meter frame copies them instead of drawing badges,
// texts, knobs and faders: one picture of the view's size holds every shown strip with its meters
// dark. A strip is drawn anew only when what it shows or its place changes. It is drawn in the
// view's own coordinates, as a direct paint would be (curves drawn elsewhere and moved differ in
// their last bit), over the mixer's background, which is opaque wherever strips lie, so copying it
// gives the same pixels as drawing there.
class MixerStripPictures
{
public:
    // Everything a strip's picture depends on besides its place.
    struct Look
    {
        juce::String name;
        juce::uint32 colour = 0;
        float pan = 0.0f, volume = 0.0f;
        int effects = 0;
        bool mute = false, solo = false, armed = false, selected = false;

        bool operator== (const Look&) const;
    };
    static Look lookOf (const brenvo::Track&, bool selected);

    // The whole pixels a strip's picture covers: the strip and a margin, which the selected
    // strip's outline reaches.
    static juce::Rectangle<int> pictureArea (juce::Rectangle<float> strip) { return strip.expanded (2.0f).getSmallestIntegerContainer(); }

    // Makes sure strip `index` is drawn at `strip` with `look` (paintStrip draws it, clipped to `clip`).
    void update (juce::Rectangle<int> viewBounds, int index, const Look& look, juce::Rectangle<float> strip, juce::Rectangle<int> clip,
                 juce::Colour background, const std::function<void (juce::Graphics&)>& paintStrip);

    const juce::Image& image() const noexcept { return strips; }

    // Forgets the strips not shown, so that a strip scrolled back in is drawn again.
    void keepOnly (const std::vector<int>& shown);

private:
    struct Kept
    {
        Look look;
        juce::Rectangle<float> strip;
        juce::Rectangle<int> clip;
        bool drawn = false;
    };
    std::vector<Kept> kept;
    juce::Image strips;
};
