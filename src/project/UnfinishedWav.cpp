/*
 * Reads the chunk headers of a WAV to learn where its samples start and how many whole frames are
 * there, and writes those sizes back into a header that names others. inspect and repairHeader
 * each hand parse a function that reads bytes at an offset, one over a JUCE stream and one over an
 * open descriptor, so both judge a file by the same rules. parse finds the data chunk through
 * parseHeader and asks chunksFill what follows the named data. repairHeader checks, parses and
 * writes through one descriptor, so all steps concern the same file.
 */
#include "project/UnfinishedWav.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvo::wav
{
namespace
{
// The furthest parse looks for the data chunk: one whose header lies beyond these bytes counts as
// no layout.
constexpr juce::int64 headerBytes = 65536;

// Each byte is widened before its shift; p[3] << 24 as an int could run into the sign bit.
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

// Reads `count` bytes at `at`; the number read.
using ReadAt = std::function<juce::int64 (juce::int64 at, juce::uint8* into, juce::int64 count)>;

// Walks the chunks in the first n bytes and stops at "data". What the layout needs from "fmt " and
// "ds64" must have come by then, since the walk does not go back.
std::optional<DataLayout> parseHeader (const juce::uint8* h, juce::int64 n, juce::int64 fileSize)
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
        // Unsigned 32 bits widened to 64, so the step below is at least 8 bytes forward and the
        // loop ends on any input.
        const juce::int64 size = le32 (chunk + 4);
        const juce::int64 body = at + 8;

        if (std::memcmp (chunk, "ds64", 4) == 0 && layout.rf64 && body + 16 <= n)
        {
            layout.ds64At = body;
            // The ds64 chunk opens with two 64-bit sizes: the RIFF's, then the data's at offset 8.
            rf64Data = le64 (h + body + 8);
        }
        else if (std::memcmp (chunk, "fmt ", 4) == 0 && body + 14 <= n)
        {
            layout.sampleRate = (double) le32 (h + body + 4);
            layout.frameBytes = (int) (h[body + 12] | h[body + 13] << 8);
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            // frameBytes divides below, so it must be known and above zero here.
            if (layout.frameBytes <= 0 || (layout.rf64 && layout.ds64At == 0))
                return {};
            layout.dataStart = body;
            layout.sizeFieldAt = at + 4;
            // The cap keeps the value positive as a signed number, with room to add dataStart
            // later.
            layout.claimedBytes = layout.rf64 ? (juce::int64) std::min<juce::uint64> (rf64Data, (juce::uint64) 1 << 62) : size;
            const juce::int64 onDisk = std::max<juce::int64> (fileSize - body, 0);
            // A frame cut off at the end is not counted: 1003 bytes with 4-byte frames give 1000.
            layout.presentBytes = onDisk - onDisk % layout.frameBytes;
            return layout;
        }
        // Chunks start on even offsets, so one of 5 bytes is followed by a pad byte.
        at = body + size + (size & 1);
    }
    return {};
}

// Whether whole chunks, each with a name of printable letters, fill the file from `at` to its end.
bool chunksFill (const ReadAt& readAt, juce::int64 at, juce::int64 fileSize)
{
    constexpr int maxChunks = 1000;
    int chunks = 0;
    while (at < fileSize)
    {
        juce::uint8 h[8];
        if (++chunks > maxChunks || fileSize - at < 8 || readAt (at, h, 8) != 8)
            return false;
        for (int i = 0; i < 4; ++i)
            if (h[i] < 0x20 || h[i] > 0x7e)
                return false;
        const juce::int64 size = le32 (h + 4);
        const juce::int64 end = at + 8 + size;
        if (end > fileSize)
            return false;
        at = std::min (end + (size & 1), fileSize); // the last pad byte may be missing
    }
    // Starting at the very end of the file finds no chunk and gives false.
    return chunks > 0;
}

