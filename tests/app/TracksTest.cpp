// Adding, deleting, moving and arming tracks, inputs, instruments, import, the tabs and the mixer.
#include "CommandsTestKit.h"

#include "engine/synth/Instrument.h"
#include "support/Tools.h"

#include <cstring>

using namespace brenvo::test;

namespace
{
// The track names in project order. With one-letter names, joining them gives the whole order as
// one short string, such as "BCAD".
juce::StringArray names (const MainComponent& main)
{
    juce::StringArray result;
    for (auto& t : main.project.tracks)
        result.add (t.name);
    return result;
}
} // namespace

// The new project starts with one track, so two audio and six MIDI additions make nine: the third
// is "Stopa 3", the last has index 8, and the eight additions are eight undo steps.
TEST (Tracks, AddingNumbersTheTrackSelectsItAndScrollsToTheBottom)
{
    auto main = makeMainComponent();
    main->resized();
    main->addTrack (0, 0);
    main->addTrack (0, 0);
    for (int i = 0; i < 6; ++i)
        main->addTrack (1, brenvo::Instrument::bass);
    EXPECT_EQ (main->project.tracks[2].name, "Stopa 3");
    EXPECT_EQ (main->project.tracks[3].kind, 1);
    EXPECT_EQ (main->timeline.view.selectedTrack, 8);
    EXPECT_EQ (main->undoHistory.undoCount(), 8u);
    EXPECT_TRUE (main->unsavedChanges);
    float total = 0.0f;
    // Heights are summed from the tracks themselves. The expected scroll is that total less the
    // timeline's height after 62 is taken off it, which puts the end of the last track at the
    // bottom edge.
    for (auto& t : main->project.tracks)
        total += t.height;
    EXPECT_FLOAT_EQ (main->timeline.view.scrollY, total - (main->timelineRect.getHeight() - 62.0f));

    // Choice 14 adds a drum track and choice 1 an audio track, while 0 adds nothing, so nine
    // tracks become eleven.
    main->addTrackChoice (14);
    EXPECT_EQ (main->project.tracks.back().instrument->getType(), brenvo::Instrument::drums);
    main->addTrackChoice (1);
    EXPECT_EQ (main->project.tracks.back().kind, 0);
    main->addTrackChoice (0);
    EXPECT_EQ (main->project.tracks.size(), 11u);
}

TEST (Tracks, DeletingTheLastSelectedTrackSelectsTheNewLast)
{
    auto main = makeMainComponent();
    for (int i = 0; i < 4; ++i)
        main->addTrack (0, 0);
    // Five tracks exist, so index 4 is the last. Once it is deleted the selection must drop to 3,
    // or it would point past the end, and the selected clip is cleared because its track is gone.
    main->timeline.view.selectedTrack = 4;
    main->timeline.view.selectedClip = { 4, 7 };
    main->deleteTrack (4);
    EXPECT_EQ (main->project.tracks.size(), 4u);
    EXPECT_EQ (main->timeline.view.selectedTrack, 3);
    EXPECT_TRUE (main->timeline.view.selectedClip.isNone());

    // An index outside the list brings up a message and leaves the tracks as they were.
    main->deleteTrack (9); // no such track
    EXPECT_NE (messageOf (*main), nullptr);
    EXPECT_EQ (main->project.tracks.size(), 4u);
}

