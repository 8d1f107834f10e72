#pragma once

#include "platform/Processes.h"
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
    // The run that wrote it; none in a record of an older version, whose lock beside it tells
    // whether a run holds it.
    std::optional<platform::ProcessRun> run {};
};

// The application-data folder "obnova/nahravky". Not created here.
juce::File folder();

// A take's record held by this run. A record names the run that wrote it, so a later run tells
// it left once that run has ended, and holding it keeps no file open: a run may hold thousands.
// Within the run, a record is held while its OpenRecord lives.
class OpenRecord
{
public:
    // Null when the record could not be written. Written with the identity of the file now at the
    // take's path when the record names none, and with this run unless it names another.
    static std::unique_ptr<OpenRecord> create (const juce::File& folder, const Record& record);
    // A record a run that ended left, held by this run from now on; null when this run holds it
    // already. Touches no file.
    static std::unique_ptr<OpenRecord> adopt (const juce::File& recordFile);
    // Lets go and keeps the record: a take never finished is found at the next start. Any thread.
    ~OpenRecord();

    // The take is placed or was told about: the record goes. Any thread.
    void remove();
    const juce::File& getFile() const noexcept { return file; }

private:
    explicit OpenRecord (juce::File recordFile);

    const juce::File file;
};

// Makes a take's file at `file` (a path nothing is at) with its record written first, naming the
// file's device and inode, so that whatever a kill leaves at the path is provably the take: an
// unnamed file gets its record and then its name. Where the file system has no unnamed files, the
// file is made empty and the record follows at once. `record` is null when the record could not
// be written (the file is made all the same). The identity of the file made; none, with nothing
// made, when it could not be.
std::optional<wav::FileIdentity> createTake (const juce::File& file, const juce::File& recordFolder, const Record& record,
                                             std::unique_ptr<OpenRecord>& opened);

struct Left
{
    juce::File recordFile;
    Record record;
};

// The records no living run holds, oldest first. The folder may be a link to a folder of the
// user's: only files whose name and content prove them records are read, and nothing else in it is
// touched.
std::vector<Left> findLeft (const juce::File& folder);

// The record goes, with the empty lock an older version kept beside it. Only for a record findLeft
// proved one. Any thread.
void forget (const juce::File& recordFile);

juce::var toVar (const Record& record);
// False for anything but a record's content.
bool fromVar (const juce::var& value, Record& record);
} // namespace brenvo::takes
