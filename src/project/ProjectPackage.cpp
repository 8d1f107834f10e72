#include "project/ProjectPackage.h"

#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"
#include "platform/ZipArchive.h"
#include "platform/UserFolders.h"
#include "project/ProjectJson.h"
#include "project/ProjectSaving.h"
#include "project/ProjectSnapshot.h"
#include "project/Source.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String brokenPackageText() { return cz ("Soubor není balík Brenvo nebo je poškozený."); }

// Removes a folder with everything in it when it goes out of scope: by the bytes of the names
// in it, which the copies of a song's audio keep.
struct FolderGuard
{
    BytePath folder;
    ~FolderGuard()
    {
        if (! folder.isEmpty())
            folder.removeTree();
    }
};

// The archive as writeStoredArchive lays it out (as juce::ZipFile::Builder does) for stored members: a local header and the
// data per member, a central directory entry per member, the end record.
struct StoredArchiveSize
{
    juce::int64 total = 22, directory = 0, longestName = 0;
};

StoredArchiveSize storedArchiveSize (const std::vector<BytePath>& files, const std::vector<std::string>& names)
{
    StoredArchiveSize size;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto nameBytes = (juce::int64) names[i].size();
        size.directory += 46 + nameBytes;
        size.total += 30 + nameBytes + files[i].size() + 46 + nameBytes;
        size.longestName = juce::jmax (size.longestName, nameBytes);
    }
    return size;
}

// Every file below the folder, at any depth, in the order of their bytes; links are not followed.
void collectFiles (const BytePath& folder, std::vector<BytePath>& files)
{
    for (const auto& entry : folder.list())
    {
        const auto path = folder.child (entry.name);
        if (entry.folder)
            collectFiles (path, files);
        else if (! entry.link)
            files.push_back (path);
    }
}

// Unpacking copies a member in pieces of this size, hearing the progress callback after each;
// writing an archive copies its members the same way.
constexpr int copyPieceBytes = 1 << 20;

// Unpacking leaves this much room on the disk beyond what the members take: the song and the
// rest of the system go on writing there.
juce::int64 unpackMargin (juce::int64 total) { return total / 20 + (juce::int64 (64) << 20); }

// The program writes every member stored, so a package expands to at most its own size. A large
// package claiming far more than that is no package of ours, whatever its compression.
constexpr juce::int64 largeUnpackBytes = juce::int64 (256) << 20;
constexpr juce::int64 absurdExpansion = 100;

// The private staging folders of package writes: brenvo-balik-<pid>-<time>.
constexpr const char* stagingPrefix = "brenvo-balik-";

void putShort (juce::MemoryOutputStream& out, int value) { out.writeShort ((short) value); }
void putInt (juce::MemoryOutputStream& out, juce::uint32 value) { out.writeInt ((int) value); }

// A member's fixed fields from "version needed" to the name's length, as local header and central
// directory share them: stored, the name's bytes flagged as UTF-8 when they are, DOS time of the file.
void putMemberFields (juce::MemoryOutputStream& out, const BytePath& file, const std::string& name, juce::uint32 crc,
                      juce::uint32 size)
{
    const juce::Time time (file.modifiedMs());
    putShort (out, 10);
    putShort (out, BytePath ("/" + name).isUtf8() ? 1 << 11 : 0);
    putShort (out, 0);
    putShort (out, (time.getHours() << 11) + (time.getMinutes() << 5) + time.getSeconds() / 2);
    putShort (out, ((juce::jmax (1980, time.getYear()) - 1980) << 9) + ((time.getMonth() + 1) << 5) + time.getDayOfMonth());
    putInt (out, crc);
    putInt (out, size);
    putInt (out, size);
    putShort (out, (int) name.size());
    putShort (out, 0);
}

enum class ArchiveWrite { done, stopped, failed };

