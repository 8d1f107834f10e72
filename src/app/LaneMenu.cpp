/*
 * Builds a track's automation menu and turns a picked id back into its target. Both functions rely
 * on one order: an item added to the menu pushes its target onto the same list, so a choice has to
 * be read with the list from the build that showed it.
 */
#include "app/LaneMenu.h"

#include "effects/EffectTypes.h"
#include "effects/ParamValues.h"

#include <cmath>

namespace
{
constexpr int volumeId = 1, panId = 2, firstEffectId = 100;
} // namespace

MenuModel buildLaneMenu (const brenvo::Track& track, brenvo::AutomationTarget resolved,
                         std::vector<brenvo::AutomationTarget>& targets)
{
    targets.clear();
    MenuModel menu;
    targets.push_back ({ 0, 0 });
    menu.add (volumeId, "Hlasitost", {}, true, resolved.target == 0);
    targets.push_back ({ 1, 0 });
    menu.add (panId, "Panorama", {}, true, resolved.target == 1);

    if (track.effects.empty())
        return menu;
    menu.addSeparator();

    int nextId = firstEffectId;
    for (auto& effect : track.effects)
    {
        MenuModel sub;
        // Ids and targets grow in step here. With two plug-ins, which get just strength and level,
        // the first takes 100 and 101, the second 102 and 103.
        const auto item = [&] (int target, const juce::String& text)
        {
            const brenvo::AutomationTarget t { target, effect.id };
            targets.push_back (t);
            sub.add (nextId++, text, {}, true, t == resolved);
        };
        item (2, juce::String::fromUTF8 ("Síla"));
        item (3, "Hlasitost");
        if (effect.type != brenvo::EffectType::plugin)
        {
            const auto& info = brenvo::effectTypeInfo (effect.type);
            for (int n = 0; n < brenvo::numEffectParams; ++n)
                if (brenvo::isParamAutomatable (effect.type, n))
                    item (4 + n, n < info.paramCount ? info.params[(size_t) n].name : juce::String());
        }
        menu.addSubMenu (brenvo::effectTitle (effect), std::move (sub));
    }
    return menu;
}

std::optional<brenvo::AutomationTarget> laneMenuChoice (int result, const std::vector<brenvo::AutomationTarget>& targets)
{
    if (result <= 0)
        return std::nullopt;
    // Volume and pan fill indices 0 and 1, so id 100 lands on 2. Ids 3 to 99 are refused below
    // even when their index would fit the list.
    const int index = result >= firstEffectId ? result - (firstEffectId - 2) : result - 1;
    if (index >= 0 && index < (int) targets.size() && (result < 3 || result >= firstEffectId))
        return targets[(size_t) index];
    return brenvo::AutomationTarget {};
}

