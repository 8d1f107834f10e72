#pragma once

#include <array>
#include <cstdint>

// ITU-R BS.1770 loudness of a stereo signal: K-weighting, 400 ms gating blocks every 100 ms,
// absolute gate at -70 LUFS and relative gate at -10 LU on a 0.1 LU histogram.
// A plain value object used by one thread at a time; it never allocates.
class LoudnessMeter
{
public:
    static constexpr float noReading = -100.0f;

    LoudnessMeter() = default;

    void prepare (double sampleRate);
    void reset();
    void process (const float* left, const float* right, int count);

    double meanOfLast (int n) const;
    void integrate();

    double rate = 48000.0;
    int subBlockLength = 4800;

    float momentary = noReading;
    float shortTerm = noReading;
    float integrated = noReading;

private:
    struct Coeffs
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    static constexpr int ringSize = 30;
    static constexpr int bins = 900;

    Coeffs shelf;
    Coeffs highPass { 1.0, -2.0, 1.0, 0.0, 0.0 };
    // Per channel the last two inputs, shelf outputs and high-pass outputs: { x1, x2, y1, y2, o1, o2 }.
    double history[2][6] {};
    double subBlockSum = 0.0;
    int subBlockCount = 0;

    std::array<double, ringSize> ring {};
    int ringIndex = 0;
    int ringFilled = 0;

    std::array<std::int64_t, bins> binCounts {};
    std::array<double, bins> binEnergy {};

    void completeSubBlock();
};
