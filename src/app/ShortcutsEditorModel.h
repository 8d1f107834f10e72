#pragma once

#include "app/ShortcutManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

namespace brenvo
{
// What the dialog "Klávesové zkratky" shows and does, without a window: its rectangles, the rows
// of the list, the search, the collapsed groups, the scroll, and the capture and conflict states.
// Every change goes through the ShortcutManager, which saves at once.
class ShortcutsEditorModel
{
public:
    explicit ShortcutsEditorModel (ShortcutManager& manager);

    // Controls by hover id. Rows have 3000 + i (group header), 10·i + 1 "Změnit", + 2 "Přidat",
    // + 3 "Obnovit", counting every row from 0.
    enum Control
    {
        noControl = -1,
        closeControl = 1000,
        doneControl = 1001,
        resetAllControl = 1002,
        importControl = 1003,
        exportControl = 1004,
        takeOverControl = 1005,
        cancelConflictControl = 1006,
        setControl = 1010,
        newSetControl = 1011,
        deleteSetControl = 1012,
        firstHeaderControl = 3000
    };

    // What the owner has to do after a press or a key.
    enum class Outcome
    {
        nothing,
        changed,
        close,
        chooseImportFile,
        chooseExportFile,
        showSetMenu
    };

    struct Row
    {
        juce::String name; // the group name of a header, the command id of a command row
        juce::Rectangle<int> changeButton, addButton, resetButton, bounds;
        bool isGroupHeader = false;
        int groupIndex = 0;
    };

    // Lays the dialog out for a size w × h and rebuilds the rows.
    void layout (int w, int h);
    void setSearchText (const juce::String& text);
    void rebuildRows();
    void clampScroll();
    int maxScroll() const;

    int hitTest (juce::Point<int> p) const;
    Outcome press (int control);
    Outcome keyPressed (const juce::KeyPress& key);
    void wheel (float deltaY);

    // The chosen file of the import and export choosers and the chosen set of the set menu.
    void importFile (const juce::File& file);
    void exportFile (const juce::File& file);
    void switchToSet (const juce::String& name);

    bool isCapturing() const noexcept { return captureCommand.isNotEmpty(); }
    bool isConflictPending() const noexcept { return conflictOwner.isNotEmpty(); }
    bool isGroupOpen (int groupIndex) const;
    // The banner's text while a conflict is pending.
    juce::String conflictText() const;

    ShortcutManager& manager;

    juce::Rectangle<int> card, closeArea, searchArea, setButton, newSetButton, deleteSetButton;
    juce::Rectangle<int> listArea, footerArea, importButton, exportButton, doneButton, resetAllButton;
    juce::Rectangle<int> bannerArea, takeOverButton, cancelConflictButton;

    std::vector<Row> rows;
    std::set<int> collapsedGroups { 1, 2, 3, 4, 5 };
    juce::String searchText;
    int scroll = 0;
    int hover = noControl;

    juce::String captureCommand;
    bool captureAdds = false;
    juce::KeyPress pendingKey;
    juce::String conflictOwner;

    // One line in the footer about an import or export that failed, or the keys an import
    // moved; empty otherwise.
    juce::String footerMessage;

private:
    void applyCapturedKey (const juce::KeyPress& key);
    void takeOver();
    void endCapture();
    void noteSaveError();
    // What an import moved, in one Czech line for the footer; empty when nothing moved.
    juce::String movesText (const std::vector<ShortcutManager::KeyMove>& moves) const;
    // The names an import left out, in one Czech line; empty when none was.
    juce::String leftOutText (const std::vector<ShortcutManager::LeftOut>& leftOut) const;
};
} // namespace brenvo
