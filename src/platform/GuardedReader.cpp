#include "platform/GuardedReader.h"

#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

class FileDescriptor
{
public:
    explicit FileDescriptor (int descriptor) : fd (descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    const int fd;
};

ReadProblem problemOf (int code)
{
    switch (code)
    {
        case ENOENT:
        case ENOTDIR: return ReadProblem::missing;
        case EACCES:
        case EPERM: return ReadProblem::noPermission;
        case EISDIR: return ReadProblem::folder;
        default: return ReadProblem::unreadable;
    }
}

ReadProblem kindProblem (mode_t mode)
{
    if (S_ISDIR (mode))
        return ReadProblem::folder;
    return S_ISREG (mode) ? ReadProblem::none : ReadProblem::notAFile;
}

// The size of a regular file, or why there is none.
ReadProblem regularFileSize (const juce::File& file, juce::int64& size)
{
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return file == juce::File() ? ReadProblem::missing : problemOf (errno);
    if (const auto problem = kindProblem (info.st_mode); problem != ReadProblem::none)
        return problem;
    size = (juce::int64) info.st_size;
    return ReadProblem::none;
}

enum class Kept
{
    copied,
    moved,
    alreadyThere, // a copy with the same content was made before
    nothingToKeep, // empty, or no regular file
    failed
};

Kept keepAside (const juce::File& file, juce::String& error);

std::mutex keptAsideLock;
juce::StringArray keptAsideLines;

// Logs why a settings file gave way to defaults, keeps it aside, and tells the user once for each
// damaged content (a file that stays broken is read at every start).
void setAside (const juce::File& file, const juce::String& reason)
{
    juce::String error;
    const auto kept = keepAside (file, error);
    juce::Logger::writeToLog (file.getFullPathName() + ": " + reason + (kept == Kept::failed ? " " + error : juce::String()));

    juce::int64 size = 0;
    if (kept == Kept::alreadyThere || (regularFileSize (file, size) == ReadProblem::none && size == 0))
        return;
    const auto path = file.getFullPathName();
    auto line = reason.contains (path) ? reason : path + ": " + reason;
    if (kept == Kept::copied)
        line << cz (" Kopie zůstala vedle něj s „-poskozene“ v názvu.");
    else if (kept == Kept::moved)
        line << cz (" Byl přesunut vedle s „-poskozene“ v názvu.");
    else if (kept == Kept::failed)
        line << " " << error;
    const std::lock_guard<std::mutex> hold (keptAsideLock);
    keptAsideLines.add (line);
}

juce::String asideStem (const juce::File& file) { return file.getFileNameWithoutExtension() + "-poskozene"; }

bool sameContent (const juce::File& a, const juce::File& b, juce::int64 size)
{
    juce::MemoryBlock first, second;
    return readFileBytes (a, size, first) == ReadProblem::none && readFileBytes (b, size, second) == ReadProblem::none
        && first == second;
}

ReadProblem readBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data, const ReadProgress& progress)
{
    data.reset();
    juce::int64 size = 0;
    if (const auto problem = regularFileSize (file, size); problem != ReadProblem::none)
        return problem;
    if (size > maxBytes)
        return ReadProblem::tooLarge;

    // Without blocking: the name may have been given to a pipe since it was looked at.
    const FileDescriptor in (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.fd < 0)
        return problemOf (errno);

    struct stat info {};
    if (::fstat (in.fd, &info) != 0)
        return ReadProblem::unreadable;
    if (const auto problem = kindProblem (info.st_mode); problem != ReadProblem::none)
        return problem;
    if ((juce::int64) info.st_size > maxBytes)
        return ReadProblem::tooLarge;

    // The file may still grow while it is read: one byte past the cap tells.
    const auto limit = (size_t) maxBytes + 1;
    data.setSize ((size_t) std::min<juce::int64> ((juce::int64) info.st_size + 1, maxBytes + 1));
    size_t filled = 0;
    for (;;)
    {
        if (filled == data.getSize())
        {
            if (filled >= limit)
            {
                data.reset();
                return ReadProblem::tooLarge;
            }
            data.setSize (std::min (limit, filled * 2 + 4096));
        }

        // Pieces small enough for the progress to move, large enough to cost nothing.
        constexpr size_t piece = size_t (8) << 20;
        const auto got = ::read (in.fd, static_cast<char*> (data.getData()) + filled,
                                 std::min (piece, data.getSize() - filled));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            data.reset();
            return ReadProblem::unreadable;
        }
        if (got == 0)
            break;
        filled += (size_t) got;
        if (progress && ! progress (info.st_size > 0 ? std::min (1.0, (double) filled / (double) info.st_size) : 1.0))
        {
            data.reset();
            return ReadProblem::stopped;
        }
    }
    data.setSize (filled);
    return ReadProblem::none;
}

