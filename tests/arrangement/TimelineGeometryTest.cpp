/*
 * Pins the arithmetic that ties song time and tracks to pixels, along with the short texts shown
 * beside them. A test builds a fixture from a list of row heights, adds clips or markers to its
 * project, sets the view (start time, pixels per second, vertical scroll) and asks the geometry
 * for positions, hits or snapped times. The geometry reads the project and view afresh, so a
 * change made between two checks shows in the second. The literals assume the fixture's timeline:
 * left edge at x 296, top at 94, bottom at 494 and rows starting 62 px below the top.
 */
#include "ArrangementTestKit.h"

#include <gtest/gtest.h>

using namespace brenvo;
using brenvo::test::TimelineFixture;

TEST (TimelineGeometry, TimeAndXMapBothWaysAroundTheViewStart)
{
    // x is 296 + (time - viewStart) * pixelsPerSecond, so 12 s gives 296 + 2 * 50 = 396. The
    // reverse at 246 is 50 px left of the edge, one second before the start of the view.
    TimelineFixture f;
    f.geo.view.viewStart = 10.0;
    f.geo.view.pixelsPerSecond = 50.0;

    EXPECT_FLOAT_EQ (f.geo.timeToX (10.0), 296.0f);
    EXPECT_FLOAT_EQ (f.geo.timeToX (12.0), 396.0f);
    EXPECT_DOUBLE_EQ (f.geo.xToTime (396.0f), 12.0);
    EXPECT_DOUBLE_EQ (f.geo.xToTime (246.0f), 9.0); // not clamped: left of the timeline lies earlier
}

TEST (TimelineGeometry, RowsAreHalfOpenAndEndAtTheLastTrackAndTheTimelineBottom)
{
    // Three unequal heights, so an index that is off by one changes the sums: the rows start at 0,
    // 76 and 176 and end at 228.
    TimelineFixture f ({ 76.0f, 100.0f, 52.0f });
    const float lanes = 94.0f + 62.0f;

    EXPECT_FLOAT_EQ (f.geo.trackTop (0), lanes);
    EXPECT_FLOAT_EQ (f.geo.trackTop (2), lanes + 176.0f);
    // A negative index gives the top of the first row, and an index past the end gets a height of
    // 76, so callers need no range check for these two.
    EXPECT_FLOAT_EQ (f.geo.trackTop (-3), lanes);
    EXPECT_FLOAT_EQ (f.geo.trackHeight (7), 76.0f);
    EXPECT_FLOAT_EQ (f.geo.totalTrackHeight(), 228.0f);

    struct Case { float y; int track; };
    const Case cases[] = {
        { lanes - 0.01f, -1 },       // in the ruler
        { lanes, 0 },
        { lanes + 75.99f, 0 },
        { lanes + 76.0f, 1 },        // a row's bottom belongs to the next row
        { lanes + 227.99f, 2 },
        { lanes + 228.0f, -1 },      // below the last row
    };
    // The samples sit a hundredth of a pixel on either side of each edge, which tells a half-open
    // row from a closed one.
    for (auto& c : cases)
        EXPECT_EQ (f.geo.trackAtY (c.y), c.track) << "y " << c.y;

    // Scrolling by 100 puts content position 100 at the top of the lanes. Row 1 spans 76 to 176,
    // so it is hit there, and its own top lies 24 px higher, behind the ruler.
    f.geo.view.scrollY = 100.0f;
    EXPECT_EQ (f.geo.trackAtY (lanes), 1);
    EXPECT_FLOAT_EQ (f.geo.trackTop (1), lanes - 24.0f);

    // This row would run from 156 to 756, but the timeline ends at 494. That bottom edge is
    // exclusive, like the bottom of a row.
    TimelineFixture tall ({ 600.0f });
    EXPECT_EQ (tall.geo.trackAtY (493.0f), 0);
    EXPECT_EQ (tall.geo.trackAtY (494.0f), -1); // below the timeline, though the row goes on
}

