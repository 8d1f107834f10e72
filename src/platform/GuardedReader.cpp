#include "platform/GuardedReader.h"

#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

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

ReadProblem problemOf (int code) { return code == ENOENT || code == ENOTDIR ? ReadProblem::missing : ReadProblem::unreadable; }

// The size of a regular file, or why there is none.
ReadProblem regularFileSize (const juce::File& file, juce::int64& size)
{
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return file == juce::File() ? ReadProblem::missing : problemOf (errno);
    if (! S_ISREG (info.st_mode))
        return ReadProblem::notAFile;
    size = (juce::int64) info.st_size;
    return ReadProblem::none;
}

// Logs why a settings file gave way to defaults, and keeps it aside.
void setAside (const juce::File& file, const juce::String& reason)
{
    juce::String error;
    const bool kept = keepFileAside (file, error);
    juce::Logger::writeToLog (file.getFullPathName() + ": " + reason + (kept ? juce::String() : " " + error));
}

juce::String asideStem (const juce::File& file) { return file.getFileNameWithoutExtension() + "-poskozene"; }

bool sameContent (const juce::File& a, const juce::File& b, juce::int64 size)
{
    juce::MemoryBlock first, second;
    return readFileBytes (a, size, first) == ReadProblem::none && readFileBytes (b, size, second) == ReadProblem::none
        && first == second;
}
} // namespace

ReadProblem readFileBytes (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& data)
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
    if (! S_ISREG (info.st_mode))
        return ReadProblem::notAFile;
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

        const auto got = ::read (in.fd, static_cast<char*> (data.getData()) + filled, data.getSize() - filled);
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
    }
    data.setSize (filled);
    return ReadProblem::none;
}

ReadProblem readFileText (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    text.clear();
    juce::MemoryBlock data;
    const auto problem = readFileBytes (file, maxBytes, data);
    if (problem == ReadProblem::none)
        text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return problem;
}

juce::String readProblemText (ReadProblem problem, const juce::File& file)
{
    const auto path = file.getFullPathName();
    switch (problem)
    {
        case ReadProblem::none: return {};
        case ReadProblem::missing: return cz ("Soubor neexistuje: ") + path;
        case ReadProblem::notAFile: return cz ("Nejde o obyčejný soubor: ") + path;
        case ReadProblem::tooLarge: return cz ("Soubor je příliš velký: ") + path;
        case ReadProblem::unreadable: break;
    }
    return cz ("Soubor se nepodařilo přečíst: ") + path;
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

// The text of a settings file; false when it is missing or unreadable, the latter kept aside.
static bool readSettingsFile (const juce::File& file, juce::int64 maxBytes, juce::String& text)
{
    const auto problem = readFileText (file, maxBytes, text);
    if (problem != ReadProblem::none && problem != ReadProblem::missing)
        setAside (file, readProblemText (problem, file));
    return problem == ReadProblem::none;
}

juce::var readSettingsJson (const juce::File& file, const juce::Identifier& listKey)
{
    juce::String text;
    if (! readSettingsFile (file, maxSettingsFileBytes, text))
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
    return value;
}

std::unique_ptr<juce::XmlElement> readSettingsXml (const juce::File& file, const juce::String& rootTag)
{
    juce::String text;
    if (! readSettingsFile (file, maxSettingsFileBytes, text))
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
    return xml;
}

juce::String readSettingsText (const juce::File& file, juce::int64 maxBytes)
{
    juce::String text;
    readSettingsFile (file, maxBytes, text);
    return text;
}

bool keepFileAside (const juce::File& file, juce::String& error)
{
    error.clear();
    juce::int64 size = 0;
    if (regularFileSize (file, size) != ReadProblem::none || size == 0)
        return true;

    const auto folder = file.getParentDirectory();
    const auto stem = asideStem (file);
    const auto extension = file.getFileExtension();

    // A file that stays broken is read at every start; one copy of it is enough.
    if (size <= maxSettingsFileBytes)
        for (const auto& kept : folder.findChildFiles (juce::File::findFiles, false, "*"))
        {
            const auto name = kept.getFileName();
            if (name.startsWith (stem) && name.endsWith (extension) && kept.getSize() == size && sameContent (kept, file, size))
                return true;
        }

    const auto target = folder.getNonexistentChildFile (stem, extension, true);

    // Copying what is too large to read would cost as much as reading it.
    if (size > maxSettingsFileBytes)
    {
        if (file.moveFileTo (target))
            return true;
        error = cz ("Soubor ") + file.getFullPathName() + cz (" se nepodařilo odložit.");
        return false;
    }
    return copyFileAtomically (file, target, error);
}
} // namespace brenvo
