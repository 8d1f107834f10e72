/*
 * Computes the mixer's rectangles from the window size, the strip index and the scroll position,
 * and turns pointer positions back into strips, volume and pan. A strip's rectangle comes first,
 * and its controls are placed around its centre line, so they scroll with it. Nothing is stored:
 * callers pass in the size and scroll each time. Heights follow the window through faderHeight,
 * which the meters, the fader, the volume text and the volume arithmetic share.
 */
#include "panels/MixerLayout.h"

#include <cmath>

namespace brenvo::mixer
{
// 238 is the 18 px left margin plus 220 px kept free on the right for the master; 76 is the 64 px
// top plus 12 px at the bottom. stripAt and stripVisible use the same right edge, w - 220, so
// these numbers must change together.
juce::Rectangle<float> stripsArea (float w, float h) { return { stripsLeft, stripTop, w - 238.0f, h - 76.0f }; }
juce::Rectangle<float> masterBounds (float w, float h) { return { w - 202.0f, stripTop, 190.0f, h - 76.0f }; }

juce::Rectangle<float> stripBounds (int index, float scroll, float h)
{
    return { stripsLeft + stripPitch * (float) index - scroll, stripTop, stripWidth, h - 76.0f };
}

static float centreOf (juce::Rectangle<float> strip) { return strip.getX() + stripWidth * 0.5f; }

juce::Rectangle<float> buttonBounds (juce::Rectangle<float> strip, int j)
{
    // The buttons start at -42, -12 and 18 from the centre, 24 px wide with 6 px between them, so
    // the three span -42 to 42.
    return { centreOf (strip) - 42.0f + 30.0f * (float) j, 138.0f, 24.0f, 24.0f };
}

juce::Rectangle<float> panKnobBounds (juce::Rectangle<float> strip) { return { centreOf (strip) - 23.0f, 169.0f, 46.0f, 46.0f }; }
// The knob's rectangle grown by 6 px on each side, which makes it easier to grab.
juce::Rectangle<float> panHitBounds (juce::Rectangle<float> strip) { return { centreOf (strip) - 29.0f, 163.0f, 58.0f, 58.0f }; }
juce::Rectangle<float> panTextBounds (juce::Rectangle<float> strip) { return { strip.getX(), 219.0f, stripWidth, 16.0f }; }

float faderHeight (float h) { return std::max (h - 340.0f, 40.0f); }

juce::Rectangle<float> meterBounds (juce::Rectangle<float> strip, float h, int side)
{
    // Side 0 is the left meter; other values give the right one, 4 px further on than the first
    // one's end.
    return { centreOf (strip) + (side == 0 ? -20.0f : -4.0f), faderTop, 12.0f, faderHeight (h) };
}

juce::Rectangle<float> faderBounds (juce::Rectangle<float> strip, float h)
{
    return { centreOf (strip) + 18.0f, faderTop, 14.0f, faderHeight (h) };
}

juce::Rectangle<float> faderHitBounds (juce::Rectangle<float> strip, float h)
{
    return faderBounds (strip, h).expanded (14.0f, 10.0f);
}

juce::Rectangle<float> volumeTextBounds (juce::Rectangle<float> strip, float h)
{
    return { strip.getX(), 262.0f + faderHeight (h), stripWidth, 18.0f };
}

juce::Rectangle<float> fxButtonBounds (juce::Rectangle<float> strip, float h)
{
    return { strip.getX() + 14.0f, h - 50.0f, 122.0f, 26.0f };
}

float maxScroll (int tracks, float w)
{
    // The 12 px taken off is the gap after the last strip. Ten tracks at width 1000 give 1620 - 12
    // - 762 = 846; if all strips fit, the result is 0.
    return std::max ((float) tracks * stripPitch - 12.0f - (w - 238.0f), 0.0f);
}

float clampScroll (float scroll, int tracks, float w)
{
    // Written as a negated comparison so that NaN also ends up at 0.
    if (! (scroll > 0.0f))
        return 0.0f;
    return std::min (scroll, maxScroll (tracks, w));
}

int stripAt (juce::Point<float> p, int tracks, float scroll, float w, float h)
{
    if (p.y < stripTop || p.y >= h - 12.0f || p.x < stripsLeft || p.x >= w - 220.0f)
        return -1;
    for (int i = 0; i < tracks; ++i)
    {
        const float x = stripsLeft + stripPitch * (float) i - scroll;
        if (x <= p.x && p.x < x + stripWidth)
            return i;
    }
    return -1;
}

bool stripVisible (int index, float scroll, float w)
{
    const float x = stripsLeft + stripPitch * (float) index - scroll;
    return ! (x + stripWidth < stripsLeft || x > w - 220.0f);
}

juce::String fxButtonText (int n)
{
    if (n <= 0)
        return juce::String::fromUTF8 ("FX · bez efektů");
    // Czech has three forms here: one, two to four, and five or more.
    const char* word = n == 1 ? " efekt" : n <= 4 ? " efekty" : " efektů";
    return juce::String::fromUTF8 ("FX · ") + juce::String (n) + juce::String::fromUTF8 (word);
}

float volumeFromY (float y, float h)
{
    const float fh = faderHeight (h);
    // At window height 600 the fader is 260 px high, so y 384 gives (254 + 260 - 384) / 260 = 0.5.
    return juce::jlimit (0.0f, 1.0f, (faderTop + fh - y) / fh);
}

float panFromDrag (float panAtPress, float dx, float dy)
{
    // dx and dy count from the press, not from the last move, so a drag can leave the snap zone:
    // from the centre, 3 px give 0.036 and snap to 0, while 4 px give 0.048 and stay.
    const float p = panAtPress + panPerPixel * std::round (dx) - panPerPixel * std::round (dy);
    if (std::abs (p) < panSnap)
        return 0.0f;
    return juce::jlimit (-1.0f, 1.0f, p);
}
} // namespace brenvo::mixer
