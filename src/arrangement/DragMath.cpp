/*
 * Turns mouse gestures on the arrangement into edits. A begin function records the press in a
 * DragState, and update functions work from that record and the current pointer position. A clip
 * drag changes nothing but its preview until finishClipDrag commits it with one undo step; volume
 * and height drags write to the track while the mouse moves, and reordering goes through the
 * caller's callbacks. Tracks are held by uid and looked up again on later events, because the list
 * may change during a gesture.
 */
#include "arrangement/DragMath.h"

#include "arrangement/ClipEdits.h"
#include "arrangement/TimelinePainter.h"
#include "project/Source.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
const Clip* clipWithId (const std::vector<Track>& tracks, int track, int clipId) noexcept
{
    return resolveClip (tracks, { track, clipId });
}
} // namespace

TrackHandle TrackHandle::of (const std::vector<Track>& tracks, int index) noexcept
{
    if (index < 0 || index >= (int) tracks.size())
        return {};
    return { tracks[(size_t) index].uid, index };
}

int TrackHandle::resolve (const std::vector<Track>& tracks) const noexcept
{
    // An unset handle has uid 0 and must not match a track that happens to have uid 0.
    if (index < 0)
        return -1;
    if (index < (int) tracks.size() && tracks[(size_t) index].uid == uid)
        return index;
    // The list changed since the press: a track pressed at index 2 is found at 1 after one above
    // it is deleted.
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].uid == uid)
            return (int) i;
    return -1;
}

ResolvedClipDrag resolveClipDrag (const DragState& drag, const std::vector<Track>& tracks) noexcept
{
    ResolvedClipDrag r;
    if (! drag.isClipDrag())
        return r;

    r.track = drag.clipTrack.resolve (tracks);
    r.clip = r.track >= 0 ? clipWithId (tracks, r.track, drag.clipId) : nullptr;
    r.target = drag.mode == dragMoveClip ? drag.target.resolve (tracks) : r.track;

    // Kinds never change, but a damaged file may repeat a uid: never drop audio on a MIDI track.
    if (r.clip != nullptr && r.target >= 0 && tracks[(size_t) r.target].kind != tracks[(size_t) r.track].kind)
        r.target = r.track;

    r.gone = r.clip == nullptr || r.target < 0;
    // The target alone may have vanished, so the clip is cleared too and callers never see a clip
    // on a drag that is gone.
    if (r.gone)
        r.clip = nullptr;
    return r;
}

void describeClipDrag (const DragState& drag, const std::vector<Track>& tracks, ArrangementPaintState& state) noexcept
{
    const auto r = resolveClipDrag (drag, tracks);
    state.draggedClip = r.gone ? ClipRef {} : ClipRef { r.track, drag.clipId };
    state.dragMoved = ! r.gone && drag.moved;
    state.dragPreview = state.dragMoved;
    state.dragPreviewTrack = r.gone ? -1 : r.target;
    state.dragPreviewStart = drag.preview.start;
    state.dragPreviewOffset = drag.preview.offset;
    state.dragPreviewLength = drag.preview.length;
}

//==============================================================================
int clipEdgeMode (juce::Rectangle<float> b, float x) noexcept
{
    // At 24 px, the smallest trimmable width, the two 7 px edges leave 10 px in the middle for
    // moving.
    if (b.getWidth() >= DragMeasures::minTrimmableWidth)
    {
        if (x - b.getX() <= DragMeasures::edgeGrab)
            return dragTrimStart;
        if (b.getRight() - x <= DragMeasures::edgeGrab)
            return dragTrimEnd;
    }
    return dragMoveClip;
}

DragState beginClipDrag (const std::vector<Track>& tracks, ClipRef ref, juce::Rectangle<float> clipBounds,
                         juce::Point<float> press, double anchorTime)
{
    DragState d;
    const Clip* c = resolveClip (tracks, ref);
    if (c == nullptr || c->locked)
        return d;

    d.mode = clipEdgeMode (clipBounds, press.x);
    d.press = press;
    d.clipTrack = TrackHandle::of (tracks, ref.track);
    d.clipId = ref.clip;
    // Stays fixed for the whole gesture: updates start from it and not from the last preview, so
    // snapping does not add up from event to event.
    d.atPress = { c->start, c->offset, c->length };
    d.preview = d.atPress;
    d.anchorTime = anchorTime;
    d.target = d.clipTrack;
    return d;
}

