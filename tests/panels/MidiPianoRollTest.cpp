// The piano roll driven by synthetic mouse, wheel and key events on an unshown panel over a real
// project: creating, moving, resizing, erasing and re-velocitying notes, one undo snapshot per
// gesture, preview notes that always end, and what a change of clip resets.
#include "MidiPanelTestKit.h"
#include "panels/MidiClipEdits.h"
#include "panels/MidiPanelMath.h"

#include <gtest/gtest.h>

using namespace brenvo;
using namespace brenvo::test;

namespace
{
// A 4 s synth clip at 120 BPM under a 1000 × 480 panel: one eighth is 0.25 s and, before zooming,
// one second is 130 px.
struct PianoRoll : ::testing::Test
{
    Project project;
    RecordingMidiActions a { project };
    // Declared last, so it is destroyed first, while the recorder and the project it may still
    // call are alive.
    MidiPanel panel { &a, MidiPanel::pianoRoll };

    void SetUp() override
    {
        // Empties the project so that tracks[0] is the track added here.
        project.tracks.clear();
        auto& track = a.addTrack (Instrument::synth);
        a.addClip (track, 0.0, 4.0);
        panel.setBounds (0, 0, 1000, 480);
        panel.setVisible (true);
        panel.setClip (track.uid, track.clips[0].id);
    }

    // Looked up afresh on every call, because an edit or an added track can move the clip in
    // memory.
    Clip& clip() { return project.tracks[0].clips[0]; }
    int trackId() { return project.tracks[0].uid; }

    // Writes to the project directly, bypassing the recorder, so undos() and edits count only what
    // the panel did. The start is stored time, which includes the clip's offset.
    int addNote (double start, double length, int pitch, int velocity = 100)
    {
        const int id = ++project.nextId;
        clip().notes.push_back ({ id, start, length, pitch, velocity });
        return id;
    }

    const ClipNote* note (int id) { return midipanel::findNote (clip(), id); }

    // The middle of the row of the pitch at clip time t, as the panel shows it now.
    juce::Point<float> at (double t, int pitch) const
    {
        // Reads scroll, zoom and top row on each call, so a point must be taken again after any of
        // them changes. Unscrolled, with 77 on top and the grid at (74, 62), clip time 1.0 at
        // pitch 60 gives x = 74 + 130 = 204 and y = 62 + 17 × 14 + 7 = 307.
        const auto grid = panel.getLayout().grid;
        return { (float) (grid.getX() + (t - panel.getScrollX()) * panel.getPixelsPerSecond()),
                 grid.getY() + (float) (panel.getTopNote() - pitch) * 14.0f + 7.0f };
    }
};
} // namespace

TEST_F (PianoRoll, NewNotesStayInsideTheClipAndTakeTheLastResizedLength)
{
    // The clip covers 0 up to but not including 4.0, so a click exactly on its end makes nothing
    // and takes no snapshot.
    click (panel, at (4.0, 60));
    click (panel, at (5.0, 60));
    EXPECT_TRUE (clip().notes.empty()) << "at or past the clip's end";
    EXPECT_EQ (a.undos(), 0);

    click (panel, at (0.6, 60));
    ASSERT_EQ (clip().notes.size(), 1u);
    const auto first = clip().notes[0];
    EXPECT_DOUBLE_EQ (first.start, 0.5) << "snapped down to the eighth";
    EXPECT_DOUBLE_EQ (first.length, 0.25) << "max (0.25 s, one eighth at 120 BPM)";
    EXPECT_EQ (first.pitch, 60);
    EXPECT_EQ (first.velocity, 100);
    EXPECT_EQ (first.id, project.nextId);
    EXPECT_EQ (panel.getSelectedNoteId(), first.id);
    EXPECT_EQ (a.undos(), 1);
    // The press sends the note-on and the release the note-off.
    ASSERT_EQ (a.previews.size(), 2u);
    EXPECT_TRUE (a.previews[0].on && a.previews[0].pitch == 60 && a.previews[0].track == trackId());
    EXPECT_TRUE (a.sounding().empty()) << "the release ends the preview";

    project.tempoMap[0].bpm = 60.0; // an eighth is now 0.5 s
    click (panel, at (2.0, 62));
    EXPECT_DOUBLE_EQ (clip().notes.back().length, 0.5) << "one grid step when that is longer";
    // Back to eighths of 0.25 s, which the positions below count on.
    project.tempoMap[0].bpm = 120.0;

    // Pressing and dragging on draws the new note out; that length is used from then on.
    press (panel, at (1.0, 64));
    // The end follows the mouse to the nearest grid line: 1.6 gives 1.5, then 2.05 gives 2.0, so
    // the length grows from 0.5 to 1.0. Two changes in one gesture must still share one snapshot.
    drag (panel, at (1.6, 64));
    drag (panel, at (2.05, 64));
    release (panel, at (2.05, 64));
    EXPECT_DOUBLE_EQ (clip().notes.back().length, 1.0);
    EXPECT_DOUBLE_EQ (panel.getLastNoteLength(), 1.0);
    EXPECT_EQ (a.undos(), 3) << "one per gesture, however many drags";

    click (panel, at (3.2, 65));
    EXPECT_DOUBLE_EQ (clip().notes.back().start, 3.0);
    EXPECT_DOUBLE_EQ (clip().notes.back().length, 1.0);
}

