/*
 * Reads ZIP archives from a seekable stream, checking their offsets and sizes against the stream's
 * length, and words the reasons for a refusal in Czech. readZipDirectory goes from the end record
 * at the tail to the central directory and fills the member list, which counts only when the
 * result is none. openZipMember takes one of those members, finds its data through the local
 * header and returns a stream over it. Both move the position of the shared stream. zipCrc lets a
 * caller compare the unpacked bytes with the recorded checksum.
 */
#include "platform/ZipArchive.h"

#include "platform/BytePath.h"

#include <zlib.h>

#include <algorithm>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The casts stop a signed char from spreading its sign: byte 0xff must give 255, not 0xffffffff.
// With the low byte first, 50 4b 05 06 reads as 0x06054b50.
std::uint32_t le16 (const char* p) { return (std::uint32_t) (unsigned char) p[0] | ((std::uint32_t) (unsigned char) p[1] << 8); }
std::uint32_t le32 (const char* p) { return le16 (p) | (le16 (p + 2) << 16); }

constexpr std::uint32_t endSignature = 0x06054b50, zip64LocatorSignature = 0x07064b50, directorySignature = 0x02014b50,
                        localSignature = 0x04034b50;
constexpr int endBytes = 22, zip64LocatorBytes = 20, directoryEntryBytes = 46, localHeaderBytes = 30;
constexpr juce::int64 largestComment = 0xffff;

bool readAt (juce::InputStream& in, juce::int64 at, void* into, int bytes)
{
    return in.setPosition (at) && in.read (into, bytes) == bytes;
}
} // namespace

ZipProblem readZipDirectory (juce::InputStream& archive, std::vector<ZipMember>& members)
{
    members.clear();
    const auto total = archive.getTotalLength();
    if (total < endBytes)
        return ZipProblem::notZip;

    // The end record is the archive's last 22 bytes and its comment: the last one whose comment
    // reaches the end exactly.
    const auto tailBytes = (int) std::min<juce::int64> (total, endBytes + largestComment + zip64LocatorBytes);
    // The tail is at most 22 + 65,535 + 20 = 65,577 bytes: the end record, its longest comment,
    // and room for a ZIP64 locator in front of them.
    const auto tailStart = total - tailBytes;
    juce::HeapBlock<char> tail ((size_t) tailBytes);
    if (! readAt (archive, tailStart, tail.get(), tailBytes))
        return ZipProblem::notZip;
    int end = -1;
    // Starts where a record without a comment would lie and goes backwards. A record with a 5-byte
    // comment is found at tailBytes - 27, since 22 + 5 more bytes reach the end. The length test
    // passes over a signature that merely occurs inside a comment.
    for (int at = tailBytes - endBytes; at >= 0; --at)
        if (le32 (tail + at) == endSignature && at + endBytes + (int) le16 (tail + at + 20) == tailBytes)
        {
            end = at;
            break;
        }
    if (end < 0)
        return ZipProblem::notZip;

    const auto* record = tail + end;
    const auto count = le16 (record + 10);
    const auto directoryBytes = (juce::int64) le32 (record + 12);
    const auto directoryStart = (juce::int64) le32 (record + 16);
    // A count of 65,535 is ZIP64's mark only with its record beside the end record; without one it
    // is the count, and the directory must then end after exactly that many entries.
    if (directoryBytes == 0xffffffff || directoryStart == 0xffffffff
        || (end >= zip64LocatorBytes && le32 (record - zip64LocatorBytes) == zip64LocatorSignature))
        return ZipProblem::zip64;
    // One disk only, and the directory just before the end record.
    const auto endAt = tailStart + end;
    // The count for this disk must equal the total count. The position test also refuses an
    // archive with bytes put in front of it and offsets left as they were: with 100 extra bytes,
    // endAt is 100 more than the directory's recorded end.
    if (le16 (record + 4) != 0 || le16 (record + 6) != 0 || le16 (record + 8) != count
        || directoryStart + directoryBytes != endAt)
        return ZipProblem::damagedDirectory;
    // Must come before the allocation, whose size is taken from the archive. It also keeps the
    // later cast to int in range.
    if (directoryBytes > maxZipDirectoryBytes)
        return ZipProblem::directoryTooLarge;

    juce::HeapBlock<char> directory ((size_t) directoryBytes + 1);
    if (directoryBytes > 0 && ! readAt (archive, directoryStart, directory.get(), (int) directoryBytes))
        return ZipProblem::damagedDirectory;

    members.reserve (count);
    juce::int64 at = 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // at never passes directoryBytes, because next was checked in the round before. The fixed
        // 46 bytes must be known to fit before le32 reads any of them, and the variable parts
        // before the name is copied.
        const auto* entry = directory + at;
        if (at + directoryEntryBytes > directoryBytes || le32 (entry) != directorySignature)
            return ZipProblem::damagedDirectory;
        const auto nameBytes = le16 (entry + 28), extraBytes = le16 (entry + 30), commentBytes = le16 (entry + 32);
        const auto next = at + directoryEntryBytes + nameBytes + extraBytes + commentBytes;
        if (next > directoryBytes)
            return ZipProblem::damagedDirectory;

        ZipMember m;
        m.flags = (int) le16 (entry + 8);
        m.method = (int) le16 (entry + 10);
        m.crc = le32 (entry + 16);
        m.packedSize = (juce::int64) le32 (entry + 20);
        m.size = (juce::int64) le32 (entry + 24);
        m.attributes = le32 (entry + 38);
        m.headerOffset = (juce::int64) le32 (entry + 42);
        // A field of all ones says that the real value stands in a ZIP64 extra field.
        if (m.packedSize == 0xffffffff || m.size == 0xffffffff || m.headerOffset == 0xffffffff)
            return ZipProblem::zip64;
        m.name.assign (entry + directoryEntryBytes, nameBytes);
        members.push_back (std::move (m));
        at = next;
    }
    // A directory holding more than its count says: a writer that let the count wrap past 65,535.
    if (at != directoryBytes)
    {
        members.clear();
        return ZipProblem::damagedDirectory;
    }
    return ZipProblem::none;
}

