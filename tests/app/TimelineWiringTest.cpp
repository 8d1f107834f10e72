// The arrangement inside the main component: the layout it applies, what its paint shows, the
// mouse wheel and the playhead following.
#include "CommandsTestKit.h"

#include "arrangement/MainLayout.h"
#include "panels/BottomPanelInset.h"
#include "project/Source.h"

#include <cmath>

using namespace brenvo::test;

namespace
{
brenvo::MainLayoutInput layoutInputOf (const MainComponent& main)
{
    brenvo::MainLayoutInput in;
    in.width = main.getWidth();
    in.height = main.getHeight();
    in.mainRatio = main.mainRatio;
    in.autoRatio = main.autoRatio;
    in.bottomCollapsed = main.bottomCollapsed;
    in.transportFloating = main.transportFloating;
    in.transportFloatPos = main.transportFloatPos;
    in.tabStripWidth = (float) main.tabStrip.getWidth();
    return in;
}

// A mono source at 44.1 kHz: a 220 Hz tone whose level is level(u) over the file (u 0…1).
template <typename Level>
std::shared_ptr<brenvo::Source> toneSource (double seconds, Level&& level)
{
    auto s = std::make_shared<brenvo::Source>();
    const int n = (int) (seconds * 44100.0);
    s->buffer.setSize (1, n);
    for (int i = 0; i < n; ++i)
        s->buffer.setSample (0, i, (float) (level ((double) i / n) * std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / 44100.0)));
    s->peaks = brenvo::computePeaks (s->buffer);
    return s;
}

// Two audio tracks and a MIDI track with clips at known times, and a tempo change at bar 4.
void buildSong (MainComponent& main)
{
    auto& p = main.project;
    std::vector<brenvo::Track> tracks;

    auto drums = p.createTrack (1);
    auto loud = toneSource (4.0, [] (double) { return 0.9; });
    for (double start : { 1.0, 7.0 })
    {
        auto clip = silentClip (p, start, 4.0);
        clip.source = loud;
        drums.clips.push_back (clip);
    }
    tracks.push_back (drums);

    auto bass = p.createTrack (2);
    auto clip = silentClip (p, 3.0, 6.0);
    clip.source = toneSource (6.0, [] (double u) { return u; });
    bass.clips.push_back (clip);
    tracks.push_back (bass);

    auto keys = p.createMidiTrack (3, 2);
    auto notes = silentClip (p, 0.0, 4.0);
    notes.midi = true;
    for (int i = 0; i < 8; ++i)
        notes.notes.push_back ({ ++p.nextId, i * 0.5, 0.4, 60 + i, 100 });
    keys.clips.push_back (notes);
    tracks.push_back (keys);

    const brenvo::ScopedLock hold (p.lock);
    p.tracks = std::move (tracks);
    p.tempoMap = { brenvo::TempoPoint { 0, 120.0, 4, 4 }, brenvo::TempoPoint { 4, 90.0, 3, 4 } };
}

bool differs (juce::Colour a, juce::Colour b, int tolerance = 14)
{
    return ! near (a, b, tolerance);
}

// The painted left and right edges of whatever stands out from the row's ground colour at
// (fromX, y), searching from fromX rightwards; -1 when nothing does.
std::pair<int, int> inkSpan (const juce::Image& image, int fromX, int toX, int y)
{
    const auto ground = image.getPixelAt (fromX, y);
    int first = -1, last = -1;
    for (int x = fromX; x < toX; ++x)
        if (differs (image.getPixelAt (x, y), ground))
        {
            if (first < 0)
                first = x;
            last = x;
        }
    return { first, last };
}

juce::MouseEvent wheelEventAt (MainComponent& main, juce::Point<float> p, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &main, &main, now, p, now, 1, false);
}

void wheel (MainComponent& main, juce::Point<float> p, juce::ModifierKeys mods, float dx, float dy)
{
    juce::MouseWheelDetails details {};
    details.deltaX = dx;
    details.deltaY = dy;
    main.mouseWheelMove (wheelEventAt (main, p, mods), details);
}
} // namespace

