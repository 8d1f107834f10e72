// Audio that cannot be loaded, as the user meets it: the reason on import and on opening, and
// clips of missing files that stay in the song through edits, undo and saving.
#include "CommandsTestKit.h"
#include "SaveWaits.h"

#include "platform/Memory.h"
#include "project/Source.h"

using namespace brenvo::test;

namespace
{
// The message on screen paints exactly as one with this title, text and detail.
bool showsMessage (MainComponent& main, const juce::String& title, const juce::String& text, const juce::String& detail)
{
    auto* shown = messageOf (main);
    if (shown == nullptr)
        return false;
    const auto image = snapshot (*shown);
    MessageOverlay expected (title, text, detail, { { cz ("Rozumím"), MessageOverlay::Button::primary } }, [] (int) {});
    expected.setBounds (shown->getBounds());
    const auto other = snapshot (expected);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != other.getPixelAt (x, y))
                return false;
    return true;
}

// The records of a saved file's track that name the file.
std::vector<juce::var> recordsOf (const juce::File& project, int track, const juce::String& audioName)
{
    std::vector<juce::var> found;
    const auto parsed = juce::JSON::parse (project.loadFileAsString());
    if (const auto* clips = parsed["tracks"][track]["clips"].getArray())
        for (const auto& c : *clips)
            if (c["file"].toString().endsWith (audioName))
                found.push_back (c);
    return found;
}
} // namespace

// Import and recording share insertAudioFile: a file the memory cannot hold is refused with the
// reason under its path, and the song does not change.
TEST (MissingAudio, ImportTellsWhyTheAudioCannotBeLoaded)
{
    auto main = makeMainComponent();
    const auto wav = writeToneWav (freshFolder ("pamet").getChildFile ("dlouhy.wav"), 1.0);
    const auto steps = main->undoHistory.undoCount();

    brenvo::platform::setObtainableMemoryForTesting (brenvo::sourceMemoryReserve + 1000);
    const bool inserted = main->insertAudioFile (wav, "dlouhy", 0.0, 0.0, 0);
    brenvo::platform::setObtainableMemoryForTesting (-1);

    EXPECT_FALSE (inserted);
    EXPECT_TRUE (main->project.tracks[0].clips.empty());
    EXPECT_EQ (main->undoHistory.undoCount(), steps);
    EXPECT_TRUE (showsMessage (*main, cz ("Zvuk se nepodařilo načíst"), wav.getFullPathName(),
                               cz ("Na zvuk není dost paměti: potřebuje 0,2 MB, volných je jen 0,0 MB.")));
    EXPECT_FALSE (showsMessage (*main, cz ("Zvuk se nepodařilo načíst"), wav.getFullPathName(), {}));
    main->closeOverlay();

    // With the memory there, the same file loads.
    EXPECT_TRUE (main->insertAudioFile (wav, "dlouhy", 0.0, 0.0, 0));
    EXPECT_EQ (messageOf (*main), nullptr);
}

// A song whose take lies on a drive that is not mounted: the clip is on its track, survives a
// split, a track deleted above it, an insert over it and the undos of all of them, and the save
// writes it as pieces of the same file.
TEST (MissingAudio, MissingClipsLiveThroughEditsUndoAndSaving)
{
    const auto root = freshFolder ("nepripojeny");
    const auto file = root.getChildFile ("Song/Song.brenvo");
    file.getSiblingFile ("Zvuk").createDirectory();
    const auto present = writeToneWav (root.getChildFile ("Song/Zvuk/ok.wav"), 2.0);
    const auto gone = root.getChildFile ("disk/zaznam.wav");
    ASSERT_TRUE (file.replaceWithText (R"({"format": "brenvo-project", "tracks": [
        {"uid": 1, "name": "Nahoře", "clips": [{"file": "Zvuk/ok.wav", "start": 0, "length": 2}]},
        {"uid": 2, "name": "Podcast", "clips": [{"file": ")" + gone.getFullPathName() + R"(", "start": 2, "length": 6, "name": "Rozhovor"},
                                                {"file": "Zvuk/ok.wav", "start": 10, "length": 2}]}]})"));

    auto main = makeMainComponent();
    ASSERT_TRUE (brenvo::test::openSong (*main, file));
    EXPECT_TRUE (showsMessage (*main, cz ("Chybí zvukové soubory"), cz ("Počet chybějících částí: 1. Zůstaly ve skladbě, jsou vyšrafované a nehrají. Až soubory vrátíš na jejich místo, při dalším otevření projektu zase zazní."),
                               cz ("„") + gone.getFullPathName() + cz ("“: Soubor neexistuje.\n")
                                   + cz ("Zvuk je ve složce Zvuk vedle souboru projektu (u starších projektů název projektu a _zvuk)."))
                 );
    main->closeOverlay();

    auto podcast = [&] () -> brenvo::Track& { return main->project.tracks.back(); };
    auto missingIn = [] (const brenvo::Track& t) {
        int n = 0;
        for (const auto& c : t.clips)
            n += brenvo::isMissingAudio (c) ? 1 : 0;
        return n;
    };
    ASSERT_EQ (podcast().clips.size(), 2u);
    ASSERT_EQ (missingIn (podcast()), 1);

    // Split the missing clip at 5 s.
    main->timeline.view.selectedTrack = 1;
    main->timeline.view.selectedClip = { 1, podcast().clips[0].id };
    main->engine.setPosition (5.0);
    EXPECT_TRUE (main->runCommand ("split"));
    EXPECT_EQ (missingIn (podcast()), 2);

    // The track above goes and comes back.
    main->deleteTrack (0);
    ASSERT_EQ (main->project.tracks.size(), 1u);
    EXPECT_EQ (missingIn (podcast()), 2);
    main->undo();
    ASSERT_EQ (main->project.tracks.size(), 2u);
    main->redo();
    main->undo();
    ASSERT_EQ (main->project.tracks.size(), 2u);
    EXPECT_EQ (missingIn (podcast()), 2);

    // An import over 6 … 8 s cuts the second piece to 5 … 6 s; undone, the piece is whole again.
    auto secondPieceLength = [&] {
        for (const auto& c : podcast().clips)
            if (brenvo::isMissingAudio (c) && c.start == 5.0)
                return c.length;
        return -1.0;
    };
    ASSERT_TRUE (main->insertAudioFile (present, "ok", 6.0, 0.0, 1));
    EXPECT_EQ (missingIn (podcast()), 2);
    EXPECT_DOUBLE_EQ (secondPieceLength(), 1.0);
    main->undo();
    EXPECT_DOUBLE_EQ (secondPieceLength(), 3.0);

    main->saveProject (false, {});
    ASSERT_TRUE (brenvo::test::saveEnds (*main));
    EXPECT_EQ (main->getOverlay(), nullptr);
    const auto pieces = recordsOf (file, 1, "zaznam.wav");
    ASSERT_EQ (pieces.size(), 2u);
    EXPECT_EQ (juce::File (pieces[0]["file"].toString()), gone);
    EXPECT_EQ ((double) pieces[0]["start"], 2.0);
    EXPECT_EQ ((double) pieces[0]["length"], 3.0);
    EXPECT_EQ ((double) pieces[1]["start"], 5.0);
    EXPECT_EQ ((double) pieces[1]["offset"], 3.0);
    EXPECT_EQ ((double) pieces[1]["length"], 3.0);
    EXPECT_EQ (pieces[1]["name"].toString(), "Rozhovor");
    EXPECT_EQ (recordsOf (file, 0, "ok.wav").size(), 1u);
}
