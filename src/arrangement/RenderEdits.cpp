#include "arrangement/RenderEdits.h"

#include "platform/UserFolders.h"
#include "project/Source.h"

#include <algorithm>
#include <cmath>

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
    if (audio.left.empty() && done > 0.0 && done <= 1.0)
    {
        const auto expected = (size_t) std::ceil ((double) count / done) + 1;
        audio.left.reserve (expected);
        audio.right.reserve (expected);
    }
    audio.left.insert (audio.left.end(), left, left + count);
    audio.right.insert (audio.right.end(), right, right + count);
}

int frozenLength (const FrozenAudio& audio, double rate)
{
    const int total = (int) std::min (audio.left.size(), audio.right.size());
    int last = 0;
    for (int i = total - 1; i >= 1; --i)
    {
        if (std::abs (audio.left[(size_t) i]) >= 0.00001f || std::abs (audio.right[(size_t) i]) >= 0.00001f)
        {
            last = i;
            break;
        }
    }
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
    clip.length = source != nullptr ? source->getLengthSeconds() : 0.0;
    clip.source = std::move (source);
    clip.name = copy.name;
    copy.clips.push_back (std::move (clip));

    tracks[(size_t) frozenIndex].mute = true;
    tracks.push_back (std::move (copy));
    return (int) tracks.size() - 1;
}

bool retimeClipEdit (Project& project, int trackUid, int clipId, std::shared_ptr<Source> source)
{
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
            clip.fadeIn = std::min (clip.fadeIn, length);
            clip.fadeOut = std::min (clip.fadeOut, length);
            return true;
        }
        return false;
    }
    return false;
}
} // namespace brenvo
