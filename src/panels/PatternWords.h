#pragma once

#include "project/Project.h"

#include <juce_core/juce_core.h>

#include <vector>

// What the bar-rule panel says, without a window: the rules it lists, the words of their
// sentences and the menus behind the words, as plain data the panel paints and shows.
namespace brenvo::pattern
{
enum HitKind
{
    switchWord,
    everyWord,
    whenWord,
    targetWord,
    valueWord,
    rampWord,
    moreButton,
    ruleRow,
    timelineLane,
    addButton,
    presetButton,
    saveButton,
    curveButton
};

struct SentenceWord
{
    juce::String text;
    bool clickable = false;
    bool accent = false;
    int kind = ruleRow; // plain words carry ruleRow
};

const Effect* findEffect (const Track& track, int effectId);

// The track's rules whose effect is in its chain, in stored order; the others stay hidden.
std::vector<const BarRule*> visibleRules (const Track* track);
// The selected id when a visible rule has it, else the first visible rule's, else 0.
int currentRuleId (const Track* track, int selectedRuleId);
// The last rule with the id, or null.
const BarRule* findRule (const Track* track, int ruleId);

// The target's value on the effect without the rule: the base the rule departs from.
float targetValue (const Track* track, const BarRule& rule);
juce::String targetText (const Track* track, const BarRule& rule);
juce::String valueText (const Track* track, const BarRule& rule, float value);

std::vector<SentenceWord> firstLine (const BarRule& rule);
std::vector<SentenceWord> secondLine (const Track* track, const BarRule& rule);

// One choice of a word's menu, applied to the rule by applyChoice.
struct RuleChoice
{
    enum Field { setEvery, setWhen, setTarget, setValue, setRamp, duplicate, remove };
    Field field = setEvery;
    int number = 0;   // every, when, target or ramp
    int effectId = 0; // with a target
    float value = 0.0f;
};

void applyChoice (BarRule& rule, const RuleChoice& choice);

// Items are numbered 1, 2, 3 … in the order they appear, submenus included.
struct RuleMenuItem
{
    juce::String text;
    bool ticked = false;
    bool enabled = true;
    bool separator = false;
    RuleChoice choice;
    std::vector<RuleMenuItem> sub; // a submenu titled `text` when not empty
};

using RuleMenu = std::vector<RuleMenuItem>;

RuleMenu everyMenu (const BarRule& rule);
RuleMenu whenMenu (const BarRule& rule);
RuleMenu targetMenu (const Track& track, const BarRule& rule);
RuleMenu valueMenu (const Track* track, const BarRule& rule);
RuleMenu rampMenu (const BarRule& rule);
RuleMenu moreMenu();

// The choices in item-number order (item n is element n − 1), separators and submenu titles left out.
std::vector<RuleChoice> menuChoices (const RuleMenu& menu);
} // namespace brenvo::pattern
