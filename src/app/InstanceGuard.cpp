/*
 * Writes, checks and deletes the marker and autosave files in a given folder; the presence of
 * those files is the only state.
 */
#include "app/InstanceGuard.h"

#include "platform/AtomicFile.h"
#include "platform/UserFolders.h"

namespace brenvo
{
juce::File recoveryFolder()
{
    return platform::appDataFolder().getChildFile ("obnova");
}

bool previousRunCrashed (const juce::File& folder)
{
    // Both files are needed: a marker alone leaves no project to offer, and an autosave alone does
    // not show that a run broke off.
    return folder.getChildFile (runningMarkerName).existsAsFile()
        && folder.getChildFile (autosaveProjectName).existsAsFile();
}

void writeRunningMarker (const juce::File& folder)
{
    folder.createDirectory();
    juce::String ignored;
    writeTextFileAtomically (folder.getChildFile (runningMarkerName), "1", ignored);
}

void deleteRunningMarker (const juce::File& folder)
{
    folder.getChildFile (runningMarkerName).deleteFile();
}

void deleteAutosaveFiles (const juce::File& folder)
{
    folder.getChildFile (autosaveProjectName).deleteFile();
    folder.getChildFile (autosaveInfoName).deleteFile();
}
} // namespace brenvo
