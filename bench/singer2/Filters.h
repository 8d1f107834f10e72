#pragma once

#include <cmath>

namespace singer2
{
constexpr double twoPi = 6.28318530717958647692;

// A second-order section in direct form I (its state survives coefficient changes calmly),
// set up by the audio-EQ cookbook's formulas.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double process (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    void lowPass (double freq, double q, double rate) { design (freq, q, rate, 0); }
    void highPass (double freq, double q, double rate) { design (freq, q, rate, 1); }
    // 0 dB at the centre
    void bandPass (double freq, double q, double rate) { design (freq, q, rate, 2); }

private:
    void design (double freq, double q, double rate, int type)
    {
        const double w = twoPi * std::fmin (freq, 0.45 * rate) / rate;
        const double cw = std::cos (w), alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        if (type == 0)
        {
            b0 = b2 = (1.0 - cw) / 2.0 / a0;
            b1 = (1.0 - cw) / a0;
        }
        else if (type == 1)
        {
            b0 = b2 = (1.0 + cw) / 2.0 / a0;
            b1 = -(1.0 + cw) / a0;
        }
        else
        {
            b0 = alpha / a0;
            b1 = 0.0;
            b2 = -alpha / a0;
        }
        a1 = -2.0 * cw / a0;
        a2 = (1.0 - alpha) / a0;
    }
};

// A formant of the vocal tract: a two-pole resonance with unity gain at 0 Hz, so that a chain
// of them shapes the spectrum as a tube does without the level jumping as they move.
struct Resonator
{
    double a = 1, b = 0, c = 0;
    double y1 = 0, y2 = 0;

    void set (double freq, double width, double rate)
    {
        const double r = std::exp (-M_PI * width / rate);
        c = -r * r;
        b = 2.0 * r * std::cos (twoPi * freq / rate);
        a = 1.0 - b - c;
    }

    double process (double x)
    {
        const double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The inverse of a Resonator: the notch a nasal's side branch cuts into the spectrum.
struct AntiResonator
{
    double a = 1, b = 0, c = 0;
    double x1 = 0, x2 = 0;

    void set (double freq, double width, double rate)
    {
        Resonator r;
        r.set (freq, width, rate);
        a = 1.0 / r.a;
        b = -r.b / r.a;
        c = -r.c / r.a;
    }

    double process (double x)
    {
        const double y = a * x + b * x1 + c * x2;
        x2 = x1;
        x1 = x;
        return y;
    }
};
} // namespace singer2
