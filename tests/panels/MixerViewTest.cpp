// The mixer view against a recording MixActions over a real project and engine: its tables, the
// press dispatch, one undo step per gesture, drags that follow the track's uid, and the meters.
#include "panels/MixerLayout.h"
#include "panels/MixerMeters.h"
#include "panels/MixerView.h"
#include "MixTestKit.h"
#include "support/PixelCompare.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::test;
namespace mx = brenvo::mixer;

TEST (MixerLayout, StripGeometryScrollAndHitTests)
{
    // Strips are 150 wide with a gap of 12, so they repeat after 162 pixels, the first at x 18 and
    // the second at 18 + 162 = 180. At a height of 860 they run from y 64 to 848.
    const auto strip = mx::stripBounds (1, 0.0f, 860.0f);
    EXPECT_EQ (strip, juce::Rectangle<float> (180.0f, 64.0f, 150.0f, 784.0f));
    EXPECT_EQ (mx::faderBounds (strip, 860.0f), juce::Rectangle<float> (273.0f, 254.0f, 14.0f, 520.0f));
    // The area that takes presses is wider than the 14-pixel fader by 14 on both sides and taller
    // by 10 at both ends, which makes the narrow bar easier to grab.
    EXPECT_EQ (mx::faderHitBounds (strip, 860.0f), juce::Rectangle<float> (259.0f, 244.0f, 42.0f, 540.0f));
    EXPECT_EQ (mx::buttonBounds (strip, 2), juce::Rectangle<float> (273.0f, 138.0f, 24.0f, 24.0f));
    EXPECT_EQ (mx::fxButtonBounds (strip, 860.0f), juce::Rectangle<float> (194.0f, 810.0f, 122.0f, 26.0f));
    // At 860 the fader is 340 shorter than the mixer; the same subtraction at 300 would give a
    // negative height, so a minimum of 40 applies.
    EXPECT_EQ (mx::faderHeight (300.0f), 40.0f) << "a short mixer keeps a usable fader";

    EXPECT_EQ (mx::maxScroll (3, 800.0f), 0.0f) << "474 px of strips fit into 562";
    // Ten strips take 10 · 162 - 12 pixels, since no gap follows the last one; less the 562
    // visible pixels that leaves 1046 to scroll.
    EXPECT_EQ (mx::maxScroll (10, 800.0f), 10 * 162.0f - 12.0f - 562.0f);
    EXPECT_EQ (mx::clampScroll (-30.0f, 10, 800.0f), 0.0f);
    EXPECT_EQ (mx::clampScroll (5000.0f, 10, 800.0f), mx::maxScroll (10, 800.0f));
    EXPECT_EQ (mx::clampScroll (5000.0f, 0, 800.0f), 0.0f) << "no tracks, no scroll";

    EXPECT_EQ (mx::stripAt ({ 20.0f, 100.0f }, 3, 0.0f, 1600.0f, 860.0f), 0);
    // The first strip ends at x 168 and the second starts at 180, so 172 is in the gap and belongs
    // to neither.
    EXPECT_EQ (mx::stripAt ({ 172.0f, 100.0f }, 3, 0.0f, 1600.0f, 860.0f), -1) << "between strips";
    EXPECT_EQ (mx::stripAt ({ 181.0f, 100.0f }, 3, 0.0f, 1600.0f, 860.0f), 1);
    // A scroll of 162 is exactly one strip and its gap, which brings the second strip to where the
    // first one was.
    EXPECT_EQ (mx::stripAt ({ 20.0f, 100.0f }, 3, 162.0f, 1600.0f, 860.0f), 1) << "strips move with the scroll";
    EXPECT_EQ (mx::stripAt ({ 20.0f, 850.0f }, 3, 0.0f, 1600.0f, 860.0f), -1) << "below the strips";
    EXPECT_EQ (mx::stripAt ({ 500.0f, 100.0f }, 9, 0.0f, 700.0f, 860.0f), -1) << "under the master panel";
}

