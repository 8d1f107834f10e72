// Keys, command ids, the rename editor and the dialogs opened by commands.
#include "CommandsTestKit.h"

#include "app/AudioSettingsOverlay.h"
#include "app/ExportOverlay.h"
#include "app/MessageOverlay.h"
#include "app/ShortcutManager.h"

using namespace brenvo::test;

namespace
{
// The text is parsed by JUCE, so modifiers and key names in the tables below are written the way
// KeyPress describes them, such as "ctrl + T".
juce::KeyPress key (const char* description) { return juce::KeyPress::createFromDescription (description); }

// Each test gets a fresh main component whose first track holds two clips, at 0 to 4 s and at 6 to
// 8 s. The song therefore ends at 8.0, and the End key and the fit command are checked against
// that number.
class Commands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        main = makeMainComponent();
        auto& p = main->project;
        p.tracks[0].clips.push_back (silentClip (p, 0.0, 4.0));
        p.tracks[0].clips.push_back (silentClip (p, 6.0, 2.0));
    }

    std::unique_ptr<MainComponent> main;
};
} // namespace

// The cases run in order on one component and lean on each other. Ctrl+T adds and selects track 1,
// which the three alt keys then change, and the second ctrl+M hides the mixer that the first one
// showed.
TEST_F (Commands, DefaultKeysReachTheirCommands)
{
    struct Case
    {
        const char* key;
        // Looks at the state right after the key. It is a predicate and not a stored value because
        // each key changes another part of the component.
        std::function<bool (MainComponent&)> happened;
    };
    const Case cases[] = {
        { "2", [] (MainComponent& m) { return m.timeline.view.tool == brenvo::toolCut; } },
        { "4", [] (MainComponent& m) { return m.timeline.view.tool == brenvo::toolEnvelope; } },
        { "1", [] (MainComponent& m) { return m.timeline.view.tool == brenvo::toolSelect; } },
        { "ctrl + T", [] (MainComponent& m) { return m.project.tracks.size() == 2 && m.timeline.view.selectedTrack == 1; } },
        { "alt + M", [] (MainComponent& m) { return m.project.tracks[1].mute; } },
        { "alt + S", [] (MainComponent& m) { return m.project.tracks[1].solo; } },
        { "alt + R", [] (MainComponent& m) { return m.project.tracks[1].armed; } },
        { "ctrl + B", [] (MainComponent& m) { return m.bottomCollapsed; } },
        { "ctrl + M", [] (MainComponent& m) { return m.mixerShown && m.mixerView.isVisible(); } },
        { "ctrl + M", [] (MainComponent& m) { return ! m.mixerShown && ! m.mixerView.isVisible(); } },
        { "A", [] (MainComponent& m) { return m.autoRecordOn; } },
        { "K", [] (MainComponent& m) { return m.engine.metronomeOn.load(); } },
        { "L", [] (MainComponent& m) { return m.project.loopOn && m.project.loopEnd > m.project.loopStart; } },
        { "shift + M", [] (MainComponent& m) { return m.project.markers.size() == 1 && m.project.markers[0].name == cz ("Značka 1"); } },
        { "end", [] (MainComponent& m) { return std::abs (m.engine.position.load() - 8.0) < 1e-9; } },
        { "home", [] (MainComponent& m) { return m.engine.position.load() == 0.0 && m.timeline.view.viewStart == 0.0; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        // The return value says whether the key was taken. It is checked apart from the effect,
        // since a key could act and still be passed on.
        EXPECT_TRUE (main->keyPressed (key (c.key)));
        EXPECT_TRUE (c.happened (*main));
    }

    // A key bound to nothing goes on to the framework.
    EXPECT_FALSE (main->keyPressed (key ("Q")));
    // An id outside the table is refused by returning false. A known command returns true even
    // when it finds nothing to do, as the delete and split checks further down show.
    EXPECT_FALSE (main->runCommand ("noSuchCommand"));
}

// Guards against a table entry that runCommand does not handle: it would return false here, with
// its id in the trace.
TEST_F (Commands, EveryCommandOfTheTableIsKnown)
{
    for (auto& command : ShortcutManager::instance().commands)
    {
        // The choosers of the project commands open windows of their own.
        if (command.id == "openProject" || command.id == "save" || command.id == "saveAs" || command.id == "newProject")
            continue;
        SCOPED_TRACE (command.id);
        EXPECT_TRUE (main->runCommand (command.id));
        // A command may have opened a dialog or the rename editor. Both are removed before the
        // next round so that each command starts without them, and the pump lets posted work run
        // while the component is still there.
        main->closeOverlay();
        main->renameEditor.reset();
        pumpMessages (5);
    }
}

TEST_F (Commands, EscapeLeavesAToolFirstAndKeysWaitForDialogsAndTheRenameEditor)
{
    // Escape is taken only while another tool is active, so the cut tool is set by hand first.
    main->timeline.view.tool = brenvo::toolCut;
    EXPECT_TRUE (main->keyPressed (key ("escape")));
    EXPECT_EQ (main->timeline.view.tool, brenvo::toolSelect);
    // With the select tool Escape is an ordinary key, bound to nothing.
    EXPECT_FALSE (main->keyPressed (key ("escape")));

    // The tool is already select, so a "2" that slipped past the dialog would show up as the cut
    // tool.
    main->showMessage ("x", "y", {});
    EXPECT_FALSE (main->keyPressed (key ("2")));
    EXPECT_EQ (main->timeline.view.tool, brenvo::toolSelect);
    main->closeOverlay();

    main->startRename (0);
    EXPECT_FALSE (main->keyPressed (key ("2")));
    EXPECT_EQ (main->timeline.view.tool, brenvo::toolSelect);
}

TEST_F (Commands, ClipCommandsActOnTheTargetClipButDeleteOnlyOnTheSelection)
{
    // Refers to the clip vector inside the first track. Adding and removing clips keeps it valid,
    // but it must not be used after the undo below.
    auto& clips = main->project.tracks[0].clips;
    main->engine.setPosition (1.0);

    // Nothing selected: delete does nothing even with a clip under the playhead.
    EXPECT_TRUE (main->runCommand ("delete"));
    EXPECT_EQ (clips.size(), 2u);
    EXPECT_FALSE (main->undoHistory.canUndo());

    // With no selection the split takes the clip under the playhead: at 1.0 the clip from 0 to 4
    // becomes two, which makes three clips with the one at 6.
    EXPECT_TRUE (main->runCommand ("split"));
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
    EXPECT_TRUE (main->unsavedChanges);

    EXPECT_TRUE (main->runCommand ("copy"));
    ASSERT_NE (main->clipboard, nullptr);
    // Past the end of the last clip at 8.0, so the pasted clip overlaps nothing. The count of 2
    // after the paste also shows that copying took no undo step.
    main->engine.setPosition (10.0);
    EXPECT_TRUE (main->runCommand ("paste"));
    EXPECT_EQ (clips.size(), 4u);
    EXPECT_EQ (main->undoHistory.undoCount(), 2u);
    // Pasting selects the new clip, and that selection is what lets the following delete act where
    // the first one did nothing.
    const auto pasted = main->timeline.view.selectedClip;
    ASSERT_FALSE (pasted.isNone());

    EXPECT_TRUE (main->runCommand ("delete"));
    EXPECT_EQ (clips.size(), 3u);

    // Undo and redo walk the snapshots and clear the clip selection.
    // (Undo swaps in another track vector: read the clips afresh.)
    EXPECT_TRUE (main->runCommand ("undo"));
    EXPECT_EQ (main->project.tracks[0].clips.size(), 4u);
    EXPECT_TRUE (main->timeline.view.selectedClip.isNone());
    EXPECT_TRUE (main->runCommand ("redo"));
    EXPECT_EQ (main->project.tracks[0].clips.size(), 3u);

    // A refused edit takes no undo step.
    const auto steps = main->undoHistory.undoCount();
    // No clip reaches 30.0 and none is selected, so split has no target. The command still counts
    // as known and returns true.
    main->engine.setPosition (30.0);
    EXPECT_TRUE (main->runCommand ("split"));
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
}

TEST_F (Commands, ZoomInThenOutRestoresTheScale)
{
    // Lays out the window first, because the fit check needs the width of the timeline.
    main->resized();
    const double before = main->timeline.view.pixelsPerSecond;
    main->runCommand ("zoomIn");
    EXPECT_NEAR (main->timeline.view.pixelsPerSecond, before * 1.5, 1e-9);
    main->runCommand ("zoomOut");
    EXPECT_NEAR (main->timeline.view.pixelsPerSecond, before, 1e-9);

    main->runCommand ("fit");
    // Fit gives the 8 second song 94 % of the width. A timeline 1000 pixels wide would get 0.94 *
    // 1000 / 8 = 117.5 pixels per second.
    EXPECT_NEAR (main->timeline.view.pixelsPerSecond, 0.94 * main->timelineRect.getWidth() / 8.0, 1e-6);
    EXPECT_EQ (main->timeline.view.viewStart, 0.0);
}

TEST_F (Commands, AutomationRecordingTakesOneUndoStepWhenSwitchedOn)
{
    // A value left from an earlier recording; switching on must drop it.
    main->autoRecordLastValues[1] = 0.5f;
    main->runCommand ("autoRecord");
    EXPECT_TRUE (main->autoRecordOn);
    EXPECT_TRUE (main->autoRecordLastValues.empty());
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
    main->runCommand ("autoRecord");
    EXPECT_FALSE (main->autoRecordOn);
    // Switching off adds no step, and neither switch marks the song as changed.
    EXPECT_EQ (main->undoHistory.undoCount(), 1u);
    EXPECT_FALSE (main->unsavedChanges);
}

TEST_F (Commands, RenameAppliesOnReturnAndFocusLossAndKeepsTheNameOnEscape)
{
    auto& track = main->project.tracks[0];
    const auto original = track.name;

    // A null expected name means that the original one must survive.
    struct Case { const char* typed; bool commit; const char* expected; };
    const Case cases[] = {
        { "Zpěv", false, nullptr },     // Escape
        { "   ", true, nullptr },        // only spaces
        { "  Basa  ", true, "Basa" },    // trimmed
        { "Basa", true, "Basa" },        // unchanged: no undo step
    };
    // The undo count expected so far. It goes from 0 to 1 at the trimmed "Basa" and stays there,
    // since typing the same name again takes no step.
    size_t steps = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        main->startRename (0);
        ASSERT_NE (main->renameEditor, nullptr);
        EXPECT_EQ (main->renameEditor->getBounds().getWidth(), 134);
        main->renameEditor->setText (cz (c.typed));
        // The commit is posted, not done at once, so the editor outlives this call and goes away
        // when the messages are pumped.
        main->finishRename (c.commit);
        EXPECT_NE (main->renameEditor, nullptr); // deleted only by the posted commit
        pumpMessages (20);
        EXPECT_EQ (main->renameEditor, nullptr);
        EXPECT_EQ (main->renameTrack, -1);
        EXPECT_EQ (track.name, c.expected != nullptr ? cz (c.expected) : original);
        if (c.expected != nullptr && steps == 0)
            steps = 1;
        EXPECT_EQ (main->undoHistory.undoCount(), steps);
    }

    // Reordering tracks while the editor is open drops the typed name.
    main->addTrack (0, 0);
    main->startRename (0);
    main->renameEditor->setText ("Nic");
    // The editor was opened for row 0, which now holds another track. Both rows are checked below,
    // so the name may land neither by index nor on the moved track.
    main->moveTrack (0, 1, true);
    main->finishRename (true);
    pumpMessages (20);
    EXPECT_NE (main->project.tracks[1].name, "Nic");
    EXPECT_NE (main->project.tracks[0].name, "Nic");
}

TEST_F (Commands, ExportEndsARunningTakeFirstAndStopsPlayback)
{
    // A take running now ends as Stop ends it; then the dialog opens.
    main->engine.recording.store (true);
    main->runCommand ("export");
    EXPECT_FALSE (main->engine.recording.load());
    EXPECT_NE (dynamic_cast<ExportOverlay*> (main->getOverlay()), nullptr);
    main->closeOverlay();

    // Set directly, without starting a device; the test is about the flag being cleared before the
    // dialog is up.
    main->engine.playing.store (true);
    main->runCommand ("export");
    EXPECT_FALSE (main->engine.playing.load());
    auto* dialog = dynamic_cast<ExportOverlay*> (main->getOverlay());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getFolder(), juce::File::getSpecialLocation (juce::File::userMusicDirectory));

    // A second dialog does not replace the first.
    main->runCommand ("export");
    // The same pointer shows that the open dialog was kept, with whatever was set in it, and not
    // rebuilt.
    EXPECT_EQ (main->getOverlay(), dialog);
    main->closeOverlay();
}

TEST_F (Commands, AudioSettingsCloseClearsTheDeviceError)
{
    // Stands for a failed device start, so that there is an error for the dialog to clear.
    main->deviceError = "broken";
    main->openAudioSettings();
    auto* dialog = dynamic_cast<AudioSettingsOverlay*> (main->getOverlay());
    ASSERT_NE (dialog, nullptr);
    dialog->dismiss();
    // Gives the dismissed dialog time to go through the message loop before the overlay and the
    // error are checked.
    pumpMessages (40);
    EXPECT_EQ (main->getOverlay(), nullptr);
    EXPECT_TRUE (main->deviceError.isEmpty());
}
