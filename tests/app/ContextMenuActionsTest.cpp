// What the context menus' items do to the song through the main component: the edits only they
// make, one undo step each, on the track found again by uid; and audio files dropped on the view.
#include "CommandsTestKit.h"

#include "app/ContextMenus.h"
#include "app/JobOverlay.h"
#include "app/TextPromptOverlay.h"
#include "support/Tools.h"

#include <cstdio>

using namespace brenvo::test;

namespace
{
// Runs the item with that text, in the menu or a submenu; false when there is none.
bool choose (const ActionMenu& menu, const juce::String& text, const MenuModel* in = nullptr)
{
    // Searches depth first from the root, or from the submenu passed in, and stops at the first
    // exact match of the text. True means that the item was found and run, not that it changed
    // anything.
    for (const auto& item : (in != nullptr ? *in : menu.menu).items)
    {
        // A submenu's own title is not compared; the search goes on into its items.
        if (item.kind == MenuItem::submenu && choose (menu, text, item.sub.get()))
            return true;
        if (item.kind == MenuItem::item && item.text == text)
        {
            // Items carry just an id. The actions are always taken from the root menu, also for an
            // item found in a submenu, because the submenu model holds items and no actions.
            menu.actions->run (item.id);
            return true;
        }
    }
    return false;
}
} // namespace

// The menu is built for row 1, and then its track is moved to row 0. An item that remembered the
// row would change the wrong track.
TEST (ContextMenuActions, HeightAndColourAreOneUndoStepEachOnTheTrackFoundByUid)
{
    auto main = makeMainComponent();
    main->addTrack (0, 0);
    main->addTrack (0, 0);
    // Names the project's own vector and not one track, so it follows moves, and rows are looked
    // up afresh at each use.
    auto& tracks = main->project.tracks;
    const int uid = tracks[1].uid;
    const auto oldColour = tracks[1].colour;

    const auto menu = contextmenus::trackMenu (main->project, 1, main->contextMenuActions());
    main->moveTrack (1, 0, true); // the menu's track is now first
    // Counted after the move, so that the move's own step stays out of the comparison below.
    const auto steps = main->undoHistory.undoCount();
    ASSERT_TRUE (choose (menu, cz ("Velká")));
    ASSERT_TRUE (choose (menu, cz ("Modrá")));
    EXPECT_EQ (tracks[0].uid, uid);
    EXPECT_FLOAT_EQ (tracks[0].height, 120.0f);
    EXPECT_EQ (tracks[0].colour, 0xFF5B9CF5u);
    // The track now on row 1, where the menu was opened, keeps the default height of 76.
    EXPECT_FLOAT_EQ (tracks[1].height, 76.0f);
    EXPECT_EQ (main->undoHistory.undoCount(), steps + 2);
    EXPECT_TRUE (main->unsavedChanges);

    // Undo goes back one item at a time: the colour was chosen last and returns first, while the
    // height stays at 120 until the second undo.
    main->undo();
    EXPECT_EQ (main->project.tracks[0].colour, oldColour);
    EXPECT_FLOAT_EQ (main->project.tracks[0].height, 120.0f);
    main->undo();
    EXPECT_FLOAT_EQ (main->project.tracks[0].height, 76.0f);

    // Once the track is gone the item changes nothing, though it still takes its step.
    main->deleteTrack (0);
    // The track with the menu's uid no longer exists. The remaining tracks must all keep 76, and
    // the count still goes up by one.
    const auto before = main->undoHistory.undoCount();
    ASSERT_TRUE (choose (menu, cz ("Obrovská")));
    for (const auto& t : main->project.tracks)
        EXPECT_FLOAT_EQ (t.height, 76.0f);
    EXPECT_EQ (main->undoHistory.undoCount(), before + 1);
}

// A menu can outlive the component it was made for. Its actions must then find nothing and return,
// both when they run and in the steps they post.
TEST (ContextMenuActions, ItemsChosenAfterTheMainComponentIsGoneDoNothing)
{
    auto main = makeMainComponent();
    // The point menu below is opened on point 0 of the volume envelope, so that point has to
    // exist.
    main->project.tracks[0].autoVolume = { { 1.0, 0.5f, 0 } };
    const auto trackMenu = contextmenus::trackMenu (main->project, 0, main->contextMenuActions());
    const auto pointMenu = contextmenus::pointMenu (main->project, 0, 0, 0, 0, main->contextMenuActions());
    const auto rulerMenu = contextmenus::rulerMenu (main->project, 2.0, 1, main->contextMenuActions());
    // From here on the menus are all that is left. Choosing an item still returns true, since the
    // item is found and run.
    main.reset();
    for (const auto* text : { "Velká", "Ztlumit stopu", "Efekty stopy…", "Přidat stopu…", "Vstup…" })
        EXPECT_TRUE (choose (trackMenu, cz (text)));
    for (const auto* text : { "Přesná hodnota…", "Smazat bod", "Skok (drží hodnotu)" })
        EXPECT_TRUE (choose (pointMenu, cz (text)));
    for (const auto* text : { "Přidat značku sem", "Přiblížit celý projekt", "Na takty", "Změnit tempo nebo takt zde…" })
        EXPECT_TRUE (choose (rulerMenu, cz (text)));
    pumpMessages (50); // the posted steps find no component
}

