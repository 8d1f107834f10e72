/*
 * Paints the arrangement into off-screen images and judges the result by its pixels: brightness at
 * a point, bright pixels in a column, ink in an area, or the difference between two images. The
 * fixture joins the project and geometry with a window layout and a paint state, and each paint
 * call makes a new image and painter, so a test changes one thing, paints again and compares.
 * Sample points come from the same geometry the painter uses, which keeps them on target when the
 * layout moves. The last test draws the markers a second, simpler way and compares the two
 * pictures.
 */
#include "ArrangementTestKit.h"
#include "arrangement/TimelinePainter.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace brenvo;
using brenvo::test::TimelineFixture;

namespace
{
// Painted into images at the main window's design size, with the timeline at x 296.
struct PaintFixture : TimelineFixture
{
    MainLayout layout;
    ArrangementPaintState state;

    // The geometry takes its timeline from the computed layout, so painter and measurements agree
    // on positions. A test that changes the window size has to copy the rectangle again.
    explicit PaintFixture (std::initializer_list<float> heights = { 76.0f, 76.0f }) : TimelineFixture (heights)
    {
        MainLayoutInput in;
        in.width = 1600;
        in.height = 860;
        layout = MainLayout::compute (in);
        geo.timelineRect = layout.timelineRect;
        geo.view.selectedTrack = -1; // no row highlight under the measurements
        state.songName = "Test";
    }

    // Returns the image and, if asked, the rectangle that the painter reports for the update
    // badge. The size matches the one the layout was computed for.
    juce::Image paint (juce::Rectangle<float>* badge = nullptr)
    {
        juce::Image image (juce::Image::ARGB, 1600, 860, true);
        juce::Graphics g (image);
        TimelinePainter painter (geo, layout, state);
        const auto b = painter.paint (g, 1600, 860);
        if (badge != nullptr)
            *badge = b;
        return image;
    }
};

float brightness (const juce::Image& image, float x, float y)
{
    // Coordinates are cut down to whole pixels. JUCE returns transparent black outside the image,
    // so a sample that misses it reads as 0 and would satisfy a darker-than check.
    return image.getPixelAt ((int) x, (int) y).getBrightness();
}

// Pixels in column x between y0 and y1 brighter than the threshold.
int brightPixels (const juce::Image& image, float x, float y0, float y1, float threshold = 0.6f)
{
    int n = 0;
    for (int y = (int) y0; y < (int) y1; ++y)
        n += brightness (image, x, (float) y) > threshold ? 1 : 0;
    return n;
}

// Pixels in an area that differ from the colour at its top-left corner.
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // The corner must be plain background. If a line or letter touched it, the count would be of
    // the background instead of the ink.
    const auto ground = image.getPixelAt (area.getX(), area.getY());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) != ground ? 1 : 0;
    return n;
}

} // namespace

