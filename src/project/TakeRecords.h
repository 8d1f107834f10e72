#pragma once

#include "platform/InterProcessLock.h"

#include <juce_core/juce_core.h>

#include <memory>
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
};

// The application-data folder "obnova/nahravky". Not created here.
juce::File folder();

// A running take's record. Its writer holds the record's lock as long as it lives, so a record
// whose lock is free was left by a run that ended during its take.
class OpenRecord
{
public:
    // Null when the record could not be written; the take records all the same.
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

// The records no living run holds, oldest first. A record that cannot be read names no take to
// offer and goes, with its lock.
std::vector<Left> findLeft (const juce::File& folder);

// The record and its lock go.
void forget (const juce::File& recordFile);

juce::var toVar (const Record& record);
bool fromVar (const juce::var& value, Record& record);
} // namespace brenvo::takes
