/*
 * Saves a track's bar rules as a JSON array and rebuilds them on another track. Effect ids differ
 * between tracks, so a rule is stored with its effect's type and its place among effects of that
 * type, and reading searches the chain for the same place. Numbers from a file pass through
 * readNumber, which supplies defaults and limits. Rules that cannot be tied to an effect are left
 * out on saving and counted on loading.
 */
#include "panels/RulePresets.h"

#include "effects/EffectTypes.h"
#include "effects/presets/PresetFiles.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/RegularFile.h"
#include "platform/JsonValues.h"
#include "platform/UserFolders.h"

#include <cmath>
#include <limits>

namespace brenvo::pattern
{
namespace
{
// A number of the file, or the fallback when it is missing, not a number or not finite; clamped
// while still a double, so no cast sees a value out of range.
double readNumber (const juce::var& object, const char* key, double fallback, double low, double high)
{
    // NaN stands in for a missing or non-numeric entry, so the single isfinite test below covers
    // these cases too.
    const double d = json::toNumber (object.getProperty (key, {}), std::numeric_limits<double>::quiet_NaN());
    return juce::jlimit (low, high, std::isfinite (d) ? d : fallback);
}

// The fraction is dropped towards zero after clamping: 2.9 gives 2.
int readInt (const juce::var& object, const char* key, int fallback, int low, int high)
{
    return (int) std::trunc (readNumber (object, key, fallback, low, high));
}
} // namespace

juce::File rulePresetFolder() { return platform::appDataFolder().getChildFile ("vzory"); }

juce::var rulePresetValue (const Track& track)
{
    juce::Array<juce::var> out;
    for (const auto& rule : track.barRules)
    {
        int index = -1, nth = 0;
        for (int i = 0; i < (int) track.effects.size() && index < 0; ++i)
        {
            if (track.effects[(size_t) i].id == rule.effect)
                index = i;
        }
        if (index < 0 || track.effects[(size_t) index].type == plugin)
            continue;
        const int type = track.effects[(size_t) index].type;
        // Counts effects of the same type ahead of this one. In a chain A, B, A the last effect
        // gets nth 1.
        for (int i = 0; i < index; ++i)
            if (track.effects[(size_t) i].type == type)
                ++nth;

        // The juce::var made below takes over this reference-counted object, so it needs no
        // delete.
        auto* o = new juce::DynamicObject();
        o->setProperty ("effect", effectTypeInfo (type).id);
        o->setProperty ("nth", nth);
        o->setProperty ("on", rule.on);
        o->setProperty ("every", rule.every);
        o->setProperty ("when", rule.when);
        o->setProperty ("target", rule.target);
        o->setProperty ("value", (double) rule.value);
        o->setProperty ("ramp", rule.ramp);
        out.add (juce::var (o));
    }
    return out;
}

PresetWrite writeRulePreset (const juce::File& folder, const juce::String& name, const Track& track,
                             juce::String& error)
{
    // Built before the name is looked at, so a track with nothing to store is reported as such
    // even under a bad name, and no file is touched.
    const auto value = rulePresetValue (track);
    if (value.size() == 0)
        return PresetWrite::nothingToSave;

    const auto file = platform::childFileNamed (folder, name.trim(), ".json");
    if (file == juce::File())
        return PresetWrite::badName;

    return writeJsonFile (file, value, error) ? PresetWrite::written : PresetWrite::failed;
}

juce::Array<juce::File> listRulePresets (const juce::File& folder)
{
    auto files = platform::listUserFiles (folder, ".json");
    sortIgnoringCase (files);
    return files;
}

bool rulesFromPreset (const juce::File& file, const Track& track, int& nextId, std::vector<BarRule>& rules,
                      int& skipped)
{
    juce::var value;
    juce::String error;
    // On this path rules and skipped keep their old contents; rulesFromPresetValue clears both
    // before it checks the value.
    if (! readJsonFile (file, value, error, maxRulePresetBytes))
        return false;
    return rulesFromPresetValue (value, track, nextId, rules, skipped);
}

bool rulesFromPresetValue (const juce::var& value, const Track& track, int& nextId, std::vector<BarRule>& rules,
                           int& skipped)
{
    rules.clear();
    skipped = 0;
    const auto* elements = value.getArray();
    if (elements == nullptr)
        return false;

    for (const auto& element : *elements)
    {
        int type = 0;
        if (! effectTypeFromId (json::toText (element.getProperty ("effect", {})), type))
        {
            ++skipped;
            continue;
        }

        const int nth = readInt (element, "nth", 0, 0, 1 << 20);
        int seen = 0, effectId = 0;
        for (const auto& fx : track.effects)
        {
            if (fx.type != type)
                continue;
            // Compared before it is raised, so nth 0 takes the first effect of the type and nth 1
            // the second.
            if (seen++ == nth)
            {
                effectId = fx.id;
                break;
            }
        }
        // Zero marks that no effect was found, so an effect's id must not be 0.
        if (effectId == 0)
        {
            ++skipped;
            continue;
        }

        BarRule rule;
        // nextId holds the last id given out: from 7 the new rule gets 8. Skipped elements use up
        // no id.
        rule.id = ++nextId;
        rule.on = json::toBool (element.getProperty ("on", {}), true);
        rule.every = readInt (element, "every", 4, 1, 64);
        rule.when = readInt (element, "when", -1, -1, 16);
        rule.effect = effectId;
        // This keeps the number within the general range but does not ask whether the effect has
        // such a parameter; targetText shows "?" when it has not.
        rule.target = readInt (element, "target", 2, 2, 27);
        rule.value = (float) readNumber (element, "value", 0.8, 0.0, 1.0);
        rule.ramp = readInt (element, "ramp", 0, 0, 2);
        rules.push_back (rule);
    }
    return true;
}
} // namespace brenvo::pattern
