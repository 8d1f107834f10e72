#pragma once

namespace singer2
{
// The Liljencrants-Fant model of the glottal flow's derivative over one period, its shape set by
// the single number Rd (about 0.3 pressed ... 2.7 breathy). Times are in periods; the main
// excitation at te has the value -1 and the flow returns to where it began, so the pulses carry
// no steady component.
struct LfPulse
{
    double tp = 0.4, te = 0.55, ta = 0.02;
    double alpha = 0.0, epsilon = 0.0, e0 = 0.0;
    double returnFloor = 0.0; // exp(-epsilon * (1 - te))

    static LfPulse fromRd (double rd);

    // The derivative at `phase` in [0, 1).
    double at (double phase) const;

    // True while the glottis is open (where aspiration noise rises).
    bool open (double phase) const { return phase < te; }
};
} // namespace singer2
