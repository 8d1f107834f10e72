// A clip whose audio lies under a name that is no UTF-8 (a Latin-2 "Nahr\xe1vky" folder from an
// old stick, a sequence cut short) goes the whole way a song goes: opened, played, saved, saved
// elsewhere, packed, unpacked, opened again and exported, with its audio, its name and the bytes
// of each copy's name what they were. The files are made and looked at through the system's own
// calls, by bytes, never through the program's path type.

#include "engine/AudioEngine.h"
#include "engine/ExportJob.h"
#include "project/ProjectOpening.h"
#include "project/ProjectPackage.h"
#include "project/ProjectSaving.h"

#include "support/Signals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace brenvo;

namespace
{
constexpr double rate = 48000.0;

// The test's bad bytes are joined on to this result as plain strings, so the paths it builds from
// them do not pass through juce::File.
std::string bytesOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

bool makeFolders (const std::string& path)
{
    // Starts past the leading slash: for /a/b/c it makes /a and /a/b here. Their results are
    // ignored, since they often exist already; a parent that could not be made shows as a failure
    // of the last mkdir.
    for (size_t slash = path.find ('/', 1); slash != std::string::npos; slash = path.find ('/', slash + 1))
        ::mkdir (path.substr (0, slash).c_str(), 0755);
    return ::mkdir (path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool writeBytes (const std::string& path, const std::string& data)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure; it is not continued.
    const bool ok = ::write (fd, data.data(), data.size()) == (ssize_t) data.size();
    // close comes first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close (fd) == 0 && ok;
}

std::string readBytes (const std::string& path)
{
    std::string data;
    const int fd = ::open (path.c_str(), O_RDONLY);
    // A marker instead of an empty string, so that a file that cannot be opened differs from an
    // empty one in the comparisons.
    if (fd < 0)
        return "(none)";
    char buffer[65536];
    for (ssize_t got; (got = ::read (fd, buffer, sizeof (buffer))) > 0;)
        data.append (buffer, (size_t) got);
    ::close (fd);
    return data;
}

// The names in a folder, by bytes.
std::vector<std::string> namesIn (const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, which fails the comparison with the one
    // expected name. The order is whatever readdir gives, which is enough for lists of one.
    if (DIR* d = ::opendir (folder.c_str()))
    {
        while (const auto* e = ::readdir (d))
            if (std::string (e->d_name) != "." && std::string (e->d_name) != "..")
                names.push_back (e->d_name);
        ::closedir (d);
    }
    return names;
}

// The writer's escape of each byte above ASCII (the bad bytes are the only such bytes here).
std::string escaped (const std::string& bytes)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const auto c : bytes)
    {
        // Where char is signed, 0xe1 is negative: without the cast it would pass as below 0x80,
        // unescaped.
        const auto b = (unsigned char) c;
        if (b < 0x80)
            out += c;
        else
            out += std::string ("\\udc") + hex[b >> 4] + hex[b & 15];
    }
    return out;
}

// Besides valid UTF-8 this demands that no escape was written out as an encoded surrogate. U+DC80
// to U+DCBF would be the bytes ed b2 xx and U+DCC0 to U+DCFF ed b3 xx, so a byte 0xe1 kept that
// way would show as ed b3 a1.
bool isUtf8Text (const std::string& s) { return juce::CharPointer_UTF8::isValidString (s.data(), (int) s.size()) && s.find ("\xed\xb2") == std::string::npos && s.find ("\xed\xb3") == std::string::npos; }

// Where two runs of samples part, or -1 when they are the same.
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return (long) i;
    // When one run is the start of the other, they part at the shorter length: 3 and 5 samples
    // with the first three equal give 3. Two empty runs count as the same, so the caller must
    // check that there is audio at all.
    return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
}

