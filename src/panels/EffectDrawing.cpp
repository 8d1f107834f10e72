/*
 * Draws the effect cards' previews and small icons, and formats the texts for strength and level.
 * drawEffectPreview is the way in for the pictures: it paints the frame, copies the atomic
 * parameters into a plain array, and hands that array with a Plot and a colour to the drawing
 * function of the effect type. Those functions keep no state and look at no audio; their curves
 * are computed from the settings, with made-up test signals where a signal is needed.
 */
#include "panels/EffectDrawing.h"

#include "look/Palette.h"
#include "effects/EqResponse.h"
#include "effects/ParamValues.h"

#include <array>
#include <cmath>

namespace brenvo
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// The plot inside a preview's frame, and the square the transfer curves use.
struct Plot
{
    // yc is the middle line and yb the bottom; sx and xc are the left edge and centre of a square
    // of side h centred in the plot. A 300 by 100 frame at the origin gives x0 10, y0 8, w 280, h
    // 84, yc 50, yb 92, sx 108 and xc 150.
    float x0, y0, w, h, yc, yb, sx, xc;

    // Later members are computed from earlier ones, and members are initialised in declaration
    // order, so the order of the fields above must stay. The std::max keeps a frame smaller than
    // its margins from giving a negative size.
    explicit Plot (juce::Rectangle<float> r)
        : x0 (r.getX() + 10.0f), y0 (r.getY() + 8.0f),
          w (std::max (r.getWidth() - 20.0f, 0.0f)), h (std::max (r.getHeight() - 16.0f, 0.0f)),
          yc (y0 + h * 0.5f), yb (y0 + h), sx (x0 + w * 0.5f - h * 0.5f), xc (sx + h * 0.5f)
    {
    }
};

void faintLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float alpha)
{
    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.drawLine (x1, y1, x2, y2, 1.0f);
}

