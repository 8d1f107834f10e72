#include "LifecycleTestKit.h"

#include "platform/UserFolders.h"
#include "platform/ZipArchive.h"
#include "project/ProjectPackage.h"
#include "project/ProjectSaving.h"
#include "support/Tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <thread>

using namespace brenvo;
using brenvo::test::u8;

namespace
{
class Package : public test::LifecycleTest
{
protected:
    void SetUp() override
    {
        LifecycleTest::SetUp();
        projects = root.getChildFile ("Projekty");
        outside = root.getChildFile ("venku");
    }

    // Writes a ZIP with python3's zipfile: members as (name, text, symlink) rows.
    juce::File pythonZip (const juce::String& name, const juce::String& membersJson)
    {
        const auto zip = root.getChildFile (name);
        const juce::String script =
            "import json, sys, zipfile\n"
            "members = json.loads(sys.argv[2])\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
            "    for name, data, link in members:\n"
            "        info = zipfile.ZipInfo(name)\n"
            "        if link:\n"
            "            info.create_system = 3\n"
            "            info.external_attr = 0o120777 << 16\n"
            "        z.writestr(info, data)\n";
        const auto r = test::runTool ({ "python3", "-c", script, zip.getFullPathName(), membersJson });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return zip;
    }

    // A package whose central directory declares other sizes than its members hold: rows of
    // (name, bytes of zeros deflated, declared size), the project first.
    juce::File declaredZip (const juce::String& name, const juce::String& rowsJson)
    {
        const auto zip = root.getChildFile (name);
        const juce::String script =
            "import json, struct, sys, zipfile\n"
            "rows = json.loads(sys.argv[2])\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    z.writestr('projekt.brenvo', '{\"format\": \"brenvo-project\", \"tracks\": []}')\n"
            "    for member, zeros, declared in rows:\n"
            "        z.writestr(member, bytes(zeros))\n"
            "data = bytearray(open(sys.argv[1], 'rb').read())\n"
            "sizes = {member: declared for member, zeros, declared in rows}\n"
            "at = data.find(b'PK\\x01\\x02')\n"
            "while at >= 0:\n"
            "    length = struct.unpack_from('<H', data, at + 28)[0]\n"
            "    member = bytes(data[at + 46:at + 46 + length]).decode()\n"
            "    if member in sizes:\n"
            "        struct.pack_into('<I', data, at + 24, sizes[member])\n"
            "    at = data.find(b'PK\\x01\\x02', at + 46)\n"
            "open(sys.argv[1], 'wb').write(data)\n";
        const auto r = test::runTool ({ "python3", "-c", script, zip.getFullPathName(), rowsJson });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return zip;
    }

    juce::StringArray members (const juce::File& package)
    {
        juce::ZipFile zip (package);
        juce::StringArray names;
        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.add (zip.getEntry (i)->filename);
        return names;
    }

    juce::File projects, outside;
};
} // namespace

TEST (PackageNames, ChosenNamesAndDefaults)
{
    const juce::File d ("/home/u/Documents/Brenvo");
    EXPECT_EQ (packageFileForChoice (d.getChildFile ("Song")), d.getChildFile ("Song.brenvobalik"));
    EXPECT_EQ (packageFileForChoice (d.getChildFile ("Song.zip")), d.getChildFile ("Song.zip"));
    EXPECT_EQ (packageFileForChoice (d.getChildFile ("Song.brenvobalik")), d.getChildFile ("Song.brenvobalik"));
    EXPECT_EQ (defaultPackageFile ({}), platform::appDocumentsFolder().getChildFile (u8 ("Nová skladba.brenvobalik")));
    EXPECT_EQ (defaultPackageFile (juce::File ("/x/Rap/Rap.brenvo")), platform::appDocumentsFolder().getChildFile ("Rap.brenvobalik"));
}

