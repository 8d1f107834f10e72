/*
 * Works out the preset browser's geometry, hit tests and filter as plain functions that draw
 * nothing and keep no state outside the layout. forSize() must fill the layout first, as rowAt(),
 * scrolled() and buttonAt() read its rectangles. presetPasses() decides whether a preset is
 * listed, and the row count given to rowAt() and scrolled() has to be that of the listed rows.
 */
#include "app/PresetBrowserModel.h"

namespace brenvo
{
// Everything hangs on the centred card, at most 1180 x 700 with 20 pixels left free on each side.
// A window of 1280 x 800 puts the card at (50, 50), the details at x 890 and the search field at x
// 288 with width 584, ending 18 pixels before the details.
PresetBrowserLayout PresetBrowserLayout::forSize (int W, int H)
{
    PresetBrowserLayout l;
    const int cw = std::min (W - 40, 1180), ch = std::min (H - 40, 700);
    l.card = { W / 2 - cw / 2, H / 2 - ch / 2, cw, ch };
    const auto& c = l.card;
    l.sidebar = { c.getX(), c.getY() + 50, 220, ch - 50 };
    l.details = { c.getRight() - 340, c.getY() + 50, 340, ch - 50 };
    l.search = { c.getX() + 238, c.getY() + 64, l.details.getX() - c.getX() - 256, 36 };
    // The limits keep the width from going negative; it reaches 0 when the card is 678 pixels wide
    // or less.
    l.searchEditor = { l.search.getX() + 38, l.search.getY() + 4, std::max (0, std::max (0, l.search.getWidth() - 76) - 6), 28 };
    const int chipX[] = { 0, 98, 224, 338 }, chipW[] = { 92, 120, 108, 150 };
    for (int i = 0; i < 4; ++i)
        l.chips[(size_t) i] = { l.search.getX() + chipX[i], c.getY() + 108, chipW[i], 28 };
    l.list = { l.search.getX(), c.getY() + 148, l.search.getWidth(), ch - 188 };
    l.newFolder = { c.getX() + 14, c.getBottom() - 48, 192, 32 };
    l.folderEditor = { c.getX() + 28, c.getBottom() - 46, 164, 28 };
    const int dx = l.details.getX();
    l.load = { dx + 20, c.getBottom() - 246, 300, 40 };
    l.append = { dx + 20, c.getBottom() - 198, 300, 38 };
    l.nameEditor = { dx + 32, c.getBottom() - 138, 276, 30 };
    l.saveChain = { dx + 20, c.getBottom() - 96, 146, 36 };
    l.saveEffect = { dx + 174, c.getBottom() - 96, 146, 36 };
    l.import = { dx + 20, c.getBottom() - 52, 146, 36 };
    l.exportPackage = { dx + 174, c.getBottom() - 52, 146, 36 };
    l.remove = { c.getRight() - 168, c.getY() + 68, 70, 26 };
    l.favourite = { c.getRight() - 90, c.getY() + 68, 70, 26 };
    l.close = { c.getRight() - 44, c.getY() + 11, 28, 28 };
    return l;
}

int PresetBrowserLayout::rowAt (juce::Point<int> p, float scroll, int visibleRows) const
{
    if (! list.contains (p))
        return -1;
    // A point 100 pixels down a list scrolled by 50 is looked up at 150 in the whole content. The
    // empty space under the last row gives -1.
    const int row = (int) ((float) (p.y - list.getY()) + scroll) / rowPitch;
    return row >= 0 && row < visibleRows ? row : -1;
}

// A positive deltaY moves towards the top. The furthest scroll is the content's height less the
// list's: 600 in a list of 512 stops at 88, and content that fits stays at 0.
float PresetBrowserLayout::scrolled (float scroll, float deltaY, int visibleRows) const
{
    const float s = scroll - deltaY * wheelStep;
    if (s < 0.0f)
        return 0.0f;
    return std::min (s, (float) std::max (0, visibleRows * rowPitch - list.getHeight()));
}

juce::String PresetBrowserLayout::buttonAt (juce::Point<int> p) const
{
    const std::pair<const juce::Rectangle<int>*, const char*> buttons[] = {
        { &load, "load" }, { &append, "append" }, { &saveChain, "saveChain" }, { &saveEffect, "saveEffect" },
        { &import, "import" }, { &exportPackage, "export" }, { &remove, "delete" }, { &favourite, "fav" },
        { &newFolder, "folder" } };
    juce::String hit;
    // The loop does not stop at a hit, so where rectangles overlap the later entry wins. A point
    // on none of them gives an empty text.
    for (const auto& [r, id] : buttons)
        if (r->contains (p))
            hit = id;
    return hit;
}

bool presetPasses (const PresetEntry& entry, const juce::String& folderFilter, int category,
                   const juce::String& query, const juce::StringArray& favourites)
{
    // The favourites key stands in place of a folder name, so it is tested first; an empty filter
    // lets every folder through.
    if (folderFilter == favouritesKey)
    {
        if (! favourites.contains (entry.key()))
            return false;
    }
    else if (folderFilter.isNotEmpty() && folderFilter != entry.folder)
        return false;

    // Only a count of exactly 1 is a single effect, so a preset without effects passes as a whole
    // chain.
    const int count = entry.effectLabels.size();
    if ((category == wholeChains && count == 1) || (category == singleEffects && count != 1)
        || (category == withPlugins && ! entry.hasPlugin))
        return false;

    // The labels are joined by spaces before the search, so a query may run across two neighbours:
    // "q rev" finds "EQ" followed by "Reverb".
    return query.isEmpty() || entry.name.containsIgnoreCase (query)
           || entry.effectLabels.joinIntoString (" ").containsIgnoreCase (query) || entry.folder.containsIgnoreCase (query);
}

// Uses the same split as the filter: a count other than 1, even 0, is shown as a chain with its
// number.
juce::String presetBadgeText (const PresetEntry& entry)
{
    const int count = entry.effectLabels.size();
    if (count == 1)
        return entry.hasPlugin ? "1 plugin" : "1 efekt";
    return juce::String::fromUTF8 ("řetězec · ") + juce::String (count)
           + (entry.hasPlugin ? " s pluginem" : juce::String::fromUTF8 (" efektů"));
}
} // namespace brenvo
