// The pitch correction's resynthesis: Hann-windowed grains two periods wide, taken from the
// input rings at whole-period steps and laid down at the corrected spacing (pitch-synchronous
// overlap-add). Stretching a grain by the formant ratio moves the formants.

#include "effects/TuneFx.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
float TuneFx::readInput (const std::vector<float>& ring, double position) const noexcept
{
    const double whole = std::floor (position);
    const float frac = (float) (position - whole);
    const auto i0 = (int64_t) whole;
    const float a = ring[(size_t) (i0 & ringMask)];
    const float b = ring[(size_t) ((i0 + 1) & ringMask)];
    return a + (b - a) * frac;
}

void TuneFx::renderGrains (double mark, double period, double ratio, double formantRatio) noexcept
{
    // The source never reaches samples not yet written.
    const double source = std::min ((double) counter - period - 3.0, mark);
    if (analysisPosition > source || analysisPosition < source - 4.0 * period)
        analysisPosition = source;
    else
        while (source >= analysisPosition + period)
            analysisPosition += period;

    const float gain = (float) std::pow (ratio / formantRatio, -0.5);
    const double halfWidth = period / formantRatio;
    const double toTable = 1024.0 / halfWidth;

    const int64_t from = std::max ((int64_t) std::ceil (mark - halfWidth), counter - (int64_t) latencyNow);
    const int64_t to = (int64_t) std::floor (mark + halfWidth);

    for (int64_t i = from; i <= to; ++i)
    {
        const double offset = (double) i - mark;
        const double u = juce::jlimit (0.0, 2048.0, (offset + halfWidth) * toTable);
        const int k = std::min (2047, (int) u);
        const float frac = (float) (u - k);
        const float window = hann[(size_t) k] + (hann[(size_t) k + 1] - hann[(size_t) k]) * frac;

        const double position = offset * formantRatio + analysisPosition;
        const float g = window * gain;
        const auto at = (size_t) (i & ringMask);
        outLeft[at] += readInput (inLeft, position) * g;
        outRight[at] += readInput (inRight, position) * g;
    }
}
} // namespace brenvo
