// Notes entered through the MIDI panels, rendered offline by the engine and measured by aubio:
// sequencer kicks land on their steps, a piano-roll A4 sounds at 440 Hz for its length.
#include "MidiPanelTestKit.h"
#include "engine/EngineTestKit.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brenvo;
using namespace brenvo::test;

namespace
{
// Renders the whole project and gathers the blocks as the mean of left and right. The callback
// returns true to go on. A failed render is reported here, but the samples so far are still
// returned, so the caller's own checks run on them.
std::vector<float> renderMono (enginetest::Rig& rig)
{
    std::vector<float> mono;
    EXPECT_TRUE (rig.engine.renderOffline (enginetest::kRate, [&mono] (const float* l, const float* r, int n, double) {
        for (int i = 0; i < n; ++i)
            mono.push_back (0.5f * (l[i] + r[i]));
        return true;
    }));
    return mono;
}

// Written at the engine's rate, so the times aubio prints are seconds on the project's timeline.
juce::File writeMono (const std::vector<float>& signal, const juce::String& name)
{
    const auto file = freshFolder ("midi-signal").getChildFile (name);
    juce::AudioBuffer<float> buffer (1, (int) signal.size());
    buffer.copyFrom (0, 0, signal.data(), (int) signal.size());
    EXPECT_TRUE (writeWav (file, buffer, enginetest::kRate, 32));
    return file;
}

// Numbers at the start of each line of a tool's output (its first column).
std::vector<std::vector<double>> columns (const juce::String& output)
{
    std::vector<std::vector<double>> rows;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto parts = juce::StringArray::fromTokens (line, " \t", "");
        // Keeps only lines whose first word looks like a number, which drops messages the tool
        // prints among its results. Later words are not checked, and one that is no number reads
        // as 0.
        if (parts.isEmpty() || ! parts[0].containsOnly ("0123456789.e-+"))
            continue;
        std::vector<double> row;
        for (const auto& p : parts)
            row.push_back (p.getDoubleValue());
        rows.push_back (row);
    }
    return rows;
}
} // namespace