TEST (TimelineWiring, ResizedAppliesTheMainLayoutAtEverySize)
{
    auto main = makeMainComponent();
    for (auto size : { juce::Point<int> (1600, 900), juce::Point<int> (1024, 600), juce::Point<int> (420, 260),
                       juce::Point<int> (10, 10) })
    {
        SCOPED_TRACE (size.toString());
        main->setSize (size.x, size.y);
        const auto expected = brenvo::MainLayout::compute (layoutInputOf (*main));

        EXPECT_EQ (main->timelineRect, expected.timelineRect);
        EXPECT_EQ (main->timeline.timelineRect, expected.timelineRect);
        EXPECT_EQ (main->headerListRect, expected.headerListRect);
        EXPECT_EQ (main->transportRect, expected.transportRect);
        EXPECT_EQ (main->snapChipRect, expected.snapChipRect);
        EXPECT_EQ (main->menuTitleRects, expected.menuTitleRects);
        for (size_t i = 0; i < expected.transportButtons.size(); ++i)
            EXPECT_EQ (main->iconButtons[i].getBounds(), expected.transportButtons[i]) << i;
        EXPECT_EQ (main->iconButtons[IconButton::collapse].getBounds(), expected.collapseButton);
        EXPECT_EQ (main->tabStrip.getBounds(), expected.tabStrip);
        EXPECT_EQ (main->masterPanel.getBounds(), expected.masterRect.toNearestInt());
        EXPECT_EQ (main->chainPanel.getBounds(), expected.bottomRect.toNearestInt());
        EXPECT_EQ (main->mixerView.getBounds(), expected.mixerView);
        EXPECT_FLOAT_EQ (bottomPanelHeaderInset, expected.bottomPanelHeaderInset);
        for (auto* child : main->getChildren())
            EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
    }

    // The tab strip's own width is what the layout was given.
    main->setSize (1600, 900);
    float strip = 2.0f;
    for (int i = 0; i < main->tabStrip.tabs.size(); ++i)
        strip += main->tabStrip.tabWidth (i) + 4.0f;
    EXPECT_EQ (main->tabStrip.getWidth(), juce::roundToInt (strip));
}

TEST (TimelineWiring, CollapsedBottomAutoRatioAndScrollFollowTheLayout)
{
    auto main = makeMainComponent();
    main->iconButtons[IconButton::collapse].triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (main->bottomCollapsed);
    EXPECT_TRUE (main->iconButtons[IconButton::collapse].getToggleState());
    EXPECT_FALSE (main->masterPanel.isVisible());
    EXPECT_FALSE (main->chainPanel.isVisible());
    EXPECT_TRUE (main->iconButtons[IconButton::collapse].isVisible()); // the way back
    // Collapsed to its tab strip, which stays whole inside the remaining bottom band.
    EXPECT_TRUE (main->tabStrip.isVisible());
    EXPECT_TRUE (main->bottomRect.getSmallestIntegerContainer().contains (main->tabStrip.getBounds()));
    const float collapsedHeight = main->timelineRect.getHeight();

    // Choosing a tab there opens the panel on that tab.
    main->tabStrip.onTabChanged (1);
    EXPECT_FALSE (main->bottomCollapsed);
    EXPECT_TRUE (main->pianoRoll.isVisible());
    EXPECT_FALSE (main->iconButtons[IconButton::collapse].getToggleState());
    main->iconButtons[IconButton::collapse].triggerClick();
    pumpMessages (20);
    ASSERT_TRUE (main->bottomCollapsed);
    EXPECT_FALSE (main->pianoRoll.isVisible());
    main->setBottomTab (0); // a tab set from elsewhere leaves the area collapsed
    EXPECT_TRUE (main->bottomCollapsed);
    EXPECT_FALSE (main->chainPanel.isVisible());

    main->bottomCollapsed = false;
    main->autoRatio = true;
    main->resized();
    EXPECT_TRUE (main->chainPanel.isVisible() && main->masterPanel.isVisible() && main->tabStrip.isVisible());
    const float free = 900.0f - 16.0f - 48.0f - 8.0f - 8.0f;
    EXPECT_FLOAT_EQ (main->mainRatio, (free - 420.0f) / free);
    EXPECT_LT (main->timelineRect.getHeight(), collapsedHeight);

    // Rows scrolled to the bottom stay within range when the window grows.
    for (int i = 0; i < 12; ++i)
        main->addTrack (0, 0);
    const float total = main->timeline.totalTrackHeight();
    EXPECT_FLOAT_EQ (main->timeline.view.scrollY, total - (main->timelineRect.getHeight() - 62.0f));
    main->setSize (1600, 1400);
    EXPECT_FLOAT_EQ (main->timeline.view.scrollY, std::max (0.0f, total - (main->timelineRect.getHeight() - 62.0f)));
}

