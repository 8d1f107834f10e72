/*
 * Turns clicks on the painted areas into changes of the selected track's rules. A click first
 * selects its rule, then edits it at once, runs a button, or builds a menu as plain data and shows
 * it. The menu answers later with an item number, which is mapped back to a choice and passed to
 * choose. Edits reach the tracks through fxEditTracks callbacks that find the track by index and
 * the rule by id, so no pointer to a rule is held while a menu is open.
 */
#include "panels/PatternPanel.h"

#include <algorithm>
#include <memory>

using namespace brenvo;
namespace pt = brenvo::pattern;

namespace
{
// The literals hold Czech letters in UTF-8, and a plain char pointer given to juce::String is
// meant for ASCII only.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Numbers items 1, 2, 3 … in the order the data lists them, submenus included.
void addItems (juce::PopupMenu& popup, const pt::RuleMenu& menu, int& next)
{
    for (const auto& item : menu)
    {
        if (item.separator)
        {
            popup.addSeparator();
        }
        else if (! item.sub.empty())
        {
            juce::PopupMenu sub;
            // The counter is shared by reference, so numbering runs on through nested levels: an
            // item, a submenu with two items and another item get 1, 2, 3 and 4.
            addItems (sub, item.sub, next);
            popup.addSubMenu (item.text, sub, true, nullptr, item.ticked);
        }
        else
        {
            // Disabled items use up a number too, while separators and submenu headings do not.
            // The list that turns a number back into a choice has to count the same way.
            popup.addItem (next++, item.text, item.enabled, item.ticked);
        }
    }
}

void popUp (juce::Component& owner, const pt::RuleMenu& menu, juce::Rectangle<int> area, std::function<void (int)> chosen)
{
    juce::PopupMenu popup;
    // Counting starts at 1 because JUCE reports 0 when the menu is dismissed.
    int next = 1;
    addItems (popup, menu, next);
    // The call returns at once and the callback runs after the user has answered, so it must own
    // everything it needs. The target area has to be in screen coordinates.
    popup.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (owner.localAreaToGlobal (area)),
                         [chosen = std::move (chosen)] (int result) { chosen (result); });
}
} // namespace

void PatternPanel::click (const Hit& hit)
{
    // The more button leaves the selection alone, and so does an area whose rule id is 0.
    if (hit.ruleId != 0 && hit.kind != pt::moreButton)
        selectedRuleId = hit.ruleId;

    switch (hit.kind)
    {
        case pt::switchWord: editRule (hit.ruleId, [] (BarRule& r) { r.on = ! r.on; }); break;
        case pt::everyWord:
        case pt::whenWord:
        case pt::targetWord:
        case pt::valueWord:
        case pt::rampWord:
        case pt::moreButton: showWordMenu (hit); break;
        case pt::addButton: addRule(); break;
        case pt::presetButton: showPresetMenu (hit.area); break;
        case pt::saveButton: savePreset(); break;
        case pt::curveButton: makeManualCurve(); break;
        default: break;
    }
    repaint();
}

void PatternPanel::showWordMenu (const Hit& hit)
{
    if (hit.kind == pt::moreButton)
    {
        showRuleMenu (pt::moreMenu(), hit.ruleId, hit.area);
        return;
    }

    // The hit carries only an id from an earlier paint, so the rule is looked up again and nothing
    // opens if it is gone.
    const auto* track = selectedTrack();
    const auto* rule = pt::findRule (track, hit.ruleId);
    if (rule == nullptr)
        return;

    switch (hit.kind)
    {
        case pt::everyWord: showRuleMenu (pt::everyMenu (*rule), rule->id, hit.area); break;
        case pt::whenWord: showRuleMenu (pt::whenMenu (*rule), rule->id, hit.area); break;
        case pt::targetWord: showRuleMenu (pt::targetMenu (*track, *rule), rule->id, hit.area); break;
        case pt::valueWord: showRuleMenu (pt::valueMenu (track, *rule), rule->id, hit.area); break;
        case pt::rampWord: showRuleMenu (pt::rampMenu (*rule), rule->id, hit.area); break;
        default: break;
    }
}

