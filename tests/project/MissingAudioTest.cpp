// Clips whose audio cannot be loaded: kept in the song without sound, written back as the file
// had them, and reported with the reason per file.
#include "platform/Memory.h"
#include "project/AudioFormats.h"
#include "project/ProjectJson.h"
#include "project/ProjectOpening.h"
#include "project/ProjectSaving.h"
#include "project/Source.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace brenvo;

namespace
{
juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

juce::String doc (const juce::String& tracks)
{
    return "{\"format\": \"brenvo-project\", \"tracks\": " + tracks + "}";
}

juce::String jsonOf (const juce::var& v) { return juce::JSON::toString (v, true); }

// The clip objects of a written project file, track by track.
std::vector<juce::var> clipsInFile (const juce::File& file, int track = 0)
{
    const auto parsed = juce::JSON::parse (file.loadFileAsString());
    std::vector<juce::var> result;
    if (const auto* clips = parsed["tracks"][track]["clips"].getArray())
        result.assign (clips->begin(), clips->end());
    return result;
}

class MissingAudio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerAudioFormats (formats);
        folder = test::freshFolder ("chybi").getChildFile ("Song");
        file = folder.getChildFile ("Song.brenvo");
        folder.getChildFile ("Zvuk").createDirectory();
    }

    juce::File tone (const juce::File& f, double seconds)
    {
        juce::AudioBuffer<float> b (1, (int) (seconds * 8000.0));
        const auto s = test::sine (220.0, 8000.0, b.getNumSamples());
        b.copyFrom (0, 0, s.data(), b.getNumSamples());
        EXPECT_TRUE (test::writeWav (f, b, 8000.0, 16));
        return f;
    }

    // Writes the text as the project file and opens it into p.
    OpenedProject open (Project& p, const juce::String& text)
    {
        EXPECT_TRUE (file.replaceWithText (text));
        SongFile song;
        OpenedProject result;
        EXPECT_TRUE (openProject (file, p, formats, song, result)) << result.error;
        return result;
    }

    juce::AudioFormatManager formats;
    juce::File folder, file;
};

// Every key of the record, also those this version does not know and values it clamps on
// reading, with Windows separators and note-editor data.
const char* missingRecord = R"({"file": "Zvuk\\pryc.wav", "start": 2.5, "offset": 1, "length": 3, "name": "Zpěv",
    "muted": false, "locked": true, "reversed": true, "colour": -6267662, "gain": 20, "fadeIn": 0.1, "fadeOut": 0.2,
    "tuneFile": "Zvuk/pryc-puvodni.wav", "tuneOffset": 0.5, "tuneEdits": [{"nota": 1}], "budouci": {"x": [1, 2]}})";
} // namespace

TEST_F (MissingAudio, RecordsComeBackUnchangedAtTheNextSave)
{
    tone (folder.getChildFile ("Zvuk/ok.wav"), 4.0);
    const auto record = juce::JSON::parse (u8 (missingRecord));
    const auto tuneOnly = juce::JSON::parse (R"({"file": "Zvuk/ok.wav", "length": 2, "name": "Hlas",
        "tuneFile": "Zvuk/puvodni-chybi.wav", "tuneOffset": 0.25, "tuneEdits": {"noty": [1, 2]}})");

    Project p;
    const auto opened = open (p, doc ("[{\"clips\": [" + jsonOf (record) + ", " + jsonOf (tuneOnly)
                                      + R"(, {"file": "Zvuk/ok.wav", "start": 8, "length": 1}]}])"));
    EXPECT_EQ (opened.missingClips, 1);

    // The clip is in the song, where the file put it, without sound.
    const auto& clips = p.tracks[0].clips;
    ASSERT_EQ (clips.size(), 3u);
    EXPECT_TRUE (isMissingAudio (clips[0]));
    EXPECT_EQ (clips[0].start, 2.5);
    EXPECT_EQ (clips[0].length, 3.0);
    EXPECT_TRUE (clips[0].locked);
    EXPECT_EQ (clips[0].gain, 8.0f);
    EXPECT_EQ (clips[0].kept->audioFile, BytePath::of (folder.getChildFile ("Zvuk/pryc.wav")));
    EXPECT_FALSE (isMissingAudio (clips[1]));
    ASSERT_NE (clips[1].source, nullptr);
    EXPECT_EQ (clips[1].tuneSource, nullptr);

    // Saved to its own file: both records as they were, the rest written as always.
    ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
    auto written = clipsInFile (file);
    ASSERT_EQ (written.size(), 3u);
    EXPECT_EQ (jsonOf (written[0]), jsonOf (record));
    for (auto k : { "tuneFile", "tuneOffset", "tuneEdits" })
        EXPECT_EQ (jsonOf (written[1][k]), jsonOf (tuneOnly[k])) << k;
    EXPECT_EQ ((double) written[2]["start"], 8.0);

    // And again after reading the saved file: nothing drifts.
    Project q;
    EXPECT_EQ (open (q, file.loadFileAsString()).missingClips, 1);
    ASSERT_EQ (saveProjectFolder (q, file, {}), juce::String());
    written = clipsInFile (file);
    ASSERT_EQ (written.size(), 3u);
    EXPECT_EQ (jsonOf (written[0]), jsonOf (record));
}

