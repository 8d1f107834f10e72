#include "app/UpdateRules.h"
#include "app/UpdateLeftovers.h"

#include "platform/AtomicFile.h"
#include "platform/TemporaryFiles.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"

#include <juce_cryptography/juce_cryptography.h>

#include <unistd.h>

#include <cstdlib>
#include <limits>

namespace brenvo::update
{
namespace
{
constexpr const char* installerPrefix = "Brenvo-Setup-";

juce::String schemeOf (const juce::String& url)
{
    const int colon = url.indexOf ("://");
    return colon > 0 ? url.substring (0, colon).toLowerCase() : juce::String();
}

// A leading-number reading: blanks, one sign, digits up to the first other character; no digits
// is 0. Saturates instead of wrapping, so a huge component still compares as large.
juce::int64 componentValue (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');
    juce::int64 value = 0;
    while (p.isDigit())
    {
        value = juce::jmin (value * 10 + (p.getAndAdvance() - '0'), (juce::int64) std::numeric_limits<int>::max() + 1);
    }
    value = negative ? -value : value;
    return juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), value);
}

juce::StringArray components (const juce::String& version)
{
    juce::StringArray parts;
    if (version.isNotEmpty())
        parts.addTokens (version, ".", {});
    return parts;
}

bool isLowerHexDigest (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}
} // namespace

Address checkAddress()
{
    const char* value = std::getenv (overrideVariable);
    if (value != nullptr && *value != 0)
        return { juce::String::fromUTF8 (value), true };
    return { juce::String ("https://") + serviceHost + "/api/brenvo/latest", false };
}

platform::HttpsRequest checkRequest (const Address& address)
{
    platform::HttpsRequest request;
    request.url = address.url;
    request.extraScheme = address.overridden ? schemeOf (address.url) : juce::String();
    request.maxBytes = maxAnswerBytes;
    request.connectTimeoutMs = checkTimeoutMs;
    request.stallTimeoutMs = checkTimeoutMs;
    // A server that drips its answer a byte at a time still ends in bounded time.
    request.totalTimeoutMs = 4 * checkTimeoutMs;
    return request;
}

platform::HttpsRequest downloadRequest (const Info& offer, const Address& address)
{
    platform::HttpsRequest request;
    request.url = offer.url;
    request.extraScheme = address.overridden ? schemeOf (address.url) : juce::String();
    // One byte past the offer is enough to know the file is wrong; no need to take more.
    request.maxBytes = offer.size > 0 ? juce::jmin (offer.size, maxDownloadBytes) : maxDownloadBytes;
    request.connectTimeoutMs = downloadTimeoutMs;
    request.stallTimeoutMs = downloadTimeoutMs;
    return request;
}

std::optional<Info> parseAnswer (const juce::String& body, bool overridden)
{
    juce::var answer;
    juce::String error;
    if (! parseJsonChecked (body, answer, error) || ! answer.isObject())
        return std::nullopt;

    Info info;
    info.version = answer.getProperty ("version", {}).toString();
    info.url = answer.getProperty ("url", {}).toString();
    info.sha256 = answer.getProperty ("sha256", {}).toString().toLowerCase();
    // Whole or decimal, a size beyond any installer's is refused before it is even converted.
    const auto size = answer.getProperty ("size", 0);
    if (! ((double) size >= 0.0 && (double) size <= (double) maxDownloadBytes))
        return std::nullopt;
    info.size = (juce::int64) size;
    if (const auto* notes = answer.getProperty ("notes", {}).getArray())
        for (const auto& note : *notes)
            info.notes.add (note.toString());

    if (info.version.isEmpty())
        return std::nullopt;
    if (! overridden && ! info.url.startsWithIgnoreCase ("https://"))
        return std::nullopt;
    // Anything but a digest can never match a file, and would only be found out after the download.
    if (! isLowerHexDigest (info.sha256))
        return std::nullopt;
    // A negative size is no size.
    if (info.size < 0)
        return std::nullopt;
    return info;
}

bool isNewerVersion (const juce::String& remote, const juce::String& installed)
{
    const auto a = components (remote), b = components (installed);
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = i < a.size() ? componentValue (a[i]) : 0;
        const auto y = i < b.size() ? componentValue (b[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

juce::String formatMegabytes (juce::int64 bytes)
{
    return juce::String ((double) bytes / 1048576.0, 1) + " MB";
}

juce::File installerFileFor (const juce::String& version)
{
    // Named after the process that downloads it too, so that once that run is gone a later one
    // knows it for a leftover; the id after the legal name, where no cut of a long version reaches.
    return platform::childFileNamed (platform::tempFolder(), installerPrefix + version, "-" + juce::String ((int) ::getpid()));
}

int removeLeftoverDownloads()
{
    const auto folder = platform::tempFolder();
    if (! folder.isDirectory() || folder.isSymbolicLink())
        return 0;
    int removed = removeStaleTemporariesIn (folder);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, installerPrefix + juce::String ("*"), juce::File::findFiles))
    {
        // The pattern's match ignores case; the name is the installer's only as written.
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        if (! name.startsWith (installerPrefix))
            continue;
        const auto tail = name.fromLastOccurrenceOf ("-", false, false);
        // Older versions named no process: the installer itself, and its transfer as installer +
        // ".part-" + a random number in hexadecimal.
        const bool olderTransfer = name.endsWith (".part-" + tail) && tail.isNotEmpty() && tail.length() <= 16
                                && tail.containsOnly ("0123456789abcdef");
        const bool namesRun = ! olderTransfer && tail.isNotEmpty() && tail.length() <= 9 && tail.containsOnly ("0123456789")
                           && ! tail.startsWithChar ('0');
        const bool leftover = namesRun ? isLeftoverOfGoneRun (file, tail.getIntValue()) : isLeftoverOfOlderVersion (file);
        if (leftover && ::unlink (file.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}

namespace
{
// Ends early (as if the file ended) once asked to stop; the digest then counts for nothing.
class StoppableInput : public juce::InputStream
{
public:
    StoppableInput (juce::InputStream& s, const std::function<bool()>& stop) : source (s), shouldStop (stop) {}

    bool stopped = false;

    int read (void* buffer, int bytes) override
    {
        if ((sinceAsked += bytes) >= askEveryBytes)
        {
            sinceAsked = 0;
            stopped = stopped || (shouldStop && shouldStop());
        }
        return stopped ? 0 : source.read (buffer, bytes);
    }
    bool isExhausted() override { return stopped || source.isExhausted(); }
    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

private:
    static constexpr int askEveryBytes = 1 << 18;
    juce::InputStream& source;
    const std::function<bool()>& shouldStop;
    int sinceAsked = askEveryBytes; // asked before the first read
};
} // namespace

juce::String fileDigest (const juce::File& file, const std::function<bool()>& shouldStop)
{
    juce::int64 size = 0;
    if (! platform::isRegularFile (file, &size))
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    juce::BufferedInputStream buffered (in, 1 << 16);
    StoppableInput stoppable (buffered, shouldStop);
    const juce::SHA256 digest (stoppable);
    if (stoppable.stopped || in.getStatus().failed() || buffered.getPosition() != size)
        return {};
    return digest.toHexString().toLowerCase();
}
} // namespace brenvo::update
