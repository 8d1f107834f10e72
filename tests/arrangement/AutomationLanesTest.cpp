// The automation target of the arrangement as each track sees it, its title, the envelope's
// value ↔ y mapping and hit test, the painted envelopes and touch recording tick by tick.
#include "ArrangementTestKit.h"
#include "arrangement/AutomationLanes.h"
#include "effects/EffectTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace brenvo;
using brenvo::test::TimelineFixture;

namespace
{
Effect effect (int id, int type, const juce::String& name = {})
{
    Effect e;
    e.id = id;
    e.type = type;
    e.name = name;
    e.params = std::make_shared<EffectParams>();
    return e;
}

// Two tracks: the first has an EQ (id 5) named "Můj EQ" and a plug-in (id 6); the second only a
// compressor (id 7) without a name.
struct LaneFixture : TimelineFixture
{
    LaneFixture()
    {
        project.tracks[0].effects = { effect (5, EffectType::eq, juce::String::fromUTF8 ("Můj EQ")),
                                      effect (6, EffectType::plugin, "Synth") };
        project.tracks[1].effects = { effect (7, EffectType::compressor) };
        geo.view.viewStart = 0.0;
        geo.view.pixelsPerSecond = 100.0;
    }
};
} // namespace

TEST (AutomationLanes, TargetFallsBackToVolumeWhereTheEffectIsMissingAndComesBack)
{
    LaneFixture f;
    const auto& tracks = f.project.tracks;
    struct Case { int track; AutomationTarget wanted, resolved; };
    const Case cases[] = {
        { 0, { 0, 0 }, { 0, 0 } },
        { 0, { 1, 9 }, { 1, 0 } },  // pan never names an effect
        { 0, { 2, 5 }, { 2, 5 } },
        { 0, { 9, 6 }, { 9, 6 } },
        { 1, { 2, 5 }, { 0, 0 } },  // the second track lacks the EQ ...
        { 0, { 2, 5 }, { 2, 5 } },  // ... and the first still has it
        { 1, { 3, 7 }, { 3, 7 } },
        { 2, { 3, 7 }, { 0, 0 } },  // no such track
        { -1, { 2, 5 }, { 0, 0 } },
        { 2, { 1, 0 }, { 1, 0 } },
    };
    for (auto& c : cases)
        EXPECT_EQ (resolveLaneTarget (tracks, c.track, c.wanted), c.resolved)
            << "track " << c.track << " target " << c.wanted.target << "/" << c.wanted.effectId;
}

TEST (AutomationLanes, TitleNamesTheResolvedTarget)
{
    LaneFixture f;
    const auto& tracks = f.project.tracks;
    const auto compressor = effectTypeInfo (EffectType::compressor);
    const auto eq = effectTypeInfo (EffectType::eq);
    struct Case { int track; AutomationTarget wanted; juce::String title; };
    const Case cases[] = {
        { 0, { 0, 0 }, "Hlasitost" },
        { 0, { 1, 0 }, "Panorama" },
        { 0, { 2, 5 }, juce::String::fromUTF8 ("Můj EQ – síla") },
        { 0, { 3, 5 }, juce::String::fromUTF8 ("Můj EQ – hlasitost") },
        { 0, { 4, 5 }, juce::String::fromUTF8 ("Můj EQ – ") + eq.params[0].name },
        { 0, { 4 + eq.paramCount, 5 }, juce::String::fromUTF8 ("Můj EQ – hodnota") },
        { 0, { 4, 6 }, juce::String::fromUTF8 ("Synth – hodnota") },
        { 1, { 5, 7 }, compressor.name + juce::String::fromUTF8 (" – ") + compressor.params[1].name },
        { 1, { 4, 5 }, "Hlasitost" },
    };
    for (auto& c : cases)
        EXPECT_EQ (laneTitle (tracks, c.track, c.wanted), c.title) << c.wanted.target << "/" << c.wanted.effectId;
}