TEST_F (Package, PackStoresEveryMemberAndLeavesTheLiveProjectAlone)
{
    BRENVO_REQUIRE_TOOL ("unzip");
    BRENVO_REQUIRE_TOOL ("zipinfo");

    auto a = source (wav (root.getChildFile ("nahravky/a/take.wav"), 0.5, 220.0));
    auto b = source (wav (root.getChildFile ("nahravky/b/take.wav"), 0.3, 330.0));
    auto raw = source (wav (root.getChildFile (u8 ("nahravky/surový.wav")), 0.2, 440.0));
    Project p;
    auto& t = p.tracks.front();
    for (int i = 0; i < 3; ++i)
        t.clips.push_back (audioClip (p, a, i)); // one file, three clips
    t.clips.push_back (audioClip (p, b, 4.0));
    t.clips.back().tuneSource = raw;

    const juce::var layout = juce::JSON::parse (R"({"okna": 2})");
    const auto package = packageFileForChoice (root.getChildFile ("Song"));
    ASSERT_EQ (writeProjectPackage (p, package, layout), juce::String());

    juce::StringArray expected { "projekt.brenvo" };
    expected.add (u8 ("projekt_zvuk/surový.wav"));
    expected.add ("projekt_zvuk/take(2).wav");
    expected.add ("projekt_zvuk/take.wav");
    EXPECT_EQ (members (package), expected);

    const auto tested = test::runTool ({ "unzip", "-t", package.getFullPathName() });
    EXPECT_EQ (tested.exitCode, 0) << tested.output;
    EXPECT_TRUE (tested.output.contains ("No errors detected")) << tested.output;

    // zipinfo's fifth column names the method: every member must be stored.
    const auto info = test::runTool ({ "zipinfo", package.getFullPathName() });
    ASSERT_EQ (info.exitCode, 0) << info.output;
    int rows = 0;
    for (const auto& line : juce::StringArray::fromLines (info.output))
    {
        juce::StringArray cols;
        cols.addTokens (line, " ", {});
        cols.removeEmptyStrings();
        if (cols.size() >= 9 && cols[0].startsWithChar ('-'))
        {
            ++rows;
            EXPECT_EQ (cols[5], "stor") << line;
        }
    }
    EXPECT_EQ (rows, 4) << info.output;

    // The live project still plays its own files; nothing was staged for good.
    EXPECT_EQ (a->file, brenvo::BytePath::of (root.getChildFile ("nahravky/a/take.wav")));
    EXPECT_EQ (b->file, brenvo::BytePath::of (root.getChildFile ("nahravky/b/take.wav")));
    EXPECT_EQ (raw->file, brenvo::BytePath::of (root.getChildFile (u8 ("nahravky/surový.wav"))));
    EXPECT_TRUE (platform::tempFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "brenvo-balik-*").isEmpty());
    EXPECT_TRUE (p.layout.hasProperty ("okna"));

    // The project inside reads its audio relative to the archive root.
    juce::ZipFile zip (package);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (0));
    const auto text = in->readEntireStreamAsString();
    EXPECT_TRUE (text.contains ("\"projekt_zvuk/take(2).wav\"")) << text;
    EXPECT_TRUE (text.contains ("\r\n"));
}

TEST_F (Package, UnpackingTwiceGivesNumberedFoldersThatOpen)
{
    auto a = source (wav (root.getChildFile ("in/take.wav"), 0.4, 261.6));
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, a, 0.0));
    p.tracks.front().clips.push_back (audioClip (p, a, 2.0));
    const auto package = root.getChildFile ("Song.brenvobalik");
    ASSERT_EQ (writeProjectPackage (p, package, {}), juce::String());

    for (const char* folder : { "Song", "Song(2)" })
    {
        UnpackedPackage made;
        juce::String error;
        ASSERT_TRUE (unpackProjectPackage (package, projects, made, error)) << error;
        EXPECT_EQ (made.projectFile, projects.getChildFile (folder).getChildFile ("Song.brenvo"));
        EXPECT_FALSE (made.projectFile.getSiblingFile ("projekt.brenvo").exists());

        auto r = reload (made.projectFile);
        ASSERT_TRUE (r.ok) << r.error;
        EXPECT_EQ (r.missing, 0);
        const auto& clips = r.project->tracks.front().clips;
        ASSERT_EQ (clips.size(), 2u);
        EXPECT_EQ (clips[0].source, clips[1].source);
        EXPECT_TRUE (sameAudio (*clips[0].source, *a));
        EXPECT_EQ (clips[0].source->file, brenvo::BytePath::of (made.projectFile.getSiblingFile ("projekt_zvuk/take.wav")));
    }
}