// One menu is used for two edits of the same point, then another on a lane next to the volume.
// Undo has to peel the edits off singly.
TEST (ContextMenuActions, PointCurveDeleteAndClearAreUndoneAndLeaveTheLane)
{
    auto main = makeMainComponent();
    auto& track = main->project.tracks[0];
    track.autoVolume = { { 0.0, 0.2f, 0 }, { 1.0, 0.5f, 0 }, { 2.0, 0.9f, 0 } };
    // The last argument creates the lane, here the one addressed by 2 and 7. The volume envelope
    // is addressed by 0 and 0 in the menus below.
    track.lanePoints (2, 7, true)->push_back ({ 1.0, 0.3f, 0 });

    const auto volume = contextmenus::pointMenu (main->project, 0, 1, 0, 0, main->contextMenuActions());
    ASSERT_TRUE (choose (volume, cz ("Skok (drží hodnotu)")));
    // Curve 1 holds the value until the next point; 0 is what the points started with.
    EXPECT_EQ (main->project.tracks[0].autoVolume[1].curve, 1);
    ASSERT_TRUE (choose (volume, "Smazat bod"));
    ASSERT_EQ (main->project.tracks[0].autoVolume.size(), 2u);
    EXPECT_FLOAT_EQ (main->project.tracks[0].autoVolume[1].value, 0.9f); // the later point moved up
    // The deleted point comes back with curve 1, because the curve change was an earlier step of
    // its own. The second undo then restores curve 0.
    main->undo();
    ASSERT_EQ (main->project.tracks[0].autoVolume.size(), 3u);
    EXPECT_EQ (main->project.tracks[0].autoVolume[1].curve, 1);
    main->undo();
    EXPECT_EQ (main->project.tracks[0].autoVolume[1].curve, 0);

    const auto lane = contextmenus::pointMenu (main->project, 0, 0, 2, 7, main->contextMenuActions());
    ASSERT_TRUE (choose (lane, cz ("Smazat celou obálku")));
    // Clearing empties the lane but keeps the lane itself, and the volume points are left alone.
    ASSERT_EQ (main->project.tracks[0].autoLanes.size(), 1u);
    EXPECT_TRUE (main->project.tracks[0].autoLanes[0].points.empty());
    EXPECT_EQ (main->project.tracks[0].autoVolume.size(), 3u);
}

// The prompt works in percent: 0.333 is shown as "33". A decimal comma is understood, so "12,5"
// gives 0.125, "150" is limited to 1.0, "nan" ends as 0.0, and blank text changes nothing.
TEST (ContextMenuActions, TheExactValuePromptOpensOnTheValueAndSetsWhatIsTyped)
{
    auto main = makeMainComponent();
    main->project.tracks[0].autoVolume = { { 0.0, 0.333f, 0 }, { 1.0, 0.5f, 0 } };
    struct Case { const char* typed; float value; bool changes; };
    for (const auto& c : { Case { "12,5", 0.125f, true }, Case { "150", 1.0f, true }, Case { "nan", 0.0f, true },
                           Case { "   ", 0.0f, false } })
    {
        SCOPED_TRACE (c.typed);
        // Puts the value back, so that each round opens on 33 whatever the round before has set.
        main->project.tracks[0].autoVolume[0].value = 0.333f;
        const auto menu = contextmenus::pointMenu (main->project, 0, 0, 0, 0, main->contextMenuActions());
        ASSERT_TRUE (choose (menu, cz ("Přesná hodnota…")));
        EXPECT_EQ (main->getOverlay(), nullptr); // the prompt waits for the menu to go
        ASSERT_TRUE (waitFor ([&] { return dynamic_cast<TextPromptOverlay*> (main->getOverlay()) != nullptr; }));
        auto* prompt = dynamic_cast<TextPromptOverlay*> (main->getOverlay());
        EXPECT_EQ (prompt->getEditor().getText(), "33");
        // Read while the prompt is open, so the difference below belongs to the typed value alone.
        // Blank input must add no step.
        const auto steps = main->undoHistory.undoCount();
        prompt->getEditor().setText (cz (c.typed));
        prompt->finish (true);
        ASSERT_TRUE (waitFor ([&] { return main->getOverlay() == nullptr; }));
        EXPECT_FLOAT_EQ (main->project.tracks[0].autoVolume[0].value, c.changes ? c.value : 0.333f);
        EXPECT_EQ (main->undoHistory.undoCount(), steps + (c.changes ? 1 : 0));
    }
}