// Writes the stored (uncompressed) ZIP archive of the files under their names into `out`, in
// pieces, asking `goOn` (the share written) after each: a stop is heard within a piece. Each
// member's checksum is computed as its data is copied and written into its header afterwards.
ArchiveWrite writeStoredArchive (ReplacementFile& out, const std::vector<BytePath>& files, const std::vector<std::string>& names,
                                 juce::int64 expectedSize, const std::function<bool (double)>& goOn)
{
    juce::HeapBlock<char> buffer (copyPieceBytes);
    juce::MemoryOutputStream directory;
    juce::int64 position = 0;
    const auto put = [&] (const juce::MemoryOutputStream& block) {
        const bool ok = out.write (block.getData(), block.getDataSize());
        position += (juce::int64) block.getDataSize();
        return ok;
    };

    for (size_t i = 0; i < files.size(); ++i)
    {
        const auto& name = names[i];
        const auto size = files[i].size();
        const auto headerStart = position;

        juce::MemoryOutputStream header;
        putInt (header, 0x04034b50);
        putMemberFields (header, files[i], name, 0, (juce::uint32) size);
        header.write (name.data(), name.size());
        if (! put (header))
            return ArchiveWrite::failed;

        const auto in = files[i].openInput();
        if (in == nullptr)
            return ArchiveWrite::failed;
        uLong crc = ::crc32 (0L, Z_NULL, 0);
        juce::int64 copied = 0;
        while (copied < size)
        {
            if (! goOn ((double) position / (double) expectedSize))
                return ArchiveWrite::stopped;
            const int got = in->read (buffer.get(), (int) juce::jmin<juce::int64> (copyPieceBytes, size - copied));
            if (got <= 0 || ! out.write (buffer.get(), (size_t) got))
                return ArchiveWrite::failed;
            crc = ::crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) got);
            copied += got;
            position += got;
        }

        // The checksum sits 14 bytes into the local header.
        juce::MemoryOutputStream checksum;
        putInt (checksum, (juce::uint32) crc);
        if (! out.writeAt (headerStart + 14, checksum.getData(), checksum.getDataSize()))
            return ArchiveWrite::failed;

        putInt (directory, 0x02014b50);
        putShort (directory, 0x0014);
        putMemberFields (directory, files[i], name, (juce::uint32) crc, (juce::uint32) size);
        putShort (directory, 0); // comment
        putShort (directory, 0); // disk
        putShort (directory, 0); // internal attributes
        putInt (directory, 0);   // external attributes
        putInt (directory, (juce::uint32) headerStart);
        directory.write (name.data(), name.size());
    }

    const auto directoryStart = position;
    juce::MemoryOutputStream end;
    putInt (end, 0x06054b50);
    putShort (end, 0);
    putShort (end, 0);
    putShort (end, (int) files.size());
    putShort (end, (int) files.size());
    putInt (end, (juce::uint32) directory.getDataSize());
    putInt (end, (juce::uint32) directoryStart);
    putShort (end, 0);
    if (! put (directory) || ! put (end))
        return ArchiveWrite::failed;
    return position == expectedSize ? ArchiveWrite::done : ArchiveWrite::failed;
}

juce::String packageBaseName (const juce::File& package)
{
    const auto name = package.getFileNameWithoutExtension();
    if (name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
        return cz ("Balík");
    return name;
}

// Creates a new folder that did not exist before (never one somebody else made meanwhile).
juce::File createFreshFolder (const juce::File& parent, const juce::String& name)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto folder = parent.getNonexistentChildFile (name, {}, true);
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) == 0)
            return folder;
        if (errno != EEXIST)
            return {};
    }
    return {};
}
} // namespace

juce::File defaultPackageFile (const juce::File& currentProjectFile)
{
    return platform::appDocumentsFolder().getChildFile (songNameOf (currentProjectFile) + packageExtension);
}

