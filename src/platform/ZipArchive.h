#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A ZIP archive read within bounds: its central directory found in the last 64 KB, read whole only
// up to a cap and checked against its own count and size, and each member read from where its
// local header says, stored or deflated, never past its recorded size. The framework's reader
// trusts a 16-bit count (an archive of 70,000 members reads as 65,535 or 4,464), reads whatever
// lies between the directory's offset and the end into memory, and checks no checksum.
namespace brenvo
{
struct ZipMember
{
    std::string name;           // the bytes as stored, "/" between folders: any a file name holds
    std::uint32_t crc = 0;      // CRC-32 of the unpacked bytes
    juce::int64 packedSize = 0; // bytes in the archive
    juce::int64 size = 0;       // bytes unpacked
    juce::int64 headerOffset = 0;
    int method = 0;             // 0 stored, 8 deflated
    int flags = 0;
    std::uint32_t attributes = 0; // external attributes (Unix mode in the high 16 bits)

    bool isFolder() const { return ! name.empty() && name.back() == '/'; }
    // The name as the framework's text: the same when it is UTF-8, else with U+FFFD for each byte
    // that is not (for showing only).
    juce::String text() const;
    bool isUtf8() const;
    bool isSymbolicLink() const { return ((attributes >> 28) & 0xf) == 0xa; }
};

// Why an archive's directory could not be read; none when it was.
enum class ZipProblem
{
    none,
    notZip,           // no end record: not an archive
    zip64,            // more than 65,535 members or 4 GB: the ZIP64 extension, which this reader does not take
    damagedDirectory, // the directory disagrees with itself or the archive
    directoryTooLarge
};

// A directory larger than this is refused before it is read.
constexpr juce::int64 maxZipDirectoryBytes = juce::int64 (64) << 20;

// What an archive without the ZIP64 extension holds: a 16-bit count of members (65,535 is a count,
// told from ZIP64's mark by the absence of its record), 32-bit sizes and offsets, 16-bit names.
constexpr int maxZipMembers = 0xffff;
constexpr juce::int64 maxZipArchiveBytes = 0xffffffffLL;
constexpr int maxZipNameBytes = 0xffff;

// Why a package (an archive of stored members that readZipDirectory is to read back) could not be
// written: the Czech reason naming its figure and the limit, empty when it can be.
// `directoryBytes` is the central directory's size, `longestName` the longest member name in
// UTF-8 bytes.
juce::String storedZipLimitProblem (juce::int64 members, juce::int64 archiveBytes, juce::int64 directoryBytes,
                                    juce::int64 longestName);

// Reads the members of the archive in `archive` (any seekable stream) in directory order.
ZipProblem readZipDirectory (juce::InputStream& archive, std::vector<ZipMember>& members);

// A short Czech sentence for the problem.
juce::String zipProblemText (ZipProblem problem);

// The member's unpacked bytes as a stream reading from `archive`, which must outlive it and be read
// by nothing else meanwhile. Null with a short Czech reason naming the member when its local header
// is broken, its data lies outside the archive, it is encrypted or packed by another method.
std::unique_ptr<juce::InputStream> openZipMember (juce::InputStream& archive, const ZipMember& member, juce::String& problem);

// A member name that may become a file in the folder it is unpacked into: relative, "/"-separated,
// without "." or ".." steps, backslashes or zero bytes, not starting with "~" (the home folder to
// juce::File::getChildFile).
bool isSafeZipMemberName (const std::string& name);

// CRC-32 as ZIP records it, carried on over pieces (start from 0).
std::uint32_t zipCrc (std::uint32_t crc, const void* data, size_t size);
} // namespace brenvo
