// The shortcut editor's states and rows, driven without a window through the points its
// controls occupy.
#include "app/ShortcutsEditorModel.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;
using Model = brenvo::ShortcutsEditorModel;
using Outcome = Model::Outcome;

// Czech text has to be decoded explicitly, because juce::String built from a plain char pointer
// expects ASCII and would garble the accents.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

KeyPress key (const char* description) { return KeyPress::createFromDescription (description); }

// Turns keys into JUCE's own descriptions, so a failed comparison prints readable names. The order
// is kept, so { "spacebar", "F5" } also checks which key comes first.
juce::StringArray descriptions (const juce::Array<KeyPress>& keys)
{
    juce::StringArray texts;
    for (const auto& k : keys)
        texts.add (k.getTextDescription());
    return texts;
}

class ShortcutsEditor : public ::testing::Test
{
protected:
    ShortcutsEditor() : folder (brenvo::test::freshFolder ("zkratky")), manager (folder), model (manager)
    {
        // There is no window to give the model a size, so the fixture does it before a test aims
        // at any rectangle.
        model.layout (1600, 900);
    }

    // What the list shows: group names of headers, command ids of rows.
    juce::StringArray shown() const
    {
        juce::StringArray names;
        for (const auto& row : model.rows)
            names.add ((row.isGroupHeader ? "# " : "") + row.name);
        return names;
    }

    // Looks only among the rows now listed, so a command inside a collapsed group gives -1 just as
    // an unknown id does.
    int rowOf (const juce::String& id) const
    {
        for (size_t i = 0; i < model.rows.size(); ++i)
            if (! model.rows[i].isGroupHeader && model.rows[i].name == id)
                return (int) i;
        return -1;
    }

    // A click on the centre of a rectangle in list coordinates (scrolled) or dialog coordinates.
    Outcome click (juce::Rectangle<int> r, bool inList = false)
    {
        // Row rectangles ignore scrolling, so the scroll is subtracted to get the point on the
        // dialog: a centre at y 700 with a scroll of 200 is pressed at y 500. The rectangle is
        // passed by value, so it stays valid even when the press rebuilds the rows it came from.
        return model.press (model.hitTest (r.getCentre().translated (0, inList ? -model.scroll : 0)));
    }

    // Presses one of a row's three controls: 1 is change, 2 is add and any other number is reset.
    // The row must be listed, so a command in a collapsed group needs expandAll() first.
    Outcome clickRow (const juce::String& id, int button)
    {
        const int i = rowOf (id);
        EXPECT_GE (i, 0) << id;
        const auto& row = model.rows[(size_t) i];
        return click (button == 1 ? row.changeButton : button == 2 ? row.addButton : row.resetButton, true);
    }

    void expandAll()
    {
        // The set of collapsed groups is edited directly, so the rows must be rebuilt from it
        // afterwards.
        model.collapsedGroups.clear();
        model.rebuildRows();
    }

    // Members are constructed in this order: the manager needs the folder and the model needs the
    // manager, so the three must not be rearranged.
    juce::File folder;
    ShortcutManager manager;
    Model model;
};
} // namespace

TEST_F (ShortcutsEditor, OnlyTheFirstGroupIsOpenAndSearchShowsMatchesOfEveryGroup)
{
    const auto opening = shown();
    // The open group's header, its 11 commands and the 5 headers of the collapsed groups make 17
    // rows. It is an ASSERT because the lines below index into the array.
    ASSERT_EQ (opening.size(), 1 + 11 + 5);
    EXPECT_EQ (opening[0], "# " + cz ("Přehrávání a nahrávání"));
    EXPECT_EQ (opening[1], "play");
    // The open group fills indices 0 to 11, so group 1 is expected at index 12 and group 5 at
    // index 16.
    for (int g = 1; g < 6; ++g)
        EXPECT_EQ (opening[11 + g], "# " + manager.groups[g]);

    // Even with the project's group collapsed, a search opens every group with a match.
    expandAll();
    // The list is scrolled away from the top first, otherwise the check that a search returns to 0
    // would prove nothing.
    model.wheel (-2.0f);
    ASSERT_GT (model.scroll, 0);
    model.collapsedGroups = { 0, 1, 2, 3, 4, 5 };
    // The blanks around the text must not stop it from matching.
    model.setSearchText ("  ZKR ");
    EXPECT_EQ (shown(), juce::StringArray ({ "# Projekt", "shortcuts" }));
    EXPECT_EQ (model.scroll, 0);

    model.setSearchText ("nic takoveho");
    // Groups without a match lose their header too, so a search that finds nothing leaves no rows
    // at all.
    EXPECT_TRUE (model.rows.empty());

    // Clearing the field brings back the collapsed view, scrolled to the top.
    model.collapsedGroups = { 1, 2, 3, 4, 5 };
    model.setSearchText ("");
    EXPECT_EQ (shown(), opening);
    EXPECT_EQ (model.scroll, 0);

    // A header click opens or closes its group.
    EXPECT_EQ (click (model.rows[12].bounds, true), Outcome::changed);
    EXPECT_EQ (shown()[13], "split");
    click (model.rows[12].bounds, true);
    EXPECT_EQ (shown(), opening);
}

