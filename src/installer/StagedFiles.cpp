/*
 * Writes a set of files so that a failure part way can be undone. `open` makes the missing folders
 * and adds a ReplacementFile to the list, stageText and stageCopy fill and finish it, and `commit`
 * then puts the files in place in that order. The flags nameWasFree and inPlace of each entry,
 * together with madeFolders, tell takeBack what it may remove. The destructor calls takeBack
 * unless a commit went through or it has already run.
 */
#include "installer/StagedFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

juce::String folderFailedText (const juce::File& folder, int code)
{
    return cz ("Nepodařilo se vytvořit složku ") + folder.getFullPathName() + ": " + fileErrorReason (code);
}

// Points into the File's own string, so it is valid only while that File lives unchanged.
const char* raw (const juce::File& f) { return f.getFullPathName().toRawUTF8(); }
} // namespace

juce::String writeFailedText (const juce::File& file) { return cz ("Nepodařilo se zapsat soubor ") + file.getFullPathName(); }

StagedFiles::~StagedFiles()
{
    if (! committed)
        takeBack();
}

bool StagedFiles::makeFolder (const juce::File& folder, juce::String& error)
{
    // lstat: a name that is there, a link included, is not made again.
    juce::Array<juce::File> missing;
    auto existing = folder;
    struct stat info {};
    // Climbs to the nearest name that exists, putting each missing step in front: for /a/b/c with
    // only /a there, the list ends as /a/b, /a/b/c.
    while (::lstat (raw (existing), &info) != 0)
    {
        // Only "not there" lets the climb go on. The root is its own parent, so the second test
        // ends the loop there.
        if (errno != ENOENT || existing == existing.getParentDirectory())
        {
            error = folderFailedText (folder, errno);
            return false;
        }
        missing.insert (0, existing);
        existing = existing.getParentDirectory();
    }
    // The nearest existing step must be a folder; a link to one is the user's own layout.
    if (::stat (raw (existing), &info) != 0 || ! S_ISDIR (info.st_mode))
    {
        error = cz ("Nepodařilo se vytvořit složku ") + folder.getFullPathName() + cz (": v cestě je ") + existing.getFullPathName()
              + cz (", a to není složka.");
        return false;
    }
    // mkdir never follows a link at the name it makes.
    for (const auto& f : missing)
    {
        if (::mkdir (raw (f), 0755) != 0)
        {
            error = folderFailedText (folder, errno);
            return false;
        }
        // Noted as soon as it is made, so that a failure at a later step still lets takeBack
        // remove it.
        madeFolders.add (f);
    }
    return true;
}

ReplacementFile* StagedFiles::open (const juce::File& target, juce::String& error)
{
    struct stat info {};
    // Any other lstat failure counts as taken, so takeBack will not delete a file it cannot be
    // sure was new. `info` is then still zeroed and does not pass for a folder.
    const bool nameWasFree = ::lstat (raw (target), &info) != 0 && errno == ENOENT;
    if (! nameWasFree && S_ISDIR (info.st_mode))
    {
        error = writeFailedText (target) + ": " + fileErrorReason (EISDIR);
        return nullptr;
    }
    if (! makeFolder (target.getParentDirectory(), error))
        return nullptr;
    auto file = std::make_unique<ReplacementFile> (target);
    if (! file->isOpen())
    {
        error = writeFailedText (target) + ": " + file->getProblem();
        return nullptr;
    }
    files.push_back ({ target, std::move (file), nameWasFree });
    // The entry holds the file by pointer, so this result survives further growth of the list; it
    // ends with takeBack or this object.
    return files.back().file.get();
}

bool StagedFiles::stageText (const juce::File& target, const juce::String& text, int mode, juce::String& error)
{
    auto* file = open (target, error);
    if (file == nullptr)
        return false;
    const char* utf8 = text.toRawUTF8();
    // The length is in bytes, not characters, as Czech letters take two in UTF-8. After a failure
    // the entry stays listed until takeBack or the destructor drops its file.
    if (file->write (utf8, std::strlen (utf8)) && file->finish (mode))
        return true;
    error = writeFailedText (target) + ": " + file->getProblem();
    return false;
}

bool StagedFiles::stageCopy (const juce::File& source, const juce::File& target, int mode, juce::String& error)
{
    auto* file = open (target, error);
    if (file == nullptr)
        return false;
    if (! copyFileInto (source, *file, error))
        return false;
    if (file->finish (mode))
        return true;
    error = writeFailedText (target) + ": " + file->getProblem();
    return false;
}

bool StagedFiles::commit (juce::String& error)
{
    for (auto& s : files)
    {
        // Skips what is already in place, so a repeated commit resumes at the file that failed,
        // and entries whose file takeBack has dropped.
        if (s.inPlace || s.file == nullptr)
            continue;
        if (! s.file->putInPlace())
        {
            error = writeFailedText (s.target) + ": " + s.file->getProblem();
            // `committed` stays false here, so the destructor still takes back the files placed
            // before this one.
            return false;
        }
        s.inPlace = true;
    }
    committed = true;
    return true;
}

// Folders are removed in reverse order of making, because a parent is empty only once its child is
// gone: /a/b/c goes before /a/b.
void StagedFiles::takeBack()
{
    for (auto& s : files)
    {
        // When the unlink fails the flag stays set, so inPlace() still reports the file as left
        // behind.
        if (s.inPlace && s.nameWasFree)
            s.inPlace = ::unlink (raw (s.target)) != 0;
        if (! s.inPlace)
            s.file.reset(); // a temporary goes with its file
    }
    // Only when empty: whatever someone else put there since keeps its folder.
    for (int i = madeFolders.size(); --i >= 0;)
        ::rmdir (raw (madeFolders.getReference (i)));
    madeFolders.clear();
    // Nothing is left to undo, so this keeps the destructor from running the same steps again.
    committed = true;
}

juce::StringArray StagedFiles::targets() const
{
    juce::StringArray paths;
    for (const auto& s : files)
        paths.add (s.target.getFullPathName());
    return paths;
}

juce::StringArray StagedFiles::inPlace() const
{
    juce::StringArray paths;
    for (const auto& s : files)
        if (s.inPlace)
            paths.add (s.target.getFullPathName());
    return paths;
}

bool replaceFile (const juce::File& target, const juce::String& text, int mode, juce::String& error)
{
    StagedFiles staged;
    // When either step fails, the destructor of `staged` removes the temporary file on return and
    // the target keeps its old content.
    return staged.stageText (target, text, mode, error) && staged.commit (error);
}
} // namespace brenvo::installer
