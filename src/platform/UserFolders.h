#pragma once

#include <juce_core/juce_core.h>

// The user's folders, derived from HOME and the XDG variables each time they are asked for,
// so a changed environment (tests, a sandbox) is followed at once.
namespace brenvo::platform
{
juce::File homeFolder();

// Settings-like data that would roam with the user: $XDG_CONFIG_HOME or ~/.config.
juce::File roamingAppDataFolder();
// Installed data: $XDG_DATA_HOME or ~/.local/share.
juce::File localAppDataFolder();
// XDG_DOCUMENTS_DIR (environment, then user-dirs.dirs), else ~/Documents.
juce::File documentsFolder();
// XDG_DESKTOP_DIR likewise, else ~/Desktop.
juce::File desktopFolder();

// XDG_MUSIC_DIR likewise, else ~/Music; an empty File when that folder does not exist, so a
// chooser opened there falls back to its own start.
juce::File musicFolder();

// A private folder (mode 0700, owned by the user) for temporary files, created when missing:
// $XDG_RUNTIME_DIR/brenvo, else $XDG_CACHE_HOME (or ~/.cache)/brenvo/tmp. Never a shared name
// in /tmp, where another user could plant a file or link first.
juce::File tempFolder();

// The program's settings, presets and logs: roaming/"Brenvo". Not created here.
juce::File appDataFolder();
// Projects, recordings and rendered audio: Documents/"Brenvo". Not created here.
juce::File appDocumentsFolder();

// Where a file chooser opens: `wanted` when it is a folder or a file in an existing folder;
// otherwise (nothing wanted, or a folder not made yet) the first existing of Documents/"Brenvo",
// Documents and the home folder, with the wanted file's name when a file was wanted.
juce::File chooserStart (const juce::File& wanted, bool wantedIsFile);
} // namespace brenvo::platform