// The menu keeps the track and time of the click, row 1 at 5.0 s, and its items use them in
// different ways: the MIDI clip begins at the bar, the playhead goes to the exact time.
TEST (ContextMenuActions, EmptySpotItemsActOnTheTrackAndTime)
{
    auto main = makeMainComponent();
    main->addTrack (1, 0);
    // Row 1 is the MIDI track added above; the new part is expected there and not on the first
    // track.
    auto menu = contextmenus::emptySpotMenu (main->project, 1, 5.0, false, main->contextMenuActions());
    ASSERT_TRUE (choose (menu, cz ("Přidat MIDI část sem")));
    ASSERT_EQ (main->project.tracks[1].clips.size(), 1u);
    EXPECT_DOUBLE_EQ (main->project.tracks[1].clips[0].start, 4.0); // from the start of the bar
    ASSERT_TRUE (choose (menu, cz ("Přesunout kurzor sem")));
    EXPECT_DOUBLE_EQ (main->engine.position.load(), 5.0);

    // Snap modes are neither undone nor a change of the song.
    main->unsavedChanges = false;
    const auto steps = main->undoHistory.undoCount();
    ASSERT_TRUE (choose (contextmenus::rulerMenu (main->project, 0.0, 1, main->contextMenuActions()), "Vypnuto"));
    EXPECT_EQ (main->timeline.view.snap, 0);
    EXPECT_FALSE (main->unsavedChanges);
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
}

// The scale is 0.94 * width / song length, held above a lower limit. The width is set to 1000 by
// hand, so the expected scales are round numbers.
TEST (ContextMenuActions, ZoomToFitShowsTheWholeSongWithinItsBounds)
{
    auto main = makeMainComponent();
    main->resized();
    main->timelineRect.setWidth (1000.0f);
    // Scrolled away on purpose: fitting must also bring the view back to the start.
    main->timeline.view.viewStart = 30.0;
    main->zoomToFit();
    // The song has no clips yet and is shown as if it lasted 8 seconds: 0.94 * 1000 / 8 = 117.5.
    EXPECT_DOUBLE_EQ (main->timeline.view.pixelsPerSecond, 117.5);
    EXPECT_DOUBLE_EQ (main->timeline.view.viewStart, 0.0);

    main->project.tracks[0].clips.push_back (silentClip (main->project, 0.0, 7200.0));
    main->zoomToFit();
    // Two hours would need 940 / 7200, about 0.13 pixels per second, so the lower limit of 4
    // applies and the song does not fit.
    EXPECT_DOUBLE_EQ (main->timeline.view.pixelsPerSecond, 4.0);
    main->project.tracks[0].clips[0].length = 100.0;
    main->zoomToFit();
    // 940 / 100 = 9.4 lies above the limit and is used as it is.
    EXPECT_DOUBLE_EQ (main->timeline.view.pixelsPerSecond, 9.4);
}

//==============================================================================
// Dropped files

namespace
{
// A laid-out main component and an empty folder for the files of one test. The tests aim with
// onRow and let go with drop, or call filesDropped themselves when they need to act while the
// files are loading.
struct DropFixture
{
    std::unique_ptr<MainComponent> main = makeMainComponent();
    juce::File folder = freshFolder ("drop");

    // Rows and times have no positions on screen until the layout has run, and onRow reads them.
    DropFixture() { main->resized(); }

    // A point on the track's row at the time, in the main component.
    juce::Point<int> onRow (int track, double time) const
    {
        // The x is rounded to a whole pixel, so the drop time can differ slightly from the one
        // asked for. Tests that compare start times convert the pixel back with xToTime. The 20
        // pixels keep the point inside the row.
        return { (int) std::lround (main->timeline.timeToX (time)), (int) (main->timeline.trackTop (track) + 20.0f) };
    }

