// The mouse on the areas the main component paints itself: presses, drag gestures, releases,
// hover cursors and double clicks. The wheel lives with the timeline's view.
#include "app/MainComponent.h"

#include "arrangement/ClipEdits.h"
#include "arrangement/DragMath.h"
#include "project/TempoMap.h"

#include <algorithm>
#include <cmath>

namespace
{
using brenvo::DragMeasures;
using brenvo::TimelineMetrics;

constexpr float headerHitHeight = TimelineMetrics::rulerHeight; // the header column beside the ruler takes no clicks
constexpr float rowEdge = 6.0f;                                // a header row's bottom strip that resizes it

// The header row under p, or -1. Rows line up with the timeline's lanes.
int headerRowAt (const MainComponent& main, juce::Point<float> p)
{
    const auto& geo = main.timeline;
    const auto& list = main.headerListRect;
    if (p.x < list.getX() || p.x >= list.getRight())
        return -1;
    // Rows are half open, so a shared border belongs to one row: a row at 100 with height 80 takes
    // y from 100 to just under 180. The list's own top and bottom are not tested here; the callers
    // do that.
    for (int t = 0; t < (int) main.project.tracks.size(); ++t)
    {
        const float top = geo.trackTop (t), h = geo.trackHeight (t);
        if (p.y >= top && p.y < top + h)
            return t;
    }
    return -1;
}

bool inRowEdge (const MainComponent& main, int track, float y)
{
    // Has no lower limit, so the track has to be the one headerRowAt() found for the same y. A row
    // ending at 180 has its edge from 174 on.
    const float bottom = main.timeline.trackTop (track) + main.timeline.trackHeight (track);
    return y >= bottom - rowEdge;
}
} // namespace

//==============================================================================
// Press

void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    // JUCE expects a component to be showing when it asks for the focus.
    if (isShowing())
        grabKeyboardFocus();
    // Plug-in windows are plain desktop windows: every press here brings them back over the main window.
    raisePluginWindows();
    if (overlay != nullptr)
        return;

    // A press starts with no gesture, and a branch below sets one if it needs it. The first area
    // hit wins, so the transport bar, which can float over other areas, is tested before them.
    drag = {};
    const auto p = e.position;
    const bool right = e.mods.isRightButtonDown();
    auto& view = timeline.view;

    for (size_t i = 0; i < menuTitleRects.size(); ++i)
        if (menuTitleRects[i].contains (p))
        {
            showMenu ((int) i);
            return;
        }

    if (updateBadgeRect.contains (p))
    {
        openUpdate();
        return;
    }

    if (transportGripRect.contains (p))
    {
        drag.mode = brenvo::dragTransportBar;
        drag.press = p;
        // Remembers where in the bar the mouse took hold, so that dragging does not pull its
        // corner to the pointer. A press at (310, 42) on a bar at (300, 40) gives (10, 2).
        transportGrab = p - transportRect.getTopLeft();
        return;
    }

    // The transport's tempo and time signature.
    if (transportRect.contains (p) && p.x >= transportRect.getX() + 500.0f && p.x < transportRect.getX() + 690.0f)
    {
        // The dialog opens on the bar at the playhead, wherever in this field the press was.
        openTempoDialog (brenvo::barAtTime (project.tempoMap, engine.position.load()));
        return;
    }

    // The mixer covers everything below the top bar and takes its own clicks.
    if (mixerShown)
        return;

    if (splitterRect.contains (p))
    {
        drag.mode = brenvo::dragSplitter;
        drag.press = p;
        return;
    }
    if (addTrackChipRect.contains (p))
    {
        showAddTrackMenu();
        return;
    }
    if (mixerChipRect.contains (p))
    {
        setMixerView (true);
        return;
    }

    if (headerListRect.contains (p))
    {
        if (p.y < headerListRect.getY() + headerHitHeight)
            return;
        const int t = headerRowAt (*this, p);
        // Below the last row there is nothing to press.
        if (t < 0)
            return;
        mouseDownOnHeader (t, p, right);
        return;
    }

    // The strip above the timeline holds the chips. Their tests share one repaint at the end, and
    // a press between them changes nothing.
    if (timelinePanelRect.contains (p) && p.y < timelineRect.getY())
    {
        // Leads back to the select tool from cutting and erasing only; with the envelope tool the
        // chip leaves the tool as it is.
        if (toolChipRect.contains (p) && (view.tool == brenvo::toolCut || view.tool == brenvo::toolErase))
            view.tool = brenvo::toolSelect;
        if (laneChipRect.contains (p))
        {
            view.tool = brenvo::toolEnvelope;
            showLaneMenu();
        }
        // Steps round in a circle: off, beat, bar, off.
        if (snapChipRect.contains (p))
            view.snap = view.snap == brenvo::snapOff ? brenvo::snapBeat
                      : view.snap == brenvo::snapBeat ? brenvo::snapBar
                                                      : brenvo::snapOff;
        // The two factors are each other's inverse, so one step out and one step in cancel, and
        // both hold to the middle of the timeline.
        if (zoomOutRect.contains (p))
            timeline.zoomBy (0.6666666666666666, timelineRect.getCentreX());
        if (zoomInRect.contains (p))
            timeline.zoomBy (1.5, timelineRect.getCentreX());
        repaint();
        return;
    }

    if (! timelineRect.contains (p))
        return;
    mouseDownOnTimeline (p, right);
}