TEST (TimelineGeometry, OverlappingClipsStackFirstFitOnTallAudioTracksOnly)
{
    // A covers 0-2 s, B 1-3 s and C 2-4 s. B overlaps A and takes row 1. C starts exactly when A
    // ends, which does not count as an overlap, so it goes back to row 0.
    TimelineFixture f ({ 120.0f });
    f.addClip (0, 2.0, 2.0, 3); // C, listed first: the stacking sorts by start
    f.addClip (0, 0.0, 2.0, 1); // A
    f.addClip (0, 1.0, 2.0, 2); // B

    struct Case { int id; int row; };
    // An unknown id such as 99 falls back to row 0, while the row count still describes the whole
    // track.
    for (auto c : { Case { 1, 0 }, Case { 2, 1 }, Case { 3, 0 }, Case { 99, 0 } })
    {
        int rows = 0;
        EXPECT_EQ (f.geo.clipStackRow (0, c.id, rows), c.row) << "clip " << c.id;
        EXPECT_EQ (rows, 2);
    }

    // A track index that does not exist answers as an unstacked track does: row 0 of 1, so a
    // caller dividing by the row count never meets zero.
    int rows = 0;
    EXPECT_EQ (f.geo.clipStackRow (5, 1, rows), 0);
    EXPECT_EQ (rows, 1);

    // 95 px: no stacking; 96 px: two rows of (96 - 8) / 2 - 2 = 42 px.
    TimelineFixture low ({ 95.0f, 96.0f });
    for (int t = 0; t < 2; ++t)
    {
        low.addClip (t, 0.0, 4.0, 10 + t);
        low.addClip (t, 1.0, 4.0, 20 + t);
    }
    EXPECT_EQ (low.geo.clipStackRow (0, 20, rows), 0);
    EXPECT_EQ (rows, 1);
    // Unstacked, the clip fills its row less 4 px above and below: 95 - 8 = 87.
    EXPECT_FLOAT_EQ (low.geo.clipBounds (low.project.tracks[0].clips[1], 0).getHeight(), 87.0f);

    EXPECT_EQ (low.geo.clipStackRow (1, 21, rows), 1);
    EXPECT_EQ (rows, 2);
    const auto upper = low.geo.clipBounds (low.project.tracks[1].clips[0], 1);
    const auto lower = low.geo.clipBounds (low.project.tracks[1].clips[1], 1);
    EXPECT_FLOAT_EQ (upper.getHeight(), 42.0f);
    // Each stacked row takes (96 - 8) / 2 = 44 px, of which the clip uses 42. The remaining 2 px
    // keep the two rectangles apart, as the next check needs.
    EXPECT_FLOAT_EQ (lower.getY() - upper.getY(), 44.0f);
    EXPECT_FALSE (upper.intersects (lower));

    // MIDI tracks never stack, whatever their height.
    low.project.tracks[1].kind = 1;
    EXPECT_EQ (low.geo.clipStackRow (1, 21, rows), 0);
    EXPECT_EQ (rows, 1);
}

TEST (TimelineGeometry, StackingHandlesTracksWithManyClips)
{
    // Clip i + 2 starts 1.0 s after clip i and still overlaps it, but clip i + 3 starts 1.5 s
    // after, when the 1.2 s clip is over. First fit therefore cycles through rows 0, 1, 2, and id
    // 300 is index 299.
    TimelineFixture f ({ 200.0f });
    for (int i = 0; i < 300; ++i)
        f.addClip (0, i * 0.5, 1.2, i + 1); // three overlap at any time
    int rows = 0;
    EXPECT_EQ (f.geo.clipStackRow (0, 300, rows), 299 % 3);
    EXPECT_EQ (rows, 3);
}

