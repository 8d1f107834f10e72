// Markers, the loop and metronome as the engine sees them, gaps with undo, and the tempo dialog.
#include "MouseTestKit.h"

#include "app/TempoOverlay.h"
#include "app/TextPromptOverlay.h"
#include "arrangement/SongEdits.h"
#include "project/ProjectJson.h"

using namespace brenvo::test;

namespace
{
// Fixture for the tests below, which look at the same state from three sides: the song in
// main->project, the atomics the engine reads, and the one overlay the window shows. Tests act
// through commands, menu actions, dialog fields or mouse presses, pump messages where an overlay
// opens or closes, then compare. Bars are counted from 0 in the map and from 1 in the dialog's
// text, and a new song starts with a single tempo point, 120 in 4/4 at bar 0, so a bar lasts 2 s.
class Song : public MouseFixture
{
protected:
    // Null both when no overlay is up and when the overlay is of another kind, so a test asserts
    // this before it reads fields.
    TempoOverlay* dialog() { return dynamic_cast<TempoOverlay*> (main->getOverlay()); }
    TextPromptOverlay* prompt() { return dynamic_cast<TextPromptOverlay*> (main->getOverlay()); }
    // A reference to the live map, not a copy: each call sees what the dialog has just saved.
    const std::vector<brenvo::TempoPoint>& map() { return main->project.tempoMap; }
};
} // namespace

// Runs the menu's actions by item id, without showing the menu, and checks what each one leaves in
// the song and the engine.
TEST_F (Song, MarkerMenuGoesRenamesLoopsAndDeletes)
{
    main->engine.setPosition (3.0);
    ASSERT_TRUE (main->runCommand ("addMarker"));
    ASSERT_EQ (main->project.markers.size(), 1u);
    // A copy, because the marker in the vector is renamed and then erased further down while the
    // id is still needed.
    const auto marker = main->project.markers[0];
    EXPECT_EQ (marker.time, 3.0);
    // Adding the marker may have set the flag; clearing it here makes the later check prove that
    // the loop action sets it.
    main->unsavedChanges = false;

    auto menu = main->markerMenu (marker.id);
    EXPECT_EQ (menu.menu.texts(), juce::StringArray (cz ("Značka"), cz ("Přejít sem"), cz ("Přejmenovat"),
                                                    cz ("Smyčka od značky"), cz ("Smazat značku")));
    EXPECT_EQ (menu.menu.ids(), (std::vector<int> { 1, 2, 3, 4 }));

    // Moved away from the marker first, otherwise the jump to 3.0 could not be told from no jump
    // at all.
    main->engine.setPosition (0.0);
    menu.actions->run (1);
    EXPECT_EQ (main->engine.position.load(), 3.0);

    menu.actions->run (3); // loop from the marker: the end goes four bars on
    EXPECT_TRUE (main->project.loopOn);
    EXPECT_EQ (main->engine.loopStart.load(), 3.0);
    // The end sits on a bar line: 3.0 s lies in bar 1, which starts at 2 s, and four bars on, bar
    // 5 starts at 10 s. Adding 8 s to the marker itself would give 11.
    EXPECT_EQ (main->engine.loopEnd.load(), 10.0);
    EXPECT_TRUE (main->engine.loopActive.load());
    EXPECT_TRUE (main->unsavedChanges);

    menu.actions->run (2);
    pumpMessages (40);
    ASSERT_NE (prompt(), nullptr);
    EXPECT_EQ (prompt()->getEditor().getText(), cz ("Značka 1"));
    // A name of spaces only counts as no name: the prompt closes and the old name stays.
    prompt()->getEditor().setText ("   ", false);
    prompt()->finish (true);
    pumpMessages (40);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_EQ (main->project.markers[0].name, cz ("Značka 1"));
    menu.actions->run (2);
    pumpMessages (40);
    ASSERT_NE (prompt(), nullptr);
    // Spaces around a real name are trimmed before it is stored.
    prompt()->getEditor().setText (cz (" Sloka "), false);
    prompt()->finish (true);
    pumpMessages (40);
    EXPECT_EQ (main->project.markers[0].name, "Sloka");

    // The last valid id; the ids 0 and 5 that follow must be ignored even though the marker they
    // would concern is gone.
    menu.actions->run (4);
    EXPECT_TRUE (main->project.markers.empty());
    menu.actions->run (0); // dismissed
    menu.actions->run (5); // no such item

    // Chosen after the window has gone: nothing runs.
    main.reset();
    menu.actions->run (4);
    menu.actions->run (1);
}