TEST (MidiPanelSignal, SequencerKicksSoundOnTheirSteps)
{
    BRENVO_REQUIRE_TOOL ("aubioonset");
    enginetest::Rig rig;
    RecordingMidiActions a { rig.project };
    auto& drums = a.addTrack (Instrument::drums);
    // 4 s at a step of 0.125 s makes 32 steps, twice what the panel shows, so step 16 is reached
    // only by scrolling.
    a.addClip (drums, 0.0, 4.0);
    MidiPanel panel { &a, MidiPanel::stepSequencer };
    panel.setBounds (0, 0, 1000, 360);
    panel.setClip (drums.uid, drums.clips[0].id);

    const auto grid = panel.getLayout().grid;
    const float cellWidth = grid.getWidth() / 16.0f;
    // The grid has eight rows, so a sixteenth of its height is the middle of the first one.
    const float kickRow = grid.getY() + grid.getHeight() / 16.0f;
    for (int step : { 4, 8, 12 })
        click (panel, { grid.getX() + ((float) step + 0.5f) * cellWidth, kickRow });
    // Each turn moves two steps, so eight of them reach 16, the furthest position for 32 steps.
    for (int i = 0; i < 8; ++i)
        wheel (panel, grid.getCentre(), 0.0f, -1.0f);
    ASSERT_EQ (panel.getStepScroll(), 16);
    click (panel, { grid.getX() + 0.5f * cellWidth, kickRow }); // step 16, now the first column
    ASSERT_EQ (rig.project.tracks[0].clips[0].notes.size(), 4u);

    const auto file = writeMono (renderMono (rig), "kicks.wav");
    // The short hop of 64 samples keeps the onset times fine enough for the 5 ms allowed below.
    // Anything under -50 dB counts as silence, so a fading tail starts no onset.
    const auto result = runTool ({ "aubioonset", "-i", file.getFullPathName(), "-B", "512", "-H", "64", "-s", "-50" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    std::vector<double> onsets;
    for (const auto& row : columns (result.output))
        onsets.push_back (row[0]);

    ASSERT_EQ (onsets.size(), 4u) << result.output;
    // Steps 4, 8, 12 and 16 of 0.125 s each lie at 0.5, 1.0, 1.5 and 2.0 s.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (onsets[i], 0.5 * (double) (i + 1), 0.005) << i;
}

TEST (MidiPanelSignal, APianoRollA4SoundsAt440HzForItsLength)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    enginetest::Rig rig;
    RecordingMidiActions a { rig.project };
    auto& synth = a.addTrack (Instrument::synth);
    a.addClip (synth, 0.0, 4.0);
    MidiPanel panel { &a, MidiPanel::pianoRoll };
    panel.setBounds (0, 0, 1000, 360);
    panel.setClip (synth.uid, synth.clips[0].id);

    // Press at 0.5 s on the row of pitch 69 and draw the note out to 1.5 s.
    const auto grid = panel.getLayout().grid;
    // Rows are 14 px high and count down from the top note; the 7 px aim at the middle of the row.
    const float y = grid.getY() + (float) (panel.getTopNote() - 69) * 14.0f + 7.0f;
    // Holds for a panel that is neither zoomed nor scrolled: 130 px per second from the left edge
    // of the grid. The exact start and length asserted below would fail if this were off by more
    // than the snapping absorbs.
    const auto x = [&grid] (double t) { return grid.getX() + (float) (t * 130.0); };
    press (panel, { x (0.5), y });
    drag (panel, { x (1.5), y });
    release (panel, { x (1.5), y });
    const auto& notes = rig.project.tracks[0].clips[0].notes;
    ASSERT_EQ (notes.size(), 1u);
    ASSERT_EQ (notes[0].pitch, 69);
    ASSERT_DOUBLE_EQ (notes[0].start, 0.5);
    ASSERT_DOUBLE_EQ (notes[0].length, 1.0);

    const auto signal = renderMono (rig);
    const auto file = writeMono (signal, "a4.wav");
    const auto result = runTool ({ "aubiopitch", "-i", file.getFullPathName(), "-p", "yin", "-u", "hertz", "-B", "2048", "-H",
                                   "256", "-l", "0.2", "-s", "-50" });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    int inside = 0, pitched = 0, afterwards = 0;
    for (const auto& row : columns (result.output))
    {
        if (row.size() < 2)
            continue;
        const double t = row[0], hz = row[1];
        // Stays 0.1 s inside the note at both ends, since frames at its edges also take in the
        // attack, the release or silence.
        if (t >= 0.6 && t < 1.4)
        {
            ++inside;
            // A frame without pitch has 0 Hz, and its logarithm would be minus infinity. Raised to
            // 1 Hz it is about 105 semitones off and simply does not count. The 0.2 semitones
            // allow roughly 435 to 445 Hz.
            if (std::abs (12.0 * std::log2 (std::max (hz, 1.0) / 440.0)) < 0.2)
                ++pitched;
        }
        // A full second after the note's end, which leaves room for the release.
        if (t >= 2.5 && hz > 0.0)
            ++afterwards;
    }
    // Without enough frames the next check would prove nothing: with none inside, 0 >= 0 would
    // pass.
    ASSERT_GT (inside, 100);
    EXPECT_GE (pitched, inside * 95 / 100) << "within 20 cents of 440 Hz over the note";
    EXPECT_EQ (afterwards, 0) << "silent once the note and its release are over";

    // Measures the samples in memory from one time up to, but not including, the other,
    // independent of what aubio found.
    const auto rmsOver = [&signal] (double from, double to) {
        const auto a0 = (size_t) (from * enginetest::kRate), a1 = (size_t) (to * enginetest::kRate);
        return rmsOf (signal.data() + a0, (int) (a1 - a0));
    };
    EXPECT_LT (rmsOver (0.0, 0.49), 1e-4) << "nothing before the note";
    EXPECT_GT (rmsOver (0.6, 1.4), 0.01);
}