TEST (TimelineGeometry, OnePassGivesEveryClipTheRowItGetsAlone)
{
    // Listed out of order, some starting together, gaps that free a row, one inside another.
    TimelineFixture f ({ 120.0f, 95.0f, 200.0f });
    const double starts[] = { 3.0, 0.0, 1.0, 1.0, 2.5, 9.0, 0.5, 9.0, 4.0, 1.0 };
    const double lengths[] = { 2.0, 2.0, 0.5, 3.0, 0.2, 1.0, 8.0, 1.0, 0.1, 1.0 };
    // The ids are spaced by 100 per track and the later batch starts at 1000, so no id repeats
    // within a track. The single-clip lookup goes by id and could not be compared otherwise.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 10; ++i)
            f.addClip (t, starts[i], lengths[i], 100 * t + i + 1);
    for (int i = 0; i < 300; ++i)
        f.addClip (2, 20.0 + i * 0.5, 1.2, 1000 + i);

    // The loop runs one past the last track on purpose, so that the invalid index is tried as
    // well.
    for (int t = 0; t < 4; ++t)
    {
        // The vector starts with a stale entry, so the checks also show that old contents are
        // dropped, even when there is nothing to stack.
        std::vector<int> rowOf { 7 };
        const int rows = f.geo.clipStackRows (t, rowOf);
        if (t == 1 || t == 3) // too low to stack, and no such track
        {
            EXPECT_TRUE (rowOf.empty()) << "track " << t;
            EXPECT_EQ (rows, 1) << "track " << t;
            continue;
        }
        const auto& clips = f.project.tracks[(size_t) t].clips;
        // Stops the test on a size mismatch, because the loop below indexes rowOf by clip
        // position. The rows come back in list order, not in order of start time.
        ASSERT_EQ (rowOf.size(), clips.size());
        for (size_t i = 0; i < clips.size(); ++i)
        {
            int alone = 0;
            EXPECT_EQ (rowOf[i], f.geo.clipStackRow (t, clips[i].id, alone)) << "track " << t << " clip " << clips[i].id;
            EXPECT_EQ (rows, alone);
        }
        // Five of the listed clips cover the time from 1.0 to 1.5 s, so a result below 3 would
        // mean that overlaps were missed.
        EXPECT_GE (rows, 3);
    }
}

TEST (TimelineGeometry, ClipRectFollowsZoomWithAMinimumWidth)
{
    TimelineFixture f;
    f.geo.view.pixelsPerSecond = 100.0;
    // Start 1 s, length 2 s, track 1, row 0 of 1. The width is 2 * 100 less 1 px, which leaves a
    // gap before a clip that follows directly. The height is 76 - 8.
    const auto r = f.geo.clipRect (1.0, 2.0, 1, 0, 1);
    EXPECT_EQ (r, juce::Rectangle<float> (396.0f, 156.0f + 76.0f + 4.0f, 199.0f, 68.0f));
    // At this zoom 0.001 s is a tenth of a pixel. The 2 px floor keeps such a clip visible and
    // possible to hit.
    EXPECT_FLOAT_EQ (f.geo.clipRect (1.0, 0.001, 0, 0, 1).getWidth(), 2.0f);
}

TEST (TimelineGeometry, ClipAtFindsTheTopmostClipOrNone)
{
    TimelineFixture f ({ 76.0f, 120.0f });
    f.project.tracks[0].kind = 1; // MIDI: overlapping clips share the row
    f.addClip (0, 0.0, 4.0, 1);
    f.addClip (0, 2.0, 4.0, 2);
    f.addClip (1, 0.0, 4.0, 3);
    f.addClip (1, 2.0, 4.0, 4); // stacks under clip 3

    // 30 px down is well inside the 4 px inset, so the next three checks depend on time alone. The
    // clips share 2-4 s, and the one added later wins there.
    const float y0 = f.geo.trackTop (0) + 30.0f;
    EXPECT_EQ (f.geo.clipAt ({ f.geo.timeToX (3.0), y0 }), (ClipRef { 0, 2 })); // the later in the list
    EXPECT_EQ (f.geo.clipAt ({ f.geo.timeToX (1.0), y0 }), (ClipRef { 0, 1 }));
    EXPECT_TRUE (f.geo.clipAt ({ f.geo.timeToX (7.0), y0 }).isNone());
    EXPECT_TRUE (f.geo.clipAt ({ f.geo.timeToX (1.0), f.geo.trackTop (0) + 1.0f }).isNone()); // above the clip's 4 px inset

    const auto lower = f.geo.clipBounds (f.project.tracks[1].clips[1], 1);
    EXPECT_EQ (f.geo.clipAt ({ f.geo.timeToX (3.0), lower.getCentreY() }), (ClipRef { 1, 4 }));
    // Track 1 has rows of (120 - 8) / 2 = 56 px with clips of 54. Going 10 px up from the lower
    // clip crosses the 2 px gap and ends inside the upper one, although both clips cover 3.0 s.
    EXPECT_EQ (f.geo.clipAt ({ f.geo.timeToX (3.0), lower.getY() - 10.0f }), (ClipRef { 1, 3 }));
}