TEST (AutomationLanes, ValuesMapIntoTheRowClearOfItsEdges)
{
    TimelineFixture f ({ 76.0f, 120.0f });
    const float top1 = f.geo.trackTop (1);
    EXPECT_FLOAT_EQ (laneValueToY (f.geo, 1, 1.0f), top1 + 8.0f);
    EXPECT_FLOAT_EQ (laneValueToY (f.geo, 1, 0.0f), top1 + 112.0f);
    EXPECT_FLOAT_EQ (laneValueToY (f.geo, 1, 0.25f), top1 + 8.0f + 104.0f * 0.75f);
    EXPECT_FLOAT_EQ (laneYToValue (f.geo, 1, top1 + 60.0f), 0.5f);
    EXPECT_FLOAT_EQ (laneYToValue (f.geo, 1, top1), 1.0f);          // clamped
    EXPECT_FLOAT_EQ (laneYToValue (f.geo, 1, top1 + 200.0f), 0.0f); // clamped
    // A row that does not exist counts as 76 px high.
    EXPECT_FLOAT_EQ (laneValueToY (f.geo, 5, 0.0f) - f.geo.trackTop (5), 68.0f);
}

TEST (AutomationLanes, HitTestTakesTheNearestPointUnder10PixelsAndTheEarlierOnATie)
{
    LaneFixture f;
    auto& geo = f.geo;
    const float y = laneValueToY (geo, 0, 0.5f);
    // At 100 px/s: points at x = left + 100 and left + 116 on the same y.
    const std::vector<AutomationPoint> points { { 1.0, 0.5f, 0 }, { 1.16, 0.5f, 0 } };
    const float x0 = geo.timeToX (1.0), x1 = geo.timeToX (1.16);

    EXPECT_EQ (envelopePointAt (geo, points, 0, { x0, y }), 0);
    EXPECT_EQ (envelopePointAt (geo, points, 0, { x0 - 9.9f, y }), 0);
    EXPECT_EQ (envelopePointAt (geo, points, 0, { x0 - 10.0f, y }), -1);     // exactly 10 px: no hit
    EXPECT_EQ (envelopePointAt (geo, points, 0, { x0, y + 10.0f }), -1);
    EXPECT_EQ (envelopePointAt (geo, points, 0, { (x0 + x1) / 2.0f, y }), 0); // 8 px from both: the earlier
    EXPECT_EQ (envelopePointAt (geo, points, 0, { (x0 + x1) / 2.0f + 0.5f, y }), 1);
    EXPECT_EQ (envelopePointAt (geo, {}, 0, { x0, y }), -1);
}

//==============================================================================
// Painting

