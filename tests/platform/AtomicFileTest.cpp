#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "support/FileSizeLimit.h"
#include "support/HoldingProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace brenvo;

namespace
{
int modeOf (const juce::File& f)
{
    struct stat info {};
    ::stat (f.getFullPathName().toRawUTF8(), &info);
    return (int) (info.st_mode & 07777);
}

// Everything in the folder, hidden files included, by name.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}
} // namespace

TEST (AtomicFile, WritesReplacesAndLeavesNoTemporaryFiles)
{
    auto folder = test::freshFolder ("atomic");
    auto target = folder.getChildFile (juce::String::fromUTF8 ("nastavení.json"));
    juce::String error = "stale";

    const auto text = juce::String::fromUTF8 ("první řádek\r\ndruhý řádek");
    ASSERT_TRUE (writeTextFileAtomically (target, text, error));
    EXPECT_TRUE (error.isEmpty());
    juce::MemoryBlock bytes;
    target.loadFileAsData (bytes);
    EXPECT_EQ (bytes.toString(), text);
    EXPECT_EQ (bytes.getSize(), std::strlen (text.toRawUTF8())) << "no byte-order mark, nothing appended";
    EXPECT_EQ (modeOf (target), 0644);

    // Replacing keeps the file's permissions.
    ::chmod (target.getFullPathName().toRawUTF8(), 0640);
    const auto second = juce::String::fromUTF8 ("druhá verze");
    ASSERT_TRUE (writeTextFileAtomically (target, second, error)) << error;
    EXPECT_EQ (target.loadFileAsString(), second);
    EXPECT_EQ (modeOf (target), 0640);

    EXPECT_EQ (namesIn (folder), juce::StringArray (target.getFileName()));
}

