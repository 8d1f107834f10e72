// The main component's own mouse handling: clip moves and trims, the edit tools, header rows,
// splitter, transport bar, scrubbing, double clicks, envelope points and hover cursors.
#include "MouseTestKit.h"

#include "look/Palette.h"

using namespace brenvo::test;

namespace
{
// Feeds hand-built mouse events straight into the main component's handlers, then checks song
// data, view state, drag mode and undo history. Tests usually place clips directly in the project,
// turn times and rows into pixels with the fixture's helpers, and run a press, some drags and a
// release. With 100 px per second and snapping off, expected times follow from pixel distances:
// 150 px is 1.5 s. Clips are looked up again by id after each edit, because moves, cuts and undo
// change which track or slot holds them. Geometry is read from the live layout, so it must be read
// again once a gesture has moved something.
class Mouse : public MouseFixture
{
protected:
    brenvo::TrackHeaderRects header (int track) const
    {
        const auto& list = main->headerListRect;
        return brenvo::TrackHeaderRects::forRow (list.getX(), list.getWidth(), main->timeline.trackTop (track),
                                                 main->timeline.trackHeight (track));
    }

    // A spot of a header row that holds no control.
    juce::Point<float> headerBlank (int track) const
    {
        return { main->headerListRect.getX() + 200.0f, main->timeline.trackTop (track) + 14.0f };
    }
};
} // namespace

TEST_F (Mouse, ClipMovesOnlyOnReleaseWithOneUndoStep)
{
    // The clip covers 1 to 3 s, so a press at 2 s is 100 px from either edge and starts a move,
    // not a trim.
    const int id = addClip (0, 1.0, 2.0);
    const auto from = at (2.0, 0);

    // Below the 3 px threshold a press and release only selects.
    press (from);
    dragTo (from + juce::Point<float> (2.0f, 0.0f));
    release (from + juce::Point<float> (2.0f, 0.0f));
    EXPECT_EQ (main->timeline.view.selectedClip, (brenvo::ClipRef { 0, id }));
    EXPECT_EQ (clip (id)->start, 1.0);
    // A mere click must leave neither an undo step nor an unsaved song, so the step cannot be
    // taken at the press.
    EXPECT_FALSE (main->undoHistory.canUndo());
    EXPECT_FALSE (main->unsavedChanges);
    EXPECT_EQ (main->drag.mode, brenvo::dragNone);

    // Past it the preview follows the mouse; the clip itself stays until the release.
    press (from);
    // Exactly 3 px already counts as a drag; the 2 px above did not.
    dragTo (from + juce::Point<float> (3.0f, 0.0f));
    dragTo (from + juce::Point<float> (150.0f, 0.0f));
    EXPECT_TRUE (main->drag.moved);
    // 150 px is 1.5 s, so the preview starts at 1.0 + 1.5 = 2.5 s while the stored clip still
    // reads 1.0.
    EXPECT_NEAR (main->drag.preview.start, 2.5, 1e-6);
    EXPECT_EQ (clip (id)->start, 1.0);
    release (from + juce::Point<float> (150.0f, 0.0f));

    EXPECT_NEAR (clip (id)->start, 2.5, 1e-6);
    EXPECT_EQ (clip (id)->length, 2.0);
    // Two drag events and a release still make a single step, so one undo brings back the original
    // start.
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
    EXPECT_TRUE (main->unsavedChanges);

    main->undo();
    EXPECT_EQ (clip (id)->start, 1.0);
    main->redo();
    EXPECT_NEAR (clip (id)->start, 2.5, 1e-6);
}

TEST_F (Mouse, SnappingPutsAMovedClipOnTheNearestBeat)
{
    const int id = addClip (0, 1.0, 2.0);
    const auto from = at (2.0, 0);

    main->timeline.view.snap = brenvo::snapBeat; // 120 BPM: beats every 0.5 s
    // 30 px would put the start at 1.3 s. The beat at 1.5 is 0.2 s away and the one at 1.0 is 0.3
    // s away, so it lands on 1.5.
    gesture (from, from + juce::Point<float> (30.0f, 0.0f));
    EXPECT_DOUBLE_EQ (clip (id)->start, 1.5);

    main->timeline.view.snap = brenvo::snapOff;
    // The clip now spans 1.5 to 3.5 s, so it is grabbed at its new middle; without snapping 1.5 +
    // 0.3 gives 1.8.
    gesture (at (2.5, 0), at (2.5, 0) + juce::Point<float> (30.0f, 0.0f));
    EXPECT_NEAR (clip (id)->start, 1.8, 1e-6);
}

