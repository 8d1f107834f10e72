/*
 * Turns a track's bar rules into the Czech words, sentences and menus a panel can paint and pop
 * up, without touching any window code. A rule reads as two lines of words, and a clickable word
 * carries the kind that tells which menu belongs to it. Menus are built from the rule's present
 * fields, which decide the ticks, and a leaf item carries the choice it stands for. menuChoices
 * flattens a menu into item-number order, and applyChoice writes the picked choice into the rule.
 * Nothing is stored between calls; the pointers handed out lead into the caller's track.
 */
#include "panels/PatternWords.h"

#include "effects/EffectTypes.h"
#include "effects/ParamValues.h"

#include <cmath>

namespace brenvo::pattern
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

SentenceWord plain (const juce::String& text) { return { text, false, false, ruleRow }; }
SentenceWord word (const juce::String& text, HitKind kind, bool accent = false) { return { text, true, accent, kind }; }

// A ramp below 0 reads as the quickest and one above 1 as the slowest, so an odd number still gets
// a word, though rampMenu then ticks nothing.
juce::String rampWordText (int ramp)
{
    return ramp <= 0 ? cz ("rychle") : (ramp == 1 ? cz ("středně") : cz ("pomalu"));
}

RuleMenuItem item (const juce::String& text, bool ticked, RuleChoice choice)
{
    RuleMenuItem i;
    i.text = text;
    i.ticked = ticked;
    i.choice = choice;
    return i;
}

RuleMenuItem separator()
{
    RuleMenuItem i;
    i.separator = true;
    return i;
}

// Goes depth first and puts a submenu's items where its title stands. Titles and separators add
// nothing to out, which keeps positions in step with the item numbers.
void collect (const RuleMenu& menu, std::vector<RuleChoice>& out)
{
    for (const auto& i : menu)
    {
        if (i.separator)
            continue;
        if (! i.sub.empty())
            collect (i.sub, out);
        else
            out.push_back (i.choice);
    }
}
} // namespace

const Effect* findEffect (const Track& track, int effectId)
{
    for (const auto& fx : track.effects)
        if (fx.id == effectId)
            return &fx;
    return nullptr;
}

// A null track gives an empty list. The pointers lead into track->barRules, so fetch them again
// after that list has changed.
std::vector<const BarRule*> visibleRules (const Track* track)
{
    std::vector<const BarRule*> rules;
    if (track != nullptr)
        for (const auto& rule : track->barRules)
            if (findEffect (*track, rule.effect) != nullptr)
                rules.push_back (&rule);
    return rules;
}

int currentRuleId (const Track* track, int selectedRuleId)
{
    const auto rules = visibleRules (track);
    for (const auto* rule : rules)
        if (rule->id == selectedRuleId)
            return selectedRuleId;
    return rules.empty() ? 0 : rules.front()->id;
}

// Unlike visibleRules, this also finds a rule whose effect is no longer in the chain.
const BarRule* findRule (const Track* track, int ruleId)
{
    const BarRule* found = nullptr;
    if (track != nullptr)
        for (const auto& rule : track->barRules)
            if (rule.id == ruleId)
                found = &rule;
    return found;
}

// A target number means 2 for strength, 3 for level and 4 + p for parameter p. Whatever cannot be
// read gives the middle value 0.5.
float targetValue (const Track* track, const BarRule& rule)
{
    const auto* fx = track != nullptr ? findEffect (*track, rule.effect) : nullptr;
    if (fx == nullptr || fx->params == nullptr)
        return 0.5f;
    if (rule.target == 2)
        return fx->params->strength.load();
    if (rule.target == 3)
        return fx->params->level.load();
    // The upper bound keeps the index inside params; target 4 reads params[0].
    if (rule.target >= 4 && rule.target < 4 + numEffectParams)
        return fx->params->params[(size_t) (rule.target - 4)].load();
    return 0.5f;
}

juce::String targetText (const Track* track, const BarRule& rule)
{
    const auto* fx = track != nullptr ? findEffect (*track, rule.effect) : nullptr;
    if (fx == nullptr)
        return "?";

    juce::String what;
    // The plug-in test stands before the range test, so effectTypeInfo is not asked about a
    // plug-in. A parameter number outside the type's table ends as "?" instead of indexing past
    // it.
    if (rule.target == 2)
        what = cz ("Síla");
    else if (rule.target == 3)
        what = "Hlasitost";
    else if (fx->type == plugin || rule.target - 4 < 0 || rule.target - 4 >= effectTypeInfo (fx->type).paramCount)
        what = "?";
    else
        what = effectTypeInfo (fx->type).params[(size_t) (rule.target - 4)].name;
    return fx->name + cz (" · ") + what;
}

