/*
 * Keeps the state and rules of the shortcut dialog apart from its drawing. A click goes through
 * hitTest, which turns a point into a control id, and then press, which changes the
 * ShortcutManager or the model and returns an Outcome telling the owner what is left to do; keys
 * come in through keyPressed. Capture is idle, waiting for a key (captureCommand set), or in
 * conflict (conflictOwner set as well). Changes to the size, search, groups or capture end in
 * rebuildRows, which also clamps the scroll.
 */
#include "app/ShortcutsEditorModel.h"

#include "app/ModalOverlay.h"

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// How much further the list scrolls while the conflict banner covers its bottom.
constexpr int bannerRoom = 70;

// Tells a bare Escape or Return from one with a modifier. Shift + Escape is not plain, so a
// waiting row captures it instead of being cancelled.
bool plain (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}
} // namespace

// Keeps a reference, so the manager has to outlive the model.
ShortcutsEditorModel::ShortcutsEditorModel (ShortcutManager& m) : manager (m) {}

void ShortcutsEditorModel::layout (int w, int h)
{
    // The card leaves 12 pixels on each side until it reaches 1140 × 740. For 1000 × 700 it is 976
    // × 676 at (12, 12).
    const int W = std::min (w - 24, 1140), H = std::min (h - 24, 740);
    const int x = w / 2 - W / 2, y = h / 2 - H / 2;
    card = { x, y, W, H };
    closeArea = ModalOverlay::closeBounds (card);

    // The header is placed from right to left, each button relative to the one before. With the
    // card at x = 12 and 976 wide, the search starts at 658, then the buttons at 478, 366 and 274.
    searchArea = { x + W - 330, y + 10, 270, 30 };
    setButton = { searchArea.getX() - 180, y + 10, 170, 30 };
    newSetButton = { setButton.getX() - 112, y + 10, 104, 30 };
    deleteSetButton = { newSetButton.getX() - 92, y + 10, 84, 30 };

    listArea = { x + 10, y + 58, W - 20, H - 124 };
    footerArea = { x, y + H - 58, W, 58 };
    const int fy = footerArea.getY() + 14;
    importButton = { x + 16, fy, 110, 32 };
    exportButton = { importButton.getX() + 118, fy, 110, 32 };
    doneButton = { x + W - 110, fy, 94, 32 };
    resetAllButton = { doneButton.getX() - 170, fy, 160, 32 };

    // The banner lies over the lowest 64 pixels of the list. bannerRoom has to stay at least that
    // large, or the last row could not be scrolled clear of it.
    bannerArea = { listArea.getX(), listArea.getBottom() - 64, listArea.getWidth(), 58 };
    takeOverButton = { bannerArea.getRight() - 190, bannerArea.getY() + 13, 92, 32 };
    cancelConflictButton = { bannerArea.getRight() - 90, bannerArea.getY() + 13, 80, 32 };

    // Row rectangles are computed from listArea, so this comes last.
    rebuildRows();
}

void ShortcutsEditorModel::setSearchText (const juce::String& text)
{
    searchText = text;
    scroll = 0;
    rebuildRows();
}

bool ShortcutsEditorModel::isGroupOpen (int groupIndex) const
{
    // A search shows its hits in every group without touching collapsedGroups, so clearing the
    // text brings back the earlier folding.
    return searchText.trim().isNotEmpty() || collapsedGroups.count (groupIndex) == 0;
}

