#pragma once

#include "platform/BytePath.h"

#include <juce_core/juce_core.h>

#include <string>

// The temporaries of AtomicFile.h for writers that need more than a ReplacementFile: a seekable
// export holds the descriptor itself, and files of the program's own that name their process are
// cleared away by the same rule as the temporaries.
namespace brenvo
{
// Creates this process's temporary of `target` under the name every temporary of the program has
// ("." + name + ".tmp-" + process id + "-" + six random characters), exclusively, so that nothing
// already there (a link included) is opened. Its descriptor (close-on-exec) with `path` naming it,
// or -1 with errno set and `path` empty.
int createTemporaryOf (const juce::File& target, std::string& path);
int createTemporaryOf (const BytePath& target, std::string& path);

// True when the process `pid` is gone and is not this one.
bool processIsGone (int pid);

// The leftover rule for a file of the program's own that names the process it belongs to: true
// when it is a plain file (a link counts as none), the process `pid` is gone and is not this one,
// the file has not changed for a minute and no process has it open or runs it
// (platform::isHeldByAnyProcess).
bool isLeftoverOfGoneRun (const juce::File& file, int pid);

// The rule for a file of the program's own under a name that older versions gave it without a
// process id: a plain file that has not changed for ten minutes and that no process has open or
// runs (platform::isHeldByAnyProcess).
bool isLeftoverOfOlderVersion (const juce::File& file);
} // namespace brenvo
