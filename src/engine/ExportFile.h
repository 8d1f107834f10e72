#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

// A seekable, buffered output file written under a hidden temporary name beside its target.
// Every write is checked and the first failure sticks; commit() syncs the data and renames it
// over the target, so the target either keeps its earlier content or receives the whole file.
// Destroying an uncommitted file removes the temporary. One thread at a time. While the temporary
// may exist, a record in the settings folder names this process and the temporary's folder, so
// that the next start finds what a killed export left wherever it wrote
// (removeKilledExportsTemporaries).
class ExportFile : public juce::OutputStream
{
public:
    ExportFile() = default;
    ~ExportFile() override;

    // Creates the temporary file. False with a Czech error text when the folder does not take it.
    bool open (const juce::File& target);
    // Writes out the buffer, syncs, closes and replaces the target. False with an error text.
    bool commit();
    // Closes and removes the temporary file; the target is left as it was.
    void discard();
    // Moves the temporary's time on, once a second at most: a pass that writes nothing (measuring,
    // reading back) would otherwise leave it looking like a killed run's to a sweep on another
    // machine sharing the folder, which cannot see this process.
    void keepFresh();

    bool hasFailed() const noexcept { return failure != 0; }
    const juce::String& getError() const noexcept { return error; }
    juce::File getTemporaryFile() const { return temporary; }

    // A stream that writes into this file without owning it, for writers that take ownership of
    // their stream; its writes are checked the same way.
    std::unique_ptr<juce::OutputStream> createForwardingStream();

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    static constexpr size_t bufferSize = 32768;

    bool writeOut();
    void forgetTemporary();
    bool writeAll (const char* data, size_t numBytes);
    void setFailure (int code);
    void close();

    juce::File target, temporary, record;
    bool targetExisted = false;
    int fd = -1;
    int failure = 0; // errno of the first failed operation
    juce::String error;
    juce::int64 position = 0; // logical position, buffer included
    std::vector<char> buffer;
    size_t buffered = 0;
    juce::uint32 freshAt = 0;

    JUCE_DECLARE_NON_COPYABLE (ExportFile)
};

// The folder of the records of exports' temporaries, in the settings folder.
juce::File unfinishedExportsFolder();

// Removes what exports of runs that are gone left, wherever they wrote: in each recorded folder,
// the export temporaries named after the recorded run that are leftovers by the rule of
// AtomicFile.h (the name's form, a plain file, the run gone, a minute quiet, held by no process),
// and the record once none of them is left. A record whose files must wait stays for the next
// time. Returns how many temporaries went.
int removeKilledExportsTemporaries();
