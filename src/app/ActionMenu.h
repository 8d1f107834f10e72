#pragma once

#include "app/MenuModel.h"

#include <functional>
#include <memory>
#include <vector>

// The actions of one popup menu and all its submenus. An item's id is its action's place in the
// list plus one, so ids are 1, 2, 3 ... in the order the actions were added; notes without an
// action keep the id 0. The list travels with the menu's result callback.
class ActionList
{
public:
    // Appends the action and returns the new length: the id of the item that runs it.
    int add (std::function<void()> action);
    // Runs the action with that id; 0 (dismissed) and unknown ids do nothing.
    void run (int id) const;
    int size() const noexcept { return (int) actions.size(); }

private:
    std::vector<std::function<void()>> actions;
};

// Adds an item that runs the action; the key text is drawn at the item's right edge.
void addAction (MenuModel& menu, ActionList& actions, const juce::String& text, std::function<void()> action,
                bool enabled = true, bool ticked = false);
void addAction (MenuModel& menu, ActionList& actions, const juce::String& text, const juce::String& keyText,
                std::function<void()> action, bool enabled = true, bool ticked = false);

// A menu with the actions its items run.
struct ActionMenu
{
    MenuModel menu;
    std::shared_ptr<ActionList> actions = std::make_shared<ActionList>();
};

// Shows the menu asynchronously beside the area (screen coordinates), at least minimumWidth wide;
// the chosen item's action runs once the menu has closed.
void showActionMenu (const ActionMenu& menu, juce::Rectangle<int> screenArea, int minimumWidth);
// The same at the mouse pointer, as context menus open.
void showActionMenuAtMouse (const ActionMenu& menu, int minimumWidth);
