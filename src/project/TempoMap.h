#pragma once

#include <vector>

namespace brenvo
{
// One entry of the tempo map, in force from the start of its bar up to the next entry's bar.
struct TempoPoint
{
    int bar = 0;          // 0-based
    double bpm = 120.0;   // quarter notes per minute
    int numerator = 4;    // beats per bar
    int denominator = 4;  // note value of one beat, 4 = quarter
};

// The same arithmetic order everywhere, so that every view and the engine agree to the bit.
inline double secondsPerBeat (const TempoPoint& p) noexcept { return 60.0 / p.bpm * 4.0 / p.denominator; }
inline double secondsPerBar (const TempoPoint& p) noexcept { return 60.0 / p.bpm * 4.0 / p.denominator * p.numerator; }

std::vector<TempoPoint> defaultTempoMap();

// The most points a map holds: far more tempo changes than a song has, few enough that every
// query, which walks the map, stays quick. A file holding more keeps its first ones by bar.
constexpr int maxTempoPoints = 1000;

// Real-time safe: no allocation, no locks. The map is sorted by bar and starts at bar 0.
double secondsAtBar (const std::vector<TempoPoint>& map, int bar) noexcept;
int barAtTime (const std::vector<TempoPoint>& map, double seconds) noexcept;
const TempoPoint& tempoPointAt (const std::vector<TempoPoint>& map, int bar) noexcept;  // map must not be empty
const TempoPoint& tempoPointAtTime (const std::vector<TempoPoint>& map, double seconds) noexcept;

// Message thread only (may allocate); hold the project lock when changing the project's map.
// False (nothing changed) when the point's bar has none and the map holds maxTempoPoints.
bool setTempoPoint (std::vector<TempoPoint>& map, const TempoPoint& point);
void sortTempoMap (std::vector<TempoPoint>& map);
} // namespace brenvo
