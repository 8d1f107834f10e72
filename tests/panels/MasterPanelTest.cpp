// The master panel: its layout over sizes, the fader and width arithmetic, texts, the section
// file, the meter step and the press dispatch, against a real project and engine.
#include "panels/MasterLayout.h"
#include "panels/MasterPanel.h"
#include "panels/MixerMeters.h"
#include "MasterLayoutKit.h"
#include "MixTestKit.h"

#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace brenvo;
using namespace brenvo::test;
namespace ml = brenvo::master;

// Every height from nothing to a tall mixer, both widths and modes, every section state, with and
// without a device error, at the top, middle and end of the scroll: nothing drawn over another.
TEST (MasterLayout, NothingOverlapsAtAnyHeightSectionsOrScroll)
{
    // The loops make 3 x 1001 x 4 x 2 x 3 = 72072 layouts. The count is checked at the end, so a
    // sweep cut short by a later change cannot pass unnoticed.
    int checked = 0;
    for (const auto& [w, mode] : { std::pair { 232.0f, 1 }, std::pair { 190.0f, 0 }, std::pair { 150.0f, 1 } })
        for (int h = 0; h <= 1000; ++h)
            for (int open = 0; open < 4; ++open)
                for (float status : { 0.0f, 36.0f })
                {
                    // Laid out unscrolled first, because the scroll range depends on the size, the
                    // mode, the open sections and the status strip.
                    const auto top = ml::layout (w, (float) h, mode, (open & 1) != 0, (open & 2) != 0, 0.0f, status);
                    // The last value is 50 px past the end, so the layout has to clamp it.
                    for (float scroll : { 0.0f, top.maxScroll() * 0.5f, top.maxScroll() + 50.0f })
                    {
                        const auto L = ml::layout (w, (float) h, mode, (open & 1) != 0, (open & 2) != 0, scroll, status);
                        const auto faults = masterLayoutFaults (L, w, (float) h);
                        ++checked;
                        if (! faults.empty())
                        {
                            ADD_FAILURE() << w << " x " << h << " mode " << mode << " open " << open << " status " << status
                                          << " scroll " << L.scroll << ": " << faults.front();
                            // Stops at the first fault, since one mistake in the layout would
                            // otherwise repeat for thousands of sizes.
                            return;
                        }
                        EXPECT_LE (L.scroll, L.maxScroll());
                        // The handle reaches 8 px past both ends of the bar, so simply enlarging
                        // an empty bar would leave an invisible 16 px strip that still takes
                        // presses.
                        if (L.fader.getHeight() <= 0.0f)
                        {
                            EXPECT_TRUE (ml::faderHitArea (L.fader).isEmpty()) << "a bar without height takes no press";
                        }
                    }
                }
    EXPECT_GT (checked, 40000);
    // An empty bar has no height to map a position onto, so there is no value at all rather than
    // 0, which would mute the master.
    EXPECT_FALSE (ml::volumeFromY ({}, 10.0f).has_value());

    // Narrower than any window makes it: still no negative rectangle.
    for (float w : { 0.0f, 10.0f, 31.0f, 40.0f })
        for (float h : { 0.0f, 20.0f, 33.0f, 150.0f, 784.0f })
            for (const auto& [_, r] : masterDrawnAreas (ml::layout (w, h, 1, true, true, 30.0f, 36.0f)))
                EXPECT_TRUE (r.getWidth() >= 0.0f && r.getHeight() >= 0.0f) << w << " x " << h;

    // Short columns scroll rather than squeeze: each row keeps its height, the fader its minimum.
    const auto cut = ml::layout (232.0f, 220.0f, 1, true, true);
    // At 220 px the content is taller than the view. The checks below pin the sizes that must hold
    // while it scrolls.
    EXPECT_GT (cut.maxScroll(), 0.0f);
    EXPECT_EQ (cut.masteringButton.getHeight(), 24.0f);
    EXPECT_EQ (cut.shortTermRow.getHeight(), 20.0f);
    EXPECT_GE (cut.fader.getHeight(), 64.0f);
    EXPECT_EQ (ml::shownScaleMarks (cut.meters), (std::vector<int> { 0, -24, -48 })) << "marks that would collide are left out";
    // A scroll far past the end is pulled back to the maximum, and the layout reports the value it
    // really used.
    const auto end = ml::layout (232.0f, 220.0f, 1, true, true, 1.0e6f);
    EXPECT_EQ (end.scroll, end.maxScroll());
    EXPECT_EQ (end.inputRow.getBottom(), 220.0f - 16.0f) << "scrolled to the end, the input row sits at the bottom";
}

