// How the preset browser looks: the card with the folder column, the searchable list and the
// details column.
#include "app/PresetBrowserOverlay.h"

#include "look/Palette.h"

namespace brenvo
{
namespace
{
// Draws the preset browser from the state its actions keep: layout, entries, visible, selection,
// hover and status. paint first lets the card layer supply the fixed background from paintFixed,
// then draws the folder column, chips, list, details and status line over it. Drawing the folder
// rows also records their rectangles in folderTargets, which the mouse handling reads, so what can
// be clicked is what was last painted. Anything that changes with hover, selection or status
// belongs in the live part and not in paintFixed.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

const juce::Colour chosenCount (0xffe9dcff), pluginColour (0xff7fd6c8), starColour (0xffe8c25b);

// The label "Složky" sits below the rows "Vše" and "Oblíbené".
constexpr int foldersLabelTop = 14 + 2 * 38;
} // namespace

// The side columns meet the card's rounded lower corners: they are filled within its outline.
void PresetBrowserOverlay::fillInsideCard (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // The saved state puts the old clip back on return, so the rounded outline limits this one
    // fill and not what is drawn next.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path outline;
    outline.addRoundedRectangle (layout.card.toFloat(), 18.0f);
    g.reduceClipRegion (outline);
    g.setColour (Palette::bg);
    g.fillRect (area);
}

int PresetBrowserOverlay::folderCount (const juce::String& folderName) const
{
    // Folders without presets have no entry in the map and count as 0. find keeps the lookup from
    // adding one, which a const method could not do.
    const auto found = folderCounts.find (folderName);
    return found != folderCounts.end() ? found->second : 0;
}

void PresetBrowserOverlay::drawFolderRow (juce::Graphics& g, int& y, const juce::String& text, const juce::String& key, int count)
{
    const int x = layout.sidebar.getX() + 12;
    const juce::Rectangle<int> row (x, y, 196, 34);
    // The drawn rectangle is stored with its key for mouseUp to test. Rows are 34 high and 38
    // apart, so the 4 pixels between two rows hit neither.
    folderTargets.emplace_back (row, key);
    const bool chosen = folderFilter == key;
    if (chosen)
    {
        g.setColour (Palette::accent);
        g.fillRoundedRectangle (row.toFloat(), 17.0f);
    }
    g.setColour (chosen ? juce::Colours::white : Palette::text.colour());
    g.setFont (juce::Font (14.0f, chosen ? juce::Font::bold : juce::Font::plain));
    g.drawText (text, x + 14, y, 182, 34, juce::Justification::centredLeft, true);
    g.setColour (chosen ? chosenCount : Palette::textDim.colour());
    g.setFont (juce::Font (12.0f));
    g.drawText (juce::String (count), x, y, 182, 34, juce::Justification::centredRight, false);
    // y is the caller's variable: moving it on here stacks successive calls below one another.
    y += 38;
}

// What never changes while the browser keeps its size and track: drawn once into the card layer.
// Everything here lies apart from the live content drawn over it.
void PresetBrowserOverlay::paintFixed (juce::Graphics& g) const
{
    drawCard (g, layout.card, cz ("Předvolby efektů"));
    fillInsideCard (g, layout.sidebar.withHeight (std::max (0, layout.sidebar.getHeight())));
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (12.0f));
    g.drawText (cz ("Složky"), layout.sidebar.getX() + 24, layout.sidebar.getY() + foldersLabelTop + 4, 100, 20,
                juce::Justification::centredLeft, true);

    g.setColour (Palette::control);
    g.fillRoundedRectangle (layout.search.toFloat(), 18.0f);
    // A drawn magnifier: the default typeface has no glyph for it.
    g.setColour (Palette::textDim);
    // The magnifier is centred 18 pixels from the field's left end. Its circle has radius 5 around
    // (-1, -1) from that point, so the edge towards the lower right lies at about -1 + 5 * 0.707 =
    // 2.5, where the handle starts.
    const auto glass = layout.search.withWidth (36).toFloat().getCentre();
    g.drawEllipse (glass.x - 6.0f, glass.y - 6.0f, 10.0f, 10.0f, 1.6f);
    g.drawLine (glass.x + 2.5f, glass.y + 2.5f, glass.x + 6.5f, glass.y + 6.5f, 1.8f);

