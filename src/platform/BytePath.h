#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <vector>

// A file's path as the bytes the system knows it by. A Linux name may hold any byte but "/" and
// zero, while the framework's strings and files assume UTF-8: on other bytes they step past the
// end of a name or never reach its folder. A path that a song or a package names is therefore
// handled as bytes from the reader to the disk and back; it becomes a juce::File only when its
// bytes are UTF-8, and text only for showing (U+FFFD) and storing (the writer's "\udcXX" escape).
namespace brenvo
{
class BytePath
{
public:
    BytePath() = default;

    // An absolute path: "." steps and repeated slashes go, ".." climbs as text (as the framework's
    // files do), a trailing slash goes. Anything not starting with "/" gives the empty path.
    explicit BytePath (const std::string& absolute);

    // The framework's file by its path's bytes.
    static BytePath of (const juce::File& file);

    // A stored path (a song's "file", relative or absolute) against the folder it is relative to:
    // backslashes are taken as slashes (songs made on Windows), "~" and "~/..." name the home
    // folder, any other text is relative. Each U+DC80 ... U+DCFF of the text is the byte it
    // escapes. Empty for empty text.
    static BytePath resolve (const BytePath& folder, const juce::String& storedText);

    bool isEmpty() const noexcept { return path.empty(); }
    const std::string& bytes() const noexcept { return path; }
    const char* c_str() const noexcept { return path.c_str(); }
    bool isUtf8() const;

    // The framework's file for this path; the empty file when the bytes are not UTF-8.
    juce::File frameworkFile() const;

    // What the user is shown: each byte that is no UTF-8 as U+FFFD.
    juce::String displayText() const;
    juce::String displayName() const;
    juce::String displayStem() const;

    BytePath parent() const;
    std::string name() const;
    // The name without its extension, and the extension with its dot (the last dot after the
    // name's first character; empty when there is none): stem + extension is the name.
    std::string stem() const;
    std::string extension() const;

    // The child named by the relative bytes, "/" between folders, "." and ".." taken as text.
    BytePath child (const std::string& relative) const;

    // The path from the folder to this one as the framework's getRelativePathFrom makes it
    // ("../" steps, up to "/" when that is all they share), as bytes.
    std::string relativeFrom (const BytePath& folder) const;

    // The path with every link of its folders resolved, the last step kept as it is (a link is the
    // link itself); what does not exist is added as written.
    BytePath realLocation() const;
    // The same with the last step resolved too.
    BytePath realFolder() const;
    // True when this lies inside the folder at any depth, on the real locations.
    bool liesInside (const BytePath& folder) const;

    // The file system, links followed unless said otherwise.
    bool exists() const;
    bool isFolder() const;
    bool isRegularFile (juce::int64* size = nullptr) const;
    bool isLink() const;
    juce::int64 size() const;
    // The folder and those above it; true when it is there.
    bool createFolder() const;
    // Removes a file or a link, never a folder.
    bool removeFile() const;
    // Renames onto `target`, replacing a file there.
    bool moveTo (const BytePath& target) const;
    // Removes a folder with everything in it (links removed, never followed), or a file.
    bool removeTree() const;
    // The last change of what the path names, in milliseconds since 1970; 0 when it is not there.
    juce::int64 modifiedMs() const;

    struct Entry
    {
        std::string name;
        bool folder = false; // links not followed
        bool link = false;
    };
    // The folder's entries but "." and "..", in the order the system gives them.
    std::vector<Entry> list() const;

    // The first free child for the name: stem + extension, else stem + "(2)" + extension and on,
    // as the framework's getNonexistentChildFile with numbers in brackets counts (a stem that ends
    // in a bracketed number goes on from it). A name taken by anything, a dangling link included,
    // is not free. Creates nothing.
    BytePath freeChild (const std::string& stem, const std::string& extension) const;

    // A stream reading the regular file, or null.
    std::unique_ptr<juce::InputStream> openInput() const;
    // A stream writing a new file (one that is there is replaced in place; a link there is not
    // followed but refused), or null. A write that fails answers false.
    std::unique_ptr<juce::OutputStream> createOutput() const;

    bool operator== (const BytePath& other) const noexcept { return path == other.path; }
    bool operator!= (const BytePath& other) const noexcept { return path != other.path; }
    bool operator< (const BytePath& other) const noexcept { return path < other.path; }

private:
    std::string path; // absolute and folded, or empty
};

// Bytes as the framework's text when they are UTF-8, else as the writer's escape: each byte that
// is no character (utf8ScalarLength) as U+DC00 + byte. stored(bytesOfStored(t)) is t for such text.
juce::String storedTextOf (const std::string& bytes);
// The bytes such text stands for: each U+DC80 ... U+DCFF the byte it escapes.
std::string bytesOfStoredText (const juce::String& text);
// Bytes as the user sees them: each byte that is no character as U+FFFD.
juce::String displayTextOf (const std::string& bytes);

// A regular file opened for reading, named to the framework's readers (which need a juce::File,
// the memory-mapped ones among them) by a path that is UTF-8: its own when it is, else the open
// file under /proc/self/fd, which leads to the very file opened here while this lives.
class ReadableFile
{
public:
    explicit ReadableFile (const BytePath& path);
    ~ReadableFile();
    ReadableFile (const ReadableFile&) = delete;
    ReadableFile& operator= (const ReadableFile&) = delete;

    // Empty when the path names no regular file that could be opened.
    const juce::File& file() const noexcept { return named; }

private:
    int fd = -1;
    juce::File named;
};

// Why a path the framework handed over (a file chooser's, a drop's, the command line's) cannot be
// used: empty when its bytes are UTF-8, else a Czech sentence asking to rename it. The framework
// may have changed other bytes on their way in (its folder listing decodes and encodes names
// again), so they are not taken for the name's own.
juce::String frameworkPathProblem (const juce::File& file);
juce::String frameworkPathProblem (const BytePath& path);
} // namespace brenvo