double sourceSeconds (const Clip& clip, double lengthAtPress) noexcept
{
    if (clip.midi)
        return DragMeasures::unlimitedSource;
    if (clip.source == nullptr)
        return std::max (clip.offset, 0.0) + lengthAtPress; // all that is known of missing audio
    // 96000 samples at 48000 Hz give 2 s. A rate of 0 gives no length instead of a division by
    // zero.
    return clip.source->sampleRate > 0.0 ? clip.source->getNumSamples() / clip.source->sampleRate : 0.0;
}

// Moves the left edge and holds the right edge fixed. With start 10, offset 2, length 5 and a 10 s
// source, dragging to 6 stops at 8, where the offset reaches 0 and the length 7. Reversed, the
// left edge plays the latest content, after which 3 s of source remain, so it stops at 7 and the
// offset stays 2.
ClipSpan trimStartSpan (ClipSpan p, double source, bool reversed, double a) noexcept
{
    const double s = p.start, o = p.offset, n = p.length, e = s + n;

    // Content before the clip's first played moment: behind its offset, or for a reversed clip
    // what lies after its last played moment in the source.
    const double lower = std::max (reversed ? s - (source - o - n) : s - o, 0.0);
    double t = a < lower ? lower : std::min (a, e - DragMeasures::minClipLength);

    // A clip already shorter than the minimum must neither flip nor reach before its content.
    if (! reversed)
        t = std::max (t, lower);
    // Leaves at least the shorter of 0.05 s and the press length. A 0.02 s clip at 10 with offset
    // 0, dragged to 10.01, is first pulled to 9.97 by the minimum, then raised to 10, and so keeps
    // its old span.
    t = std::min (t, e - std::min (DragMeasures::minClipLength, n));

    if (reversed)
        return { t, o, e - t };
    return { t, std::max (t - s + o, 0.0), e - t }; // at the source's start exactly 0, not -1e-17
}

// The mirror of trimStartSpan, with the left edge fixed. The same clip at 10, offset 2, length 5,
// can grow to 18, where the 10 s source ends. Reversed, the right edge plays the earliest content,
// so it stops at 17 and the offset falls to 0.
ClipSpan trimEndSpan (ClipSpan p, double source, bool reversed, double a) noexcept
{
    const double s = p.start, o = p.offset, n = p.length, e = s + n;
    const double upper = reversed ? e + o : s + source - o;
    const double shortest = s + DragMeasures::minClipLength;

    double end = a < shortest ? shortest : std::min (a, upper);

    // The same guards as the start: a positive length, and a reversed clip's offset not below 0.
    end = std::max (end, s + std::min (DragMeasures::minClipLength, n));
    // Without this cap the minimum length would push a short reversed clip too far: 0.02 s at 10
    // with offset 0 would end at 10.05 and get offset -0.03. The cap holds it at 10.02.
    if (reversed)
        end = std::min (end, std::max (e + o, s + std::min (DragMeasures::minClipLength, n)));

    if (reversed)
        return { s, e - end + o, end - s };
    return { s, o, end - s };
}

int moveTargetTrack (const TimelineGeometry& geo, float y, int ownTrack) noexcept
{
    const auto& tracks = geo.getProject().tracks;
    // With no tracks the fallback to the last row would give index -1.
    if (tracks.empty())
        return ownTrack;

    int target = y < geo.lanesTop() ? 0 : geo.trackAtY (y);
    if (target < 0)
        target = (int) tracks.size() - 1;

    if (ownTrack >= 0 && ownTrack < (int) tracks.size()
        && tracks[(size_t) target].kind != tracks[(size_t) ownTrack].kind)
        return ownTrack;
    return target;
}

bool updateClipDrag (DragState& drag, const TimelineGeometry& geo, juce::Point<float> position)
{
    if (! drag.isClipDrag())
        return false;

    if (! drag.moved)
    {
        // 2.4 px rounds to 2 and is still a click; 2.6 starts the drag. After that, returning to
        // the press point does not end it.
        if (juce::roundToInt (position.getDistanceFrom (drag.press)) < DragMeasures::clipDragThreshold)
            return false;
        drag.moved = true;
    }

    const auto& tracks = geo.getProject().tracks;
    const int track = drag.clipTrack.resolve (tracks);
    const Clip* clip = track >= 0 ? clipWithId (tracks, track, drag.clipId) : nullptr;
    if (clip == nullptr)
        return false;
    drag.clipTrack.index = track;

    // The pointer's travel in time since the press. The clip's edge gets snapped, not the pointer:
    // press at 5.3 on a clip that starts at 5, move to 7.4, and 7.1 goes to snapTime.
    const double d = geo.xToTime (position.x) - drag.anchorTime;
    const double source = sourceSeconds (*clip, drag.atPress.length);
    const auto& p = drag.atPress;

    switch (drag.mode)
    {
        case dragMoveClip:
            drag.preview = p;
            drag.preview.start = std::max (geo.snapTime (p.start + d), 0.0);
            drag.target = TrackHandle::of (tracks, moveTargetTrack (geo, position.y, track));
            break;
        case dragTrimStart:
            drag.preview = trimStartSpan (p, source, clip->reversed, geo.snapTime (p.start + d));
            break;
        case dragTrimEnd:
            drag.preview = trimEndSpan (p, source, clip->reversed, geo.snapTime (p.start + p.length + d));
            break;
        default:
            break;
    }
    return true;
}