TEST_F (ShortcutsEditor, ChangeReplacesTheKeysAndAddAppends)
{
    struct Case
    {
        int button;
        juce::StringArray expected;
    };
    // From the default spacebar, change leaves F5 alone, while add keeps spacebar and puts F5
    // after it.
    for (const auto& c : { Case { 1, { "F5" } }, Case { 2, { "spacebar", "F5" } } })
    {
        // Without this the second case would start from the F5 left by the first.
        manager.resetAll();
        EXPECT_EQ (clickRow ("play", c.button), Outcome::changed);
        EXPECT_EQ (model.captureCommand, "play");
        EXPECT_EQ (model.keyPressed (key ("F5")), Outcome::changed);
        EXPECT_FALSE (model.isCapturing());
        EXPECT_EQ (descriptions (manager.keysFor ("play")), c.expected) << c.button;
        // Saved at once.
        EXPECT_EQ (descriptions (ShortcutManager (folder).keysFor ("play")), c.expected) << c.button;
    }
}

TEST_F (ShortcutsEditor, AConflictNamesTheOwnerAndIsSettledByTakingOverOrCancelling)
{
    for (const bool takeOver : { true, false })
    {
        manager.resetAll();
        clickRow ("play", 2);
        // R belongs to "record" by default, so the press leaves a question pending instead of
        // binding the key.
        model.keyPressed (key ("R"));
        ASSERT_TRUE (model.isConflictPending());
        EXPECT_EQ (model.conflictOwner, "record");
        EXPECT_TRUE (model.conflictText().contains (cz ("„Nahrávat“")));

        // While it is pending, keys other than Return do nothing.
        for (const auto* other : { "F6", "A", "shift + return", "ctrl + return" })
        {
            EXPECT_EQ (model.keyPressed (key (other)), Outcome::nothing) << other;
            EXPECT_TRUE (model.isConflictPending()) << other;
        }

        click (takeOver ? model.takeOverButton : model.cancelConflictButton);
        EXPECT_FALSE (model.isCapturing());
        EXPECT_FALSE (model.isConflictPending());
        if (takeOver)
        {
            EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ({ "spacebar", "R" }));
            EXPECT_TRUE (manager.keysFor ("record").isEmpty());
        }
        else
        {
            EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ("spacebar"));
            EXPECT_EQ (descriptions (manager.keysFor ("record")), juce::StringArray ("R"));
        }
    }

    // Return takes over as "Převzít" does.
    manager.resetAll();
    // This time the capture began with change, so after the takeover "home" is the only key of
    // "stop", not an addition to its default.
    clickRow ("stop", 1);
    model.keyPressed (key ("home"));
    EXPECT_EQ (model.conflictOwner, "toStart");
    EXPECT_EQ (model.keyPressed (key ("return")), Outcome::changed);
    EXPECT_EQ (descriptions (manager.keysFor ("stop")), juce::StringArray ("home"));
    EXPECT_TRUE (manager.keysFor ("toStart").isEmpty());
}

TEST_F (ShortcutsEditor, EscapeCancelsACaptureOrClosesAndShiftEscapeIsAKey)
{
    clickRow ("play", 1);
    EXPECT_EQ (model.keyPressed (key ("escape")), Outcome::changed);
    EXPECT_FALSE (model.isCapturing());
    EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ("spacebar"));

    clickRow ("play", 1);
    model.keyPressed (KeyPress (KeyPress::escapeKey, ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ("shift + escape"));

    // The capture ended with the key before, so the same Escape that cancelled earlier now closes
    // the dialog, and F5 below has nothing to bind to.
    EXPECT_EQ (model.keyPressed (key ("escape")), Outcome::close);
    EXPECT_EQ (model.keyPressed (key ("F5")), Outcome::nothing);
    EXPECT_EQ (click (model.doneButton), Outcome::close);
    EXPECT_EQ (click (model.closeArea), Outcome::close);
}