// Selections are stored as track indices, so a move has to rewrite them to keep pointing at the
// same track. The test checks this for the moved track, for one that shifts to fill the gap, and
// for one outside the moved range.
TEST (Tracks, MovingATrackRemapsEveryStoredIndex)
{
    auto main = makeMainComponent();
    for (int i = 0; i < 3; ++i)
        main->addTrack (0, 0);
    auto& t = main->project.tracks;
    t[0].name = "A"; t[1].name = "B"; t[2].name = "C"; t[3].name = "D";

    struct Case { int selected; int expected; };
    // The target index counts after the track has been taken out: A leaves ABCD, giving BCD, and
    // goes in at 2, giving BCAD. Selected A therefore goes from 0 to 2, B from 1 to 0, and D stays
    // at 3.
    for (auto c : { Case { 0, 2 }, Case { 1, 0 }, Case { 3, 3 } })
    {
        main->timeline.view.selectedTrack = c.selected;
        main->moveTrack (0, 2, true);
        EXPECT_EQ (names (*main).joinIntoString (""), "BCAD");
        EXPECT_EQ (main->timeline.view.selectedTrack, c.expected) << c.selected;
        main->moveTrack (2, 0, false); // back: A B C D, the selection follows again
        EXPECT_EQ (names (*main).joinIntoString (""), "ABCD");
        EXPECT_EQ (main->timeline.view.selectedTrack, c.selected);
    }
    // A selected clip carries its own track index, which has to follow as well: D moves from 3 to
    // 0 and takes the clip's index with it.
    main->timeline.view.selectedClip = { 3, 5 };
    main->moveTrack (3, 0, true);
    EXPECT_EQ (names (*main).joinIntoString (""), "DABC");
    EXPECT_EQ (main->timeline.view.selectedClip.track, 0);

    // A move onto the track's own place, or to index 7 when there are four tracks, must not leave
    // an undo step that would undo nothing.
    const auto steps = main->undoHistory.undoCount();
    main->moveTrack (1, 1, true);
    main->moveTrack (0, 7, true);
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
}

TEST (Tracks, MuteSoloAndArm)
{
    auto main = makeMainComponent();
    main->addTrack (1, 0);
    // Adding the track marked the song as changed. The flag is cleared here so that the check
    // below shows arming does not set it.
    main->unsavedChanges = false;

    main->armTrack (1); // MIDI tracks are not armed
    EXPECT_FALSE (main->project.tracks[1].armed);
    main->armTrack (0);
    EXPECT_TRUE (main->project.tracks[0].armed);
    EXPECT_FALSE (main->unsavedChanges);
    const auto steps = main->undoHistory.undoCount();
    // The mixer's arm button toggles the same flag that armTrack set, and like a passing state
    // rather than an edit it adds no undo step.
    main->mixArmTrack (0);
    EXPECT_FALSE (main->project.tracks[0].armed);
    EXPECT_EQ (main->undoHistory.undoCount(), steps);

    // While the engine records, arming is refused. The flag is set by hand here, with no real
    // recording running, and put back before the mixer checks.
    main->engine.recording.store (true);
    main->armTrack (0);
    EXPECT_FALSE (main->project.tracks[0].armed);
    main->engine.recording.store (false);

    // Flag 0 is mute and flag 1 is solo. Unlike arming, both are edits to the song: two toggles
    // make two undo steps and mark it as changed.
    main->mixToggleFlag (0, 0);
    main->mixToggleFlag (1, 1);
    EXPECT_TRUE (main->project.tracks[0].mute);
    EXPECT_TRUE (main->project.tracks[1].solo);
    EXPECT_TRUE (main->unsavedChanges);
    EXPECT_EQ (main->undoHistory.undoCount(), steps + 2);
}

// The menu result encodes the choice: 100 + n is channel n in mono and 200 + n is stereo from
// channel n, so 202 gives input 2 in stereo. Result 1 gives input -1 in mono.
TEST (Tracks, InputChoicesSetChannelAndStereo)
{
    auto main = makeMainComponent();
    auto& track = main->project.tracks[0];
    struct Case { int result; int input; bool stereo; };
    for (auto c : { Case { 202, 2, true }, Case { 101, 1, false }, Case { 1, -1, false }, Case { 200, 0, true } })
    {
        main->applyInputChoice (0, c.result);
        EXPECT_EQ (track.input, c.input) << c.result;
        EXPECT_EQ (track.inputStereo, c.stereo) << c.result;
    }
    // Results 2 and 0, and a track index that does not exist, must change nothing. The input is
    // still 0 from the last case above, 200.
    const auto steps = main->undoHistory.undoCount();
    main->applyInputChoice (0, 2); // the "no input" line
    main->applyInputChoice (0, 0);
    main->applyInputChoice (5, 101);
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
    EXPECT_EQ (track.input, 0);
}