    // Plays a whole drag in the order a window sees it, then waits until loading has ended. A
    // failed ASSERT in here leaves this function but not the calling test.
    void drop (const juce::Array<juce::File>& files, juce::Point<int> at)
    {
        juce::StringArray paths;
        for (const auto& f : files)
            paths.add (f.getFullPathName());
        ASSERT_TRUE (main->isInterestedInFileDrag (paths));
        main->fileDragEnter (paths, at.x, at.y);
        main->filesDropped (paths, at.x, at.y);
        // Waits for the progress card alone. A message about failed files may be open afterwards,
        // and the tests look at it or close it.
        ASSERT_TRUE (waitFor ([this] { return loading() == nullptr; }));
    }

    // Null both when nothing is open and when another overlay is, such as a message.
    JobOverlay* loading() const { return dynamic_cast<JobOverlay*> (main->getOverlay()); }
};
} // namespace

// The files decode on a worker behind the progress card: the drop returns at once, "Zrušit"
// inserts nothing, and each file still finds its track when the one above went meanwhile.
TEST (FileDropOnView, FilesLoadOnAWorkerAndLandOnTheirTrackFoundAgain)
{
    DropFixture f;
    auto& main = *f.main;
    main.addTrack (0, 0);
    main.addTrack (0, 0);
    const auto a = f.folder.getChildFile ("a.wav");
    writeToneWav (a, 1.0);
    const juce::StringArray paths { a.getFullPathName() };
    const auto onSecond = f.onRow (1, 1.0);

    // Called directly because drop would wait for the loading to end, and the card has to be
    // caught while it is up.
    main.filesDropped (paths, onSecond.x, onSecond.y);
    ASSERT_NE (f.loading(), nullptr);
    // Cancelling asks the worker to stop, so the test waits for the card to go before it looks at
    // the tracks.
    f.loading()->requestCancel();
    ASSERT_TRUE (waitFor ([&] { return f.loading() == nullptr; }));
    for (const auto& track : main.project.tracks)
        EXPECT_TRUE (track.clips.empty());
    EXPECT_EQ (main.getOverlay(), nullptr);

    // The target's uid, to recognise it after its row has changed.
    const int second = main.project.tracks[1].uid;
    main.filesDropped (paths, onSecond.x, onSecond.y);
    ASSERT_NE (f.loading(), nullptr);
    EXPECT_TRUE (main.project.tracks[1].clips.empty()); // nothing decoded on the message thread
    // Moves the target from row 1 to row 0 during loading. The clip must follow the uid; by row it
    // would end up on the track that is now second.
    main.deleteTrack (0);
    ASSERT_TRUE (waitFor ([&] { return f.loading() == nullptr; }));
    ASSERT_EQ (main.project.tracks.size(), 2u);
    EXPECT_EQ (main.project.tracks[0].uid, second);
    EXPECT_EQ (main.project.tracks[0].clips.size(), 1u);
    EXPECT_TRUE (main.project.tracks[1].clips.empty());
}

// The readable files take rows 0, 1 and 2 in turn. Row 1 is MIDI, so its file goes to a new track,
// row 3, and the third file still gets row 2.
TEST (FileDropOnView, ThreeFilesOnTheFirstRowOfAudioMidiAudio)
{
    DropFixture f;
    auto& main = *f.main;
    main.addTrack (1, 0);
    main.addTrack (0, 0);
    // The three names check the clip name: just the last extension is cut off, a name that is
    // nothing but ".wav" stays whole, and an upper-case extension counts as audio.
    const auto a = writeToneWav (f.folder.getChildFile ("a.b.wav"), 1.0);
    const auto b = writeToneWav (f.folder.getChildFile (".wav"), 1.0);
    const auto c = writeToneWav (f.folder.getChildFile ("C.WAV"), 1.0);
    // A folder with an audio extension. Like the text file and the missing file in the drop, it is
    // skipped and uses up no row, or the third file would miss row 2.
    f.folder.getChildFile ("x.wav").createDirectory();
    f.folder.getChildFile ("text.txt").replaceWithText ("x");

    const auto at = f.onRow (0, 3.0);
    // The time of the pixel and not the 3.0 asked for, since the point was rounded.
    const double time = main.timeline.xToTime ((float) at.x);
    f.drop ({ a, f.folder.getChildFile ("x.wav"), f.folder.getChildFile ("text.txt"), f.folder.getChildFile ("gone.wav"), b, c }, at);

    auto& tracks = main.project.tracks;
    ASSERT_EQ (tracks.size(), 4u);
    ASSERT_EQ (tracks[0].clips.size(), 1u);
    ASSERT_EQ (tracks[3].clips.size(), 1u);
    ASSERT_EQ (tracks[2].clips.size(), 1u);
    EXPECT_TRUE (tracks[1].clips.empty());
    EXPECT_EQ (tracks[0].clips[0].name, "a.b");
    EXPECT_EQ (tracks[3].clips[0].name, ".wav");
    EXPECT_EQ (tracks[2].clips[0].name, "C");
    for (const int t : { 0, 2, 3 })
        EXPECT_DOUBLE_EQ (tracks[(size_t) t].clips[0].start, time); // unsnapped
    EXPECT_EQ (tracks[3].kind, 0);
    // -2 means that no row is hinted, so the drop has cleared the hint left by the drag.
    EXPECT_EQ (main.dropRow, -2);
    EXPECT_EQ (main.getOverlay(), nullptr); // skipped files say nothing
}