TEST_F (Package, UnpackingTellsItsBytesAndACancelLeavesNoFolder)
{
    Project p;
    // About 6 MB of audio in two files: several pieces of the copy.
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/dlouhy.wav"), 300.0)), 0.0));
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/kratky.wav"), 100.0)), 300.0));
    const auto package = root.getChildFile ("Song.brenvobalik");
    ASSERT_EQ (writeProjectPackage (p, package, {}), juce::String());

    std::vector<double> seen;
    UnpackedPackage made;
    juce::String error;
    ASSERT_TRUE (unpackProjectPackage (package, projects, made, error, [&seen] (double done) {
        seen.push_back (done);
        return true;
    })) << error;
    EXPECT_GE (seen.size(), 6u);
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_GT (seen.front(), 0.0);
    EXPECT_LT (seen.front(), 0.5);
    EXPECT_DOUBLE_EQ (seen.back(), 1.0);
    ASSERT_TRUE (projects.getChildFile ("Song").deleteRecursively());

    // Stopped at the first piece, midway, or with everything written: no folder stays.
    for (size_t stopAt : { size_t (1), seen.size() / 2, seen.size() })
    {
        SCOPED_TRACE (stopAt);
        size_t reports = 0;
        EXPECT_FALSE (unpackProjectPackage (package, projects, made, error, [&] (double) { return ++reports < stopAt; }));
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ (reports, stopAt);
        EXPECT_EQ (made.projectFile, juce::File());
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST_F (Package, VanishedAudioIsPackedFromMemory)
{
    const auto f = wav (root.getChildFile ("in/pryc.wav"), 0.25, 700.0);
    auto s = source (f);
    ASSERT_TRUE (f.deleteFile());
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, s, 0.0));

    const auto package = root.getChildFile ("Pryc.brenvobalik");
    ASSERT_EQ (writeProjectPackage (p, package, {}), juce::String());
    EXPECT_EQ (s->file, brenvo::BytePath::of (f));

    UnpackedPackage made;
    juce::String error;
    ASSERT_TRUE (unpackProjectPackage (package, projects, made, error)) << error;
    auto r = reload (made.projectFile);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.missing, 0);
    EXPECT_TRUE (sameAudio (*r.project->tracks.front().clips.front().source, *s));
}

TEST_F (Package, HostileOrBrokenPackagesChangeNothing)
{
    BRENVO_REQUIRE_TOOL ("python3");
    ASSERT_TRUE (projects.createDirectory());
    ASSERT_TRUE (outside.createDirectory());
    const auto evil = outside.getChildFile ("evil");
    const juce::String project = R"(["projekt.brenvo", "{\"format\": \"brenvo-project\", \"tracks\": []}", false])";

    struct Case
    {
        const char* name;
        juce::String members;
        juce::String said; // after "Soubor není balík Brenvo nebo je poškozený: "
    };
    const auto outsideFolder = u8 (" by se rozbalil mimo složku balíku.");
    const std::vector<Case> cases {
        { "absolutni", "[" + project + R"(, [")" + evil.getFullPathName() + R"(", "x", false]])",
          u8 ("soubor „") + evil.getFullPathName() + u8 ("“") + outsideFolder },
        { "nahoru", "[" + project + R"(, ["../../venku/evil", "x", false]])", u8 ("soubor „../../venku/evil“") + outsideFolder },
        { "uvnitr-nahoru", "[" + project + R"(, ["projekt_zvuk/../../../venku/evil", "x", false]])",
          u8 ("soubor „projekt_zvuk/../../../venku/evil“") + outsideFolder },
        { "zpetne-lomitko", "[" + project + R"(, ["..\\..\\venku\\evil", "x", false]])",
          u8 ("soubor „../../venku/evil“") + outsideFolder },
        { "odkaz", "[" + project + R"(, ["projekt_zvuk/odkaz", ")" + outside.getFullPathName() + R"(", true]])",
          u8 ("„projekt_zvuk/odkaz“ je odkaz a odkazy balík Brenvo nemá.") },
        { "odkaz-na-slozku", R"([["projekt_zvuk", ")" + outside.getFullPathName() + R"(", true], )" + project
                                 + R"(, ["projekt_zvuk/evil", "x", false]])",
          u8 ("„projekt_zvuk“ je odkaz a odkazy balík Brenvo nemá.") },
        { "bez-projektu", R"([["projekt_zvuk/take.wav", "RIFF", false]])", u8 ("chybí v něm projekt „projekt.brenvo“.") },
        { "prazdny", "[]", u8 ("archiv je prázdný.") },
    };

    for (const auto& c : cases)
    {
        const auto zip = pythonZip (juce::String (c.name) + ".brenvobalik", c.members);
        UnpackedPackage made;
        juce::String error;
        EXPECT_FALSE (unpackProjectPackage (zip, projects, made, error)) << c.name;
        EXPECT_EQ (error, u8 ("Soubor není balík Brenvo nebo je poškozený: ") + c.said) << c.name;
        EXPECT_EQ (made.projectFile, juce::File());
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.name;
        EXPECT_FALSE (root.getChildFile ("evil").exists()) << c.name;
    }

    // Not a ZIP at all, and a package cut short in the middle of a member.
    const auto text = root.getChildFile ("text.brenvobalik");
    ASSERT_TRUE (text.replaceWithText ("ahoj"));
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/t.wav"), 1.0)), 0.0));
    const auto good = root.getChildFile ("Dobry.brenvobalik");
    ASSERT_EQ (writeProjectPackage (p, good, {}), juce::String());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    // Keep the central directory but damage the audio member's data length by cutting the middle.
    const auto cut = root.getChildFile ("Useknuty.brenvobalik");
    {
        const size_t tail = 400;
        juce::MemoryBlock shorter (bytes.getData(), bytes.getSize() / 2);
        shorter.append (static_cast<const char*> (bytes.getData()) + bytes.getSize() - tail, tail);
        ASSERT_TRUE (cut.replaceWithData (shorter.getData(), shorter.getSize()));
    }

    const auto missing = root.getChildFile ("chybi.brenvobalik");
    const std::pair<juce::File, juce::String> files[] = {
        { text, u8 ("Soubor není balík Brenvo nebo je poškozený: nejde o archiv ZIP.") },
        { cut, u8 ("Soubor není balík Brenvo nebo je poškozený: seznam souborů archivu je poškozený nebo nesedí s počtem souborů.") },
        { missing, u8 ("Soubor neexistuje: ") + missing.getFullPathName() },
    };
    for (const auto& [f, said] : files)
    {
        UnpackedPackage made;
        juce::String error;
        EXPECT_FALSE (unpackProjectPackage (f, projects, made, error)) << f.getFileName();
        EXPECT_EQ (error, said);
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << f.getFileName();
    }

    const auto notice = unpackFailedNotice (u8 ("Soubor není balík Brenvo nebo je poškozený."));
    EXPECT_EQ (notice.title, u8 ("Balík se nepodařilo otevřít"));
}