TEST_F (PianoRoll, MovingStopsAtTheClipStartAndPreviewsEachNewPitch)
{
    clip().offset = 1.0;
    const int id = addNote (1.5, 0.5, 60, 90); // clip time 0.5 … 1.0

    // Grabs the note 0.1 s after its start, and each later position has that 0.1 taken off before
    // snapping.
    press (panel, at (0.6, 60));
    EXPECT_EQ (panel.getDragMode(), MidiPanel::moveNote);
    EXPECT_EQ (a.sounding(), std::vector<int> { 60 });
    EXPECT_EQ (a.previews.back().velocity, 90);

    // 0.85 − 0.1 = 0.75 in clip time, which is 1.75 once the offset of 1.0 is added.
    drag (panel, at (0.85, 60));
    EXPECT_DOUBLE_EQ (note (id)->start, 1.75) << "the grabbed point keeps its distance, snapped to the nearest eighth";
    // This point lies left of the panel, as a real drag can. The target of −1.6 is held at clip
    // time 0, while the pitch still follows the mouse.
    drag (panel, at (-1.5, 64));
    EXPECT_DOUBLE_EQ (note (id)->start, 1.0) << "stops at the clip's start: stored start = offset";
    EXPECT_EQ (note (id)->pitch, 64);
    EXPECT_DOUBLE_EQ (note (id)->length, 0.5);
    EXPECT_EQ (note (id)->velocity, 90);
    // Only 64 is left, so the note-off for 60 was sent when the pitch changed, without waiting for
    // the release.
    EXPECT_EQ (a.sounding(), std::vector<int> { 64 });
    release (panel, at (-1.5, 64));
    EXPECT_TRUE (a.sounding().empty());
    EXPECT_EQ (a.undos(), 1);
}

TEST_F (PianoRoll, AMoveThatReturnsIsStillOneUndoStepAndAStillPressIsNone)
{
    // The snapshot belongs to the first real change of a gesture, not to the press. Selecting a
    // note therefore costs no undo step, but a move that ends where it began does, since its
    // snapshot was already taken.
    const int id = addNote (1.0, 1.0, 60);
    click (panel, at (1.1, 60));
    EXPECT_EQ (a.undos(), 0) << "a press that changes nothing";
    EXPECT_EQ (panel.getSelectedNoteId(), id);

    press (panel, at (1.1, 60));
    // 1.15 less the 0.1 s grab is 1.05, which snaps back to 1.0, so nothing has changed yet.
    drag (panel, at (1.15, 60));
    EXPECT_EQ (a.undos(), 0) << "still on the same grid line";
    drag (panel, at (2.1, 60));
    EXPECT_DOUBLE_EQ (note (id)->start, 2.0);
    drag (panel, at (1.1, 60));
    release (panel, at (1.1, 60));
    EXPECT_DOUBLE_EQ (note (id)->start, 1.0);
    EXPECT_EQ (a.undos(), 1);
}

