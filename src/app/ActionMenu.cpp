/*
 * Links menu items to callbacks by number. addAction stores the callback first and gives the item
 * the id that comes back; run turns the menu's result into a call. Both show functions end in
 * showActionMenu, which picks the interceptor or a JUCE popup.
 */
#include "app/ActionMenu.h"

int ActionList::add (std::function<void()> action)
{
    actions.push_back (std::move (action));
    return (int) actions.size();
}

void ActionList::run (int id) const
{
    // Id 1 is element 0. An empty function is skipped, since calling it would throw.
    if (id >= 1 && id <= (int) actions.size() && actions[(size_t) id - 1])
        actions[(size_t) id - 1]();
}

void addAction (MenuModel& menu, ActionList& actions, const juce::String& text, std::function<void()> action,
                bool enabled, bool ticked)
{
    menu.add (actions.add (std::move (action)), text, {}, enabled, ticked);
}

void addAction (MenuModel& menu, ActionList& actions, const juce::String& text, const juce::String& keyText,
                std::function<void()> action, bool enabled, bool ticked)
{
    menu.add (actions.add (std::move (action)), text, keyText, enabled, ticked);
}

void showActionMenu (const ActionMenu& menu, juce::Rectangle<int> screenArea, int minimumWidth)
{
    // A set interceptor replaces the popup and gets the same result callback.
    if (auto& intercept = menuInterceptor())
    {
        intercept (menu.menu, [actions = menu.actions] (int result) { actions->run (result); });
        return;
    }
    const auto options = juce::PopupMenu::Options().withTargetScreenArea (screenArea).withMinimumWidth (minimumWidth);
    menu.menu.toPopupMenu().showMenuAsync (options, [actions = menu.actions] (int result) { actions->run (result); });
}

void showActionMenuAtMouse (const ActionMenu& menu, int minimumWidth)
{
    const auto mouse = juce::Desktop::getMousePosition();
    showActionMenu (menu, { mouse.x, mouse.y, 0, 0 }, minimumWidth);
}
