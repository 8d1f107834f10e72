#pragma once

#include "platform/InterProcessLock.h"
#include "project/UnfinishedWav.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

// The small record a take leaves beside the recording, so that a take whose run was killed is
// found at the next start and can still be placed where it would have gone.
namespace brenvo::takes
{
struct Record
{
    juce::File take;
    juce::String song; // the song's file, empty for a song never saved
    int trackUid = 0;
    juce::String trackName;
    double start = 0.0, latency = 0.0; // seconds, as the finished take is placed
    // The take's file as the recording made it; none in a record of an older version.
    std::optional<wav::FileIdentity> identity {};
};

// The application-data folder "obnova/nahravky". Not created here.
juce::File folder();

// A running take's record. Its writer holds the record's lock as long as it lives, so a record
// whose lock is free was left by a run that ended during its take.
class OpenRecord
{
public:
    // Null when the record could not be written; the take records all the same. A record without
    // the take's identity gets the identity of the file now at its path.
    static std::unique_ptr<OpenRecord> create (const juce::File& folder, const Record& record);
    // A record a killed run left, held by this run from now on; null when another run holds it
    // or it is gone.
    static std::unique_ptr<OpenRecord> adopt (const juce::File& recordFile);
    // Lets the lock go and keeps the record: a take never finished is found at the next start.
    ~OpenRecord();

    // The take is placed or was told about: the record and its lock go.
    void remove();
    const juce::File& getFile() const noexcept { return file; }

private:
    OpenRecord (juce::File recordFile, std::unique_ptr<platform::InterProcessLock> heldLock);

    juce::File file;
    std::unique_ptr<platform::InterProcessLock> lock;
};

struct Left
{
    juce::File recordFile;
    Record record;
};

// The records no living run holds, oldest first. The folder may be a link to a folder of the
// user's: only files whose name and content prove them records are read, and anything else in it
// is left alone. A lock its record never joined (the run was killed between the two) goes once it
// is old enough that no run can still be about to take it.
std::vector<Left> findLeft (const juce::File& folder);

// The record and its lock go. Only for a record findLeft proved one.
void forget (const juce::File& recordFile);

juce::var toVar (const Record& record);
// False for anything but a record's content.
bool fromVar (const juce::var& value, Record& record);
} // namespace brenvo::takes
