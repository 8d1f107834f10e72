/*
 * Computes where the controls of the master column go, and turns mouse positions, levels and
 * loudness into values, points and texts. layout() stacks rows down from the top and up from the
 * bottom in content coordinates, gives the space between to the fader, meters and spectrum, then
 * shifts the result by the clamped scroll. The other helpers take such rectangles or plain numbers
 * and depend only on their arguments. step() alone changes something passed in: it carries the
 * Readings from one timer step to the next and tells whether to repaint.
 */
#include "panels/MasterLayout.h"

#include "panels/MixerMeters.h"

#include <algorithm>
#include <cmath>

namespace brenvo::master
{
namespace
{
// faderGap equals the 8 px that faderHitArea() adds above and below, so the grown press area ends
// where the neighbouring rows begin. Change the two together.
constexpr float margin = 16.0f, rowGap = 2.0f, faderGap = 8.0f, minFaderHeight = 64.0f;
} // namespace

Layout layout (float w, float h, int mode, bool masteringOpen, bool loudnessOpen, float scroll, float statusHeight)
{
    Layout L;
    const float iw = std::max (w - 2.0f * margin, 0.0f), ih = std::max (h - 2.0f * margin, 0.0f);
    L.innerWidth = iw;
    L.innerHeight = ih;
    const float viewHeight = std::max (h - std::max (statusHeight, 0.0f), 0.0f);
    L.view = { 0.0f, 0.0f, std::max (w, 0.0f), viewHeight };
    L.status = { 0.0f, viewHeight, std::max (w, 0.0f), std::max (h, 0.0f) - viewHeight };

    // The column from the top, in content coordinates: y = 0 is the panel's top before scrolling.
    const float lw = std::min (iw, 62.0f);
    // The 70 px kept free are the limiter button's 62 plus a gap of 8.
    L.title = { margin, margin, std::max (iw - 70.0f, 0.0f), 26.0f };
    L.limiterButton = { margin + iw - lw, margin, lw, 24.0f };
    L.masteringHeader = { margin, margin + 26.0f, iw, 20.0f };
    float y = L.masteringHeader.getBottom();
    if (masteringOpen)
    {
        // A/B takes 32 % at the right and the reference button the rest less 4 px: for iw = 200
        // that is 64 and 132.
        const float aw = 0.32f * iw;
        L.masteringButton = { margin, y, iw, 24.0f };
        y += 24.0f + rowGap;
        L.abButton = { margin + iw - aw, y, aw, 24.0f };
        L.referenceButton = { margin, y, std::max (iw - aw - 4.0f, 0.0f), 24.0f };
        y += 24.0f + rowGap;
        L.widthSlider = { margin, y, iw, 20.0f };
        y += 20.0f + rowGap;
    }
    y += faderGap; // room for the fader's handle and the scale's top text

    // The bottom block: loudness rows and the peak, then the input row in mode 1.
    const float input = mode == 1 ? 34.0f : 0.0f;
    const float loudness = loudnessOpen ? 104.0f : 40.0f;
    // A tall panel stretches the column to the view; a short one keeps this minimum and scrolls.
    // In mode 0 with both sections closed, y is 70 here and the minimum is 70 + 64 + 8 + 40 + 0 +
    // 16 = 198.
    L.contentHeight = std::max (viewHeight, y + minFaderHeight + faderGap + loudness + input + margin);
    const float bottom = L.contentHeight - margin;
    if (mode == 1)
        L.inputRow = { margin, bottom - input, iw, input };
    const float loudnessTop = bottom - input - loudness;
    L.loudnessHeader = { margin, loudnessTop, iw, 20.0f };
    if (loudnessOpen)
    {
        L.shortTermRow = { margin, loudnessTop + 24.0f, iw, 20.0f };
        L.integratedRow = { margin, loudnessTop + 44.0f, iw, 20.0f };
        L.volumeRow = { margin, loudnessTop + 64.0f, iw, 20.0f };
    }
    // The peak is the block's last row in both states: 20 px below loudnessTop when closed,
    // directly under the header, and 84 px below when open.
    L.peakRow = { margin, loudnessTop + loudness - 20.0f, iw, 20.0f };

    const float rest = loudnessTop - y;
    // contentHeight guarantees rest >= 72, so the fader keeps its 64 px without a spectrum. Above
    // 150 the spectrum takes 40 and still leaves the fader more than 102.
    const float sh = rest > 150.0f ? 40.0f : 0.0f;
    L.spectrum = { margin, loudnessTop - sh, iw, sh };
    const float fh = std::max (rest - sh - faderGap, 0.0f);
    L.meters = { 20.0f, y, 30.0f, fh };
    L.fader = { margin + iw - 30.0f, y, 14.0f, fh };

    // Scrolled into the panel.
    L.scroll = juce::jlimit (0.0f, L.maxScroll(), std::isfinite (scroll) ? scroll : 0.0f);
    // view and status are left out because they stay fixed while the column moves under them. A
    // scroll that is not finite has become 0 by now, as NaN would pass through jlimit into every
    // rectangle.
    for (auto* r : { &L.title, &L.limiterButton, &L.masteringHeader, &L.masteringButton, &L.referenceButton, &L.abButton,
                     &L.widthSlider, &L.inputRow, &L.loudnessHeader, &L.shortTermRow, &L.integratedRow, &L.volumeRow,
                     &L.peakRow, &L.spectrum, &L.meters, &L.fader })
        if (! r->isEmpty())
            *r = r->translated (0.0f, -L.scroll);
    return L;
}

juce::Rectangle<float> Layout::scrollThumb() const
{
    if (maxScroll() <= 0.0f || view.getHeight() <= 0.0f)
        return {};
    // contentHeight exceeds the view's height here, so it is not 0. With a view of 200, content of
    // 400 and scroll at its maximum of 200, k is 0.5 and the thumb spans 100 to 200, ending at the
    // view's bottom.
    const float k = view.getHeight() / contentHeight;
    return { view.getRight() - 8.0f, view.getY() + scroll * k, 3.0f, view.getHeight() * k };
}

juce::Rectangle<float> Layout::meterArea() const
{
    if (meters.getHeight() <= 0.0f)
        return {};
    // Matches scaleMarkBounds(): a text ends 6 + 30 px right of the meters and reaches 7 px, half
    // its height, past its level.
    return { meters.getX(), meters.getY() - 7.0f, meters.getWidth() + 36.0f, meters.getHeight() + 14.0f };
}

float statusHeightFor (const juce::String& statusText, float panelHeight)
{
    return statusText.isEmpty() ? 0.0f : std::min (std::max (panelHeight, 0.0f), 36.0f);
}

juce::Rectangle<float> faderHitArea (juce::Rectangle<float> fader)
{
    // The negated comparisons turn away NaN as well as zero and negative sizes.
    if (! (fader.getHeight() > 0.0f) || ! (fader.getWidth() > 0.0f))
        return {};
    return fader.expanded (9.0f, 8.0f);
}

std::optional<float> volumeFromY (juce::Rectangle<float> fader, float y)
{
    if (! (fader.getHeight() > 0.0f))
        return std::nullopt;
    // For a bar at y = 100 with height 200, a mouse y of 140 gives (300 - 140) / 200 = 0.8.
    // Clamping lets a drag run past either end.
    return juce::jlimit (0.0f, 1.0f, (fader.getHeight() + fader.getY() - y) / fader.getHeight());
}

std::optional<float> widthFromX (juce::Rectangle<float> slider, float x)
{
    if (! (slider.getWidth() > 0.0f))
        return std::nullopt;
    const float w = juce::jlimit (0.0f, 2.0f, (x - slider.getX()) / slider.getWidth() * 2.0f);
    // On a slider 200 px wide, offset 98 gives 0.98 and snaps to 1, while offset 95 stays 0.95.
    return std::abs (w - 1.0f) < 0.04f ? 1.0f : w;
}

// Full volume gives (1 / 0.8)² = 1.5625, about +3.9 dB; 0.4 gives 0.25.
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
    // A small negative value such as -0.04 rounds to "-0.0". The sign test below reads the rounded
    // text too, so 0.04 gives "0.0" without a plus.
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
    // Both ends of the range count as inside.
    return integrated > -99.0f && integrated >= -15.5f && integrated <= -12.5f;
}