TEST_F (Mouse, MovedClipsLandOnTheRowOfTheirKind)
{
    const int first = addClip (0, 1.0, 2.0);
    const int last = addClip (2, 5.0, 2.0);
    // This height is inside the timeline but still above the first track row, so a drop here has
    // no row of its own.
    const float rulerY = main->timelineRect.getY() + 40.0f;
    const float belowRows = main->timeline.trackTop (2) + main->timeline.trackHeight (2) + 20.0f;

    struct Case
    {
        const char* name;
        int clip;
        double grabTime;
        float dropY;
        int expectedTrack;
    };
    // The target row depends on where the mouse is dropped, but a clip never lands on a track of
    // the other kind: over the MIDI row an audio clip keeps its track and takes only the new time.
    const Case cases[] = {
        { "onto the other audio track", first, 2.0, at (0.0, 2).y, 2 },
        { "onto the MIDI track: only the time changes", first, 2.0, at (0.0, 1).y, 0 },
        { "below the last row: the last track", first, 2.0, belowRows, 2 },
        { "above the lanes: the first track", last, 6.0, rulerY, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const double start = clip (c.clip)->start;
        const auto from = at (c.grabTime, trackOf (c.clip));
        // Each case also moves 50 px to the right, so the 0.5 s shift shows that time and track
        // change in the same gesture.
        gesture (from, { from.x + 50.0f, c.dropY });

        EXPECT_EQ (trackOf (c.clip), c.expectedTrack);
        ASSERT_NE (clip (c.clip), nullptr);
        EXPECT_NEAR (clip (c.clip)->start, start + 0.5, 1e-6);
        EXPECT_EQ (main->timeline.view.selectedTrack, c.expectedTrack);
        EXPECT_EQ (main->timeline.view.selectedClip, (brenvo::ClipRef { c.expectedTrack, c.clip }));

        // Undoing puts the clip back on its track and time, which the next case needs for its
        // fixed grab time to hit the clip.
        main->undo();
        EXPECT_EQ (clip (c.clip)->start, start);
    }
}

TEST_F (Mouse, DroppingOverAClipCutsAwayWhatItCovers)
{
    // The moved clip goes from 1…3 to 2…4 s, and the other one covers 3…6 s, so they overlap from
    // 3 to 4 s.
    const int moved = addClip (0, 1.0, 2.0);
    const int under = addClip (2, 3.0, 3.0);

    const auto from = at (2.0, 0);
    gesture (from, { from.x + 100.0f, at (0.0, 2).y }); // lands at 2…4 on track 2

    const auto& clips = main->project.tracks[2].clips;
    ASSERT_EQ (clips.size(), 2u);
    EXPECT_EQ (trackOf (moved), 2);
    // What is left of the covered clip is its right part, which gets a new id.
    const auto& rest = clips[0].id == moved ? clips[1] : clips[0];
    EXPECT_NE (rest.id, under);
    EXPECT_NEAR (rest.start, 4.0, 1e-6);
    EXPECT_NEAR (rest.length, 2.0, 1e-6);
    // The remainder starts 1 s later than the covered clip did, so its offset into the source
    // grows by the same 1 s and the audio that is left keeps its place in time.
    EXPECT_NEAR (rest.offset, 1.0, 1e-6);
    EXPECT_TRUE (main->project.tracks[0].clips.empty());
}

TEST_F (Mouse, TrimsStopAtTheSourceAndAtTheShortestLength)
{
    // 5 s of source played from 1 s: the clip 2…4 can reach back to 1 s and on to 6 s.
    const int id = addClip (0, 2.0, 2.0);
    // This reference serves only to prepare the clip before the first gesture; later checks find
    // the clip by id, so they don't depend on the element staying where it is.
    auto& c = main->project.tracks[0].clips[0];
    c.source = silentSource (5.0);
    c.offset = 1.0;

    struct Case
    {
        const char* name;
        // The grab times lie 2 px inside the clip, at 2.02 for the start and 3.98 for the end,
        // which is close enough to pick a trim instead of a move.
        double grab; // near an edge
        float dx;
        double start, offset, length;
    };
    // Trimming the start shifts start and offset together and keeps the end at 4 s: far right
    // gives start 4 - 0.05 = 3.95 and offset 1 + 1.95 = 2.95. Trimming the end changes only the
    // length, at most the 5 s source less the 1 s offset, which is 4.
    const Case cases[] = {
        { "start far left: the source's beginning", 2.02, -500.0f, 1.0, 0.0, 3.0 },
        { "start far right: 0.05 s before the end", 2.02, 500.0f, 3.95, 2.95, 0.05 },
        { "end far right: the source's end", 3.98, 500.0f, 2.0, 1.0, 4.0 },
        { "end far left: 0.05 s after the start", 3.98, -500.0f, 2.0, 1.0, 0.05 },
        { "end by 0.5 s", 3.98, 50.0f, 2.0, 1.0, 2.5 },
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto from = at (k.grab, 0);
        gesture (from, from + juce::Point<float> (k.dx, 0.0f));
        const auto* trimmed = clip (id);
        ASSERT_NE (trimmed, nullptr);
        EXPECT_NEAR (trimmed->start, k.start, 1e-6);
        EXPECT_NEAR (trimmed->offset, k.offset, 1e-6);
        EXPECT_NEAR (trimmed->length, k.length, 1e-6);
        // Every case expects to begin from the clip at 2…4 s, so the trim is undone before the
        // next one.
        main->undo();
        EXPECT_EQ (clip (id)->length, 2.0);
    }

    // A MIDI clip's end has no source to stop at.
    auto& midi = main->project.tracks[1];
    // The list gets a copy, but the id in this local stays the same and serves to find the clip
    // after the trim.
    auto note = silentClip (main->project, 1.0, 1.0);
    note.midi = true;
    midi.clips.push_back (note);
    const auto from = at (1.98, 1);
    // The clip ends at 2 s and is pulled by 8 s to 10 s, so its length becomes 9 with nothing to
    // limit it.
    gesture (from, from + juce::Point<float> (800.0f, 0.0f));
    EXPECT_NEAR (clip (note.id)->length, 9.0, 1e-6);
}

TEST_F (Mouse, EdgesTrimOnlyClipsAtLeast24PixelsWide)
{
    struct Case { double length; int mode; };
    const Case cases[] = { { 0.24, brenvo::dragMoveClip }, { 0.25, brenvo::dragTrimStart } }; // 23 and 24 px
    for (auto& k : cases)
    {
        const int id = addClip (2, 6.0, k.length);
        const auto bounds = main->timeline.clipBounds (*clip (id), 2);
        // A clip is drawn 1 px narrower than its time span, so 0.24 s gives 23 px and 0.25 s gives
        // 24. The check guards the premise of the two cases.
        ASSERT_NEAR (bounds.getWidth(), k.length * 100.0 - 1.0, 1e-3);
        // The spot 3 px inside the left edge is the same for both widths, so only the width
        // decides between move and trim.
        press ({ bounds.getX() + 3.0f, bounds.getCentreY() });
        EXPECT_EQ (main->drag.mode, k.mode);
        release ({ bounds.getX() + 3.0f, bounds.getCentreY() });
        // Both cases place a clip at 6 s on this track; the first must go or the second would lie
        // on top of it.
        main->project.tracks[2].clips.clear();
    }
}

TEST_F (Mouse, LockedClipsAreSelectedButNeverDragged)
{
    const int id = addClip (0, 1.0, 2.0);
    main->project.tracks[0].clips[0].locked = true;
    // The path is far beyond the threshold and ends on another audio track, so only the lock can
    // keep the clip in place.
    gesture (at (2.0, 0), at (4.0, 2));
    EXPECT_EQ (main->timeline.view.selectedClip, (brenvo::ClipRef { 0, id }));
    EXPECT_EQ (trackOf (id), 0);
    EXPECT_EQ (clip (id)->start, 1.0);
    EXPECT_FALSE (main->undoHistory.canUndo());
}

TEST_F (Mouse, ClipGoneDuringTheDragEndsItSilently)
{
    const int id = addClip (0, 1.0, 2.0);
    // The press selects the clip, which is what gives the delete command its target; the 50 px
    // drag then makes the move a live one.
    press (at (2.0, 0));
    dragTo (at (2.5, 0));
    EXPECT_TRUE (main->runCommand ("delete")); // a key while the button is held
    ASSERT_EQ (clip (id), nullptr);
    // The count is taken after the deletion, so that the check below concerns only what the rest
    // of the drag adds.
    const auto steps = main->undoHistory.undoCount();

    dragTo (at (3.0, 0));
    release (at (3.0, 0));
    EXPECT_TRUE (main->project.tracks[0].clips.empty());
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
}

TEST_F (Mouse, CutAndEraseToolsSplitAndDeleteThePressedClip)
{
    const int id = addClip (0, 1.0, 2.0);
    main->timeline.view.tool = brenvo::toolCut;
    // With snapping off the cut falls exactly at 1.5 s: the left part of 0.5 s keeps the id, and
    // the right part of 1.5 s is a separate clip.
    press (at (1.5, 0));
    release (at (1.5, 0));
    ASSERT_EQ (main->project.tracks[0].clips.size(), 2u);
    EXPECT_NEAR (clip (id)->length, 0.5, 1e-6);
    EXPECT_EQ (main->drag.mode, brenvo::dragNone);

    // A press beside every clip cuts nothing.
    press (at (8.0, 0));
    EXPECT_EQ (main->project.tracks[0].clips.size(), 2u);

    main->timeline.view.tool = brenvo::toolErase;
    press (at (1.2, 0));
    ASSERT_EQ (main->project.tracks[0].clips.size(), 1u);
    EXPECT_EQ (clip (id), nullptr);
    // One step for the cut and one for the erase; the press that hit no clip added none. The two
    // undos below therefore lead back to the whole clip.
    EXPECT_EQ (main->undoHistory.undoCount(), 2u);
    EXPECT_TRUE (main->unsavedChanges);

    main->undo();
    main->undo();
    ASSERT_EQ (main->project.tracks[0].clips.size(), 1u);
    EXPECT_EQ (clip (id)->length, 2.0);
}

// The slider runs over 100 px starting 55 px from the list's left edge: 105 px gives (105 - 55) /
// 100 = 0.5, and anything further right stops at 1.
TEST_F (Mouse, HeaderVolumeTakesOneUndoStepPerDrag)
{
    const float left = main->headerListRect.getX();
    const float y = main->timeline.trackTop (0) + 60.0f;

    press ({ left + 55.0f, y });
    EXPECT_EQ (main->project.tracks[0].volume, 0.0f);
    dragTo ({ left + 105.0f, y });
    EXPECT_FLOAT_EQ (main->project.tracks[0].volume, 0.5f);
    dragTo ({ left + 400.0f, y });
    EXPECT_EQ (main->project.tracks[0].volume, 1.0f);
    release ({ left + 400.0f, y });
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);

    // The press itself already set the volume to 0, so getting 0.8 back shows that the undo state
    // was saved before the press changed anything.
    main->undo();
    EXPECT_FLOAT_EQ (main->project.tracks[0].volume, 0.8f);
}