// What the user changes is written; the rest stays. A save into another folder keeps pointing
// at the same file, and once that file is back the clip plays with the changes.
TEST_F (MissingAudio, ChangesAndOtherFoldersKeepTheClipFindable)
{
    const auto record = juce::JSON::parse (u8 (missingRecord));
    Project p;
    open (p, doc ("[{\"clips\": [" + jsonOf (record) + "]}]"));
    ASSERT_EQ (p.tracks[0].clips.size(), 1u);
    {
        auto& c = p.tracks[0].clips[0];
        c.start = 7.0;
        c.name = "Jinak";
        c.reversed = false;
    }

    const auto other = test::freshFolder ("jinde").getChildFile ("Kopie/Kopie.brenvo");
    ASSERT_EQ (saveProjectFolder (p, other, {}), juce::String());
    const auto written = clipsInFile (other);
    ASSERT_EQ (written.size(), 1u);
    auto* o = written[0].getDynamicObject();
    ASSERT_NE (o, nullptr);
    EXPECT_EQ ((double) o->getProperty ("start"), 7.0);
    EXPECT_EQ (o->getProperty ("name").toString(), "Jinak");
    EXPECT_FALSE ((bool) o->getProperty ("reversed"));
    EXPECT_EQ ((int) o->getProperty ("gain"), 20);
    EXPECT_EQ (jsonOf (o->getProperty ("budouci")), jsonOf (record["budouci"]));
    const auto from = other.getParentDirectory();
    EXPECT_EQ (from.getChildFile (o->getProperty ("file").toString()), folder.getChildFile ("Zvuk/pryc.wav"));
    EXPECT_EQ (from.getChildFile (o->getProperty ("tuneFile").toString()), folder.getChildFile ("Zvuk/pryc-puvodni.wav"));

    // The drive is back: the copy opens with sound, the user's changes and the length the file has.
    tone (folder.getChildFile ("Zvuk/pryc.wav"), 3.0);
    Project q;
    SongFile song;
    OpenedProject result;
    ASSERT_TRUE (openProject (other, q, formats, song, result)) << result.error;
    EXPECT_EQ (result.missingClips, 0);
    ASSERT_EQ (q.tracks[0].clips.size(), 1u);
    const auto& back = q.tracks[0].clips[0];
    ASSERT_NE (back.source, nullptr);
    EXPECT_EQ (back.start, 7.0);
    EXPECT_EQ (back.name, "Jinak");
    EXPECT_DOUBLE_EQ (back.length, 2.0); // 3 s of file behind an offset of 1 s
}

// Numbers beyond what a double holds are read as the largest one and so written as read: the
// record survives any number of saves with the clip where it was.
TEST_F (MissingAudio, NumbersOutOfRangeSurviveEverySave)
{
    const auto huge = juce::String::repeatedString ("9", 400);
    auto text = doc ("[{\"clips\": [{\"file\": \"Zvuk/pryc.wav\", \"start\": 1e999, \"length\": " + huge
                     + ", \"gain\": -1e999, \"budouci\": [1e999, -" + huge + "]}]}]");

    for (int round = 0; round < 3; ++round)
    {
        Project p;
        EXPECT_EQ (open (p, text).missingClips, 1) << round;
        ASSERT_EQ (p.tracks[0].clips.size(), 1u) << round;
        const auto& clip = p.tracks[0].clips[0];
        EXPECT_TRUE (isMissingAudio (clip));
        EXPECT_EQ (clip.start, maxProjectSeconds);
        EXPECT_EQ (clip.length, maxProjectSeconds);

        ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
        const auto written = clipsInFile (file);
        ASSERT_EQ (written.size(), 1u);
        text = file.loadFileAsString();
        EXPECT_FALSE (text.contains ("null")) << text;
    }
}