// Recomputes the rows from the manager's commands, the search and the folding. Bounds are in
// unscrolled coordinates: hitTest adds the scroll to the point, and painting subtracts it from the
// row. Control ids contain row indexes, so an id from before a rebuild may point to another row
// afterwards.
void ShortcutsEditorModel::rebuildRows()
{
    rows.clear();
    const auto filter = searchText.trim().toLowerCase();
    const int lx = listArea.getX(), ly = listArea.getY(), lw = listArea.getWidth();
    int y = 0;

    for (int g = 0; g < manager.groups.size(); ++g)
    {
        // These pointers are used within this pass only; the rows keep the command id, not the
        // pointer.
        std::vector<const ShortcutCommand*> shown;
        for (const auto& command : manager.commands)
            if (command.group == manager.groups[g] && (filter.isEmpty() || command.label.toLowerCase().contains (filter)))
                shown.push_back (&command);
        // A group without a hit gets no header either.
        if (shown.empty())
            continue;

        // With two commands in an open first group, the header is at offset 0, the rows at 44 and
        // 82, and the next header at 44 + 2 · 38 + 8 = 128. A collapsed group takes just 44.
        Row header;
        header.name = manager.groups[g];
        header.isGroupHeader = true;
        header.groupIndex = g;
        header.bounds = { lx, ly + y, lw, 40 };
        rows.push_back (header);
        y += 44;

        if (! isGroupOpen (g))
            continue;

        for (const auto* command : shown)
        {
            Row row;
            row.name = command->id;
            row.groupIndex = g;
            row.bounds = { lx, ly + y, lw, 38 };
            row.changeButton = { lx + lw - 224, ly + y + 6, 72, 26 };
            row.addButton = { lx + lw - 146, ly + y + 6, 66, 26 };
            row.resetButton = { lx + lw - 74, ly + y + 6, 64, 26 };
            rows.push_back (row);
            y += 38;
        }
        y += 8;
    }
    // A shorter list can leave the old scroll past its end.
    clampScroll();
}

int ShortcutsEditorModel::maxScroll() const
{
    // A last row ending 792 pixels below the list's top gives a content height of 800. In a list
    // 552 high that allows a scroll of 248, or 318 while the banner is up.
    const int content = rows.empty() ? 0 : rows.back().bounds.getBottom() - listArea.getY() + 8;
    return std::max (0, content + (isConflictPending() ? bannerRoom : 0) - listArea.getHeight());
}

void ShortcutsEditorModel::clampScroll() { scroll = scroll < 0 ? 0 : std::min (scroll, maxScroll()); }

void ShortcutsEditorModel::wheel (float deltaY)
{
    // A positive delta moves towards the top: 0.5 lowers the scroll by 210.
    scroll += (int) (deltaY * -420.0f);
    clampScroll();
}

//==============================================================================
int ShortcutsEditorModel::hitTest (juce::Point<int> p) const
{
    const std::pair<juce::Rectangle<int>, int> fixed[] = {
        { closeArea, closeControl },       { doneButton, doneControl },     { resetAllButton, resetAllControl },
        { importButton, importControl },   { exportButton, exportControl },
    };
    for (const auto& [area, id] : fixed)
        if (area.contains (p))
            return id;

    // Checked before the rows, because these buttons lie over the list and a click would otherwise
    // reach the row beneath.
    if (isConflictPending())
    {
        if (takeOverButton.contains (p))
            return takeOverControl;
        if (cancelConflictButton.contains (p))
            return cancelConflictControl;
    }
    if (setButton.contains (p))
        return setControl;
    if (newSetButton.contains (p))
        return newSetControl;
    if (deleteSetButton.contains (p))
        return deleteSetControl;

    // Rows scrolled out of view still have bounds, so the visible area is tested first, with the
    // unscrolled point.
    if (! listArea.contains (p))
        return noControl;
    const auto q = p.translated (0, scroll);
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        if (row.isGroupHeader)
        {
            if (row.bounds.contains (q))
                return firstHeaderControl + i;
            continue;
        }
        // The row's index and button share one number: the second button of row 7 is 72. This
        // works up to row 99, since row 100 would run into the fixed ids from 1000. The 43
        // commands and 6 groups of the table make at most 49 rows.
        if (row.changeButton.contains (q))
            return 10 * i + 1;
        if (row.addButton.contains (q))
            return 10 * i + 2;
        if (row.resetButton.contains (q))
            return 10 * i + 3;
    }
    return noControl;
}