// The marker is added after the undo step was taken, so a step that held markers would wipe it out
// on undo.
TEST_F (Song, MarkersAreNoPartOfUndo)
{
    main->project.tracks[0].clips.push_back (silentClip (main->project, 0.0, 1.0));
    main->pushUndo();
    main->addMarker (2.0);
    main->undo();
    EXPECT_EQ (main->project.markers.size(), 1u);
}

// The song and the window hold the settings, and the engine has its own atomic copies. Commands
// publish at once, and the timer tick publishes whatever was changed without a command.
TEST_F (Song, LoopAndMetronomeReachTheEngineEveryTick)
{
    auto& engine = main->engine;
    main->runCommand ("metronome");
    EXPECT_TRUE (main->metronomeOn && engine.metronomeOn.load());
    main->runCommand ("metronome");
    EXPECT_FALSE (engine.metronomeOn.load());

    // Changed behind the commands' back (as loading a song does): the next tick publishes.
    main->metronomeOn = true;
    main->project.loopStart = 2.0;
    main->project.loopEnd = 6.0;
    main->project.loopOn = true;
    // Forces the engine's copy out of step with the window, so a true value after the tick can
    // only come from the tick.
    engine.metronomeOn.store (false);
    main->runTimerTick();
    EXPECT_TRUE (engine.metronomeOn.load());
    EXPECT_EQ (engine.loopStart.load(), 2.0);
    EXPECT_EQ (engine.loopEnd.load(), 6.0);
    EXPECT_TRUE (engine.loopActive.load());
    EXPECT_FALSE (main->unsavedChanges); // the metronome is no change of the song

    // The loop was on, so this turns it off, and the engine follows without a tick. Unlike the
    // metronome, the loop belongs to the song and marks it as changed.
    main->runCommand ("loopToggle");
    EXPECT_FALSE (engine.loopActive.load());
    EXPECT_TRUE (main->unsavedChanges);

    // An end edge at 0 leaves the loop on in the song but inactive in the engine.
    main->setLoopEdge (false, 0.0);
    // The toggle above had switched the loop off, so setting an edge also switches it on again.
    // With the end at 0 there is no length to repeat, hence the engine's flag stays false.
    EXPECT_TRUE (main->project.loopOn);
    EXPECT_FALSE (engine.loopActive.load());
}

// A gap moves everything after it, but its undo step covers only clips and automation; markers and
// the loop keep their shifted times.
TEST_F (Song, GapUndoRestoresClipsAndAutomationButNotMarkersOrLoop)
{
    auto& p = main->project;
    // Runs from 1 to 5 s, across the gap's position at 3 s, so it has to be split; the second clip
    // starts after the gap and only moves.
    const int spanning = addClip (0, 1.0, 4.0);
    const int later = addClip (2, 6.0, 1.0);
    p.tracks[0].autoVolume = { { 4.0, 0.5f, 0 } };
    main->addMarker (5.0);
    main->setLoopEdge (true, 4.0); // 4 … 12
    main->engine.setPosition (0.0);

    main->insertGap (3.0, 2.0);
    // The spanning clip is cut at 3 s. The left part keeps the id and the length 3 - 1 = 2, and
    // the rest becomes a second clip. Whatever lies later moves by 2 s: the clip 6 to 8, the
    // automation point 4 to 6, the marker 5 to 7, the loop 4…12 to 6…14.
    EXPECT_EQ (p.tracks[0].clips.size(), 2u);
    EXPECT_EQ (clip (spanning)->length, 2.0);
    EXPECT_EQ (clip (later)->start, 8.0);
    EXPECT_EQ (p.tracks[0].autoVolume[0].time, 6.0);
    EXPECT_EQ (p.markers[0].time, 7.0);
    EXPECT_EQ (main->engine.loopStart.load(), 6.0);
    EXPECT_EQ (main->engine.loopEnd.load(), 14.0);

    main->undo();
    EXPECT_EQ (p.tracks[0].clips.size(), 1u);
    // Looked up by id again, since undo may replace the clip objects; the two parts are one clip
    // of 4 s once more.
    EXPECT_EQ (clip (spanning)->length, 4.0);
    EXPECT_EQ (clip (later)->start, 6.0);
    EXPECT_EQ (p.tracks[0].autoVolume[0].time, 4.0);
    EXPECT_EQ (p.markers[0].time, 7.0);
    EXPECT_EQ (p.loopStart, 6.0);

    const auto steps = main->undoHistory.undoCount();
    main->insertGap (3.0, 0.0); // no gap: no step
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
}