TEST_F (ShortcutsEditor, RowResetTakesItsDefaultsBackFromOthersAndResetAllSaves)
{
    expandAll();
    // "stop" has to give up its default Return first, so that "play" can hold it and the row reset
    // has something to take back.
    manager.setKeys ("stop", { key ("F6") });
    manager.setKeys ("play", { key ("return"), key ("spacebar") });

    clickRow ("stop", 3);
    EXPECT_EQ (descriptions (manager.keysFor ("stop")), juce::StringArray ("return"));
    // Only the key that returned to "stop" is lost; the other key of "play" stays.
    EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ("spacebar"));

    manager.setKeys ("undo", {});
    click (model.resetAllButton);
    EXPECT_EQ (descriptions (ShortcutManager (folder).keysFor ("undo")), juce::StringArray ("ctrl + Z"));
}

TEST_F (ShortcutsEditor, ScrollingStopsAtTheEndAndAConflictAddsRoom)
{
    model.layout (1024, 600);
    expandAll();
    const auto& last = model.rows.back();
    // The furthest scroll is the content's height plus a margin of 8, less the visible height.
    // With a last row ending at 1500 and a list at y 100 that is 400 high, it is 1500 - 100 + 8 -
    // 400 = 1008.
    const int end = last.bounds.getBottom() - model.listArea.getY() + 8 - model.listArea.getHeight();
    // The small layout must make the list overflow, or the limits below would not be tested.
    ASSERT_GT (end, 0);

    model.wheel (-100.0f);
    EXPECT_EQ (model.scroll, end);
    model.wheel (100.0f);
    EXPECT_EQ (model.scroll, 0);

    // A row far down still answers at its scrolled place.
    model.wheel (-100.0f);
    clickRow ("bottomPanel", 2);
    model.keyPressed (key ("spacebar"));
    ASSERT_TRUE (model.isConflictPending());
    // The pending conflict lengthens the range by 70, and a second wheel turn is needed to reach
    // the new end.
    model.wheel (-100.0f);
    EXPECT_EQ (model.scroll, end + 70);

    model.keyPressed (key ("escape"));
    // Cancelling removes the extra room, so a scroll of end + 70 must be pulled back without
    // another wheel turn.
    EXPECT_EQ (model.scroll, end);
}

TEST_F (ShortcutsEditor, AnImportThatIsNoBindingsFileChangesNothingAndSaysSo)
{
    manager.setKeys ("play", { key ("F5") });
    // The file's text is kept to show that a refused import does not write to it either.
    const auto saved = manager.shortcutsFile().loadFileAsString();

    const auto bad = brenvo::test::freshFolder ("import").getChildFile ("nahodny.json");
    const struct
    {
        const char* text;
        const char* says;
    } refused[] = {
        { "tohle neni json", "není soubor zkratek. Nic se nezměnilo." },
        { "{}", "neobsahuje žádné zkratky. Nic se nezměnilo." },
    };
    for (const auto& c : refused)
    {
        bad.replaceWithText (c.text);
        // Cleared so that the message checked below can only come from this import.
        model.footerMessage.clear();
        model.importFile (bad);
        EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ("F5")) << c.text;
        EXPECT_EQ (manager.shortcutsFile().loadFileAsString(), saved) << c.text;
        EXPECT_EQ (model.footerMessage, juce::String::fromUTF8 ("Soubor „nahodny.json“ ") + juce::String::fromUTF8 (c.says))
            << c.text;
    }

    // A good file clears the line; an export that cannot be written says so.
    bad.replaceWithText ("{ \"stop\": [\"F7\"] }");
    model.importFile (bad);
    EXPECT_TRUE (model.footerMessage.isEmpty());
    EXPECT_EQ (descriptions (manager.keysFor ("stop")), juce::StringArray ("F7"));

    // The folder "chybi" is never created, which is what makes the export fail.
    const auto nowhere = folder.getChildFile ("chybi").getChildFile ("x.json");
    model.exportFile (nowhere);
    EXPECT_TRUE (model.footerMessage.contains (nowhere.getFullPathName()));
}