juce::File packageFileForChoice (const juce::File& chosen)
{
    if (chosen.getFileName().containsChar ('.'))
        return chosen;
    return chosen.getSiblingFile (chosen.getFileName() + packageExtension);
}

juce::String writeProjectPackage (Project& project, const juce::File& target, const juce::var& layout)
{
    project.layout = layout;
    auto snapshot = takeProjectSnapshot (project);
    bool cancelled = false;
    return writeSnapshotPackage (snapshot, target, nullptr, cancelled);
}

juce::String writeSnapshotPackage (ProjectSnapshot& snapshot, const juce::File& target, const LoadProgress& progress,
                                   bool& cancelled)
{
    cancelled = false;
    const auto goOn = [&] (double done) {
        cancelled = cancelled || (progress != nullptr && ! progress (done));
        return ! cancelled;
    };

    if (const auto problem = frameworkPathProblem (target); problem.isNotEmpty())
        return problem;

    const auto stagingFolder = platform::tempFolder().getNonexistentChildFile (
        stagingPrefix + juce::String ((int) ::getpid()) + "-" + juce::String (juce::Time::currentTimeMillis()), {}, false);
    if (! stagingFolder.createDirectory())
        return cz ("Nepodařilo se vytvořit složku ") + stagingFolder.getFullPathName();
    const FolderGuard staging { BytePath::of (stagingFolder) };

    const auto stagedProject = stagingFolder.getChildFile (packageProjectName);
    const auto stagedAudio = BytePath::of (projectAudioFolder (stagedProject));

    // The copies are the package's own: the song's sources keep their paths.
    std::vector<BytePath> placed;
    juce::String error;
    if (! placeAudioInFolder (snapshot.sources, stagedAudio, placed, error, [&] (double done) { return goOn (0.2 * done); }))
        return cancelled ? juce::String() : error;
    if (! goOn (0.2))
        return {};
    SourceFiles copies;
    for (size_t i = 0; i < placed.size(); ++i)
        if (! placed[i].isEmpty())
            copies[snapshot.sources[i].source.get()] = placed[i];

    if (! writeSnapshotFile (snapshot, stagedProject, copies, [&] (double done) { return goOn (juce::jmin (0.3, 0.2 + 0.1 * done)); }, error))
        return cancelled || error.isEmpty() ? juce::String() : error;
    if (! goOn (0.3))
        return {};

    // The project first, then the audio in the order of its names' bytes, each stored by them.
    std::vector<BytePath> audio;
    collectFiles (stagedAudio, audio);
    std::sort (audio.begin(), audio.end());
    std::vector<BytePath> files { BytePath::of (stagedProject) };
    files.insert (files.end(), audio.begin(), audio.end());

    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back (f.relativeFrom (staging.folder));

    return writePackageArchive (target, files, names, [&] (double done) { return goOn (0.3 + 0.7 * done); });
}

juce::String writePackageArchive (const juce::File& target, const std::vector<BytePath>& files,
                                  const std::vector<std::string>& names, const std::function<bool (double)>& goOn)
{
    const auto writeFailed = cz ("Balík se nepodařilo zapsat do ") + target.getFullPathName();

    // What the reader would refuse is refused here, before the target is touched.
    const auto size = storedArchiveSize (files, names);
    if (const auto problem = storedZipLimitProblem ((juce::int64) files.size(), size.total, size.directory, size.longestName);
        problem.isNotEmpty())
        return problem;

    // Leftovers of a package write that was killed go first; the archive replaces the target
    // only once it is complete.
    removeStaleTemporariesOf (target);
    if (target.isDirectory())
        target.deleteFile(); // only an empty folder goes
    if (target.isDirectory())
        return writeFailed;
    ReplacementFile archive (target);
    if (! archive.isOpen())
        return writeFailed;
    const auto written = writeStoredArchive (archive, files, names, size.total, goOn);
    if (written == ArchiveWrite::stopped)
        return {};
    if (written == ArchiveWrite::failed || ! archive.finish (0644) || ! archive.putInPlace())
        return writeFailed;
    return {};
}

