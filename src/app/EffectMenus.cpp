/*
 * Builds three menus for a track's effect chain: adding an effect, copying effects from other
 * tracks, and acting on one effect. Each builder first puts a copy of the callback table behind a
 * shared pointer, and its closures hold that pointer along with track uids and effect ids. Track
 * positions serve just for reading the list while the menu is built; what reaches the callbacks is
 * the uid, which stays right if tracks are reordered before the choice. The closures call the
 * callbacks without testing them, so the caller has to set those behind the items it shows.
 */
#include "app/EffectMenus.h"

#include "effects/EffectTypes.h"

#include <map>

namespace effectmenus
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

bool hasTrack (const std::vector<brenvo::Track>& tracks, int track)
{
    return track >= 0 && track < (int) tracks.size();
}

// Returns 0 as the uid when the position names no track.
int uidOf (const std::vector<brenvo::Track>& tracks, int track)
{
    return hasTrack (tracks, track) ? tracks[(size_t) track].uid : 0;
}

// Shows a line of text that can't be chosen: it is disabled and has no closure in the action list.
void addNote (MenuModel& menu, const juce::String& text)
{
    menu.add (0, text, {}, false);
}
} // namespace

ActionMenu addMenu (int trackUid, const juce::Array<juce::PluginDescription>& plugins, const EffectMenuActions& callbacks)
{
    const auto ops = std::make_shared<const EffectMenuActions> (callbacks);
    ActionMenu result;
    auto& menu = result.menu;
    auto& actions = *result.actions;

    menu.addHeader ("Efekty Brenvo");
    // Relies on the built-in types being numbered from 0 without gaps up to EffectType::plugin,
    // which is itself left out because plugins are listed one by one below.
    for (int type = 0; type < brenvo::EffectType::plugin; ++type)
    {
        const auto& info = brenvo::effectTypeInfo (type);
        addAction (menu, actions, info.name + cz ("  –  ") + info.description, [ops, trackUid, type] { ops->addBuiltin (trackUid, type); });
    }
    menu.addSeparator();

    // With no known plugins a scan is the one thing left to offer, so the menu ends here and the
    // lists below can count on at least one entry.
    if (plugins.isEmpty())
    {
        addAction (menu, actions, cz ("Pluginy VST3: zatím žádné, vyhledat…"), [ops] { ops->scanPlugins(); });
        return result;
    }

    // Thousands of items: they share the list and the callbacks instead of copying them.
    const auto shared = std::make_shared<const juce::Array<juce::PluginDescription>> (plugins);
    MenuModel flat;
    std::map<juce::String, MenuModel> byMaker; // code-point order, as String's operator< compares
    // One pass fills both layouts, a flat list and one submenu per maker; the plugin count decides
    // afterwards which is shown. A closure stores just the position k, which stays right because
    // the shared list is const.
    for (int k = 0; k < shared->size(); ++k)
    {
        const auto& plugin = shared->getReference (k);
        const auto add = [ops, trackUid, shared, k] { ops->addPlugin (trackUid, shared->getReference (k)); };
        addAction (flat, actions, plugin.name, add);
        // operator[] creates a maker's submenu at its first plugin. Plugins without a maker's name
        // gather under a common heading, which is sorted among the makers like any other name.
        addAction (byMaker[plugin.manufacturerName.isEmpty() ? cz ("Ostatní") : plugin.manufacturerName], actions, plugin.name, add);
    }

    // A count equal to the limit still gets the flat list; grouping starts with one more.
    if (plugins.size() > flatPluginLimit)
    {
        MenuModel makers;
        // The submenus can be moved out of the map because it is local and not read again.
        for (auto& [maker, sub] : byMaker)
            makers.addSubMenu (maker, std::move (sub));
        menu.addSubMenu ("Pluginy VST3", std::move (makers));
    }
    else
    {
        menu.addSubMenu ("Pluginy VST3", std::move (flat));
    }
    addAction (menu, actions, cz ("Vyhledat pluginy VST3 znovu…"), [ops] { ops->scanPlugins(); });
    return result;
}

