#include "app/CardLayer.h"

#include "app/ModalOverlay.h"

namespace
{
// The part of the card that is fully covered by its opaque fill: all but the corner squares.
juce::RectangleList<int> opaqueInside (juce::Rectangle<int> card)
{
    juce::RectangleList<int> inside;
    inside.add (card.reduced (ModalOverlay::cardCorner, 0));
    inside.add (card.reduced (0, ModalOverlay::cardCorner));
    return inside;
}
} // namespace

void CardLayer::setCaching (bool shouldCache)
{
    caching = shouldCache;
    forget();
}

void CardLayer::paint (juce::Graphics& g, juce::Rectangle<int> card, const juce::String& key, const Painter& paintFixed)
{
    const juce::Colour dim (ModalOverlay::dimColour);
    // Drawn directly where a logical pixel is not one physical pixel (the copy would be scaled)
    // and where the clip comes near the card: JUCE anti-aliases the pixels along a clip's edge
    // differently, so a copy of pixels drawn without that edge would differ there. Such paints
    // are of small dirty regions (a caret), or of a card cut by the window, and cheap anyway.
    if (! caching || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f
        || ! g.getClipBounds().contains (card.expanded (2)) || card.getWidth() <= 2 * ModalOverlay::cardCorner
        || card.getHeight() <= 2 * ModalOverlay::cardCorner)
    {
        g.fillAll (dim);
        paintFixed (g);
        return;
    }

    const auto inside = opaqueInside (card);
    if (image.isNull() || imageCard != card || imageKey != key)
    {
        // Drawn in the dialog's own coordinates (curves drawn elsewhere and moved differ in their
        // last bit) and unclipped, as a whole paint draws it; only the opaque part is copied, which
        // only the card's own paint reaches, so the window's pixels under it cannot matter.
        // A spare pixel past the card's right and lower edges: strokes that end on the image's
        // border are anti-aliased differently from the same strokes inside a larger picture.
        image = juce::Image (juce::Image::RGB, card.getRight() + 2, card.getBottom() + 2, false, juce::SoftwareImageType());
        juce::Graphics ig (image);
        ig.fillAll (dim);
        paintFixed (ig);
        imageCard = card;
        imageKey = key;
    }

    {
        // The ring: only the dim and the card's shadow reach it.
        const juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (card);
        if (! g.isClipEmpty())
        {
            g.fillAll (dim);
            ModalOverlay::drawCardShadow (g, card);
        }
    }
    {
        juce::RectangleList<int> corners (card);
        corners.subtract (inside);
        const juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (corners))
        {
            g.fillAll (dim);
            paintFixed (g);
        }
    }
    // Only the card's part of the image: JUCE outlines the whole image it is given.
    const juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (inside))
        g.drawImage (image, card.getX(), card.getY(), card.getWidth(), card.getHeight(), card.getX(), card.getY(), card.getWidth(),
                     card.getHeight());
}
