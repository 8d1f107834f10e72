/*
 * Turns window layouts into JSON values and back, offers the built-in ones and stores the user's
 * as files. A layout travels as a juce::var: whether it comes from layoutStateToVar, makeLayoutVar
 * or readLayoutFile, it reaches a LayoutState through applyLayoutValue, which limits the ratio and
 * fills in missing keys. The plug-in windows have a separate pair of functions, as LayoutState
 * does not hold them.
 */
#include "app/Layouts.h"

#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"

namespace brenvo
{
namespace
{
// Layout files hold a handful of numbers; nothing near this size is one.
constexpr juce::int64 maximumLayoutBytes = 1 << 20;

// A missing key and a value that is no object both give the fallback. A key that is present wins
// whatever its type, and the caller's cast converts it.
juce::var property (const juce::var& object, const char* name, juce::var fallback)
{
    const juce::Identifier id (name);
    auto* dynamic = object.getDynamicObject();
    if (dynamic == nullptr || ! dynamic->hasProperty (id))
        return fallback;
    return dynamic->getProperty (id);
}

struct Preset
{
    const char* name;
    float ratio;
    int tab;
    bool mixer;
};

const Preset presets[] = {
    { "Nahrávání", 0.49f, 0, false },
    { "Mixování", 0.49f, 0, true },
    { "Úpravy MIDI", 0.42f, 1, false },
    { "Střih (velká časová osa)", 0.8f, 0, false },
    { "Obnovit výchozí rozložení", 0.49f, 0, false },
};
} // namespace

// autoRatio is not written while mainRatio always is, so applying a saved state ends the automatic
// ratio even if it was on when saved.
juce::var layoutStateToVar (const LayoutState& state)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("mainRatio", (double) state.mainRatio);
    object->setProperty ("bottomCollapsed", state.bottomCollapsed);
    object->setProperty ("bottomTab", state.bottomTab);
    object->setProperty ("transportFloating", state.transportFloating);
    object->setProperty ("floatX", (double) state.transportFloatPos.x);
    object->setProperty ("floatY", (double) state.transportFloatPos.y);
    object->setProperty ("mixerMode", state.mixerMode);
    return juce::var (object);
}

bool applyLayoutValue (const juce::var& layout, LayoutState& state)
{
    auto* object = layout.getDynamicObject();
    if (object == nullptr)
        return false;

    // A ratio of 0.95 becomes 0.85; text with no number in it converts to 0 and so becomes 0.2.
    // Without the key both ratio fields keep what they had.
    if (object->hasProperty ("mainRatio") && ! object->getProperty ("mainRatio").isMethod())
    {
        state.mainRatio = juce::jlimit (0.2f, 0.85f, (float) (double) object->getProperty ("mainRatio"));
        state.autoRatio = false;
    }
    state.bottomCollapsed = (bool) property (layout, "bottomCollapsed", false);
    state.transportFloating = (bool) property (layout, "transportFloating", false);
    state.transportFloatPos = { juce::roundToInt ((float) (double) property (layout, "floatX", 500.0)),
                                juce::roundToInt ((float) (double) property (layout, "floatY", 300.0)) };
    state.bottomTab = (int) property (layout, "bottomTab", 0);
    state.mixerMode = (bool) property (layout, "mixerMode", false);
    return true;
}

std::vector<LayoutWindow> layoutWindows (const juce::var& layout)
{
    std::vector<LayoutWindow> windows;
    // Held in a local because the array pointer below points into it. An entry that is no object
    // still yields a window, with track and effect -1, so the count matches the list.
    const auto list = property (layout, "pluginWindows", {});
    if (auto* entries = list.getArray())
        for (const auto& entry : *entries)
            windows.push_back ({ (int) property (entry, "track", -1), (int) property (entry, "effect", -1),
                                 (int) property (entry, "x", 100), (int) property (entry, "y", 100) });
    return windows;
}

juce::var layoutWindowsToVar (const std::vector<LayoutWindow>& windows)
{
    juce::Array<juce::var> list;
    for (const auto& w : windows)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("track", w.track);
        entry->setProperty ("effect", w.effect);
        entry->setProperty ("x", w.x);
        entry->setProperty ("y", w.y);
        list.add (juce::var (entry));
    }
    return list;
}

// Leaves out floatX and floatY, so applying the result puts the floating position back to 500,
// 300. The ratio is stored as given; its limits come with applyLayoutValue.
juce::var makeLayoutVar (float ratio, int bottomTab, bool mixerMode)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("mainRatio", (double) ratio);
    object->setProperty ("bottomCollapsed", false);
    object->setProperty ("bottomTab", bottomTab);
    object->setProperty ("transportFloating", false);
    object->setProperty ("mixerMode", mixerMode);
    return juce::var (object);
}

juce::var layoutPreset (int n)
{
    // The default's index, 4, is also the table's last row, so it bounds the lookup. Outside 0 to
    // 4 the result is void, which applyLayoutValue refuses.
    if (n < 0 || n > defaultLayoutPreset)
        return {};
    const auto& p = presets[n];
    return makeLayoutVar (p.ratio, p.tab, p.mixer);
}

juce::String layoutPresetName (int n)
{
    return n >= 0 && n <= defaultLayoutPreset ? juce::String::fromUTF8 (presets[n].name) : juce::String();
}

//==============================================================================
juce::File layoutsFolder() { return platform::appDataFolder().getChildFile ("layouts"); }

std::vector<juce::File> listLayoutFiles (const juce::File& folder)
{
    std::vector<juce::File> files;
    for (const auto& file : platform::listUserFiles (folder, ".json"))
        files.push_back (file);
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return files;
}

std::vector<juce::File> listLayoutFiles() { return listLayoutFiles (layoutsFolder()); }

// Name n belongs to files[n]. The overload without arguments lists the folder again, so a caller
// that needs names and files to match should pass the list it holds.
juce::StringArray userLayoutNames (const std::vector<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileNameWithoutExtension());
    return names;
}

juce::StringArray userLayoutNames() { return userLayoutNames (listLayoutFiles()); }

juce::File layoutFileNamed (const juce::File& folder, const juce::String& name)
{
    return platform::childFileNamed (folder, name, ".json");
}

juce::String writeLayoutFile (const juce::File& folder, const juce::String& name, const juce::var& layout,
                              juce::File& written)
{
    // Set before the steps that can fail, so the caller has the path along with a later error. A
    // refused name leaves it empty and returns before a folder is made.
    written = layoutFileNamed (folder, name);
    if (written == juce::File())
        return juce::String::fromUTF8 ("Z názvu „") + name + juce::String::fromUTF8 ("“ nejde udělat název souboru.");

    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::String::fromUTF8 ("Nepodařilo se vytvořit složku ") + folder.getFullPathName();

    juce::String error;
    // A failed write reaches the caller only through the error text returned below.
    writeJsonFile (written, layout, error, LineEnd::crlf);
    return error;
}

juce::var readLayoutFile (const juce::File& file, juce::String& error)
{
    juce::var value;
    // A failed read gives a fresh void value, not whatever the reader left in `value`.
    if (! readJsonFile (file, value, error, maximumLayoutBytes))
        return {};
    return value;
}
} // namespace brenvo