TEST (FileDropOnView, BelowTheTracksEachFileGetsANewTrackAndTheHeaderColumnTakesThePlayhead)
{
    DropFixture f;
    auto& main = *f.main;
    const auto a = writeToneWav (f.folder.getChildFile ("a.wav"), 1.0);
    const auto b = writeToneWav (f.folder.getChildFile ("b.wav"), 1.0);
    // 30 pixels under the bottom of the single row, which is 76 high.
    const int below = (int) (main.timeline.trackTop (0) + 76.0f + 30.0f);
    f.drop ({ a, b }, { (int) main.timelineRect.getX() + 40, below });
    ASSERT_EQ (main.project.tracks.size(), 3u);
    EXPECT_EQ (main.project.tracks[1].clips[0].name, "a");
    EXPECT_EQ (main.project.tracks[2].clips[0].name, "b");

    // The header column has no time axis, so a file let go there starts at the playhead, on the
    // row under the pointer.
    main.engine.setPosition (7.5);
    f.drop ({ a }, { (int) main.headerListRect.getX() + 50, (int) main.timeline.trackTop (0) + 20 });
    ASSERT_EQ (main.project.tracks[0].clips.size(), 1u);
    EXPECT_DOUBLE_EQ (main.project.tracks[0].clips[0].start, 7.5);
}

// The ruler belongs to no row. The selected track takes the file, and without a selection each
// file gets its own new track.
TEST (FileDropOnView, TheRulerDropsOnTheSelectedTrackOrElseOnNewTracks)
{
    DropFixture f;
    auto& main = *f.main;
    main.addTrack (0, 0);
    const auto a = writeToneWav (f.folder.getChildFile ("a.wav"), 1.0);
    const juce::Point<int> ruler ((int) main.timelineRect.getX() + 100, (int) main.timelineRect.getY() + 10);

    main.timeline.view.selectedTrack = 1;
    f.drop ({ a }, ruler);
    EXPECT_EQ (main.project.tracks[1].clips.size(), 1u);

    main.timeline.view.selectedTrack = -1;
    // The same file twice makes two clips on two tracks, so the count goes from 2 to 4.
    f.drop ({ a, a }, ruler);
    ASSERT_EQ (main.project.tracks.size(), 4u);
    EXPECT_EQ (main.project.tracks[2].clips.size(), 1u);
    EXPECT_EQ (main.project.tracks[3].clips.size(), 1u);
    EXPECT_TRUE (main.project.tracks[0].clips.empty());
}

// A dropped name that is no UTF-8 (as a file manager hands a Latin-2 name over) is never read
// through the framework's files: it is named in the message with its bad byte marked, and the
// other files land.
TEST (FileDropOnView, ANameThatIsNoUtf8IsToldAndTheOthersLand)
{
    DropFixture f;
    auto& main = *f.main;
    const auto good = writeToneWav (f.folder.getChildFile ("dobry.wav"), 1.0);
    // The byte E1 followed by "v" is not valid UTF-8, so this path is kept as a plain byte string.
    const auto latin2 = f.folder.getFullPathName().toStdString() + "/Nahr\xe1vka.wav";
    // The tone is written under an ordinary name and then moved with the C function, which passes
    // the bytes of the name on unchanged.
    ASSERT_EQ (::rename (writeToneWav (f.folder.getChildFile ("tmp.wav"), 1.0).getFullPathName().toRawUTF8(), latin2.c_str()), 0);
    // The bytes as the drop hands them over, unchanged.
    const juce::StringArray paths { juce::String (juce::CharPointer_UTF8 (latin2.data()), juce::CharPointer_UTF8 (latin2.data() + latin2.size())),
                                    good.getFullPathName() };

    const auto at = f.onRow (0, 1.0);
    // The list still counts as a drag of audio files with the broken name in it.
    EXPECT_TRUE (main.isInterestedInFileDrag (paths));
    // Called directly because the fixture's drop goes through juce::File, which the broken name
    // must not.
    main.filesDropped (paths, at.x, at.y);
    ASSERT_TRUE (waitFor ([&] { return f.loading() == nullptr; }));
    ASSERT_EQ (main.project.tracks[0].clips.size(), 1u);
    EXPECT_EQ (main.project.tracks[0].clips[0].name, "dobry");

    auto* message = messageOf (main);
    ASSERT_NE (message, nullptr);
    // Title, text and detail are joined so that the test does not depend on which of them names
    // the file.
    const auto told = message->getTitle() + "\n" + message->getText() + "\n" + message->getDetail();
    // The three bytes EF BF BD are U+FFFD, the replacement character, standing where E1 was.
    EXPECT_TRUE (told.contains (juce::String::fromUTF8 ("Nahr\xef\xbf\xbdvka.wav"))) << told;
    EXPECT_TRUE (told.contains ("UTF-8")) << told;
}