//==============================================================================
// Tempo dialog

TEST_F (Song, TempoDialogShowsThePointInForceAndAddsAChangeAtItsBar)
{
    // Bar 7 has no point of its own, so the dialog shows the values in force there, those of bar
    // 0, and offers no delete.
    main->openTempoDialog (7);
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->barField.getText(), "8");
    EXPECT_EQ (dialog()->bpmField.getText(), "120");
    EXPECT_EQ (dialog()->beatsField.getText(), "4");
    EXPECT_EQ (dialog()->getBeatLength(), 4);
    EXPECT_FALSE (dialog()->deleteShown());
    EXPECT_TRUE (dialog()->barField.isEnabled());

    main->openTempoDialog (3); // one dialog at a time
    EXPECT_EQ (dialog()->barField.getText(), "8");

    dialog()->bpmField.setText ("140", false);
    dialog()->apply();
    // The dialog is still the overlay after saving and goes only once messages are pumped, so a
    // second apply can reach it. The map must keep 140, not 150.
    dialog()->bpmField.setText ("150", false);
    dialog()->apply(); // a second Return saves nothing more
    pumpMessages (40);
    EXPECT_EQ (main->getOverlay(), nullptr);
    ASSERT_EQ (map().size(), 2u);
    EXPECT_EQ (map()[1].bar, 7);
    EXPECT_EQ (map()[1].bpm, 140.0);
    EXPECT_EQ (map()[1].numerator, 4);
    EXPECT_EQ (map()[1].denominator, 4);
    EXPECT_TRUE (main->unsavedChanges);
    // Tempo changes add no undo step.
    EXPECT_EQ (main->undoHistory.undoCount(), 0u);

    // Now bar 7 has its own change: the dialog offers to delete it, and deleting keeps bar 0.
    main->openTempoDialog (7);
    ASSERT_TRUE (dialog()->deleteShown());
    EXPECT_EQ (dialog()->bpmField.getText(), "140");
    dialog()->deleteChange();
    // Applying after the delete must not put the change back while the dialog is still closing.
    dialog()->apply();
    pumpMessages (40);
    ASSERT_EQ (map().size(), 1u);
    EXPECT_EQ (map()[0].bar, 0);
    EXPECT_EQ (map()[0].bpm, 120.0);
    // Bar 0's point cannot be deleted even by a direct call, so the map never becomes empty this
    // way.
    main->deleteTempoPoint (0);
    EXPECT_EQ (map().size(), 1u);
}

// Checks reading apart from saving: readFields returns a point without touching the map, which
// still has its two points after the dialog is closed.
TEST_F (Song, TempoDialogReadsItsFieldsWithinTheirLimits)
{
    // In force from bar 4 on, so the dialog for bar 9 takes over its 6/8. The tempo is rounded for
    // display, and 127.996 reads as 128 without trailing zeros.
    brenvo::setTempoPoint (main->project.tempoMap, { 4, 127.996, 6, 8 });
    main->openTempoDialog (9);
    auto& d = *dialog();
    EXPECT_EQ (d.bpmField.getText(), "128");
    EXPECT_EQ (d.barField.getText(), "10");
    EXPECT_EQ (d.getBeatLength(), 8);

    struct Case { const char* bar; const char* bpm; const char* beats; int wantBar; double wantBpm; int wantBeats; };
    // Tempo is held to 20…300 and beats to 1…32, with blank text ending at the lower limit. A
    // comma works as a decimal point, so 98,5 gives 98.5. Bar text is lowered by one and never
    // goes below 0: 12 gives 11, and 0 gives 0.
    const Case cases[] = {
        { "10", "98,5", "5", 9, 98.5, 5 },
        { "1", "5", "0", 0, 20.0, 1 },
        { "12", "999", "99", 11, 300.0, 32 },
        { "", "", "", 9, 20.0, 1 }, // an empty bar keeps the opened bar, never the song's first tempo
        { "0", "120.25", "3", 0, 120.25, 3 },
    };
    for (auto& c : cases)
    {
        d.barField.setText (c.bar, false);
        d.bpmField.setText (c.bpm, false);
        d.beatsField.setText (c.beats, false);
        const auto p = d.readFields();
        EXPECT_EQ (p.bar, c.wantBar) << c.bar;
        EXPECT_DOUBLE_EQ (p.bpm, c.wantBpm) << c.bpm;
        EXPECT_EQ (p.numerator, c.wantBeats) << c.beats;
        // No field sets the beat length; it stays at the 8 taken from the point in force.
        EXPECT_EQ (p.denominator, 8);
    }

    // Typing obeys each field's characters and length.
    d.bpmField.setText ({}, false);
    // Letters are dropped first, leaving 12,3.4567, and the text is then cut at six characters.
    // Beats stop at two digits and the bar at four.
    d.bpmField.insertTextAtCaret ("1a2,3.45x67");
    EXPECT_EQ (d.bpmField.getText(), "12,3.4");
    d.beatsField.setText ({}, false);
    d.beatsField.insertTextAtCaret ("123");
    EXPECT_EQ (d.beatsField.getText(), "12");
    d.barField.setText ({}, false);
    d.barField.insertTextAtCaret ("123456");
    EXPECT_EQ (d.barField.getText(), "1234");

    d.close();
    pumpMessages (40);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_EQ (map().size(), 2u);

    brenvo::setTempoPoint (main->project.tempoMap, { 2, 127.5, 3, 4 });
    main->openTempoDialog (2);
    EXPECT_EQ (dialog()->bpmField.getText(), "127.5");
    main->closeOverlay();
}