TEST (MixerLayout, TextsPanAndVolume)
{
    struct Fx { int n; const char* text; };
    // Czech has separate plural forms for 1, for 2 to 4 and for 5 upwards, and zero has its own
    // wording. The counts 4 and 5 stand on both sides of the last change.
    for (const auto& c : { Fx { 0, "FX · bez efektů" }, Fx { 1, "FX · 1 efekt" }, Fx { 3, "FX · 3 efekty" },
                           Fx { 4, "FX · 4 efekty" }, Fx { 5, "FX · 5 efektů" } })
        EXPECT_EQ (mx::fxButtonText (c.n), juce::String::fromUTF8 (c.text)) << c.n;

    // The arguments are the pan at the press, the way to the right and the way down. Three pixels
    // from the centre still snap back to 0, and four are enough to leave it at 5 %.
    EXPECT_EQ (mx::panFromDrag (0.0f, 3.0f, 0.0f), 0.0f) << "snaps to the centre";
    EXPECT_EQ (panText (mx::panFromDrag (0.0f, 4.0f, 0.0f)), "P 5");
    EXPECT_EQ (panText (mx::panFromDrag (0.0f, 0.0f, 4.0f)), "L 5") << "down moves left";
    // Far past the end of the range the result is held at 1, full right.
    EXPECT_EQ (mx::panFromDrag (0.5f, 400.0f, 0.0f), 1.0f);
    EXPECT_EQ (mx::panFromDrag (0.0f, 3.4f, 0.0f), 0.0f) << "whole pixels";

    // The fader spans y 254 to 774 at this height, with full volume at the top: y 514 gives (774 -
    // 514) / 520 = 0.5. Positions below the bar are held at 0.
    EXPECT_EQ (mx::volumeFromY (254.0f, 860.0f), 1.0f);
    EXPECT_EQ (mx::volumeFromY (774.0f, 860.0f), 0.0f);
    EXPECT_FLOAT_EQ (mx::volumeFromY (514.0f, 860.0f), 0.5f);
    EXPECT_EQ (mx::volumeFromY (2000.0f, 860.0f), 0.0f);
}

namespace
{
// A view of fixed size over a recording project. The view keeps a pointer to the actions, so they
// are declared first and outlive it.
struct MixerRig
{
    RecordingMixActions a;
    std::unique_ptr<MixerView> view;

    explicit MixerRig (int tracks)
    {
        for (int i = 0; i < tracks; ++i)
            a.addTrack (i == 1 ? 3 : 0);
        view = std::make_unique<MixerView> (&a);
        view->setSize (1600, 860);
    }

    juce::Point<int> at (juce::Rectangle<float> r) const { return r.getCentre().roundToInt(); }
    // Reads the current scroll, so the rectangle still fits the picture after the view has been
    // scrolled.
    juce::Rectangle<float> strip (int i) const { return mx::stripBounds (i, view->getScroll(), 860.0f); }
};
} // namespace

// Presses without releases are enough here: the buttons act on mouseDown. The recorded strings
// show both the action and the track index that the view worked out from the position.
TEST (MixerView, ButtonsAndEffectButtonGoThroughTheActions)
{
    MixerRig r (4);
    // Buttons 0, 1 and 2 of the third strip are mute, solo and arm, which gives the first three
    // recorded calls in this order.
    for (int j = 0; j < 3; ++j)
    {
        const auto p = r.at (mx::buttonBounds (r.strip (2), j));
        r.view->mouseDown (mouseEvent (*r.view, p, p));
    }
    const auto fx = r.at (mx::fxButtonBounds (r.strip (1), 860.0f));
    r.view->mouseDown (mouseEvent (*r.view, fx, fx));
    EXPECT_EQ (r.a.calls, (std::vector<std::string> { "mute 2", "solo 2", "arm 2", "fx 1" }));
    // The presses on the third strip selected track 2 before; the later press on the effect button
    // of strip 1 replaces that.
    EXPECT_EQ (r.a.selected, 1) << "a press selects the strip's track";
    EXPECT_EQ (r.a.undos, 0) << "the main component takes the snapshots of flags";

    juce::Image image (juce::Image::ARGB, 1600, 860, true);
    juce::Graphics g (image);
    r.view->paint (g);
    // This point is in the header, above the strips, which begin at y 64.
    const juce::Point<int> arrange (60, 30);
    r.view->mouseDown (mouseEvent (*r.view, arrange, arrange));
    EXPECT_EQ (r.a.calls.back(), "arrange");
}

