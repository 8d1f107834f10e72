#include "app/CardLayer.h"

#include "app/ModalOverlay.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;

// The software renderer's current state: its whole transform and its clip in the target's pixels.
// Graphics shows neither, and under a scale it rounds clip rectangles outwards (clipping) or
// inwards (excluding), whereas the copy of the card has to meet the directly painted pixels
// exactly. Null for other renderers, which are then painted directly.
struct RendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SoftwareState* of (juce::Graphics& g)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
        return renderer != nullptr ? (renderer->*(&RendererState::stack)).operator->() : nullptr;
    }
};

// Narrows the clip of g's current state (inside a saved state) in the target's pixels; false when
// nothing is left.
template <typename Narrow>
bool narrowClip (juce::Graphics& g, Narrow narrow)
{
    // Graphics saves a state lazily, at the first change made through it: this one makes it.
    g.setFont (g.getCurrentFont());
    auto* state = RendererState::of (g);
    if (state == nullptr || state->clip == nullptr)
        return false;
    state->cloneClipIfMultiplyReferenced();
    state->clip = narrow (state->clip);
    return state->clip != nullptr;
}

// Copies the image's part within `inside` straight into the target's pixels, where the clip is a
// list of rectangles and the image has the target's format: row copies, where the renderer would
// blend pixel by pixel through an edge table. False leaves the copy to the renderer.
bool copyRows (juce::Graphics& g, const juce::Image& source, const juce::RectangleList<int>& inside)
{
    using RectangleRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;
    auto* state = RendererState::of (g);
    const auto* region = state != nullptr ? dynamic_cast<const RectangleRegion*> (state->clip.get()) : nullptr;
    if (region == nullptr || ! state->image.isValid() || state->image.getFormat() != source.getFormat())
        return false;

    juce::RectangleList<int> area (region->clip);
    area.clipTo (inside);
    area.clipTo (source.getBounds().getIntersection (state->image.getBounds()));
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (state->image, juce::Image::BitmapData::readWrite);
    for (const auto& r : area)
        for (int y = r.getY(); y < r.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX(), y), (size_t) (r.getWidth() * to.pixelStride));
    return true;
}

// Lays `colour` over the clip's pixels as JUCE's solid fill does, byte for byte: each byte becomes
// min (255, the colour's premultiplied byte + byte * (256 - its alpha) / 256, rounded down). Here
// over plain rows of bytes, which the compiler vectorises; the renderer blends pixel by pixel.
// False (nothing done) where the clip is not a list of rectangles or the target is not RGB or ARGB.
inline juce::uint8 blendByte (juce::uint8 under, juce::uint8 over, unsigned keep)
{
    const unsigned v = over + ((under * keep) >> 8);
    return (juce::uint8) (v < 255u ? v : 255u);
}

bool blendRows (juce::Graphics& g, juce::Colour colour)
{
    using RectangleRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;
    auto* state = RendererState::of (g);
    const auto* region = state != nullptr ? dynamic_cast<const RectangleRegion*> (state->clip.get()) : nullptr;
    if (region == nullptr || ! state->image.isValid())
        return false;

    const juce::Image::BitmapData pixels (state->image, juce::Image::BitmapData::readWrite);
    const auto source = colour.getPixelARGB();
    juce::uint8 onePixel[4] {};
    if (pixels.pixelFormat == juce::Image::ARGB && pixels.pixelStride == (int) sizeof (juce::PixelARGB))
        std::memcpy (onePixel, &source, sizeof (juce::PixelARGB));
    else if (pixels.pixelFormat == juce::Image::RGB && pixels.pixelStride == (int) sizeof (juce::PixelRGB))
    {
        juce::PixelRGB rgb;
        rgb.set (source);
        std::memcpy (onePixel, &rgb, sizeof (juce::PixelRGB));
    }
    else
        return false;

    const int stride = pixels.pixelStride;
    const auto keep = (unsigned) (256 - source.getAlpha());
    const auto all = juce::Rectangle<int> (pixels.width, pixels.height);
    std::vector<juce::uint8> row ((size_t) (region->clip.getBounds().getIntersection (all).getWidth() * stride));
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = onePixel[i % (size_t) stride];

    for (auto r : region->clip)
    {
        r = r.getIntersection (all);
        const auto bytes = (size_t) (r.getWidth() * stride);
        for (int y = r.getY(); y < r.getBottom(); ++y)
        {
            auto* line = pixels.getPixelPointer (r.getX(), y);
            size_t i = 0;
#if defined(__SSE2__)
            // Sixteen bytes at a time (the compiler vectorises the plain loop only at -O3): widened
            // to 16 bits, scaled, narrowed, then the colour added with saturation at 255.
            const auto scale = _mm_set1_epi16 ((short) keep), zero = _mm_setzero_si128();
            for (; i + 16 <= bytes; i += 16)
            {
                const auto under = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (line + i));
                const auto low = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (under, zero), scale), 8);
                const auto high = _mm_srli_epi16 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (under, zero), scale), 8);
                const auto over = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (row.data() + i));
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (line + i), _mm_adds_epu8 (_mm_packus_epi16 (low, high), over));
            }