std::array<juce::Point<float>, numBands> spectrumPoints (juce::Rectangle<float> area, const float* levels, float k)
{
    std::array<juce::Point<float>, numBands> points;
    // Points sit in the middle of equal columns: an area 160 px wide has them 5, 15, … 155 px from
    // its left. levels must hold numBands values.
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
    // Guards the division and the empty curve. With 0.2 in each mix band and 0.1 in each reference
    // band, s / t is 0.64 / 0.16 and the scale is 2.
    if (! (s > 1e-12 && t > 1e-12))
        return std::nullopt;
    return (float) std::sqrt (s / t);
}

juce::Rectangle<float> scaleMarkBounds (juce::Rectangle<float> meters, int decibels)
{
    const float f = brenvo::meterFraction (std::pow (10.0f, (float) decibels / 20.0f));
    return { meters.getRight() + 6.0f, meters.getBottom() - f * meters.getHeight() - 7.0f, 30.0f, 14.0f };
}

std::vector<int> shownScaleMarks (juce::Rectangle<float> meters)
{
    std::vector<int> shown;
    float lastBottom = -1.0e9f;
    for (int mark : scaleMarks)
    {
        const auto r = scaleMarkBounds (meters, mark);
        // Compares with the last mark kept, not the last one tried, so a skipped mark blocks
        // nothing. With tops at 0, 6, 13, 26 and 51 and 14 px texts, the first, fourth and fifth
        // stay.
        if (r.getY() >= lastBottom)
        {
            shown.push_back (mark);
            lastBottom = r.getBottom();
        }
    }
    return shown;
}