void mainStroke (juce::Graphics& g, const juce::Path& p, juce::Colour c, float thickness)
{
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void thinStroke (juce::Graphics& g, const juce::Path& p, juce::Colour c, float thickness)
{
    g.setColour (c);
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void addPoint (juce::Path& p, bool first, float x, float y)
{
    // Without an explicit start, JUCE would begin the path at 0,0 and draw a stray line from
    // there.
    if (first)
        p.startNewSubPath (x, y);
    else
        p.lineTo (x, y);
}

using Values = std::array<float, numEffectParams>;

// Turns the stored value into the parameter's own unit. The type must be the one the values belong
// to, and i must be below numEffectParams.
float value (int type, const Values& p, int i) { return paramValue (type, i, p[(size_t) i]); }

void drawEq (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    faintLine (g, a.x0, a.yc, a.x0 + a.w, a.yc, 0.06f);
    juce::Path curve;
    for (int j = 0; j < 90; ++j)
    {
        const float t = (float) j / 89.0f;
        // The axis is logarithmic from 20 Hz to 20 kHz, so the middle, t = 0.5, is about 632 Hz.
        // Gains are clamped to 15 dB, which is exactly half the plot height, so the curve cannot
        // leave the plot.
        const float gain = juce::jlimit (-15.0f, 15.0f, eqResponseDb (p.data(), 20.0f * std::pow (1000.0f, t)));
        addPoint (curve, j == 0, a.x0 + a.w * t, a.yc - gain / 15.0f * a.h * 0.5f);
    }
    // The fill is closed along the zero line on a copy; closing the curve itself would stroke that
    // edge too.
    auto fill = curve;
    fill.lineTo (a.x0 + a.w, a.yc);
    fill.lineTo (a.x0, a.yc);
    fill.closeSubPath();
    g.setColour (c.withAlpha (0.16f));
    g.fillPath (fill);
    mainStroke (g, curve, c, 2.0f);
}

void drawCompressor (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    const float threshold = value (compressor, p, 0), ratio = value (compressor, p, 1);
    // Both axes map -60 to 0 dB onto the side of the square, so -30 dB falls in its middle and an
    // unchanged level lies on the diagonal.
    const auto xOf = [&] (float d) { return a.sx + (d + 60.0f) / 60.0f * a.h; };
    const auto yOf = [&] (float d) { return a.yb - (d + 60.0f) / 60.0f * a.h; };
    faintLine (g, a.sx, a.yb, a.sx + a.h, a.y0, 0.1f);
    faintLine (g, xOf (threshold), a.y0, xOf (threshold), a.yb, 0.12f);
    juce::Path curve;
    for (int i = 0; i <= 60; ++i)
    {
        const float in = (float) i - 60.0f, e = in - threshold;
        float out = in;
        // A soft knee reaches 4 dB either side of the threshold; below it the output equals the
        // input. With threshold -20 and ratio 4, an input of -20 gives -20.75. At -16 the knee
        // formula and the straight line both give -19, so the pieces join without a step.
        if (2.0f * e > 8.0f)
            out = threshold + e / ratio;
        else if (2.0f * e > -8.0f)
            out = in + (1.0f / ratio - 1.0f) * (e + 4.0f) * (e + 4.0f) * 0.0625f;
        addPoint (curve, i == 0, xOf (in), yOf (out));
    }
    mainStroke (g, curve, c, 2.2f);
}

void drawLimiter (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    const float gain = std::pow (10.0f, value (limiter, p, 1) / 20.0f);
    // The stored 0 to 1 becomes -12 to 0 dB: 0.5 is -6 dB, a factor of about 0.5. The ceiling
    // therefore never exceeds 1, the clip level of the raw wave.
    const float ceiling = std::pow (10.0f, (juce::jlimit (0.0f, 1.0f, p[0]) * 12.0f - 12.0f) / 20.0f);
    const float amplitude = 0.46f * a.h;
    juce::Path raw, limited;
    for (int i = 0; i < 100; ++i)
    {
        const float t = (float) i / 99.0f, x = a.x0 + a.w * t;
        // The test signal is two and a half sine cycles that grow from left to right, so a
        // moderate gain reaches the ceiling on the later peaks first.
        const float v = std::sin (5.0f * pi * t) * std::min (t + 0.45f, 1.4f) * gain * 0.5f;
        addPoint (raw, i == 0, x, a.yc - amplitude * juce::jlimit (-1.0f, 1.0f, v));
        addPoint (limited, i == 0, x, a.yc - amplitude * juce::jlimit (-ceiling, ceiling, v));
    }
    thinStroke (g, raw, juce::Colours::white.withAlpha (0.18f), 1.2f);
    mainStroke (g, limited, c, 2.0f);
    faintLine (g, a.x0, a.yc - amplitude * ceiling, a.x0 + a.w, a.yc - amplitude * ceiling, 0.25f);
    faintLine (g, a.x0, a.yc + amplitude * ceiling, a.x0 + a.w, a.yc + amplitude * ceiling, 0.25f);
}

void drawReverb (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    // An exponential scale from 0.3 to 10, with about 1.73 at the middle of the knob.
    const float decay = 0.3f * std::pow (100.0f / 3.0f, juce::jlimit (0.0f, 1.0f, p[0]));
    const float preDelay = p[3] * 0.18f * a.w, step = a.w / 56.0f;
    g.setColour (c.withAlpha (0.9f));
    g.fillRoundedRectangle (a.x0, a.yb - 0.95f * a.h, 2.5f, 0.95f * a.h, 1.2f);

    // A fixed seed: the same settings always show the same reflections.
    juce::uint32 state = 7;
    for (int i = 0; i < 56; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // The pre-delay takes up to 18 % of the width and the bar spacing shrinks by the same
        // share, so the tail is squeezed into what is left. The 8 pixel offset can still push the
        // last bars past the edge, where the loop stops.
        const float x = a.x0 + preDelay + 8.0f + (float) i * step * (1.0f - p[3] * 0.18f);
        if (x > a.x0 + a.w - 1.0f)
            break;
        // Bars stand at 0 to 5 on the decay's scale, and the envelope is down to about a
        // thousandth where that position equals decay. With decay 5, bar 28 stands at 2.5 and has
        // an envelope of about 0.03.
        const float envelope = std::exp (-6.9f * (5.0f * (float) i / 56.0f) / decay);
        // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
        // The factor lies between 0.45 and 1.
        const float random = 0.45f + 0.55f * (float) ((state >> 16) & 255u) / 255.0f;
        const float bar = random * envelope * a.h * 0.8f;
        g.setColour (c.withAlpha (0.25f + 0.5f * envelope));
        g.fillRoundedRectangle (x, a.yb - bar, std::max (0.55f * step, 1.5f), std::max (bar, 1.5f), 1.0f);
    }
}

void drawDelay (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    const float feedback = value (delay, p, 1) / 100.0f;
    // Exponential from 30 to 1200 ms, about 190 ms at the middle. The longest time spaces the bars
    // at 90 % of the width, and the 14 pixel minimum below keeps the 5 pixel bars apart.
    const float timeMs = 30.0f * std::pow (40.0f, juce::jlimit (0.0f, 1.0f, p[0]));
    const float spacing = std::max (timeMs / 1200.0f * a.w * 0.9f, 14.0f);
    faintLine (g, a.x0, a.yc, a.x0 + a.w, a.yc, 0.06f);
    float amplitude = 1.0f;
    for (int i = 0; i < 12; ++i)
    {
        const float x = a.x0 + 6.0f + (float) i * spacing;
        if (x > a.x0 + a.w - 4.0f)
            break;
        const float bar = 0.42f * amplitude * a.h;
        g.setColour (c.withAlpha (std::max (amplitude, 0.18f)));
        // From 0.3 upwards the echoes alternate, even ones above the line and odd ones below;
        // under that each echo is drawn on both sides.
        const bool pingPong = p[3] >= 0.3f;
        if (! pingPong || i % 2 == 0)
            g.fillRoundedRectangle (x, a.yc - bar, 5.0f, bar, 2.0f);
        if (! pingPong || i % 2 == 1)
            g.fillRoundedRectangle (x, a.yc, 5.0f, bar, 2.0f);
        // The floor of 0.05 leaves one echo visible even without feedback, as 0.05 is still above
        // the 0.04 limit. At 50 % five bars appear, from 1 down to 0.0625, and 0.031 ends the
        // loop.
        amplitude *= std::max (feedback, 0.05f);
        if (amplitude < 0.04f)
            break;
    }
}

void drawSaturation (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    const float drive = std::pow (10.0f, value (saturation, p, 0) / 20.0f), warmth = p[2] * 0.6f;
    faintLine (g, a.sx, a.yb, a.sx + a.h, a.y0, 0.1f);
    faintLine (g, a.xc, a.y0, a.xc, a.yb, 0.06f);
    faintLine (g, a.x0, a.yc, a.x0 + a.w, a.yc, 0.06f);
    juce::Path curve;
    for (int i = 0; i <= 80; ++i)
    {
        const float u = (float) i / 40.0f - 1.0f;
        // Warmth shifts the working point on the tanh curve, and subtracting tanh (warmth) brings
        // zero input back to zero output. With drive 1 and warmth 0.6, an input of 1 gives about
        // 0.38 and -1 about -0.92, which makes the curve lopsided.
        const float y = juce::jlimit (-1.0f, 1.0f, std::tanh (drive * u + warmth) - std::tanh (warmth));
        addPoint (curve, i == 0, a.xc + u * a.h * 0.5f, a.yc - y * a.h * 0.5f);
    }
    mainStroke (g, curve, c, 2.2f);
}

void drawChorus (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    // The constants 0.05 and 0.4 keep the phase above zero when both settings are at 0, so the
    // second wave never lies exactly on the first.
    const float phase = 2.0f * pi * (0.05f + 0.45f * p[3]) * (p[1] + 0.4f);
    faintLine (g, a.x0, a.yc, a.x0 + a.w, a.yc, 0.06f);
    juce::Path first, second;
    for (int i = 0; i < 90; ++i)
    {
        const float t = (float) i / 89.0f, x = a.x0 + a.w * t;
        addPoint (first, i == 0, x, a.yc - 0.38f * a.h * std::sin (4.0f * pi * t));
        addPoint (second, i == 0, x, a.yc - 0.38f * a.h * std::sin (4.0f * pi * t - phase));
    }
    thinStroke (g, first, juce::Colours::white.withAlpha (0.2f), 1.3f);
    mainStroke (g, second, c, 2.0f);
}

void drawGate (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    const float threshold = value (gate, p, 0);
    // The 0.1 floor keeps closed bars visible at any reduction: 20 dB gives 0.1 + 0.09 = 0.19.
    const float closedGain = 0.1f + 0.9f * std::pow (10.0f, -value (gate, p, 1) / 20.0f);
    // Maps -80 to 0 dB from the bottom to the top of the plot, so -40 dB lies on the middle line.
    const float ty = a.yb - (threshold + 80.0f) / 80.0f * a.h;
    faintLine (g, a.x0, ty, a.x0 + a.w, ty, 0.25f);
    for (int i = 0; i < 46; ++i)
    {
        const float t = (float) i / 45.0f, x = a.x0 + 4.0f + t * (a.w - 8.0f);
        // A made-up signal: a constant quiet level with one sine-shaped swell between 30 and 70 %
        // of the width.
        const float level = (t > 0.3f && t < 0.7f) ? 0.85f * std::sin (pi * (t - 0.3f) / 0.4f) : 0.12f;
        const bool open = level > 0.2f;
        const float bar = std::max (a.h * level * 0.9f * (open ? 1.0f : closedGain), 1.5f);
        g.setColour (open ? c : c.withAlpha (0.35f));
        g.fillRoundedRectangle (x, a.yc - bar * 0.5f, 3.0f, bar, 1.5f);
    }
}

void drawDeEsser (juce::Graphics& g, const Plot& a, const Values& p, juce::Colour c)
{
    const float frequency = value (deesser, p, 1), reduction = value (deesser, p, 2);
    // The inverse of the frequency axis in drawEq: about 6325 Hz gives 0.83.
    const float position = std::log (frequency / 20.0f) / std::log (1000.0f);
    const float dip = reduction / 18.0f * 0.22f;
    juce::Path curve;
    for (int i = 0; i < 90; ++i)
    {
        const float t = (float) i / 89.0f, d = t - position;
        // A sloping, slightly rippled line with a peak just above the chosen frequency. The dip is
        // subtracted at that frequency and grows with the reduction, to 0.22 at 18; at 0 the peak
        // stays whole.
        const float v = 0.08f * std::sin (17.0f * t) + 0.78f - 0.35f * t
                        + 0.2f * std::exp (-(d - 0.02f) * (d - 0.02f) / 0.004f)
                        - dip * std::exp (-(d / 0.09f) * (d / 0.09f));
        addPoint (curve, i == 0, a.x0 + a.w * t, a.yb - 0.95f * a.h * v);
    }
    mainStroke (g, curve, c, 2.0f);
    faintLine (g, a.x0 + a.w * position, a.y0, a.x0 + a.w * position, a.yb, 0.15f);
}

int textWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The range 0, -1 covers all glyphs and true counts white space as well. Rounding up keeps a
    // fraction of a pixel from passing as a fit.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

void drawEffectPreview (juce::Graphics& g, juce::Rectangle<float> area, const Effect& fx)
{
    g.setColour (juce::Colour (0xff0e0e13));
    g.fillRoundedRectangle (area, 10.0f);
    // Without a block the card still shows an empty frame.
    if (fx.params == nullptr)
        return;

    Values p {};
    // One copy up front lets every point of the curve use the same numbers. Relaxed loads are
    // enough because each value stands alone and nothing else is read on the strength of it.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = fx.params->params[i].load (std::memory_order_relaxed);
    const juce::Colour c = fx.params->on.load (std::memory_order_relaxed) ? Palette::accent.colour() : Palette::textDim.colour();
    const Plot plot (area);

    switch (fx.type)
    {
        case eq: drawEq (g, plot, p, c); break;
        case compressor: drawCompressor (g, plot, p, c); break;
        case limiter: drawLimiter (g, plot, p, c); break;
        case reverb: drawReverb (g, plot, p, c); break;
        case delay: drawDelay (g, plot, p, c); break;
        case saturation: drawSaturation (g, plot, p, c); break;
        case chorus: drawChorus (g, plot, p, c); break;
        case gate: drawGate (g, plot, p, c); break;
        case deesser: drawDeEsser (g, plot, p, c); break;
        // Types without a picture keep the bare frame.
        default: break;
    }
}

juce::String fitText (const juce::String& text, float fontHeight, int styleFlags, int maxWidth)
{
    const juce::Font font (fontHeight, styleFlags);
    if (textWidth (text, font) <= maxWidth)
        return text;
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    auto s = text;
    // Drops one character at a time but keeps at least one, so in a very narrow space the result,
    // such as "H…", can still be wider than maxWidth.
    while (s.length() >= 2 && textWidth (s + ellipsis, font) > maxWidth)
        s = s.dropLastCharacters (1);
    return s + ellipsis;
}

void drawGripDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto centre = area.getCentre();
    g.setColour (colour);
    // Two columns and three rows of 3 pixel dots, 6 pixels apart, covering 9 by 15 pixels around
    // the centre.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            g.fillEllipse (centre.x - 5.0f + 6.0f * (float) i, centre.y - 7.0f + 6.0f * (float) j, 3.0f, 3.0f);
}

void drawMoreDots (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto centre = area.getCentre();
    g.setColour (colour);
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse (centre.x + 6.0f * (float) i - 1.8f, centre.y - 1.8f, 3.6f, 3.6f);
}

void drawPowerIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    const auto centre = area.getCentre();
    const float r = 0.27f * area.getWidth();
    juce::Path arc;
    // JUCE measures these angles clockwise from the top, so the arc leaves a gap of 1.1 radians
    // there, and the vertical line below is drawn through it.
    arc.addCentredArc (centre.x, centre.y + 0.5f, r, r, 0.0f, 0.55f, 2.0f * pi - 0.55f, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.drawLine (centre.x, centre.y - r - 1.5f, centre.x, centre.y - 0.5f, 1.8f);
}

juce::String dbText (float decibels)
{
    // The sign is chosen before rounding, so 0.0012 reads "+0,0" while an exact zero has no plus.
    // The replacement gives the decimal comma.
    return (decibels > 0.0f ? "+" : "") + juce::String (decibels, 1).replace (".", ",");
}

juce::String levelDbText (float level)
{
    // Level 0 to 1 spans -24 to +12 dB, with 0 dB at two thirds. The very bottom reads as silence
    // instead of -24 dB, while 0.01 already shows "-23,6 dB".
    const float db = level * 36.0f - 24.0f;
    if (level <= 0.004f || db <= -100.0f)
        return "ticho";
    return dbText (db) + " dB";
}

juce::String mixPercentText (float strength)
{
    return juce::String ((int) std::lround (strength * 100.0f)) + " %"; // halves away from zero
}
} // namespace brenvo