TEST (Tracks, ChangingTheInstrumentKeepsBothKnobs)
{
    auto main = makeMainComponent();
    main->addTrack (1, brenvo::Instrument::synth);
    // This copies the pointer instead of referring to the track's field, so it still names the
    // first instrument after the change. A reference would follow the field, and the comparison
    // below would compare the new instrument with itself.
    auto old = main->project.tracks[1].instrument;
    // The two values differ, so knobs carried over in swapped places would fail the checks.
    old->tone.store (0.2f);
    old->release.store (0.9f);
    main->setTrackInstrument (1, brenvo::Instrument::bass);
    auto& now = main->project.tracks[1].instrument;
    EXPECT_NE (now, old);
    EXPECT_EQ (now->getType(), brenvo::Instrument::bass);
    EXPECT_FLOAT_EQ (now->tone.load(), 0.2f);
    EXPECT_FLOAT_EQ (now->release.load(), 0.9f);

    main->setTrackInstrument (0, brenvo::Instrument::bass); // audio track: nothing
    EXPECT_EQ (main->project.tracks[0].instrument, nullptr);
}

TEST (Tracks, BottomTabsMixerAndClipSelection)
{
    auto main = makeMainComponent();
    // Out-of-range tab numbers are clamped to 0 to 3: 7 opens the last tab and -1 the first.
    main->setBottomTab (7);
    EXPECT_EQ (main->bottomTab, 3);
    EXPECT_TRUE (main->patternPanel.isVisible());
    EXPECT_FALSE (main->chainPanel.isVisible());
    main->setBottomTab (-1);
    EXPECT_EQ (main->bottomTab, 0);
    EXPECT_TRUE (main->chainPanel.isVisible());

    main->setMixerView (true);
    EXPECT_TRUE (main->mixerView.isVisible());
    EXPECT_FALSE (main->chainPanel.isVisible());
    EXPECT_FALSE (main->tabStrip.isVisible());
    EXPECT_FALSE (main->masterPanel.isVisible());
    // Leaving the mixer brings back the panel of the tab that was open before, here tab 0, along
    // with the tab strip and the master panel.
    main->setMixerView (false);
    EXPECT_TRUE (main->chainPanel.isVisible());
    EXPECT_TRUE (main->tabStrip.isVisible());
    EXPECT_TRUE (main->masterPanel.isVisible());

    auto& p = main->project;
    p.tracks[0].clips.push_back (silentClip (p, 0.0, 1.0));
    main->addTrack (1, brenvo::Instrument::drums);
    auto midi = silentClip (p, 0.0, 2.0);
    midi.midi = true;
    // The vector stores a copy with the same id, so midi.id still finds the clip in the project.
    p.tracks[1].clips.push_back (midi);

    // Adding the drum track selected it. Going back to track 0 makes sure that selectClip itself
    // moves the selection to track 1 later.
    main->timeline.view.selectedTrack = 0;
    main->selectClip ({ 0, p.tracks[0].clips[0].id }); // audio: nothing
    EXPECT_TRUE (main->timeline.view.selectedClip.isNone());
    EXPECT_EQ (main->bottomTab, 0);
    main->selectClip ({ 1, midi.id });
    EXPECT_EQ (main->timeline.view.selectedTrack, 1);
    EXPECT_EQ (main->bottomTab, 2); // the drum kit opens the step sequencer
}

//==============================================================================
// Inserting audio

TEST (ImportAudio, ClipNamesDropTheExtension)
{
    // Just the last dot starts the extension, a leading dot belongs to the name, and a backslash
    // separates folders as a slash does.
    const std::pair<const char*, const char*> cases[] = {
        { "/home/a/Zpěv.take.wav", "Zpěv.take" },
        { "C:\\Nahrávky\\kytara.flac", "kytara" },
        { "/x/.skryty", ".skryty" },
        { "bez-pripony", "bez-pripony" },
    };
    for (auto& [path, name] : cases)
        EXPECT_EQ (MainComponent::clipNameForPath (cz (path)), cz (name)) << path;
}