TEST_F (Mouse, HeaderEdgeResizesBetween52And600Pixels)
{
    // The row is 76 px high, and the grab is 2 px above its lower edge, inside the strip that
    // resizes.
    const float edge = main->timeline.trackTop (0) + 76.0f - 2.0f;
    const float x = main->headerListRect.getX() + 100.0f;

    press ({ x, edge });
    dragTo ({ x, edge + 30.0f });
    EXPECT_FLOAT_EQ (main->project.tracks[0].height, 106.0f);
    dragTo ({ x, edge + 2000.0f });
    EXPECT_EQ (main->project.tracks[0].height, 600.0f);
    dragTo ({ x, edge - 2000.0f });
    EXPECT_EQ (main->project.tracks[0].height, 52.0f);
    release ({ x, edge - 2000.0f });
    EXPECT_TRUE (main->unsavedChanges);
    // A row's height is saved with the song, so it marks unsaved changes, but it makes no undo
    // step.
    EXPECT_FALSE (main->undoHistory.canUndo());
}

TEST_F (Mouse, HeaderDragReordersOneRowPerMiddleCrossedWithOneUndoStep)
{
    // The uid travels with the track, so the index at which it is found tells how far the row has
    // moved.
    const int uid = main->project.tracks[0].uid;
    const auto from = headerBlank (0);

    press (from);
    dragTo (from + juce::Point<float> (0.0f, 4.0f));
    EXPECT_EQ (main->project.tracks[0].uid, uid);
    EXPECT_FALSE (main->undoHistory.canUndo());

    // Past the middle of row 1, then past the middle of row 2.
    dragTo ({ from.x, main->timeline.trackTop (1) + 40.0f });
    EXPECT_EQ (main->project.tracks[1].uid, uid);
    // Rows swap while the button is still held, one each time the mouse passes a middle: 40 px
    // into a 76 px row is just beyond its middle at 38.
    dragTo ({ from.x, main->timeline.trackTop (2) + 40.0f });
    EXPECT_EQ (main->project.tracks[2].uid, uid);
    release ({ from.x, main->timeline.trackTop (2) + 40.0f });
    // Both swaps belong to one drag, so a single undo has to carry the track back over two rows.
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
    EXPECT_TRUE (main->unsavedChanges);

    main->undo();
    EXPECT_EQ (main->project.tracks[0].uid, uid);
}