std::optional<DataLayout> parse (const ReadAt& readAt, juce::int64 fileSize)
{
    // Most headers fit the first few kB; the data chunk may come behind larger ones.
    juce::HeapBlock<juce::uint8> header ((size_t) headerBytes);
    std::optional<DataLayout> layout;
    for (const juce::int64 wanted : { (juce::int64) 4096, headerBytes })
    {
        const auto n = std::max<juce::int64> (readAt (0, header.get(), std::min (fileSize, wanted)), 0);
        layout = parseHeader (header.get(), n, fileSize);
        // Fewer bytes than asked for means the file has no more to give, so the larger read is
        // skipped.
        if (layout || n < wanted)
            break;
    }
    if (! layout)
        return {};
    // When the header claims 0 bytes this is dataStart itself, and chunksFill tests the samples as
    // if they were chunks.
    const auto dataEnd = layout->dataStart + layout->claimedBytes + (layout->claimedBytes & 1);
    layout->chunksAfterData = dataEnd < fileSize && chunksFill (readAt, dataEnd, fileSize);
    return layout;
}
} // namespace

std::optional<FileIdentity> identityOf (const juce::File& file)
{
    struct stat st {};
    // lstat describes a link itself, not its target, so a link fails the regular-file test.
    if (::lstat (file.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
        return {};
    return FileIdentity { (juce::uint64) st.st_dev, (juce::uint64) st.st_ino };
}

std::optional<DataLayout> inspect (const juce::File& file)
{
    juce::int64 size = 0;
    if (! platform::isRegularFile (file, &size))
        return {};
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return {};
    return parse ([&in] (juce::int64 at, juce::uint8* into, juce::int64 count) -> juce::int64
    {
        return in.setPosition (at) ? in.read (into, (size_t) count) : 0;
    }, size);
}

Repair repairHeader (const juce::File& file, const FileIdentity& take, juce::String& error)
{
    error.clear();
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
    {
        if (errno == ELOOP)
            return Repair::notTheTake; // a link put where the take was
        error = fileErrorReason (errno);
        return Repair::failed;
    }

    // Every return after the open goes through here to close the descriptor. Error texts are taken
    // from errno before it, as close may change errno.
    const auto finish = [fd] (Repair outcome)
    {
        ::close (fd);
        return outcome;
    };

    struct stat st {};
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode) || FileIdentity { (juce::uint64) st.st_dev, (juce::uint64) st.st_ino } != take)
        return finish (Repair::notTheTake);

    const auto layout = parse ([fd] (juce::int64 at, juce::uint8* into, juce::int64 count) -> juce::int64
    {
        // A failed pread gives -1; as 0 it counts as a short read.
        return std::max<juce::int64> (::pread (fd, into, (size_t) count, (off_t) at), 0);
    }, st.st_size);
    if (! layout)
    {
        error = juce::String::fromUTF8 ("není to zvuk WAV, který jde opravit.");
        return finish (Repair::failed);
    }
    if (layout->chunksAfterData)
        return finish (Repair::notTheTake);

    auto data = layout->presentBytes;
    if (data == layout->claimedBytes)
        return finish (Repair::alreadyRight);

    bool written = true;
    // After one failed write the later ones are skipped, which keeps errno at the first reason.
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
        // The RIFF size leaves out its own 8-byte header: samples from byte 44 and 1000 bytes of
        // data give 1036.
        put64 (field, (juce::uint64) (layout->dataStart + data - 8));
        writeAt (layout->ds64At, field, 8);
        put64 (field, (juce::uint64) data);
        writeAt (layout->ds64At + 8, field, 8);
    }
    else
    {
        // A plain RIFF holds at most 4 GiB; the frames beyond stay in the file unnamed.
        const juce::int64 largest = 0xffffffffLL - layout->dataStart;
        // With dataStart 44 and 4-byte frames, largest is 4294967251 and the data is cut to
        // 4294967248, a whole number of frames.
        data = std::min (data, largest - largest % layout->frameBytes);
        put32 (field, (juce::uint32) (layout->dataStart + data - 8));
        writeAt (4, field, 4);
        put32 (field, (juce::uint32) data);
        writeAt (layout->sizeFieldAt, field, 4);
    }

    // The repair counts as done only once fsync has succeeded too.
    if (! written || ::fsync (fd) != 0)
    {
        error = fileErrorReason (errno);
        return finish (Repair::failed);
    }
    return finish (Repair::mended);
}
} // namespace brenvo::wav