int removeStalePackageStaging()
{
    int removed = 0;
    const auto temp = BytePath::of (platform::tempFolder());
    const std::string prefix (stagingPrefix);
    for (const auto& entry : temp.list())
    {
        // brenvo-balik-<pid>-<time>: the process that staged it is gone.
        if (! entry.folder || entry.link || entry.name.compare (0, prefix.size(), prefix) != 0)
            continue;
        const auto rest = entry.name.substr (prefix.size());
        const auto pid = rest.substr (0, rest.find ('-'));
        if (pid.empty() || pid.find_first_not_of ("0123456789") != std::string::npos || pid.size() > 9)
            continue;
        const int id = std::atoi (pid.c_str());
        if (id == (int) ::getpid() || ::kill ((pid_t) id, 0) == 0 || errno != ESRCH)
            continue;
        if (temp.child (entry.name).removeTree())
            ++removed;
    }
    return removed;
}

juce::File unpackFolderFor (const juce::File& package, const juce::File& projectsFolder)
{
    return projectsFolder.getNonexistentChildFile (packageBaseName (package), {}, true);
}

namespace
{
// What an unpack made, noted as it goes, and taken away again unless kept.
class UnpackRecord
{
public:
    explicit UnpackRecord (UnpackedPackage& r) : record (r) {}
    ~UnpackRecord()
    {
        if (! keep)
            removeUnpackedPackage (record);
    }
    UnpackRecord (const UnpackRecord&) = delete;
    UnpackRecord& operator= (const UnpackRecord&) = delete;

    // Makes the folder and the ones above it up to the package's own; false when one of them is
    // a file.
    bool makeFolder (const BytePath& folder)
    {
        if (folder.isFolder())
            return true;
        if (folder.exists() || folder.isLink() || ! makeFolder (folder.parent()))
            return false;
        if (::mkdir (folder.c_str(), 0755) != 0)
            return false;
        record.folders.push_back (folder);
        return true;
    }

    void madeFile (const BytePath& file)
    {
        struct stat info {};
        if (::lstat (file.c_str(), &info) == 0)
            record.files.push_back ({ file, (juce::uint64) info.st_dev, (juce::uint64) info.st_ino });
    }

    void renamed (const BytePath& from, const BytePath& to)
    {
        for (auto& f : record.files)
            if (f.file == from)
                f.file = to;
    }

    UnpackedPackage& record;
    bool keep = false;
};

juce::String memberName (const std::string& name) { return cz ("„") + displayTextOf (name) + cz ("“"); }
} // namespace