TEST (AtomicFile, CreatesMissingFoldersAndFollowsLinks)
{
    auto folder = test::freshFolder ("atomic");
    juce::String error;
    auto deep = folder.getChildFile ("a/b/c/zkratky.json");
    ASSERT_TRUE (writeTextFileAtomically (deep, "{}", error)) << error;
    EXPECT_EQ (deep.loadFileAsString(), "{}");

    // A settings file kept as a link elsewhere stays a link.
    auto real = folder.getChildFile ("real.txt");
    auto link = folder.getChildFile ("link.txt");
    real.replaceWithText ("old");
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    ASSERT_TRUE (writeTextFileAtomically (link, "new", error)) << error;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), "new");

    // A relative link climbing out of a folder that is itself a link climbs from where that folder
    // really is, as every other program reading the name does.
    const auto elsewhere = folder.getChildFile ("jinde/projekt");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("jinde/sdilene").createDirectory());
    const auto projectLink = folder.getChildFile ("projekt");
    ASSERT_TRUE (elsewhere.createSymbolicLink (projectLink, true));
    ASSERT_EQ (::symlink ("../sdilene/song.json", elsewhere.getChildFile ("song.json").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (writeTextFileAtomically (projectLink.getChildFile ("song.json"), "climbed", error)) << error;
    EXPECT_EQ (folder.getChildFile ("jinde/sdilene/song.json").loadFileAsString(), "climbed");
    EXPECT_FALSE (folder.getChildFile ("sdilene").exists());
}

TEST (AtomicFile, FailuresKeepTheOldFileAndReportInCzech)
{
    auto folder = test::freshFolder ("atomic");
    auto target = folder.getChildFile ("projekt.brenvo");
    target.replaceWithText ("old content");
    juce::String error;

    {
        // The write breaks off half-way (the file size limit stands in for a full disk).
        const juce::String big = juce::String::repeatedString ("0123456789", 100000);
        test::ScopedFileSizeLimit limit (4096);
        EXPECT_FALSE (writeTextFileAtomically (target, big, error));
    }
    EXPECT_TRUE (error.contains (juce::String::fromUTF8 ("se nepodařilo zapsat"))) << error;
    EXPECT_TRUE (error.contains (target.getFullPathName())) << error;
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_EQ (namesIn (folder), juce::StringArray ("projekt.brenvo")) << "the temporary file must be gone";

    // The folder cannot exist: its parent is a regular file (root could write anywhere else).
    auto blocked = target.getChildFile ("sub/x.json");
    error.clear();
    EXPECT_FALSE (writeTextFileAtomically (blocked, "x", error));
    EXPECT_TRUE (error.startsWith (juce::String::fromUTF8 ("Složku"))) << error;
    EXPECT_EQ (target.loadFileAsString(), "old content");

    // A folder in the target's place is not replaced.
    auto folderTarget = folder.getChildFile ("slozka");
    folderTarget.getChildFile ("inside.txt").create();
    EXPECT_FALSE (writeTextFileAtomically (folderTarget, "x", error));
    EXPECT_FALSE (error.isEmpty());
    EXPECT_TRUE (folderTarget.getChildFile ("inside.txt").existsAsFile());
}

namespace
{
// What the name stands for: 'f' a regular file, 'p' a pipe, 'd' a folder, 's' a socket, 'l' a link.
char kindAt (const juce::File& f)
{
    struct stat info {};
    if (::lstat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return '-';
    return S_ISREG (info.st_mode) ? 'f' : S_ISFIFO (info.st_mode) ? 'p' : S_ISDIR (info.st_mode) ? 'd' : S_ISSOCK (info.st_mode) ? 's' : S_ISLNK (info.st_mode) ? 'l' : '?';
}
} // namespace

TEST (AtomicFile, OnlyARegularFileOrNothingIsReplacedAndTheUserIsToldOnce)
{
    takeLeftAloneFiles(); // what tests before left

    auto folder = test::freshFolder ("nonfile");
    const auto pipe = folder.getChildFile ("roura");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto socketFile = folder.getChildFile ("soket");
    {
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, socketFile.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
        ASSERT_EQ (::bind (fd, (sockaddr*) &address, sizeof (address)), 0);
        ::close (fd);
    }
    const auto subfolder = folder.getChildFile ("slozka");
    ASSERT_TRUE (subfolder.createDirectory());
    const auto toPipe = folder.getChildFile ("pluginy.xml");
    ASSERT_TRUE (pipe.createSymbolicLink (toPipe, true));
    const auto chain = folder.getChildFile ("retez.json");
    ASSERT_TRUE (toPipe.createSymbolicLink (chain, true));
    const auto toSocket = folder.getChildFile ("soket.json");
    ASSERT_TRUE (socketFile.createSymbolicLink (toSocket, true));
    const auto toFolder = folder.getChildFile ("slozka.json");
    ASSERT_TRUE (subfolder.createSymbolicLink (toFolder, true));
    const auto source = folder.getChildFile ("zdroj.txt");
    ASSERT_TRUE (source.replaceWithText ("obsah"));

    using Writer = std::function<bool (const juce::File&, juce::String&)>;
    const std::vector<std::pair<const char*, Writer>> writers {
        { "text", [] (const juce::File& f, juce::String& e) { return writeTextFileAtomically (f, "x", e); } },
        { "text in pieces", [] (const juce::File& f, juce::String& e) { return writeTextFileAtomically (f, "x", e, -1, [] { return true; }); } },
        { "data", [] (const juce::File& f, juce::String& e) { return writeDataFileAtomically (f, "x", 1, e); } },
        { "program's own", [] (const juce::File& f, juce::String& e) { return replaceWithTextFile (f, "x", e); } },
        { "copy", [&source] (const juce::File& f, juce::String& e) { return copyFileAtomically (source, f, e); } },
        { "replacement", [] (const juce::File& f, juce::String& e) {
              ReplacementFile file (f);
              const bool ok = file.write ("x", 1) && file.finish (0644) && file.putInPlace();
              e = file.getProblem();
              return ok;
          } },
    };
    const std::vector<std::pair<juce::File, const char*>> names {
        { pipe, "p" }, { socketFile, "s" }, { toPipe, "lp" }, { chain, "llp" }, { toSocket, "ls" }, { toFolder, "ld" }, { subfolder, "d" }
    };

    for (const auto& [writerName, write] : writers)
        for (const auto& [name, kinds] : names)
        {
            SCOPED_TRACE (juce::String (writerName) + " to " + name.getFileName());
            juce::String error;
            EXPECT_FALSE (write (name, error));
            EXPECT_TRUE (error.isNotEmpty());
            // Nothing changed along the links: each is what it was.
            EXPECT_EQ (kindAt (pipe), 'p');
            EXPECT_EQ (kindAt (socketFile), 's');
            EXPECT_EQ (kindAt (subfolder), 'd');
            EXPECT_EQ (kindAt (name), kinds[0]);
        }

    // Each name is told once in the run, with what stands there and where the link leads.
    auto told = takeLeftAloneFiles();
    EXPECT_EQ (told.size(), (int) names.size()) << told.joinIntoString ("\n");
    int linkLines = 0;
    for (const auto& line : told)
        if (line.contains (toPipe.getFullPathName() + juce::String::fromUTF8 ("“")))
        {
            ++linkLines;
            EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("roura")) && line.contains (pipe.getFullPathName())) << line;
        }
    EXPECT_EQ (linkLines, 1);
    juce::String error;
    EXPECT_FALSE (writeTextFileAtomically (toPipe, "x", error));
    EXPECT_TRUE (takeLeftAloneFiles().isEmpty());

    // A settings file whose reader found the pipe says so, and its writer says no more.
    const auto other = folder.getChildFile ("zvuk.xml");
    ASSERT_TRUE (pipe.createSymbolicLink (other, true));
    takeKeptAsideSettings();
    EXPECT_EQ (readSettingsXml (other, "DEVICESETUP"), nullptr);
    const auto kept = takeKeptAsideSettings();
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (kept[0].contains (juce::String::fromUTF8 ("nic do něj neuloží"))) << kept[0];
    EXPECT_FALSE (writeTextFileAtomically (other, "x", error));
    EXPECT_TRUE (takeLeftAloneFiles().isEmpty());
    EXPECT_EQ (kindAt (pipe), 'p');

    // A regular file through links, a dangling link and a missing name are written as before.
    const auto real = folder.getChildFile ("real.txt");
    ASSERT_TRUE (real.replaceWithText ("old"));
    const auto first = folder.getChildFile ("a.txt"), second = folder.getChildFile ("b.txt");
    ASSERT_TRUE (real.createSymbolicLink (first, true));
    ASSERT_TRUE (first.createSymbolicLink (second, true));
    ASSERT_TRUE (writeTextFileAtomically (second, "new", error)) << error;
    EXPECT_EQ (real.loadFileAsString(), "new");
    EXPECT_EQ (kindAt (first), 'l');
    EXPECT_EQ (kindAt (second), 'l');
    const auto dangling = folder.getChildFile ("visici.txt");
    ASSERT_TRUE (folder.getChildFile ("zatim-neni.txt").createSymbolicLink (dangling, true));
    ASSERT_TRUE (writeTextFileAtomically (dangling, "new", error)) << error;
    EXPECT_EQ (folder.getChildFile ("zatim-neni.txt").loadFileAsString(), "new");
    EXPECT_TRUE (takeLeftAloneFiles().isEmpty());
}

