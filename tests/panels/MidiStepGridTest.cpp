// The step sequencer driven by synthetic mouse and wheel events on an unshown panel: toggling,
// accenting and drag-painting cells, row previews, scrolling, and the hint on other instruments.
#include "MidiPanelTestKit.h"

#include "look/Palette.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::test;

namespace
{
// A drum clip under the step sequencer. As in the piano roll's fixture, the panel is declared last
// so that it is destroyed before the recorder and the project it uses.
struct StepGrid : ::testing::Test
{
    Project project;
    RecordingMidiActions a { project };
    MidiPanel panel { &a, MidiPanel::stepSequencer };

    void SetUp() override
    {
        project.tracks.clear();
        auto& track = a.addTrack (Instrument::drums);
        a.addClip (track, 0.0, 4.0); // two 4/4 bars at 120 BPM: 32 steps of 0.125 s
        panel.setBounds (0, 0, 1000, 360);
        panel.setVisible (true);
        panel.setClip (track.uid, track.clips[0].id);
    }

    Clip& clip() { return project.tracks[0].clips[0]; }

    // The middle of a cell as the panel lays it out now (grid 842 × 286: 16 cells, 8 rows).
    juce::Point<float> cell (int row, int step) const
    {
        // Steps are counted from the start of the clip, and the scroll is taken off here.
        // Unscrolled, a cell is 52.625 × 35.75 px, so the middle of step 4 in row 0 is 236.8 px
        // right of and 17.9 px below the grid's corner. Steps scrolled out of view give points
        // outside the grid.
        const auto grid = panel.getLayout().grid;
        const float width = grid.getWidth() / 16.0f, height = grid.getHeight() / 8.0f;
        return { grid.getX() + ((float) (step - panel.getStepScroll()) + 0.5f) * width, grid.getY() + ((float) row + 0.5f) * height };
    }

    // Returns copies in stored order, so a result stays valid, but also unchanged, after later
    // clicks.
    std::vector<ClipNote> notesOf (int pitch)
    {
        std::vector<ClipNote> found;
        for (const auto& n : clip().notes)
            if (n.pitch == pitch)
                found.push_back (n);
        return found;
    }

    // Paints the whole panel into a fresh transparent image on every call, so an alpha of 0 means
    // that nothing was drawn there.
    juce::Colour pixelAt (juce::Point<float> p)
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        {
            juce::Graphics g (image);
            panel.paint (g);
        }
        return image.getPixelAt ((int) p.x, (int) p.y);
    }
};
} // namespace

