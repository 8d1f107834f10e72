// The master panel: its layout over sizes, the fader and width arithmetic, texts, the section
// file, the meter step and the press dispatch, against a real project and engine.
#include "panels/MasterLayout.h"
#include "panels/MasterPanel.h"
#include "panels/MixerMeters.h"
#include "MixTestKit.h"

#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brenvo;
using namespace brenvo::test;
namespace ml = brenvo::master;

namespace
{
std::vector<juce::Rectangle<float>> all (const ml::Layout& L)
{
    return { L.limiterButton, L.masteringHeader, L.masteringButton, L.referenceButton, L.abButton, L.widthSlider,
             L.inputRow, L.loudnessHeader, L.peakRow, L.spectrum, L.meters, L.fader };
}
} // namespace

TEST (MasterLayout, NeverNegativeOverSizesModesAndSections)
{
    for (float w : { 0.0f, 10.0f, 31.0f, 40.0f, 190.0f, 400.0f })
        for (float h : { 0.0f, 20.0f, 33.0f, 80.0f, 150.0f, 300.0f, 784.0f })
            for (int mode : { 0, 1 })
                for (int open = 0; open < 4; ++open)
                {
                    const auto L = ml::layout (w, h, mode, (open & 1) != 0, (open & 2) != 0);
                    for (const auto& r : all (L))
                    {
                        EXPECT_GE (r.getWidth(), 0.0f) << w << "x" << h << " mode " << mode << " open " << open;
                        EXPECT_GE (r.getHeight(), 0.0f) << w << "x" << h << " mode " << mode << " open " << open;
                    }
                    if (L.fader.getHeight() <= 0.0f)
                    {
                        EXPECT_TRUE (ml::faderHitArea (L.fader).isEmpty()) << "a bar without height takes no press";
                        EXPECT_FALSE (ml::volumeFromY (L.fader, 10.0f).has_value());
                    }
                }
}

TEST (MasterLayout, TallPanelColumnAndModes)
{
    const auto L = ml::layout (190.0f, 784.0f, 0, true, true);
    EXPECT_EQ (L.limiterButton, juce::Rectangle<float> (112.0f, 16.0f, 62.0f, 24.0f));
    EXPECT_EQ (L.masteringButton, juce::Rectangle<float> (16.0f, 62.0f, 158.0f, 24.0f));
    EXPECT_EQ (L.widthSlider.getY(), 114.0f);
    EXPECT_EQ (L.peakRow.getBottom(), 768.0f);
    EXPECT_EQ (L.spectrum.getHeight(), 40.0f);
    EXPECT_TRUE (L.inputRow.isEmpty());

    const auto withInput = ml::layout (190.0f, 784.0f, 1, true, true);
    EXPECT_EQ (withInput.inputRow.getHeight(), 34.0f);
    EXPECT_EQ (L.fader.getHeight() - withInput.fader.getHeight(), 34.0f) << "mode 0 gives the input row's height to the fader";

    const auto closed = ml::layout (190.0f, 784.0f, 0, false, false);
    EXPECT_TRUE (closed.masteringButton.isEmpty() && closed.abButton.isEmpty() && closed.widthSlider.isEmpty());
    EXPECT_GT (closed.fader.getHeight(), L.fader.getHeight());
}