    const auto d = layout.details;
    fillInsideCard (g, d);
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (12.0f));
    g.drawText (cz ("Uložit ze stopy „") + host.trackName + cz ("“ jako:"), d.getX() + 20, layout.nameEditor.getY() - 22,
                d.getWidth() - 40, 18, juce::Justification::centredLeft, true);
    const auto name = layout.nameEditor;
    // The editor itself is transparent, so its field is painted here, wider by 12 on both sides:
    // an editor from 100 to 300 gets a box from 88 to 312. The sizes are kept at 0 or more for a
    // very small window.
    g.setColour (Palette::control);
    g.fillRoundedRectangle ((float) name.getX() - 12.0f, (float) name.getY() - 2.0f, (float) std::max (0, name.getWidth() + 24),
                            (float) std::max (0, name.getHeight() + 4), 15.0f);
}

void PresetBrowserOverlay::paint (juce::Graphics& g)
{
    // The fixed content follows the layout (the size) and the track's name.
    cardLayer.paint (g, layout.card, juce::String (getWidth()) + "x" + juce::String (getHeight()) + host.trackName, [this] (juce::Graphics& fixed) { paintFixed (fixed); });

    // Folder column: "Vše" and "Oblíbené", the label drawn with the card, then the folders.
    folderTargets.clear();
    // The targets are rebuilt together with the rows. Without the clearing above, every paint
    // would add another set and deleted folders would stay clickable. Two rows from 14 on end at
    // 14 + 2 * 38 = 90, which is foldersLabelTop.
    int y = layout.sidebar.getY() + 14;
    drawFolderRow (g, y, cz ("Vše"), {}, (int) entries.size());
    drawFolderRow (g, y, cz ("Oblíbené"), favouritesKey, favouriteCount);
    // The label takes 94 to 114 below the column's top, so the folders start at 90 + 28 = 118,
    // clear of it.
    y = layout.sidebar.getY() + foldersLabelTop + 28;
    drawFolderRow (g, y, readyFolderName(), readyFolderName(), folderCount (readyFolderName()));
    for (const auto& name : folders)
        drawFolderRow (g, y, name, name, folderCount (name));

    // During editing a plain field replaces the button, as the background for the transparent
    // folderEditor lying on top.
    if (folderEditing)
    {
        g.setColour (Palette::control);
        g.fillRoundedRectangle (layout.newFolder.toFloat(), 16.0f);
    }
    else
        drawButton (g, layout.newFolder, cz ("+ Nová složka"), false, hoverAction == "folder");

    // Category chips.
    const juce::String chipTexts[] = { cz ("Všechny"), cz ("Celé řetězce"), cz ("Jeden efekt"), cz ("Pluginy (Waves…)") };
    // Texts, rectangles and categories share one index, so a new chip needs a place in chipTexts,
    // layout.chips and PresetCategory alike, and a higher limit here.
    for (int i = 0; i < 4; ++i)
    {
        const auto chip = layout.chips[(size_t) i];
        const bool chosen = category == i;
        g.setColour (chosen ? Palette::accent.colour() : Palette::control.colour());
        g.fillRoundedRectangle (chip.toFloat(), 14.0f);
        g.setColour (chosen ? juce::Colours::white : Palette::text.colour());
        g.setFont (juce::Font (12.5f, chosen ? juce::Font::bold : juce::Font::plain));
        g.drawText (chipTexts[i], chip, juce::Justification::centred, true);
    }

    paintList (g);
    paintDetails (g);

    // Status line, or the import hint.
    const auto list = layout.list;
    g.setFont (juce::Font (12.0f));
    g.setColour (status.isNotEmpty() ? Palette::accentLight.colour() : Palette::textDim.colour());
    // A status message takes the hint's place; once timerCallback clears it, the next paint shows
    // the hint again.
    g.drawFittedText (status.isNotEmpty() ? status
                                          : cz ("Import umí balíky Brenvo a předvolby pluginů VST3 (.vstpreset). Předvolby z FL Studia a Mixcraftu jsou uzavřené a převést se nedají."),
                      list.getX(), list.getBottom() + 6, list.getWidth(), 30, juce::Justification::topLeft, 2);
}