bool unpackProjectPackage (const juce::File& package, const juce::File& projectsFolder, UnpackedPackage& unpacked,
                           juce::String& error, const LoadProgress& progress)
{
    error.clear();
    unpacked = {};
    const auto refuse = [&error] (const juce::String& why) {
        error = brokenPackageText().dropLastCharacters (1) + ": " + why;
        return false;
    };

    if (const auto problem = frameworkPathProblem (package); problem.isNotEmpty())
    {
        error = problem;
        return false;
    }

    // A named pipe or a device would block the opening until something writes to it.
    juce::int64 packageSize = 0;
    if (const auto problem = regularFileProblem (package, packageSize); problem != ReadProblem::none)
    {
        error = readProblemText (problem, package);
        return false;
    }
    juce::FileInputStream archive (package);
    if (archive.failedToOpen())
    {
        error = readProblemText (ReadProblem::unreadable, package);
        return false;
    }

    std::vector<ZipMember> members;
    if (const auto problem = readZipDirectory (archive, members); problem != ZipProblem::none)
        return refuse (zipProblemText (problem));

    // Every member is checked before anything is written.
    bool hasProject = false;
    juce::int64 total = 0;
    for (auto& m : members)
    {
        std::replace (m.name.begin(), m.name.end(), '\\', '/');
        if (m.isSymbolicLink())
            return refuse (memberName (m.name) + cz (" je odkaz a odkazy balík Brenvo nemá."));
        if (! isSafeZipMemberName (m.name))
            return refuse (cz ("soubor ") + memberName (m.name) + cz (" by se rozbalil mimo složku balíku."));
        hasProject = hasProject || m.name == packageProjectName;
        total += m.size;
    }
    if (! hasProject)
        return refuse (members.empty() ? cz ("archiv je prázdný.")
                                       : cz ("chybí v něm projekt ") + memberName (packageProjectName) + ".");

    if (! projectsFolder.createDirectory())
    {
        error = cz ("Nepodařilo se vytvořit složku ") + projectsFolder.getFullPathName();
        return false;
    }

    // The members' declared sizes must fit the disk before anything is written; each member is
    // then held to its declared size.
    const auto needed = total + unpackMargin (total);
    const auto freeBytes = projectsFolder.getBytesFreeOnVolume();
    if (needed > freeBytes)
    {
        error = cz ("Na disku není dost místa: rozbalený balík potřebuje ") + memoryText (needed)
                + cz (" i s rezervou, ve složce ") + projectsFolder.getFullPathName() + cz (" je volných jen ")
                + memoryText (freeBytes) + ".";
        return false;
    }
    if (total > largeUnpackBytes && total > absurdExpansion * packageSize)
    {
        error = cz ("Balík má jen ") + memoryText (packageSize) + cz (", ale po rozbalení by měl ") + memoryText (total)
                + cz (". Tak velký rozdíl u balíku Brenvo nebývá, soubor je poškozený nebo podvržený, a tak ho nerozbalím.");
        return false;
    }
    const auto base = packageBaseName (package);
    const auto folder = createFreshFolder (projectsFolder, base);
    if (folder == juce::File())
    {
        error = cz ("Nepodařilo se vytvořit složku ") + projectsFolder.getChildFile (base).getFullPathName();
        return false;
    }
    UnpackRecord made (unpacked);
    const auto folderPath = BytePath::of (folder);
    unpacked.folders.push_back (folderPath);

    const auto unpackFailed = cz ("Balík se nepodařilo rozbalit do ") + folder.getFullPathName();
    juce::int64 written = 0;
    auto goOn = [&progress, &written, total] {
        return ! progress || progress (total > 0 ? (double) written / (double) total : 1.0);
    };
    juce::HeapBlock<char> buffer (copyPieceBytes);
    for (const auto& m : members)
    {
        // The member's bytes are its name on the disk, whatever they are.
        const auto dest = folderPath.child (m.name);
        if (dest.bytes().compare (0, folderPath.bytes().size() + 1, folderPath.bytes() + "/") != 0)
            return refuse (cz ("soubor ") + memberName (m.name) + cz (" by se rozbalil mimo složku balíku."));

        if (m.isFolder())
        {
            if (! made.makeFolder (dest))
                return refuse (memberName (m.name) + cz (" je v archivu jako soubor i jako složka."));
            continue;
        }
        if (dest.isFolder() || ! made.makeFolder (dest.parent()))
            return refuse (memberName (m.name) + cz (" je v archivu jako soubor i jako složka."));
        // A member named twice: its first copy is this unpack's own.
        if ((dest.exists() || dest.isLink()) && ! dest.removeFile())
            return refuse (memberName (m.name) + cz (" je v archivu dvakrát."));

        juce::String problem;
        const auto in = openZipMember (archive, m, problem);
        if (in == nullptr)
            return refuse (problem);

        const auto out = dest.createOutput();
        // A write that fails with the disk (nearly) full failed for want of room, whatever else
        // filled it meanwhile.
        const auto writeFailed = [&] {
            if (folder.getBytesFreeOnVolume() >= copyPieceBytes)
                return unpackFailed;
            return cz ("Při rozbalování balíku došlo místo na disku. Balík potřebuje ") + memoryText (needed)
                   + cz (" i s rezervou, ve složce ") + projectsFolder.getFullPathName() + cz (" bylo předtím volných ")
                   + memoryText (freeBytes) + cz (". Rozbalená část je zase pryč.");
        };
        if (out == nullptr)
        {
            error = writeFailed();
            return false;
        }
        made.madeFile (dest);
        std::uint32_t crc = 0;
        juce::int64 copied = 0;
        for (;;)
        {
            // One byte beyond the declared size is asked for, so that a longer stream shows.
            const auto wanted = (int) juce::jmin<juce::int64> (copyPieceBytes, m.size - copied + 1);
            const int got = in->read (buffer.get(), wanted);
            if (got <= 0)
                break;
            if (copied + got > m.size)
                return refuse (cz ("soubor ") + memberName (m.name) + cz (" je delší, než archiv uvádí."));
            if (! out->write (buffer.get(), (size_t) got))
            {
                error = writeFailed();
                return false;
            }
            crc = zipCrc (crc, buffer.get(), (size_t) got);
            copied += got;
            written += got;
            if (! goOn())
                return false;
        }
        if (copied != m.size)
            return refuse (cz ("soubor ") + memberName (m.name) + cz (" je kratší, než archiv uvádí: archiv je useknutý nebo poškozený."));
        if (crc != m.crc)
            return refuse (cz ("data souboru ") + memberName (m.name)
                           + cz (" jsou poškozená (kontrolní součet nesedí s tím, který archiv uvádí)."));
    }

    auto file = folder.getChildFile (packageProjectName);
    const auto named = folder.getChildFile (base + ".brenvo");
    if (named != file && ! named.exists() && file.moveFileTo (named))
    {
        made.renamed (BytePath::of (file), BytePath::of (named));
        file = named;
    }

    made.keep = true;
    unpacked.projectFile = file;
    return true;
}

