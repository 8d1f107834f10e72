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
    if (! caching || card.getX() < 0 || card.getY() < 0 || card.getWidth() <= 2 * ModalOverlay::cardCorner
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
        // last bit), clipped to the opaque part: only the card's own paint reaches it, so the
        // window's pixels under it cannot matter.
        image = juce::Image (juce::Image::RGB, card.getRight(), card.getBottom(), false, juce::SoftwareImageType());
        juce::Graphics ig (image);
        ig.reduceClipRegion (inside);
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