#endif
            for (; i < bytes; ++i)
                line[i] = blendByte (line[i], row[i], keep);
        }
    }
    return true;
}

void fillDim (juce::Graphics& g)
{
    if (! blendRows (g, juce::Colour (ModalOverlay::dimColour)))
        g.fillAll (juce::Colour (ModalOverlay::dimColour));
}

juce::Rectangle<int> pixelsWithin (juce::Rectangle<int> r, const juce::AffineTransform& toTarget)
{
    const auto t = r.toFloat().transformedBy (toTarget);
    const auto x1 = (int) std::ceil (t.getX()), y1 = (int) std::ceil (t.getY());
    return { x1, y1, (int) std::floor (t.getRight()) - x1, (int) std::floor (t.getBottom()) - y1 };
}

// The target's pixels that the card's opaque fill covers whole: all but the rounded corners'
// squares and the pixels its edges cut.
juce::RectangleList<int> opaqueInside (juce::Rectangle<int> card, const juce::AffineTransform& toTarget)
{
    juce::RectangleList<int> inside;
    inside.add (pixelsWithin (card.reduced (ModalOverlay::cardCorner, 0), toTarget));
    inside.add (pixelsWithin (card.reduced (0, ModalOverlay::cardCorner), toTarget));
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
    const auto* state = caching ? RendererState::of (g) : nullptr;
    const auto toTarget = state != nullptr ? state->transform.getTransform() : juce::AffineTransform();
    const auto outline = card.transformedBy (toTarget); // the pixels the card touches
    const auto inside = opaqueInside (card, toTarget);

    // Drawn directly where the target's pixels are not a scaled grid of the dialog's (rotations),
    // and where the clip comes near the card: JUCE anti-aliases the pixels along a clip's edge
    // differently, so a copy of pixels drawn without that edge would differ there. Such paints
    // are of small dirty regions (a caret), or of a card cut by the window, and cheap anyway. A
    // context with a whole-pixel shift kept as a general transform would draw the copy by
    // another path and is painted directly too.
    if (state == nullptr || state->clip == nullptr || state->transform.isRotated
        || (! state->transform.isOnlyTranslated && toTarget.isOnlyTranslation())
        || ! state->clip->getClipBounds().contains (outline.expanded (2)) || card.getWidth() <= 2 * ModalOverlay::cardCorner
        || card.getHeight() <= 2 * ModalOverlay::cardCorner || inside.isEmpty())
    {
        if (caching)
            fillDim (g);
        else
            g.fillAll (dim);
        paintFixed (g);
        return;
    }

    // In the target's format, so that copying it is copying bytes.
    const auto format = state->image.getFormat() == juce::Image::ARGB ? juce::Image::ARGB : juce::Image::RGB;
    if (image.isNull() || image.getFormat() != format || imageCard != card || imageKey != key || imageTransform != toTarget)
    {
        // Drawn in the target's pixels under the same transform (curves drawn elsewhere and moved
        // differ in their last bit), and unclipped, as a whole paint draws it; only the opaque
        // part is copied, which only the card's own paint reaches, so the window's pixels under
        // it cannot matter. A spare pixel past the card's right and lower edges: strokes that end
        // on the image's border are anti-aliased differently from the same strokes inside a
        // larger picture.
        const auto needed = inside.getBounds();
        image = juce::Image (format, needed.getRight() + 2, needed.getBottom() + 2, false, juce::SoftwareImageType());
        juce::Graphics ig (image);
        ig.addTransform (toTarget);
        ig.fillAll (dim);
        paintFixed (ig);
        imageCard = card;
        imageKey = key;
        imageTransform = toTarget;
    }

    {
        // The ring: only the dim and the card's shadow reach it.
        const juce::Graphics::ScopedSaveState saved (g);
        if (narrowClip (g, [&] (auto clip) { return clip->excludeClipRectangle (outline); }))
        {
            fillDim (g);
            ModalOverlay::drawCardShadow (g, card);
        }
    }
    {
        // The corners and the pixels the card's edges cut, where it blends into the dim.
        const juce::Graphics::ScopedSaveState saved (g);
        if (narrowClip (g, [&] (auto clip)
        {
            clip = clip->clipToRectangle (outline);
            for (const auto& r : inside)
                if (clip != nullptr)
                    clip = clip->excludeClipRectangle (r);
            return clip;
        }))
        {
            fillDim (g);
            paintFixed (g);
        }
    }
    // Only the opaque part of the image: JUCE outlines the whole image it is given. Copied pixel
    // for pixel: the transform back is a whole-pixel shift up to rounding.
    const juce::Graphics::ScopedSaveState saved (g);
    if (! copyRows (g, image, inside) && narrowClip (g, [&] (auto clip) { return clip->clipToRectangleList (inside); }))
    {
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (image, toTarget.inverted());
    }
}