// The undo snapshot belongs to the press, so the number of drags that follow must not add to the
// count. The test runs a fader gesture, two pan gestures and a double click, which make four steps
// together.
TEST (MixerView, ClickThenDragIsOneUndoStep)
{
    MixerRig r (2);
    const auto fader = mx::faderBounds (r.strip (0), 860.0f);
    const juce::Point<int> press (juce::roundToInt (fader.getCentreX()), 514);
    r.view->mouseDown (mouseEvent (*r.view, press, press));
    EXPECT_EQ (r.a.undos, 1);
    EXPECT_FLOAT_EQ (r.a.project.tracks[0].volume, 0.5f) << "the press sets the volume at once";
    EXPECT_EQ (gainDbText (r.a.project.tracks[0].volume), "-6,0 dB");

    r.view->mouseDrag (mouseEvent (*r.view, press.withY (254), press));
    // The pointer may leave the fader while the button is held: y 2000 is far below the view, and
    // the volume stops at 0.
    r.view->mouseDrag (mouseEvent (*r.view, press.withY (2000), press));
    r.view->mouseUp (mouseEvent (*r.view, press.withY (2000), press, {}));
    EXPECT_EQ (r.a.undos, 1);
    EXPECT_EQ (r.a.project.tracks[0].volume, 0.0f);
    EXPECT_EQ (gainDbText (0.0f), juce::String::fromUTF8 ("-∞ dB"));

    const auto knob = r.at (mx::panKnobBounds (r.strip (1)));
    // A three-pixel drag snaps back to the centre, yet it counts as the second undo step because a
    // gesture is counted by its press and not by a changed value.
    dragGesture (*r.view, knob, knob + juce::Point<int> (3, 0));
    EXPECT_EQ (r.a.undos, 2);
    EXPECT_EQ (r.a.project.tracks[1].pan, 0.0f);
    EXPECT_EQ ("Panorama " + panText (r.a.project.tracks[1].pan), juce::String::fromUTF8 ("Panorama střed"));
    // The drag before left the pan at 0, so this one starts from the centre again and four pixels
    // give 5 %.
    dragGesture (*r.view, knob, knob + juce::Point<int> (4, 0));
    EXPECT_EQ ("Panorama " + panText (r.a.project.tracks[1].pan), "Panorama P 5");

    // A double click resets the pan to the centre, and this is an undo step of its own.
    r.view->mouseDoubleClick (mouseEvent (*r.view, knob, knob));
    EXPECT_EQ (r.a.project.tracks[1].pan, 0.0f);
    EXPECT_EQ (r.a.undos, 4);
}

// A gesture must remember the uid and not the index, because the track list can change between two
// mouse events. First a track before the dragged one is removed, then the dragged track itself.
TEST (MixerView, DragFollowsTheTrackUidAndEndsWhenItIsGone)
{
    MixerRig r (3);
    const auto fader = mx::faderBounds (r.strip (1), 860.0f);
    const juce::Point<int> press (juce::roundToInt (fader.getCentreX()), 514);
    r.view->mouseDown (mouseEvent (*r.view, press, press));
    const int uid = r.a.project.tracks[1].uid;

    // An undo or a removal meanwhile moves another track into index 1.
    r.a.project.tracks.erase (r.a.project.tracks.begin());
    // The dragged track is now at index 0, and y 254 is the top of the fader, so its volume goes
    // from 0.5 to 1.
    r.view->mouseDrag (mouseEvent (*r.view, press.withY (254), press));
    ASSERT_EQ (r.a.project.tracks[0].uid, uid);
    EXPECT_EQ (r.a.project.tracks[0].volume, 1.0f) << "the dragged track, found by uid, moves";
    // 0.8 is the volume this track was created with, so any other value would mean that the drag
    // had hit it.
    EXPECT_EQ (r.a.project.tracks[1].volume, 0.8f) << "the track now at the old index stays";

    // Now the dragged track goes. The first drag after this finds no track with the uid, and the
    // second must stay just as quiet.
    r.a.project.tracks.erase (r.a.project.tracks.begin());
    const int changes = r.a.changes;
    r.view->mouseDrag (mouseEvent (*r.view, press.withY (600), press));
    r.view->mouseDrag (mouseEvent (*r.view, press.withY (300), press));
    EXPECT_EQ (r.a.changes, changes) << "the gesture ended with its track";
    EXPECT_EQ (r.a.project.tracks[0].volume, 0.8f);
}