// The song's first point has to stay at bar 0, so the bar field is locked.
TEST_F (Song, TempoDialogOnTheFirstBarAlwaysSavesBarZero)
{
    main->openTempoDialog (0);
    auto& d = *dialog();
    EXPECT_FALSE (d.barField.isEnabled());
    EXPECT_TRUE (d.barField.isReadOnly());
    EXPECT_FALSE (d.deleteShown()); // the first point cannot go
    // Setting the text from code gets past the read-only field; the save must ignore the 5 and
    // change the point at bar 0 instead of adding one.
    d.barField.setText ("5", false);
    d.bpmField.setText ("90", false);
    d.apply();
    pumpMessages (40);
    ASSERT_EQ (map().size(), 1u);
    EXPECT_EQ (map()[0].bpm, 90.0);
}

TEST_F (Song, BeatLengthChoicesAndButtonsAnswerTheMouse)
{
    main->openTempoDialog (3);
    auto& d = *dialog();
    // Calls the dialog's mouseUp directly, with a position in its own coordinates.
    const auto click = [&] (juce::Rectangle<int> r) { d.mouseUp (mouseAt (d, r.getCentre())); };
    click (d.choiceRects[3]);
    EXPECT_EQ (d.getBeatLength(), 16);
    // Hover codes: the first beat length answers 10, and 0 means nothing is under the mouse. A
    // hidden delete button must not answer although its rectangle exists.
    EXPECT_EQ (d.hoverAt (d.choiceRects[0].getCentre()), 10);
    EXPECT_EQ (d.hoverAt (d.deleteRect.getCentre()), 0); // not shown without a change of its own
    click (d.saveRect);
    pumpMessages (40);
    ASSERT_EQ (map().size(), 2u);
    EXPECT_EQ (map()[1].denominator, 16);
}

//==============================================================================
// Clicks that open the tempo dialog

TEST_F (Song, TempoLaneChipsAndTransportOpenTheDialogForTheirBar)
{
    // Bars 0 to 3 take 2 s each, so this change starts at 8 s. Its bars have three beats at 90,
    // which is 2 s again.
    brenvo::setTempoPoint (main->project.tempoMap, { 4, 90.0, 3, 4 });
    const float laneY = main->timelineRect.getY() + 48.0f;

    // A chip opens its own point's bar.
    press (main->timeline.tempoLabelBounds (1).getCentre());
    // Index 1 is the point at bar 4, shown as 5; it has its own change, so delete is offered.
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->barField.getText(), "5");
    EXPECT_TRUE (dialog()->deleteShown());
    main->closeOverlay();

    // Elsewhere on the lane, the bar under the mouse: 5 s is in bar 2 (0-based).
    press ({ main->timeline.timeToX (5.0), laneY });
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->barField.getText(), "3");
    EXPECT_EQ (dialog()->bpmField.getText(), "120");
    main->closeOverlay();

    // The transport's tempo area: the bar of the play position (bar 4 starts at 8 s).
    main->engine.setPosition (9.0);
    press ({ main->transportRect.getX() + 520.0f, main->transportRect.getCentreY() });
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->barField.getText(), "5");
    EXPECT_EQ (dialog()->bpmField.getText(), "90");
    main->closeOverlay();
}