juce::String storedZipLimitProblem (juce::int64 members, juce::int64 archiveBytes, juce::int64 directoryBytes,
                                    juce::int64 longestName)
{
    // Thousands apart by a space, as Czech writes them.
    const auto count = [] (juce::int64 n) {
        auto digits = juce::String (n);
        // Works from the right, so a space already put in does not shift the places still to come:
        // 1234567 becomes "1234 567", then "1 234 567".
        for (int at = digits.length() - 3; at > 0; at -= 3)
            digits = digits.substring (0, at) + " " + digits.substring (at);
        return digits;
    };
    // A size over a limit in the limit's unit, rounded up to a tenth so it never reads as less.
    const auto over = [] (juce::int64 bytes, int shift, const char* unit) {
        // Adding one less than the unit before the shift rounds up. 4,294,967,296 bytes give
        // exactly 40 tenths, "4,0 GB"; one byte more gives 41, "4,1 GB".
        const auto tenths = (bytes * 10 + (juce::int64 (1) << shift) - 1) >> shift;
        return (juce::String (tenths / 10) + "," + juce::String (tenths % 10) + " " + unit);
    };
    if (members > maxZipMembers)
        return cz ("Balík by měl ") + count (members) + cz (" souborů, ale víc než ") + count (maxZipMembers)
               + cz (" souborů se do něj nevejde.");
    if (archiveBytes > maxZipArchiveBytes)
        return cz ("Balík by měl ") + over (archiveBytes, 30, "GB") + cz (", ale musí být menší než 4 GB.");
    if (directoryBytes > maxZipDirectoryBytes)
        return cz ("Seznam souborů balíku by měl ") + over (directoryBytes, 20, "MB")
               + cz (", ale víc než 64 MB se do něj nevejde.");
    if (longestName > maxZipNameBytes)
        return cz ("Jeden z názvů souborů v balíku by měl ") + count (longestName) + cz (" bajtů, ale víc než ")
               + count (maxZipNameBytes) + cz (" bajtů se do něj nevejde.");
    return {};
}