TEST (ImportAudio, LandsOnAnAudioTrackAndClampsTheOffset)
{
    auto main = makeMainComponent();
    const auto wav = writeToneWav (freshFolder ("import").getChildFile ("tone.wav"), 2.0);
    main->addTrack (1, 0);

    // Onto the MIDI track: the first audio track takes it.
    ASSERT_TRUE (main->insertAudioFile (wav, "tone", 1.0, 5.0, 1));
    // This reference points into track 0 and is good until that track is deleted near the end of
    // the test.
    auto& clips = main->project.tracks[0].clips;
    ASSERT_EQ (clips.size(), 1u);
    // The file lasts 2 s, so the requested offset of 5 s is cut to 1 s, which leaves a clip 1 s
    // long.
    EXPECT_DOUBLE_EQ (clips[0].offset, 1.0); // at most half of the file
    EXPECT_NEAR (clips[0].length, 1.0, 1e-9);
    EXPECT_EQ (main->timeline.view.selectedTrack, 0);
    EXPECT_EQ (main->timeline.view.selectedClip.clip, clips[0].id);

    // A negative time and offset become 0; what lay under the new clip goes.
    ASSERT_TRUE (main->insertAudioFile (wav, "again", -3.0, -1.0, 0));
    // The first clip lay from 1 s to 2 s and the new one covers 0 s to 2 s, so the old one is
    // removed entirely.
    ASSERT_EQ (clips.size(), 1u);
    EXPECT_EQ (clips[0].name, "again");
    EXPECT_DOUBLE_EQ (clips[0].start, 0.0);
    EXPECT_NEAR (clips[0].length, 2.0, 1e-9);

    const auto steps = main->undoHistory.undoCount();
    EXPECT_FALSE (main->insertAudioFile (wav.getSiblingFile ("missing.wav"), "x", 0.0, 0.0, 0));
    EXPECT_NE (messageOf (*main), nullptr);
    // The message is closed so that the check after the next failure cannot pass on this one.
    main->closeOverlay();

    main->deleteTrack (0); // only the MIDI track is left
    EXPECT_FALSE (main->insertAudioFile (wav, "x", 0.0, 0.0, 0));
    EXPECT_NE (messageOf (*main), nullptr);
    // The one added step is the track's deletion. Neither failed import left a step behind.
    EXPECT_EQ (main->undoHistory.undoCount(), steps + 1);
}

