#pragma once

#include "effects/presets/PresetFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The preset browser's arithmetic without a window: where everything lies for a size, which
// list row a point hits, how far the wheel may scroll, which entries pass the filter and the
// badge texts. PresetBrowserOverlay reads it; tests read it with tables.
namespace brenvo
{
struct PresetBrowserLayout
{
    static constexpr int rowPitch = 62, rowHeight = 56;
    static constexpr float wheelStep = 140.0f;

    juce::Rectangle<int> card, sidebar, list, details, newFolder, search, searchEditor, folderEditor, nameEditor, close;
    std::array<juce::Rectangle<int>, 4> chips;
    juce::Rectangle<int> load, append, saveChain, saveEffect, import, exportPackage, remove, favourite;

    static PresetBrowserLayout forSize (int width, int height);

    // The row (position in the visible list) under y, or -1.
    int rowAt (juce::Point<int> p, float scroll, int visibleRows) const;
    // The scroll after a wheel turn of deltaY: never above the first row, never past the point
    // where the last row's bottom meets the list's bottom.
    float scrolled (float scroll, float deltaY, int visibleRows) const;
    // The hover id of the button under p ("load", ... "folder"); empty for none.
    juce::String buttonAt (juce::Point<int> p) const;
};

// The folder row "Oblíbené" has this key; "Vše" has the empty key.
inline const char* const favouritesKey = "*fav";

enum PresetCategory { allPresets = 0, wholeChains = 1, singleEffects = 2, withPlugins = 3 };

// Folder test, category test and search (ignoring case, in the name, the labels or the folder).
bool presetPasses (const PresetEntry& entry, const juce::String& folderFilter, int category,
                   const juce::String& trimmedQuery, const juce::StringArray& favourites);

// "1 efekt", "1 plugin", "řetězec · 3 efektů", "řetězec · 2 s pluginem".
juce::String presetBadgeText (const PresetEntry& entry);
} // namespace brenvo