TEST_F (PianoRoll, ResizingSnapsTheEndAndKeepsOneGridStep)
{
    const int id = addNote (1.0, 1.0, 60); // its box spans 130 px
    // 0.01 s before the end is 1.3 px at this zoom, well within the 7 px edge.
    press (panel, at (1.99, 60));
    EXPECT_EQ (panel.getDragMode(), MidiPanel::resizeNote) << "the right 7 px";
    // The end is dragged to before the note's start; the length stops at one eighth instead of
    // turning negative.
    drag (panel, at (0.0, 60));
    EXPECT_DOUBLE_EQ (note (id)->length, 0.25) << "never shorter than an eighth";
    // 1.7 snaps to 1.75, so the length is 0.75 from the unmoved start at 1.0.
    drag (panel, at (1.7, 60));
    release (panel, at (1.7, 60));
    EXPECT_DOUBLE_EQ (note (id)->length, 0.75);
    EXPECT_DOUBLE_EQ (note (id)->start, 1.0);
    EXPECT_EQ (a.undos(), 1);
    EXPECT_TRUE (a.previews.empty()) << "resizing sounds nothing";

    // The note now ends at 1.75, which puts this press 32.5 px left of its edge. It comes after
    // the check for empty previews because a press that moves a note sounds it.
    press (panel, at (1.5, 60));
    EXPECT_EQ (panel.getDragMode(), MidiPanel::moveNote) << "left of the edge moves";
    release (panel, at (1.5, 60));
}

TEST_F (PianoRoll, RightClickErasesTheNoteUnderTheMouse)
{
    const int keep = addNote (0.0, 0.5, 60);
    const int gone = addNote (1.0, 0.5, 60);
    // Selected first, so that the erase can be seen to clear the selection. This still press takes
    // no snapshot, which keeps the count below at 0.
    click (panel, at (1.2, 60));
    ASSERT_EQ (panel.getSelectedNoteId(), gone);

    click (panel, at (3.0, 60), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (clip().notes.size(), 2u) << "nothing under the mouse";
    EXPECT_EQ (a.undos(), 0);

    click (panel, at (1.2, 60), juce::ModifierKeys::rightButtonModifier);
    ASSERT_EQ (clip().notes.size(), 1u);
    EXPECT_EQ (clip().notes[0].id, keep);
    EXPECT_EQ (panel.getSelectedNoteId(), -1);
    EXPECT_EQ (a.undos(), 1);
}

TEST_F (PianoRoll, VelocityFollowsTheLaneAndClamps)
{
    const int id = addNote (1.0, 0.5, 60, 100);
    const auto lane = panel.getLayout().velocityLane;
    // The velocity bar is aimed at 2.5 px right of the note's start, and a press within 7 px of it
    // takes hold of it.
    const float barX = at (1.0, 60).x + 2.5f;

    // 3 px beside the bar still hits. Velocity is measured upwards from a base 4 px above the
    // lane's bottom, where 20 px gives 64.
    press (panel, { barX + 3.0f, lane.getBottom() - 4.0f - 20.0f });
    EXPECT_EQ (note (id)->velocity, 64);
    EXPECT_EQ (panel.getSelectedNoteId(), id);
    drag (panel, { barX, lane.getY() - 80.0f });
    EXPECT_EQ (note (id)->velocity, 127);
    // Below the lane the value stops at 1, not 0, because MIDI reads a note-on with velocity 0 as
    // a note-off.
    drag (panel, { barX, lane.getBottom() + 30.0f });
    EXPECT_EQ (note (id)->velocity, 1);
    release (panel, { barX, lane.getBottom() + 30.0f });
    EXPECT_EQ (a.undos(), 1);

    click (panel, { barX + 40.0f, lane.getCentreY() });
    EXPECT_EQ (note (id)->velocity, 1) << "no bar within 7 px";
    EXPECT_EQ (a.undos(), 1);
}

TEST_F (PianoRoll, DeleteErasesTheSelectedNoteButNotWithModifiers)
{
    const int first = addNote (0.0, 0.5, 60);
    const int second = addNote (1.0, 0.5, 62);
    // Returning false tells JUCE that the key was not used, so it can go on to another handler.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "nothing selected";

    click (panel, at (1.2, 62));
    // With a note selected, any one of these modifiers is enough for the panel to refuse the key.
    for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys (mods), 0)));
    EXPECT_EQ (clip().notes.size(), 2u);

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (clip().notes.size(), 1u);
    EXPECT_EQ (clip().notes[0].id, first);
    EXPECT_EQ (panel.getSelectedNoteId(), -1);
    EXPECT_EQ (a.undos(), 1);
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))) << "the key goes on to the clip's owner";

    // The earlier erase cleared the selection, so the remaining note has to be selected before
    // Backspace can erase it.
    click (panel, at (0.2, 60));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (clip().notes.empty());
    (void) second;
}

