// The master panel's mastering menu: the four bases and the user's own presets.
#include "panels/MasterPanel.h"

#include "panels/MasteringPresets.h"

namespace
{
juce::String cz (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

// Ids carry the choice back to onMasteringMenu: 1 to 4 for the bases, so that 0 stays free for a
// dismissed menu, and applyId or deleteId of the array index for the user's presets. The handler
// must therefore get this same array.
juce::PopupMenu MasterPanel::masteringMenu (const juce::Array<juce::var>& presets)
{
    namespace m = brenvo::mastering;
    // The tick follows the stored base alone, so after applying a user preset built on base 2, the
    // third base is ticked and the preset itself is not.
    const int base = actions->mixProject().masterPreset;
    juce::PopupMenu menu;
    for (int i = 0; i < 4; ++i)
        menu.addItem (i + 1, brenvo::masterPresetName (i), true, base == i);

    if (! presets.isEmpty())
    {
        menu.addSeparator();
        for (int j = 0; j < presets.size(); ++j)
            menu.addItem (m::applyId (j), m::nameOf (presets[j]));
    }
    menu.addSeparator();
    menu.addItem (m::saveItemId, cz ("Uložit aktuální nastavení jako předvolbu…"));

    if (! presets.isEmpty())
    {
        juce::PopupMenu remove;
        for (int j = 0; j < presets.size(); ++j)
            remove.addItem (m::deleteId (j), m::nameOf (presets[j]));
        menu.addSubMenu (cz ("Smazat vlastní předvolbu"), remove);
    }
    return menu;
}

void MasterPanel::showMasteringMenu()
{
    juce::String problem;
    const auto presets = brenvo::mastering::readPresets (brenvo::mastering::presetsFile(), problem);
    // After a problem the list is empty, so the menu still opens with the four bases and the save
    // item.
    if (problem.isNotEmpty())
        actions->mixShowMessage (cz ("Předvolby masteru jsou poškozené"), problem);

    juce::Component::SafePointer<MasterPanel> safe (this);
    // The menu answers later, when the panel may be gone, hence the safe pointer. The list is
    // captured too, so that an id means the entry that was shown.
    masteringMenu (presets).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (L.masteringButton.toNearestInt())),
        [safe, presets] (int id) {
            if (safe != nullptr)
                safe->onMasteringMenu (id, presets);
        });
}

void MasterPanel::onMasteringMenu (int id, const juce::Array<juce::var>& presets)
{
    namespace m = brenvo::mastering;
    auto& project = actions->mixProject();

    // Id 0, from a dismissed menu, fails every test below and ends in a plain repaint.
    if (id >= 1 && id <= 4)
    {
        // The undo step is pushed first, while the project still holds the old master settings;
        // mixChanged follows once the new ones are in place.
        actions->mixPushUndo();
        project.setMasterPreset (id - 1);
        actions->mixChanged();
    }
    else if (const int apply = m::applyIndex (id, presets.size()); apply >= 0)
    {
        actions->mixPushUndo();
        m::apply (project, m::valuesOf (presets[apply]));
        actions->mixChanged();
    }
    else if (id == m::saveItemId)
    {
        juce::Component::SafePointer<MasterPanel> safe (this);
        actions->mixAskText (cz ("Uložit předvolbu masteru"), cz ("Název předvolby"), cz ("Moje předvolba"),
                             [safe] (const juce::String& name) {
                                 if (safe != nullptr)
                                     safe->saveUserPreset (name);
                             });
    }
    else if (const int remove = m::deleteIndex (id, presets.size()); remove >= 0)
    {
        juce::String problem, error;
        auto now = m::readPresets (m::presetsFile(), problem);
        // The file may have changed since the menu opened: only the entry the menu showed goes.
        if (m::removeIfNamed (now, remove, m::nameOf (presets[remove])) && ! m::writePresets (m::presetsFile(), now, error))
            actions->mixShowMessage (cz ("Předvolbu se nepodařilo smazat"), error);
    }
    repaint();
}

void MasterPanel::saveUserPreset (const juce::String& name)
{
    namespace m = brenvo::mastering;
    const auto trimmed = name.trim();
    // A name of blanks alone saves nothing and shows no message.
    if (trimmed.isEmpty())
        return;

    juce::String problem, error;
    auto presets = m::readPresets (m::presetsFile(), problem);
    // The list is read again just before the change, so presets saved since the menu opened are
    // kept. Saving under an existing name replaces that entry and moves it to the end.
    m::replaceByName (presets, m::capture (trimmed, actions->mixProject()));
    if (! m::writePresets (m::presetsFile(), presets, error))
        actions->mixShowMessage (cz ("Předvolbu se nepodařilo uložit"), error);
    repaint();
}