TEST (TimelineWiring, PaintPutsClipsOnTheirTimesAndThePlayheadOnThePosition)
{
    auto main = makeMainComponent();
    buildSong (*main);
    main->timeline.view.selectedTrack = -1; // no row highlight under the measurements
    main->engine.setPosition (12.0); // right of every clip

    auto& geo = main->timeline;
    auto check = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        const auto image = snapshot (*main);
        const int L = (int) main->timelineRect.getX(), R = (int) main->timelineRect.getRight();
        for (int t = 0; t < 2; ++t)
        {
            const auto& clips = main->project.tracks[(size_t) t].clips;
            const auto first = geo.clipBounds (clips.front(), t), last = geo.clipBounds (clips.back(), t);
            // A row through the clips' middle: ink from the first clip's left to the last one's right.
            const int end = std::min (R - 1, (int) geo.timeToX (11.6));
            const auto [left, right] = inkSpan (image, L + 1, end, (int) first.getCentreY());
            EXPECT_NEAR (left, first.getX(), 1.5) << "track " << t;
            EXPECT_NEAR (right, last.getRight() - 1.0f, 1.5) << "track " << t;
        }

        // The gap between the drum clips (5…7 s) is bare lane (between its grid lines).
        const int y = (int) geo.clipBounds (main->project.tracks[0].clips[0], 0).getCentreY();
        EXPECT_FALSE (differs (image.getPixelAt ((int) geo.timeToX (5.25), y), image.getPixelAt (L + 1, y), 3));
        EXPECT_FALSE (differs (image.getPixelAt ((int) geo.timeToX (6.75), y), image.getPixelAt (L + 1, y), 3));

        // The playhead bar.
        const int x = (int) std::floor (geo.timeToX (12.0)) + 1; // wholly inside the 2 px bar
        EXPECT_TRUE (near (image.getPixelAt (x, (int) main->timelineRect.getY() + 20), juce::Colour (0xfff1e8ff), 2));
    };

    check ("at the start");
    main->zoomAbout (1.5, main->timelineRect.getCentreX());
    main->timeline.view.viewStart = 0.5;
    check ("zoomed in and scrolled");
    EXPECT_TRUE (main->updateBadgeRect.isEmpty()); // no update is pending

    // The bass clip's level rises: its waveform is short at the start and tall at the end.
    const auto image = snapshot (*main);
    const auto bass = geo.clipBounds (main->project.tracks[1].clips[0], 1);
    auto columnInk = [&] (float x)
    {
        const float body = image.getPixelAt ((int) x, (int) bass.getBottom() - 3).getBrightness();
        int n = 0;
        for (int y = (int) bass.getY() + 18; y < (int) bass.getBottom() - 2; ++y)
            n += image.getPixelAt ((int) x, y).getBrightness() > body + 0.15f ? 1 : 0;
        return n;
    };
    EXPECT_LT (columnInk (bass.getX() + 0.1f * bass.getWidth()) * 3, columnInk (bass.getX() + 0.9f * bass.getWidth()));
}