void MainComponent::mouseDownOnHeader (int t, juce::Point<float> p, bool right)
{
    auto& track = project.tracks[(size_t) t];
    const float top = timeline.trackTop (t);
    const float left = headerListRect.getX();
    const auto r = brenvo::TrackHeaderRects::forRow (left, headerListRect.getWidth(), top, track.height);

    // Tested before the edge and the controls, so the right button opens the track menu wherever
    // in the row it lands.
    if (right)
    {
        showTrackMenu (t);
        return;
    }
    // Comes before the controls, so the bottom strip resizes the row even where a control reaches
    // into it.
    if (inRowEdge (*this, t, p.y))
    {
        drag = brenvo::beginTrackHeightDrag (project.tracks, t, p);
        return;
    }

    // Within the row this button covers x from 156 to 193 and y from 51 to 74.
    if (juce::Rectangle<float> (left + 156.0f, top + 51.0f, 37.0f, 23.0f).contains (p))
    {
        timeline.view.selectedTrack = t;
        fxOpenTable (t);
        repaint();
        return;
    }
    // The two flag circles return before the row is selected further down, so toggling them keeps
    // the selection where it was. The arming circle is tested after that line and does select the
    // track.
    if (r.circle[2].contains (p))
    {
        mixToggleFlag (t, 0);
        return;
    }
    if (r.circle[1].contains (p))
    {
        mixToggleFlag (t, 1);
        return;
    }

    timeline.view.selectedTrack = t;
    if (r.circle[0].contains (p))
    {
        armTrack (t);
        repaint();
        return;
    }
    // The monitor and input areas belong to tracks of kind 0. On other kinds a press there goes on
    // to the tests below and can end as a reorder.
    if (track.kind == 0 && r.monitor.contains (p))
    {
        // The undo step comes first, to keep the old flag. The flag then changes under
        // project.lock, out of step with nothing else that takes the lock.
        pushUndo();
        {
            const brenvo::ScopedLock hold (project.lock);
            track.monitor = ! track.monitor;
        }
        unsavedChanges = true;
        repaint();
        return;
    }
    if (track.kind == 0 && r.input.contains (p))
    {
        showInputMenu (t);
        return;
    }
    if (juce::Rectangle<float> (left + DragMeasures::volumeLeft, top + 54.0f, DragMeasures::volumeWidth, 18.0f).contains (p))
    {
        // The song counts as changed from the press on; mouseUp() does nothing more than repaint
        // for this gesture.
        drag = brenvo::beginTrackVolumeDrag (project, undoHistory, t, p, left);
        unsavedChanges = true;
        repaint();
        return;
    }

    // What is left of the row starts a reorder. A plain click ends here too, which is why
    // mouseUp() asks whether anything really changed.
    drag = brenvo::beginTrackReorder (project.tracks, t, p);
    repaint();
}