void removeUnpackedPackage (const UnpackedPackage& unpacked)
{
    for (auto f = unpacked.files.rbegin(); f != unpacked.files.rend(); ++f)
    {
        // Only the file the unpack made: the same one, not one put under its name since.
        struct stat info {};
        if (::lstat (f->file.c_str(), &info) == 0 && S_ISREG (info.st_mode)
            && (juce::uint64) info.st_dev == f->device && (juce::uint64) info.st_ino == f->inode)
            ::unlink (f->file.c_str());
    }
    // Deepest first; a folder something else put files into stays.
    for (auto f = unpacked.folders.rbegin(); f != unpacked.folders.rend(); ++f)
        ::rmdir (f->c_str());
}

Notice packFailedNotice (const juce::String& error) { return { cz ("Balík se nepodařilo vytvořit"), error, {} }; }

Notice packDoneNotice (const juce::File& target)
{
    return { cz ("Balík je hotový"), target.getFullPathName(),
             cz ("Pošli ten jeden soubor, otevře se přes Soubor, Otevřít balík.") };
}

Notice unpackFailedNotice (const juce::String& error) { return { cz ("Balík se nepodařilo otevřít"), error, {} }; }

Notice packageSongFailedNotice (const juce::File& package, const juce::File& unpackedSong, const OpenedProject& opened)
{
    auto reason = opened.error;
    if (reason.isEmpty())
        reason = opened.readProblem != ReadProblem::none ? readProblemText (opened.readProblem, unpackedSong)
                                                         : cz ("Soubor není projekt Brenvo nebo je poškozený.");
    reason = reason.replace (unpackedSong.getFullPathName(), memberName (packageProjectName));
    return { cz ("Balík se nepodařilo otevřít"),
             cz ("Projekt v balíku ") + package.getFullPathName() + cz (" se nepodařilo otevřít. Co se z balíku rozbalilo, zase mažu."),
             reason };
}
} // namespace brenvo