// A press and release that move nothing must leave the song unchanged: otherwise every click on
// a header would bring an autosave and a needless "Uložit změny?".
TEST_F (Mouse, GesturesThatMoveNothingChangeNothing)
{
    const float x = main->headerListRect.getX() + 100.0f;
    const float edge = main->timeline.trackTop (0) + 76.0f - 2.0f;
    const auto blank = headerBlank (1);
    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> path; // press, drag events, release
    };
    // In the edge case dragged back the row really grows for a moment, so what counts is the
    // height at the release compared with that at the press, not whether a drag took place.
    for (const auto& c : { Case { "header click", { blank, blank } },
                           Case { "reorder short of its threshold", { blank, blank + juce::Point<float> (0.0f, 4.0f), blank } },
                           Case { "edge click", { { x, edge }, { x, edge } } },
                           Case { "edge dragged back", { { x, edge }, { x, edge + 30.0f }, { x, edge }, { x, edge } } },
                           Case { "transport grip click", { main->transportGripRect.getCentre(), main->transportGripRect.getCentre() } } })
    {
        // The flag is cleared for every case, so a failure points to the gesture that caused it.
        main->unsavedChanges = false;
        const auto tracksBefore = main->project.tracks.size();
        const int firstUid = main->project.tracks[0].uid;
        press (c.path.front());
        // The first point is the press and the last one the release, so only those between become
        // drag events; a path of two points sends none.
        for (size_t i = 1; i + 1 < c.path.size(); ++i)
            dragTo (c.path[i]);
        release (c.path.back());
        EXPECT_FALSE (main->unsavedChanges) << c.name;
        EXPECT_FALSE (main->undoHistory.canUndo()) << c.name;
        EXPECT_EQ (main->project.tracks.size(), tracksBefore) << c.name;
        EXPECT_EQ (main->project.tracks[0].uid, firstUid) << c.name;
        EXPECT_EQ (main->project.tracks[0].height, 76.0f) << c.name;
        EXPECT_FALSE (main->transportFloating) << c.name;
    }
}

