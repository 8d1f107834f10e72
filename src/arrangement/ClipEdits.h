#pragma once

#include "arrangement/TimelineGeometry.h"
#include "arrangement/UndoHistory.h"
#include "project/Project.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace brenvo
{
// The clip edits that the commands, the menus and the mouse share. Every command resolves its
// ClipRef first and does nothing (no undo step) when its preconditions fail; otherwise it takes
// one undo snapshot, changes the tracks under the project lock and returns true, after which the
// caller marks the project changed and repaints. New ids come from the project's id counter.
// Message thread only.

// The clip the ref names, or null: either half negative, the track past the end, or no clip of
// that track with the id. Valid until the next edit of the track list.
const Clip* resolveClip (const std::vector<Track>& tracks, ClipRef ref) noexcept;
Clip* resolveClip (std::vector<Track>& tracks, ClipRef ref) noexcept;

// The clip the edit commands act on: the selected clip while it still exists, else the first
// clip of the selected track under t (start ≤ t < end), else none.
ClipRef targetClip (const std::vector<Track>& tracks, ClipRef selectedClip, int selectedTrack, double t) noexcept;

// The nearest track of the same kind as `from`, walking by direction (-1 up, +1 down); -1 when
// the walk leaves the list.
int neighbourTrackOfKind (const std::vector<Track>& tracks, int from, int direction) noexcept;

//==============================================================================
// Edit steps: run them under the project lock.

// Removes every clip with the id, keeping the order of the others.
void removeClipEdit (Track& track, int clipId);

// Flips the muted flag of every clip with the id. False when none has it.
bool toggleClipMuteEdit (Track& track, int clipId);

// Takes the first clip with the id out of the source track, clears the copy's span on the target
// track and appends the copy there. Both indices must be valid.
void dropClipEdit (Project& project, int sourceTrack, int clipId, int targetTrack, const Clip& copy);

// A move between tracks: the unchanged clip lands on the target.
void moveClipEdit (Project& project, int sourceTrack, int clipId, int targetTrack);

// Splits the first clip with the id at t; the right part gets newId. False when no clip has the id.
bool splitClipEdit (Project& project, int track, int clipId, double t, int newId);

//==============================================================================
// Commands

// Deletes the clip unless it is locked; clears the selection.
bool deleteClip (Project& project, UndoHistory& history, ClipRef ref, ClipRef& selectedClip);

// Removes the clip without looking at its lock: callers test that. Shared with cut and the menus.
bool removeClip (Project& project, UndoHistory& history, ClipRef ref);

// Locked clips can be muted.
bool toggleClipMute (Project& project, UndoHistory& history, ClipRef ref);

// Moves the selected clip to the nearest track of its kind in the direction; the clip and its
// new track become the selection.
bool moveClipToTrack (Project& project, UndoHistory& history, int direction, int& selectedTrack, ClipRef& selectedClip);

// A copy with a new id right after the clip, clearing what lay there; the copy is selected.
// Locked clips can be duplicated.
bool duplicateClip (Project& project, UndoHistory& history, ClipRef ref, ClipRef& selectedClip);

// Replaces the clipboard with a full copy of the clip (notes copied, audio shared). No undo
// step, nothing changed in the project. False when the clip does not resolve.
bool copyClip (const Project& project, ClipRef ref, std::unique_ptr<Clip>& clipboard);

// Copies the clip, then removes it unless it is locked (the selection is cleared then).
// True when the project changed.
bool cutClip (Project& project, UndoHistory& history, ClipRef ref, std::unique_ptr<Clip>& clipboard,
              ClipRef& selectedClip);

// What paste and new-clip report besides the change.
struct ClipEditResult
{
    bool changed = false;   // the tracks changed: mark the project changed and repaint
    int bottomTab = -1;     // 1 piano roll, 2 step sequencer; -1 leaves the tab
    juce::String messageTitle, messageText; // a refusal to show; empty when none
};

// Pastes a copy of the clipboard clip with a new id. track ≥ 0 names the track (it becomes the
// selected one; a negative track keeps the selection); time < 0 means playPosition. Audio clips
// go only on audio tracks and MIDI clips only on MIDI tracks. The pasted clip is selected; the
// clipboard keeps its clip.
ClipEditResult pasteClip (Project& project, UndoHistory& history, const Clip* clipboard, double time, int track,
                          double playPosition, int& selectedTrack, ClipRef& selectedClip);

// Splits the clip at t; nothing when it is locked or t is not more than 0.02 s inside both ends.
// The selection stays.
bool splitClip (Project& project, UndoHistory& history, ClipRef ref, double t);

// An empty MIDI clip on a MIDI track from the start of t's bar: one bar "Bicí vzorek" on a drum
// track, else two bars "MIDI část". The track and clip become the selection and the result names
// the bottom tab to show.
ClipEditResult newClip (Project& project, UndoHistory& history, int track, double t, int& selectedTrack,
                        ClipRef& selectedClip);
} // namespace brenvo