TEST (MasterLayout, TallPanelColumnAndModes)
{
    const auto L = ml::layout (190.0f, 784.0f, 0, true, true);
    // The right edge is 112 + 62 = 174, which is 190 less the 16 px margin. The mastering button
    // spans the column between both margins, 190 - 32 = 158.
    EXPECT_EQ (L.limiterButton, juce::Rectangle<float> (112.0f, 16.0f, 62.0f, 24.0f));
    EXPECT_EQ (L.masteringButton, juce::Rectangle<float> (16.0f, 62.0f, 158.0f, 24.0f));
    EXPECT_EQ (L.widthSlider.getY(), 114.0f);
    // The peak row is the last one without an input row and ends at the lower margin: 784 - 16 =
    // 768.
    EXPECT_EQ (L.peakRow.getBottom(), 768.0f);
    EXPECT_EQ (L.spectrum.getHeight(), 40.0f);
    EXPECT_TRUE (L.inputRow.isEmpty());

    const auto withInput = ml::layout (190.0f, 784.0f, 1, true, true);
    EXPECT_EQ (withInput.inputRow.getHeight(), 34.0f);
    EXPECT_EQ (L.fader.getHeight() - withInput.fader.getHeight(), 34.0f) << "mode 0 gives the input row's height to the fader";

    const auto closed = ml::layout (190.0f, 784.0f, 0, false, false);
    // Rows of a closed section become empty rectangles, so they neither draw nor take presses, and
    // the fader gets their height.
    EXPECT_TRUE (closed.masteringButton.isEmpty() && closed.abButton.isEmpty() && closed.widthSlider.isEmpty());
    EXPECT_GT (closed.fader.getHeight(), L.fader.getHeight());
}