juce::String zipProblemText (ZipProblem problem)
{
    switch (problem)
    {
        case ZipProblem::none: return {};
        case ZipProblem::notZip: return cz ("nejde o archiv ZIP.");
        case ZipProblem::zip64:
            return cz ("archiv má přes 65 535 souborů nebo přes 4 GB (rozšíření ZIP64) a takový Brenvo nepřečte.");
        case ZipProblem::directoryTooLarge: return cz ("seznam souborů archivu je příliš velký.");
        case ZipProblem::damagedDirectory: break;
    }
    return cz ("seznam souborů archivu je poškozený nebo nesedí s počtem souborů.");
}

std::unique_ptr<juce::InputStream> openZipMember (juce::InputStream& archive, const ZipMember& member, juce::String& problem)
{
    problem.clear();
    const auto named = cz ("soubor „") + member.text() + cz ("“ ");
    // Bit 0 of the flags marks an encrypted member.
    if ((member.flags & 1) != 0)
    {
        problem = named + cz ("je zašifrovaný.");
        return {};
    }
    if (member.method != 0 && member.method != 8)
    {
        problem = named + cz ("je zabalený metodou, kterou Brenvo nezná (") + juce::String (member.method) + ").";
        return {};
    }

    char header[localHeaderBytes];
    if (! readAt (archive, member.headerOffset, header, localHeaderBytes) || le32 (header) != localSignature)
    {
        problem = named + cz ("v archivu chybí nebo je poškozený.");
        return {};
    }
    // The name and extra lengths come from the local header, as its extra field may differ in
    // length from the directory's. A header at 100 with a 5-byte name and 28 extra bytes puts the
    // data at 100 + 30 + 5 + 28 = 163.
    const auto dataStart = member.headerOffset + localHeaderBytes + le16 (header + 26) + le16 (header + 28);
    if (dataStart + member.packedSize > archive.getTotalLength())
    {
        problem = named + cz ("je useknutý: archiv končí dřív než on.");
        return {};
    }

    // The region ends reads at packedSize and does not own the archive. For a deflated member the
    // decompressor takes over the region and deletes it; deflateFormat means raw deflate data
    // without a zlib header.
    std::unique_ptr<juce::InputStream> data = std::make_unique<juce::SubregionStream> (&archive, dataStart, member.packedSize, false);
    if (member.method == 8)
        data = std::make_unique<juce::GZIPDecompressorInputStream> (data.release(), true,
                                                                    juce::GZIPDecompressorInputStream::deflateFormat, member.size);
    return data;
}

juce::String ZipMember::text() const { return displayTextOf (name); }

// The added slash is ASCII, so it cannot change the answer.
bool ZipMember::isUtf8() const { return BytePath ("/" + name).isUtf8(); }

bool isSafeZipMemberName (const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '~' || name.find ('\\') != std::string::npos
        || name.find ('\0') != std::string::npos)
        return false;
    // Trailing slashes mark a folder and are dropped first, so "a/b/" passes, while "a//b" fails
    // on its empty step and "a/../b" on its second.
    auto trimmed = name;
    while (! trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    if (trimmed.empty())
        return false;
    size_t at = 0;
    for (;;)
    {
        const auto slash = trimmed.find ('/', at);
        const auto step = trimmed.substr (at, slash == std::string::npos ? std::string::npos : slash - at);
        if (step.empty() || step == "." || step == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        at = slash + 1;
    }
}

std::uint32_t zipCrc (std::uint32_t crc, const void* data, size_t size)
{
    // zlib takes a 32-bit length, so larger data goes in pieces of at most 1 GiB, each continuing
    // the last checksum. Size 0 returns crc unchanged without calling zlib, which would answer a
    // null pointer with its start value.
    while (size > 0)
    {
        const auto piece = (uInt) std::min<size_t> (size, 1u << 30);
        crc = (std::uint32_t) ::crc32 (crc, static_cast<const Bytef*> (data), piece);
        data = static_cast<const char*> (data) + piece;
        size -= piece;
    }
    return crc;
}
} // namespace brenvo
