#pragma once

#include <juce_core/juce_core.h>

// Makes ".brenvo" files open in this program: a shared-mime-info package for the file type and
// a desktop entry that starts the program with the file, both under the user's data folder.
namespace brenvo
{
constexpr const char* projectMimeType = "application/x-brenvo-project";

// The mime package's text (mime/packages/brenvo.xml).
juce::String projectMimePackage();

// The desktop entry's text (applications/brenvo.desktop) for the program file.
juce::String desktopEntryFor (const juce::File& program);

// The start of an Exec value that runs the program: the program as one quoted argument, or, when
// its path holds a "%", the shell that runs it (no launcher would start it otherwise).
juce::String desktopExecCommand (const juce::File& program);

// The desktop entry's Exec value: the program's command, then %f.
juce::String desktopExecLine (const juce::File& program);

// Writes whichever of the two files differs from what it should hold, under dataHome
// (~/.local/share), and when anything was written asks the desktop's tools, where installed, to
// rebuild their caches. True when something was written.
bool registerFileTypeIn (const juce::File& dataHome, const juce::File& program, bool updateDatabases);
} // namespace brenvo

// Registers the file type for the running program under the user's data folder.
void registerFileType();