TEST_F (Mouse, HeaderButtonsMuteSoloAndSelect)
{
    const auto r = header (2);
    // The buttons act on the press, which is why no release follows.
    press (r.circle[2].getCentre());
    EXPECT_TRUE (main->project.tracks[2].mute);
    press (r.circle[1].getCentre());
    EXPECT_TRUE (main->project.tracks[2].solo);
    // Every button press is a step of its own, unlike the volume drag, where a whole gesture makes
    // one.
    EXPECT_EQ (main->undoHistory.undoCount(), 2u);

    press (r.monitor.getCentre());
    EXPECT_TRUE (main->project.tracks[2].monitor);
    EXPECT_EQ (main->timeline.view.selectedTrack, 2);
    EXPECT_EQ (main->undoHistory.undoCount(), 3u);

    // Beside the ruler the column takes no clicks.
    press ({ main->headerListRect.getX() + 100.0f, main->headerListRect.getY() + 20.0f });
    EXPECT_EQ (main->drag.mode, brenvo::dragNone);
}

TEST_F (Mouse, SplitterShareStaysBetweenItsLimits)
{
    // Switched on first, so that the check after the drag can show that moving the splitter by
    // hand turns it off.
    main->autoRatio = true;
    const auto grip = main->splitterRect.getCentre();
    press (grip);
    EXPECT_EQ (main->drag.mode, brenvo::dragSplitter);
    // Both targets lie beyond what the splitter may reach, so the share stops at its limits of 0.2
    // and 0.85.
    dragTo ({ grip.x, 0.0f });
    EXPECT_FLOAT_EQ (main->mainRatio, 0.2f);
    EXPECT_FALSE (main->autoRatio);
    dragTo ({ grip.x, 2000.0f });
    EXPECT_FLOAT_EQ (main->mainRatio, 0.85f);
    release ({ grip.x, 2000.0f });

    // The layout followed: the splitter sits lower now.
    EXPECT_GT (main->splitterRect.getCentreY(), grip.y);
}