TEST_F (PianoRoll, GridSelectorCyclesThroughTheFourGrids)
{
    const auto selector = panel.getLayout().gridSelector.getCentre();
    // Starts with the name before any click, so four clicks give five names and the last shows the
    // wrap back to the first.
    juce::StringArray seen { midipanel::gridName (panel.getGridIndex()) };
    for (int i = 0; i < 4; ++i)
    {
        click (panel, selector);
        seen.add (midipanel::gridName (panel.getGridIndex()));
    }
    EXPECT_EQ (seen.joinIntoString (" "), "1/8 1/16 1/32 1/4 1/8");
    // The grid belongs to the view, not to the project, so changing it takes no snapshot.
    EXPECT_EQ (a.undos(), 0);
}

TEST_F (PianoRoll, ZoomAndScrollStopAtTheirLimits)
{
    // Fixed before zooming. Taking at (2.0, 60) again uses the new zoom and scroll, so an equal x
    // means that clip time 2.0 stayed under the mouse.
    const auto mouse = at (2.0, 60);
    wheel (panel, mouse, 0.0f, 0.5f, juce::ModifierKeys::ctrlModifier);
    // A wheel delta of 0.5 multiplies the zoom by exp (0.3), about 1.35, taking 130 px per second
    // to about 175.
    EXPECT_NEAR (panel.getPixelsPerSecond(), 130.0 * std::exp (0.3), 1e-9);
    EXPECT_NEAR (at (2.0, 60).x, mouse.x, 1e-3) << "zooms about the mouse";

    for (int i = 0; i < 20; ++i)
        wheel (panel, mouse, 0.0f, 1.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_DOUBLE_EQ (panel.getPixelsPerSecond(), 600.0);
    for (int i = 0; i < 20; ++i)
        wheel (panel, mouse, 0.0f, -1.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_DOUBLE_EQ (panel.getPixelsPerSecond(), 40.0);

    // Shift turns the vertical wheel into a time scroll. The delta overshoots on purpose, so the
    // result is the limit itself: 4.0 − 0.5 = 3.5.
    wheel (panel, mouse, 0.0f, -10.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_DOUBLE_EQ (panel.getScrollX(), 3.5) << "half a second before the clip's end";
    // The sideways part is the larger one, so it wins: 0.4 scrolls back 0.8 s, from 3.5 to 2.7,
    // which is 32 px at 40 px per second.
    wheel (panel, mouse, 0.4f, 0.1f);
    EXPECT_NEAR (panel.getScrollX(), 2.7, 1e-6) << "a mostly sideways wheel scrolls without Shift";
    wheel (panel, mouse, 0.0f, 10.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_DOUBLE_EQ (panel.getScrollX(), 0.0);

    // A plain vertical wheel moves the rows: 0.2 upwards raises the top note by two, from 77.
    wheel (panel, mouse, 0.0f, 0.2f);
    EXPECT_EQ (panel.getTopNote(), 79);
}

TEST_F (PianoRoll, SetClipResetsSelectionScrollAndRowsEvenForCollidingIdPairs)
{
    // Ids from a file: (0, 100003) and (1, 0) would share a key of track × 100003 + clip.
    project.tracks.clear();
    // The uids are overwritten by hand, so the tracks are built as local copies and put into the
    // project only when complete.
    auto synth = project.createMidiTrack (1, Instrument::synth);
    synth.uid = 0;
    auto drums = project.createMidiTrack (2, Instrument::drums);
    drums.uid = 1;
    auto bass = project.createMidiTrack (3, Instrument::bass);
    bass.uid = 2;
    for (auto* t : { &synth, &drums, &bass })
    {
        Clip c;
        c.midi = true;
        c.length = 8.0;
        // 0 × 100003 + 100003 equals 1 × 100003 + 0, so a single combined key would take the first
        // two clips for the same one. The drum and bass clips also share id 0 and differ only by
        // track.
        c.id = t == &synth ? 100003 : 0;
        c.notes = { { 900, 1.0, 0.5, 60, 100 } };
        t->clips.push_back (c);
    }
    project.tracks = { synth, drums, bass };

    panel.setClip (0, 100003);
    EXPECT_EQ (panel.getTopNote(), 77);
    // Moves rows, selection, scroll, zoom and grid away from their defaults, so that what setClip
    // resets can be told from what it keeps.
    wheel (panel, at (0.0, 60), 0.0f, -1.0f);
    click (panel, at (1.1, 60));
    wheel (panel, at (0.0, 60), 0.0f, -1.0f, juce::ModifierKeys::shiftModifier);
    wheel (panel, at (0.0, 60), 0.0f, 1.0f, juce::ModifierKeys::ctrlModifier);
    click (panel, panel.getLayout().gridSelector.getCentre());
    ASSERT_EQ (panel.getSelectedNoteId(), 900);
    ASSERT_GT (panel.getScrollX(), 0.0);
    const double zoom = panel.getPixelsPerSecond();

    panel.setClip (0, 100003);
    EXPECT_EQ (panel.getSelectedNoteId(), 900) << "the same clip again changes nothing";

    panel.setClip (1, 0);
    EXPECT_EQ (panel.getSelectedNoteId(), -1);
    EXPECT_DOUBLE_EQ (panel.getScrollX(), 0.0);
    EXPECT_EQ (panel.getTopNote(), 52) << "the drum rows";
    EXPECT_DOUBLE_EQ (panel.getPixelsPerSecond(), zoom) << "zoom survives";
    EXPECT_EQ (panel.getGridIndex(), 2) << "the grid survives";

    panel.setClip (2, 0);
    EXPECT_EQ (panel.getTopNote(), 55);
    // No track has uid 7, so there is no instrument to choose rows by and the bass rows remain.
    panel.setClip (7, 3);
    EXPECT_EQ (panel.getTopNote(), 55) << "an unknown track keeps the rows";
}

TEST_F (PianoRoll, APreviewAlwaysEndsOnTheTrackItSoundedOn)
{
    // x = 30 is left of the grid, which begins at 74, so the press lands on the key of pitch 60
    // and sounds it without touching a note.
    const auto key = juce::Point<float> (30.0f, at (0.0, 60).y);
    const int firstTrack = trackId();

    // An undo removes the clip in the middle of the gesture.
    press (panel, key);
    ASSERT_EQ (a.sounding(), std::vector<int> { 60 });
    // The release can no longer find a clip, so the note-off must rely on what the panel
    // remembered at the press.
    clip().notes.clear();
    project.tracks[0].clips.clear();
    release (panel, key);
    EXPECT_TRUE (a.sounding().empty());
    EXPECT_EQ (a.previews.back().track, firstTrack);

    a.addClip (project.tracks[0], 0.0, 4.0);
    panel.setClip (firstTrack, project.tracks[0].clips[0].id);
    press (panel, key);
    // There is no release after this press, so hiding alone has to end the note.
    panel.setVisible (false);
    EXPECT_TRUE (a.sounding().empty()) << "hiding the panel";
    panel.setVisible (true);

    {
        // Goes out of scope with the key still pressed, leaving its destructor to send the
        // note-off. The recorder outlives it and can still receive the call.
        MidiPanel other { &a, MidiPanel::pianoRoll };
        other.setBounds (0, 0, 1000, 480);
        other.setClip (firstTrack, project.tracks[0].clips[0].id);
        press (other, key);
        ASSERT_FALSE (a.sounding().empty());
    }
    EXPECT_TRUE (a.sounding().empty()) << "destroying the panel";

    // Switching clips mid-gesture: the note-off follows the note-on's track.
    auto& second = a.addTrack (Instrument::epiano);
    a.addClip (second, 0.0, 4.0);
    press (panel, key);
    // The note began on the first track. Sending the note-off to the clip shown now would leave
    // that one sounding.
    panel.setClip (second.uid, second.clips[0].id);
    release (panel, key);
    EXPECT_TRUE (a.sounding().empty());
    EXPECT_EQ (a.previews.back().track, firstTrack);
}

TEST_F (PianoRoll, KnobsStoreTheInstrumentValuesWithoutUndo)
{
    auto& instrument = *project.tracks[0].instrument;
    const auto knobA = panel.getLayout().knobA;
    // A quarter of the way across gives 0.25. The point is 6 px below the knob, inside its 8 px
    // margin.
    press (panel, { knobA.getX() + knobA.getWidth() * 0.25f, knobA.getBottom() + 6.0f });
    EXPECT_FLOAT_EQ (instrument.tone.load(), 0.25f) << "the knob's 8 px margin counts";
    // Once held, the knob follows x beyond its bounds, whatever the y, and the value stops at 1.
    drag (panel, { knobA.getRight() + 50.0f, 0.0f });
    EXPECT_FLOAT_EQ (instrument.tone.load(), 1.0f);
    release (panel, { knobA.getRight() + 50.0f, 0.0f });

    const auto knobB = panel.getLayout().knobB;
    click (panel, { knobB.getX() - 5.0f, knobB.getCentreY() });
    EXPECT_FLOAT_EQ (instrument.release.load(), 0.0f);
    EXPECT_EQ (a.undos(), 0);
    // Knob changes go through midiEditTracks without a midiPushUndo before them.
    EXPECT_GT (a.edits, 0) << "the project is marked changed";
}

TEST_F (PianoRoll, NotesPaintAsOutlinedRoundedBoxesOnTheirRow)
{
    addNote (1.0, 1.0, 70, 127); // a box from x 204 to 334, y 62 + 7 × 14 + 1 = 161 to 173
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
    {
        // The Graphics must be gone before pixels are read, so that its drawing is finished.
        juce::Graphics g (image);
        panel.paint (g);
    }
    const auto pixel = [&image] (float x, float y) { return image.getPixelAt ((int) x, (int) y); };
    // The centre of the box: 204 + 65 and 161 + 6.
    const auto fill = pixel (269, 167);
    EXPECT_EQ (pixel (210, 167), fill) << "one colour along the note";
    EXPECT_EQ (pixel (330, 167), fill);
    // Right and bottom edges are exclusive, so the last drawn pixels are 333 and 172, not 334 and
    // 173.
    for (auto edge : { juce::Point<float> (204, 167), juce::Point<float> (333, 167), juce::Point<float> (269, 161), juce::Point<float> (269, 172) })
    {
        EXPECT_LT (pixel (edge.x, edge.y).getSaturation(), fill.getSaturation() - 0.05f) << "a paler outline at " << edge.toString();
        EXPECT_GT (pixel (edge.x, edge.y).getBrightness(), 0.6f) << "drawn, not the row behind, at " << edge.toString();
    }
    EXPECT_EQ (pixel (207, 163), fill) << "inside, next to a corner";
    EXPECT_EQ (pixel (330, 170), fill);
    // 4 px left of the note on the same row, so it shows the bare row. The corner pixels must come
    // close to it, with a tolerance that leaves room for antialiasing.
    const auto row = pixel (200, 167);
    for (auto corner : { juce::Point<float> (204, 161), juce::Point<float> (333, 161), juce::Point<float> (204, 172), juce::Point<float> (333, 172) })
        EXPECT_LT (std::abs (pixel (corner.x, corner.y).getBrightness() - row.getBrightness()), 0.15f) << "a rounded corner at " << corner.toString();
}