// The engine's peaks are read and reset in one exchange, so a peak counts for one update. After
// that the shown level falls by a constant factor until new peaks arrive.
TEST (MixerView, MetersTakePeaksOnceAndDecay)
{
    MixerRig r (2);
    r.a.engine.trackPeakLeft[1].store (0.5f);
    r.a.engine.trackPeakRight[1].store (0.25f);
    r.view->updateMeters (0.0f);
    EXPECT_EQ (r.view->meterLevel (1, 0), 0.5f);
    EXPECT_EQ (r.view->meterLevel (1, 1), 0.25f);
    EXPECT_EQ (r.a.engine.trackPeakLeft[1].load(), 0.0f) << "taken by exchange";

    r.view->updateMeters (0.0f);
    // No new peak came in, so the level is the former one times the decay and not the engine's 0.
    EXPECT_FLOAT_EQ (r.view->meterLevel (1, 0), 0.5f * meterDecay);

    // Within a second of the timer both sides are drawn dark: the level they were last drawn at
    // follows them down however slowly they fall at the end.
    for (int i = 0; i < 29; ++i)
        r.view->updateMeters (0.0f);
    for (const int side : { 0, 1 })
    {
        EXPECT_EQ (r.view->meterLevel (1, side), 0.0f);
        EXPECT_EQ (r.view->meter (1, side).drawn, 0.0f) << side;
    }

    // The track is added while the view is already running, so the meter state has to grow with
    // the project at the next update.
    r.a.addTrack();
    r.view->updateMeters (0.0f);
    EXPECT_EQ (r.view->meterLevel (2, 0), 0.0f) << "a new track's meter starts at 0";

    // A clear of the engine's meters (another song, a render) darkens every strip at once.
    r.a.engine.trackPeakLeft[0].store (0.8f);
    r.view->updateMeters (0.0f);
    // The meter has to be lit before the clear, or the zeros below would prove nothing.
    ASSERT_EQ (r.view->meterLevel (0, 0), 0.8f);
    r.a.engine.clearMeters();
    r.view->updateMeters (0.0f);
    // Decay alone would have left 0.8 · meterDecay here, so the clear must reach the view by
    // another way than through empty peaks.
    EXPECT_EQ (r.view->meterLevel (0, 0), 0.0f);
    EXPECT_EQ (r.view->meter (0, 0).drawn, 0.0f);
    EXPECT_EQ (r.view->getMaster().getReadings().peakHold, 0.0f);
}

TEST (MixerView, WheelScrollsWithinTheStrips)
{
    MixerRig r (0);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    const juce::Point<int> p (300, 300);
    r.view->mouseWheelMove (mouseEvent (*r.view, p, p), wheel);
    EXPECT_EQ (r.view->getScroll(), 0.0f) << "nothing to scroll without tracks";

    // The tracks go into the project without a word to the view, which has to take the new count
    // when the wheel moves.
    for (int i = 0; i < 20; ++i)
        r.a.addTrack();
    r.view->mouseWheelMove (mouseEvent (*r.view, p, p), wheel);
    // A wheel delta of -1 moves the strips by 500 pixels.
    EXPECT_EQ (r.view->getScroll(), 500.0f);
    // Eleven turns would come to 5500 pixels, more than the 3228 that twenty strips take, so the
    // scroll has to stop at its limit.
    for (int i = 0; i < 10; ++i)
        r.view->mouseWheelMove (mouseEvent (*r.view, p, p), wheel);
    EXPECT_EQ (r.view->getScroll(), mx::maxScroll (20, 1600.0f));
}