TEST (AtomicFile, CopiesWholeOrNotAtAll)
{
    auto folder = test::freshFolder ("copy");
    auto source = folder.getChildFile (juce::String::fromUTF8 ("zpěv.wav"));
    juce::MemoryBlock data (3 * 65536 + 123);
    juce::Random random (5);
    random.fillBitsRandomly (data.getData(), data.getSize());
    ASSERT_TRUE (source.replaceWithData (data.getData(), data.getSize()));

    juce::String error;
    auto target = folder.getChildFile ("Zvuk/zpev.wav");
    ASSERT_TRUE (copyFileAtomically (source, target, error)) << error;
    juce::MemoryBlock copied;
    target.loadFileAsData (copied);
    EXPECT_TRUE (copied == data);

    // A missing source leaves an existing target alone.
    EXPECT_FALSE (copyFileAtomically (folder.getChildFile ("chybi.wav"), target, error));
    EXPECT_TRUE (error.contains ("chybi.wav")) << error;
    juce::MemoryBlock after;
    target.loadFileAsData (after);
    EXPECT_TRUE (after == data);

    {
        test::ScopedFileSizeLimit limit (65536);
        EXPECT_FALSE (copyFileAtomically (source, folder.getChildFile ("Zvuk/kopie.wav"), error));
    }
    EXPECT_FALSE (error.isEmpty());
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ("zpev.wav"));
}

