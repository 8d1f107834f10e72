#pragma once

// Measuring sung audio with aubio: its pitch frames of a file, medians over a span, and per
// sung note of a fixture how far a render moved the pitch.

#include "support/Signals.h"
#include "support/Tools.h"
#include "tune/notes/EditNote.h"
#include "tune/notes/SungFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace brenvo::notes::measure
{
struct Frame
{
    double time, midi;
};

inline juce::File tempWav (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto file = juce::File::createTempFile (".wav");
    EXPECT_TRUE (brenvo::test::writeWav (file, audio, rate));
    return file;
}

inline juce::AudioBuffer<float> bufferOf (const std::vector<float>& x)
{
    juce::AudioBuffer<float> b (1, (int) x.size());
    b.copyFrom (0, 0, x.data(), (int) x.size());
    return b;
}

inline std::vector<Frame> aubioPitch (const juce::File& wav)
{
    std::vector<Frame> frames;
    const auto r = brenvo::test::runTool ({ "aubiopitch", "-i", wav.getFullPathName(), "-p", "yin", "-u", "midi", "-B", "2048", "-H", "256" });
    for (const auto& line : juce::StringArray::fromLines (r.output))
    {
        const auto parts = juce::StringArray::fromTokens (line, " \t", "");
        if (parts.size() == 2)
            frames.push_back ({ parts[0].getDoubleValue(), parts[1].getDoubleValue() });
    }
    return frames;
}

// aubio's median pitch over [from, to) seconds, voiced frames only; NaN when none.
inline double medianOver (const std::vector<Frame>& frames, double from, double to)
{
    std::vector<float> v;
    for (const auto& f : frames)
        if (f.time >= from && f.time < to && f.midi > 1.0)
            v.push_back ((float) f.midi);
    return v.empty() ? NAN : (double) median (v);
}

// aubio's mean over the whole cycles of a `rate` Hz vibrato that fit in [from, to), centred
// there (one cycle at least): the vibrato's centre, which a median over part of a cycle misses.
inline double centreOver (const std::vector<Frame>& frames, double from, double to, double rate)
{
    const double span = std::max (1.0, std::floor ((to - from) * rate)) / rate, middle = 0.5 * (from + to);
    double sum = 0.0;
    int count = 0;
    for (const auto& f : frames)
        if (std::abs (f.time - middle) < 0.5 * span && f.midi > 1.0)
        {
            sum += f.midi;
            ++count;
        }
    return count == 0 ? NAN : sum / count;
}

// Per sung note, aubio's median over its middle half in `a` and `b`, in cents b - a - offset.
inline std::vector<double> noteErrors (const fixture::Sung& sung, const std::vector<Frame>& a, const std::vector<Frame>& b, double offsetCents)
{
    std::vector<double> errors;
    for (const auto& n : sung.notes)
    {
        const double quarter = 0.25 * (n.end - n.start);
        const double ma = medianOver (a, n.start + quarter, n.end - quarter), mb = medianOver (b, n.start + quarter, n.end - quarter);
        if (! std::isnan (ma) && ! std::isnan (mb))
            errors.push_back (std::abs ((mb - ma) * 100.0 - offsetCents));
    }
    return errors;
}

inline double medianOf (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? NAN : v[v.size() / 2];
}

inline double maxOf (const std::vector<double>& v) { return v.empty() ? NAN : *std::max_element (v.begin(), v.end()); }
} // namespace brenvo::notes::measure