TEST (TimelineGeometry, ClipRefsResolveOnlyToExistingClips)
{
    TimelineFixture f;
    f.addClip (1, 0.0, 1.0, 7);
    f.addClip (1, 2.0, 1.0, 8);

    // Comparing addresses shows that the result points into the project's own vector and is no
    // copy. Such a pointer is good only until that vector changes.
    EXPECT_EQ (f.geo.findClip ({ 1, 8 }), &f.project.tracks[1].clips[1]);
    // Covers an unknown id, the right id on the wrong track, each half negative, and the empty
    // reference.
    for (auto ref : { ClipRef { 1, 9 }, ClipRef { 2, 7 }, ClipRef { -1, 7 }, ClipRef { 1, -1 }, ClipRef {} })
        EXPECT_EQ (f.geo.findClip (ref), nullptr) << ref.track << "/" << ref.clip;

    // After the erase clip 8 sits in the slot clip 7 had. A reference holds an id and not a
    // position, so the old one resolves to nothing instead of to the neighbour.
    f.project.tracks[1].clips.erase (f.project.tracks[1].clips.begin());
    EXPECT_EQ (f.geo.findClip ({ 1, 7 }), nullptr);

    // The 64-bit form: track in the low half, id in the high half; none is -1 in both.
    const ClipRef ref { 3, 1234567 };
    EXPECT_EQ (ref.toBits(), ((std::int64_t) 1234567 << 32) | 3);
    EXPECT_EQ (ClipRef::fromBits (ref.toBits()), ref);
    EXPECT_EQ (ClipRef {}.toBits(), -1);
    EXPECT_TRUE (ClipRef::fromBits (-1).isNone());
}

TEST (TimelineGeometry, ZoomKeepsTheAnchorTimeAndItsLimits)
{
    TimelineFixture f;
    auto& v = f.geo.view;
    v.viewStart = 20.0;
    v.pixelsPerSecond = 40.0;
    const float anchor = 800.0f;
    // The anchor is 504 px from the left edge, so it stands at 20 + 504 / 40 = 32.6 s. At 60 px/s
    // the view has to start at 32.6 - 504 / 60 = 24.2 s to keep it there.
    const double before = f.geo.xToTime (anchor);
    f.geo.zoomBy (1.5, anchor);
    EXPECT_DOUBLE_EQ (v.pixelsPerSecond, 60.0);
    EXPECT_NEAR (f.geo.xToTime (anchor), before, 1e-9);

    v.pixelsPerSecond = 600.0;
    const double start = v.viewStart;
    // At the upper limit the scale cannot grow, so the start must stay as well. Moving it by the
    // requested factor would make the view drift with each further zoom step.
    f.geo.zoomBy (1.5, anchor);
    EXPECT_DOUBLE_EQ (v.pixelsPerSecond, 600.0);
    EXPECT_DOUBLE_EQ (v.viewStart, start);

    v.pixelsPerSecond = 800.0; // after fitting a short song
    // 800 * 1.2 is capped at 600, so a scale set above the limit comes down to it even when
    // zooming in.
    f.geo.zoomBy (1.2, anchor);
    EXPECT_DOUBLE_EQ (v.pixelsPerSecond, 600.0);

    // Zooming out near the start would move the view before 0.
    v.viewStart = 0.5;
    v.pixelsPerSecond = 100.0;
    // Holding the anchor at 12.54 s would put the view start near -5.5 s. The limit at 0 wins over
    // the anchor here.
    f.geo.zoomBy (0.6667, 1500.0f);
    EXPECT_GE (v.viewStart, 0.0);
    f.geo.zoomBy (0.0, 1500.0f); // nonsense factors change nothing
    EXPECT_GT (v.pixelsPerSecond, 8.0);
}