ShortcutsEditorModel::Outcome ShortcutsEditorModel::press (int control)
{
    if (control == closeControl || control == doneControl)
        return Outcome::close;

    // The banner's ids count only during a conflict, as pendingKey may hold an old key otherwise.
    // Without one they fall through to the row decoding, where 1005 and 1006 give parts 5 and 6
    // and are rejected.
    if (isConflictPending() && control == takeOverControl)
    {
        takeOver();
        rebuildRows();
        return Outcome::changed;
    }
    if (isConflictPending() && control == cancelConflictControl)
    {
        endCapture();
        rebuildRows();
        return Outcome::changed;
    }

    switch (control)
    {
        case resetAllControl:
            manager.resetAll();
            manager.save();
            endCapture();
            // Cleared before noteSaveError, so that an error from this save stays visible.
            footerMessage.clear();
            noteSaveError();
            rebuildRows();
            return Outcome::changed;
        case importControl: return Outcome::chooseImportFile;
        case exportControl: return Outcome::chooseExportFile;
        case setControl: return Outcome::showSetMenu;
        case newSetControl:
        case deleteSetControl:
            if (control == newSetControl)
                manager.newSet();
            else
                manager.deleteActiveSet();
            endCapture();
            // The notice goes in first; a save error then replaces it.
            footerMessage = manager.setNotice();
            noteSaveError();
            rebuildRows();
            return Outcome::changed;
        default: break;
    }

    if (control >= firstHeaderControl)
    {
        const int i = control - firstHeaderControl;
        if (i >= (int) rows.size() || ! rows[(size_t) i].isGroupHeader)
            return Outcome::nothing;
        // Folding is stored by group index, not row index, so it survives a rebuild. During a
        // search the toggle is recorded but shows only once the search is cleared.
        const int g = rows[(size_t) i].groupIndex;
        if (collapsedGroups.count (g) != 0)
            collapsedGroups.erase (g);
        else
            collapsedGroups.insert (g);
        rebuildRows();
        return Outcome::changed;
    }

    // Undoes the numbering of hitTest: 72 becomes row 7, part 2. noControl is negative and ends
    // here as nothing.
    const int i = control / 10, part = control % 10;
    if (control < 0 || i >= (int) rows.size() || rows[(size_t) i].isGroupHeader || part < 1 || part > 3)
        return Outcome::nothing;
    const auto id = rows[(size_t) i].name;
    if (part == 3)
    {
        manager.resetCommand (id);
        endCapture();
        noteSaveError();
    }
    else
    {
        // Starting on another row replaces a capture already under way, and the old conflict goes
        // with it because its pendingKey was meant for the former row.
        captureCommand = id;
        captureAdds = part == 2;
        conflictOwner.clear();
    }
    rebuildRows();
    return Outcome::changed;
}

ShortcutsEditorModel::Outcome ShortcutsEditorModel::keyPressed (const juce::KeyPress& key)
{
    // A plain Escape is taken before capture, so it can't be assigned to a command. It first drops
    // a capture or conflict; with neither, it closes the dialog.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain (key))
    {
        if (! isCapturing() && ! isConflictPending())
            return Outcome::close;
        endCapture();
        rebuildRows();
        return Outcome::changed;
    }
    if (isCapturing() && ! isConflictPending())
    {
        applyCapturedKey (key);
        rebuildRows();
        return Outcome::changed;
    }
    // Return confirms the takeover only during a conflict. While a row is merely waiting, the
    // branch above captures it like another key.
    if (isConflictPending() && key.getKeyCode() == juce::KeyPress::returnKey && plain (key))
    {
        takeOver();
        rebuildRows();
        return Outcome::changed;
    }
    return Outcome::nothing;
}

void ShortcutsEditorModel::applyCapturedKey (const juce::KeyPress& key)
{
    // If the key has an owner, nothing is changed yet: the key is parked and captureCommand stays
    // set, so takeOver still knows which command wanted it.
    const auto owner = manager.ownerOfKey (key, captureCommand);
    if (owner.isNotEmpty())
    {
        pendingKey = key;
        conflictOwner = owner;
        return;
    }
    if (captureAdds)
        manager.addKey (captureCommand, key);
    else
        manager.setKeys (captureCommand, { key });
    noteSaveError();
    captureCommand.clear();
}

void ShortcutsEditorModel::takeOver()
{
    // The key leaves its other owners before it is assigned, so two commands don't hold it at
    // once. endCapture has to come last, as the calls before it need captureCommand.
    manager.removeKeyFromOthers (pendingKey, captureCommand);
    if (captureAdds)
        manager.addKey (captureCommand, pendingKey);
    else
        manager.setKeys (captureCommand, { pendingKey });
    noteSaveError();
    endCapture();
}

void ShortcutsEditorModel::endCapture()
{
    // captureAdds and pendingKey may stay as they are: the first is set anew when a capture
    // starts, the second when a conflict arises.
    captureCommand.clear();
    conflictOwner.clear();
}