// A file that cannot be read leaves nothing behind, not even the new track it would have had; the
// others land where they aimed, and the whole drop is one undo step.
TEST (FileDropOnView, FailedFilesLeaveNoTrackAreNamedInOneMessageAndTheOthersLandInOneUndoStep)
{
    DropFixture f;
    auto& main = *f.main;
    main.addTrack (1, 0); // a MIDI row: the files after it get new tracks
    const auto good = writeToneWav (f.folder.getChildFile ("dobry.wav"), 1.0);
    const auto good2 = writeToneWav (f.folder.getChildFile ("dobry 2.wav"), 1.0);
    const auto bad1 = f.folder.getChildFile (cz ("rozbitý 1.wav"));
    const auto bad2 = f.folder.getChildFile ("rozbity 2.mp3");
    // Both bad files have audio extensions and exist, so they pass the filter of the drag and fail
    // only when they are decoded.
    bad1.replaceWithText ("not audio");
    bad2.replaceWithText ("not audio either");
    // A copy, to compare the uids with after the undo.
    const auto before = main.project.tracks;
    const auto steps = main.undoHistory.undoCount();

    // Row 0 (audio), row 1 (MIDI: a new track), then rows past the last: new tracks.
    f.drop ({ bad1, good, bad2, good2 }, f.onRow (0, 1.0));
    auto& tracks = main.project.tracks;
    ASSERT_EQ (tracks.size(), 4u) << "a new track for each file that landed, none for those that failed";
    EXPECT_TRUE (tracks[0].clips.empty());
    EXPECT_TRUE (tracks[1].clips.empty());
    // The good files aimed at the MIDI row and at the row past the end. They take rows 2 and 3
    // without a gap, though the failed file between them had no row of its own either.
    ASSERT_EQ (tracks[2].clips.size(), 1u);
    ASSERT_EQ (tracks[3].clips.size(), 1u);
    EXPECT_EQ (tracks[2].clips[0].name, "dobry");
    EXPECT_EQ (tracks[3].clips[0].name, "dobry 2");
    // The two tracks and their clips came in as one edit.
    EXPECT_EQ (main.undoHistory.undoCount(), steps + 1);

    auto* message = messageOf (main);
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->getText().contains (cz ("rozbitý 1.wav"))) << message->getText();
    EXPECT_TRUE (message->getText().contains ("rozbity 2.mp3")) << message->getText();
    EXPECT_FALSE (message->getText().contains ("dobry.wav"));
    // An open dialog refuses drags, so the message has to go before the next drop.
    main.closeOverlay();

    // A single undo has to remove both new tracks and leave the old ones with the same uids.
    main.undo();
    ASSERT_EQ (tracks.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (tracks[i].uid, before[i].uid);
        EXPECT_TRUE (tracks[i].clips.empty());
    }
    main.redo();
    ASSERT_EQ (tracks.size(), 4u);
    EXPECT_EQ (tracks[3].clips.size(), 1u);

    // Nothing readable: nothing changes, no undo step.
    const auto count = tracks.size();
    const auto stepsNow = main.undoHistory.undoCount();
    // Taken from the last of the four rows, so that both bad files would need new tracks.
    const int below = (int) (main.timeline.trackTop ((int) count - 1) + 76.0f + 30.0f);
    f.drop ({ bad1, bad2 }, { (int) main.timelineRect.getX() + 40, below });
    EXPECT_EQ (tracks.size(), count);
    EXPECT_EQ (main.undoHistory.undoCount(), stepsNow);
    ASSERT_NE (messageOf (main), nullptr);
    main.closeOverlay();

    // One failure keeps the single message of the import.
    f.drop ({ bad2 }, f.onRow (0, 1.0));
    ASSERT_NE (messageOf (main), nullptr);
    // With a single failure the text is the full path and nothing else.
    EXPECT_EQ (messageOf (main)->getText(), bad2.getFullPathName());
}