TEST (TimelineGeometry, VerticalScrollStopsAtTheLastRow)
{
    TimelineFixture few;
    // The rows are shorter than the visible lanes, so there is nothing to scroll and the largest
    // offset is 0, not a negative number.
    few.geo.view.scrollY = 50.0f;
    few.geo.clampScroll();
    EXPECT_EQ (few.geo.view.scrollY, 0.0f);

    TimelineFixture tall ({ 76.0f, 600.0f });
    tall.geo.view.scrollY = 10000.0f;
    tall.geo.view.viewStart = -4.0;
    tall.geo.clampScroll();
    // The rows add up to 676 px and the lanes show 400 - 62 = 338 px of them, so the scroll stops
    // at 338.
    EXPECT_FLOAT_EQ (tall.geo.view.scrollY, 676.0f - (400.0f - 62.0f));
    EXPECT_FLOAT_EQ (tall.geo.trackTop (1) + 600.0f, 494.0f); // the last row ends at the timeline's bottom
    EXPECT_EQ (tall.geo.view.viewStart, 0.0);
    tall.geo.view.scrollY = -3.0f;
    tall.geo.clampScroll();
    EXPECT_EQ (tall.geo.view.scrollY, 0.0f);
}

TEST (TimelineGeometry, FollowingThePlayheadPagesOnlyWhenItLeavesTheView)
{
    TimelineFixture f;
    auto& v = f.geo.view;
    v.pixelsPerSecond = 40.0;

    f.geo.followPlayhead (10.0); // inside
    EXPECT_EQ (v.viewStart, 0.0);
    // The timeline is 1296 px wide and paging begins 30 px before its right edge, at 1266 px. The
    // new view starts one second before the playhead, which keeps a little of the past in sight.
    f.geo.followPlayhead (1266.0 / 40.0 + 0.1); // within 30 px of the right edge
    EXPECT_NEAR (v.viewStart, 1266.0 / 40.0 + 0.1 - 1.0, 1e-9);
    // One second before 0.5 s would be negative, so the start is held at 0.
    f.geo.followPlayhead (0.5); // left of the view
    EXPECT_EQ (v.viewStart, 0.0);
}