ClipDrop finishClipDrag (const DragState& drag, Project& project, UndoHistory& history, int& selectedTrack,
                         ClipRef& selectedClip)
{
    if (! drag.isClipDrag())
        return ClipDrop::notClipDrag;
    if (! drag.moved)
        return ClipDrop::unmoved;

    const auto r = resolveClipDrag (drag, project.tracks);
    if (r.gone)
        return ClipDrop::gone;

    if (drag.mode == dragMoveClip)
    {
        // Copied while r.clip still points into an unchanged list; offset and length stay as they
        // are.
        Clip copy (*r.clip);
        copy.start = drag.preview.start;

        history.push (project.tracks);
        {
            const ScopedLock sl (project.lock);
            dropClipEdit (project, r.track, drag.clipId, r.target, copy);
        }
        selectedTrack = r.target;
        selectedClip = { r.target, drag.clipId };
        return ClipDrop::committed;
    }

    history.push (project.tracks);
    const ScopedLock sl (project.lock);
    auto& track = project.tracks[(size_t) r.track];
    if (Clip* c = resolveClip (project.tracks, { r.track, drag.clipId }))
    {
        c->start = drag.preview.start;
        c->offset = drag.preview.offset;
        c->length = drag.preview.length;
        // clearRange may change the clip list, so the span is read first and c is not used
        // afterwards. The trimmed clip is itself in the list, hence its id in the call.
        const double start = c->start, end = c->start + c->length;
        project.clearRange (track, start, end, drag.clipId);
    }
    return ClipDrop::committed;
}

//==============================================================================
float volumeAtX (float x, float headerLeft) noexcept
{
    // With headerLeft 0, x = 55 gives 0, 80 gives 0.25 and 155 gives 1; beyond these the value
    // stays at the limits.
    return juce::jlimit (0.0f, 1.0f, (x - (headerLeft + DragMeasures::volumeLeft)) / DragMeasures::volumeWidth);
}

DragState beginTrackVolumeDrag (Project& project, UndoHistory& history, int track, juce::Point<float> press,
                                float headerLeft)
{
    DragState d;
    if (track < 0 || track >= (int) project.tracks.size())
        return d;

    d.mode = dragTrackVolume;
    d.press = press;
    d.track = TrackHandle::of (project.tracks, track);
    d.undoTaken = true;

    // The press already sets the volume, so the snapshot has to come first; the updates that
    // follow push nothing.
    history.push (project.tracks);
    const ScopedLock sl (project.lock);
    project.tracks[(size_t) track].volume = volumeAtX (press.x, headerLeft);
    return d;
}

bool updateTrackVolumeDrag (const DragState& drag, Project& project, float x, float headerLeft)
{
    if (drag.mode != dragTrackVolume)
        return false;
    const int track = drag.track.resolve (project.tracks);
    if (track < 0)
        return false;

    const ScopedLock sl (project.lock);
    project.tracks[(size_t) track].volume = volumeAtX (x, headerLeft);
    return true;
}

float trackHeightAt (float y, float pressY, float pressHeight) noexcept
{
    // Measured from the press: a row 80 high, pressed at y 200 and dragged to 230, becomes 110 if
    // the limits allow it.
    return juce::jlimit (TimelineMetrics::minTrackHeight, TimelineMetrics::maxTrackHeight, y - pressY + pressHeight);
}

DragState beginTrackHeightDrag (const std::vector<Track>& tracks, int track, juce::Point<float> press)
{
    DragState d;
    if (track < 0 || track >= (int) tracks.size())
        return d;

    d.mode = dragTrackHeight;
    d.press = press;
    d.track = TrackHandle::of (tracks, track);
    // Needed twice: as the base of the new height, and by trackGestureChanged to tell a drag from
    // a plain click.
    d.pressHeight = tracks[(size_t) track].height;
    return d;
}

bool updateTrackHeightDrag (const DragState& drag, Project& project, float y)
{
    if (drag.mode != dragTrackHeight)
        return false;
    const int track = drag.track.resolve (project.tracks);
    if (track < 0)
        return false;

    const ScopedLock sl (project.lock);
    project.tracks[(size_t) track].height = trackHeightAt (y, drag.press.y, drag.pressHeight);
    return true;
}

