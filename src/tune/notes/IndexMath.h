#pragma once

#include <cmath>

namespace brenvo::notes
{
// A time turned into a frame or sample index: clamped while still a double, so a huge or
// non-number time can never overflow the integer (a non-number gives lo).
inline int clampedIndex (double x, int lo, int hi)
{
    if (! (x > lo))
        return lo;
    if (! (x < hi))
        return hi;
    return (int) x;
}
} // namespace brenvo::notes