void PresetBrowserOverlay::paintList (juce::Graphics& g)
{
    const auto list = layout.list;
    juce::Graphics::ScopedSaveState saved (g);
    // Rows at the top and bottom are often partly scrolled out; the clip keeps them from covering
    // the chips and the status line.
    g.reduceClipRegion (list);

    if (visible.empty())
    {
        g.setColour (Palette::textDim);
        g.setFont (juce::Font (14.0f));
        g.drawFittedText (cz ("Nic tu zatím není. Ulož řetězec stopy tlačítkem vpravo, nebo importuj balík předvoleb."),
                          list.getX() + 20, list.getY() + 30, std::max (0, list.getWidth() - 40), std::max (0, list.getHeight() - 60),
                          juce::Justification::centredTop, 3);
        return;
    }

    // Only the rows that meet the list are drawn, so long lists cost what fits on screen.
    const int first = std::max (0, (int) (scroll / (float) PresetBrowserLayout::rowPitch) - 1);
    const float x = (float) list.getX(), w = (float) list.getWidth();
    // Texts start at 60 and are w - 230 wide, so they end at w - 170, 6 pixels before the badge at
    // w - 164.
    const float textW = (float) std::max (0, list.getWidth() - 230);
    for (int c = first; c < (int) visible.size(); ++c)
    {
        // At scroll 310 the first row considered is 310 / 62 - 1 = 4. Its top is 248 - 310 = -62
        // from the list's top and its bottom -6, so it is skipped below, and row 5 starts exactly
        // at the top.
        const float top = (float) list.getY() + (float) (c * PresetBrowserLayout::rowPitch) - scroll;
        // Tops grow with c, so once one row starts below the list the rest do too.
        if (top > (float) list.getBottom())
            break;
        if (top + (float) PresetBrowserLayout::rowHeight < (float) list.getY())
            continue;

        const auto& entry = entries[(size_t) visible[(size_t) c]];
        // selected is compared with the entry's index, but hoverRow with the position c, because
        // the pointer is matched to rows and not to entries. The selected colour wins when both
        // apply.
        const bool isSelected = visible[(size_t) c] == selected;
        const juce::Rectangle<float> r (x, top, w, (float) PresetBrowserLayout::rowHeight);
        g.setColour (isSelected ? Palette::accent.colour().withAlpha (0.2f)
                                : c == hoverRow ? Palette::control.colour() : Palette::panel.colour().brighter (0.03f));
        g.fillRoundedRectangle (r, 14.0f);
        if (isSelected)
        {
            g.setColour (Palette::accent.colour().withAlpha (0.7f));
            // The half-pixel offset and the height of 55, one less than the row's 56, keep the
            // 1-pixel outline inside the row.
            g.drawRoundedRectangle (x + 0.5f, top + 0.5f, std::max (0.0f, w - 1.0f), 55.0f, 14.0f, 1.0f);
        }

        const juce::Rectangle<float> tile (x + 14.0f, top + 11.0f, 34.0f, 34.0f);
        g.setColour (Palette::control.colour().brighter (0.05f));
        g.fillRoundedRectangle (tile, 10.0f);
        g.setColour (entry.hasPlugin ? pluginColour : Palette::accentLight.colour());
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (entry.name.substring (0, 1).toUpperCase(), tile, juce::Justification::centred, false);

        g.setColour (Palette::text);
        g.setFont (juce::Font (14.5f, juce::Font::bold));
        g.drawText (entry.name, juce::Rectangle<float> (x + 60.0f, top, textW, 30.8f), juce::Justification::bottomLeft, true);
        g.setColour (Palette::textDim);
        g.setFont (juce::Font (12.0f));
        g.drawText (entry.folder, juce::Rectangle<float> (x + 60.0f, top + 30.8f, textW, 25.2f), juce::Justification::topLeft, true);

        const juce::Rectangle<float> badge (r.getRight() - 164.0f, top + 16.0f, 150.0f, 24.0f);
        g.setColour (Palette::control);
        g.fillRoundedRectangle (badge, 12.0f);
        g.setColour (entry.hasPlugin ? pluginColour : Palette::accentLight.colour());
        g.setFont (juce::Font (11.5f));
        g.drawText (presetBadgeText (entry), badge, juce::Justification::centred, false);

        if (favourites.contains (entry.key()))
        {
            g.setColour (starColour);
            g.setFont (juce::Font (14.0f));
            g.drawText (cz ("★"), juce::Rectangle<float> (r.getRight() - 196.0f, top, 24.0f, 56.0f), juce::Justification::centred, false);
        }
    }
}