TEST (MasterLayout, FaderWidthAndTexts)
{
    // The bar runs from y 200 at full volume to 600 at zero, so y 280 is 1 - 80 / 400 = 0.8.
    // Points beyond either end are clamped.
    const juce::Rectangle<float> bar (100.0f, 200.0f, 14.0f, 400.0f);
    EXPECT_EQ (*ml::volumeFromY (bar, 200.0f), 1.0f);
    EXPECT_EQ (*ml::volumeFromY (bar, 600.0f), 0.0f);
    EXPECT_EQ (*ml::volumeFromY (bar, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ (*ml::volumeFromY (bar, 280.0f), 0.8f);
    // The press area is the bar widened by 9 px on each side and lengthened by 8 px at each end.
    EXPECT_EQ (ml::faderHitArea (bar), juce::Rectangle<float> (91.0f, 192.0f, 32.0f, 416.0f)) << "where the handle reaches";

    // 200 px cover widths 0 to 2, so a pixel is 0.01 and x 116 is exactly 1. A press 3.9 px to the
    // right is 1.039 and snaps to 1; 4.1 px gives 1.041 and stays.
    const juce::Rectangle<float> slider (16.0f, 100.0f, 200.0f, 20.0f);
    EXPECT_EQ (*ml::widthFromX (slider, 116.0f + 3.9f), 1.0f) << "0.961 snaps";
    EXPECT_NEAR (*ml::widthFromX (slider, 116.0f + 4.1f), 1.041f, 1e-4) << "1.041 does not";
    EXPECT_EQ (*ml::widthFromX (slider, -50.0f), 0.0f);
    EXPECT_EQ (*ml::widthFromX (slider, 500.0f), 2.0f);
    EXPECT_FALSE (ml::widthFromX ({}, 10.0f).has_value());

    EXPECT_EQ (ml::lufsText (-14.26f), "-14.3 LUFS");
    EXPECT_EQ (ml::lufsText (-100.0f), "-");
    // -99 already counts as no reading, so a value slightly above the -100 default does not appear
    // as a loudness.
    EXPECT_EQ (ml::lufsText (-99.0f), "-");
    EXPECT_EQ (ml::signedDbText (2.0f), "+2.0 dB");
    EXPECT_EQ (ml::signedDbText (-0.4f), "-0.4 dB");
    EXPECT_EQ (ml::signedDbText (0.0f), "0.0 dB");
    // Rounds to zero before choosing the sign, so a tiny negative value does not read as "-0.0
    // dB".
    EXPECT_EQ (ml::signedDbText (-0.01f), "0.0 dB");
    EXPECT_EQ (ml::widthText (1.0f), juce::String::fromUTF8 ("Stereo šířka 100 %"));
    // Volume 0.8 is unity gain, so the top fifth of the fader is a boost of up to 3.9 dB.
    EXPECT_EQ (gainDbText (ml::masterGain (1.0f)), "3,9 dB");
    EXPECT_EQ (gainDbText (ml::masterGain (0.8f)), "0,0 dB");
    EXPECT_TRUE (ml::loudnessInTarget (-14.0f));
    // The target is a band, not a lower limit on quietness: -16 is already outside it, and so is
    // the value that means no reading.
    EXPECT_FALSE (ml::loudnessInTarget (-16.0f));
    EXPECT_FALSE (ml::loudnessInTarget (-100.0f));
}

TEST (MasterLayout, SectionFileText)
{
    using Flags = std::array<bool, 2>;
    EXPECT_EQ (ml::sectionsFromText ("0"), (Flags { true, true })) << "one character leaves both open";
    EXPECT_EQ (ml::sectionsFromText ("01"), (Flags { false, true }));
    // Surrounding spaces and line ends are trimmed before the two flags are read, so a file saved
    // by a text editor still works.
    EXPECT_EQ (ml::sectionsFromText (" 10\r\n"), (Flags { true, false }));
    EXPECT_EQ (ml::sectionsFromText ("xy"), (Flags { true, true })) << "garbage counts as open";
    EXPECT_EQ (ml::sectionsFromText (""), (Flags { true, true }));
    EXPECT_EQ (ml::sectionsText ({ true, false }), "10");
}

TEST (MasterLayout, MeterStepRepaintsOnlyOnVisibleChange)
{
    ml::Readings shown;
    ml::EngineValues now;
    now.left = 0.5f;
    EXPECT_TRUE (ml::step (shown, now));
    EXPECT_EQ (shown.peakHold, 0.5f);
    // The engine's peak falls to 0 at once, but the shown level only decays by one factor per
    // step, here to 0.5 x `meterDecay`. The peak hold ignores the fall.
    now.left = 0.0f;
    EXPECT_TRUE (ml::step (shown, now));
    EXPECT_FLOAT_EQ (shown.left.level, 0.5f * meterDecay);
    EXPECT_EQ (shown.peakHold, 0.5f) << "the peak holds";

    ml::Readings quiet;
    ml::EngineValues same;
    EXPECT_FALSE (ml::step (quiet, same)) << "nothing moved, nothing to paint";
    // The bands are compared as they would be drawn: 0.0008 is still under the bottom of the
    // scale, while 0.009 rises above it.
    same.bands[3] = 0.0008f;
    EXPECT_FALSE (ml::step (quiet, same)) << "below the scale";
    same.bands[3] = 0.009f;
    EXPECT_TRUE (ml::step (quiet, same));
    // The loudness is off its starting value by only 0.04, too little to count as a visible
    // change. The band has not moved since the last step either.
    same.integrated = -100.0f + 0.04f;
    EXPECT_FALSE (ml::step (quiet, same));

    // A clear of the engine's meters drops the peaks and the peak hold.
    now.left = 0.9f;
    // Raises the level and the hold again, so the clear below has something to drop.
    ml::step (shown, now);
    now.left = 0.0f;
    // `clears` is a count, and a value different from the last one seen means the meters were
    // cleared. The level then goes straight to 0 instead of decaying from 0.9, and the same count
    // on the next step changes nothing.
    now.clears = 1;
    EXPECT_TRUE (ml::step (shown, now));
    EXPECT_EQ (shown.left.level, 0.0f);
    EXPECT_EQ (shown.peakHold, 0.0f);
    EXPECT_FALSE (ml::step (shown, now));
}

// The panel is drawn whenever a step says so; what was drawn last is what the user sees. After
// the sound stops the peak meters reach the floor on screen within a second of timer steps, and
// readings that move slowly (bands decaying, the short-term loudness drifting) are drawn again
// once they have moved, not left where a step too small to count found them.
TEST (MasterLayout, SilenceIsDrawnToTheFloorAndSlowReadingsAreRedrawn)
{
    // `shown` is the state the step keeps between ticks. `screen` is copied from it only when the
    // step asks for a repaint, so it holds what the user would still be looking at.
    ml::Readings shown, screen;
    ml::EngineValues now;
    now.left = 0.7f;
    now.right = 0.02f;
    now.input = 0.0214f;
    now.bands.fill (0.02f);
    now.shortTerm = -14.0f;
    // An assertion that ends the test, because `screen` means nothing until there has been a first
    // paint.
    ASSERT_TRUE (ml::step (shown, now));
    screen = shown;

    for (int i = 0; i < 30; ++i) // a second of the 33 ms timer
    {
        now.left = now.right = 0.0f;
        now.input = brenvo::meterStep (now.input, 0.0f); // the main timer's input level
        // A band loses at most 0.0006 a tick but falls from 0.02 to about 0.008 over the loop. The
        // loudness likewise drifts 0.02 a tick and 0.6 in all.
        for (auto& band : now.bands)
            band *= 0.97f;
        now.shortTerm -= 0.02f;
        // The step has to compare with what was last drawn. Comparing with the previous tick would
        // find each change too small, and the screen would stay at -14.0 while the loudness
        // reached -14.6.
        if (ml::step (shown, now))
            screen = shown;
    }
    EXPECT_EQ (screen.left.level, 0.0f);
    EXPECT_EQ (screen.right.level, 0.0f);
    EXPECT_EQ (screen.input.level, 0.0f);
    EXPECT_EQ (screen.peakHold, 0.7f);
    for (size_t b = 0; b < now.bands.size(); ++b)
        EXPECT_NEAR (screen.bands[b], now.bands[b], 0.004f) << b;
    EXPECT_NEAR (screen.shortTerm, now.shortTerm, 0.05f);
}

namespace
{
// The panel points to the recording actions and is declared after them, so it is destroyed first.
struct MasterRig
{
    RecordingMixActions a;
    std::unique_ptr<MasterPanel> panel;

    MasterRig (int mode, int w, int h)
    {
        // The section flags are static and also kept in a file, so a section closed by an earlier
        // test would still be closed here. Both copies are dropped before the panel is built.
        MasterPanel::forgetSectionState();
        MasterPanel::sectionStateFile().deleteFile();
        panel = std::make_unique<MasterPanel> (&a, mode);
        panel->setSize (w, h);
    }

    void press (juce::Point<float> p)
    {
        const auto at = p.roundToInt();
        panel->mouseDown (mouseEvent (*panel, at, at));
        panel->mouseUp (mouseEvent (*panel, at, at, {}));
    }
};
} // namespace

TEST (MasterPanel, FaderWidthLimiterAndDoubleClicksTakeNoUndo)
{
    MasterRig r (0, 190, 784);
    const auto& L = r.panel->getLayout();
    // The top edge of the bar is full volume, so the press sets the value at once without a drag.
    r.press ({ L.fader.getCentreX(), L.fader.getY() });
    EXPECT_EQ (r.a.project.masterVolume.load(), 1.0f);
    const auto at = L.fader.getCentre().roundToInt();
    // Double-clicking the fader returns it to 0.8, its unity gain.
    r.panel->mouseDoubleClick (mouseEvent (*r.panel, at, at));
    EXPECT_EQ (r.a.project.masterVolume.load(), 0.8f);

    // 2 px in from the left edge is safely inside the slider and still close to width 0.
    r.press ({ L.widthSlider.getX() + 2.0f, L.widthSlider.getCentreY() });
    EXPECT_LT (r.a.project.stereoWidth.load(), 0.1f);
    const auto s = L.widthSlider.getCentre().roundToInt();
    r.panel->mouseDoubleClick (mouseEvent (*r.panel, s, s));
    EXPECT_EQ (r.a.project.stereoWidth.load(), 1.0f);

    r.press (L.limiterButton.getCentre());
    EXPECT_FALSE (r.a.project.masterLimiter.load());
    EXPECT_EQ (r.a.undos, 0);
    // Five gestures changed something, and a single one may notify more than once, so this is a
    // lower bound. None of them may leave an undo step.
    EXPECT_GE (r.a.changes, 5);
}

// A bottom area as short as the "Střih" layout's: a press anywhere nothing is drawn changes
// nothing, at the top and the end of the scroll, with and without a device error.
TEST (MasterPanel, PressesWhereNothingIsDrawnChangeNothing)
{
    for (int h : { 120, 220, 320 })
        for (const char* error : { "", "Zvukové zařízení nejde otevřít" })
            for (float wheel : { 0.0f, -20.0f })
            {
                MasterRig r (1, 232, h);
                r.panel->setStatusText (juce::String::fromUTF8 (error));
                // 20 wheel units are far more than the column can scroll, so the negative case
                // ends at the maximum whatever the height.
                r.panel->mouseWheelMove (mouseEvent (*r.panel, { 100, 100 }, { 100, 100 }), { 0.0f, wheel, false, false, false });
                // Gives the peak row a hold of 0.5. A press that reached the row by mistake would
                // clear it, and the check below would see that.
                r.a.engine.masterPeakLeft.store (0.5f);
                r.panel->updateMeters (0.0f);
                const auto& L = r.panel->getLayout();
                SCOPED_TRACE (juce::String (h) + " " + error + " scroll " + juce::String (L.scroll));
                if (wheel != 0.0f)
                {
                    EXPECT_EQ (L.scroll, L.maxScroll());
                }
                // The status strip is drawn but takes no press: it is pressed like empty space.
                auto areas = masterDrawnAreas (L);
                // `masterDrawnAreas` adds the status strip last, so dropping the last entry makes
                // the loop press it too.
                areas.pop_back();
                int presses = 0;
                for (int y = 0; y < h; y += 2)
                    for (int x = 0; x < 232; x += 2)
                    {
                        const juce::Point<float> p ((float) x, (float) y);
                        // Points inside a drawn area are skipped. The remaining ones get a full
                        // press and release, and a layout that moved because of one would show up
                        // in the checks below.
                        if (std::none_of (areas.begin(), areas.end(), [p] (const NamedArea& a) { return a.second.contains (p); }))
                            r.press (p), ++presses;
                    }
                // Makes sure the grid really found empty space; otherwise the checks below would
                // pass without a single press.
                EXPECT_GT (presses, 1000);
                EXPECT_EQ (r.a.changes, 0);
                EXPECT_EQ (r.a.project.masterVolume.load(), 0.8f);
                EXPECT_EQ (r.a.project.stereoWidth.load(), 1.0f);
                // A press that hit a header would have flipped one of these flags. The other
                // checks cover the fader, the width slider, the peak row and the loudness rows in
                // the same way.
                EXPECT_TRUE (MasterPanel::sectionOpen (0) && MasterPanel::sectionOpen (1));
                EXPECT_EQ (r.panel->getReadings().peakHold, 0.5f);
                EXPECT_FALSE (r.a.engine.meterResetRequested.load());
            }
}

TEST (MasterPanel, SectionsAreSharedAndSurviveARestart)
{
    MasterRig r (0, 190, 784);
    // A second panel in the other mode and with another height, but with the same actions and the
    // same static section flags.
    MasterPanel other (&r.a, 1);
    other.setSize (190, 600);

    // Collapsing in one panel lays the other out again at once: where its width slider was, a
    // press no longer sets the width.
    const auto slider = other.getLayout().widthSlider;
    r.press (r.panel->getLayout().masteringHeader.getCentre());
    // Fetches the layout again, because closing the mastering section has just moved the loudness
    // header.
    r.press (r.panel->getLayout().loudnessHeader.getCentre());
    EXPECT_FALSE (MasterPanel::sectionOpen (0) || MasterPanel::sectionOpen (1));
    // The file holds one character per section, with 0 for closed, and is already written when the
    // press returns.
    ASSERT_TRUE (MasterPanel::sectionStateFile().loadFileAsString() == "00");
    EXPECT_TRUE (other.getLayout().widthSlider.isEmpty() && other.getLayout().shortTermRow.isEmpty());
    EXPECT_TRUE (masterLayoutFaults (other.getLayout(), 190.0f, 600.0f).empty());
    // The slider's old place near its left end. If it still took presses there, the width would
    // drop close to 0 instead of staying 1.
    const auto at = slider.getPosition().translated (4.0f, 4.0f).roundToInt();
    other.mouseDown (mouseEvent (other, at, at));
    other.mouseUp (mouseEvent (other, at, at, {}));
    EXPECT_EQ (r.a.project.stereoWidth.load(), 1.0f);

    r.press (r.panel->getLayout().masteringHeader.getCentre());
    EXPECT_EQ (other.getLayout().widthSlider, slider) << "and back";
    // The loudness section is still closed at this point, yet the peak row and the spectrum keep
    // their height, so closing it hides only the other rows.
    EXPECT_EQ (other.getLayout().peakRow.getHeight(), 20.0f);
    EXPECT_TRUE (other.getLayout().spectrum.getHeight() > 0.0f);

    // Drops the flags in memory, as a restart would. The file now reads "10", so mastering comes
    // back open and loudness closed.
    MasterPanel::forgetSectionState();
    EXPECT_FALSE (MasterPanel::sectionOpen (1)) << "read back from the file";
    EXPECT_TRUE (MasterPanel::sectionOpen (0));

    MasterPanel::sectionStateFile().replaceWithText ("01");
    MasterPanel::forgetSectionState();
    EXPECT_FALSE (MasterPanel::sectionOpen (0));
    EXPECT_TRUE (MasterPanel::sectionOpen (1));
    EXPECT_TRUE (other.getLayout().masteringButton.isEmpty()) << "forgetting the flags lays the panels out again too";
    MasterPanel::sectionStateFile().replaceWithText ("0");
    MasterPanel::forgetSectionState();
    EXPECT_TRUE (MasterPanel::sectionOpen (0) && MasterPanel::sectionOpen (1));
    // Deletes the file before forgetting the flags, so they are not read back from it and later
    // tests start with both sections open.
    MasterPanel::sectionStateFile().deleteFile();
    MasterPanel::forgetSectionState();
}

TEST (MasterPanel, MetersPeakRowAndLoudnessReset)
{
    MasterRig r (1, 190, 784);
    r.a.engine.masterPeakLeft.store (1.0f);
    r.a.engine.integratedLufs.store (-14.0f);
    r.panel->updateMeters (0.3f);
    EXPECT_EQ (r.panel->getReadings().peakHold, 1.0f);
    EXPECT_EQ (r.panel->getReadings().input.level, 0.3f);
    EXPECT_EQ (r.panel->getReadings().integrated, -14.0f);
    // The panel takes the peak and leaves 0 behind, so the engine collects a fresh maximum for the
    // next update.
    EXPECT_EQ (r.a.engine.masterPeakLeft.load(), 0.0f);

    juce::Image image (juce::Image::ARGB, 190, 784, true);
    juce::Graphics g (image);
    // Nothing is checked on the image; the call makes sure that a panel with live readings paints
    // without failing.
    r.panel->paint (g);

    const auto& L = r.panel->getLayout();
    r.press (L.peakRow.getCentre());
    EXPECT_EQ (r.panel->getReadings().peakHold, 0.0f);
    // 50 px above the centre of the peak row is among the loudness rows. A press there does not
    // clear anything itself but sets a flag that asks the engine to reset its meters.
    r.press (L.peakRow.getCentre().translated (0.0f, -50.0f));
    EXPECT_TRUE (r.a.engine.meterResetRequested.load());
}