// The hint is read from dropRow: a row index, one past the last row for a new track, -1 over the
// ruler and -2 for no place at all.
TEST (FileDropOnView, TheHintFollowsTheRowAndNoDragIsTakenUnderADialog)
{
    DropFixture f;
    auto& main = *f.main;
    // The WAV is never written. A drag is accepted by name, and one audio name among others is
    // enough.
    const juce::StringArray paths { f.folder.getChildFile ("a.wav").getFullPathName(), "/x/notes.txt" };
    EXPECT_TRUE (main.isInterestedInFileDrag (paths));
    EXPECT_FALSE (main.isInterestedInFileDrag ({ "/x/notes.txt", "/x/song.mid" }));

    const auto row0 = f.onRow (0, 2.0);
    main.fileDragEnter (paths, row0.x, row0.y);
    EXPECT_EQ (main.dropRow, 0);
    // 10 pixels below the only row, whose height is 76.
    main.fileDragMove (paths, row0.x, (int) main.timeline.trackTop (0) + 76 + 10);
    EXPECT_EQ (main.dropRow, 1); // below the last track: a new one
    main.fileDragMove (paths, row0.x, (int) main.timelineRect.getY() + 5);
    EXPECT_EQ (main.dropRow, -1);
    main.fileDragMove (paths, (int) main.getWidth() - 2, (int) main.getHeight() - 2);
    EXPECT_EQ (main.dropRow, -2);
    // Goes back to a row first, so that leaving has a hint to clear.
    main.fileDragMove (paths, row0.x, row0.y);
    main.fileDragExit (paths);
    EXPECT_EQ (main.dropRow, -2);

    main.showMessage (cz ("Zpráva"), "text", {});
    EXPECT_FALSE (main.isInterestedInFileDrag (paths));
}