void MainComponent::mouseDownOnTimeline (juce::Point<float> p, bool right)
{
    auto& view = timeline.view;
    // This is the raw time under the mouse. The branches below snap it or keep it from going under
    // zero where they need to.
    const double t = timeline.xToTime (p.x);
    const float lanesY = p.y - timelineRect.getY();

    // The top of the ruler has two bands: this one for markers and scrubbing, and beneath it, down
    // to rulerHeight, the tempo points.
    if (lanesY < TimelineMetrics::barLaneHeight)
    {
        const int markerId = timeline.markerAt (p);
        if (markerId >= 0)
        {
            if (right)
                showMarkerMenu (markerId);
            else
                for (auto& m : project.markers)
                    if (m.id == markerId)
                    {
                        // Jumps to the marker's own time, since the mouse may be a little to the
                        // side of it.
                        setPlayhead (m.time);
                        break;
                    }
            return;
        }
        if (right)
        {
            showRulerMenu (timeline.snapTime (std::max (t, 0.0)));
            return;
        }
        drag.mode = brenvo::dragScrub;
        drag.press = p;
        // The playhead jumps to the press at once, and dragScrub then lets it follow the mouse.
        engine.setPosition (t);
        repaint();
        return;
    }
    if (lanesY < TimelineMetrics::rulerHeight)
    {
        // Just the tempo points that can reach this x are tested, from first up to but not
        // including last. A hit on a label opens that point's bar, and a miss opens the bar under
        // the mouse.
        const auto [first, last] = timeline.tempoPointsReaching (p.x, p.x);
        for (int i = (int) first; i < (int) last; ++i)
            if (timeline.tempoLabelBounds (i).contains (p))
            {
                openTempoDialog (project.tempoMap[(size_t) i].bar);
                return;
            }
        openTempoDialog (brenvo::barAtTime (project.tempoMap, std::max (t, 0.0)));
        return;
    }

    const int track = timeline.trackAtY (p.y);
    // A press beneath the last track clears the clip selection.
    if (track < 0)
    {
        view.selectedClip = {};
        repaint();
        return;
    }
    const auto c = timeline.clipAt (p);

    // With the envelope tool the press goes to the automation lane, so the clips under it do not
    // react.
    if (view.tool == brenvo::toolEnvelope)
    {
        view.selectedTrack = track;
        const auto target = currentLaneTarget (track);
        {
            const brenvo::ScopedLock hold (project.lock);
            // Called for its effect and not its result: the last argument asks for the lane's
            // point list to be created if missing. That can change the track, hence the lock.
            project.tracks[(size_t) track].lanePoints (target.target, target.effectId, true);
        }
        const int h = envelopePointAt (track, p);
        if (right && h >= 0)
            showEnvPointMenu (track, h, target.target, target.effectId);
        if (! right)
        {
            // A press on a point picks it up, and a press elsewhere adds a point and picks that
            // up. Either way one undo step is taken before the drag, in the second case by
            // addAutomationPoint().
            int index = h;
            if (h >= 0)
                pushUndo();
            else
            {
                const double time = std::max (timeline.snapTime (t), 0.0);
                const float value = laneYToValue (track, p.y);
                addAutomationPoint (track, target.target, target.effectId, time, value);
                auto* points = project.tracks[(size_t) track].lanePoints (target.target, target.effectId, false);
                // Sorting may have moved the new point away from the end, so it is found by the
                // exact values just passed in. After adding 2.0 to points at 1.0, 2.0 and 4.0, the
                // search from the end stops at index 2, the later of two equal points.
                for (int i = points != nullptr ? (int) points->size() : 0; i-- > 0;)
                    if ((*points)[(size_t) i].time == time && (*points)[(size_t) i].value == value)
                    {
                        index = i;
                        break;
                    }
            }
            if (const auto* points = project.tracks[(size_t) track].lanePoints (target.target, target.effectId, false);
                points != nullptr && index >= 0)
            {
                drag.mode = brenvo::dragEnvelopePoint;
                drag.press = p;
                // The gesture keeps a track handle and a point key instead of indexes, so
                // mouseDrag() can find both again after the lists have changed.
                drag.pointTrack = brenvo::TrackHandle::of (project.tracks, track);
                drag.pointTarget = target.target;
                drag.pointEffect = target.effectId;
                drag.point = brenvo::keyOfPoint (*points, index);
            }
        }
        repaint();
        return;
    }

    view.selectedTrack = track;
    if (right)
    {
        if (c.isNone())
            showEmptyMenu (track, std::max (timeline.snapTime (t), 0.0));
        else
            showClipMenu (c, timeline.snapTime (t));
        repaint();
        return;
    }

    if (view.tool == brenvo::toolCut)
    {
        // The cut falls on the snapped time, not at the exact mouse position. A split that does
        // not happen leaves the song unchanged.
        if (! c.isNone() && brenvo::splitClip (project, undoHistory, c, timeline.snapTime (t)))
            unsavedChanges = true;
        repaint();
        return;
    }
    if (view.tool == brenvo::toolErase)
    {
        if (! c.isNone() && brenvo::deleteClip (project, undoHistory, c, view.selectedClip))
            unsavedChanges = true;
        repaint();
        return;
    }

    if (! c.isNone())
    {
        view.selectedClip = c;
        // If the clip cannot be found, it stays selected but no drag begins.
        if (auto* clip = timeline.findClip (c))
            drag = brenvo::beginClipDrag (project.tracks, c, timeline.clipBounds (*clip, c.track), p, t);
        repaint();
        return;
    }

    // Empty space in a lane acts like the bar lane: the playhead moves there and follows the
    // mouse.
    view.selectedClip = {};
    drag.mode = brenvo::dragScrub;
    drag.press = p;
    engine.setPosition (t);
    repaint();
}