// Each file that failed is named once with its reason, however many clips use it; the count is
// of clips.
TEST_F (MissingAudio, TheOpeningMessageSaysWhyPerFile)
{
    tone (folder.getChildFile ("Zvuk/velky.wav"), 2.0);
    folder.getChildFile ("Zvuk/prazdny.wav").create();
    folder.getChildFile ("Zvuk/slozka.wav").createDirectory();

    Project p;
    OpenedProject opened;
    {
        platform::setObtainableMemoryForTesting (sourceMemoryReserve);
        opened = open (p, doc (R"([{"clips": [{"file": "Zvuk/pryc.wav", "length": 1}, {"file": "Zvuk/pryc.wav", "start": 2, "length": 1}]},
                                   {"clips": [{"file": "Zvuk/velky.wav", "length": 1}, {"file": "Zvuk/prazdny.wav", "length": 1},
                                              {"file": "Zvuk/slozka.wav", "length": 1}]}])"));
        platform::setObtainableMemoryForTesting (-1);
    }
    EXPECT_EQ (opened.missingClips, 5);
    ASSERT_EQ (opened.missingFiles.size(), 4u);
    EXPECT_EQ (opened.missingFiles[0].file, brenvo::BytePath::of (folder.getChildFile ("Zvuk/pryc.wav")));
    EXPECT_EQ (opened.missingFiles[0].reason, u8 ("Soubor neexistuje."));
    EXPECT_EQ (opened.missingFiles[1].reason, u8 ("Na zvuk není dost paměti: potřebuje 0,1 MB, volných je jen 0,0 MB."));
    EXPECT_EQ (opened.missingFiles[2].reason, u8 ("Nejde o zvukový soubor, nebo je prázdný."));
    EXPECT_EQ (opened.missingFiles[3].reason, u8 ("Nejde o zvukový soubor, nebo je prázdný."));

    const auto notice = missingAudioNotice (opened.missingClips, opened.missingFiles);
    EXPECT_EQ (notice.title, u8 ("Chybí zvukové soubory"));
    EXPECT_EQ (notice.text, u8 ("Počet chybějících částí: 5. Zůstaly ve skladbě, jsou vyšrafované a nehrají. Až soubory vrátíš na jejich místo, při dalším otevření projektu zase zazní."));
    juce::StringArray lines;
    lines.addLines (notice.detail);
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[0], u8 ("„") + folder.getChildFile ("Zvuk/pryc.wav").getFullPathName() + u8 ("“: Soubor neexistuje."));
    EXPECT_TRUE (lines[1].contains ("velky.wav") && lines[1].contains (u8 ("Na zvuk není dost paměti"))) << lines[1];
    EXPECT_TRUE (lines[3].contains ("slozka.wav")) << lines[3]; // one more is named, not counted
    EXPECT_EQ (lines[4], missingAudioNotice (5).detail);
}