// Starts from 0 so that the move to the marker's exact time, 4.0, shows.
TEST_F (Song, ALeftClickOnAMarkerMovesThePlayheadThere)
{
    main->addMarker (4.0);
    main->engine.setPosition (0.0);
    const auto label = main->timeline.markerLabelBounds (main->project.markers[0]);
    press (label.getCentre());
    release (label.getCentre());
    EXPECT_EQ (main->engine.position.load(), 4.0);
}

// A song with more markers than a song keeps opens with the ones kept on the ruler and a message
// that says how many were left out.
TEST_F (Song, ASongWithTooManyMarkersOpensAndSaysWhatWasKept)
{
    const auto file = freshFolder ("znacky").getChildFile ("Znacky.brenvo");
    juce::StringArray rows;
    // Seven rows over the limit, each a time and a name; the message must give that same 7 as the
    // number left out.
    for (int i = 0; i < brenvo::maxProjectMarkers + 7; ++i)
        rows.add ("[" + juce::String (i * 0.01) + ", \"Z\"]");
    ASSERT_TRUE (file.replaceWithText (R"({"format": "brenvo-project", "tracks": [], "markers": [)" + rows.joinIntoString (",") + "]}"));

    ASSERT_TRUE (openSong (*main, file));
    EXPECT_EQ ((int) main->project.markers.size(), brenvo::maxProjectMarkers);
    auto* message = messageOf (*main);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), cz ("Některé značky se nenačetly"));
    EXPECT_TRUE (message->getText().contains (cz ("dalších 7 jsem vynechal"))) << message->getText();
}

// Adding stops where opening would cut: a song never holds more markers or tempo changes than it
// keeps when read. A change at a bar that has one already is still made.
TEST_F (Song, ATempoChangeBeyondWhatASongKeepsIsNotAddedAndTheUserIsTold)
{
    {
        // Held only while the map is filled, and released before the dialog opens. With the point
        // at bar 0 these make exactly the maximum, in rising order on even bars, so bar 3 is free
        // and bar 4 is taken.
        const brenvo::ScopedLock hold (main->project.lock);
        for (int i = 1; i < brenvo::maxTempoPoints; ++i)
            main->project.tempoMap.push_back ({ i * 2, 120.0, 4, 4 });
    }
    main->openTempoDialog (3);
    ASSERT_NE (dialog(), nullptr);
    dialog()->bpmField.setText ("140", false);
    dialog()->apply();
    pumpMessages (40);
    EXPECT_EQ ((int) map().size(), brenvo::maxTempoPoints);
    // Bar 3 still gets its tempo from the point at bar 2, so the 140 was not stored anywhere that
    // affects it.
    EXPECT_EQ (brenvo::tempoPointAt (map(), 3).bpm, 120.0);
    auto* message = messageOf (*main);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), cz ("Změnu tempa nejde přidat"));
    EXPECT_TRUE (message->getText().contains (juce::String (brenvo::maxTempoPoints))) << message->getText();
    main->closeOverlay();

    // Bar 4 has its own point, so the change replaces it and the count does not grow; no message
    // comes up.
    main->openTempoDialog (4);
    ASSERT_NE (dialog(), nullptr);
    dialog()->bpmField.setText ("140", false);
    dialog()->apply();
    pumpMessages (40);
    EXPECT_EQ (brenvo::tempoPointAt (map(), 4).bpm, 140.0);
    EXPECT_EQ (main->getOverlay(), nullptr);
}

TEST_F (Song, AMarkerBeyondWhatASongKeepsIsNotAddedAndTheUserIsTold)
{
    // Filled directly, past addMarker, to exactly the limit, so the next marker is the first one
    // refused.
    for (int i = 0; i < brenvo::maxProjectMarkers; ++i)
        main->project.markers.push_back ({ 1000000 + i, i * 0.01, "Z" });
    main->engine.setPosition (3.0);

    // The command still counts as handled when the marker is refused; the refusal shows in the
    // unchanged count and in the message naming the limit.
    ASSERT_TRUE (main->runCommand ("addMarker"));
    EXPECT_EQ ((int) main->project.markers.size(), brenvo::maxProjectMarkers);
    auto* message = messageOf (*main);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getTitle(), cz ("Značku nejde přidat"));
    EXPECT_TRUE (message->getText().contains (juce::String (brenvo::maxProjectMarkers))) << message->getText();
}