// A stop between pieces leaves the target as it was and no temporary beside it.
TEST (AtomicFile, AStoppedWriteOrCopyLeavesTheTargetAsItWas)
{
    auto folder = test::freshFolder ("stopped");
    const auto big = juce::String::repeatedString ("0123456789abcdef", 1 << 18); // 4 MB
    const auto source = folder.getChildFile ("zdroj.wav");
    ASSERT_TRUE (source.replaceWithText (big));
    const auto target = folder.getChildFile ("cil.txt");

    struct Case
    {
        const char* what;
        std::function<bool (juce::String&, const KeepGoing&)> write;
    };
    const std::vector<Case> cases {
        { "text", [&] (juce::String& error, const KeepGoing& k) { return writeTextFileAtomically (target, big, error, -1, k); } },
        { "copy", [&] (juce::String& error, const KeepGoing& k) { return copyFileAtomically (source, target, error, -1, k); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText ("puvodni"));
        int asked = 0;
        juce::String error = "stale";
        EXPECT_FALSE (c.write (error, [&asked] { return ++asked < 3; }));
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ (asked, 3) << "heard between pieces and not again after the stop";
        EXPECT_EQ (target.loadFileAsString(), "puvodni");
        EXPECT_EQ (namesIn (folder), juce::StringArray ("cil.txt", "zdroj.wav"));
    }
}

// Leftovers of runs that are gone are removed by name and age; nothing else is touched: not a
// live run's temporary, not one another process holds open (its run may live on another machine
// sharing the folder), not a name that only resembles one, not a link or a folder, and nothing
// inside a folder, be it named like a temporary.
TEST (AtomicFile, OnlyLeftoverTemporariesOfGoneRunsAreRemoved)
{
    auto folder = test::freshFolder ("leftovers");
    const auto song = folder.getChildFile ("Song.brenvo");
    const auto me = juce::String ((int) ::getpid());
    const auto now = juce::Time::getCurrentTime();

    struct Case
    {
        juce::String name;
        int ageSeconds;
        bool goesWithSong, goesWithFolder;
    };
    const std::vector<Case> cases {
        { ".Song.brenvo.tmp-999999999-a1B2c3", 300, true, true },     // killed run
        { ".Song.brenvo.tmp-999999999-d4E5f6", 5, false, false },     // still changing: may be written elsewhere
        { ".Song.brenvo.tmp-" + me + "-g7H8i9", 300, false, false },  // this run's own
        { ".Song.brenvo.tmp-1-j1K2l3", 300, false, false },           // a live process's
        { ".Song.brenvo.tmp-999999999-h0LdMe", 300, false, false },   // open in another process
        { ".Song.brenvo.tmp-m4N5o6", 1200, true, true },              // older form, long untouched
        { ".Song.brenvo.tmp-p7Q8r9", 120, false, false },             // older form, recent
        { ".Song.brenvo.tmp-999999999-abc", 300, false, false },      // the user's names from here on
        { ".Song.brenvo.tmp-999999999-abcdef.txt", 300, false, false },
        { "Song.brenvo.tmp-999999999-abcdef", 300, false, false },
        { ".Song.brenvo.tmp-0999-abcdef", 300, false, false },
        { ".Song.brenvo.tmp--abcdef", 300, false, false },
        { ".Jiny.brenvo.tmp-999999999-abcdef", 300, false, true },    // another file's: only with the folder
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x")) << c.name;
        ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::seconds (c.ageSeconds))) << c.name;
    }
    auto holder = std::make_unique<test::HoldingProcess> (folder.getChildFile (".Song.brenvo.tmp-999999999-h0LdMe"),
                                                          test::HoldingProcess::Way::open);
    ASSERT_TRUE (holder->ready());

    // A link and a folder under a leftover's name, and a file the link leads to; leftovers'
    // names inside the user's folders, one of them named like a temporary itself.
    const auto linked = folder.getChildFile ("jinde/cil.txt");
    ASSERT_TRUE (linked.getParentDirectory().createDirectory() && linked.replaceWithText ("cil"));
    ASSERT_TRUE (linked.setLastModificationTime (now - juce::RelativeTime::minutes (30)));
    ASSERT_TRUE (linked.createSymbolicLink (folder.getChildFile (".Song.brenvo.tmp-999999999-zzzzzz"), true));
    const auto likeTemporary = folder.getChildFile (".Song.brenvo.tmp-999999999-yyyyyy");
    ASSERT_TRUE (likeTemporary.createDirectory());
    for (const auto& nested : { folder.getChildFile ("jinde/.cil.txt.tmp-999999999-qwerty"),
                                likeTemporary.getChildFile (".Song.brenvo.tmp-999999999-qwerty") })
        ASSERT_TRUE (nested.replaceWithText ("x") && nested.setLastModificationTime (now - juce::RelativeTime::minutes (5)));

    // A temporary being written now carries a name of that form and stays.
    ReplacementFile live (song);
    ASSERT_TRUE (live.isOpen());
    EXPECT_TRUE (isTemporaryName (live.getTemporary().getFileName())) << live.getTemporary().getFileName();
    EXPECT_TRUE (live.getTemporary().getFileName().startsWith (".Song.brenvo.tmp-" + me + "-"));

    EXPECT_EQ (removeStaleTemporariesOf (song), 2);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goesWithSong) << c.name;
    EXPECT_EQ (removeStaleTemporariesIn (folder), 1);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goesWithFolder) << c.name;

    EXPECT_TRUE (folder.getChildFile (".Song.brenvo.tmp-999999999-zzzzzz").isSymbolicLink());
    EXPECT_EQ (linked.loadFileAsString(), "cil");
    EXPECT_TRUE (likeTemporary.getChildFile (".Song.brenvo.tmp-999999999-qwerty").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("jinde/.cil.txt.tmp-999999999-qwerty").existsAsFile());
    EXPECT_TRUE (live.getTemporary().existsAsFile());

    // Once its holder is gone, the held one is a leftover like the others.
    holder.reset();
    EXPECT_EQ (removeStaleTemporariesOf (song), 1);
    EXPECT_FALSE (folder.getChildFile (".Song.brenvo.tmp-999999999-h0LdMe").exists());

    // A folder that is the program's own throughout (an installation) is swept at every depth,
    // but never into a folder named like a temporary.
    EXPECT_EQ (removeStaleTemporariesBelow (folder), 1);
    EXPECT_FALSE (folder.getChildFile ("jinde/.cil.txt.tmp-999999999-qwerty").exists());
    EXPECT_TRUE (likeTemporary.getChildFile (".Song.brenvo.tmp-999999999-qwerty").existsAsFile());
}