void PresetBrowserOverlay::paintDetails (juce::Graphics& g)
{
    const auto d = layout.details;

    // Without a selection the name, labels, delete and favourite buttons are left out, while the
    // load, save and package buttons below are still drawn.
    if (const auto* entry = selectedEntry())
    {
        g.setColour (Palette::text);
        g.setFont (juce::Font (17.0f, juce::Font::bold));
        g.drawFittedText (entry->name, d.getX() + 20, d.getY() + 52, d.getWidth() - 40, 24, juce::Justification::centredLeft, 1);
        g.setColour (Palette::textDim);
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (entry->description.isNotEmpty() ? entry->folder + cz (" · ") + entry->description : entry->folder,
                          d.getX() + 20, d.getY() + 78, d.getWidth() - 40, 34, juce::Justification::topLeft, 2);

        int top = d.getY() + 120;
        for (const auto& label : entry->effectLabels)
        {
            // Labels stop 150 pixels above the name editor. With the column's top at 0 and the
            // editor at 500 the limit is 350: tops 120, 162, 204, 246 and 288 fit, but 330 + 36 =
            // 366 does not, so the sixth label and later ones are left out.
            if (top + 36 >= layout.nameEditor.getY() - 150)
                break;
            g.setColour (Palette::control);
            g.fillRoundedRectangle ((float) d.getX() + 20.0f, (float) top, (float) d.getWidth() - 40.0f, 36.0f, 11.0f);
            g.setColour (Palette::accent);
            g.fillEllipse ((float) d.getX() + 32.0f, (float) top + 14.0f, 8.0f, 8.0f);
            g.setColour (Palette::text);
            g.setFont (juce::Font (13.5f));
            g.drawText (label, d.getX() + 52, top, std::max (0, d.getWidth() - 72), 36, juce::Justification::centredLeft, true);
            // A label is 36 high, which leaves a gap of 6 before the next.
            top += 42;
        }

        // Built-in presets get no delete button, in step with deleteSelected, which refuses them.
        if (entry->builtinIndex < 0)
            drawButton (g, layout.remove, "Smazat", false, hoverAction == "delete");
        drawButton (g, layout.favourite, favourites.contains (entry->key()) ? cz ("Oblíbená") : cz ("Oblíbit"), false, hoverAction == "fav");
    }

    // The hover ids here must equal the strings from buttonAt that mouseUp also compares with; a
    // changed id would lose the highlight or the action.
    drawButton (g, layout.load, cz ("Načíst na vybranou stopu"), selectedEntry() != nullptr, hoverAction == "load");
    drawButton (g, layout.append, cz ("Přidat za stávající efekty"), false, hoverAction == "append");

    drawButton (g, layout.saveChain, cz ("Celý řetězec"), false, hoverAction == "saveChain");
    drawButton (g, layout.saveEffect, cz ("Jeden efekt…"), false, hoverAction == "saveEffect");
    drawButton (g, layout.import, cz ("Importovat…"), false, hoverAction == "import");
    drawButton (g, layout.exportPackage, cz ("Exportovat balík…"), false, hoverAction == "export");
}
} // namespace brenvo