TEST (MixerView, StripPicturesPaintWhatDrawingAnewPaints)
{
    // Two mixers over one project: one copies its strips' pictures, the other draws them anew.
    RecordingMixActions a;
    // The different divisors mix the states: pan runs from -1 to 1, volume from 0 to 0.9, and
    // track 10 is both muted and soloed.
    for (int i = 0; i < 12; ++i)
    {
        auto& t = a.addTrack (i % 4);
        t.pan = (float) (i % 9 - 4) / 4.0f;
        t.volume = (float) (i % 10) / 10.0f;
        t.mute = i % 5 == 0;
        t.solo = i % 3 == 1;
        t.armed = i == 2;
    }
    a.selected = 1;
    MixerView copied (&a), direct (&a);
    direct.setCopyStrips (false);
    const auto beneath = noiseImage (1600, 860);
    const auto compare = [&] (const char* step, juce::Rectangle<int> dirty = {})
    {
        // The peaks are stored again for the second view because updateMeters takes them out of
        // the engine; with one store the second view would read zeros and the pictures would
        // differ for no drawing reason.
        for (auto* view : { &copied, &direct })
        {
            for (size_t i = 0; i < 12; ++i)
            {
                a.engine.trackPeakLeft[i].store (0.05f * (float) (i + 1));
                a.engine.trackPeakRight[i].store (0.9f - 0.05f * (float) i);
            }
            view->updateMeters (0.0f);
        }
        // The background is cut to the present view size, which becomes smaller than 1600 by 860
        // later in the test.
        const auto under = beneath.getClippedImage (copied.getLocalBounds());
        // JUCE blends a path's fill 1/256 short on a clip's last column, direct paint or not: a
        // dirty region is compared within its edges.
        const auto inside = dirty.isEmpty() ? copied.getLocalBounds() : dirty.reduced (1);
        EXPECT_EQ (differingPixels (paintOver (copied, under, dirty).getClippedImage (inside),
                                    paintOver (direct, under, dirty).getClippedImage (inside)), 0) << step;
    };
    // Both views take the same wheel event, so they stay at the same scroll and can be compared
    // pixel by pixel.
    const auto wheel = [&] (float delta)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = delta;
        for (auto* view : { &copied, &direct })
            view->mouseWheelMove (mouseEvent (*view, { 300, 300 }, { 300, 300 }), details);
    };

    for (auto* view : { &copied, &direct })
        view->setSize (1600, 860);
    compare ("first frame");
    // Nothing changed since the first frame, so here the copying view can use the pictures it
    // already has.
    compare ("frame from the pictures");
    compare ("a meter frame's dirty region", mx::stripsArea (1600.0f, 860.0f).expanded (4.0f).getSmallestIntegerContainer());
    // Each change alone, so that a picture kept past any one of them shows.
    a.project.tracks[5].volume = 0.33f;
    compare ("volume changed");
    a.project.tracks[4].pan = 0.25f;
    compare ("pan changed");
    a.project.tracks[2].name = "Basa";
    compare ("name changed");
    a.project.tracks[6].solo = true;
    compare ("solo changed");
    a.selected = 3;
    compare ("selection changed");
    // At 500 pixels per unit this delta scrolls by 97.65625 pixels.
    wheel (-50.0f / 256.0f); // a wheel notch: the strips land between pixels
    // Without a fractional scroll the next comparison would miss the case where a picture is
    // placed between pixels.
    ASSERT_NE (copied.getScroll(), std::floor (copied.getScroll()));
    compare ("scrolled by a fraction of a pixel");
    wheel (-1.0f);
    compare ("scrolled again");
    for (auto* view : { &copied, &direct })
        view->setSize (1024, 600);
    compare ("a smaller window");
    // Four tracks remain, so the selected index 3 is still valid, now as the last one.
    a.project.tracks.erase (a.project.tracks.begin() + 4, a.project.tracks.end());
    for (auto* view : { &copied, &direct })
        view->resized();
    compare ("tracks removed");
}