TEST_F (Mouse, TransportBarFloatsWhileDraggedAndDocksAboveTheTopBar)
{
    const auto grip = main->transportGripRect.getCentre();
    // The distance from the bar's corner to the grabbed point. The bar keeps it while it moves, so
    // its corner is always the mouse position minus this offset.
    const auto grab = grip - main->transportRect.getTopLeft();
    press (grip);
    dragTo ({ 700.0f, 400.0f });
    EXPECT_TRUE (main->transportFloating);
    EXPECT_EQ (main->transportFloatPos, (juce::Point<float> (700.0f, 400.0f) - grab).roundToInt());
    release ({ 700.0f, 400.0f });
    EXPECT_TRUE (main->transportFloating);
    EXPECT_TRUE (main->unsavedChanges);

    // The grip has moved along with the bar, so its position has to be read again.
    const auto floatingGrip = main->transportGripRect.getCentre();
    press (floatingGrip);
    // With the mouse at the height of the grab offset the bar's top comes to y = 0, which is
    // within the docking range at the top.
    dragTo ({ floatingGrip.x, grab.y });
    release ({ floatingGrip.x, grab.y });
    EXPECT_FALSE (main->transportFloating);

    // A double click on the grip undocks it below the top bar.
    doubleClick (main->transportGripRect.getCentre());
    EXPECT_TRUE (main->transportFloating);
    EXPECT_EQ (main->transportFloatPos.y, juce::roundToInt (main->topBarRect.getBottom() + 60.0f));
}

TEST_F (Mouse, FloatingTransportStaysAbovePanelsAndInsideTheWindow)
{
    main->setVisible (true); // hit tests find only visible components
    // Dragged by its grip down over the bottom panel and on past the window's lower edge.
    const auto grip = main->transportGripRect.getCentre();
    press (grip);
    dragTo ({ 900.0f, 2000.0f });
    release ({ 900.0f, 2000.0f });
    ASSERT_TRUE (main->transportFloating);

    auto& layer = main->floatingTransport;
    // Repeated after every change of layout, since each of them could push the bar outside the
    // window or put a panel over it.
    auto checkOnTop = [&] (const char* when) {
        SCOPED_TRACE (when);
        const auto bar = main->transportRect;
        EXPECT_TRUE (main->getLocalBounds().toFloat().contains (bar));
        // Every button and the clock answer the mouse, and the bar is painted over the panels.
        for (size_t i = 0; i < main->layout.transportButtons.size(); ++i)
            EXPECT_EQ (main->getComponentAt (main->iconButtons[i].getBounds().getCentre()), &main->iconButtons[i]);
        // A spot on the bar with no button, so the hit must be the bar's layer itself and not one
        // of its children or a panel below.
        const juce::Point<int> clock ((int) bar.getX() + 420, (int) bar.getCentreY());
        EXPECT_EQ (main->getComponentAt (clock), &layer);
        const auto image = main->createComponentSnapshot (main->getLocalBounds());
        EXPECT_EQ (image.getPixelAt ((int) bar.getX() + 358, (int) bar.getY() + 5), brenvo::Palette::panel.colour());
    };
    // The bar must really overlap these panels, or the check of what lies on top would prove
    // nothing.
    EXPECT_TRUE (main->transportRect.intersects (main->bottomRect));
    EXPECT_TRUE (main->transportRect.intersects (main->masterRect));
    checkOnTop ("over the bottom panel");

    main->setSize (1024, 600);
    checkOnTop ("after the window shrank");
    main->setMixerView (true);
    checkOnTop ("over the mixer");
    main->setMixerView (false);

    // Its grip still moves it there, through the bar's own layer, and the position kept is the
    // one inside the window.
    const auto at = main->transportGripRect.getCentre();
    // The layer's handlers expect coordinates relative to the layer, while the points here are in
    // the main component's.
    auto on = [&] (juce::Point<float> p, juce::ModifierKeys mods) { return event (p, mods).getEventRelativeTo (&layer); };
    layer.mouseDown (on (at, juce::ModifierKeys::leftButtonModifier));
    layer.mouseDrag (on ({ 300.0f, 5000.0f }, juce::ModifierKeys::leftButtonModifier));
    layer.mouseUp (on ({ 300.0f, 5000.0f }, {}));
    EXPECT_TRUE (main->transportFloating);
    // The mouse went down to y = 5000, but the stored position is the corrected one, with the
    // bar's bottom on the window's lower edge at 600.
    EXPECT_EQ (main->transportFloatPos, main->transportRect.getTopLeft().roundToInt());
    EXPECT_EQ (main->transportRect.getBottom(), 600.0f);
    checkOnTop ("after the second drag");

    // A dialog opened now still covers the bar.
    main->showMessage ("Test", "Text", {});
    pumpMessages (5);
    ASSERT_NE (main->getOverlay(), nullptr);
    auto dialogCoversPlay = [&] {
        auto* hit = main->getComponentAt (main->iconButtons[0].getBounds().getCentre());
        // The hit may be the overlay itself or anything nested in it; both mean the button can't
        // be reached.
        return hit == main->getOverlay() || main->getOverlay()->isParentOf (hit);
    };
    EXPECT_TRUE (dialogCoversPlay());
    // Resizing lays everything out again, which must not raise the bar above the open dialog.
    main->setSize (1600, 900);
    EXPECT_TRUE (dialogCoversPlay());
}