namespace
{
juce::Image paintLane (const TimelineGeometry& geo, int track, AutomationTarget wanted)
{
    juce::Image image (juce::Image::ARGB, 1600, 600, true);
    juce::Graphics g (image);
    drawAutomationLane (g, geo, track, wanted);
    return image;
}

// The y of the most opaque pixel in column x within the row of the track.
int inkedY (const juce::Image& image, const TimelineGeometry& geo, int track, int x)
{
    int best = -1;
    int bestAlpha = 0;
    for (int y = (int) geo.trackTop (track); y < (int) (geo.trackTop (track) + geo.trackHeight (track)); ++y)
        if (image.getPixelAt (x, y).getAlpha() > bestAlpha)
        {
            bestAlpha = image.getPixelAt (x, y).getAlpha();
            best = y;
        }
    return best;
}

int inkedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

TEST (AutomationLanes, LinearEnvelopeRunsThroughItsPointsAndToTheInterpolatedEdges)
{
    LaneFixture f;
    auto& geo = f.geo;
    geo.view.viewStart = 1.0;
    // 0 s → 1.0, 4 s → 0.0: at the view's left edge (1 s) the line is at 0.75.
    f.project.tracks[0].autoVolume = { { 0.0, 1.0f, 0 }, { 4.0, 0.0f, 0 }, { 6.0, 1.0f, 0 } };
    const auto image = paintLane (geo, 0, {});
    const int left = (int) geo.timelineRect.getX();
    const auto expectAt = [&] (double t, float value)
    {
        const int x = (int) std::round (geo.timeToX (t));
        EXPECT_NEAR (inkedY (image, geo, 0, x), laneValueToY (geo, 0, value), 1.5) << "t " << t;
    };
    expectAt (1.02, 0.745f);
    expectAt (2.5, 0.375f);
    expectAt (4.0, 0.0f);
    expectAt (5.0, 0.5f);
    expectAt (10.0, 1.0f); // after the last point the value holds
    EXPECT_EQ (inkedPixels (image, { 0, 0, left - 2, 600 }), 0); // nothing left of the timeline
}

TEST (AutomationLanes, HoldPointsStepAndEmptyTracksShowOnlyWhileEdited)
{
    LaneFixture f;
    auto& geo = f.geo;
    // The EQ's strength holds 0.8 until 2 s, then 0.2.
    f.project.tracks[0].autoLanes = { { 2, 5, { { 0.0, 0.8f, 1 }, { 2.0, 0.2f, 1 } } } };
    const AutomationTarget strength { 2, 5 };
    {
        const auto image = paintLane (geo, 0, strength);
        EXPECT_NEAR (inkedY (image, geo, 0, (int) geo.timeToX (1.9)), laneValueToY (geo, 0, 0.8f), 1.5);
        EXPECT_NEAR (inkedY (image, geo, 0, (int) geo.timeToX (2.1)), laneValueToY (geo, 0, 0.2f), 1.5);
        // The step is a vertical edge at 2 s: inked all the way between the two levels.
        const int x = (int) std::round (geo.timeToX (2.0));
        int column = 0;
        for (int y = (int) laneValueToY (geo, 0, 0.8f) + 2; y < (int) laneValueToY (geo, 0, 0.2f) - 2; ++y)
            column += image.getPixelAt (x, y).getAlpha() > 0 || image.getPixelAt (x - 1, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_EQ (column, (int) laneValueToY (geo, 0, 0.2f) - 2 - ((int) laneValueToY (geo, 0, 0.8f) + 2));
    }

    // The second track has no points: nothing, unless the envelope tool edits it.
    const auto row1 = juce::Rectangle<float> (geo.timelineRect.getX(), geo.trackTop (1), geo.timelineRect.getWidth(),
                                              geo.trackHeight (1)).toNearestInt();
    geo.view.selectedTrack = 1;
    EXPECT_EQ (inkedPixels (paintLane (geo, 1, strength), row1), 0);
    geo.view.tool = toolEnvelope;
    const auto edited = paintLane (geo, 1, strength);
    const int mid = (int) geo.timelineRect.getCentreX();
    EXPECT_GT (edited.getPixelAt (mid, (int) laneValueToY (geo, 1, 1.0f)).getAlpha(), 0);
    EXPECT_GT (edited.getPixelAt (mid, (int) laneValueToY (geo, 1, 0.0f)).getAlpha(), 0);
    EXPECT_EQ (edited.getPixelAt (mid, (int) laneValueToY (geo, 1, 0.5f)).getAlpha(), 0); // no pan guide
    const juce::Rectangle<int> titleBox ((int) geo.timelineRect.getRight() - 260, (int) geo.trackTop (1) + 1, 252, 12);
    EXPECT_GT (inkedPixels (edited, titleBox), 20);
    // The first track is not the edited one: its envelope shows, its title and handles do not.
    const auto other = paintLane (geo, 0, strength);
    EXPECT_EQ (inkedPixels (other, titleBox.withY ((int) geo.trackTop (0) + 1)), 0);
    const int handleX = (int) std::round (geo.timeToX (2.0)), handleY = (int) laneValueToY (geo, 0, 0.2f);
    EXPECT_EQ (inkedPixels (other, { handleX + 2, handleY - 3, 2, 2 }), 0);
    geo.view.selectedTrack = 0;
    EXPECT_GT (inkedPixels (paintLane (geo, 0, strength), { handleX + 2, handleY - 3, 2, 2 }), 0);
}

// Envelopes drawn again unchanged reuse their stroke; whatever changes what a lane shows (a point
// moved in place, the view scrolled or zoomed, the row moved or resized, the tool's emphasis) must
// paint as a first drawing of that state does.
TEST (AutomationLanes, RedrawsFollowEveryChangeOfPointsViewAndRow)
{
    LaneFixture f;
    auto& geo = f.geo;
    auto& track = f.project.tracks[0];
    track.autoVolume = { { 0.0, 0.2f, 0 }, { 1.5, 0.9f, 0 }, { 3.0, 0.4f, 0 } };
    track.autoLanes = { { 3, 5, { { 0.5, 0.3f, 2 }, { 2.0, 0.7f, 1 }, { 4.0, 0.1f, 0 } } } };
    const AutomationTarget level { 3, 5 };

    const auto freshPaint = [&] {
        forgetDrawnEnvelopes();
        return paintLane (geo, 0, level);
    };

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "nothing", [] {} },
        { "a volume point moved in place", [&] { track.autoVolume[1].value = 0.6f; } },
        { "a lane point's curve", [&] { track.autoLanes[0].points[1].curve = 0; } },
        { "scrolled", [&] { geo.view.viewStart = 0.7; } },
        { "zoomed", [&] { geo.view.pixelsPerSecond = 230.0; } },
        { "scrolled down", [&] { geo.view.scrollY = 20.0f; } },
        { "row made taller", [&] { track.height = 120.0f; } },
        { "envelope tool", [&] { geo.view.tool = toolEnvelope; } },
    };
    for (const auto& [what, change] : changes)
    {
        paintLane (geo, 0, level); // what the painter keeps
        change();
        const auto redrawn = paintLane (geo, 0, level);
        EXPECT_TRUE (test::sameImages (redrawn, freshPaint())) << what;
    }
}

