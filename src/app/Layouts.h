#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

// Window layouts without a window: the layout state of the main window, its JSON form, the
// built-in layouts and the user's layout files in appDataFolder()/"layouts".
namespace brenvo
{
struct LayoutState
{
    float mainRatio = 0.49f;
    bool autoRatio = true;
    bool bottomCollapsed = false;
    bool transportFloating = false;
    juce::Point<int> transportFloatPos { 500, 300 };
    int bottomTab = 0;
    bool mixerMode = false;
};

// One open plug-in editor window as a project stores it: positions in the track list and chain.
struct LayoutWindow
{
    int track = -1, effect = -1;
    int x = 100, y = 100;
};

// The state as a layout object, keys in their fixed order; without "pluginWindows".
juce::var layoutStateToVar (const LayoutState& state);

// Overlays a layout object on the state: "mainRatio" clamped to 0.2 … 0.85 (and the automatic
// ratio ends) only when present; the other keys fall back to their defaults when absent.
// "bottomTab" is passed on unclamped, as its owner clamps it. False, and nothing changed, for
// anything that is not an object.
bool applyLayoutValue (const juce::var& layout, LayoutState& state);

// The "pluginWindows" entries in order; none when the list is missing or not a list.
std::vector<LayoutWindow> layoutWindows (const juce::var& layout);
juce::var layoutWindowsToVar (const std::vector<LayoutWindow>& windows);

juce::var makeLayoutVar (float ratio, int bottomTab, bool mixerMode);

// The built-in layouts of the menu "Rozložení": 0 … 3 for the ids 701 … 704, 4 the default (792).
constexpr int numLayoutPresets = 4;
constexpr int defaultLayoutPreset = 4;
juce::var layoutPreset (int n);
juce::String layoutPresetName (int n);

// Menu ids of the user layouts: 720 + index, below the commands at 790.
constexpr int firstUserLayoutId = 720;
constexpr int maxListedLayouts = 70;

juce::File layoutsFolder();
// "*.json" directly inside the folder, sorted by full path ignoring case.
std::vector<juce::File> listLayoutFiles (const juce::File& folder);
std::vector<juce::File> listLayoutFiles();
juce::StringArray userLayoutNames (const std::vector<juce::File>& files);
juce::StringArray userLayoutNames();

// The file a layout named `name` goes to, through the one naming function; an empty File when
// the name gives no legal file name.
juce::File layoutFileNamed (const juce::File& folder, const juce::String& name);

// Writes the layout (CR LF, hidden temporary file, rename) as `name` in the folder, creating
// the folder. Returns the Czech error text, empty on success; nothing is written for a name
// that gives no file name.
juce::String writeLayoutFile (const juce::File& folder, const juce::String& name, const juce::var& layout,
                              juce::File& written);

// A layout file's value; void when it cannot be read or parsed, with the Czech reason in error.
juce::var readLayoutFile (const juce::File& file, juce::String& error);
} // namespace brenvo
