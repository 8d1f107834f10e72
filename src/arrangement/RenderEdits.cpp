/*
 * Collects rendered audio in memory and puts the result into the project. Blocks go through
 * appendFrozenBlock, and frozenLength then tells how much of the tail is worth keeping. Once there
 * is a Source for the new audio, freezeTrackEdit adds a track that plays it, while retimeClipEdit
 * swaps it into an existing clip.
 */
#include "arrangement/RenderEdits.h"

#include "platform/Memory.h"
#include "platform/UserFolders.h"
#include "project/Source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace brenvo
{
juce::File frozenTracksFolder()
{
    return platform::appDocumentsFolder().getChildFile ("Zmrazene stopy");
}

juce::File editedAudioFolder()
{
    return platform::appDocumentsFolder().getChildFile ("Upravene zvuky");
}

void appendFrozenBlock (FrozenAudio& audio, const float* left, const float* right, int count, double done)
{
    if (count <= 0)
        return;
    auto& buffer = audio.buffer;
    const auto needed = (juce::int64) audio.length + count;
    if (needed > buffer.getNumSamples())
    {
        // Doubling keeps reallocations few when the total is unknown. A first block of 512 samples
        // with done 0.25 reserves 512 / 0.25 + 1 = 2049 at once. The sums are 64-bit because
        // doubling could overflow an int.
        auto room = std::max (needed, 2 * (juce::int64) buffer.getNumSamples());
        if (audio.length == 0 && done > 0.0 && done <= 1.0)
            room = std::max (room, (juce::int64) std::ceil ((double) count / done) + 1);
        // Keeps the samples already appended but leaves the new room uncleared, so nothing past
        // audio.length may be read.
        buffer.setSize (2, (int) std::min<juce::int64> (room, std::numeric_limits<int>::max()), true, false, false);
        // Channels lie one after the other in one block: fresh memory faults in far fewer pages.
        platform::preferHugePages (buffer.getWritePointer (0), 2 * (size_t) buffer.getNumSamples() * sizeof (float));
    }
    std::copy_n (left, count, buffer.getWritePointer (0, audio.length));
    std::copy_n (right, count, buffer.getWritePointer (1, audio.length));
    audio.length += count;
}

int frozenLength (const FrozenAudio& audio, double rate)
{
    const int total = audio.length;
    const float* left = audio.buffer.getReadPointer (0);
    const float* right = audio.buffer.getReadPointer (1);
    int last = 0;
    for (int i = total - 1; i >= 1; --i)
    {
        if (std::abs (left[i]) >= 0.00001f || std::abs (right[i]) >= 0.00001f)
        {
            last = i;
            break;
        }
    }
    // With last 1000 at 48000 Hz this keeps 1000 + 4800 + 1 = 5801 samples. A silent render leaves
    // last at 0 and still keeps that tail.
    const juce::int64 kept = (juce::int64) last + (juce::int64) rate / 10 + 1;
    return (int) std::min<juce::int64> (total, kept);
}

int freezeTrackEdit (Project& project, int frozenIndex, std::shared_ptr<Source> source)
{
    auto& tracks = project.tracks;
    auto copy = project.createTrack ((int) tracks.size() + 1);
    const auto& frozen = tracks[(size_t) frozenIndex];
    copy.name = frozen.name + " (zmrazeno)";
    copy.colour = frozen.colour;
    copy.volume = frozen.volume;
    copy.pan = frozen.pan;
    copy.autoVolume = frozen.autoVolume;
    for (const auto& lane : frozen.autoLanes)
        if (lane.target == 1)
            copy.autoLanes.push_back (lane);

    Clip clip;
    clip.id = ++project.nextId;
    clip.start = 0.0;
    clip.offset = 0.0;
    // Read before the source is moved into the clip; a null source gives an empty clip.
    clip.length = source != nullptr ? source->getLengthSeconds() : 0.0;
    clip.source = std::move (source);
    clip.name = copy.name;
    copy.clips.push_back (std::move (clip));

    // The copy plays in the original's place, solo included: a muted solo track would leave
    // only silence.
    copy.solo = std::exchange (tracks[(size_t) frozenIndex].solo, false);
    tracks[(size_t) frozenIndex].mute = true;
    tracks.push_back (std::move (copy));
    return (int) tracks.size() - 1;
}

bool retimeClipEdit (Project& project, int trackUid, int clipId, std::shared_ptr<Source> source)
{
    // Looked up by id, not index, so tracks reordered during the render do not matter. A clip
    // since moved to another track counts as gone.
    for (auto& track : project.tracks)
    {
        if (track.uid != trackUid)
            continue;
        for (auto& clip : track.clips)
        {
            if (clip.id != clipId)
                continue;
            const double length = source != nullptr ? source->getLengthSeconds() : 0.0;
            clip.source = std::move (source);
            clip.offset = 0.0;
            clip.length = length;
            // Each fade is limited on its own: a 3-second fade on a clip now 2 seconds long
            // becomes 2.
            clip.fadeIn = std::min (clip.fadeIn, length);
            clip.fadeOut = std::min (clip.fadeOut, length);
            return true;
        }
        return false;
    }
    return false;
}
} // namespace brenvo