// The text of a file's bytes: UTF-16 by its byte-order mark as the framework decodes it, else UTF-8
// with every invalid byte marked (decodeUtf8Marked), checked in pieces so that the progress moves.
// False when the callback stopped it.
bool decodeText (const juce::MemoryBlock& data, juce::String& text, int& invalidBytes, const ReadProgress& progress,
                 ByteMark mark = ByteMark::replacement)
{
    invalidBytes = 0;
    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();
    const bool utf16 = size >= 2
                       && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                           || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes));
    if (utf16 || size > (size_t) std::numeric_limits<int>::max())
    {
        text = juce::String::createStringFromData (bytes, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
        return true;
    }
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }
    // The text ends at the first zero byte, as every text of the framework does.
    if (const auto* zero = size > 0 ? static_cast<const char*> (std::memchr (bytes, 0, size)) : nullptr)
        size = (size_t) (zero - bytes);

    // Each piece ends before a plain ASCII byte, which no character's encoding can straddle.
    constexpr size_t piece = size_t (4) << 20;
    for (size_t at = 0; at < size;)
    {
        auto to = std::min (size, at + piece);
        while (to < size && (unsigned char) bytes[to] >= 0x80)
            ++to;
        for (auto k = at; (k = k + firstInvalidUtf8 (bytes + k, to - k)) < to; ++k)
            ++invalidBytes;
        at = to;
        if (progress && at < size && ! progress ((double) at / (double) size))
            return false;
    }
    if (progress && ! progress (1.0))
        return false;

    text = invalidBytes == 0 ? juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + size))
                             : decodeUtf8Marked (bytes, size, invalidBytes, mark);
    return true;
}
} // namespace

ReadProblem regularFileProblem (const juce::File& file, juce::int64& size) { return regularFileSize (file, size); }

juce::String decodeFileText (const juce::MemoryBlock& data, int& invalidBytes)
{
    juce::String text;
    decodeText (data, text, invalidBytes, {});
    return text;
}

ReadProblem readFileBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
{
    return readBytes (file, maxBytes, data, {});
}

ReadProblem readFileText (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    return readFileText (file, maxBytes, text, {});
}

ReadProblem readFileText (const juce::File& file, juce::int64 maxBytes, juce::String& text, const ReadProgress& progress,
                          int* invalidBytes, ByteMark mark)
{
    text.clear();
    if (invalidBytes != nullptr)
        *invalidBytes = 0;
    juce::MemoryBlock data;
    // Reading takes about a third of the time, checking the characters the rest.
    constexpr double readShare = 0.3;
    const auto problem = readBytes (file, maxBytes, data, progress ? ReadProgress ([&progress] (double done) {
        return progress (done * readShare);
    }) : ReadProgress());
    if (problem != ReadProblem::none)
        return problem;
    int invalid = 0;
    if (! decodeText (data, text, invalid, progress ? ReadProgress ([&progress] (double done) {
            return progress (readShare + done * (1.0 - readShare));
        }) : ReadProgress(), mark))
        return ReadProblem::stopped;
    if (invalid > 0)
        juce::Logger::writeToLog (file.getFullPathName() + ": " + juce::String (invalid) + " invalid UTF-8 bytes marked");
    if (invalidBytes != nullptr)
        *invalidBytes = invalid;
    return ReadProblem::none;
}

juce::String readProblemText (ReadProblem problem, const juce::File& file)
{
    const auto path = file.getFullPathName();
    switch (problem)
    {
        case ReadProblem::none: return {};
        case ReadProblem::missing: return cz ("Soubor neexistuje: ") + path;
        case ReadProblem::noPermission: return cz ("Ke čtení souboru nemáš oprávnění: ") + path;
        case ReadProblem::folder: return cz ("Na místě souboru je složka: ") + path;
        case ReadProblem::notAFile: return cz ("Nejde o obyčejný soubor, ale o rouru, zařízení nebo soket: ") + path;
        case ReadProblem::tooLarge: return cz ("Soubor je příliš velký: ") + path;
        case ReadProblem::stopped: return cz ("Čtení souboru bylo zrušeno: ") + path;
        case ReadProblem::unreadable: break;
    }
    return cz ("Soubor se nepodařilo přečíst: ") + path;
}