bool step (Readings& shown, const EngineValues& now)
{
    bool changed = false;
    // Must run before the new levels are applied: they then start from cleared meters, and the
    // hold restarts at this step's peak.
    if (now.clears != shown.clearsSeen)
    {
        shown.clearsSeen = now.clears;
        shown.left.clear();
        shown.right.clear();
        shown.peakHold = 0.0f;
        changed = true;
    }

    // The hold only rises here; a clear above or a press on the peak row lowers it.
    const float hold = std::max ({ shown.peakHold, now.left, now.right });
    changed = changed || hold > shown.peakHold;
    shown.peakHold = hold;

    // Each reading is compared with what was last drawn of it, so a slow fall is drawn to its end.
    changed = shown.left.step (now.left) || changed;
    // The call stands left of ||, so it runs even when changed is already true; swapped, the meter
    // would miss steps.
    changed = shown.right.step (now.right) || changed;
    changed = shown.input.step (now.input) || changed;

    for (size_t b = 0; b < shown.bands.size(); ++b)
    {
        shown.bands[b] = now.bands[b];
        changed = brenvo::redrawDue (now.bands[b], shown.drawnBands[b], 0.004f) || changed;
    }

    // drawn moves only when a change is reported, so slow drift adds up: from -14.00, a reading of
    // -14.03 is ignored and -14.06 redraws.
    const auto loudnessMoved = [] (float value, float& drawn) {
        if (! (std::abs (value - drawn) > 0.05f))
            return false;
        drawn = value;
        return true;
    };
    shown.shortTerm = now.shortTerm;
    shown.integrated = now.integrated;
    changed = loudnessMoved (now.shortTerm, shown.drawnShortTerm) || changed;
    changed = loudnessMoved (now.integrated, shown.drawnIntegrated) || changed;
    return changed;
}

std::array<bool, 2> sectionsFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.length() < 2)
        return { true, true };
    // Only '0' closes a section; another character in its place leaves it open.
    return { t[0] != '0', t[1] != '0' };
}

juce::String sectionsText (std::array<bool, 2> open)
{
    return juce::String (open[0] ? "1" : "0") + (open[1] ? "1" : "0");
}
} // namespace brenvo::master
