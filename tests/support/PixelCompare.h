#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

// For painters that keep parts of their picture as images: what a painter draws over a busy
// background, and how many pixels two pictures differ in. A cache must reproduce the direct paint
// exactly, so the comparisons count every differing pixel, with no tolerance.
namespace brenvo::test
{
// Opaque colour noise, so that anything blended over it shows in the result.
inline juce::Image noiseImage (int width, int height, juce::int64 seed = 7)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    juce::Random random (seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

// c with its children painted over a copy of `beneath` (its size), clipped to `area` when given.
inline juce::Image paintOver (juce::Component& c, const juce::Image& beneath, juce::Rectangle<int> area = {})
{
    auto image = beneath.createCopy();
    juce::Graphics g (image);
    if (! area.isEmpty())
        g.reduceClipRegion (area);
    c.paintEntireComponent (g, false);
    return image;
}

// Compares the stored (premultiplied) bytes; -1 for pictures of different size or format.
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return -1;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += std::memcmp (da.getPixelPointer (x, y), db.getPixelPointer (x, y), (size_t) da.pixelStride) != 0 ? 1 : 0;
    return count;
}
} // namespace brenvo::test
