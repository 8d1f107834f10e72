#include "project/Project.h"

#include <algorithm>

namespace brenvo
{
namespace
{
constexpr juce::uint32 palette[numTrackColours] = { 0xffa05cf2, 0xffcf6fe0, 0xff7d7af7,
                                                     0xff98a0c0, 0xffbda2ff, 0xffe070b0 };

// Clip edges closer than this to the range's edges leave no sliver behind.
constexpr double minimumPiece = 0.01;
} // namespace

juce::uint32 trackColour (int index)
{
    // A negative index would read before the palette.
    return palette[((index % numTrackColours) + numTrackColours) % numTrackColours];
}

juce::String masterPresetName (int preset)
{
    static const char* const names[] = { "Vypnuto", "Spotify (vyvážený)", "Hlasitě (rap, klub)",
                                         "Jemně (bez komprese)" };
    if (preset < 0)
        return juce::String::fromUTF8 (names[0]);
    return juce::String::fromUTF8 (names[std::min (preset, 3)]);
}

void Project::reset()
{
    const ScopedLock sl (lock);

    tracks.clear();
    tracks.push_back (createTrack (1));
    masterVolume.exchange (0.8f);
    masterLimiter.exchange (true);
    stereoWidth.exchange (1.0f);
    masterPreset = 0;
    masterChain.clear();
    tempoMap = defaultTempoMap();
    markers.clear();
    loopStart = 0.0;
    loopEnd = 0.0;
    loopOn = false;
}

Track Project::createTrack (int n)
{
    Track t;
    t.uid = ++nextId;
    t.name = "Stopa " + juce::String (n);
    t.colour = trackColour (n - 1);
    t.volume = 0.8f;
    t.height = 76.0f;
    return t;
}

void Project::clearRange (Track& track, double from, double to, int keepClipId)
{
    // A reversed range would turn one clip into two overlapping copies.
    if (from > to)
        return;

    std::vector<Clip> kept;
    kept.reserve (track.clips.size() + 1);

    for (const auto& c : track.clips)
    {
        const double end = c.start + c.length;

        if (c.id == keepClipId || from >= end || to <= c.start)
        {
            kept.push_back (c);
            continue;
        }

        // A reversed clip plays its content backwards from its right edge, so its offsets
        // move the other way.
        if (from - minimumPiece > c.start)
        {
            Clip left (c);
            left.length = from - c.start;
            if (c.reversed)
                left.offset = c.offset + (end - from);
            kept.push_back (std::move (left));
        }

        if (to + minimumPiece < end)
        {
            Clip right (c);
            right.id = ++nextId;
            right.start = to;
            right.length = end - to;
            if (! c.reversed)
                right.offset = c.offset + (to - c.start);
            kept.push_back (std::move (right));
        }
    }

    track.clips = std::move (kept);
}

double Project::getLength() const
{
    double length = 0.0;
    for (const auto& t : tracks)
        for (const auto& c : t.clips)
            length = std::max (length, c.start + c.length);
    return length;
}
} // namespace brenvo
