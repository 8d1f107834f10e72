/*
 * Clip edits on a project's tracks, in two layers. The inner steps rewrite the clip lists and take
 * neither lock nor undo step. The commands around them look the clip up by track index and id,
 * refuse what may not be done, push the undo snapshot while the tracks are unchanged, and then
 * edit under the project lock. Clip pointers point into the tracks' vectors, so what is needed is
 * copied before an edit, and clips are named by id afterwards.
 */
#include "arrangement/ClipEdits.h"

#include "engine/synth/Instrument.h"

#include <algorithm>
#include <climits>

namespace brenvo
{
namespace
{
bool isTrack (const std::vector<Track>& tracks, int index) noexcept
{
    return index >= 0 && index < (int) tracks.size();
}

Clip* firstClipWithId (Track& track, int clipId) noexcept
{
    for (auto& c : track.clips)
        if (c.id == clipId)
            return &c;
    return nullptr;
}

// The minimum distance of a split from either end of its clip.
constexpr double splitMargin = 0.02;
} // namespace

const Clip* resolveClip (const std::vector<Track>& tracks, ClipRef ref) noexcept
{
    if (ref.isNone() || ref.track >= (int) tracks.size())
        return nullptr;
    for (auto& c : tracks[(size_t) ref.track].clips)
        if (c.id == ref.clip)
            return &c;
    return nullptr;
}

Clip* resolveClip (std::vector<Track>& tracks, ClipRef ref) noexcept
{
    return const_cast<Clip*> (resolveClip (static_cast<const std::vector<Track>&> (tracks), ref));
}

ClipRef targetClip (const std::vector<Track>& tracks, ClipRef selectedClip, int selectedTrack, double t) noexcept
{
    if (resolveClip (tracks, selectedClip) != nullptr)
        return selectedClip;

    // The half-open test settles a shared border: with clips at 0 to 4 and 4 to 8, t = 4 finds the
    // second. Where clips overlap, the first in list order wins, which need not be the earliest.
    if (isTrack (tracks, selectedTrack))
        for (auto& c : tracks[(size_t) selectedTrack].clips)
            if (c.start <= t && t < c.start + c.length)
                return { selectedTrack, c.id };

    return {};
}

int neighbourTrackOfKind (const std::vector<Track>& tracks, int from, int direction) noexcept
{
    if (! isTrack (tracks, from) || direction == 0)
        return -1;

    const int kind = tracks[(size_t) from].kind;
    // Only the sign of direction counts. With kinds 0, 1, 0 and from = 0, direction 1 skips the
    // middle track and returns 2.
    for (int i = from + (direction < 0 ? -1 : 1); isTrack (tracks, i); i += (direction < 0 ? -1 : 1))
        if (tracks[(size_t) i].kind == kind)
            return i;
    return -1;
}

//==============================================================================
void removeClipEdit (Track& track, int clipId)
{
    auto& clips = track.clips;
    clips.erase (std::remove_if (clips.begin(), clips.end(), [clipId] (const Clip& c) { return c.id == clipId; }),
                 clips.end());
}

bool toggleClipMuteEdit (Track& track, int clipId)
{
    bool any = false;
    for (auto& c : track.clips)
        if (c.id == clipId)
        {
            c.muted = ! c.muted;
            any = true;
        }
    return any;
}

void dropClipEdit (Project& project, int sourceTrack, int clipId, int targetTrack, const Clip& copy)
{
    auto& tracks = project.tracks;
    jassert (isTrack (tracks, sourceTrack) && isTrack (tracks, targetTrack));

    // The copy may be the very clip that is erased below.
    Clip moved (copy);

    auto& from = tracks[(size_t) sourceTrack].clips;
    const auto it = std::find_if (from.begin(), from.end(), [clipId] (const Clip& c) { return c.id == clipId; });
    // On a move within one track, the old clip has to be gone before the range is cleared.
    if (it != from.end())
        from.erase (it);

    auto& target = tracks[(size_t) targetTrack];
    // Clearing comes before the append: afterwards the new clip would itself lie in the span being
    // cleared.
    project.clearRange (target, moved.start, moved.start + moved.length, -1);
    target.clips.push_back (std::move (moved));
}

void moveClipEdit (Project& project, int sourceTrack, int clipId, int targetTrack)
{
    if (const Clip* c = firstClipWithId (project.tracks[(size_t) sourceTrack], clipId))
        dropClipEdit (project, sourceTrack, clipId, targetTrack, *c);
}

// Cuts by copying: the copy becomes the right part and the original is shortened to the left one.
// A clip at 2 s, length 4, offset 1, split at 3, gives a left part from 2 to 3 with offset 1 and a
// right part from 3 to 6 with offset 2. Reversed, the left part gets offset 1 + 3 = 4 and the
// right one keeps 1. t must lie inside the clip; splitClip tests that, this step does not.
bool splitClipEdit (Project& project, int track, int clipId, double t, int newId)
{
    auto& clips = project.tracks[(size_t) track].clips;
    Clip* left = firstClipWithId (project.tracks[(size_t) track], clipId);
    if (left == nullptr)
        return false;

    const double end = left->start + left->length;

    Clip right (*left);
    right.id = newId;
    right.start = t;
    right.length = end - t;
    // The cut edges get no fade; the outer fades stay with the part that holds the clip's old
    // edge.
    right.fadeIn = 0.0;

    // A reversed clip plays its content backwards from its right edge, so the left part is the
    // one whose content start moves.
    if (left->reversed)
        left->offset += end - t;
    else
        right.offset = left->offset + (t - left->start);

    left->length = t - left->start;
    left->fadeOut = 0.0;

    clips.push_back (std::move (right)); // invalidates left
    return true;
}

//==============================================================================
bool removeClip (Project& project, UndoHistory& history, ClipRef ref)
{
    if (resolveClip (project.tracks, ref) == nullptr)
        return false;

    // The snapshot comes before the edit, so it still holds the clip. The lock is held for the
    // edit alone.
    history.push (project.tracks);
    const ScopedLock sl (project.lock);
    removeClipEdit (project.tracks[(size_t) ref.track], ref.clip);
    return true;
}

bool deleteClip (Project& project, UndoHistory& history, ClipRef ref, ClipRef& selectedClip)
{
    const Clip* c = resolveClip (project.tracks, ref);
    if (c == nullptr || c->locked)
        return false;

    // c points into the clip list and must not be used after this call.
    removeClip (project, history, ref);
    selectedClip = {};
    return true;
}

bool toggleClipMute (Project& project, UndoHistory& history, ClipRef ref)
{
    if (resolveClip (project.tracks, ref) == nullptr)
        return false;

    history.push (project.tracks);
    const ScopedLock sl (project.lock);
    toggleClipMuteEdit (project.tracks[(size_t) ref.track], ref.clip);
    return true;
}

bool moveClipToTrack (Project& project, UndoHistory& history, int direction, int& selectedTrack, ClipRef& selectedClip)
{
    const Clip* c = resolveClip (project.tracks, selectedClip);
    if (c == nullptr || c->locked)
        return false;

    // Looked up before the snapshot, so a move with nowhere to go leaves no undo step.
    const int target = neighbourTrackOfKind (project.tracks, selectedClip.track, direction);
    if (target < 0)
        return false;

    history.push (project.tracks);
    {
        const ScopedLock sl (project.lock);
        moveClipEdit (project, selectedClip.track, selectedClip.clip, target);
    }
    selectedClip = { target, selectedClip.clip };
    selectedTrack = target;
    return true;
}

bool duplicateClip (Project& project, UndoHistory& history, ClipRef ref, ClipRef& selectedClip)
{
    const Clip* c = resolveClip (project.tracks, ref);
    if (c == nullptr)
        return false;

    // Clip and start are read through c before the list changes. A clip from 2 to 6 gives a copy
    // from 6 to 10.
    Clip copy (*c);
    copy.id = ++project.nextId;
    copy.start = c->start + c->length;

    history.push (project.tracks);
    {
        const ScopedLock sl (project.lock);
        auto& track = project.tracks[(size_t) ref.track];
        project.clearRange (track, copy.start, copy.start + copy.length, -1);
        track.clips.push_back (copy);
    }
    selectedClip = { ref.track, copy.id };
    return true;
}

bool copyClip (const Project& project, ClipRef ref, std::unique_ptr<Clip>& clipboard)
{
    const Clip* c = resolveClip (project.tracks, ref);
    if (c == nullptr)
        return false;

    // The old clipboard is replaced only once the clip has been found, so a failed copy leaves it
    // as it was.
    clipboard = std::make_unique<Clip> (*c);
    return true;
}

bool cutClip (Project& project, UndoHistory& history, ClipRef ref, std::unique_ptr<Clip>& clipboard,
              ClipRef& selectedClip)
{
    if (! copyClip (project, ref, clipboard))
        return false;

    // A locked clip has reached the clipboard by now: the cut then acts as a copy and returns
    // false, because the project is unchanged.
    const Clip* c = resolveClip (project.tracks, ref);
    if (c == nullptr || c->locked)
        return false;

    removeClip (project, history, ref);
    selectedClip = {};
    return true;
}

ClipEditResult pasteClip (Project& project, UndoHistory& history, const Clip* clipboard, double time, int track,
                          double playPosition, int& selectedTrack, ClipRef& selectedClip)
{
    ClipEditResult result;

    // The selection moves before the tests below, so a refused paste still leaves the named track
    // selected.
    if (isTrack (project.tracks, track))
        selectedTrack = track;

    if (clipboard == nullptr || ! isTrack (project.tracks, selectedTrack))
        return result;

    // Kind 1 is a MIDI track. Comparing two bools catches both mismatches, audio on MIDI and MIDI
    // on audio.
    if ((project.tracks[(size_t) selectedTrack].kind == 1) != clipboard->midi)
    {
        result.messageTitle = juce::String::fromUTF8 ("Sem to nejde vložit");
        result.messageText = juce::String::fromUTF8 ("Zvukové části patří na zvukové stopy a MIDI části na MIDI stopy.");
        return result;
    }

    Clip copy (*clipboard);
    copy.id = ++project.nextId;
    copy.start = time >= 0.0 ? time : playPosition;

    history.push (project.tracks);
    {
        const ScopedLock sl (project.lock);
        auto& t = project.tracks[(size_t) selectedTrack];
        project.clearRange (t, copy.start, copy.start + copy.length, -1);
        t.clips.push_back (copy);
    }
    selectedClip = { selectedTrack, copy.id };
    result.changed = true;
    return result;
}

bool splitClip (Project& project, UndoHistory& history, ClipRef ref, double t)
{
    const Clip* c = resolveClip (project.tracks, ref);
    if (c == nullptr || c->locked)
        return false;
    // Written as a negated condition so that a NaN time is refused too. A clip from 1 to 3 can be
    // split strictly between 1.02 and 2.98, one of 0.04 s or less nowhere.
    if (! (t > c->start + splitMargin && t < c->start + c->length - splitMargin))
        return false;

    const int newId = ++project.nextId;
    history.push (project.tracks);
    const ScopedLock sl (project.lock);
    splitClipEdit (project, ref.track, ref.clip, t, newId);
    return true;
}

ClipEditResult newClip (Project& project, UndoHistory& history, int track, double t, int& selectedTrack,
                        ClipRef& selectedClip)
{
    ClipEditResult result;
    if (! isTrack (project.tracks, track) || project.tracks[(size_t) track].kind != 1)
        return result;

    const auto& instrument = project.tracks[(size_t) track].instrument;
    // A MIDI track without an instrument counts as not drums and gets the two-bar clip.
    const bool drum = instrument != nullptr && instrument->getType() == Instrument::drums;

    const int bar = barAtTime (project.tempoMap, std::max (t, 0.0));
    if (bar > INT_MAX - 2) // an absurd time: the clip's end bar would not exist
        return result;
    Clip clip;
    clip.id = ++project.nextId;
    clip.midi = true;
    clip.start = secondsAtBar (project.tempoMap, bar);
    // The difference of two bar times, so the length follows the tempo map. In bar 4 a drum clip
    // ends where bar 5 starts, another clip where bar 6 does.
    clip.length = secondsAtBar (project.tempoMap, bar + (drum ? 1 : 2)) - clip.start;
    clip.name = juce::String::fromUTF8 (drum ? "Bicí vzorek" : "MIDI část");
    clip.gain = 1.0f;
    clip.colour = 0;

    history.push (project.tracks);
    {
        const ScopedLock sl (project.lock);
        auto& target = project.tracks[(size_t) track];
        project.clearRange (target, clip.start, clip.start + clip.length, -1);
        target.clips.push_back (clip);
    }

    selectedTrack = track;
    selectedClip = { track, clip.id };
    result.changed = true;
    result.bottomTab = drum ? 2 : 1;
    return result;
}
} // namespace brenvo