TEST (MasterLayout, FaderWidthAndTexts)
{
    const juce::Rectangle<float> bar (100.0f, 200.0f, 14.0f, 400.0f);
    EXPECT_EQ (*ml::volumeFromY (bar, 200.0f), 1.0f);
    EXPECT_EQ (*ml::volumeFromY (bar, 600.0f), 0.0f);
    EXPECT_EQ (*ml::volumeFromY (bar, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ (*ml::volumeFromY (bar, 280.0f), 0.8f);
    EXPECT_EQ (ml::faderHitArea (bar), juce::Rectangle<float> (86.0f, 190.0f, 42.0f, 420.0f));

    const juce::Rectangle<float> slider (16.0f, 100.0f, 200.0f, 20.0f);
    EXPECT_EQ (*ml::widthFromX (slider, 116.0f + 3.9f), 1.0f) << "0.961 snaps";
    EXPECT_NEAR (*ml::widthFromX (slider, 116.0f + 4.1f), 1.041f, 1e-4) << "1.041 does not";
    EXPECT_EQ (*ml::widthFromX (slider, -50.0f), 0.0f);
    EXPECT_EQ (*ml::widthFromX (slider, 500.0f), 2.0f);
    EXPECT_FALSE (ml::widthFromX ({}, 10.0f).has_value());

    EXPECT_EQ (ml::lufsText (-14.26f), "-14.3 LUFS");
    EXPECT_EQ (ml::lufsText (-100.0f), "-");
    EXPECT_EQ (ml::lufsText (-99.0f), "-");
    EXPECT_EQ (ml::signedDbText (2.0f), "+2.0 dB");
    EXPECT_EQ (ml::signedDbText (-0.4f), "-0.4 dB");
    EXPECT_EQ (ml::signedDbText (0.0f), "0.0 dB");
    EXPECT_EQ (ml::signedDbText (-0.01f), "0.0 dB");
    EXPECT_EQ (ml::widthText (1.0f), juce::String::fromUTF8 ("Stereo šířka 100 %"));
    EXPECT_EQ (gainDbText (ml::masterGain (1.0f)), "3,9 dB");
    EXPECT_EQ (gainDbText (ml::masterGain (0.8f)), "0,0 dB");
    EXPECT_TRUE (ml::loudnessInTarget (-14.0f));
    EXPECT_FALSE (ml::loudnessInTarget (-16.0f));
    EXPECT_FALSE (ml::loudnessInTarget (-100.0f));
}

TEST (MasterLayout, SectionFileText)
{
    using Flags = std::array<bool, 2>;
    EXPECT_EQ (ml::sectionsFromText ("0"), (Flags { true, true })) << "one character leaves both open";
    EXPECT_EQ (ml::sectionsFromText ("01"), (Flags { false, true }));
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
    now.left = 0.0f;
    EXPECT_TRUE (ml::step (shown, now));
    EXPECT_FLOAT_EQ (shown.left, 0.43f);
    EXPECT_EQ (shown.peakHold, 0.5f) << "the peak holds";

    ml::Readings quiet;
    ml::EngineValues same;
    EXPECT_FALSE (ml::step (quiet, same)) << "nothing moved, nothing to paint";
    same.bands[3] = 0.003f;
    EXPECT_FALSE (ml::step (quiet, same));
    same.bands[3] = 0.009f;
    EXPECT_TRUE (ml::step (quiet, same));
    same.integrated = -100.0f + 0.04f;
    EXPECT_FALSE (ml::step (quiet, same));
}

namespace
{
struct MasterRig
{
    RecordingMixActions a;
    std::unique_ptr<MasterPanel> panel;

    MasterRig (int mode, int w, int h)
    {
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
    r.press ({ L.fader.getCentreX(), L.fader.getY() });
    EXPECT_EQ (r.a.project.masterVolume.load(), 1.0f);
    const auto at = L.fader.getCentre().roundToInt();
    r.panel->mouseDoubleClick (mouseEvent (*r.panel, at, at));
    EXPECT_EQ (r.a.project.masterVolume.load(), 0.8f);

    r.press ({ L.widthSlider.getX() + 2.0f, L.widthSlider.getCentreY() });
    EXPECT_LT (r.a.project.stereoWidth.load(), 0.1f);
    const auto s = L.widthSlider.getCentre().roundToInt();
    r.panel->mouseDoubleClick (mouseEvent (*r.panel, s, s));
    EXPECT_EQ (r.a.project.stereoWidth.load(), 1.0f);

    r.press (L.limiterButton.getCentre());
    EXPECT_FALSE (r.a.project.masterLimiter.load());
    EXPECT_EQ (r.a.undos, 0);
    EXPECT_GE (r.a.changes, 5);
}

TEST (MasterPanel, ZeroHeightFaderIgnoresPressesAndKeepsTheVolume)
{
    // Tall enough for the header and the loudness block, too short for any fader.
    MasterRig r (1, 190, 150);
    const auto& L = r.panel->getLayout();
    ASSERT_EQ (L.fader.getHeight(), 0.0f);
    for (float dy : { -10.0f, 0.0f, 5.0f })
        r.press ({ L.fader.getCentreX(), L.fader.getY() + dy });
    EXPECT_EQ (r.a.project.masterVolume.load(), 0.8f);
    EXPECT_TRUE (std::isfinite (r.a.project.masterVolume.load()));
}

TEST (MasterPanel, SectionsAreSharedAndSurviveARestart)
{
    MasterRig r (0, 190, 784);
    MasterPanel other (&r.a, 1);
    other.setSize (190, 600);

    r.press (r.panel->getLayout().loudnessHeader.getCentre());
    EXPECT_FALSE (MasterPanel::sectionOpen (1));
    ASSERT_TRUE (MasterPanel::sectionStateFile().loadFileAsString() == "10");
    other.resized();
    EXPECT_EQ (other.getLayout().peakRow.getHeight(), 20.0f);
    EXPECT_TRUE (other.getLayout().spectrum.getHeight() > 0.0f);

    MasterPanel::forgetSectionState();
    EXPECT_FALSE (MasterPanel::sectionOpen (1)) << "read back from the file";
    EXPECT_TRUE (MasterPanel::sectionOpen (0));

    MasterPanel::sectionStateFile().replaceWithText ("01");
    MasterPanel::forgetSectionState();
    EXPECT_FALSE (MasterPanel::sectionOpen (0));
    EXPECT_TRUE (MasterPanel::sectionOpen (1));
    MasterPanel::sectionStateFile().replaceWithText ("0");
    MasterPanel::forgetSectionState();
    EXPECT_TRUE (MasterPanel::sectionOpen (0) && MasterPanel::sectionOpen (1));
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
    EXPECT_EQ (r.panel->getReadings().input, 0.3f);
    EXPECT_EQ (r.panel->getReadings().integrated, -14.0f);
    EXPECT_EQ (r.a.engine.masterPeakLeft.load(), 0.0f);

    juce::Image image (juce::Image::ARGB, 190, 784, true);
    juce::Graphics g (image);
    r.panel->paint (g);

    const auto& L = r.panel->getLayout();
    r.press (L.peakRow.getCentre());
    EXPECT_EQ (r.panel->getReadings().peakHold, 0.0f);
    r.press (L.peakRow.getCentre().translated (0.0f, -50.0f));
    EXPECT_TRUE (r.a.engine.meterResetRequested.load());
}