TEST (TimelineGeometry, SnappingFollowsModeAndTempoMap)
{
    TimelineFixture f;
    auto& v = f.geo.view;
    // A reference into the project: assigning to map below changes the tempo map the geometry
    // snaps to.
    auto& map = f.project.tempoMap;

    struct Case { int snap; double t, expected; };
    // With 4/4 at 120 BPM a beat lasts 0.5 s and a bar 2 s. Negative times become 0 in snapOff
    // mode too, where other values pass unchanged.
    const Case plain[] = {
        { snapOff, -1.0, 0.0 }, { snapOff, 1.234, 1.234 }, { snapBeat, 0.0, 0.0 }, { snapBar, -5.0, 0.0 },
        { snapBar, 1.0, 2.0 },        // exactly halfway in a 2 s bar: the later line
        { snapBar, 0.99, 0.0 },
        { snapBeat, 0.74, 0.5 }, { snapBeat, 0.76, 1.0 }, { snapBeat, 0.25, 0.5 }, // halves go up
    };
    for (auto& c : plain)
    {
        v.snap = c.snap;
        EXPECT_NEAR (f.geo.snapTime (c.t), c.expected, 1e-12) << "mode " << c.snap << " t " << c.t;
    }

    // 7/8 at 120 BPM: beats of 0.25 s, bars of 1.75 s; the bar's last 0.125 s goes to the next line.
    map = { TempoPoint { 0, 120.0, 7, 8 } };
    v.snap = snapBeat;
    EXPECT_NEAR (f.geo.snapTime (0.3), 0.25, 1e-12);
    EXPECT_NEAR (f.geo.snapTime (1.4), 1.5, 1e-12);
    EXPECT_NEAR (f.geo.snapTime (1.65), 1.75, 1e-12);
    EXPECT_NEAR (f.geo.snapTime (1.8), 1.75, 1e-12);

    // A tempo change at bar 2 moves every later line: bars 0-1 last 2 s, then 60 BPM bars of 4 s.
    map = { TempoPoint { 0, 120.0, 4, 4 }, TempoPoint { 2, 60.0, 4, 4 } };
    v.snap = snapBar;
    // The bar lines lie at 0, 2, 4, 8 and 12 s. 9.0 is nearer to 8, and 10.0 is halfway and goes
    // to the later line.
    EXPECT_NEAR (f.geo.snapTime (9.0), 8.0, 1e-12);
    EXPECT_NEAR (f.geo.snapTime (10.0), 12.0, 1e-12);
    v.snap = snapBeat;
    // Beats last 1 s after the change and 0.5 s before it, so 5.4 goes to 5.0 while 1.3 goes to
    // 1.5.
    EXPECT_NEAR (f.geo.snapTime (5.4), 5.0, 1e-12);
    EXPECT_NEAR (f.geo.snapTime (1.3), 1.5, 1e-12);

    // The tempo chips follow the map too.
    f.geo.view.pixelsPerSecond = 10.0;
    // The second tempo point is at bar 2, which starts at 4 s: 40 px at this zoom, plus 3 px
    // beside the line. An index without a point gives an empty rectangle.
    EXPECT_FLOAT_EQ (f.geo.tempoLabelBounds (1).getX(), 296.0f + 40.0f + 3.0f);
    EXPECT_FLOAT_EQ (f.geo.tempoLabelBounds (1).getY(), 94.0f + 37.0f);
    EXPECT_TRUE (f.geo.tempoLabelBounds (2).isEmpty());
    EXPECT_GT (f.geo.tempoLabelBounds (0).getWidth(),
               boldFont (11.5f).getStringWidthFloat (juce::String::fromUTF8 ("120 · 4/4")) + 17.0f);
}

TEST (TimelineGeometry, MarkerHitTestPrefersTheLaterMarker)
{
    TimelineFixture f;
    f.project.markers = { Marker { 1, 1.0, "Sloka" }, Marker { 2, 1.2, juce::String::fromUTF8 ("Refrén") } };
    const auto first = f.geo.markerLabelBounds (f.project.markers[0]);
    EXPECT_FLOAT_EQ (first.getY(), 94.0f + 22.0f);

    // The flags start 0.2 s apart and overlap. Where they do, the later marker answers, which
    // matches the drawing order, where later flags lie on top.
    EXPECT_EQ (f.geo.markerAt ({ f.geo.timeToX (1.2) + 2.0f, first.getCentreY() }), 2);
    EXPECT_EQ (f.geo.markerAt ({ first.getX(), first.getCentreY() }), 1);
    // markerAt returns the marker's id, or -1 for none. The slack is 2 px sideways and 1 px
    // vertically, and the next two checks step just beyond each.
    EXPECT_EQ (f.geo.markerAt ({ first.getX() - 2.0f, first.getY() - 1.0f }), 1); // the 2 px and 1 px slack
    EXPECT_EQ (f.geo.markerAt ({ first.getX() - 2.5f, first.getCentreY() }), -1);
    EXPECT_EQ (f.geo.markerAt ({ first.getCentreX(), first.getBottom() + 1.5f }), -1);
}