namespace
{
// The envelope as a JUCE path stroke draws it: a vertex every half pixel and both sides of every
// point's corner, unsimplified, stroked with round joins and caps.
juce::Image strokedReference (const TimelineGeometry& geo, int track, const std::vector<AutomationPoint>& points,
                              juce::Colour colour, float thickness)
{
    const float x0 = geo.timelineRect.getX(), x1 = geo.timelineRect.getRight();
    const auto yAt = [&] (double time) { return laneValueToY (geo, track, automationValueAt (points, time)); };
    std::vector<juce::Point<float>> line;
    for (float x = x0; x < x1; x += 0.5f)
        line.push_back ({ x, yAt (geo.xToTime (x)) });
    for (auto& p : points)
    {
        const float x = geo.timeToX (p.time);
        if (x > x0 && x < x1)
        {
            line.push_back ({ x - 0.001f, yAt (p.time - 1.0e-6) });
            line.push_back ({ x, laneValueToY (geo, track, p.value) });
        }
    }
    line.push_back ({ x1, yAt (geo.xToTime (x1)) });
    std::stable_sort (line.begin(), line.end(), [] (auto a, auto b) { return a.x < b.x; });

    juce::Path path;
    path.startNewSubPath (line.front());
    for (size_t i = 1; i < line.size(); ++i)
        path.lineTo (line[i]);
    juce::Image image (juce::Image::ARGB, 1600, 600, true);
    juce::Graphics g (image);
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}
} // namespace

// Envelopes look as path strokes of the same line do: hardly a pixel's opacity off by more than a
// fifth of the line's, and the same ink in all. Where points lie closer than a pixel the two ways
// of anti-aliasing overlapping strokes part more often.
TEST (AutomationLanes, EnvelopesLookAsTheirPathStrokes)
{
    const auto sine = [] (int count, double step, int curve) {
        std::vector<AutomationPoint> points;
        for (int i = 0; i < count; ++i)
            points.push_back ({ i * step, 0.5f + 0.45f * (float) std::sin (i * 0.7), curve });
        return points;
    };
    struct Case
    {
        const char* name;
        std::vector<AutomationPoint> points;
        double viewStart, pixelsPerSecond;
        bool tool;
        double offShare = 0.01; // of the inked pixels
    };
    const Case cases[] = {
        { "steps", { { 0.5, 0.9f, 1 }, { 2.0, 0.1f, 1 }, { 2.3, 0.6f, 1 }, { 7.0, 0.62f, 1 }, { 9.0, 0.0f, 1 } }, 0.0, 100.0, false },
        { "ramps", { { 0.0, 0.0f, 0 }, { 0.1, 1.0f, 0 }, { 6.0, 0.8f, 0 }, { 6.5, 0.1f, 0 }, { 12.0, 0.5f, 0 } }, 0.0, 100.0, true },
        { "smooth", sine (30, 0.5, 2), 0.0, 100.0, false },
        { "dense points", sine (2000, 0.01, 0), 0.0, 60.0, false, 0.05 },
        { "dense held points", sine (600, 0.05, 1), 3.0, 40.0, true },
        { "points off screen", { { 0.0, 0.1f, 0 }, { 2.0, 0.9f, 0 }, { 40.0, 0.2f, 2 }, { 90.0, 0.7f, 0 } }, 10.0, 30.0, false },
    };
    for (const auto& c : cases)
    {
        LaneFixture f;
        auto& geo = f.geo;
        geo.view.viewStart = c.viewStart;
        geo.view.pixelsPerSecond = c.pixelsPerSecond;
        geo.view.tool = c.tool ? toolEnvelope : toolSelect;
        geo.view.selectedTrack = 1; // no handles on the first track
        f.project.tracks[0].autoVolume = c.points;
        forgetDrawnEnvelopes();
        const auto drawn = paintLane (geo, 0, {});
        const auto colour = juce::Colour (0xffc9a8ff).withAlpha (c.tool ? 0.95f : 0.55f);
        const auto reference = strokedReference (geo, 0, c.points, colour, c.tool ? 1.8f : 1.3f);

        const int lineAlpha = colour.getAlpha();
        int worst = 0, over = 0, inked = 0;
        double inkDrawn = 0.0, inkReference = 0.0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 1600; ++x)
            {
                const int a = drawn.getPixelAt (x, y).getAlpha(), b = reference.getPixelAt (x, y).getAlpha();
                worst = std::max (worst, std::abs (a - b));
                over += std::abs (a - b) > lineAlpha / 5 ? 1 : 0;
                inked += std::max (a, b) > 0 ? 1 : 0;
                inkDrawn += a;
                inkReference += b;
            }
        EXPECT_LE (over, c.offShare * inked) << c.name;
        EXPECT_LE (worst, lineAlpha / 2) << c.name;
        EXPECT_NEAR (inkDrawn / inkReference, 1.0, 0.03) << c.name;
        EXPECT_GT (inkReference, 1000.0 * lineAlpha) << c.name;
    }
}

