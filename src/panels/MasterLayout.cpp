#include "panels/MasterLayout.h"

#include "panels/MixerMeters.h"

#include <algorithm>
#include <cmath>

namespace brenvo::master
{
Layout layout (float w, float h, int mode, bool masteringOpen, bool loudnessOpen)
{
    Layout L;
    const float iw = std::max (w - 32.0f, 0.0f), ih = std::max (h - 32.0f, 0.0f);
    L.innerWidth = iw;
    L.innerHeight = ih;

    const float lw = std::min (iw, 62.0f);
    L.limiterButton = { 16.0f + iw - lw, 16.0f, lw, std::min (24.0f, ih) };

    const float t = std::min (ih, 26.0f);
    const float g = std::min (ih - t, 20.0f);
    L.masteringHeader = { 16.0f, 16.0f + t, iw, g };
    float y = 16.0f + t + g;
    float rest = ih - t - g;

    if (masteringOpen)
    {
        const float a = std::min (rest, 26.0f);
        L.masteringButton = { 16.0f, y, iw, std::max (a - 2.0f, 0.0f) };
        const float b = std::min (rest - a, 26.0f);
        const float r = std::max (b - 2.0f, 0.0f), aw = 0.32f * iw, y2 = y + a;
        L.abButton = { 16.0f + iw - aw, y2, aw, r };
        L.referenceButton = { 16.0f, y2, std::max (iw - aw - 4.0f, 0.0f), r };
        rest -= a + b;
        const float c = std::min (rest, 22.0f);
        L.widthSlider = { 16.0f, y2 + b, iw, std::max (c - 2.0f, 0.0f) };
        rest -= c;
        y = y2 + b + c;
    }

    const float s = std::min (rest, 6.0f);
    rest -= s;
    y += s;

    if (mode == 1)
    {
        const float i = std::min (rest, 34.0f);
        L.inputRow = { 16.0f, y + rest - i, iw, i };
        rest -= i;
    }

    const float sb = std::min (rest, loudnessOpen ? 104.0f : 40.0f);
    const float hh = std::min (sb, 20.0f);
    L.loudnessHeader = { 16.0f, y + rest - sb, iw, hh };
    const float u = std::min (sb - hh, 20.0f);
    L.peakRow = { 16.0f, y + rest - u, iw, u };
    rest -= sb;

    const float sh = rest > 150.0f ? std::min (rest, 40.0f) : 0.0f;
    L.spectrum = { 16.0f, y + rest - sh, iw, sh };

    const float fh = std::max (rest - sh - std::min (rest - sh, 8.0f), 0.0f);
    L.meters = { 20.0f, y, 30.0f, fh };
    L.fader = { 16.0f + iw - 30.0f, y, 14.0f, fh };
    return L;
}

juce::Rectangle<float> faderHitArea (juce::Rectangle<float> fader)
{
    if (! (fader.getHeight() > 0.0f) || ! (fader.getWidth() > 0.0f))
        return {};
    return fader.expanded (14.0f, 10.0f);
}

std::optional<float> volumeFromY (juce::Rectangle<float> fader, float y)
{
    if (! (fader.getHeight() > 0.0f))
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, (fader.getHeight() + fader.getY() - y) / fader.getHeight());
}

std::optional<float> widthFromX (juce::Rectangle<float> slider, float x)
{
    if (! (slider.getWidth() > 0.0f))
        return std::nullopt;
    const float w = juce::jlimit (0.0f, 2.0f, (x - slider.getX()) / slider.getWidth() * 2.0f);
    return std::abs (w - 1.0f) < 0.04f ? 1.0f : w;
}

float masterGain (float volume) { return (volume / 0.8f) * (volume / 0.8f); }

juce::String lufsText (float lufs)
{
    if (! (lufs > -99.0f))
        return "-";
    return juce::String (lufs, 1) + " LUFS";
}

juce::String signedDbText (float decibels)
{
    auto text = juce::String (decibels, 1);
    if (text == "-0.0")
        text = "0.0";
    return (decibels > 0.0f && text != "0.0" ? "+" : "") + text + " dB";
}

juce::String widthText (float width)
{
    return juce::String::fromUTF8 ("Stereo šířka ") + juce::String ((int) std::lround (width * 100.0f)) + " %";
}

bool loudnessInTarget (float integrated)
{
    return integrated > -99.0f && integrated >= -15.5f && integrated <= -12.5f;
}

std::array<juce::Point<float>, numBands> spectrumPoints (juce::Rectangle<float> area, const float* levels, float k)
{
    std::array<juce::Point<float>, numBands> points;
    const float step = area.getWidth() / (float) numBands;
    for (int i = 0; i < numBands; ++i)
        points[(size_t) i] = { area.getX() + ((float) i + 0.5f) * step,
                               area.getBottom() - area.getHeight() * brenvo::meterFraction (k * levels[i]) };
    return points;
}

std::optional<float> referenceScale (const float* mix, const float* reference)
{
    double s = 0.0, t = 0.0;
    for (int i = 0; i < numBands; ++i)
    {
        s += (double) mix[i] * mix[i];
        t += (double) reference[i] * reference[i];
    }
    if (! (s > 1e-12 && t > 1e-12))
        return std::nullopt;
    return (float) std::sqrt (s / t);
}

juce::Rectangle<float> scaleMarkBounds (juce::Rectangle<float> meters, int decibels)
{
    const float f = brenvo::meterFraction (std::pow (10.0f, (float) decibels / 20.0f));
    return { meters.getRight() + 6.0f, meters.getBottom() - f * meters.getHeight() - 7.0f, 30.0f, 14.0f };
}

bool step (Readings& shown, const EngineValues& now)
{
    bool changed = false;
    const float hold = std::max ({ shown.peakHold, now.left, now.right });
    changed = changed || hold > shown.peakHold;
    shown.peakHold = hold;

    const float left = std::max (shown.left * 0.86f, now.left);
    const float right = std::max (shown.right * 0.86f, now.right);
    const float input = std::max (shown.input * 0.85f, now.input);

    for (size_t b = 0; b < shown.bands.size(); ++b)
    {
        changed = changed || std::abs (now.bands[b] - shown.bands[b]) > 0.004f;
        shown.bands[b] = now.bands[b];
    }
    changed = changed || std::abs (now.shortTerm - shown.shortTerm) > 0.05f
           || std::abs (now.integrated - shown.integrated) > 0.05f;
    shown.shortTerm = now.shortTerm;
    shown.integrated = now.integrated;

    changed = changed || std::abs (left - shown.left) > 0.003f || std::abs (right - shown.right) > 0.003f
           || std::abs (input - shown.input) > 0.003f;
    shown.left = left < 0.002f ? 0.0f : left;
    shown.right = right < 0.002f ? 0.0f : right;
    shown.input = input < 0.002f ? 0.0f : input;
    return changed;
}

std::array<bool, 2> sectionsFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.length() < 2)
        return { true, true };
    return { t[0] != '0', t[1] != '0' };
}

juce::String sectionsText (std::array<bool, 2> open)
{
    return juce::String (open[0] ? "1" : "0") + (open[1] ? "1" : "0");
}
} // namespace brenvo::master