TEST (TimelinePainter, WaveformFollowsTheAudioAndMirrorsWhenReversed)
{
    PaintFixture f;
    f.geo.view.pixelsPerSecond = 100.0;
    // Two seconds of a loud tone, then two seconds of silence.
    auto source = brenvo::test::makeSource (4 * 44100, [] (int i) {
        // The tone repeats about every 126 samples and a column spans 441, so each column meets
        // full peaks and there are no dips between them.
        return i < 2 * 44100 ? 0.9f * (float) std::sin (i * 0.05) : 0.0f;
    });
    auto& clip = f.addClip (0, 1.0, 4.0, 1);
    clip.source = source;

    auto measure = [&] (double t) {
        const auto body = f.geo.clipBounds (f.project.tracks[0].clips[0], 0);
        // The waveform is 68 - 16 = 52 px high. At 0.9 it reaches about 23 px to each side of its
        // centre, so the 40 px window lies inside it and should be bright nearly throughout.
        const float centre = body.getCentreY() + 4.0f;
        // t counts from the start of the clip, which is at 1 s. Painting again on each call lets
        // the same two measurements serve before and after the reversal.
        return brightPixels (f.paint(), f.geo.timeToX (1.0 + t) + 0.5f, centre - 20.0f, centre + 20.0f);
    };
    EXPECT_GE (measure (1.0), 38);  // 0.9 of (68 - 16) px, centred 4 px below the middle
    EXPECT_LE (measure (3.0), 2);

    f.project.tracks[0].clips[0].reversed = true;
    // Reversed, clip time 1 s plays source time 3 s, which is silent, and clip time 3 s plays the
    // tone.
    EXPECT_LE (measure (1.0), 2);
    EXPECT_GE (measure (3.0), 38);

    // The column peaks come from the envelope blocks of each column's span: 441 samples per column here.
    std::vector<float> peaks;
    TimelinePainter::waveformColumns (*source, 1.0, 0.0, 4.0, false, f.geo.timeToX (1.0), f.geo.timeToX (5.0), f.geo, peaks);
    // Four seconds at 100 px/s give 400 columns. Column 50 is 0.5 s in, within the tone, and
    // column 250 is 2.5 s in, within the silence.
    ASSERT_EQ (peaks.size(), 400u);
    EXPECT_NEAR (peaks[50], 0.9f, 0.01f);
    EXPECT_EQ (peaks[250], 0.0f);
    // Past the source's end (offset beyond it) nothing is read.
    TimelinePainter::waveformColumns (*source, 1.0, 10.0, 4.0, false, f.geo.timeToX (1.0), f.geo.timeToX (5.0), f.geo, peaks);
    // The vector is reused, so the peaks of 0.9 from the first call must have been overwritten
    // with zeros.
    EXPECT_EQ (*std::max_element (peaks.begin(), peaks.end()), 0.0f);
}

TEST (TimelinePainter, MidiNotesUseTwelveLanesAtLeastAndSkipNotesBeforeTheOffset)
{
    PaintFixture f;
    f.project.tracks[0].kind = 1;
    f.geo.view.pixelsPerSecond = 100.0;
    auto& clip = f.addClip (0, 1.0, 4.0, 1);
    clip.midi = true;
    // The offset shifts the notes left: the second starts at 3.0 - 0.5 = 2.5 s in the clip, which
    // is 3.5 s in the song, and ends at 4.0. The sample at 3.7 s falls inside it.
    clip.offset = 0.5;
    clip.notes = { ClipNote { 1, 0.2, 2.0, 60, 100 },   // starts before the offset: not drawn
                   ClipNote { 2, 3.0, 0.5, 60, 100 } }; // at clip time 2.5 s
    const auto image = f.paint();
    const auto body = f.geo.clipBounds (clip, 0);

    // One pitch: 12 lanes of (68 - 26) / 12 = 3.5 px, the note in the lowest lane.
    const float noteY = body.getY() + 20.0f + 11.0f * 3.5f + 1.0f;
    EXPECT_GT (brightness (image, f.geo.timeToX (3.7), noteY), 0.6f);
    // The same moment in the top lane is dark, so the note fills its own lane and not the full
    // height.
    EXPECT_LT (brightness (image, f.geo.timeToX (3.7), body.getY() + 21.0f), 0.6f);
    // If the first note were drawn, its tail would reach 2.2 - 0.5 = 1.7 s into the clip, or 2.7 s
    // in the song, and light up this point.
    EXPECT_LT (brightness (image, f.geo.timeToX (2.0), noteY), 0.6f);
}

TEST (TimelinePainter, FadesDarkenTheirCornerAndStopAtTheClip)
{
    // Each call builds its own project, so the images differ by the fade alone. The body rectangle
    // is the same in each, which is why one copy serves for the samples.
    auto paintWithFade = [] (double fadeIn) {
        PaintFixture f;
        f.geo.view.pixelsPerSecond = 100.0;
        f.addClip (0, 1.0, 4.0, 1).fadeIn = fadeIn;
        return std::make_pair (f.paint(), f.geo.clipBounds (f.project.tracks[0].clips[0], 0));
    };
    const auto [plain, body] = paintWithFade (0.0);
    const auto [faded, unused1] = paintWithFade (1.0);
    const auto [tiny, unused2] = paintWithFade (0.015); // 1.5 px: not drawn
    const auto [whole, unused3] = paintWithFade (4.0);
    const auto [longer, unused4] = paintWithFade (100.0);

    // 30 px into a fade 100 px wide and near the top, inside the corner that the fade darkens.
    const float x = body.getX() + 30.0f, y = body.getY() + 20.0f;
    EXPECT_LT (brightness (faded, x, y), brightness (plain, x, y) - 0.02f);
    EXPECT_TRUE (test::sameImages (plain, tiny));
    // The clip lasts 4 s, so a fade of 100 s must be cut to that length and give the identical
    // picture. Without the limit its slope would be flatter.
    EXPECT_TRUE (test::sameImages (whole, longer));
    // Close to the clip's end the sample sits just 2 px below the top edge, and the full-length
    // fade must still darken it there.
    EXPECT_LT (brightness (longer, body.getRight() - 40.0f, body.getY() + 2.0f),
               brightness (plain, body.getRight() - 40.0f, body.getY() + 2.0f));
}