// A WAV cut off after 0.16 of its 4 s becomes a clip of what survived, and the user is told
// the file is damaged, after the clip is in place.
TEST (ImportAudio, CutOffWavPlacesThePartAndSaysSo)
{
    const auto folder = freshFolder ("cut");
    const auto whole = writeToneWav (folder.getChildFile ("whole.wav"), 4.0);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    // The search starts after the 12-byte RIFF header and goes on byte by byte to the "data" chunk
    // id, stopping while the id and its 4-byte size still fit. Sound starts 8 bytes after the id.
    size_t start = 12;
    while (start + 8 <= bytes.getSize() && std::memcmp (static_cast<const char*> (bytes.getData()) + start, "data", 4) != 0)
        ++start;
    start += 8;
    // The tone is 4 s at 44100 Hz, so dividing the sound bytes by that many frames gives the size
    // of one frame, whatever the sample format.
    const size_t frameBytes = (bytes.getSize() - start) / (4 * 44100);
    const auto cut = folder.getChildFile (cz ("kytara – záznam.wav"));
    // 0.16 s × 44100 is 7056 frames. The header is copied unchanged and still announces the full 4
    // s, which is how the loss can be noticed.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), start + 7056 * frameBytes));

    auto main = makeMainComponent();
    const auto steps = main->undoHistory.undoCount();
    ASSERT_TRUE (main->insertAudioFile (cut, "kytara", 2.0, 0.0, 0));
    const auto& clips = main->project.tracks[0].clips;
    ASSERT_EQ (clips.size(), 1u);
    ASSERT_NE (clips[0].source, nullptr);
    EXPECT_EQ (clips[0].source->getNumSamples(), 7056);
    EXPECT_NEAR (clips[0].length, 0.16, 1e-9);
    EXPECT_NEAR (clips[0].start, 2.0, 1e-9);
    EXPECT_EQ (main->undoHistory.undoCount(), steps + 1);
    EXPECT_EQ (main->timeline.view.selectedClip.clip, clips[0].id);

    // The message on screen paints exactly as one with the expected title, text and path.
    auto* shown = messageOf (*main);
    ASSERT_NE (shown, nullptr);
    const auto image = snapshot (*shown);
    // Builds an overlay with the given text and compares it with the shown one pixel by pixel, so
    // the wording is checked as painted.
    const auto looksLike = [&] (const char* text)
    {
        MessageOverlay expected (cz ("Zvuk je poškozený"), cz (text), cut.getFullPathName(),
                                 { { cz ("Rozumím"), MessageOverlay::Button::primary } }, [] (int) {});
        // The same bounds give the same layout and image size, without which the pixels could not
        // be compared.
        expected.setBounds (shown->getBounds());
        const auto other = snapshot (expected);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != other.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (looksLike ("Soubor „kytara – záznam.wav“ je zkrácený: načetlo se jen 0,16 s z 4,00 s."));
    // The counter-check: a single different digit must be seen, or the match above would prove
    // nothing.
    EXPECT_FALSE (looksLike ("Soubor „kytara – záznam.wav“ je zkrácený: načetlo se jen 0,16 s z 4,01 s."));

    // A whole file brings no message.
    main->closeOverlay();
    // At 10 s the new clip is well clear of the one at 2 s, so both stay and the last in the list
    // is the whole file.
    ASSERT_TRUE (main->insertAudioFile (whole, "whole", 10.0, 0.0, 0));
    EXPECT_EQ (messageOf (*main), nullptr);
    EXPECT_NEAR (clips.back().length, 4.0, 1e-9);
}

TEST (ImportAudio, EveryReadableFormatBecomesAClip)
{
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    const auto folder = freshFolder ("formats");
    // The source has a different name from the tone files, so neither the copy nor a conversion
    // writes over its own input.
    const auto wav = writeToneWav (folder.getChildFile ("zdroj.wav"), 3.0);

    auto main = makeMainComponent();
    const char* formats[] = { "wav", "flac", "ogg", "mp3" };
    double at = 0.0;
    for (auto* ext : formats)
    {
        SCOPED_TRACE (ext);
        auto file = folder.getChildFile (juce::String ("tone.") + ext);
        if (juce::String (ext) != "wav")
        {
            juce::StringArray args { "ffmpeg", "-loglevel", "error", "-y", "-i", wav.getFullPathName() };
            // The codec is named so that the result does not depend on which one the ffmpeg build
            // picks for Ogg.
            if (juce::String (ext) == "ogg")
                args.addArray ({ "-c:a", "libvorbis" });
            args.add (file.getFullPathName());
            ASSERT_EQ (runTool (args).exitCode, 0);
        }
        else
            wav.copyFileTo (file);

        ASSERT_TRUE (main->insertAudioFile (file, MainComponent::clipNameForPath (file.getFullPathName()), at, 0.0, 0));
        const auto& clip = main->project.tracks[0].clips.back();
        EXPECT_EQ (clip.name, "tone");
        EXPECT_NEAR (clip.start, at, 1e-9);
        EXPECT_NEAR (clip.length, 3.0, 0.08); // MP3 adds its padding
        ASSERT_NE (clip.source, nullptr);
        const auto& b = clip.source->buffer;
        const int mid = b.getNumSamples() / 2;
        // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354. It is measured from the
        // middle of the clip, away from any padding or codec effects at the ends.
        EXPECT_NEAR (rmsOf (b.getReadPointer (0, mid), 4410), 0.5 / std::sqrt (2.0), 0.02);
        // Steps of 4 s leave room for clips of at most 3.08 s. Overlapping ones would remove what
        // lies under them, and the final count of four would fail.
        at += 4.0;
    }
    EXPECT_EQ (main->project.tracks[0].clips.size(), 4u);
}