TEST_F (Mouse, ScrubbingFollowsTheMouseButNotWhileRecording)
{
    // The clip ends at 3 s, so the press at 5 s meets an empty lane: that clears the selection and
    // starts scrubbing.
    addClip (0, 1.0, 2.0);
    press (at (5.0, 0));
    EXPECT_EQ (main->drag.mode, brenvo::dragScrub);
    EXPECT_TRUE (main->timeline.view.selectedClip.isNone());
    EXPECT_NEAR (main->engine.position.load(), 5.0, 1e-6);
    dragTo (at (6.0, 0));
    EXPECT_NEAR (main->engine.position.load(), 6.0, 1e-6);
    // A point 300 px left of the timeline would mean a negative time, so the position stops at 0.
    dragTo ({ main->timelineRect.getX() - 300.0f, at (0.0, 0).y });
    EXPECT_EQ (main->engine.position.load(), 0.0);

    // Only the flag is set here. The drag to 4 s must leave the position at 0, although the scrub
    // began before recording did.
    main->engine.recording.store (true);
    dragTo (at (4.0, 0));
    EXPECT_EQ (main->engine.position.load(), 0.0);
    main->engine.recording.store (false);
    release (at (4.0, 0));

    // The bar lane scrubs as well; the tempo lane below it does not.
    press ({ at (3.0, 0).x, main->timelineRect.getY() + 10.0f });
    EXPECT_NEAR (main->engine.position.load(), 3.0, 1e-6);
    press ({ at (7.0, 0).x, main->timelineRect.getY() + 50.0f });
    EXPECT_EQ (main->drag.mode, brenvo::dragNone);
}

TEST_F (Mouse, DoubleClickOnAnEmptyMidiLaneMakesAClip)
{
    // The click at 3.2 s falls in bar 2, which covers 2 to 4 s. The clip starts at the bar's
    // beginning, not at the mouse, and lasts two bars, 4 s.
    doubleClick (at (3.2, 1)); // 120 BPM in 4/4: bar 2 starts at 2 s
    ASSERT_EQ (main->project.tracks[1].clips.size(), 1u);
    const auto& made = main->project.tracks[1].clips[0];
    EXPECT_TRUE (made.midi);
    EXPECT_EQ (made.start, 2.0);
    EXPECT_EQ (made.length, 4.0);
    EXPECT_EQ (main->timeline.view.selectedClip, (brenvo::ClipRef { 1, made.id }));
    EXPECT_EQ (main->bottomTab, 1);
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);

    // On the clip it only selects; audio lanes get nothing.
    main->timeline.view.selectedClip = {};
    doubleClick (at (3.0, 1));
    EXPECT_EQ (main->project.tracks[1].clips.size(), 1u);
    EXPECT_EQ (main->timeline.view.selectedClip, (brenvo::ClipRef { 1, made.id }));
    doubleClick (at (3.0, 0));
    EXPECT_TRUE (main->project.tracks[0].clips.empty());
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
}