void PatternPanel::showRuleMenu (const pt::RuleMenu& menu, int ruleId, juce::Rectangle<int> area)
{
    // The choices are copied out now, because the menu is usually a temporary that no longer
    // exists when the answer arrives. The SafePointer turns null if the panel is destroyed while
    // the menu is open.
    auto choices = std::make_shared<std::vector<pt::RuleChoice>> (pt::menuChoices (menu));
    juce::Component::SafePointer<PatternPanel> self (this);
    auto chosen = [self, choices, ruleId] (int n)
    {
        // Item numbers start at 1 and the vector at 0, so number 3 picks element 2. A dismissal
        // gives 0 and fails the range check.
        if (self != nullptr && n >= 1 && n <= (int) choices->size())
            self->choose (ruleId, (*choices)[(size_t) n - 1]);
    };
    showRuleMenuAt (menu, area, chosen);
}

void PatternPanel::showRuleMenuAt (const pt::RuleMenu& menu, juce::Rectangle<int> area, std::function<void (int)> chosen)
{
    if (presentMenu)
        presentMenu (menu, area, std::move (chosen));
    else
        popUp (*this, menu, area, std::move (chosen));
}

void PatternPanel::choose (int ruleId, const pt::RuleChoice& choice)
{
    // Duplicating and removing change the rule list itself, so they cannot go through applyChoice,
    // which is given a single rule.
    if (choice.field == pt::RuleChoice::duplicate)
        duplicateRule (ruleId);
    else if (choice.field == pt::RuleChoice::remove)
        deleteRule (ruleId);
    else
        editRule (ruleId, [choice] (BarRule& r) { pt::applyChoice (r, choice); });
}

void PatternPanel::editRule (int ruleId, std::function<void (BarRule&)> change)
{
    const int index = trackIndex;
    actions->fxEditTracks ([index, ruleId, change] (std::vector<Track>& tracks)
    {
        // The index is checked against the vector handed to the callback. An unknown track or rule
        // id changes nothing.
        if (index < 0 || index >= (int) tracks.size())
            return;
        for (auto& rule : tracks[(size_t) index].barRules)
            if (rule.id == ruleId)
                change (rule);
    });
    repaint();
}

void PatternPanel::addRule()
{
    const auto* track = selectedTrack();
    if (track == nullptr)
        return;
    // A rule refers to its effect by id, so a track without effects has nothing for a new rule to
    // point at.
    if (track->effects.empty())
    {
        actions->fxShowMessage (cz ("Chybí efekt"),
                                cz ("Pravidlo mění hodnotu efektu. Nejdřív přidej efekt na tuhle stopu v záložce Efekty."));
        return;
    }

    BarRule rule;
    // The counter is raised before it is read: a nextId of 41 gives the rule id 42. Taking the id
    // before the edit lets the same value select the rule afterwards.
    rule.id = ++actions->fxProject().nextId;
    rule.effect = track->effects.front().id;
    const int index = trackIndex;
    actions->fxEditTracks ([index, rule] (std::vector<Track>& tracks)
    {
        if (index >= 0 && index < (int) tracks.size())
            tracks[(size_t) index].barRules.push_back (rule);
    });
    selectedRuleId = rule.id;
    repaint();
}

void PatternPanel::duplicateRule (int ruleId)
{
    const int newId = ++actions->fxProject().nextId;
    const int index = trackIndex;
    actions->fxEditTracks ([index, ruleId, newId] (std::vector<Track>& tracks)
    {
        if (index < 0 || index >= (int) tracks.size())
            return;
        auto& rules = tracks[(size_t) index].barRules;
        for (auto it = rules.begin(); it != rules.end(); ++it)
        {
            if (it->id == ruleId)
            {
                auto copy = *it;
                copy.id = newId;
                // Places the copy right after its source. The insertion invalidates the iterators,
                // so the loop must not go on after it.
                rules.insert (it + 1, copy);
                return;
            }
        }
    });
    selectedRuleId = newId;
    repaint();
}

void PatternPanel::deleteRule (int ruleId)
{
    const int index = trackIndex;
    actions->fxEditTracks ([index, ruleId] (std::vector<Track>& tracks)
    {
        if (index < 0 || index >= (int) tracks.size())
            return;
        auto& rules = tracks[(size_t) index].barRules;
        // remove_if only shifts the kept rules forward and returns where they end; erase then cuts
        // off the tail.
        rules.erase (std::remove_if (rules.begin(), rules.end(), [ruleId] (const BarRule& r) { return r.id == ruleId; }),
                     rules.end());
    });
    repaint();
}