size_t utf8CharacterLength (const char* s, size_t n)
{
    const auto lead = (unsigned char) s[0];
    if (lead < 0x80)
        return 1;

    size_t length = 0;
    std::uint32_t c = 0, smallest = 0;
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
        c = lead & 0x1fu;
        smallest = 0x80;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        c = lead & 0x0fu;
        smallest = 0x800;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        c = lead & 0x07u;
        smallest = 0x10000;
    }
    else
    {
        return 0; // a continuation byte, an overlong two-byte lead, or beyond Unicode
    }

    if (n < length)
        return 0;
    for (size_t k = 1; k < length; ++k)
    {
        const auto next = (unsigned char) s[k];
        if ((next & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3fu);
    }
    // Surrogates pass: they stand for no ASCII character, and the framework writes a lone one so.
    return c >= smallest && c <= 0x10ffff ? length : 0;
}

size_t utf8ScalarLength (const char* s, size_t n)
{
    const auto length = utf8CharacterLength (s, n);
    // A surrogate's three bytes start ED A0 ... ED BF.
    return length == 3 && (unsigned char) s[0] == 0xed && (unsigned char) s[1] >= 0xa0 ? 0 : length;
}

namespace
{
// Where the first byte stands that starts no character `length` accepts; ASCII is skipped a word
// at a time, as most of a file is.
template <typename Length>
size_t firstRefused (const char* s, size_t n, Length length)
{
    constexpr std::uint64_t highBits = 0x8080808080808080ull;
    size_t i = 0;
    while (i < n)
    {
        if (n - i >= 8)
        {
            std::uint64_t word;
            std::memcpy (&word, s + i, sizeof (word));
            if ((word & highBits) == 0)
            {
                i += 8;
                continue;
            }
        }
        const auto taken = length (s + i, n - i);
        if (taken == 0)
            return i;
        i += taken;
    }
    return n;
}
} // namespace

size_t firstInvalidUtf8 (const char* s, size_t n)
{
    return firstRefused (s, n, utf8ScalarLength);
}

juce::String decodeUtf8Marked (const char* s, size_t n, int& invalidBytes, ByteMark mark)
{
    static constexpr char replacement[] = "\xef\xbf\xbd";
    invalidBytes = 0;
    std::string out;
    out.reserve (n + 16);
    for (size_t at = 0; at < n;)
    {
        const auto bad = at + firstInvalidUtf8 (s + at, n - at);
        out.append (s + at, bad - at);
        if (bad < n)
        {
            if (mark == ByteMark::replacement)
            {
                out.append (replacement, 3);
            }
            else
            {
                const auto code = 0xdc00u + (unsigned char) s[bad];
                out += (char) 0xed;
                out += (char) (0x80 | ((code >> 6) & 0x3f));
                out += (char) (0x80 | (code & 0x3f));
            }
            ++invalidBytes;
        }
        at = bad + 1;
    }
    return juce::String (juce::CharPointer_UTF8 (out.data()), juce::CharPointer_UTF8 (out.data() + out.size()));
}

bool isShortestFormUtf8 (const char* s, size_t n)
{
    return firstRefused (s, n, utf8CharacterLength) == n;
}

bool readJsonFile (const juce::File& file, juce::var& result, juce::String& error, juce::int64 maxBytes,
                   const ReadLimits& limits)
{
    juce::String text;
    if (const auto problem = readFileText (file, maxBytes, text); problem != ReadProblem::none)
    {
        error = readProblemText (problem, file);
        return false;
    }
    return parseJsonChecked (text, result, error, limits);
}

std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::String& error, juce::int64 maxBytes,
                                               const ReadLimits& limits)
{
    juce::String text;
    if (const auto problem = readFileText (file, maxBytes, text); problem != ReadProblem::none)
    {
        error = readProblemText (problem, file);
        return {};
    }
    return parseXmlChecked (text, error, limits);
}

namespace
{
juce::StringArray markedLines;

// A settings file read with bytes that are no UTF-8 marked: its original is kept aside, as the next
// save writes the marks, and the user is told once for each content.
void tellMarked (const juce::File& file, int invalidBytes)
{
    juce::String error;
    const auto kept = keepAside (file, error);
    if (kept == Kept::alreadyThere)
        return;
    auto line = file.getFullPathName() + ": " + juce::String (invalidBytes)
              + cz (invalidBytes == 1 ? " bajt nebyl platný text UTF-8, program ho označil znakem „\xef\xbf\xbd“."
                                      : " bajtů nebylo platným textem UTF-8, program je označil znakem „\xef\xbf\xbd“.");
    if (kept == Kept::copied)
        line << cz (" Původní soubor zůstal vedle s „-poskozene“ v názvu.");
    else if (kept == Kept::failed)
        line << " " << error;
    const std::lock_guard<std::mutex> hold (keptAsideLock);
    markedLines.add (line);
}
} // namespace

