#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class MenuModel;

// A drop-down as plain data, so that what a menu offers can be read without showing it. Each
// item keeps its id (the popup's result) and, optionally, its action; separators and section
// headers carry no id, a submenu carries its own model.
struct MenuItem
{
    enum Kind { item, separator, header, submenu };

    Kind kind = item;
    int id = 0;
    juce::String text;
    juce::String shortcut; // shown at the item's right edge; empty for none
    bool enabled = true;
    bool ticked = false;
    std::function<void()> action;
    std::shared_ptr<MenuModel> sub;
};

class MenuModel
{
public:
    MenuModel& add (int id, const juce::String& text, const juce::String& shortcut = {}, bool enabled = true,
                    bool ticked = false);
    MenuModel& addSeparator();
    MenuModel& addHeader (const juce::String& text);
    MenuModel& addSubMenu (const juce::String& text, MenuModel sub, bool enabled = true);

    std::vector<MenuItem> items;

    // The item with the id, in this menu or its submenus, or null.
    const MenuItem* find (int id) const;
    MenuItem* find (int id);
    // The ids of the items in order, without separators, headers and submenus.
    std::vector<int> ids() const;
    // The texts of the items in order; separators read "—", headers and submenus their text.
    juce::StringArray texts() const;
    // The first submenu with that title, or null.
    const MenuModel* subMenu (const juce::String& text) const;

    juce::PopupMenu toPopupMenu() const;

    // Shows the menu asynchronously. A chosen item runs its action when it has one, else
    // onChosen with its id; a dismissed menu runs nothing. Callers capture safe pointers.
    void show (const juce::PopupMenu::Options& options, std::function<void (int)> onChosen) const;

    // What a result does: the item's action, else onChosen; nothing for 0 or an unknown id.
    void run (int result, const std::function<void (int)>& onChosen) const;
};

// When set, menus about to be shown (MenuModel::show, showActionMenu) go to it instead of the
// screen, with the call that acts on a chosen id (0 = dismissed). Headless tests set it, so a
// right-click they simulate opens no window on a display other tests share.
using MenuInterceptor = std::function<void (const MenuModel& menu, std::function<void (int)> choose)>;
MenuInterceptor& menuInterceptor();

// What the menu bar's drop-downs depend on; filled by the main component when one opens.
struct MenuBarState
{
    bool canUndo = false, canRedo = false;
    bool hasTargetClip = false;   // a clip at the play position or selected
    bool clipboardHasClip = false;
    int trackCount = 1;
    bool metronomeOn = false;
    bool loopOn = false;
    bool autoRecordOn = false;
    bool anyPluginBlocked = false;
    juce::StringArray layoutNames; // the user's saved layouts
    bool transportFloating = false;
    // The texts of the keys a shortcut command is bound to now, first key first. Unset, the
    // items show their default keys.
    std::function<juce::StringArray (const juce::String& commandId)> keysOf;
};

// The seven titles, left to right.
juce::StringArray menuBarTitles();

// Drop-down `index` of the menu bar; an index above 5 gives the help menu.
MenuModel buildMenuBarMenu (int index, const MenuBarState& state);

// The add-track menu: the audio track, then one item per built-in instrument (id 10 + type).
MenuModel buildAddTrackMenu();

// The input menu of a track with the given active input channel names.
MenuModel buildInputMenu (const juce::StringArray& channelNames, int input, bool stereo);