DragState beginTrackReorder (const std::vector<Track>& tracks, int track, juce::Point<float> press)
{
    DragState d;
    if (tracks.size() < 2 || track < 0 || track >= (int) tracks.size())
        return d;

    d.mode = dragTrackReorder;
    d.press = press;
    d.track = TrackHandle::of (tracks, track);
    return d;
}

bool updateTrackReorder (DragState& drag, const TimelineGeometry& geo, float y,
                         const std::function<void (int, int)>& moveTrack, const std::function<void()>& pushUndo)
{
    if (drag.mode != dragTrackReorder)
        return false;
    if (! drag.moved && std::abs (y - drag.press.y) < DragMeasures::reorderThreshold)
        return false;
    drag.moved = true;

    // A reference to the live list, which moveTrack reorders while the loops run; middle asks geo
    // again for each test.
    const auto& tracks = geo.getProject().tracks;
    int n = drag.track.resolve (tracks);
    if (n < 0)
        return false;

    bool movedAny = false;
    const auto step = [&] (int from, int to)
    {
        if (! drag.undoTaken)
        {
            pushUndo();
            drag.undoTaken = true;
        }
        moveTrack (from, to);
        movedAny = true;
    };
    const auto middle = [&] (int i) { return geo.trackTop (i) + geo.trackHeight (i) / 2.0f; };

    // One event may cross several rows, taken one step at a time. With 60 px rows from y = 0,
    // dragging track 0 to y = 100 passes the middle of row 1 at 90 but not that of row 2 at 150.
    // The row now above has its middle at 30, so the second loop does not move the track back.
    while (n + 1 < (int) tracks.size() && y > middle (n + 1))
    {
        step (n, n + 1);
        ++n;
    }
    while (n > 0 && y < middle (n - 1))
    {
        step (n, n - 1);
        --n;
    }

    drag.track.index = n;
    return movedAny;
}

// A reorder counts from its first step, even if the track is dragged back to its old place; a
// height brought back to the press value does not count.
bool trackGestureChanged (const DragState& drag, const std::vector<Track>& tracks) noexcept
{
    if (drag.mode == dragTrackReorder)
        return drag.undoTaken;
    if (drag.mode != dragTrackHeight)
        return false;
    const int track = drag.track.resolve (tracks);
    return track >= 0 && tracks[(size_t) track].height != drag.pressHeight;
}

float splitterRatio (float y, float topBarBottom, float componentHeight) noexcept
{
    const float span = componentHeight - 80.0f;
    if (! (span > 0.0f))
        return DragMeasures::minSplitterRatio;
    // With componentHeight 880, topBarBottom 92 and y 500 this is 400 / 800 = 0.5.
    const float r = (y - (topBarBottom + 8.0f)) / span;
    // Tested before the clamp, because a NaN fails both of jlimit's comparisons and would pass
    // through.
    if (! std::isfinite (r))
        return DragMeasures::minSplitterRatio;
    return juce::jlimit (DragMeasures::minSplitterRatio, DragMeasures::maxSplitterRatio, r);
}

juce::Point<int> transportDragPosition (juce::Point<float> position, juce::Point<float> grab) noexcept
{
    return { juce::roundToInt (position.x - grab.x), juce::roundToInt (position.y - grab.y) };
}

bool transportDocks (float transportTop, float topBarBottom) noexcept
{
    return transportTop < topBarBottom - DragMeasures::transportDockMargin;
}

double scrubTime (const TimelineGeometry& geo, float x) noexcept
{
    const auto& r = geo.timelineRect;
    return std::max (geo.xToTime (juce::jlimit (r.getX(), std::max (r.getX(), r.getRight()), x)), 0.0);
}

double envelopeDragTime (double t, const std::vector<AutomationPoint>& points, int index) noexcept
{
    const bool inList = index >= 0 && index < (int) points.size();
    const double lower = inList && index > 0 ? points[(size_t) index - 1].time + DragMeasures::envelopeGap : 0.0;
    double upper = inList && index + 1 < (int) points.size() ? points[(size_t) index + 1].time - DragMeasures::envelopeGap
                                                             : 1.0e9;
    // Neighbours at 1 and 2 allow 1.001 to 1.999. When they are closer than two gaps, upper falls
    // below lower and is raised to it, so the point sits just after its left neighbour. An index
    // outside the list allows 0 to 1e9.
    upper = std::max (upper, lower);
    return std::min (std::max (t, lower), upper);
}
} // namespace brenvo
