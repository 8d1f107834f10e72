#pragma once

#include "project/Project.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// The track-list steps of the operations that replace audio by audio rendered from it (freezing a
// track, retiming a clip), apart from their rendering, which runs on a worker. Edit steps run under
// the project lock on the message thread.
namespace brenvo
{
// Documents/"Brenvo"/"Zmrazene stopy" and Documents/"Brenvo"/"Upravene zvuky". Not created here.
juce::File frozenTracksFolder();
juce::File editedAudioFolder();

// A frozen track's render as it arrives, block by block: the first `length` samples of a stereo
// buffer that is usually longer. Once written, the buffer's memory can take the file loaded back.
struct FrozenAudio
{
    juce::AudioBuffer<float> buffer { 2, 0 };
    int length = 0;
};

// Appends one rendered block behind what is there. `done`, the share of the render delivered with
// this block, lets the first block make room for the whole render, so that the audio is never
// moved while it grows.
void appendFrozenBlock (FrozenAudio& audio, const float* left, const float* right, int count, double done = 0.0);

// The samples a freeze keeps: up to and including the last one at or above 0.00001 on either
// side, then a tenth of a second (rate / 10 samples) and one more, never more than were rendered.
int frozenLength (const FrozenAudio& audio, double rate);

// Appends the frozen copy of track `frozenIndex` playing `source`: named "… (zmrazeno)", with the
// frozen track's colour, volume, pan, volume automation and pan lanes (the render left those out),
// one clip from 0 over the whole source. Mutes the frozen track and hands its solo to the copy.
// Returns the new track's index.
int freezeTrackEdit (Project& project, int frozenIndex, std::shared_ptr<Source> source);

// Gives the clip with clipId on the track with trackUid the retimed source from its start, its
// whole length, and fades no longer than that. False when the track or clip is gone.
bool retimeClipEdit (Project& project, int trackUid, int clipId, std::shared_ptr<Source> source);
} // namespace brenvo