juce::String valueText (const Track* track, const BarRule& rule, float value)
{
    if (rule.target == 3)
    {
        // Maps 0 … 1 linearly onto -24 … +12 dB: 0.8 gives 4.8 and reads "+4.8 dB", 0.5 gives
        // "-6.0 dB". Values up to 0.004 count as silence and read as -120 dB.
        double db = value <= 0.004f ? -120.0 : value * 36.0 - 24.0;
        if (std::abs (db) < 0.05)
            db = 0.0; // never "-0.0 dB"
        return (db > 0.05 ? "+" : "") + juce::String (db, 1) + " dB";
    }

    const auto* fx = track != nullptr ? findEffect (*track, rule.effect) : nullptr;
    // Parameters of built-in effects are worded by their type. Strength, plug-in targets and a
    // missing effect fall through to a percentage, where 0.8 reads "80 %".
    if (rule.target >= 4 && fx != nullptr && fx->type != plugin)
        return paramValueText (fx->type, rule.target - 4, value);

    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

// With every = 4 and when = -1 the line ends "Každý 4. takt na poslední době"; with when = 0 it
// ends "po celý takt". The preposition has to change together with the word after it.
std::vector<SentenceWord> firstLine (const BarRule& rule)
{
    return { word (rule.on ? "Zapnuto" : "Vypnuto", switchWord, rule.on),
             plain (cz ("Každý")),
             word (rule.every > 1 ? juce::String (rule.every) + ". takt" : juce::String ("takt"), everyWord),
             plain (rule.when != 0 ? "na" : "po"),
             word (rule.when == 0 ? cz ("celý takt")
                                  : (rule.when == -1 ? cz ("poslední době") : juce::String (rule.when) + cz (". době")),
                   whenWord) };
}

std::vector<SentenceWord> secondLine (const Track* track, const BarRule& rule)
{
    return { plain ("nastav"),          word (targetText (track, rule), targetWord),
             plain ("na"),              word (valueText (track, rule, rule.value), valueWord),
             plain (cz ("náběh")),      word (rampWordText (rule.ramp), rampWord) };
}

// Copies the number as it is, without a range check. A new target sets effect and number together,
// because a parameter number has meaning only within its effect; the value stays and is then read
// in the new target's unit.
void applyChoice (BarRule& rule, const RuleChoice& choice)
{
    switch (choice.field)
    {
        case RuleChoice::setEvery: rule.every = choice.number; break;
        case RuleChoice::setWhen: rule.when = choice.number; break;
        case RuleChoice::setTarget: rule.effect = choice.effectId; rule.target = choice.number; break;
        case RuleChoice::setValue: rule.value = choice.value; break;
        case RuleChoice::setRamp: rule.ramp = choice.number; break;
        case RuleChoice::duplicate:
        case RuleChoice::remove: break; // list edits, not field changes
    }
}

// An interval outside this list, such as 5, leaves the menu without a tick.
RuleMenu everyMenu (const BarRule& rule)
{
    RuleMenu menu { item (cz ("Každý takt"), rule.every == 1, { RuleChoice::setEvery, 1 }) };
    for (int n : { 2, 3, 4, 6, 8, 12, 16 })
        menu.push_back (item (cz ("Každý ") + juce::String (n) + ". takt", rule.every == n, { RuleChoice::setEvery, n }));
    return menu;
}

RuleMenu whenMenu (const BarRule& rule)
{
    RuleMenu menu { item (cz ("Celý takt"), rule.when == 0, { RuleChoice::setWhen, 0 }),
                    item (cz ("Poslední doba taktu"), rule.when == -1, { RuleChoice::setWhen, -1 }), separator() };
    // Only beats 1 to 4 are offered. A rule read from a preset may hold a beat up to 16, and then
    // no item is ticked.
    for (int n = 1; n <= 4; ++n)
        menu.push_back (item (juce::String (n) + ". doba", rule.when == n, { RuleChoice::setWhen, n }));
    return menu;
}

RuleMenu targetMenu (const Track& track, const BarRule& rule)
{
    RuleMenu menu;
    for (const auto& fx : track.effects)
    {
        RuleMenuItem sub;
        sub.text = fx.name;
        sub.ticked = fx.id == rule.effect;
        const bool mine = fx.id == rule.effect;
        sub.sub.push_back (item (cz ("Síla"), mine && rule.target == 2, { RuleChoice::setTarget, 2, fx.id }));
        sub.sub.push_back (item ("Hlasitost", mine && rule.target == 3, { RuleChoice::setTarget, 3, fx.id }));
        // Plug-ins offer just strength and volume, as their parameters are not in the type table.
        if (fx.type != plugin)
        {
            const auto& info = effectTypeInfo (fx.type);
            // p stays the table index even when parameters before it are left out, so 4 + p names
            // the same parameter as in targetValue and targetText.
            for (int p = 0; p < info.paramCount; ++p)
                if (isParamAutomatable (fx.type, p))
                    sub.sub.push_back (item (info.params[(size_t) p].name, mine && rule.target == 4 + p,
                                             { RuleChoice::setTarget, 4 + p, fx.id }));
        }
        menu.push_back (std::move (sub));
    }
    return menu;
}

RuleMenu valueMenu (const Track* track, const BarRule& rule)
{
    RuleMenu menu;
    for (int i = 0; i <= 10; ++i)
    {
        const float v = (float) i / 10.0f;
        RuleChoice choice { RuleChoice::setValue };
        choice.value = v;
        // The tolerance absorbs float rounding of the tenths. Steps lie 0.1 apart, so at most one
        // is ticked; 0.75 ticks none.
        menu.push_back (item (valueText (track, rule, v), std::abs (rule.value - v) < 0.02f, choice));
    }
    return menu;
}

RuleMenu rampMenu (const BarRule& rule)
{
    return { item ("Rychle (skoro hned)", rule.ramp == 0, { RuleChoice::setRamp, 0 }),
             item (cz ("Středně"), rule.ramp == 1, { RuleChoice::setRamp, 1 }),
             item (cz ("Pomalu (po celý úsek)"), rule.ramp == 2, { RuleChoice::setRamp, 2 }) };
}

// The caller has to carry out both of these itself, since applyChoice leaves the rule unchanged
// for them.
RuleMenu moreMenu()
{
    return { item ("Duplikovat", false, { RuleChoice::duplicate }), item (cz ("Smazat pravidlo"), false, { RuleChoice::remove }) };
}

std::vector<RuleChoice> menuChoices (const RuleMenu& menu)
{
    std::vector<RuleChoice> out;
    collect (menu, out);
    return out;
}
} // namespace brenvo::pattern
