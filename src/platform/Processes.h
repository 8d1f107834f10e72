#pragma once

#include "platform/BytePath.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace brenvo::platform
{
// Starts arguments[0] (looked up on PATH when it holds no "/") with the remaining arguments
// handed over unchanged, with no shell in between, in its own session so it outlives this
// program and is never left behind as a zombie. True once the program is running; false when
// it is missing, not executable or could not be started.
bool startDetachedProcess (const juce::StringArray& arguments);
// The same with arguments of any bytes.
bool startDetachedProcessOfBytes (const std::vector<std::string>& arguments);

// Opens a file, folder or URL with the desktop's default application (xdg-open).
bool openWithDesktop (const juce::String& fileOrUrl);

// Shows the file's folder in the file manager (the folder itself when given a folder).
// JUCE's File::revealToUser goes through /bin/sh with the path, so it is not used.
bool revealInFileManager (const juce::File& file);
// The same for a path of any bytes: xdg-open gets them as they are.
bool revealInFileManager (const BytePath& file);

// True when a process this user can look into has the file open or runs it, and also when that
// cannot be told (no /proc): the same file under its name, whatever links led there. A process
// of another user is not seen.
bool isHeldByAnyProcess (const juce::File& file);
bool isHeldByAnyProcess (const BytePath& file);

// A process as no later one can be taken for it: its id, when it started (clock ticks since the
// boot) and the boot it started in. Empty when /proc cannot tell.
struct ProcessRun
{
    int pid = 0;
    juce::uint64 started = 0;
    juce::String boot;

    bool isEmpty() const noexcept { return pid <= 0 || boot.isEmpty(); }
    bool operator== (const ProcessRun& o) const { return pid == o.pid && started == o.started && boot == o.boot; }
    bool operator!= (const ProcessRun& o) const { return ! operator== (o); }
};

// This process's run, read once.
const ProcessRun& thisProcessRun();
// The run of the process with that id now; empty when there is none.
ProcessRun processRun (int pid);
// Whether the run still goes on: false once its process ended (a later one with its id is
// another run) or it started in an earlier boot; true also when that cannot be told.
bool isRunning (const ProcessRun& run);
} // namespace brenvo::platform