// Older versions named their temporaries after no process: an export's or render's
// ".NAME.part-" + six letters or digits, and the atomic writer's ".NAME.tmp-" + six. Such a file
// goes once it is plain, quiet for ten minutes and held by no process; the user's names that only
// look like one, a link, a folder, a fresh file and one that a live process has open stay.
TEST (AtomicFile, OlderVersionsTemporariesGoOnlyWhenQuietAndHeldByNoProcess)
{
    auto folder = test::freshFolder ("older-leftovers");
    const auto song = folder.getChildFile ("Pisen.wav");
    const auto now = juce::Time::getCurrentTime();

    struct Case
    {
        juce::String name;
        int ageMinutes;
        bool goesWithSong, goesWithFolder;
    };
    const std::vector<Case> cases {
        { ".Pisen.wav.part-a1B2c3", 20, true, true },        // a killed export
        { ".Pisen.wav.tmp-d4E5f6", 20, true, true },         // a killed atomic write
        { ".Pisen.wav.part-g7H8i9", 5, false, false },       // may still be written
        { ".Jiny.wav.part-j1K2l3", 20, false, true },        // another file's: only with the folder
        { ".x.part-abc", 20, false, false },                 // the user's names from here on
        { ".Pisen.wav.part-abcde", 20, false, false },
        { ".Pisen.wav.part-abcdefg", 20, false, false },
        { ".Pisen.wav.part-abc_ef", 20, false, false },
        { juce::String::fromUTF8 (".Pisen.wav.part-abcdé1"), 20, false, false },
        { "Pisen.wav.part-abcdef", 20, false, false },
        { ".Pisen.wav.part-abcdef.wav", 20, false, false },
        { ".Pisen.wav.part.abcdef", 20, false, false },
        { "..part-abcdef", 20, false, false },
    };
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x")) << c.name;
        ASSERT_TRUE (f.setLastModificationTime (now - juce::RelativeTime::minutes (c.ageMinutes))) << c.name;
    }
    const auto old = now - juce::RelativeTime::minutes (30);
    const auto linked = folder.getChildFile ("jinde/cil.wav");
    ASSERT_TRUE (linked.getParentDirectory().createDirectory() && linked.replaceWithText ("cil") && linked.setLastModificationTime (old));
    ASSERT_TRUE (linked.createSymbolicLink (folder.getChildFile (".Pisen.wav.part-zzzzzz"), true));
    ASSERT_TRUE (folder.getChildFile (".Pisen.wav.part-yyyyyy").createDirectory());

    // Held open by another process through a link to the folder: the same file by another path.
    const auto held = folder.getChildFile (".Pisen.wav.part-m4N5o6");
    ASSERT_TRUE (held.replaceWithText ("x") && held.setLastModificationTime (old));
    const auto throughLink = folder.getSiblingFile ("older-leftovers-link");
    ASSERT_TRUE (folder.createSymbolicLink (throughLink, true));
    auto holder = std::make_unique<test::HoldingProcess> (throughLink.getChildFile (held.getFileName()), test::HoldingProcess::Way::open);
    ASSERT_TRUE (holder->ready());

    EXPECT_EQ (removeStaleTemporariesOf (song), 2);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goesWithSong) << c.name;
    EXPECT_EQ (removeStaleTemporariesIn (folder), 1);
    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.goesWithFolder) << c.name;
    EXPECT_TRUE (folder.getChildFile (".Pisen.wav.part-zzzzzz").isSymbolicLink());
    EXPECT_EQ (linked.loadFileAsString(), "cil");
    EXPECT_TRUE (folder.getChildFile (".Pisen.wav.part-yyyyyy").isDirectory());
    EXPECT_TRUE (held.existsAsFile());

    // Once its process is gone, the held one goes too.
    holder.reset();
    EXPECT_EQ (removeStaleTemporariesOf (song), 1);
    EXPECT_FALSE (held.existsAsFile());
}
