#include "installer/ArchiveUnpacker.h"

#include "installer/SetupPaths.h"
#include "installer/StagedFiles.h"
#include "platform/FileNames.h"

#include <array>
#include <map>
#include <memory>

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

std::uint32_t readLE32 (const juce::uint8* p) { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24); }
std::uint32_t readLE16 (const juce::uint8* p) { return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8); }

class Crc32
{
public:
    void add (const void* data, size_t size)
    {
        static const auto table = [] {
            std::array<std::uint32_t, 256> t {};
            for (std::uint32_t i = 0; i < 256; ++i)
            {
                auto c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
                t[i] = c;
            }
            return t;
        }();
        auto* p = static_cast<const juce::uint8*> (data);
        for (size_t i = 0; i < size; ++i)
            crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    }
    std::uint32_t value() const { return crc ^ 0xffffffffu; }

private:
    std::uint32_t crc = 0xffffffffu;
};

// JUCE's reader does not check the members' checksums, so they are read here from the central
// directory: name → CRC-32. False when the directory cannot be found or read whole.
bool readCentralChecksums (const juce::uint8* data, size_t size, std::map<juce::String, std::uint32_t>& crcs)
{
    if (size < 22)
        return false;
    const size_t lowest = size > 22 + 65535 ? size - 22 - 65535 : 0;
    size_t end = size - 22 + 1;
    do
    {
        --end;
        if (readLE32 (data + end) == 0x06054b50)
            break;
    } while (end > lowest);
    if (readLE32 (data + end) != 0x06054b50)
        return false;

    const auto count = readLE16 (data + end + 10);
    const auto directorySize = readLE32 (data + end + 12);
    auto pos = (size_t) readLE32 (data + end + 16);
    if ((size_t) directorySize > end || pos > end - directorySize)
        return false;

    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (pos + 46 > end || readLE32 (data + pos) != 0x02014b50)
            return false;
        const auto nameLength = readLE16 (data + pos + 28);
        const auto extraLength = readLE16 (data + pos + 30);
        const auto commentLength = readLE16 (data + pos + 32);
        if (pos + 46 + nameLength > end)
            return false;
        const juce::String name (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (data + pos + 46)), (size_t) nameLength);
        crcs[name] = readLE32 (data + pos + 16);
        pos += 46 + (size_t) nameLength + extraLength + commentLength;
    }
    return true;
}
} // namespace

bool isSafeMemberName (const juce::String& name)
{
    // A leading "~" is the home folder to juce::File::getChildFile.
    if (name.isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('~') || name.containsChar ('\\') || name.containsChar (0))
        return false;
    auto steps = juce::StringArray::fromTokens (name.trimCharactersAtEnd ("/"), "/", "");
    for (const auto& s : steps)
        if (s.isEmpty() || s == "." || s == "..")
            return false;
    return ! steps.isEmpty();
}

UnpackResult unpackArchive (const void* data, size_t size, const juce::File& folder, const juce::String& requiredMember,
                            const std::function<bool (double)>& progress, StagedFiles& staged)
{
    UnpackResult result;
    auto broken = [&result] (const juce::String& why) {
        result.outcome = UnpackResult::broken;
        result.problem = why;
        return result;
    };
    auto writeFailed = [&result] (const juce::File& file, const juce::String& why) {
        result.outcome = UnpackResult::writeFailed;
        result.path = file.getFullPathName();
        result.problem = why;
        return result;
    };

    std::map<juce::String, std::uint32_t> crcs;
    if (data == nullptr || ! readCentralChecksums (static_cast<const juce::uint8*> (data), size, crcs))
        return broken (cz ("archiv v instalátoru je poškozený."));

    juce::MemoryInputStream stream (data, size, false);
    juce::ZipFile zip (stream);
    if (zip.getNumEntries() == 0 || zip.getNumEntries() != (int) crcs.size())
        return broken (cz ("archiv v instalátoru je poškozený."));

    juce::int64 totalBytes = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (! isSafeMemberName (entry->filename) || entry->isSymbolicLink)
            return broken (cz ("nepovolený název souboru v archivu: ") + entry->filename);
        totalBytes += entry->uncompressedSize;
    }
    if (zip.getIndexOfFileName (requiredMember) < 0)
    {
        result.outcome = UnpackResult::missingMember;
        return result;
    }

    juce::int64 doneBytes = 0;
    juce::HeapBlock<char> buffer (1 << 16);
    juce::String error;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        const auto target = folder.getChildFile (entry->filename);
        // A link someone put into the folder must not carry the files elsewhere.
        if (! platform::liesInside (target, folder))
            return broken (cz ("soubor ") + entry->filename + cz (" by se zapsal mimo složku instalace."));
        if (entry->filename.endsWithChar ('/'))
        {
            if (! staged.makeFolder (target, error))
                return writeFailed (target, error);
            continue;
        }

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
        if (in == nullptr)
            return broken (cz ("soubor ") + entry->filename + cz (" v archivu nejde přečíst."));

        auto* out = staged.open (target, error);
        if (out == nullptr)
            return writeFailed (target, error);
        const bool executable = entry->filename == programFileName || (entry->externalFileAttributes >> 16 & 0111) != 0;

        Crc32 crc;
        juce::int64 got = 0;
        for (;;)
        {
            const int n = in->read (buffer.get(), 1 << 16);
            if (n <= 0)
                break;
            crc.add (buffer.get(), (size_t) n);
            got += n;
            if (got > entry->uncompressedSize)
                break;
            if (! out->write (buffer.get(), (size_t) n))
                return writeFailed (target, writeFailedText (target) + ": " + out->getProblem());
            doneBytes += n;
            if (progress != nullptr && ! progress (totalBytes > 0 ? (double) doneBytes / (double) totalBytes : 1.0))
            {
                result.outcome = UnpackResult::cancelled;
                return result;
            }
        }
        if (got != entry->uncompressedSize || crc.value() != crcs[entry->filename])
            return broken (cz ("soubor ") + entry->filename + cz (" v archivu je poškozený."));
        if (! out->finish (executable ? 0755 : 0644))
            return writeFailed (target, writeFailedText (target) + ": " + out->getProblem());
    }
    return result;
}
} // namespace brenvo::installer