TEST_F (StepGrid, AClickTogglesACellAndSoundsIt)
{
    // Step 4 starts at 4 × 0.125 = 0.5 s; row 0 is pitch 36.
    click (panel, cell (0, 4));
    auto kicks = notesOf (36);
    ASSERT_EQ (kicks.size(), 1u);
    EXPECT_DOUBLE_EQ (kicks[0].start, 0.5);
    EXPECT_DOUBLE_EQ (kicks[0].length, 0.9 * 0.125);
    EXPECT_EQ (kicks[0].velocity, 100);
    EXPECT_EQ (kicks[0].id, project.nextId);
    // With no note-off, sounding() would go on listing 36, so the test looks at the raw previews
    // and at the panel's own preview pitch.
    ASSERT_EQ (a.previews.size(), 1u) << "a drum hit, no note-off";
    EXPECT_TRUE (a.previews[0].on && a.previews[0].pitch == 36 && a.previews[0].velocity == 100);
    EXPECT_EQ (panel.getPreviewPitch(), -1);

    // 0.56 / 0.125 = 4.48, so this note belongs to step 4 although it doesn't start on the step.
    // Adding it directly takes no snapshot, which leaves two undo steps for two clicks.
    clip().notes.push_back ({ ++project.nextId, 0.5 + 0.06, 0.1, 36, 90 }); // a second note in the same step
    click (panel, cell (0, 4));
    EXPECT_TRUE (notesOf (36).empty()) << "every note of the row in the step goes";
    EXPECT_EQ (a.undos(), 2);

    click (panel, cell (1, 0), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    ASSERT_EQ (notesOf (38).size(), 1u);
    EXPECT_EQ (notesOf (38)[0].velocity, 60) << "Shift plays it softly";

    // Step 3 is then stored at 1.0 + 3 × 0.125 = 1.375.
    clip().offset = 1.0;
    click (panel, cell (2, 3));
    ASSERT_EQ (notesOf (39).size(), 1u);
    EXPECT_DOUBLE_EQ (notesOf (39)[0].start, 1.375) << "steps count from the clip's offset";

    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "the sequencer leaves keys alone";
}

TEST_F (StepGrid, RightClicksAccentAndUnaccent)
{
    click (panel, cell (0, 2), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (notesOf (36).size(), 1u);
    EXPECT_EQ (notesOf (36)[0].velocity, 127) << "an empty cell gets an accented note";
    // On a filled cell a right click changes the velocity and never removes the note: 127 goes to
    // 100, and 100 back to 127.
    click (panel, cell (0, 2), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (notesOf (36)[0].velocity, 100);
    click (panel, cell (0, 2), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (notesOf (36)[0].velocity, 127);

    // Exactly 120 tests the threshold from the accented side, so the click lowers it to 100
    // instead of raising it to 127.
    clip().notes.push_back ({ ++project.nextId, 5 * 0.125, 0.1, 42, 120 });
    click (panel, cell (3, 5), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (notesOf (42)[0].velocity, 100) << "120 and more count as accented";
    EXPECT_EQ (notesOf (36).size(), 1u);
    EXPECT_EQ (a.undos(), 4);
}

TEST_F (StepGrid, ADragPaintsOrClearsEveryCrossedCellInOneUndoStep)
{
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    press (panel, cell (0, 0), shift);
    for (int step = 1; step <= 3; ++step)
    {
        drag (panel, cell (0, step), shift);
        // 3 px further on is still within the 52.6 px cell. A second event there must not add
        // another note or undo the first.
        drag (panel, cell (0, step) + juce::Point<float> (3.0f, 0.0f), shift); // still the same cell
    }
    // Painting follows the mouse into another row as well, here pitch 38 at step 3.
    drag (panel, cell (1, 3), shift);
    release (panel, cell (1, 3));

    auto kicks = notesOf (36);
    ASSERT_EQ (kicks.size(), 4u);
    EXPECT_EQ (kicks[0].velocity, 60) << "the pressed cell";
    for (size_t i = 1; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ (kicks[i].start, (double) i * 0.125);
        EXPECT_EQ (kicks[i].velocity, 100) << "painted cells always get 100";
    }
    EXPECT_EQ (notesOf (38).size(), 1u);
    EXPECT_EQ (a.undos(), 1);

    // The pressed cell decides for the whole gesture: it holds a note, so the drag clears, and
    // steps 1, 2 and 3 go while step 0 stays.
    press (panel, cell (0, 1));
    drag (panel, cell (0, 2));
    drag (panel, cell (0, 3));
    drag (panel, cell (0, 5)); // an empty cell stays empty
    release (panel, cell (0, 5));
    kicks = notesOf (36);
    ASSERT_EQ (kicks.size(), 1u);
    EXPECT_DOUBLE_EQ (kicks[0].start, 0.0);
    EXPECT_EQ (a.undos(), 2);
}

TEST_F (StepGrid, TheWheelScrollsTwoStepsAndStopsWithTheLastStepAtTheRightEdge)
{
    EXPECT_EQ (panel.stepCount(), 32);
    // Each notch is two steps, so three give 6. Once scrolled that far, cell (0, 0) lies left of
    // the panel, and the wheel still scrolls.
    for (int i = 0; i < 3; ++i)
        wheel (panel, cell (0, 0), 0.0f, -1.0f);
    EXPECT_EQ (panel.getStepScroll(), 6);
    for (int i = 0; i < 10; ++i)
        wheel (panel, cell (0, 0), 0.0f, -1.0f);
    // The limit is 32 steps less the 16 visible ones.
    EXPECT_EQ (panel.getStepScroll(), 16);

    // With the scroll at 16, step 31 is column 15, the rightmost.
    click (panel, cell (0, 31));
    ASSERT_EQ (notesOf (36).size(), 1u);
    EXPECT_DOUBLE_EQ (notesOf (36)[0].start, 31 * 0.125) << "the last step is the last visible cell";

    wheel (panel, cell (0, 0), 0.0f, 1.0f);
    EXPECT_EQ (panel.getStepScroll(), 14);
    for (int i = 0; i < 10; ++i)
        wheel (panel, cell (0, 0), 0.0f, 1.0f);
    EXPECT_EQ (panel.getStepScroll(), 0);
}

TEST_F (StepGrid, RowNamesPreviewTheirDrum)
{
    const float y = cell (2, 0).y;
    // x = 60 is left of the grid, on the name of row 2, pitch 39. Unlike a cell, a name holds its
    // sound until the release, and it adds no note.
    press (panel, { 60.0f, y });
    EXPECT_EQ (a.sounding(), std::vector<int> { 39 });
    EXPECT_EQ (a.previews.back().velocity, 110);
    release (panel, { 60.0f, y });
    EXPECT_TRUE (a.sounding().empty());
    EXPECT_TRUE (clip().notes.empty());
}

TEST_F (StepGrid, OtherInstrumentsShowTheHintButTheirKnobsWork)
{
    // First shows that this point is painted for a drum track, which gives the transparent pixel
    // further down its meaning.
    EXPECT_EQ (pixelAt (cell (0, 0)), brenvo::Palette::control.colour()) << "an empty drum cell";

    auto& synth = a.addTrack (Instrument::synth);
    a.addClip (synth, 0.0, 4.0);
    panel.setClip (synth.uid, synth.clips[0].id);
    // A left click, a right click and a click on a row name must all do nothing while the hint is
    // shown.
    click (panel, cell (0, 0));
    click (panel, cell (0, 1), juce::ModifierKeys::rightButtonModifier);
    click (panel, { 60.0f, cell (0, 0).y });
    EXPECT_TRUE (project.tracks[1].clips[0].notes.empty());
    EXPECT_TRUE (a.previews.empty());
    EXPECT_EQ (pixelAt (cell (0, 0)).getAlpha(), 0) << "no grid, only the hint";

    const auto knobB = panel.getLayout().knobB;
    // Three quarters of the way across gives 0.75, stored in the synth's instrument, the second
    // track.
    click (panel, { knobB.getX() + knobB.getWidth() * 0.75f, knobB.getCentreY() });
    EXPECT_FLOAT_EQ (project.tracks[1].instrument->release.load(), 0.75f);
}

TEST_F (StepGrid, ThePlayingStepIsLit)
{
    // Row 0 now has a note at step 2 and row 1 has none, so both kinds of cell are compared with
    // and without the light.
    click (panel, cell (0, 2));
    const auto onCell = pixelAt (cell (0, 2));
    const auto offCell = pixelAt (cell (1, 2));
    a.playing = true;
    // 0.26 s falls in step 2, which runs from 0.25 to 0.375; the clip starts at 0, so project and
    // clip time agree.
    a.playhead = 2 * 0.125 + 0.01;
    EXPECT_NE (pixelAt (cell (0, 2)), onCell);
    EXPECT_NE (pixelAt (cell (1, 2)), offCell);
    // Both neighbours are empty cells, so equal colours mean that neither is lit.
    EXPECT_EQ (pixelAt (cell (0, 3)), pixelAt (cell (0, 1))) << "only the playing step";
    // The playhead stays inside step 2, so the light goes out because of the flag alone.
    a.playing = false;
    EXPECT_EQ (pixelAt (cell (1, 2)), offCell);
}