std::vector<float> samplesOf (const juce::AudioBuffer<float>& buffer)
{
    // One channel after the other, unlike render, which interleaves left and right; compare
    // results of the same function only.
    std::vector<float> all;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        all.insert (all.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
    return all;
}

std::vector<float> render (AudioEngine& engine)
{
    std::vector<float> out;
    EXPECT_TRUE (engine.renderOffline (rate, [&out] (const float* l, const float* r, int n, double) {
        for (int i = 0; i < n; ++i)
        {
            out.push_back (l[i]);
            out.push_back (r[i]);
        }
        return true;
    }));
    return out;
}

std::vector<float> exported (AudioEngine& engine, const juce::File& target)
{
    ExportJob job (&engine, target, 0, false, -14.0f);
    job.startThread();
    // Polls with a limit, so an export that hangs fails the test instead of blocking it. The
    // failure flag and the file are looked at only after stopThread, which gives the thread up to
    // 30 more seconds to end.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (! job.finished.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_TRUE (job.finished.load()) << "the export did not finish";
    job.stopThread (30000);
    EXPECT_FALSE (job.failed.load()) << job.getErrorText();
    juce::AudioBuffer<float> audio;
    double fileRate = 0.0;
    EXPECT_TRUE (test::readWav (target, audio, fileRate));
    return samplesOf (audio);
}

// Valid UTF-8 beyond ASCII, to show that a proper name survives beside a path with bad bytes. A
// hex escape takes in any hex digits after it, so the character following one must not be such a
// digit.
const char* const clipName = "Zp\xc4\x9bv \xe2\x80\x93 sloka";

// The one audio clip of an opened song: its name and its samples.
struct Heard
{
    bool found = false;
    juce::String name;
    std::vector<float> audio;
};

Heard onlyClip (const Project& project)
{
    Heard heard;
    // Any other number of tracks or clips, or a clip without its audio source, leaves found false.
    if (project.tracks.size() != 1 || project.tracks[0].clips.size() != 1 || project.tracks[0].clips[0].source == nullptr)
        return heard;
    const auto& clip = project.tracks[0].clips[0];
    return { true, clip.name, samplesOf (clip.source->buffer) };
}

// What a song's way through the program gave, step by step.
struct Way
{
    Heard opened, unpacked;
    std::vector<float> played, exported;
    std::string savedText;
    std::vector<std::string> savedCopies, savedAsCopies, unpackedCopies;
    // Each stays empty unless its folder holds exactly one file.
    std::string savedCopy, savedAsCopy, unpackedCopy; // the copies' bytes
    juce::String errors;
};

Way goTheWholeWay (const juce::File& root, const std::string& songText)
{
    // Runs the steps in order on one project: open, render, save, save elsewhere, pack; then the
    // package is unpacked, opened afresh and exported. Errors gather in one string, and a failed
    // open or unpack returns at once with the later fields left empty, so the caller should look
    // at errors first.
    Way way;
    const auto songFile = root.getChildFile ("Song/Song.brenvo");
    EXPECT_TRUE (makeFolders (bytesOf (songFile.getParentDirectory())));
    EXPECT_TRUE (writeBytes (bytesOf (songFile), songText));

    // The project is declared before the engine built on it, so it is destroyed after it.
    Project project;
    AudioEngine engine { project };
    engine.sampleRate = rate;
    SongFile song;
    OpenedProject opened;
    if (! openProject (songFile, project, engine.formatManager, song, opened))
    {
        way.errors << "open: " << opened.error;
        return way;
    }
    way.opened = onlyClip (project);
    way.played = render (engine);

    const auto saved = saveProjectFolder (project, songFile, {});
    way.errors << saved;
    way.savedText = readBytes (bytesOf (songFile));
    const auto zvuk = bytesOf (songFile.getSiblingFile ("Zvuk"));
    way.savedCopies = namesIn (zvuk);
    // The copy is read under the name found in the folder, not the expected one, so a wrong name
    // and wrong contents show up as separate failures.
    if (way.savedCopies.size() == 1)
        way.savedCopy = readBytes (zvuk + "/" + way.savedCopies[0]);

    const auto elsewhere = root.getChildFile ("Jinde/Jinde.brenvo");
    way.errors << saveProjectFolder (project, elsewhere, {});
    const auto elsewhereZvuk = bytesOf (elsewhere.getSiblingFile ("Zvuk"));
    way.savedAsCopies = namesIn (elsewhereZvuk);
    if (way.savedAsCopies.size() == 1)
        way.savedAsCopy = readBytes (elsewhereZvuk + "/" + way.savedAsCopies[0]);

    const auto package = root.getChildFile ("Song.brenvobalik");
    way.errors << writeProjectPackage (project, package, {});
    UnpackedPackage made;
    juce::String unpackError;
    if (! unpackProjectPackage (package, root.getChildFile ("Rozbaleno"), made, unpackError))
    {
        way.errors << "unpack: " << unpackError;
        return way;
    }
    const auto unpackedAudio = bytesOf (made.projectFile.getSiblingFile ("projekt_zvuk"));
    way.unpackedCopies = namesIn (unpackedAudio);
    if (way.unpackedCopies.size() == 1)
        way.unpackedCopy = readBytes (unpackedAudio + "/" + way.unpackedCopies[0]);

    // A second project and engine, so the clip heard here is the one loaded from the unpacked song
    // and not the one still held by the first.
    Project again;
    AudioEngine engineAgain { again };
    engineAgain.sampleRate = rate;
    SongFile songAgain;
    if (! openProject (made.projectFile, again, engineAgain.formatManager, songAgain, opened))
    {
        way.errors << "reopen: " << opened.error;
        return way;
    }
    way.unpacked = onlyClip (again);
    way.exported = exported (engineAgain, root.getChildFile ("export.wav"));
    return way;
}

std::string songNaming (const std::string& storedPath)
{
    // The path goes into the JSON as it stands, so it must already be raw bytes or the escape; a
    // quote or a stray backslash in it would break the text.
    return std::string ("{\"format\": \"brenvo-project\", \"version\": 3, \"tracks\": [{\"name\": \"Zp\xc4\x9bv\", \"volume\": 1.0, ")
           + "\"clips\": [{\"file\": \"" + storedPath + "\", \"start\": 0.25, \"length\": 100.0, \"name\": \"" + clipName
           + "\"}], \"effects\": []}]}";
}
} // namespace

