/*
 * Saves the track's rules as a named preset, adds a stored preset to the track, and converts the
 * current rule into automation points. Saving asks for a name and loading shows a menu of files,
 * and both continue in a callback that first checks that the panel still exists. Whatever an edit
 * needs, such as the loaded rules or the computed points, is prepared before fxEditTracks is
 * called, so the callback only stores results.
 */
#include "panels/PatternPanel.h"

#include "panels/PatternMath.h"
#include "panels/RulePresets.h"

using namespace brenvo;
namespace pt = brenvo::pattern;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

void PatternPanel::savePreset()
{
    // Checked first, so the user is not asked for a name when there is nothing to write.
    if (pt::visibleRules (selectedTrack()).empty())
    {
        actions->fxShowMessage (cz ("Není co uložit"), cz ("Na téhle stopě zatím nejsou žádná pravidla."));
        return;
    }

    juce::Component::SafePointer<PatternPanel> self (this);
    actions->fxAskText (cz ("Uložit vzor"), cz ("Název vzoru:"), cz ("Můj vzor"), [self] (const juce::String& name)
    {
        if (self != nullptr)
            self->writePreset (name);
    });
}

void PatternPanel::writePreset (const juce::String& name)
{
    const auto* track = selectedTrack();
    // The track is fetched again because the name arrives in a callback. A name of spaces only
    // counts as empty and ends here without a message.
    if (name.trim().isEmpty() || track == nullptr)
        return;

    juce::String error;
    switch (pt::writeRulePreset (pt::rulePresetFolder(), name, *track, error))
    {
        case pt::PresetWrite::written: break;
        case pt::PresetWrite::nothingToSave:
            actions->fxShowMessage (cz ("Není co uložit"),
                                    cz ("Vzory jdou ukládat jen pro vestavěné efekty Brenvo, ne pro pluginy."));
            break;
        case pt::PresetWrite::badName:
            actions->fxShowMessage (cz ("Vzor se nepodařilo uložit"),
                                    cz ("Z tohohle názvu nejde udělat jméno souboru. Zkus jiný název."));
            break;
        case pt::PresetWrite::failed:
            actions->fxShowMessage (cz ("Vzor se nepodařilo uložit"), error);
            break;
    }
}

void PatternPanel::showPresetMenu (juce::Rectangle<int> area)
{
    // The callback keeps this same list, so an item's number still matches its file even if the
    // folder changes while the menu is open.
    const auto files = pt::listRulePresets (pt::rulePresetFolder());
    pt::RuleMenu menu;
    for (const auto& file : files)
    {
        menu.emplace_back();
        menu.back().text = file.getFileNameWithoutExtension();
    }
    // The placeholder cannot do anything: it is disabled, and with no files the range check below
    // rejects every number.
    if (files.isEmpty())
    {
        menu.emplace_back();
        menu.back().text = cz ("Zatím nejsou uložené žádné vzory");
        menu.back().enabled = false;
    }

    juce::Component::SafePointer<PatternPanel> self (this);
    auto chosen = [self, files] (int n)
    {
        if (self != nullptr && n >= 1 && n <= files.size())
            self->applyPreset (files[n - 1]);
    };
    showRuleMenuAt (menu, area, chosen);
}

void PatternPanel::applyPreset (const juce::File& file)
{
    const auto* track = selectedTrack();
    if (track == nullptr)
        return;

    std::vector<BarRule> rules;
    int skipped = 0;
    // On success, rules holds the rules to add and skipped counts those left out for want of a
    // matching effect. A false result leaves the track and the selection as they were.
    if (! pt::rulesFromPreset (file, *track, actions->fxProject().nextId, rules, skipped))
        return;

    const int index = trackIndex;
    // The preset's rules go after the existing ones, which stay.
    actions->fxEditTracks ([index, rules] (std::vector<Track>& tracks)
    {
        if (index >= 0 && index < (int) tracks.size())
            tracks[(size_t) index].barRules.insert (tracks[(size_t) index].barRules.end(), rules.begin(), rules.end());
    });
    // When every rule was skipped the list is empty, so the old selection remains.
    if (! rules.empty())
        selectedRuleId = rules.front().id;
    if (skipped > 0)
        actions->fxShowMessage (cz ("Část vzoru se nepoužila"),
                                juce::String (skipped)
                                    + cz (" pravidel jsem přeskočil, protože na téhle stopě chybí příslušný efekt."));
    repaint();
}

// Writes the current rule's curve into the automation lane of its target and switches the rule
// off.
void PatternPanel::makeManualCurve()
{
    const auto* track = selectedTrack();
    const auto* rule = pt::findRule (track, currentRuleId());
    if (rule == nullptr)
        return;

    const auto& project = actions->fxProject();
    // The points are computed in full before the edit starts, from the tempo map and the project
    // length as they are now.
    const auto map = project.tempoMap;
    const auto points = barRulePoints (*rule, map, pt::targetValue (track, *rule),
                                       pt::manualCurveLastBar (map, project.getLength()));
    // Plain values are copied out because rule points into the track's own list, and the callback
    // should not depend on that pointer.
    const int index = trackIndex, ruleId = rule->id, target = rule->target, effect = rule->effect;
    actions->fxEditTracks ([=] (std::vector<Track>& tracks)
    {
        if (index < 0 || index >= (int) tracks.size())
            return;
        auto& t = tracks[(size_t) index];
        // The new points replace the lane's previous content instead of being merged with it. If
        // no lane comes back, the points are dropped but the rule is still switched off.
        if (auto* lane = t.lanePoints (target, effect, true))
            *lane = points;
        // The rule stays in the list, where its switch word can turn it on again.
        for (auto& r : t.barRules)
            if (r.id == ruleId)
                r.on = false;
    });
    actions->fxShowMessage (cz ("Křivka je připravená k úpravě"),
                            cz ("Z pravidla jsem udělal body automatizace tohohle efektu a pravidlo jsem vypnul. "
                                "Body upravíš nástrojem Obálka v časové ose."));
    repaint();
}
