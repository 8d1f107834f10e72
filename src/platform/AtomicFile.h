#pragma once

#include "platform/BytePath.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace brenvo
{
// A new file made whole under a temporary name of its own beside its target and put in place by
// renaming it over the target's name. The temporary is created exclusively, so nothing that was
// already there, a link included, is ever opened; the rename replaces a regular file or a link
// itself, never what it leads to, and nothing at all where the name, or the end of its links, is
// a folder, pipe, device or socket (told once, see takeLeftAloneFiles). The target's folder must
// exist. The temporary goes with the object unless it was put in place.
class ReplacementFile
{
public:
    explicit ReplacementFile (const juce::File& target);
    explicit ReplacementFile (const BytePath& target);
    ~ReplacementFile();

    ReplacementFile (const ReplacementFile&) = delete;
    ReplacementFile& operator= (const ReplacementFile&) = delete;

    bool isOpen() const { return fd >= 0; }
    bool write (const void* data, size_t size);
    // Writes at an offset, leaving the end where it is (a header filled in afterwards).
    bool writeAt (juce::int64 offset, const void* data, size_t size);
    // Sets the mode, flushes the file to disk and closes it.
    bool finish (int mode);
    // Renames the finished file over the target and makes the rename durable.
    bool putInPlace();

    const BytePath& getTarget() const { return target; }
    // The temporary's own name while it is not in place (tests, and writers that need a stream);
    // empty when the target's name is no UTF-8.
    juce::File getTemporary() const;
    // The bytes the temporary holds so far; -1 when it cannot be told.
    juce::int64 writtenSize() const;
    bool isInPlace() const { return placed; }
    // Why the last step failed, in Czech ("na disku není místo."); empty while nothing failed.
    juce::String getProblem() const;

private:
    bool failWith (int code);

    const BytePath target;
    std::string temporaryPath;
    int fd = -1;
    int failure = 0;
    bool finished = false, placed = false;
};

// A seekable stream into a ReplacementFile that it does not own, for writers that fill in a header
// once their data is out (an audio writer); a failed write sticks in the file's problem.
class ReplacementStream : public juce::OutputStream
{
public:
    explicit ReplacementStream (ReplacementFile& f) : file (f) {}
    void flush() override {}
    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t size) override
    {
        if (! file.writeAt (position, data, size))
            return false;
        position += (juce::int64) size;
        return true;
    }

private:
    ReplacementFile& file;
    juce::int64 position = 0;
};

// Asked between pieces of long writes and copies; false stops them (nothing is put in place).
using KeepGoing = std::function<bool()>;

// The temporary of `target` is "." + its name + ".tmp-" + the writing process's id + "-" and six
// random characters. A run killed while writing leaves it behind; these remove such leftovers.
// A temporary counts as left over only when its name has exactly that form, it is a plain file,
// the process named in it is gone, it has not changed for a minute (a process on another machine
// sharing the folder keeps writing to its file) and no process has it open. Temporaries of the
// forms older versions used ("." + name + ".tmp-" or ".part-" + six characters) go after ten
// minutes without a change when no process holds them (isLeftoverOfOlderVersion). Links are never
// followed.
// Only the temporaries of the file named `target`:
int removeStaleTemporariesOf (const juce::File& target);
int removeStaleTemporariesOf (const BytePath& target);
// Every such temporary among the folder's own files, or only those `isFor` takes by the name of
// the file it was for and the process named in it (0 in an older form). Subfolders are not
// entered: in the user's folders, named like a temporary or not, nothing is proven the program's.
using TemporaryFor = std::function<bool (const juce::String& targetName, int pid)>;
int removeStaleTemporariesIn (const juce::File& folder, const TemporaryFor& isFor = {});
// A temporary for a name that is no UTF-8 is never handed to isFor: it is nobody's by that name.
int removeStaleTemporariesIn (const BytePath& folder, const TemporaryFor& isFor = {});
// The same at every depth, for a folder that is the program's own throughout (an installation);
// a folder named like a temporary is not entered.
int removeStaleTemporariesBelow (const juce::File& folder);
// True when `name` is a leftover temporary's name as above, whichever file it was for.
bool isTemporaryName (const juce::String& name);
bool isTemporaryName (const std::string& name);

// The Czech reason for a failed file operation's errno.
juce::String fileErrorReason (int code);

// Whether a new file may take the name's place: true when nothing or a regular file stands there,
// or a link whose chain of links ends at nothing or at a regular file. Otherwise false with a Czech
// sentence naming what is there, which the user is also told once (takeLeftAloneFiles): a pipe, a
// device, a folder or a socket is left as it is.
bool mayReplace (const juce::File& target, juce::String& error);
bool mayReplace (const BytePath& target, juce::String& error);

// The sentences of names left alone since the last call, each name once in a run, for the window
// to show.
juce::StringArray takeLeftAloneFiles();

// The caller told the user about the name itself: it is not told again.
void markLeftAloneTold (const juce::File& target);
void markLeftAloneTold (const BytePath& target);

// Writes the text (UTF-8, no byte-order mark, line ends as given) into a hidden temporary file
// beside the target, syncs it to disk and renames it over the target, so a crash or a full disk
// never leaves a half-written file: either the old content stays or the new one is complete.
// Missing parent folders are created; a symbolic link as target is followed to the end of its
// chain, and only a regular file or nothing there is replaced (see mayReplace). Returns false with
// a short Czech error text (cleared on success); the temporary file is removed on failure.
// The new file keeps the old one's permissions (0644 when there was none) unless a mode is given.
bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String& error, int mode = -1);
// The same in pieces, asking keepGoing between them: a stop leaves the target as it was and
// returns false with an empty error.
bool writeTextFileAtomically (const juce::File& target, const juce::String& text, juce::String& error, int mode,
                              const KeepGoing& keepGoing);
bool writeDataFileAtomically (const juce::File& target, const void* data, size_t size, juce::String& error, int mode = -1);

// The same with whatever `fill` writes into the finished file's temporary, in as many pieces as it
// likes. fill answers false when it could not go on; the error then names the file's problem, if
// it had one.
bool writeFileAtomically (const juce::File& target, const std::function<bool (ReplacementFile&)>& fill, juce::String& error,
                          int mode = -1);
bool writeFileAtomically (const BytePath& target, const std::function<bool (ReplacementFile&)>& fill, juce::String& error,
                          int mode = -1);

// The same for a file that belongs to the program, not the user: a link at the target is replaced
// by the new file, and what it led to is never written.
bool replaceWithTextFile (const juce::File& target, const juce::String& text, juce::String& error, int mode = -1);

// Copies a file the same way: the copy appears whole under its name or not at all.
// A stop (keepGoing answering false) returns false with an empty error and leaves no copy.
bool copyFileAtomically (const juce::File& source, const juce::File& target, juce::String& error, int mode = -1,
                         const KeepGoing& keepGoing = {});
bool copyFileAtomically (const BytePath& source, const BytePath& target, juce::String& error, int mode = -1,
                         const KeepGoing& keepGoing = {});

// Copies the source file's bytes into `out` (not finished yet); false with a Czech error naming
// the source when it could not be read whole, or the target when it could not be written.
bool copyFileInto (const juce::File& source, ReplacementFile& out, juce::String& error);
bool copyFileInto (const BytePath& source, ReplacementFile& out, juce::String& error);

// For a file written through a temporary of its own: flushes the finished temporary to disk and
// renames it over the target, so the target is either its old self or the complete new file, even
// after a crash. False when either step failed.
bool syncAndRename (const juce::File& temporary, const juce::File& target);
} // namespace brenvo