TEST (TimelinePainter, MutedClipsAreFainter)
{
    PaintFixture f;
    f.geo.view.pixelsPerSecond = 100.0;
    f.addClip (0, 1.0, 4.0, 1);
    f.addClip (1, 1.0, 4.0, 2).muted = true;
    // Tracks may differ in colour, so both get the same one and the remaining difference comes
    // from muting.
    f.project.tracks[1].colour = f.project.tracks[0].colour;
    const auto image = f.paint();

    const float x = f.geo.timeToX (3.0);
    // The two rows take 152 px, so 300 px below the top of the lanes is bare background at the
    // same x.
    const auto ground = image.getPixelAt ((int) x, (int) f.geo.lanesTop() + 300);
    const auto normal = image.getPixelAt ((int) x, (int) (f.geo.trackTop (0) + 40.0f));
    const auto muted = image.getPixelAt ((int) x, (int) (f.geo.trackTop (1) + 40.0f));
    auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    EXPECT_GT (distance (normal, ground), 2 * distance (muted, ground));
    // Fainter must not mean invisible: the muted clip still has to stand out from the background.
    EXPECT_GT (distance (muted, ground), 0);
}

// A clip whose audio could not be loaded is hatched in red and names its file, so it reads as
// present but silent; a clip that merely has no waveform is drawn as before.
TEST (TimelinePainter, MissingAudioIsHatchedAndNamed)
{
    PaintFixture f;
    f.geo.view.pixelsPerSecond = 100.0;
    // This clip has no audio source either, but no record says its file is missing. It is the
    // control that must stay free of hatching.
    f.addClip (0, 1.0, 4.0, 1);
    auto kept = std::make_shared<KeptClipRecord>();
    kept->audioFile = BytePath ("/nikde/zpev.wav");
    kept->audioMissing = true;
    f.addClip (1, 1.0, 4.0, 2).kept = kept;
    f.project.tracks[1].colour = f.project.tracks[0].colour;
    const auto image = f.paint();

    // The track colour is violet (blue above red): red above blue comes only from the hatching.
    auto reddish = [&] (int track) {
        // Trimming 22 px at top and bottom leaves a middle band of about 24 px, clear of the
        // clip's name and edges.
        const auto body = f.geo.clipRect (1.0, 4.0, track, 0, 1).toNearestInt().reduced (4, 22);
        int n = 0;
        for (int y = body.getY(); y < body.getBottom(); ++y)
            for (int x = body.getX(); x < body.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // The margin of 8 keeps small blending differences on the plain clip from being
                // counted.
                n += c.getRed() > c.getBlue() + 8 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ (reddish (0), 0);
    EXPECT_GT (reddish (1), 1000);

    // The line under the name: the same place on the plain clip holds no text.
    const auto lineAt = [&] (int track) {
        const auto r = f.geo.clipRect (1.0, 4.0, track, 0, 1);
        return juce::Rectangle<int> ((int) r.getX() + 8, (int) r.getY() + 19, 120, 14);
    };
    auto letters = [&] (juce::Rectangle<int> area) {
        int n = 0;
        // The high threshold picks out bright letters and leaves the clip's body and the red
        // stripes below it.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.75f ? 1 : 0;
        return n;
    };
    EXPECT_EQ (letters (lineAt (0)), 0);
    EXPECT_GT (letters (lineAt (1)), 40);
}

TEST (TimelinePainter, BarNumbersThinOutWhenBarsGetNarrowAndBeatLinesNeedWideBars)
{
    PaintFixture f;
    auto labelInk = [&] (const juce::Image& image, int bar) {
        // The box starts 8 px right of the bar line and is 14 px wide, so with bars of 16 px it
        // ends before the next line. A neighbour's line would otherwise count as ink.
        const float x = f.geo.timeToX (bar * 2.0) + 8.0f;
        return inkIn (image, juce::Rectangle<float> (x, f.geo.timelineRect.getY() + 8.0f, 14.0f, 16.0f).toNearestInt());
    };

    // 40.5 px/s at 120 BPM: 81 px bars, every bar numbered.
    auto image = f.paint();
    // Bars are counted from 0 here, at 2 s each.
    for (int bar = 0; bar < 6; ++bar)
        EXPECT_GT (labelInk (image, bar), 0) << bar;

    // 8 px/s: 16 px bars, every fourth bar numbered (1, 5, 9 …).
    f.geo.view.pixelsPerSecond = 8.0;
    image = f.paint();
    // Comparing the two conditions checks both directions: each fourth bar has a number and the
    // bars between have none.
    for (int bar = 0; bar < 9; ++bar)
        EXPECT_EQ (labelInk (image, bar) > 0, bar % 4 == 0) << bar;

    // Beat lines below the rows: none at 81 px per bar, one every beat at 120 px.
    auto beatLine = [&] (double pixelsPerSecond) {
        f.geo.view.pixelsPerSecond = pixelsPerSecond;
        const auto shot = f.paint();
        const float y = f.geo.timelineRect.getBottom() - 10.0f;
        // 0.75 s lies between the beats at 0.5 and 1.0 s, so the result is how much brighter the
        // beat line is than its surroundings. With no line both pixels are background and the
        // difference is exactly 0.
        const auto between = shot.getPixelAt ((int) f.geo.timeToX (0.75), (int) y);
        return shot.getPixelAt ((int) f.geo.timeToX (0.5), (int) y).getBrightness() - between.getBrightness();
    };
    EXPECT_EQ (beatLine (40.5), 0.0f);
    EXPECT_GT (beatLine (60.0), 0.0f);
}

TEST (TimelinePainter, EmptyHintMixerViewBadgeAndFloatingTransport)
{
    PaintFixture f;
    // One painter serves the next three checks because it sees later changes to the state and the
    // project. The hint goes away as soon as there is a clip or a recording runs.
    TimelinePainter painter (f.geo, f.layout, f.state);
    EXPECT_TRUE (painter.showsEmptyHint());
    f.state.recordingAudio = true;
    EXPECT_FALSE (painter.showsEmptyHint());
    f.state.recordingAudio = false;
    f.addClip (1, 0.0, 1.0, 1);
    EXPECT_FALSE (painter.showsEmptyHint());

    // The mixer covers everything but the top bar and the transport bar.
    f.state.mixerShown = true;
    juce::Rectangle<float> badge;
    auto image = f.paint (&badge);
    // The middle of the window would show the timeline otherwise. A flat fill there means the
    // mixer area was painted over it.
    EXPECT_EQ (image.getPixelAt (800, 400), juce::Colour (0xff07070a));
    EXPECT_TRUE (badge.isEmpty());

    f.state.mixerShown = false;
    // A version text is what makes the badge appear, and paint then returns its place in the top
    // bar. Without one the rectangle came back empty above.
    f.state.pendingUpdateVersion = "1.2.0";
    image = f.paint (&badge);
    EXPECT_EQ (badge.getWidth(), 40.0f);
    EXPECT_TRUE (f.layout.topBarRect.contains (badge.getCentre()));

    // Floating: a shadow under the bar and an accent border; docked: neither.
    f.state.pendingUpdateVersion = {};
    MainLayoutInput in;
    in.width = 1600;
    in.height = 860;
    in.transportFloating = true;
    f.layout = MainLayout::compute (in);
    const auto R = f.layout.transportRect;
    // Both pictures use the floating layout, so the bar has the same rectangle in each and the
    // state flag alone makes the difference.
    const auto docked = f.paint();
    f.state.transportFloating = true;
    const auto floating = f.paint();
    // 6 px below the bar is where the shadow falls, and the top row of the bar holds the border.
    EXPECT_LT (floating.getPixelAt ((int) R.getCentreX(), (int) R.getBottom() + 6).getBrightness(),
               docked.getPixelAt ((int) R.getCentreX(), (int) R.getBottom() + 6).getBrightness());
    EXPECT_NE (floating.getPixelAt ((int) R.getCentreX(), (int) R.getY()), docked.getPixelAt ((int) R.getCentreX(), (int) R.getY()));
}

TEST (TimelinePainter, PaintsAnyProjectAtAnySizeWithoutTouchingIt)
{
    // The two small windows leave little or no room for the bars and the timeline, so widths and
    // heights in the drawing code can reach zero there.
    for (auto [w, h] : { std::pair { 1600, 860 }, std::pair { 200, 120 }, std::pair { 10, 10 } })
    {
        PaintFixture f ({ 76.0f, 600.0f, 52.0f });
        MainLayoutInput in;
        in.width = w;
        in.height = h;
        f.layout = MainLayout::compute (in);
        f.geo.timelineRect = f.layout.timelineRect;
        // The settings from here on switch on as many branches as possible at once: cut tool with
        // the mouse over a locked, selected and faded clip, recording, a drop target, inputs, a
        // marker and a loop.
        f.geo.view.tool = toolCut;
        f.geo.view.mouseOverTimeline = true;
        auto& clip = f.addClip (0, 0.0, 3.0, 1);
        clip.locked = true;
        clip.fadeOut = 1.0;
        f.geo.view.selectedClip = { 0, 1 };
        f.geo.view.lastMouse = f.geo.clipBounds (clip, 0).getCentre();
        f.state.recordingAudio = true;
        // Track 7 does not exist, so the painter has to cope with a recording track outside the
        // project.
        f.state.recordingTracks = { 1, 7 };
        std::vector<std::pair<double, float>> wave { { 0.5, 0.5f }, { 0.6, 1.0f } };
        // The state keeps a pointer, so the vector must live until painting is done.
        f.state.recordWaveform = &wave;
        // Rows 0 to 2 exist, so 3 is the place just below the last track.
        f.state.dropRow = 3;
        f.state.midiInputs = { "Keyboard", "Pads" };
        f.project.markers = { Marker { 1, 1.0, "Sloka" } };
        f.project.loopEnd = 4.0;
        f.project.loopOn = true;

        juce::Image image (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true);
        juce::Graphics g (image);
        // The main demand is that painting finishes at each size. The check after it confirms that
        // the clip is still there.
        TimelinePainter (f.geo, f.layout, f.state).paint (g, w, h);
        EXPECT_EQ (f.project.tracks[0].clips.size(), 1u);
    }
}

// However crowded the ruler, the flags look as if every marker's flag were drawn in turn over
// the one before (the plain way, which measures and draws every marker of the song).
TEST (TimelinePainter, CrowdedMarkersLookAsIfEveryFlagWereDrawnInTurn)
{
    // The reference picture. Its colours, corner radius, font and text insets repeat those of the
    // painter, so a change to the look of the flags has to be made in both places.
    const auto plainWay = [] (juce::Graphics& g, const TimelineGeometry& geo) {
        const auto& t = geo.timelineRect;
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (t.toNearestInt());
        g.setFont (boldFont (10.5f));
        for (const auto& m : geo.getProject().markers)
        {
            const auto r = geo.markerLabelBounds (m);
            // Skipping flags wholly outside the timeline changes nothing in the picture, as the
            // clip region would cut them off anyway.
            if (r.getRight() < t.getX() || r.getX() > t.getRight())
                continue;
            const float x = r.getX(), y = r.getY(), h = r.getHeight();
            g.setColour (juce::Colour (0xffe8a53a));
            g.fillRect (x, y, 1.5f, h + 2.0f);
            // The body starts 1 px in, over the staff. The limits at zero keep a very narrow flag
            // from getting a negative width here and in the text below.
            g.fillRoundedRectangle (x + 1.0f, y, std::max (0.0f, r.getRight() - (x + 1.0f)), h, 3.0f);
            g.setColour (juce::Colour (0xff1a1206));
            g.drawText (m.name, juce::Rectangle<float> (x + 7.0f, y, std::max (0.0f, std::max (0.0f, r.getRight() - (x + 7.0f)) - 4.0f), h),
                        juce::Justification::centredLeft, true);
        }
    };
    const auto longName = juce::String::fromUTF8 ("Dlouhý název, který přesahuje značky po něm");

    struct Case
    {
        const char* name;
        double viewStart;
        std::function<void (std::vector<Marker>&)> fill; // times in seconds at 100 px/s
    };
    const Case cases[] = {
        { "thousands within a few pixels", 0.0, [] (std::vector<Marker>& m) {
             // 3000 * 0.00001 s is 0.03 s, or 3 px. Every seventh name is longer, so parts of
             // earlier flags stick out to the right from under later ones and must not be dropped.
             for (int i = 0; i < 3000; ++i)
                 m.push_back ({ 0, 2.0 + i * 0.00001, "M" + juce::String (i % 7 == 0 ? 1234567 : i % 10) });
         } },
        { "a long name under short ones shows its end", 0.0, [&longName] (std::vector<Marker>& m) {
             // The 40 short flags cover 2 px of starting points, the first at the very time of the
             // long one, whose end must still show beyond them. The pair at 5.0 s repeats this
             // with a single short flag.
             m.push_back ({ 0, 3.0, longName });
             for (int i = 0; i < 40; ++i)
                 m.push_back ({ 0, 3.0 + i * 0.0005, "A" });
             m.push_back ({ 0, 5.0, longName });
             m.push_back ({ 0, 5.0, "B" });
         } },
        { "one every pixel and a half", 0.0, [] (std::vector<Marker>& m) {
             // At 1.5 px apart the 900 markers run over 1350 px, slightly more than the timeline's
             // width, so the crowding reaches the right edge too.
             for (int i = 0; i < 900; ++i)
                 m.push_back ({ 0, i * 0.015, juce::String::fromUTF8 ("Značka ") + juce::String (i + 1) });
         } },
        { "labels reaching in from the left of the view", 10.0, [&longName] (std::vector<Marker>& m) {
             // With the view starting at 10 s these flags begin 300, 80 and 10 px left of it, so
             // choosing markers by their start alone would lose them. The one at 30 s starts
             // beyond the right edge.
             m.push_back ({ 0, 7.0, longName });
             m.push_back ({ 0, 9.2, longName });
             m.push_back ({ 0, 9.9, "Refrén" });
             m.push_back ({ 0, 10.5, "Sloka" });
             m.push_back ({ 0, 30.0, juce::String::repeatedString ("W", 400) });
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PaintFixture f;
        f.geo.view.pixelsPerSecond = 100.0;
        f.geo.view.viewStart = c.viewStart;
        c.fill (f.project.markers);
        // The cases leave the ids at 0, so each marker gets a distinct one from its position.
        for (size_t i = 0; i < f.project.markers.size(); ++i)
            f.project.markers[i].id = (int) i + 1;

        // On the ruler's dark ground.
        juce::Image painted (juce::Image::RGB, 1600, 860, true), plain (juce::Image::RGB, 1600, 860, true);
        {
            // The inner block ends the Graphics before any pixel is read, since a context may hold
            // back drawing until it is destroyed.
            juce::Graphics g (painted);
            g.fillAll (juce::Colour (0xff191926));
            TimelinePainter (f.geo, f.layout, f.state).drawLoopAndMarkers (g);
        }
        {
            juce::Graphics g (plain);
            g.fillAll (juce::Colour (0xff191926));
            plainWay (g, f.geo);
        }
        int differing = 0, ink = 0;
        for (int y = 0; y < 860; ++y)
            for (int x = 0; x < 1600; ++x)
            {
                const auto a = painted.getPixelAt (x, y), b = plain.getPixelAt (x, y);
                // The ground has red 0x19 and the flags 0xe8, so this counts flag pixels in the
                // reference. Requiring more than 200 keeps two empty pictures from passing as
                // equal.
                ink += b.getRed() > 0x40 ? 1 : 0;
                // The largest difference among the three channels decides, so a change of hue at
                // equal brightness is noticed as well.
                const int d = std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                          std::abs (a.getBlue() - b.getBlue()) });
                differing += d > 72 ? 1 : 0;
            }
        EXPECT_GT (ink, 200);
        // Where antialiased edges meet, the seams may differ (a quarter of full strength), no more.
        EXPECT_LE (differing, 16);
    }
}