//==============================================================================
// Drag

void MainComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (overlay != nullptr)
        return;
    const auto q = e.position;

    // The press has already decided what the movement means. A press that began no gesture ends in
    // the default.
    switch (drag.mode)
    {
        case brenvo::dragScrub:
            engine.setPosition (brenvo::scrubTime (timeline, q.x)); // ignored while recording
            repaint();
            break;

        case brenvo::dragMoveClip:
        case brenvo::dragTrimStart:
        case brenvo::dragTrimEnd:
            // Each movement updates the drag record, which paint() reads to show the clip. The
            // drop itself is settled by finishClipDrag() on release.
            if (brenvo::updateClipDrag (drag, timeline, q))
                repaint();
            break;

        case brenvo::dragTrackVolume:
            if (brenvo::updateTrackVolumeDrag (drag, project, q.x, headerListRect.getX()))
                repaint();
            break;

        case brenvo::dragEnvelopePoint:
        {
            // Resolved again on each movement, because an undo can replace the tracks and their
            // points in the middle of a gesture.
            const int track = drag.pointTrack.resolve (project.tracks);
            auto* points = track >= 0 ? project.tracks[(size_t) track].lanePoints (drag.pointTarget, drag.pointEffect, false)
                                      : nullptr;
            const int index = points != nullptr ? brenvo::findPoint (*points, drag.point) : -1;
            if (index < 0)
            {
                drag = {}; // the point went (an undo, a recording pass over it): the gesture ends
                break;
            }
            {
                const brenvo::ScopedLock hold (project.lock);
                auto& point = (*points)[(size_t) index];
                point.time = brenvo::envelopeDragTime (timeline.snapTime (timeline.xToTime (q.x)), *points, index);
                point.value = laneYToValue (track, q.y);
                // The point has just moved, so its key is taken anew. With the old key the next
                // findPoint() could miss it and end the drag.
                drag.point = brenvo::keyOfPoint (*points, index);
            }
            unsavedChanges = true;
            repaint();
            break;
        }

        case brenvo::dragTrackHeight:
            if (brenvo::updateTrackHeightDrag (drag, project, q.y))
            {
                // A lower row shortens the whole list, which can leave the scroll position past
                // its end.
                timeline.clampScroll();
                repaint();
            }
            break;

        case brenvo::dragSplitter:
            // Dragging the splitter opens a collapsed area. It also ends the automatic ratio, so
            // that resized() works from the ratio chosen here.
            bottomCollapsed = false;
            autoRatio = false;
            mainRatio = brenvo::splitterRatio (q.y, topBarRect.getBottom(), (float) getHeight());
            resized();
            repaint();
            break;

        case brenvo::dragTransportBar:
            // Tells mouseUp() that this was a drag and not a click on the grip.
            drag.moved = true;
            transportFloating = true;
            // This position may lie outside the window. resized() lays the bar out from it, and on
            // release the place it really got is stored.
            transportFloatPos = brenvo::transportDragPosition (q, transportGrab);
            resized();
            repaint();
            break;

        case brenvo::dragTrackReorder:
            // The undo step is handed over apart from the move, so a drag across several rows need
            // not take one for each row.
            brenvo::updateTrackReorder (
                drag, timeline, q.y, [this] (int from, int to) { moveTrack (from, to, false); }, [this] { pushUndo(); });
            break;

        default:
            break;
    }
}