TEST (TimelineWiring, PaintsAtSmallAndTinySizesAndWithTheMixerShown)
{
    auto main = makeMainComponent();
    buildSong (*main);
    for (auto size : { juce::Point<int> (1024, 600), juce::Point<int> (60, 40) })
    {
        main->setSize (size.x, size.y);
        const auto image = snapshot (*main);
        EXPECT_EQ (image.getWidth(), size.x);
    }

    // The mixer covers the arrangement: the lanes' clips are not painted under it.
    main->setSize (1600, 900);
    main->setMixerView (true);
    juce::Image image (juce::Image::ARGB, 1600, 900, true);
    {
        juce::Graphics g (image);
        main->paint (g);
    }
    const auto clip = main->timeline.clipBounds (main->project.tracks[0].clips[0], 0);
    EXPECT_EQ (image.getPixelAt ((int) clip.getCentreX(), (int) clip.getCentreY()), juce::Colour (0xff07070a));
}

TEST (TimelineWiring, WheelZoomsAroundTheMouseAndScrolls)
{
    auto main = makeMainComponent();
    auto& view = main->timeline.view;
    const auto lanes = main->timelineRect.withTrimmedTop (62.0f);
    const juce::Point<float> mouse { lanes.getX() + 300.0f, lanes.getY() + 20.0f };
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

    view.viewStart = 10.0;
    const double under = main->timeline.xToTime (mouse.x);
    wheel (*main, mouse, ctrl, 0.0f, 0.1f);
    EXPECT_NEAR (view.pixelsPerSecond, 40.5 * 1.2, 1e-9);
    EXPECT_NEAR (main->timeline.xToTime (mouse.x), under, 1e-9);
    wheel (*main, mouse, ctrl, 0.0f, -0.1f);
    EXPECT_NEAR (view.pixelsPerSecond, 40.5, 1e-9);

    // All rows fit: the plain wheel pans the time like Shift does.
    struct Case { juce::ModifierKeys mods; float dx, dy; double seconds; };
    for (auto c : { Case { {}, 0.0f, -0.1f, 70.0 / 40.5 }, Case { shift, 0.0f, 0.1f, -70.0 / 40.5 },
                    Case { {}, -0.2f, 0.0f, 140.0 / 40.5 } })
    {
        const double before = view.viewStart;
        wheel (*main, mouse, c.mods, c.dx, c.dy);
        EXPECT_NEAR (view.viewStart - before, c.seconds, 1e-9);
        EXPECT_EQ (view.scrollY, 0.0f);
    }
    wheel (*main, mouse, shift, 0.0f, 10.0f); // far past the start
    EXPECT_EQ (view.viewStart, 0.0);

    // Rows that overflow the lanes scroll vertically, up to the last row, and over the headers too.
    for (int i = 0; i < 10; ++i)
        main->addTrack (0, 0);
    view.scrollY = 0.0f;
    wheel (*main, mouse, {}, 0.0f, -0.1f);
    EXPECT_FLOAT_EQ (view.scrollY, 70.0f);
    const juce::Point<float> header { main->headerListRect.getCentreX(), main->headerListRect.getCentreY() };
    wheel (*main, header, {}, 0.0f, -10.0f);
    EXPECT_FLOAT_EQ (view.scrollY, main->timeline.totalTrackHeight() - lanes.getHeight());
    EXPECT_EQ (view.viewStart, 0.0);

    // Anywhere else, and under a dialog, the wheel does nothing.
    const float scrolled = view.scrollY;
    wheel (*main, main->topBarRect.getCentre(), {}, 0.0f, 0.5f);
    wheel (*main, main->bottomRect.getCentre(), ctrl, 0.0f, 0.5f);
    main->showMessage ("T", "x", {});
    wheel (*main, mouse, {}, 0.0f, 0.5f);
    EXPECT_EQ (view.scrollY, scrolled);
    EXPECT_NEAR (view.pixelsPerSecond, 40.5, 1e-9);
}

TEST (TimelineWiring, TheTimerPagesTheViewAfterThePlayhead)
{
    auto main = makeMainComponent();
    auto& view = main->timeline.view;
    main->engine.position.store (100.0);
    main->runTimerTick();
    EXPECT_EQ (view.viewStart, 0.0) << "stopped: the view stays";

    main->engine.playing.store (true);
    main->runTimerTick();
    main->engine.playing.store (false);
    EXPECT_NEAR (view.viewStart, 99.0, 1e-9);
}
