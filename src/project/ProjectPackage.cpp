#include "project/ProjectPackage.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"
#include "project/ProjectJson.h"
#include "project/ProjectSaving.h"
#include "project/ProjectSnapshot.h"
#include "project/Source.h"

#include <sys/stat.h>

#include <cerrno>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String brokenPackageText() { return cz ("Soubor není balík Brenvo nebo je poškozený."); }

// Removes a folder with everything in it when it goes out of scope, unless kept.
struct FolderGuard
{
    juce::File folder;
    bool keep = false;
    ~FolderGuard()
    {
        if (! keep && folder != juce::File())
            folder.deleteRecursively (false);
    }
};

// The archive as juce::ZipFile::Builder lays it out for stored members: a local header and the
// data per member, a central directory entry per member, the end record.
juce::int64 storedArchiveSize (const juce::Array<juce::File>& files, const juce::StringArray& names)
{
    juce::int64 size = 22;
    for (int i = 0; i < files.size(); ++i)
    {
        const auto nameBytes = (juce::int64) names[i].getNumBytesAsUTF8();
        size += 30 + nameBytes + files[i].getSize() + 46 + nameBytes;
    }
    return size;
}

// Without the ZIP64 extension sizes, offsets and the member count must fit in 32 and 16 bits.
constexpr juce::int64 maxArchiveBytes = 0xffffffffLL;
constexpr int maxArchiveMembers = 0xffff;

// Unpacking copies a member in pieces of this size, hearing the progress callback after each.
constexpr int copyPieceBytes = 1 << 20;

// A member's name is safe when it stays inside the folder it is unpacked into.
bool isSafeMemberName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/'))
        return false;
    juce::StringArray parts;
    parts.addTokens (name, "/", {});
    for (const auto& part : parts)
        if (part == "..")
            return false;
    return true;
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
    const auto writeFailed = cz ("Balík se nepodařilo zapsat do ") + target.getFullPathName();
    const auto goOn = [&] (double done) {
        cancelled = cancelled || (progress != nullptr && ! progress (done));
        return ! cancelled;
    };

    FolderGuard staging { platform::tempFolder().getNonexistentChildFile (
        "brenvo-balik-" + juce::String (juce::Time::currentTimeMillis()), {}, false) };
    if (! staging.folder.createDirectory())
        return cz ("Nepodařilo se vytvořit složku ") + staging.folder.getFullPathName();

    const auto stagedProject = staging.folder.getChildFile (packageProjectName);

    // The copies are the package's own: the song's sources keep their paths.
    std::vector<juce::File> placed;
    juce::String error;
    if (! placeAudioInFolder (snapshot.sources, projectAudioFolder (stagedProject), placed, error))
        return error;
    if (! goOn (0.2))
        return {};
    SourceFiles copies;
    for (size_t i = 0; i < placed.size(); ++i)
        if (placed[i] != juce::File())
            copies[snapshot.sources[i].source.get()] = placed[i];

    juce::String text;
    if (! snapshotToText (snapshot, stagedProject, copies, [&] (double done) { return goOn (0.2 + 0.4 * done); }, text))
        return {};
    if (const auto problem = projectTextProblem (text); problem.isNotEmpty())
        return problem;
    if (! writeTextFileAtomically (stagedProject, text, error))
        return cz ("Nepodařilo se zapsat projekt.");
    text = {};
    if (! goOn (0.7))
        return {};

    // The project first, then the audio in name order.
    auto audio = projectAudioFolder (stagedProject).findChildFiles (juce::File::findFiles, true, "*");
    audio.sort();
    juce::Array<juce::File> files { stagedProject };
    files.addArray (audio);

    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getRelativePathFrom (staging.folder).replaceCharacter ('\\', '/'));

    const auto expectedSize = storedArchiveSize (files, names);
    if (expectedSize > maxArchiveBytes || files.size() > maxArchiveMembers)
        return cz ("Balík by měl přes 4 GB a tak velký se zapsat nedá.");

    juce::ZipFile::Builder builder;
    for (int i = 0; i < files.size(); ++i)
        builder.addFile (files[i], 0, names[i]);

    // The archive replaces the target only once it is complete.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), 1 << 16);
        if (out.failedToOpen())
            return writeFailed;
        const bool written = builder.writeToStream (out, nullptr);
        out.flush();
        if (! written || out.getStatus().failed())
            return writeFailed;
    }
    if (temporary.getFile().getSize() != expectedSize)
        return writeFailed;

    if (target.isDirectory())
        target.deleteFile(); // only an empty folder goes
    if (! syncAndRename (temporary.getFile(), target))
        return writeFailed;
    return {};
}