//==============================================================================
// Release

void MainComponent::mouseUp (const juce::MouseEvent&)
{
    // The gesture is copied out and cleared first, so the calls and repaints below no longer find
    // a drag in progress.
    const auto saved = drag;
    drag = {};

    switch (saved.mode)
    {
        case brenvo::dragTransportBar:
            if (! saved.moved)
                break; // a click on the grip moves nothing
            // Tests the bar as last laid out, not the mouse position.
            if (brenvo::transportDocks (transportRect.getY(), topBarRect.getBottom()))
                transportFloating = false;
            else // where it came to rest inside the window, not where the mouse went past the edge
                transportFloatPos = transportRect.getTopLeft().roundToInt();
            unsavedChanges = true; // the layout is saved with the song
            resized();
            repaint();
            break;

        case brenvo::dragTrackHeight:
        case brenvo::dragTrackReorder:
            // A click that moved nothing is no change: no question about saving, no autosave.
            if (brenvo::trackGestureChanged (saved, project.tracks))
                unsavedChanges = true;
            repaint();
            break;

        case brenvo::dragMoveClip:
        case brenvo::dragTrimStart:
        case brenvo::dragTrimEnd:
            // Of these results, only a committed drop marks the song as changed. An unmoved one
            // still repaints, because paint() may have drawn the clip as being dragged.
            switch (brenvo::finishClipDrag (saved, project, undoHistory, timeline.view.selectedTrack, timeline.view.selectedClip))
            {
                case brenvo::ClipDrop::committed:
                    unsavedChanges = true;
                    repaint();
                    break;
                case brenvo::ClipDrop::unmoved:
                    repaint();
                    break;
                case brenvo::ClipDrop::gone:
                case brenvo::ClipDrop::notClipDrag:
                    break;
            }
            break;

        // Volume, envelope and splitter drags have made their changes on the way, so a last
        // repaint is enough.
        default:
            repaint();
            break;
    }
}

//==============================================================================
// Hover

void MainComponent::mouseMove (const juce::MouseEvent& e)
{
    if (overlay != nullptr)
        return;
    const auto p = e.position;
    auto& view = timeline.view;
    view.lastMouse = p;
    view.mouseOverTimeline = timelineRect.contains (p);

    if (! updateBadgeRect.isEmpty())
        repaint (topBarRect.withY (topBarRect.getY() - 50.0f).withHeight (100.0f).getSmallestIntegerContainer());

    // Starts from the normal cursor on each move, so leaving a special area brings it back. The
    // first area that matches wins.
    auto cursor = juce::MouseCursor::NormalCursor;
    const bool overLanes = view.mouseOverTimeline && p.y >= timeline.lanesTop();
    if (! mixerShown && splitterRect.contains (p))
        cursor = juce::MouseCursor::UpDownResizeCursor;
    else if (transportGripRect.contains (p))
        cursor = juce::MouseCursor::DraggingHandCursor;
    else if (! mixerShown && headerListRect.contains (p) && p.y >= headerListRect.getY() + headerHitHeight)
    {
        const int t = headerRowAt (*this, p);
        if (t >= 0 && inRowEdge (*this, t, p.y))
            cursor = juce::MouseCursor::UpDownResizeCursor;
    }
    else if (overLanes && ! mixerShown)
    {
        if (view.tool != brenvo::toolSelect)
            cursor = juce::MouseCursor::CrosshairCursor;
        else
        {
            const auto c = timeline.clipAt (p);
            // Near its ends a clip would be trimmed instead of moved, and the cursor shows that
            // before the press.
            if (auto* clip = timeline.findClip (c))
                if (brenvo::clipEdgeMode (timeline.clipBounds (*clip, c.track), p.x) != brenvo::dragMoveClip)
                    cursor = juce::MouseCursor::LeftRightResizeCursor;
        }
    }
    // The hand is a last resort, for places where no test above has chosen a cursor.
    if (! overLanes && cursor == juce::MouseCursor::NormalCursor)
    {
        if (! mixerShown && addTrackChipRect.contains (p))
            cursor = juce::MouseCursor::PointingHandCursor;
        for (auto& r : menuTitleRects)
            if (r.contains (p))
                cursor = juce::MouseCursor::PointingHandCursor;
    }
    setMouseCursor (cursor);

    // With the cut tool the timeline's drawing depends on lastMouse, so it is repainted with each
    // move. mouseExit() repaints it once more when the mouse leaves.
    if (view.tool == brenvo::toolCut)
        repaint (timelineRect.getSmallestIntegerContainer());
}

