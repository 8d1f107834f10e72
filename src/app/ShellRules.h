#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "platform/ProductInfo.h"

// The start-up rules of the application shell that need no window: they are plain functions so
// that they can be checked on their own.
namespace brenvo::shell
{
constexpr const char* applicationName = brenvo::productName;
constexpr const char* applicationVersion = brenvo::productVersion;

// The main component is laid out for this size and scaled into the window.
constexpr int designWidth = 1600;
constexpr int designHeight = 860;

// The scale of the main component in a window of w × h: fits the design size, never enlarges,
// never shrinks below half.
float hostScale (int width, int height);

// The size the main component is laid out at in that window (before the scale).
juce::Point<int> hostLayoutSize (int width, int height);

// The main window's first size and its minimum, from the primary display's user area.
struct WindowPlan
{
    int width = 0, height = 0;
    int minWidth = 0, minHeight = 0;
};
WindowPlan initialWindowPlan (juce::Rectangle<int> userArea);

// strtol-like: leading blanks and a sign, digits up to the first non-digit, 0 without digits.
int leadingInteger (const juce::String& text);

// How long after now the splash goes: "BRENVO_SPLASH_MS" (1800 when unset or empty) counted from
// start-up, but never less than 350 ms after the main window opened (now).
int splashCloseDelayMs (const juce::String& splashMsSetting, juce::uint32 startMs, juce::uint32 nowMs);

// The file name shown on the splash while scanning: the part after the last path separator.
juce::String scannedFileName (const juce::String& name);

// The project named on the command line: one path, optionally quoted, ending in ".brenvo" (any
// case) and naming an existing file. A relative path is taken from the working folder. Empty
// when the command line names no such file.
juce::File projectFromCommandLine (const juce::String& commandLine, const juce::File& workingFolder);

// "po-aktualizaci.txt": written by the update hand-over with the project to reopen.
juce::File afterUpdateFile();

// Reads and always deletes the after-update file; the project it names when that is an existing
// file given by an absolute path, else empty.
juce::File takeAfterUpdateProject (const juce::File& afterUpdate);

// The project to open at start-up: the command line's, else the after-update file's (which is
// not even read when the command line named a project).
juce::File startupProject (const juce::String& commandLine, const juce::File& workingFolder,
                           const juce::File& afterUpdate);

// Clears away what killed runs left in the program's own folders (AtomicFile's rule: the process
// named in the leftover gone, unchanged for a minute, held by no process): temporaries in the
// settings folders the program writes (never in a folder the user made), half-written renders of
// frozen tracks and edited sounds, downloads and their temporaries in the private temporary
// folder, package staging, and killed exports' temporaries wherever they were written. Slow on a
// large folder: never on the message thread. Returns how many files and folders went.
int removeKilledRunsLeftovers();
} // namespace brenvo::shell