//==============================================================================
// Touch recording

namespace
{
// One effect (id 3) on a track; ticks set its level (value index 1) and record at a position.
struct Recording
{
    Track track;
    std::map<int, float> last;
    std::map<int, double> touch;
    EffectParams& params;

    Recording() : params (*(track.effects.emplace_back (effect (3, EffectType::eq)).params)) {}

    bool tick (double position, float level)
    {
        params.level.store (level);
        return recordAutomationTick (track, position, { last, touch });
    }

    std::vector<AutomationPoint> levelPoints()
    {
        auto* points = track.lanePoints (3, 3, false);
        return points != nullptr ? *points : std::vector<AutomationPoint> {};
    }
};

juce::String describe (const std::vector<AutomationPoint>& points)
{
    juce::String s;
    for (auto& p : points)
        s << "(" << p.time << " " << p.value << " " << p.curve << ")";
    return s;
}
} // namespace

TEST (AutomationLanes, TouchRecordingLeavesOnePointPerMovementTickByTick)
{
    Recording r;
    struct Tick { double position; float level; bool writes; const char* points; };
    const Tick ticks[] = {
        { 1.0, 0.5f, false, "" },                                                // first tick only samples
        { 1.1, 0.5f, false, "" },
        { 1.2, 0.6f, true, "(0 0.5 1)(1.2 0.6 0)" },                            // hold point at 0 with the old value
        { 1.3, 0.7f, true, "(0 0.5 1)(1.3 0.7 0)" },                            // same touch: replaces its point
        { 1.4, 0.8f, true, "(0 0.5 1)(1.4 0.8 0)" },
        { 1.5, 0.8002f, false, "(0 0.5 1)(1.4 0.8 0)" },                        // a one-tick pause ends the touch
        { 1.6, 0.9f, true, "(0 0.5 1)(1.4 0.8 0)(1.6 0.9 0)" },                 // a new touch keeps the earlier point
        { 1.7, 0.3f, true, "(0 0.5 1)(1.4 0.8 0)(1.7 0.3 0)" },
    };
    for (auto& t : ticks)
    {
        EXPECT_EQ (r.tick (t.position, t.level), t.writes) << t.position;
        EXPECT_EQ (describe (r.levelPoints()), juce::String (t.points)) << t.position;
    }
    // Only the level moved: no other lane was made.
    EXPECT_EQ (r.track.autoLanes.size(), 1u);
}

TEST (AutomationLanes, TouchRecordingOverwritesWhatItPassesAndInsertsInTimeOrder)
{
    Recording r;
    r.track.autoLanes = { { 3, 3, { { 0.0, 0.5f, 0 }, { 2.0, 0.1f, 0 }, { 2.5, 0.2f, 0 }, { 9.0, 0.9f, 0 } } } };
    r.tick (1.5, 0.5f);
    r.tick (2.0, 0.4f); // touch starts at 2.0: the point there goes
    r.tick (3.0, 0.45f); // 2.0 … 3.0 is cleared, 9.0 stays after the new point
    EXPECT_EQ (describe (r.levelPoints()), "(0 0.5 0)(3 0.45 0)(9 0.9 0)");
}