// A missing file whose path is no UTF-8, raw or escaped in the song: the message shows it with
// U+FFFD for each bad byte, the painted clip names it so, and a save writes the path back as the
// escape that names the same bytes, so the clip finds its file once it is back.
TEST_F (MissingAudio, APathThatIsNoUtf8IsShownMarkedAndWrittenBackWhole)
{
    for (const auto& stored : { std::string ("/mnt/usb/Nahr\xe1vky/zpev\xe2\x82.wav"),
                                      std::string ("/mnt/usb/Nahr\\udce1vky/zpev\\udce2\\udc82.wav") })
    {
        SCOPED_TRACE (stored);
        const std::string text = "{\"format\": \"brenvo-project\", \"tracks\": [{\"clips\": [{\"file\": \"" + stored
                                 + "\", \"length\": 1}]}]}";
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        Project p;
        SongFile song;
        OpenedProject opened;
        ASSERT_TRUE (openProject (file, p, formats, song, opened)) << opened.error;
        ASSERT_EQ (opened.missingFiles.size(), 1u);
        EXPECT_EQ (opened.missingFiles[0].file.bytes(), "/mnt/usb/Nahr\xe1vky/zpev\xe2\x82.wav");
        EXPECT_EQ (opened.invalidBytes, 0) << "a path's bytes are its own, not marks";

        const auto notice = openedNotice (opened);
        EXPECT_TRUE (notice.detail.contains (u8 ("„/mnt/usb/Nahr\xef\xbf\xbdvky/zpev\xef\xbf\xbd\xef\xbf\xbd.wav“: Soubor neexistuje.")))
            << notice.detail;
        EXPECT_EQ (p.tracks[0].clips[0].kept->audioFile.displayName(), u8 ("zpev\xef\xbf\xbd\xef\xbf\xbd.wav"));

        ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        const std::string savedText (static_cast<const char*> (written.getData()), written.getSize());
        EXPECT_NE (savedText.find ("\"/mnt/usb/Nahr\\udce1vky/zpev\\udce2\\udc82.wav\""), std::string::npos) << savedText;
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (savedText.data(), (int) savedText.size()));
        Project again;
        ASSERT_TRUE (openProject (file, again, formats, song, opened)) << opened.error;
        ASSERT_EQ (opened.missingFiles.size(), 1u);
        EXPECT_EQ (opened.missingFiles[0].file.bytes(), "/mnt/usb/Nahr\xe1vky/zpev\xe2\x82.wav");
    }
}

// Notes have no instrument on an audio track (a hand-edited file, another tool): such a clip stays
// in the song silent, is named when the song opens, and is written back with its notes.
TEST_F (MissingAudio, AMidiClipOnAnAudioTrackIsNamedAndKeptWithItsNotes)
{
    tone (folder.getChildFile ("Zvuk/ok.wav"), 2.0);
    const auto melody = juce::JSON::parse (R"({"midi": true, "name": "Melodie", "start": 1, "length": 2, "colour": 5,
        "notes": [[0, 0.5, 64, 90], [1, 0.25, 67, 80]]})");
    const auto empty = juce::JSON::parse (R"({"midi": true, "start": 4, "length": 0, "notes": [[0, 0.1, 60, 100]]})");
    const auto text = doc (u8 (R"([{"name": "Kytara", "clips": [)") + jsonOf (melody) + ", " + jsonOf (empty)
                           + R"(, {"file": "Zvuk/ok.wav", "start": 8, "length": 1}]}])");

    Project p;
    const auto opened = open (p, text);
    EXPECT_EQ (opened.missingClips, 2);
    const auto& clips = p.tracks[0].clips;
    ASSERT_EQ (clips.size(), 3u);
    for (const auto& [index, start, length] : { std::tuple { 0, 1.0, 2.0 }, std::tuple { 1, 4.0, shortestClipLength } })
    {
        const auto& clip = clips[(size_t) index];
        EXPECT_TRUE (isMissingAudio (clip)) << index;
        EXPECT_EQ (clip.start, start) << index;
        EXPECT_EQ (clip.length, length) << index;
    }
    EXPECT_NE (clips[2].source, nullptr);

    ASSERT_EQ (opened.missingFiles.size(), 2u);
    const auto notice = missingAudioNotice (opened.missingClips, opened.missingFiles);
    juce::StringArray lines;
    lines.addLines (notice.detail);
    EXPECT_EQ (notice.title, u8 ("Některé části nehrají"));
    EXPECT_EQ (notice.text, u8 ("Počet částí, které nehrají: 2. Zůstaly ve skladbě, jsou vyšrafované a uloží se, jak byly."));
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], u8 ("MIDI část „Melodie“ leží na zvukové stopě „Kytara“, kde noty nehrají. Zůstala ve skladbě a uloží se i s notami."));
    EXPECT_EQ (lines[1], u8 ("MIDI část leží na zvukové stopě „Kytara“, kde noty nehrají. Zůstala ve skladbě a uloží se i s notami."));

    // Saved and read again: both records as they were, notes and all.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
        const auto written = clipsInFile (file);
        ASSERT_EQ (written.size(), 3u);
        EXPECT_EQ (jsonOf (written[0]), jsonOf (melody)) << round;
        EXPECT_EQ (jsonOf (written[1]), jsonOf (empty)) << round;
        EXPECT_EQ (open (p, file.loadFileAsString()).missingClips, 2) << round;
    }
}