// Among ten thousand markers the hit test looks only near the point, yet finds a long label
// reaching there from far left, and a flag is never wider than the widest label.
TEST (TimelineGeometry, MarkerHitTestFindsLongLabelsAmongManyMarkers)
{
    TimelineFixture f;
    f.geo.view.pixelsPerSecond = 100.0;
    // Markers stand 10 s apart, so 1000 px, and the id is the index plus one: marker 500 starts at
    // 5000 s and has id 501.
    for (int i = 0; i < 10000; ++i)
        f.project.markers.push_back ({ i + 1, i * 10.0, "M" });
    f.project.markers[500].name = juce::String::repeatedString (juce::String::fromUTF8 ("Dlouhá "), 200);
    f.geo.view.viewStart = 5000.0;
    const auto longLabel = f.geo.markerLabelBounds (f.project.markers[500]);
    // The width is capped at a constant. That cap is what allows a search to stop at a fixed
    // distance left of the point and still miss no flag.
    EXPECT_FLOAT_EQ (longLabel.getWidth(), TimelineGeometry::maxMarkerLabelWidth);

    const float y = longLabel.getCentreY();
    EXPECT_EQ (f.geo.markerAt ({ longLabel.getRight() - 1.0f, y }), 501);
    EXPECT_EQ (f.geo.markerAt ({ longLabel.getRight() + 3.0f, y }), -1);
    EXPECT_EQ (f.geo.markerAt ({ f.geo.timeToX (5010.0) + 1.0f, y }), 502);

    const auto [first, last] = f.geo.markersReaching (f.geo.timelineRect.getX(), f.geo.timelineRect.getRight());
    EXPECT_LE (first, 500u);
    // The timeline shows 12.96 s, in which two markers start. The loose limit of 20 fails if the
    // range grows with the song.
    EXPECT_LE (last - first, 20u);
}

TEST (TimelineTexts, CountsTemposAndClock)
{
    // Czech has one form for 1, another for 2 to 4 and a third for 0 and from 5 up. 22 takes the
    // third, so the last digit alone must not decide.
    const std::pair<int, const char*> counts[] = { { 0, "0 stop" }, { 1, "1 stopa" }, { 2, "2 stopy" }, { 3, "3 stopy" },
                                                   { 4, "4 stopy" }, { 5, "5 stop" }, { 22, "22 stop" } };
    for (auto& [n, text] : counts)
        EXPECT_EQ (trackCountText (n), juce::String (text));

    // A tempo very close to a whole number is shown without decimals, others with one. 100.004
    // counts as whole, but 100.01 does not and reads 100.0.
    const std::pair<double, const char*> bpms[] = { { 120.0, "120" }, { 119.996, "120" }, { 92.5, "92.5" }, { 92.46, "92.5" },
                                                    { 100.004, "100" }, { 100.01, "100.0" } };
    for (auto& [v, text] : bpms)
        EXPECT_EQ (formatBpm (v), juce::String (text)) << v;

    // Rounding to milliseconds has to come before the split into minutes and seconds, or 59.9996
    // would read 0:60.000. Minutes run past 59 because there is no hour field, and negative times
    // show as zero.
    const std::pair<double, const char*> clocks[] = { { 125.25, "2:05.250" }, { -3.0, "0:00.000" }, { 0.0, "0:00.000" },
                                                      { 59.9996, "1:00.000" }, { 3725.0, "62:05.000" } };
    for (auto& [t, text] : clocks)
        EXPECT_EQ (formatClock (t), juce::String (text)) << t;

    EXPECT_EQ (tempoChipText ({ 0, 120.0, 4, 4 }), juce::String::fromUTF8 ("120 · 4/4"));

    // Bars and beats are counted from 1. The first bar lasts 2 s, and the 3/4 bar runs from 2.0 to
    // 3.5 s, so 3.4 is in its third beat and 3.6 in the bar after. Beats round down: 1.99 is still
    // beat 4.
    const std::vector<TempoPoint> map { { 0, 120.0, 4, 4 }, { 1, 120.0, 3, 4 } };
    EXPECT_EQ (barBeatText (map, 0.0), "Takt 1.1");
    EXPECT_EQ (barBeatText (map, 1.99), "Takt 1.4");
    EXPECT_EQ (barBeatText (map, 2.0), "Takt 2.1");
    EXPECT_EQ (barBeatText (map, 3.4), "Takt 2.3");
    EXPECT_EQ (barBeatText (map, 3.6), "Takt 3.1");
}
