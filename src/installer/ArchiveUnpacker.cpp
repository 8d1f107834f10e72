/*
 * Unpacking goes over the member list twice. The first pass checks every name, adds up the sizes
 * and looks for the required member; the second stages the members one by one, in archive order. A
 * bad name late in the list therefore stops the job before anything is staged. A failure or cancel
 * in the second pass returns with earlier members still in `staged`, and taking them back is left
 * to its owner.
 */
#include "installer/ArchiveUnpacker.h"

#include "installer/SetupPaths.h"
#include "installer/StagedFiles.h"
#include "platform/FileNames.h"
#include "platform/ZipArchive.h"

#include <memory>
#include <vector>

namespace brenvo::installer
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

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

    if (data == nullptr)
        return broken (cz ("archiv v instalátoru je poškozený."));
    // `false` makes the stream read `data` in place, so the archive must stay readable until this
    // call returns.
    juce::MemoryInputStream stream (data, size, false);
    std::vector<ZipMember> members;
    // An archive that lists no members counts as broken here, not as one missing its required
    // member.
    if (readZipDirectory (stream, members) != ZipProblem::none || members.empty())
        return broken (cz ("archiv v instalátoru je poškozený."));

    juce::int64 totalBytes = 0;
    bool hasRequired = false;
    for (const auto& m : members)
    {
        if (! isSafeZipMemberName (m.name) || ! m.isUtf8() || m.isSymbolicLink())
            return broken (cz ("nepovolený název souboru v archivu: ") + m.text());
        totalBytes += m.size;
        hasRequired = hasRequired || m.text() == requiredMember;
    }
    if (! hasRequired)
    {
        result.outcome = UnpackResult::missingMember;
        return result;
    }

    juce::int64 doneBytes = 0;
    // One buffer of 65536 bytes serves all members; the read below must not ask for more than
    // that.
    juce::HeapBlock<char> buffer (1 << 16);
    juce::String error;

    for (const auto& m : members)
    {
        const auto target = folder.getChildFile (m.text());
        // A link someone put into the folder must not carry the files elsewhere.
        if (! platform::liesInside (target, folder))
            return broken (cz ("soubor ") + m.text() + cz (" by se zapsal mimo složku instalace."));
        if (m.isFolder())
        {
            if (! staged.makeFolder (target, error))
                return writeFailed (target, error);
            continue;
        }

        juce::String problem;
        const auto in = openZipMember (stream, m, problem);
        if (in == nullptr)
            return broken (problem);

        auto* out = staged.open (target, error);
        if (out == nullptr)
            return writeFailed (target, error);
        // The upper 16 bits hold the Unix mode: 0100755 & 0111 is nonzero and gives 0755, 0100644
        // gives 0644. The program itself is executable whatever the archive says.
        const bool executable = m.text() == programFileName || (m.attributes >> 16 & 0111) != 0;

        std::uint32_t crc = 0;
        juce::int64 got = 0;
        for (;;)
        {
            const int n = in->read (buffer.get(), 1 << 16);
            // This covers the end of the data and a read error alike; the size and checksum test
            // after the loop tells them apart.
            if (n <= 0)
                break;
            crc = zipCrc (crc, buffer.get(), (size_t) n);
            got += n;
            // Leaves before the write, so data past the declared size never reaches the disk. With
            // a size of 100000, the second full chunk brings `got` to 131072 and the member fails
            // below.
            if (got > m.size)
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
        // Must come before `finish`, so that only a member with the right size and checksum is
        // finished.
        if (got != m.size || crc != m.crc)
            return broken (cz ("soubor ") + m.text() + cz (" v archivu je poškozený."));
        if (! out->finish (executable ? 0755 : 0644))
            return writeFailed (target, writeFailedText (target) + ": " + out->getProblem());
    }
    return result;
}
} // namespace brenvo::installer