// A package damaged in one place, or beyond what the reader holds, is refused with its cause (and
// the member it lies in), and what the unpack wrote before it found the damage goes again.
TEST_F (Package, DamageIsNamedWithItsMemberAndLeavesNothing)
{
    BRENVO_REQUIRE_TOOL ("python3");
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/t.wav"), 1.0)), 0.0));
    const auto good = root.getChildFile ("Dobry.brenvobalik");
    ASSERT_EQ (writeProjectPackage (p, good, {}), juce::String());
    juce::MemoryBlock block;
    ASSERT_TRUE (good.loadFileAsData (block));
    const std::string bytes (static_cast<const char*> (block.getData()), block.getSize());

    // The audio member's local header, data and directory entry: the record of the signature that
    // stands its fixed size before the name (the song names the file too).
    const std::string audioName = "projekt_zvuk/t.wav";
    const auto recordOf = [&bytes, &audioName] (const char* signature, size_t fixed) {
        for (auto at = bytes.find (audioName); at != std::string::npos; at = bytes.find (audioName, at + 1))
            if (at >= fixed && bytes.compare (at - fixed, 4, signature) == 0)
                return at - fixed;
        return std::string::npos;
    };
    const auto localHeader = recordOf ("PK\x03\x04", 30);
    const auto entry = recordOf ("PK\x01\x02", 46);
    const auto end = bytes.rfind ("PK\x05\x06");
    ASSERT_NE (localHeader, std::string::npos);
    ASSERT_NE (entry, std::string::npos);
    const auto audioData = localHeader + 30 + audioName.size();

    struct Case
    {
        const char* name;
        std::function<void (std::string&)> damage;
        juce::String said; // after "Soubor není balík Brenvo nebo je poškozený: "
    };
    const auto member = u8 ("soubor „projekt_zvuk/t.wav“ ");
    const Case cases[] = {
        { "kontrolni-soucet", [&] (std::string& b) { b.replace (audioData + 2000, 1000, 1000, '\0'); },
          u8 ("data souboru „projekt_zvuk/t.wav“ jsou poškozená (kontrolní součet nesedí s tím, který archiv uvádí).") },
        { "zasifrovany", [&] (std::string& b) { b[entry + 8] |= 1; }, member + u8 ("je zašifrovaný.") },
        { "metoda", [&] (std::string& b) { b[entry + 10] = 12; }, member + u8 ("je zabalený metodou, kterou Brenvo nezná (12).") },
        { "hlavicka", [&] (std::string& b) { b.replace (localHeader, 4, 4, 'x'); }, member + u8 ("v archivu chybí nebo je poškozený.") },
        { "pocet", [&] (std::string& b) { b[end + 8] = b[end + 10] = 1; },
          u8 ("seznam souborů archivu je poškozený nebo nesedí s počtem souborů.") },
        // 65,535 without a ZIP64 record is a count, which the directory must bear out.
        { "pocet-65535", [&] (std::string& b) { b.replace (end + 8, 4, 4, '\xff'); },
          u8 ("seznam souborů archivu je poškozený nebo nesedí s počtem souborů.") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto damaged = bytes;
        c.damage (damaged);
        const auto package = root.getChildFile (juce::String (c.name) + ".brenvobalik");
        ASSERT_TRUE (package.replaceWithData (damaged.data(), damaged.size()));
        UnpackedPackage made;
        juce::String error;
        EXPECT_FALSE (unpackProjectPackage (package, projects, made, error));
        EXPECT_EQ (error, u8 ("Soubor není balík Brenvo nebo je poškozený: ") + c.said);
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // 70,000 members: Python's zipfile writes them with the ZIP64 extension, whose 16-bit count
    // the framework's reader took for 65,535 members.
    const auto many = root.getChildFile ("mnoho.brenvobalik");
    const auto written = test::runTool ({ "python3", "-c",
                                          "import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('projekt.brenvo', '{\"format\": \"brenvo-project\", \"tracks\": []}')\n"
                                          "    for i in range(70000):\n"
                                          "        z.writestr('projekt_zvuk/%d.wav' % i, 'x')\n",
                                          many.getFullPathName() });
    ASSERT_EQ (written.exitCode, 0) << written.output;
    UnpackedPackage made;
    juce::String error;
    EXPECT_FALSE (unpackProjectPackage (many, projects, made, error));
    EXPECT_EQ (error, u8 ("Soubor není balík Brenvo nebo je poškozený: archiv má přes 65 535 souborů nebo přes 4 GB "
                          "(rozšíření ZIP64) a takový Brenvo nepřečte."));
    EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// What the package writer writes, the reader reads, up to the member count's limit: 65,535
// members (the count that ZIP64 also uses as its mark, a count when no ZIP64 record stands beside
// it) are written and read back; one more is refused with the reason before the target is touched.
TEST_F (Package, AtTheMemberLimitWhatIsWrittenReadsBackAndOneMoreIsRefused)
{
    // The project and one small audio file under many names: the archive step is the package's
    // own, without copying 65,535 files into the staging folder first.
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/t.wav"), 0.01)), 0.0));
    const auto staged = root.getChildFile ("staging/projekt.brenvo");
    ASSERT_TRUE (staged.getParentDirectory().createDirectory());
    ASSERT_TRUE (staged.replaceWithText (R"({"format": "brenvo-project", "version": 3, "tracks": []})"));
    const auto audio = root.getChildFile ("in/t.wav");

    const struct
    {
        int members;
        const char* refusal; // empty: written
    } cases[] = {
        { 65534, "" },
        { 65535, "" },
        { 65536, "Balík by měl 65 536 souborů, ale víc než 65 535 souborů se do něj nevejde." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.members);
        std::vector<brenvo::BytePath> files { brenvo::BytePath::of (staged) };
        std::vector<std::string> names { packageProjectName };
        for (int i = 1; i < c.members; ++i)
        {
            files.push_back (brenvo::BytePath::of (audio));
            names.push_back ("projekt_zvuk/" + std::to_string (i) + ".wav");
        }
        const auto package = root.getChildFile ("Mnoho.brenvobalik");
        ASSERT_TRUE (package.replaceWithText (u8 ("dřívější balík")));
        const auto error = writePackageArchive (package, files, names, [] (double) { return true; });
        EXPECT_EQ (error, u8 (c.refusal));
        if (*c.refusal != 0)
        {
            EXPECT_EQ (package.loadFileAsString(), u8 ("dřívější balík")) << "the target is untouched";
            EXPECT_EQ (root.findChildFiles (juce::File::findFiles, false, "*"), juce::Array<juce::File> { package })
                << "no temporary beside it";
            continue;
        }

        // Opening it gets past every check to writing its first member, where the test stops it:
        // unpacking 65,535 files would take minutes of syncing each to the disk.
        UnpackedPackage made;
        juce::String unpackError;
        int heard = 0;
        EXPECT_FALSE (unpackProjectPackage (package, projects, made, unpackError, [&heard] (double) { return ++heard < 1; }));
        EXPECT_EQ (unpackError, juce::String());
        EXPECT_EQ (heard, 1);
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

        // The package's reader takes its whole directory, and an independent one the archive.
        juce::FileInputStream in (package);
        std::vector<ZipMember> read;
        EXPECT_EQ (readZipDirectory (in, read), ZipProblem::none);
        ASSERT_EQ ((int) read.size(), c.members);
        EXPECT_EQ (read.front().name, packageProjectName);
        EXPECT_EQ (read.back().name, names[c.members - 1]);
        if (test::haveTool ("unzip"))
        {
            const auto tested = test::runTool ({ "unzip", "-tqq", package.getFullPathName() });
            EXPECT_EQ (tested.exitCode, 0) << tested.output.substring (0, 2000);
        }
    }
}

// Every other limit of the reader holds the writer too, at the same figure.
TEST (PackageLimits, TheWriterStopsWhereTheReaderStops)
{
    const auto ok = juce::String();
    const struct
    {
        juce::int64 members, bytes, directory, name;
        juce::String refusal;
    } rows[] = {
        { 65535, 0xffffffffLL, maxZipDirectoryBytes, 0xffff, ok },
        { 65536, 100, 100, 10, u8 ("Balík by měl 65 536 souborů, ale víc než 65 535 souborů se do něj nevejde.") },
        { 2, 0x100000000LL, 100, 10, u8 ("Balík by měl 4,0 GB, ale musí být menší než 4 GB.") },
        { 2, (juce::int64 (5) << 30) + 1, 100, 10, u8 ("Balík by měl 5,1 GB, ale musí být menší než 4 GB.") },
        { 2, 1000, maxZipDirectoryBytes + 1, 10, u8 ("Seznam souborů balíku by měl 64,1 MB, ale víc než 64 MB se do něj nevejde.") },
        { 2, 1000, 100, 0x10000, u8 ("Jeden z názvů souborů v balíku by měl 65 536 bajtů, ale víc než 65 535 bajtů se do něj nevejde.") },
    };
    for (const auto& r : rows)
        EXPECT_EQ (storedZipLimitProblem (r.members, r.bytes, r.directory, r.name), r.refusal) << r.members;
}

// Taking an unpacked package away again removes what the unpack made and nothing else: a file put
// into its folders since, or under one of its names, stays with the folders that hold it.
TEST_F (Package, RemovingAnUnpackedPackageTakesOnlyWhatItMade)
{
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/t.wav"), 0.2)), 0.0));
    const auto package = root.getChildFile ("Song.brenvobalik");
    ASSERT_EQ (writeProjectPackage (p, package, {}), juce::String());

    UnpackedPackage made;
    juce::String error;
    ASSERT_TRUE (unpackProjectPackage (package, projects, made, error)) << error;
    const auto folder = projects.getChildFile ("Song");
    EXPECT_EQ (made.folders.front(), BytePath::of (folder));
    const auto audio = folder.getChildFile ("projekt_zvuk/t.wav");
    ASSERT_TRUE (audio.existsAsFile());
    const auto mine = folder.getChildFile (u8 ("Moje poznámky.txt"));
    ASSERT_TRUE (mine.replaceWithText ("moje"));
    // The audio replaced by a file of the user's under the same name.
    const auto replacement = folder.getChildFile ("novy.wav");
    ASSERT_TRUE (replacement.replaceWithText ("RIFF"));
    ASSERT_TRUE (replacement.moveFileTo (audio));

    removeUnpackedPackage (made);
    EXPECT_FALSE (made.projectFile.exists());
    EXPECT_EQ (mine.loadFileAsString(), "moje");
    EXPECT_EQ (audio.loadFileAsString(), "RIFF");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2); // the note and projekt_zvuk

    ASSERT_TRUE (mine.deleteFile());
    ASSERT_TRUE (audio.deleteFile());
    removeUnpackedPackage (made);
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (projects.isDirectory());
}

// Opening a named pipe waits for a writer; the open package must refuse it at once instead.
TEST_F (Package, ANamedPipeIsRefusedWithoutWaiting)
{
    const auto pipe = root.getChildFile ("Roura.brenvobalik");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    std::atomic<bool> finished { false };
    bool unpacked = true;
    juce::String error;
    UnpackedPackage made;
    std::thread opener ([&]
    {
        unpacked = unpackProjectPackage (pipe, projects, made, error);
        finished = true;
    });

    // A reader stuck in the pipe is let go by a writer that opens and closes it, so the test ends
    // either way; a refusal comes within milliseconds.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! finished && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);
    const bool waited = ! finished;
    while (! finished)
    {
        const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
        juce::Thread::sleep (5);
    }
    opener.join();

    EXPECT_FALSE (waited) << "the package's opening waited on the pipe";
    EXPECT_FALSE (unpacked);
    EXPECT_EQ (error, u8 ("Nejde o obyčejný soubor, ale o rouru, zařízení nebo soket: ") + pipe.getFullPathName());
    EXPECT_EQ (made.projectFile, juce::File());
    EXPECT_FALSE (projects.exists());
}

TEST_F (Package, WriteFailuresAreReportedAndKeepTheOldPackage)
{
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/t.wav"), 0.2)), 0.0));

    // The target's folder does not exist: the archive cannot be written.
    const auto nowhere = root.getChildFile ("neni/Song.brenvobalik");
    EXPECT_EQ (writeProjectPackage (p, nowhere, {}), u8 ("Balík se nepodařilo zapsat do ") + nowhere.getFullPathName());

    // A folder with content stands where the package should go: it is not removed.
    const auto blocked = root.getChildFile ("Obsazeno.brenvobalik");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("soubor").replaceWithText ("x"));
    EXPECT_EQ (writeProjectPackage (p, blocked, {}), u8 ("Balík se nepodařilo zapsat do ") + blocked.getFullPathName());
    EXPECT_TRUE (blocked.getChildFile ("soubor").existsAsFile());
    EXPECT_TRUE (platform::tempFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "brenvo-balik-*").isEmpty());

    const auto done = packDoneNotice (root.getChildFile ("Song.brenvobalik"));
    EXPECT_EQ (done.title, u8 ("Balík je hotový"));
    EXPECT_EQ (done.detail, u8 ("Pošli ten jeden soubor, otevře se přes Soubor, Otevřít balík."));
    EXPECT_EQ (packFailedNotice ("chyba").title, u8 ("Balík se nepodařilo vytvořit"));
}

