#include "project/UnfinishedWav.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvo::wav
{
namespace
{
constexpr juce::int64 headerBytes = 65536;

juce::uint32 le32 (const juce::uint8* p) { return (juce::uint32) p[0] | (juce::uint32) p[1] << 8 | (juce::uint32) p[2] << 16 | (juce::uint32) p[3] << 24; }
juce::uint64 le64 (const juce::uint8* p) { return (juce::uint64) le32 (p) | (juce::uint64) le32 (p + 4) << 32; }

void put32 (juce::uint8* p, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) (v >> (8 * i));
}

void put64 (juce::uint8* p, juce::uint64 v)
{
    put32 (p, (juce::uint32) v);
    put32 (p + 4, (juce::uint32) (v >> 32));
}

std::optional<DataLayout> parse (const juce::uint8* h, juce::int64 n, juce::int64 fileSize)
{
    if (n < 12 || std::memcmp (h + 8, "WAVE", 4) != 0)
        return {};

    DataLayout layout;
    layout.rf64 = std::memcmp (h, "RF64", 4) == 0;
    if (! layout.rf64 && std::memcmp (h, "RIFF", 4) != 0)
        return {};

    juce::uint64 rf64Data = 0;
    for (juce::int64 at = 12; at + 8 <= n;)
    {
        const auto* chunk = h + at;
        const juce::int64 size = le32 (chunk + 4);
        const juce::int64 body = at + 8;

        if (std::memcmp (chunk, "ds64", 4) == 0 && layout.rf64 && body + 16 <= n)
        {
            layout.ds64At = body;
            rf64Data = le64 (h + body + 8);
        }
        else if (std::memcmp (chunk, "fmt ", 4) == 0 && body + 14 <= n)
        {
            layout.frameBytes = (int) (h[body + 12] | h[body + 13] << 8);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            if (layout.frameBytes <= 0 || (layout.rf64 && layout.ds64At == 0))
                return {};
            layout.dataStart = body;
            layout.sizeFieldAt = at + 4;
            layout.claimedBytes = layout.rf64 ? (juce::int64) std::min<juce::uint64> (rf64Data, (juce::uint64) 1 << 62) : size;
            const juce::int64 onDisk = std::max<juce::int64> (fileSize - body, 0);
            layout.presentBytes = onDisk - onDisk % layout.frameBytes;
            return layout;
        }
        at = body + size + (size & 1);
    }
    return {};
}
} // namespace

std::optional<DataLayout> inspect (const juce::File& file)
{
    juce::int64 size = 0;
    if (! platform::isRegularFile (file, &size))
        return {};
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};
    juce::HeapBlock<juce::uint8> header ((size_t) headerBytes);
    const auto n = in.read (header.get(), (int) std::min (size, headerBytes));
    return parse (header.get(), std::max (n, 0), size);
}

bool repairHeader (const juce::File& file, juce::String& error)
{
    error.clear();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
    {
        error = fileErrorReason (errno);
        return false;
    }

    const auto fail = [&] (const juce::String& reason)
    {
        error = reason;
        ::close (fd);
        return false;
    };

    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        return fail (juce::String::fromUTF8 ("není to obyčejný soubor."));

    juce::HeapBlock<juce::uint8> header ((size_t) headerBytes);
    const auto n = ::pread (fd, header.get(), (size_t) std::min ((juce::int64) st.st_size, headerBytes), 0);
    const auto layout = parse (header.get(), std::max<juce::int64> (n, 0), st.st_size);
    if (! layout)
        return fail (juce::String::fromUTF8 ("není to zvuk WAV, který jde opravit."));

    auto data = layout->presentBytes;
    if (data == layout->claimedBytes)
    {
        ::close (fd);
        return true;
    }

    bool written = true;
    const auto writeAt = [&] (juce::int64 at, const juce::uint8* bytes, size_t count)
    {
        if (! written)
            return;
        const auto got = ::pwrite (fd, bytes, count, (off_t) at);
        written = got == (ssize_t) count;
        if (! written && got >= 0)
            errno = EIO; // a short write sets no reason of its own
    };

    juce::uint8 field[8];
    if (layout->rf64)
    {
        put64 (field, (juce::uint64) (layout->dataStart + data - 8));
        writeAt (layout->ds64At, field, 8);
        put64 (field, (juce::uint64) data);
        writeAt (layout->ds64At + 8, field, 8);
    }
    else
    {
        // A plain RIFF holds at most 4 GiB; the frames beyond stay in the file unnamed.
        const juce::int64 largest = 0xffffffffLL - layout->dataStart;
        data = std::min (data, largest - largest % layout->frameBytes);
        put32 (field, (juce::uint32) (layout->dataStart + data - 8));
        writeAt (4, field, 4);
        put32 (field, (juce::uint32) data);
        writeAt (layout->sizeFieldAt, field, 4);
    }

    if (! written || ::fsync (fd) != 0)
        return fail (fileErrorReason (errno));
    ::close (fd);
    return true;
}
} // namespace brenvo::wav