void ShortcutsEditorModel::noteSaveError()
{
    // Without an error the message already in the footer is kept, so callers set their own text
    // before calling this.
    if (manager.lastSaveError().isNotEmpty())
        footerMessage = cz ("Zkratky se nepodařilo uložit: ") + manager.lastSaveError();
}

juce::String ShortcutsEditorModel::conflictText() const
{
    const auto* owner = manager.findCommand (conflictOwner);
    // Falls back to the id when the manager finds no such command.
    return cz ("Tahle zkratka už patří akci „") + (owner != nullptr ? owner->label : conflictOwner)
           + cz ("“. Když ji převezmeš, ta akce zůstane bez zkratky.");
}

//==============================================================================
juce::String ShortcutsEditorModel::movesText (const std::vector<ShortcutManager::KeyMove>& moves) const
{
    if (moves.empty())
        return {};
    // The footer has two lines: the first few moves by name, the rest counted.
    constexpr int named = 3;
    const auto lines = manager.moveLines (moves);
    juce::StringArray parts;
    for (int i = 0; i < std::min (named, (int) moves.size()); ++i)
        parts.add (lines[i]);
    auto text = cz ("Aby každá klávesa dělala jen jedno, import přesunul: ") + parts.joinIntoString ("; ");
    // Eight moves give three by name and "5 dalších"; five moves give three and "2 další", as the
    // Czech form changes at five.
    if (const int more = (int) moves.size() - named; more > 0)
        text << cz (" a ") << juce::String (more) << cz (more >= 5 ? " dalších" : " další");
    text << ".";
    if (const auto keyless = manager.keylessAfter (moves); ! keyless.isEmpty())
        text << cz (" Bez zkratky: ") << keyless.joinIntoString (", ") << ".";
    return text;
}

juce::String ShortcutsEditorModel::leftOutText (const std::vector<ShortcutManager::LeftOut>& leftOut) const
{
    if (leftOut.empty())
        return {};
    // The first two by name, the rest counted, so that the moves still find room.
    constexpr int named = 2;
    const auto lines = manager.leftOutLines (leftOut);
    juce::StringArray shown;
    // The manager may return fewer lines than there are entries, so the smaller number is used
    // here and taken off the count below.
    for (int i = 0; i < std::min (named, lines.size()); ++i)
        shown.add (lines[i]);
    auto text = cz ("Import vynechal, co program nezná: ") + shown.joinIntoString ("; ");
    if (const int more = (int) leftOut.size() - std::min (named, lines.size()); more > 0)
        text << cz (" a ") << juce::String (more) << cz (more >= 5 ? " dalších" : " další");
    return text + ".";
}

void ShortcutsEditorModel::importFile (const juce::File& file)
{
    std::vector<ShortcutManager::KeyMove> moves;
    std::vector<ShortcutManager::LeftOut> leftOut;
    switch (manager.importFrom (file, &moves, &leftOut))
    {
        case ShortcutManager::Import::done:
            // Any of the three parts can be empty; trim removes the spaces this leaves at the
            // ends.
            footerMessage = (leftOutText (leftOut) + " " + movesText (moves) + " " + manager.lastReadNotice()).trim();
            noteSaveError();
            break;
        case ShortcutManager::Import::notBindings:
            footerMessage = cz ("Soubor „") + file.getFileName() + cz ("“ není soubor zkratek. Nic se nezměnilo.");
            break;
        case ShortcutManager::Import::noBindings:
            footerMessage = cz ("Soubor „") + file.getFileName() + cz ("“ neobsahuje žádné zkratky. Nic se nezměnilo.");
            break;
    }
    // Runs for a refused file too, so choosing a file ends a waiting capture whatever the result.
    endCapture();
    rebuildRows();
}

void ShortcutsEditorModel::exportFile (const juce::File& file)
{
    if (manager.exportTo (file))
        footerMessage.clear();
    else
        footerMessage = cz ("Zkratky se nepodařilo uložit do „") + file.getFullPathName() + cz ("“.");
}

void ShortcutsEditorModel::switchToSet (const juce::String& name)
{
    manager.switchToSet (name);
    // A capture begun in the previous set must not write its key into the new one.
    endCapture();
    footerMessage = manager.setNotice();
    noteSaveError();
    rebuildRows();
}
} // namespace brenvo