TEST_F (Package, CopyingRunsOutsideTheProjectLock)
{
    // A large take: copying it takes a noticeable time, during which the audio thread's try-lock
    // must keep succeeding (the audio would otherwise fall silent for the whole copy).
    const auto big = root.getChildFile ("in/velky.wav");
    ASSERT_TRUE (big.getParentDirectory().createDirectory());
    {
        juce::FileOutputStream out (big);
        juce::HeapBlock<char> block (1 << 20, true);
        for (int i = 0; i < 96; ++i)
            out.write (block.get(), 1 << 20);
    }
    Project p;
    auto s = std::make_shared<Source>();
    s->file = BytePath::of (big);
    s->buffer.setSize (1, 16);
    Clip c;
    c.source = s;
    c.length = 1.0;
    p.tracks.front().clips.push_back (c);

    std::atomic<bool> done { false };
    std::atomic<int> tries { 0 }, refused { 0 };
    std::thread audio ([&] {
        while (! done)
        {
            ++tries;
            if (p.lock.tryEnter())
                p.lock.exit();
            else
                ++refused;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    const auto error = writeProjectPackage (p, root.getChildFile ("Velky.brenvobalik"), {});
    done = true;
    audio.join();

    ASSERT_EQ (error, juce::String());
    ASSERT_GT (tries.load(), 20);
    EXPECT_LT (refused.load() * 10, tries.load()) << refused.load() << " of " << tries.load() << " tries refused";
}

// Every stage of writing a package (copying the audio, writing the archive) hears its progress
// piece by piece, so a stop comes within a piece; a stopped package leaves nothing: no package,
// no temporary beside it, no staging folder.
TEST_F (Package, AStopInAnyStageIsHeardWithinAPieceAndLeavesNothing)
{
    Project p;
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/dlouhy.wav"), 300.0)), 0.0));
    p.tracks.front().clips.push_back (audioClip (p, source (wav (root.getChildFile ("in/kratky.wav"), 100.0)), 300.0));
    const auto package = root.getChildFile ("out/Song.brenvobalik");
    ASSERT_TRUE (package.getParentDirectory().createDirectory());
    const auto audioBytes = root.getChildFile ("in/dlouhy.wav").getSize() + root.getChildFile ("in/kratky.wav").getSize();
    const auto megabytes = (size_t) (audioBytes >> 20);
    ASSERT_GE (megabytes, 4u);

    struct Stage
    {
        const char* name;
        double from, to;
    };
    const std::vector<Stage> stages { { "kopie zvuku", 0.0, 0.2 }, { "archiv", 0.3, 1.0 } };

    std::vector<double> seen;
    const auto written = [&] (const LoadProgress& progress) {
        auto snapshot = takeProjectSnapshot (p);
        bool cancelled = false;
        const auto error = writeSnapshotPackage (snapshot, package, progress, cancelled);
        EXPECT_TRUE (error.isEmpty()) << error;
        return ! cancelled;
    };
    ASSERT_TRUE (written ([&seen] (double done) {
        seen.push_back (done);
        return true;
    }));
    const auto unsorted = std::is_sorted_until (seen.begin(), seen.end());
    EXPECT_EQ (unsorted, seen.end()) << *(unsorted - 1) << " before " << *unsorted;
    for (const auto& stage : stages)
        EXPECT_GE (std::count_if (seen.begin(), seen.end(), [&] (double d) { return d > stage.from && d < stage.to; }),
                   (std::ptrdiff_t) megabytes)
            << stage.name << ": heard at least once per megabyte";
    ASSERT_TRUE (package.deleteFile());

    for (const auto& stage : stages)
    {
        SCOPED_TRACE (stage.name);
        const double midway = (stage.from + stage.to) / 2.0;
        double last = 0.0;
        int heardAfterStop = -1;
        EXPECT_FALSE (written ([&] (double done) {
            last = done;
            if (heardAfterStop >= 0)
                ++heardAfterStop;
            else if (done >= midway)
                heardAfterStop = 0;
            return heardAfterStop < 0;
        }));
        EXPECT_EQ (heardAfterStop, 0) << "the stop ends the work at once";
        EXPECT_LT (last, stage.to) << "the stage did not run to its end";
        EXPECT_EQ (package.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_TRUE (platform::tempFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "brenvo-balik-*").isEmpty());
    }
}

// Unpacking is bounded by what the package declares: a member is never copied past its size, the
// declared sizes must fit the disk, and a small package claiming to hold hundreds of megabytes is
// refused before anything is written.
TEST_F (Package, UnpackingStaysWithinTheDeclaredSizesAndTheFreeSpace)
{
    BRENVO_REQUIRE_TOOL ("python3");
    ASSERT_TRUE (projects.createDirectory());

    // 32 MB of zeros declared as 1000 bytes.
    {
        const auto zip = declaredZip ("delsi.brenvobalik", R"([["projekt_zvuk/a.wav", 33554432, 1000]])");
        double most = 0.0;
        UnpackedPackage made;
        juce::String error;
        EXPECT_FALSE (unpackProjectPackage (zip, projects, made, error, [&most] (double done) {
            most = std::max (most, done);
            return true;
        }));
        EXPECT_EQ (error, u8 ("Soubor není balík Brenvo nebo je poškozený: soubor „projekt_zvuk/a.wav“ je delší, než archiv uvádí."));
        EXPECT_LE (most, 1.0); // the bytes written never passed the bytes declared
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // Members declared at 4 GB each, more of them than the disk has room for.
    {
        const auto freeBytes = projects.getBytesFreeOnVolume();
        const auto count = (int) (freeBytes / 0xfff00000LL) + 2;
        juce::StringArray rows;
        for (int i = 0; i < count; ++i)
            rows.add ("[\"projekt_zvuk/" + juce::String (i) + ".wav\", 100, 4293918720]");
        const auto zip = declaredZip ("obri.brenvobalik", "[" + rows.joinIntoString (",") + "]");
        UnpackedPackage made;
        juce::String error;
        EXPECT_FALSE (unpackProjectPackage (zip, projects, made, error));
        EXPECT_TRUE (error.startsWith (u8 ("Na disku není dost místa: rozbalený balík potřebuje "))) << error;
        EXPECT_TRUE (error.contains (u8 (" je volných jen "))) << error;
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // 300 MB declared in a package of a few hundred bytes, where the disk has the room.
    if (projects.getBytesFreeOnVolume() > (juce::int64 (500) << 20))
    {
        const auto zip = declaredZip ("nafouknuty.brenvobalik", R"([["projekt_zvuk/a.wav", 1000, 314572800]])");
        UnpackedPackage made;
        juce::String error;
        EXPECT_FALSE (unpackProjectPackage (zip, projects, made, error));
        EXPECT_TRUE (error.contains (u8 ("ale po rozbalení by měl 300 MB"))) << error;
        EXPECT_EQ (projects.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    // A deflated package declaring its true sizes still opens.
    {
        const auto zip = declaredZip ("pravy.brenvobalik", R"([["projekt_zvuk/a.wav", 5000000, 5000000]])");
        UnpackedPackage made;
        juce::String error;
        ASSERT_TRUE (unpackProjectPackage (zip, projects, made, error)) << error;
        EXPECT_EQ (made.projectFile.getSiblingFile ("projekt_zvuk/a.wav").getSize(), 5000000);
    }
}