void MainComponent::mouseExit (const juce::MouseEvent&)
{
    timeline.view.mouseOverTimeline = false;
    if (timeline.view.tool == brenvo::toolCut)
        repaint (timelineRect.getSmallestIntegerContainer());
}

//==============================================================================
// Double click

void MainComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (overlay != nullptr)
        return;
    const auto p = e.position;

    // JUCE calls this after the second click's release, so mouseDown() and mouseUp() have already
    // run. They did not move the bar, as a click without a drag leaves it alone, and the toggle
    // starts from its old state.
    if (transportGripRect.contains (p))
    {
        transportFloating = ! transportFloating;
        transportFloatPos = { juce::roundToInt (transportRect.getX()),
                              juce::roundToInt (topBarRect.getY() + topBarRect.getHeight() + 60.0f) };
        resized();
        repaint();
        return;
    }
    if (mixerShown)
        return;
    if (splitterRect.contains (p))
    {
        bottomCollapsed = ! bottomCollapsed;
        resized();
        repaint();
        return;
    }

    if (timelineRect.contains (p))
    {
        const int track = timeline.trackAtY (p.y);
        // Double clicks on the timeline act on tracks of kind 1 only: on an empty spot they make a
        // clip, on a clip they select it.
        if (track < 0 || project.tracks[(size_t) track].kind != 1)
            return;
        const auto c = timeline.clipAt (p);
        if (c.isNone())
        {
            auto& view = timeline.view;
            // The current selection is handed over by track and clip, so newClip() works on the
            // view's own fields.
            const auto result = brenvo::newClip (project, undoHistory, track, timeline.xToTime (p.x), view.selectedTrack,
                                                 view.selectedClip);
            if (result.changed)
            {
                unsavedChanges = true;
                // A negative tab means that the bottom area stays on the tab it has.
                if (result.bottomTab >= 0)
                    setBottomTab (result.bottomTab);
                repaint();
            }
        }
        else
        {
            selectClip (c);
            repaint();
        }
        return;
    }

    if (headerListRect.contains (p) && p.y >= headerListRect.getY() + headerHitHeight)
    {
        const int t = headerRowAt (*this, p);
        // Only the name field starts a rename. A double click elsewhere in the row has done its
        // work through the two single clicks.
        if (t >= 0
            && brenvo::TrackHeaderRects::forRow (headerListRect.getX(), headerListRect.getWidth(), timeline.trackTop (t),
                                                 timeline.trackHeight (t))
                   .name.contains (p))
            startRename (t);
    }
}

//==============================================================================
// Automation point edit

void MainComponent::addAutomationPoint (int track, int target, int effectId, double time, float value)
{
    // An index outside the song is turned away before the undo step, so it leaves no empty step
    // behind.
    if (track < 0 || track >= (int) project.tracks.size())
        return;
    pushUndo();
    {
        // Appending and sorting happen under one lock, so code that takes the lock to read the
        // points does not find the new one out of order.
        const brenvo::ScopedLock hold (project.lock);
        if (auto* points = project.tracks[(size_t) track].lanePoints (target, effectId, true))
        {
            points->push_back ({ time, value, 0 });
            brenvo::stableSortPoints (*points);
        }
    }
    unsavedChanges = true;
    repaint();
}