TEST_F (Mouse, EnvelopePointsAreAddedAndKeepClearOfTheirNeighbours)
{
    main->timeline.view.tool = brenvo::toolEnvelope;
    // With a row of 76 px the values span 60 px, from 8 px below the top to 68 px; a spot 38 px
    // down is (68 - 38) / 60 = 0.5.
    const float top = main->timeline.trackTop (0);
    // Value 1 sits 8 px below the row top, value 0 8 px above its bottom.
    press ({ at (1.0, 0).x, top + 8.0f });
    release ({ at (1.0, 0).x, top + 8.0f });
    press ({ at (3.0, 0).x, top + 68.0f });
    release ({ at (3.0, 0).x, top + 68.0f });

    auto& points = main->project.tracks[0].autoVolume;
    ASSERT_EQ (points.size(), 2u);
    EXPECT_NEAR (points[0].time, 1.0, 1e-6);
    EXPECT_FLOAT_EQ (points[0].value, 1.0f);
    EXPECT_FLOAT_EQ (points[1].value, 0.0f);
    EXPECT_EQ (main->undoHistory.undoCount(), 2u);

    // The first point dragged past the second stops 1 ms before it; one undo step at the press.
    press ({ at (1.0, 0).x + 3.0f, top + 10.0f });
    // The press 3 px and 2 px off the first point took hold of it instead of adding another. The
    // point follows the mouse height exactly, giving 0.5, while its time is held at 3.0 - 0.001 =
    // 2.999 s by the neighbour.
    dragTo ({ at (6.0, 0).x, top + 38.0f });
    release ({ at (6.0, 0).x, top + 38.0f });
    ASSERT_EQ (points.size(), 2u);
    EXPECT_NEAR (points[0].time, 2.999, 1e-6);
    EXPECT_FLOAT_EQ (points[0].value, 0.5f);
    EXPECT_EQ (main->undoHistory.undoCount(), 3u);

    // A right click on an empty spot adds nothing.
    press ({ at (8.0, 0).x, top + 30.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (main->project.tracks[0].autoVolume.size(), 2u);
}

TEST_F (Mouse, HoverShowsTheCursorOfWhatAPressWouldDo)
{
    addClip (0, 1.0, 2.0);
    // Sends a move with no button held and reads the cursor it leaves behind; nothing is pressed,
    // so the song stays as it is.
    const auto cursorAt = [this] (juce::Point<float> p)
    {
        main->mouseMove (event (p, {}));
        return main->getMouseCursor();
    };

    EXPECT_EQ (cursorAt (at (1.0, 0) + juce::Point<float> (3.0f, 0.0f)), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    EXPECT_EQ (cursorAt (at (2.0, 0)), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_TRUE (main->timeline.view.mouseOverTimeline);
    EXPECT_EQ (cursorAt (main->splitterRect.getCentre()), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (cursorAt (main->transportGripRect.getCentre()), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    EXPECT_EQ (cursorAt (header (0).heightHandle.getCentre()), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    main->timeline.view.tool = brenvo::toolCut;
    // The same spot showed the normal cursor a moment ago, so the difference comes from the tool
    // alone.
    EXPECT_EQ (cursorAt (at (2.0, 0)), juce::MouseCursor (juce::MouseCursor::CrosshairCursor));
    main->mouseExit (event ({}, {}));
    EXPECT_FALSE (main->timeline.view.mouseOverTimeline);
}

TEST_F (Mouse, PaintShowsTheDraggedClipAtItsPreview)
{
    addClip (0, 1.0, 2.0);
    // The drag shifts the clip by 4 s, from 1…3 to 5…7 s. The two sampled spots lie 0.5 s after
    // its old and its new start, away from the mouse at 6 s.
    const auto source = at (1.5, 0).toInt();
    const auto target = at (5.5, 2).toInt();
    const auto before = snapshot (*main);

    press (at (2.0, 0));
    dragTo (at (6.0, 2));
    // Taken while the button is still down, since the preview exists only during the drag.
    const auto during = snapshot (*main);
    // The clip left its place and its preview is drawn where it would land.
    EXPECT_FALSE (near (before.getPixelAt (source.x, source.y), during.getPixelAt (source.x, source.y), 4));
    EXPECT_FALSE (near (before.getPixelAt (target.x, target.y), during.getPixelAt (target.x, target.y), 4));
    release (at (6.0, 2));
}

TEST_F (Mouse, NothingHappensUnderADialog)
{
    const int id = addClip (0, 1.0, 2.0);
    main->showMessage (cz ("Zpráva"), "Text", {});
    // Without the dialog this gesture would select the clip and move it by 2 s, so the checks
    // cover both the press and the drag.
    gesture (at (2.0, 0), at (4.0, 0));
    EXPECT_EQ (clip (id)->start, 1.0);
    EXPECT_TRUE (main->timeline.view.selectedClip.isNone());
    main->closeOverlay();
}
