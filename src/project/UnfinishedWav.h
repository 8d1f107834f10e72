#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// A WAV whose writer never finished: its header names less data than the file holds (0 when the
// writer was killed before its first header update) or more than is there.
namespace brenvo::wav
{
// Which file a path named when it was looked at: a file put at the same path later is another.
struct FileIdentity
{
    juce::uint64 device = 0, inode = 0;
    bool operator== (const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
};

// The identity of the regular file at the path itself, a link not followed; none for anything else.
std::optional<FileIdentity> identityOf (const juce::File& file);

struct DataLayout
{
    juce::int64 dataStart = 0;    // the first byte of the samples
    juce::int64 claimedBytes = 0; // what the header says the data holds
    juce::int64 presentBytes = 0; // whole frames the file really holds from dataStart on
    int frameBytes = 0;
    double sampleRate = 0.0;
    juce::int64 sizeFieldAt = 0; // the data chunk's 32-bit size
    bool rf64 = false;           // sizes in the ds64 chunk at ds64At instead
    juce::int64 ds64At = 0;
    // Whole chunks run from the end of the named data to the end of the file: a finished file with
    // something behind its audio (an editor's or a tagger's LIST, a cue list), not a take left
    // unfinished, whose audio runs on past what its header names.
    bool chunksAfterData = false;
};

// The layout of a RIFF or RF64 WAVE file with its "fmt " chunk before "data"; none for any other
// file, or one that is no regular file. Reads the header and the chunk headers after the data.
std::optional<DataLayout> inspect (const juce::File& file);

enum class Repair
{
    alreadyRight, // the header names what the file holds
    mended,       // it does now
    notTheTake,   // another file than the take, or one that is finished: left as it is
    failed        // with a Czech reason
};

// Writes the sizes of the whole frames present into the header in place, so that any reader takes
// the audio that is there: only into the file that is still `take` (its device and inode, a
// regular file reached without a link) and whose named data nothing but audio follows.
Repair repairHeader (const juce::File& file, const FileIdentity& take, juce::String& error);
} // namespace brenvo::wav