// An import that takes keys from other commands says which, and which commands are left without one.
TEST_F (ShortcutsEditor, AnImportThatTakesKeysSaysWhatMoved)
{
    const auto file = brenvo::test::freshFolder ("import").getChildFile ("ovladani.json");
    file.replaceWithText ("{ \"play\": [\"ctrl + S\"] }");
    model.importFile (file);
    EXPECT_EQ (model.footerMessage, cz ("Aby každá klávesa dělala jen jedno, import přesunul: Ctrl+S z „Uložit“ na „Přehrát / pauza“."
                                        " Bez zkratky: „Uložit“."));
    EXPECT_EQ (manager.commandForKey (key ("ctrl + S")), "play");

    // Many moves: three by name, the rest counted; a command that keeps a key is not listed as keyless.
    file.replaceWithText ("{ \"play\": [\"ctrl + S\", \"ctrl + Z\", \"ctrl + Y\", \"R\", \"M\"] }");
    model.importFile (file);
    EXPECT_TRUE (model.footerMessage.startsWith (cz ("Aby každá klávesa dělala jen jedno, import přesunul: ")));
    const auto listed = model.footerMessage.upToFirstOccurrenceOf (cz (" a 2 další."), false, false);
    // If the separating text were missing, this would be empty and the checks for keyless commands
    // would fail.
    const auto keyless = model.footerMessage.fromFirstOccurrenceOf (cz (" a 2 další. Bez zkratky: "), false, false);
    EXPECT_EQ (listed.upToFirstOccurrenceOf (";", false, false), cz ("Aby každá klávesa dělala jen jedno, import přesunul: M z „Ztlumit část“ na „Přehrát / pauza“"));
    EXPECT_FALSE (listed.contains ("Ctrl+S")) << listed;
    EXPECT_TRUE (keyless.contains (cz ("„Uložit“"))) << model.footerMessage;
    EXPECT_TRUE (keyless.contains (cz ("„Zpět“"))) << model.footerMessage;
    EXPECT_FALSE (keyless.contains (cz ("„Znovu“"))) << model.footerMessage; // keeps Ctrl+Shift+Z

    // Names that are no keys come first, in the table's order, then the moves.
    file.replaceWithText ("{ \"save\": [\"Blorp\"], \"undo\": [\"ctrl + Blorp\"], \"hop\": [], \"play\": [\"ctrl + B\"] }");
    model.importFile (file);
    EXPECT_EQ (model.footerMessage, cz ("Import vynechal, co program nezná: „ctrl + Blorp“ u akce „Zpět“: „Blorp“ není název klávesy; "
                                        "„Blorp“ u akce „Uložit“: není název klávesy a 1 další. "
                                        "Aby každá klávesa dělala jen jedno, import přesunul: Ctrl+B z „Sbalit nebo rozbalit spodní panel“ "
                                        "na „Přehrát / pauza“. Bez zkratky: „Sbalit nebo rozbalit spodní panel“."));
    // JUCE falls back to the last character of a key name it does not know, so "ctrl + Blorp"
    // would read as Ctrl+P. The import must not bind that.
    EXPECT_EQ (manager.commandForKey (key ("ctrl + P")), "");

    // Nothing moved: the line goes.
    file.replaceWithText ("{ \"play\": [\"F5\"] }");
    model.importFile (file);
    EXPECT_EQ (model.footerMessage, "");
}

TEST_F (ShortcutsEditor, SetButtonsMakeSwitchAndDeleteSets)
{
    // For these three buttons the model only reports what is wanted; opening the menu or a file
    // chooser is left to its caller.
    EXPECT_EQ (click (model.setButton), Outcome::showSetMenu);
    EXPECT_EQ (click (model.importButton), Outcome::chooseImportFile);
    EXPECT_EQ (click (model.exportButton), Outcome::chooseExportFile);

    click (model.newSetButton);
    EXPECT_EQ (manager.getActiveSet(), "Sada 2");
    // The new set is active now, so F8 goes into it and "Sada 1" must still have spacebar.
    manager.setKeys ("play", { key ("F8") });

    model.switchToSet ("Sada 1");
    EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ("spacebar"));
    // This deletes the active "Sada 1", after which the remaining set becomes active with its own
    // keys.
    click (model.deleteSetButton);
    EXPECT_EQ (manager.getActiveSet(), "Sada 2");
    EXPECT_EQ (descriptions (manager.keysFor ("play")), juce::StringArray ("F8"));
}