// Each case puts the bad bytes into one part of the clip's path, in the song as the raw bytes or
// as the writer's escape; a plain path goes the same way first and every case must match it.
TEST (ByteNamedAudio, GoesTheWholeWayOfASongKeepingItsBytes)
{
    const auto home = test::freshFolder ("bytenames");
    juce::AudioBuffer<float> audio = test::programme (0.5, rate);
    const auto wavFile = home.getChildFile ("puvodni.wav");
    ASSERT_TRUE (test::writeWav (wavFile, audio, rate));
    // Every case places these same bytes, so any difference in sound comes from the path alone.
    const auto wavBytes = readBytes (bytesOf (wavFile));

    // The path's parts: first, middle and last folder, name and extension.
    const std::vector<std::string> plain { "Nahravky", "stare", "zpev", "Zpev", ".wav" };
    const auto pathOf = [] (const juce::File& root, const std::vector<std::string>& parts) {
        return bytesOf (root) + "/" + parts[0] + "/" + parts[1] + "/" + parts[2] + "/" + parts[3] + parts[4];
    };
    const auto place = [&] (const std::string& path) {
        return makeFolders (path.substr (0, path.rfind ('/'))) && writeBytes (path, wavBytes);
    };

    const auto controlRoot = home.getChildFile ("kontrola");
    ASSERT_TRUE (place (pathOf (controlRoot, plain)));
    const auto control = goTheWholeWay (controlRoot, songNaming (pathOf (controlRoot, plain)));
    ASSERT_TRUE (control.errors.isEmpty()) << control.errors;
    ASSERT_TRUE (control.opened.found && control.unpacked.found);
    // Guards against comparing silence of no length: played holds two floats per frame, so this
    // asks for more frames than the source file has.
    ASSERT_GT (control.played.size(), audio.getNumSamples() * 2u);
    ASSERT_FALSE (control.exported.empty());

    const char* const parts[] = { "the first folder", "a middle folder", "the last folder", "the file name", "the extension" };
    const struct
    {
        const char* what;
        // 0xe1 opens a three-byte sequence in UTF-8. A reader that skipped three bytes for it
        // would swallow the two after it, among them the closing quote when the byte ends the
        // extension. The second case lacks just its last byte.
        std::string bytes;
    } bad[] = { { "a lone Latin-2 byte", "\xe1" }, { "a cut three-byte sequence", "\xe2\x82" } };

    // Two kinds of bytes, five parts and two spellings make 20 cases. Each gets its own numbered
    // folder, so copies left by one are not counted in the next.
    int number = 0;
    for (const auto& b : bad)
        for (int part = 0; part < 5; ++part)
            for (const bool escapedInSong : { false, true })
            {
                SCOPED_TRACE (std::string (b.what) + " in " + parts[part] + (escapedInSong ? ", escaped in the song" : ", raw in the song"));
                auto named = plain;
                // For the extension the name ends in .wav plus the bad bytes, so it no longer ends
                // in a known extension, yet the clip must still open.
                named[(size_t) part] += b.bytes;
                const auto root = home.getChildFile ("pripad" + juce::String (++number));
                const auto path = pathOf (root, named);
                ASSERT_TRUE (place (path));
                const auto way = goTheWholeWay (root, songNaming (escapedInSong ? escaped (path) : path));
                // A copy keeps the file's name but not its folders: with the bad bytes in a folder
                // the expected name is plain Zpev.wav.
                const auto name = named[3] + named[4];

                EXPECT_TRUE (way.errors.isEmpty()) << way.errors;
                // A failed ASSERT leaves the whole test, so the remaining cases do not run.
                ASSERT_TRUE (way.opened.found) << "the clip did not open with its audio";
                EXPECT_EQ (way.opened.name, juce::String::fromUTF8 (clipName));
                EXPECT_EQ (firstDifference (way.opened.audio, control.opened.audio), -1);
                EXPECT_EQ (firstDifference (way.played, control.played), -1) << "plays as the plain path does";

                // Saving copies the file under its own name's bytes, and the song holds the escape.
                EXPECT_EQ (way.savedCopies, std::vector<std::string> { name });
                // Compared inside EXPECT_TRUE because EXPECT_EQ would print both WAV files on a
                // failure.
                EXPECT_TRUE (way.savedCopy == wavBytes) << "the saved copy's bytes";
                EXPECT_TRUE (isUtf8Text (way.savedText)) << way.savedText;
                EXPECT_NE (way.savedText.find ("\"Zvuk/" + escaped (name) + "\""), std::string::npos) << way.savedText;
                EXPECT_EQ (way.savedAsCopies, std::vector<std::string> { name });
                EXPECT_TRUE (way.savedAsCopy == wavBytes) << "the copy saved elsewhere";
                EXPECT_EQ (way.unpackedCopies, std::vector<std::string> { name });
                EXPECT_TRUE (way.unpackedCopy == wavBytes) << "the copy the package gave back";

                ASSERT_TRUE (way.unpacked.found) << "the unpacked song lost the clip";
                EXPECT_EQ (way.unpacked.name, juce::String::fromUTF8 (clipName));
                EXPECT_EQ (firstDifference (way.unpacked.audio, control.unpacked.audio), -1);
                // This export comes from the reopened package, so it covers the packed copy as
                // well as the exporter.
                EXPECT_EQ (firstDifference (way.exported, control.exported), -1) << "exports as the plain path does";
            }
}
