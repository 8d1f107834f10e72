#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace singer2
{
// xoshiro256** seeded through splitmix64: the same numbers on every machine and compiler, which
// the standard library's distributions do not promise.
class Random
{
public:
    explicit Random (std::uint64_t seed)
    {
        for (auto& word : state)
        {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotate (state[1] * 5, 7) * 9;
        const std::uint64_t t = state[1] << 17;
        state[2] ^= state[0];
        state[3] ^= state[1];
        state[1] ^= state[2];
        state[0] ^= state[3];
        state[2] ^= t;
        state[3] = rotate (state[3], 45);
        return result;
    }

    // [0, 1)
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    double range (double low, double high) { return low + (high - low) * uniform(); }
    // [low, high], both included
    int integer (int low, int high) { return low + (int) (uniform() * (double) (high - low + 1)); }
    bool chance (double p) { return uniform() < p; }

    double normal()
    {
        if (haveSpare)
        {
            haveSpare = false;
            return spare;
        }
        double u = 0.0, v = 0.0, s = 0.0;
        do
        {
            u = 2.0 * uniform() - 1.0;
            v = 2.0 * uniform() - 1.0;
            s = u * u + v * v;
        } while (s >= 1.0 || s == 0.0);
        const double f = std::sqrt (-2.0 * std::log (s) / s);
        spare = v * f;
        haveSpare = true;
        return u * f;
    }

    // Uniform in [-1, 1): the cheap white noise of the noise sources.
    float noise() { return (float) ((double) (next() >> 40) * (2.0 / 16777216.0) - 1.0); }

private:
    static std::uint64_t rotate (std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t state[4] {};
    double spare = 0.0;
    bool haveSpare = false;
};

// One seed from several numbers, so that a take, its condition and its noise each draw from a
// stream of their own and changing one leaves the others as they were.
inline std::uint64_t mixSeed (std::uint64_t a, std::uint64_t b, std::uint64_t c = 0)
{
    std::uint64_t h = 0x243f6a8885a308d3ull;
    for (std::uint64_t v : { a, b, c })
    {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
    }
    return h ^ (h >> 29);
}
} // namespace singer2