// The text of a settings file; false when it is missing or unreadable, the latter kept aside.
// JSON and XML are read with invalid bytes marked and counted; a plain list of names (no count
// asked) byte for byte, as its writer wrote the names (a file name need not be UTF-8).
static bool readSettingsFile (const juce::File& file, juce::int64 maxBytes, juce::String& text, int* invalidBytes = nullptr)
{
    ReadProblem problem;
    if (invalidBytes != nullptr)
    {
        problem = readFileText (file, maxBytes, text, {}, invalidBytes);
    }
    else
    {
        juce::MemoryBlock data;
        problem = readFileBytes (file, maxBytes, data);
        const auto* bytes = static_cast<const char*> (data.getData());
        const auto* end = bytes + data.getSize();
        if (const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, data.getSize())))
            end = zero;
        text = data.getSize() > 0 ? juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (end)) : juce::String();
    }
    if (problem == ReadProblem::notAFile || problem == ReadProblem::folder)
    {
        // Its writer leaves it alone too: one message says both.
        markLeftAloneTold (file);
        setAside (file, readProblemText (problem, file) + cz (". Program ho nechá být a nic do něj neuloží."));
    }
    else if (problem != ReadProblem::none && problem != ReadProblem::missing)
    {
        setAside (file, readProblemText (problem, file));
    }
    return problem == ReadProblem::none;
}

juce::var readSettingsJson (const juce::File& file, const juce::Identifier& listKey)
{
    juce::String text;
    int invalidBytes = 0;
    if (! readSettingsFile (file, maxSettingsFileBytes, text, &invalidBytes))
        return {};

    juce::var value;
    juce::String error;
    if (! parseJsonChecked (text, value, error))
    {
        setAside (file, error);
        return {};
    }
    if (value.getDynamicObject() == nullptr || (! listKey.isNull() && ! value.getProperty (listKey, {}).isArray()))
    {
        setAside (file, cz ("Soubor neobsahuje nastavení."));
        return {};
    }
    if (invalidBytes > 0)
        tellMarked (file, invalidBytes);
    return value;
}

std::unique_ptr<juce::XmlElement> readSettingsXml (const juce::File& file, const juce::String& rootTag)
{
    juce::String text;
    int invalidBytes = 0;
    if (! readSettingsFile (file, maxSettingsFileBytes, text, &invalidBytes))
        return {};

    juce::String error;
    auto xml = parseXmlChecked (text, error);
    if (xml == nullptr)
    {
        setAside (file, error);
        return {};
    }
    if (! xml->hasTagName (rootTag))
    {
        setAside (file, cz ("Soubor neobsahuje nastavení."));
        return {};
    }
    if (invalidBytes > 0)
        tellMarked (file, invalidBytes);
    return xml;
}

juce::String readSettingsText (const juce::File& file, juce::int64 maxBytes)
{
    juce::String text;
    readSettingsFile (file, maxBytes, text);
    return text;
}

juce::StringArray takeKeptAsideSettings()
{
    const std::lock_guard<std::mutex> hold (keptAsideLock);
    juce::StringArray lines;
    lines.swapWith (keptAsideLines);
    return lines;
}

juce::StringArray takeMarkedSettings()
{
    const std::lock_guard<std::mutex> hold (keptAsideLock);
    juce::StringArray lines;
    lines.swapWith (markedLines);
    return lines;
}

bool keepFileAside (const juce::File& file, juce::String& error) { return keepAside (file, error) != Kept::failed; }

namespace
{
Kept keepAside (const juce::File& file, juce::String& error)
{
    error.clear();
    juce::int64 size = 0;
    if (regularFileSize (file, size) != ReadProblem::none || size == 0)
        return Kept::nothingToKeep;

    const auto folder = file.getParentDirectory();
    const auto stem = asideStem (file);
    const auto extension = file.getFileExtension();

    // A file that stays broken is read at every start; one copy of it is enough.
    if (size <= maxSettingsFileBytes)
        for (const auto& kept : folder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            const auto name = kept.getFileName();
            if (name.startsWith (stem) && name.endsWith (extension) && kept.getSize() == size && sameContent (kept, file, size))
                return Kept::alreadyThere;
        }

    const auto target = folder.getNonexistentChildFile (stem, extension, true);

    // Copying what is too large to read would cost as much as reading it.
    if (size > maxSettingsFileBytes)
    {
        if (file.moveFileTo (target))
            return Kept::moved;
        error = cz ("Soubor ") + file.getFullPathName() + cz (" se nepodařilo odložit.");
        return Kept::failed;
    }
    return copyFileAtomically (file, target, error) ? Kept::copied : Kept::failed;
}
} // namespace
} // namespace brenvo