ActionMenu copyMenu (const std::vector<brenvo::Track>& tracks, int targetTrack, const EffectMenuActions& callbacks)
{
    const auto ops = std::make_shared<const EffectMenuActions> (callbacks);
    ActionMenu result;
    auto& actions = *result.actions;
    const int targetUid = uidOf (tracks, targetTrack);
    bool othersHaveEffects = false;

    for (int i = 0; i < (int) tracks.size(); ++i)
    {
        // The target track is not offered as its own source. If targetTrack names no track,
        // nothing is skipped and the uid passed on is 0.
        if (i == targetTrack)
            continue;
        const auto& source = tracks[(size_t) i];
        const int sourceUid = source.uid;
        MenuModel sub;
        if (source.effects.empty())
        {
            addNote (sub, cz ("Tahle stopa nemá žádné efekty"));
        }
        else
        {
            othersHaveEffects = true;
            // Returns the closure for one item. An effectId of -1 stands for the source's whole
            // chain, and linked chooses shared settings over an independent copy.
            const auto copy = [ops, targetUid, sourceUid] (int effectId, bool linked) {
                return [ops, targetUid, sourceUid, effectId, linked] { ops->copyEffects (targetUid, sourceUid, effectId, linked); };
            };
            addAction (sub, actions, cz ("Všechny efekty – zkopírovat"), copy (-1, false));
            addAction (sub, actions, cz ("Všechny efekty – propojit (společné nastavení)"), copy (-1, true));
            sub.addSeparator();
            for (const auto& effect : source.effects)
            {
                addAction (sub, actions, effect.name + cz (" – zkopírovat"), copy (effect.id, false));
                addAction (sub, actions, effect.name + cz (" – propojit"), copy (effect.id, true));
            }
        }
        result.menu.addSubMenu (source.name, std::move (sub));
    }

    // Explains a menu that has nothing to copy. The first case also covers an empty project; in
    // the second the other tracks are already listed, each with its own note, and the heading
    // follows after them.
    if (tracks.size() < 2)
        addNote (result.menu, cz ("V projektu je jen jedna stopa"));
    else if (! othersHaveEffects)
        result.menu.addHeader (cz ("Zatím žádná jiná stopa nemá efekty"));
    return result;
}

ActionMenu effectMenu (const std::vector<brenvo::Track>& tracks, int track, int effectId, const EffectMenuActions& callbacks)
{
    const auto ops = std::make_shared<const EffectMenuActions> (callbacks);
    ActionMenu result;
    if (! hasTrack (tracks, track))
        return result;
    const auto& chain = tracks[(size_t) track].effects;
    // Finds the effect's place by its id, as the caller passes no position. If it is no longer in
    // the chain, p stays -1 and the menu comes back empty.
    int p = -1;
    for (int i = 0; i < (int) chain.size(); ++i)
        if (chain[(size_t) i].id == effectId)
            p = i;
    if (p < 0)
        return result;

    const auto& effect = chain[(size_t) p];
    const int n = (int) chain.size();
    const int uid = tracks[(size_t) track].uid;
    // toggle receives the parameters themselves, unlike the other items, which pass a uid and an
    // effect id. An effect without parameters counts as switched on, and toggle then gets null.
    const auto params = effect.params;
    auto& menu = result.menu;
    auto& actions = *result.actions;
    const bool on = params == nullptr || params->on.load();

    addAction (menu, actions, on ? "Vypnout" : "Zapnout", [ops, params] { ops->toggle (params); });
    // Just these two types get an item that opens an editor.
    if (effect.type == brenvo::EffectType::tune)
        addAction (menu, actions, cz ("Otevřít Zelvo Tune"), [ops, uid, effectId] { ops->openEditor (uid, effectId); });
    if (effect.type == brenvo::EffectType::plugin)
        addAction (menu, actions, cz ("Otevřít okno pluginu"), [ops, uid, effectId] { ops->openEditor (uid, effectId); });
    menu.addSeparator();

    addAction (menu, actions, "Duplikovat", [ops, uid, effectId] { ops->duplicate (uid, effectId); });
    if (tracks.size() >= 2)
    {
        MenuModel others;
        for (int j = 0; j < (int) tracks.size(); ++j)
        {
            if (j == track)
                continue;
            // The other track is the target and this one the source, so its uid comes first in
            // copyEffects, the reverse of copyMenu, where the menu's own track receives the
            // effects.
            const int targetUid = tracks[(size_t) j].uid;
            MenuModel sub;
            addAction (sub, actions, cz ("Zkopírovat"), [ops, targetUid, uid, effectId] { ops->copyEffects (targetUid, uid, effectId, false); });
            addAction (sub, actions, cz ("Propojit (společné nastavení)"), [ops, targetUid, uid, effectId] { ops->copyEffects (targetUid, uid, effectId, true); });
            others.addSubMenu (tracks[(size_t) j].name, std::move (sub));
        }
        menu.addSubMenu (cz ("Dát na jinou stopu"), std::move (others));
    }
    // A link of 0 means that the settings are not shared, so there is nothing to undo.
    if (effect.link != 0)
        addAction (menu, actions, cz ("Zrušit propojení (nastavení bude jen tady)"), [ops, uid, effectId] { ops->unlink (uid, effectId); });
    menu.addSeparator();

    // The step is relative to the chain, which is processed from front to back. In a chain of
    // three, p = 0 can't move forward and p = 2 can't move back.
    addAction (menu, actions, cz ("Posunout dopředu (zpracuje se dřív)"), [ops, uid, effectId] { ops->move (uid, effectId, -1); }, p > 0);
    addAction (menu, actions, cz ("Posunout dozadu (zpracuje se později)"), [ops, uid, effectId] { ops->move (uid, effectId, +1); }, p < n - 1);
    menu.addSeparator();
    addAction (menu, actions, "Odebrat efekt", [ops, uid, effectId] { ops->remove (uid, effectId); });
    return result;
}
} // namespace effectmenus