juce::File unpackFolderFor (const juce::File& package, const juce::File& projectsFolder)
{
    return projectsFolder.getNonexistentChildFile (packageBaseName (package), {}, true);
}

bool unpackProjectPackage (const juce::File& package, const juce::File& projectsFolder, juce::File& projectFile,
                           juce::String& error, const LoadProgress& progress)
{
    error.clear();
    projectFile = juce::File();

    // A named pipe or a device would block the opening until something writes to it.
    if (! platform::isRegularFile (package))
    {
        error = brokenPackageText();
        return false;
    }

    juce::ZipFile zip (package);
    const int count = zip.getNumEntries();

    // Every member is checked before anything is written.
    bool hasProject = false;
    juce::StringArray names;
    juce::int64 total = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto name = entry->filename.replaceCharacter ('\\', '/');
        if (entry->isSymbolicLink || ! isSafeMemberName (name))
        {
            error = brokenPackageText();
            return false;
        }
        hasProject = hasProject || name == packageProjectName;
        names.add (name);
        total += juce::jmax<juce::int64> (0, entry->uncompressedSize);
    }
    if (count == 0 || ! hasProject)
    {
        error = brokenPackageText();
        return false;
    }

    if (! projectsFolder.createDirectory())
    {
        error = cz ("Nepodařilo se vytvořit složku ") + projectsFolder.getFullPathName();
        return false;
    }
    const auto base = packageBaseName (package);
    FolderGuard target { createFreshFolder (projectsFolder, base) };
    if (target.folder == juce::File())
    {
        error = cz ("Nepodařilo se vytvořit složku ") + projectsFolder.getChildFile (base).getFullPathName();
        return false;
    }

    const auto unpackFailed = cz ("Balík se nepodařilo rozbalit do ") + target.folder.getFullPathName();
    juce::int64 written = 0;
    auto goOn = [&progress, &written, total] {
        return ! progress || progress (total > 0 ? (double) written / (double) total : 1.0);
    };
    juce::HeapBlock<char> buffer (copyPieceBytes);
    for (int i = 0; i < count; ++i)
    {
        const auto& name = names[i];
        const auto dest = target.folder.getChildFile (name);
        if (! dest.isAChildOf (target.folder))
        {
            error = brokenPackageText();
            return false;
        }

        if (name.endsWithChar ('/'))
        {
            if (! dest.createDirectory())
            {
                error = brokenPackageText(); // a file of that name came first
                return false;
            }
            continue;
        }

        if (dest.isDirectory() || ! dest.getParentDirectory().createDirectory() || ! dest.deleteFile())
        {
            error = brokenPackageText();
            return false;
        }

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr)
        {
            error = brokenPackageText();
            return false;
        }

        juce::FileOutputStream out (dest, 1 << 16);
        if (out.failedToOpen())
        {
            error = unpackFailed;
            return false;
        }
        juce::int64 copied = 0;
        for (;;)
        {
            const int got = in->read (buffer.get(), copyPieceBytes);
            if (got <= 0)
                break;
            if (! out.write (buffer.get(), (size_t) got))
                break;
            copied += got;
            written += got;
            if (! goOn())
                return false;
        }
        out.flush();
        if (out.getStatus().failed())
        {
            error = unpackFailed;
            return false;
        }
        if (copied != zip.getEntry (i)->uncompressedSize)
        {
            error = brokenPackageText(); // truncated or damaged member
            return false;
        }
    }

    auto file = target.folder.getChildFile (packageProjectName);
    if (! file.existsAsFile())
    {
        error = brokenPackageText();
        return false;
    }
    const auto named = target.folder.getChildFile (base + ".brenvo");
    if (named != file && file.moveFileTo (named))
        file = named;

    target.keep = true;
    projectFile = file;
    return true;
}

Notice packFailedNotice (const juce::String& error) { return { cz ("Balík se nepodařilo vytvořit"), error, {} }; }

Notice packDoneNotice (const juce::File& target)
{
    return { cz ("Balík je hotový"), target.getFullPathName(),
             cz ("Pošli ten jeden soubor, otevře se přes Soubor, Otevřít balík.") };
}

Notice unpackFailedNotice (const juce::String& error) { return { cz ("Balík se nepodařilo otevřít"), error, {} }; }
} // namespace brenvo