// Several files on MIDI rows and mixed rows: every file becomes one clip of its own, on an audio
// row that was there before the drop or on a new track, and every clip already there stays whole.
TEST (FileDropOnView, SeveralFilesNeverCutAnotherRowOrEachOther)
{
    struct Case
    {
        const char* what;
        std::vector<int> kinds; // the tracks before the drop: 0 audio, 1 MIDI
        int row, files;
        std::vector<int> landing; // the row of each file afterwards
    };
    // In the first case the files aim at rows 0 to 3. File 1 meets MIDI and makes track 3, and
    // file 3 runs past the end and makes track 4 instead of joining file 1 on track 3.
    const Case cases[] = {
        { "4 on the first of audio, MIDI, audio", { 0, 1, 0 }, 0, 4, { 0, 3, 2, 4 } },
        { "2 on a MIDI row at the bottom", { 0, 1 }, 1, 2, { 2, 3 } },
        { "2 on a MIDI row between audio", { 0, 1, 0 }, 1, 2, { 3, 2 } },
        { "5 on mixed rows", { 1, 0, 1, 0, 0 }, 0, 5, { 5, 1, 6, 3, 4 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DropFixture f;
        auto& main = *f.main;
        auto& tracks = main.project.tracks;
        // The default track goes, so that the rows are exactly those listed in the case.
        tracks.clear();
        std::vector<brenvo::Clip> before;
        for (const int kind : c.kinds)
        {
            const int n = (int) tracks.size() + 1;
            auto track = kind == 1 ? main.project.createMidiTrack (n, 0) : main.project.createTrack (n);
            // Long clips under the drop time, to be cut by any file that lands on the wrong row.
            auto clip = silentClip (main.project, 0.0, 20.0);
            clip.midi = kind == 1;
            if (clip.midi)
                clip.notes.push_back ({ ++main.project.nextId, 0.5, 1.0, 60, 100 });
            track.clips.push_back (clip);
            // Kept as a copy to compare with after the drop; its length is shortened together with
            // the track's below.
            before.push_back (clip);
            tracks.push_back (std::move (track));
        }
        // The drop time is past the clips on the rows the files aim at, so those stay whole too.
        for (const int row : c.landing)
            if (row < (int) c.kinds.size())
                tracks[(size_t) row].clips[0].length = before[(size_t) row].length = 2.0;

        juce::Array<juce::File> files;
        for (int j = 0; j < c.files; ++j)
            files.add (writeToneWav (f.folder.getChildFile ("f" + juce::String (j) + ".wav"), 1.0));
        f.drop (files, f.onRow (c.row, 5.0));

        // The old tracks plus one for each landing beyond them: 3 + 2 = 5 in the first case.
        ASSERT_EQ (tracks.size(), c.kinds.size() + (size_t) std::count_if (c.landing.begin(), c.landing.end(),
                                                                             [&] (int r) { return r >= (int) c.kinds.size(); }));
        for (size_t t = 0; t < tracks.size(); ++t)
        {
            // How many files should be on this track. An old track has its own clip on top of
            // that, a new one does not.
            const int dropped = (int) std::count (c.landing.begin(), c.landing.end(), (int) t);
            const bool existed = t < c.kinds.size();
            ASSERT_EQ (tracks[t].clips.size(), (size_t) dropped + (existed ? 1u : 0u)) << "track " << t;
            if (existed)
            {
                // The clip from before the drop is still the first one. The same id, start and
                // length show that it was neither cut, moved nor replaced.
                const auto& clip = tracks[t].clips[0];
                EXPECT_EQ (clip.id, before[t].id) << "track " << t;
                EXPECT_EQ (clip.start, before[t].start) << "track " << t;
                EXPECT_EQ (clip.length, before[t].length) << "track " << t;
                EXPECT_EQ (clip.notes.size(), before[t].notes.size()) << "track " << t;
            }
            if (! existed)
                EXPECT_EQ (tracks[t].kind, 0);
        }
        for (int j = 0; j < c.files; ++j)
        {
            const auto& row = tracks[(size_t) c.landing[(size_t) j]];
            // The dropped clip is the last on its row, after the old one if there was one.
            const auto& clip = row.clips.back();
            EXPECT_EQ (clip.name, "f" + juce::String (j)) << "file " << j;
            EXPECT_NEAR (clip.length, 1.0, 1e-6);
            // All files of a drop start at the same time, that of the dropped pixel.
            EXPECT_NEAR (clip.start, main.timeline.xToTime ((float) f.onRow (0, 5.0).x), 1e-9);
        }
        EXPECT_EQ (main.getOverlay(), nullptr);
    }
}

// The hint lights the row the first file lands on: over the ruler the selected track, over a MIDI
// row the new track below the last.
TEST (FileDropOnView, TheHintLightsWhereTheFileWillLand)
{
    DropFixture f;
    auto& main = *f.main;
    main.addTrack (0, 0);
    main.addTrack (1, 0);
    main.timeline.view.scrollY = 0.0f;
    const juce::StringArray paths { f.folder.getChildFile ("a.wav").getFullPathName() };
    const float x = main.timelineRect.getRight() - 60.0f;
    // 38 is half of the row height of 76.
    const auto rowCentre = [&] (int row) { return juce::Point<int> ((int) x, (int) (main.timeline.trackTop (row) + 38.0f)); };
    struct Case { const char* what; juce::Point<int> at; int selected; int litRow; };
    const juce::Point<int> ruler ((int) x, (int) main.timelineRect.getY() + 10);
    // The selection matters over the ruler alone: in the last case track 2 is selected, yet the
    // row under the pointer lights up.
    const Case cases[] = {
        { "ruler, second track selected", ruler, 1, 1 },
        { "ruler, nothing selected", ruler, -1, 3 },
        { "on the MIDI row", rowCentre (2), 0, 3 },
        { "on the first row", rowCentre (0), 2, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set before both pictures, so the look of the selected track is the same in each and
        // drops out of the comparison.
        main.timeline.view.selectedTrack = c.selected;
        // Clears the hint of the round before; otherwise it would be in the plain picture too.
        main.fileDragExit (paths);
        const auto plain = snapshot (main);
        main.fileDragEnter (paths, c.at.x, c.at.y);
        const auto hinted = snapshot (main);
        for (int row = 0; row <= 3; ++row) // the tracks and the new-track band below them
        {
            // The new-track band is sampled 23 pixels below its top and not at the centre of a
            // full row.
            const auto p = row < 3 ? rowCentre (row) : juce::Point<int> ((int) x, (int) (main.timeline.trackTop (3) + 23.0f));
            // Works both ways: the expected row must change, and the other three must stay as they
            // were.
            EXPECT_EQ (plain.getPixelAt (p.x, p.y) != hinted.getPixelAt (p.x, p.y), row == c.litRow) << "row " << row;
        }
    }
    main.fileDragExit (paths);
}
