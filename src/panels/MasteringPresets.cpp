/*
 * Stores the user's mastering presets as a JSON array and maps them to menu ids and back. Reading
 * yields loosely typed entries, and valuesOf turns one into bounded values just before apply puts
 * them into the project; capture goes the opposite way. Saving and deleting both read the list,
 * change it in memory and write it back whole. An entry is known by its array index and its name,
 * as it has no other key.
 */
#include "panels/MasteringPresets.h"

#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/UserFolders.h"

#include <cmath>

namespace brenvo::mastering
{
namespace
{
juce::String cz (const char* text) { return juce::String::fromUTF8 (text); }

// Only real, finite numbers count; text, booleans, NaN and infinities give the fallback.
double numberOr (const juce::var& v, double fallback)
{
    // The type is tested first because juce::var would also convert text and booleans to a number.
    if (! (v.isDouble() || v.isInt() || v.isInt64()))
        return fallback;
    const double d = (double) v;
    return std::isfinite (d) ? d : fallback;
}

// Preset files are a few kilobytes; anything near this is no preset file.
constexpr juce::int64 maxPresetsFileBytes = juce::int64 (4) << 20;
} // namespace

// Index 0 gives 10 and index 89 gives 99; index 90 would reach the save item's 100, so it jumps to
// 100090.
int applyId (int index) { return index < lowApplySlots ? 10 + index : firstHighApplyId + index; }
int deleteId (int index) { return firstDeleteId + index; }

// Undoes applyId: 12 gives index 2 and 100090 gives 90. Ids in between, such as the save item and
// the delete ids, match neither range, and an index past the list also gives -1.
int applyIndex (int id, int presets)
{
    int index = -1;
    if (id >= 10 && id < 10 + lowApplySlots)
        index = id - 10;
    else if (id >= firstHighApplyId + lowApplySlots)
        index = id - firstHighApplyId;
    return index >= 0 && index < presets ? index : -1;
}

// The upper bound keeps the high apply ids from being taken for deletions. Id 203 gives index 3 if
// the list has at least four entries.
int deleteIndex (int id, int presets)
{
    const int index = id - firstDeleteId;
    return id >= firstDeleteId && id < firstHighApplyId && index < presets ? index : -1;
}

juce::File presetsFile() { return platform::appDataFolder().getChildFile ("mastering-predvolby.json"); }

Values valuesOf (const juce::var& p)
{
    Values v;
    // The cast comes after the limits and drops the fraction, so 2.7 becomes base 2.
    v.base = (int) juce::jlimit (0.0, 3.0, numberOr (p["base"], 0.0));
    v.width = (float) juce::jlimit (0.0, 2.0, numberOr (p["width"], 1.0));
    v.volume = (float) juce::jlimit (0.0, 1.0, numberOr (p["volume"], 0.8));
    if (const auto* eq = p["eq"].getArray())
    {
        v.hasEq = true;
        // A bad entry becomes 0.5 instead of being skipped; skipping it would shift every later
        // gain to the wrong place, as their position tells which EQ they belong to.
        for (const auto& e : *eq)
            v.eq.push_back ((float) juce::jlimit (0.0, 1.0, numberOr (e, 0.5)));
    }
    return v;
}

juce::Array<juce::var> readPresets (const juce::File& file, juce::String& problem)
{
    problem.clear();
    juce::String text;
    const auto read = readFileText (file, maxPresetsFileBytes, text);
    if (read == ReadProblem::missing)
        return {};

    juce::var value;
    juce::String error;
    bool usable = false;
    if (read != ReadProblem::none)
        error = readProblemText (read, file);
    else if (parseJsonChecked (text, value, error))
        usable = value.isArray();

    // Covers a failed read, invalid JSON and valid JSON that is no array.
    if (! usable)
    {
        juce::String aside;
        const bool kept = keepFileAside (file, aside);
        problem = cz ("Soubor s předvolbami masteru nejde přečíst") + (error.isNotEmpty() ? " (" + error + ")" : juce::String())
                + (kept ? cz (". Jeho kopie zůstala vedle něj s koncovkou „-poskozene“.") : ". " + aside);
        return {};
    }

    juce::Array<juce::var> presets;
    // Indices used by the menu count the entries of this filtered list, not those of the file.
    for (const auto& p : *value.getArray())
        if (p.getDynamicObject() != nullptr)
            presets.add (p);
    return presets;
}

bool writePresets (const juce::File& file, const juce::Array<juce::var>& presets, juce::String& error)
{
    return writeJsonFile (file, juce::var (presets), error, LineEnd::crlf);
}

juce::String nameOf (const juce::var& preset)
{
    // A missing or non-text name reads as empty, so all such entries count as having the same
    // name.
    const auto& name = preset["name"];
    return name.isString() ? name.toString() : juce::String();
}

juce::var capture (const juce::String& name, const Project& project)
{
    juce::Array<juce::var> eq;
    for (const float gain : project.masterEqValues())
        eq.add ((double) gain);

    // The var returned below takes shared ownership of the object, so nothing deletes it by hand.
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", name);
    object->setProperty ("base", project.masterPreset);
    object->setProperty ("width", (double) project.stereoWidth.load());
    object->setProperty ("volume", (double) project.masterVolume.load());
    object->setProperty ("eq", eq);
    return juce::var (object);
}

void replaceByName (juce::Array<juce::var>& presets, const juce::var& preset)
{
    const auto name = nameOf (preset);
    // Runs backwards because a removal shifts only the later entries, which have been checked
    // already.
    for (int i = presets.size(); --i >= 0;)
        if (nameOf (presets[i]) == name)
            presets.remove (i);
    presets.add (preset);
}

bool removeIfNamed (juce::Array<juce::var>& presets, int index, const juce::String& shownName)
{
    // Index and name must both match: if another entry has moved to this index, nothing is
    // removed.
    if (index < 0 || index >= presets.size() || nameOf (presets[index]) != shownName)
        return false;
    presets.remove (index);
    return true;
}

// Changes the project only; the caller pushes the undo step before and reports the change after.
void apply (Project& project, const Values& values)
{
    project.setMasterPreset (values.base, values.eq);
    project.stereoWidth.store (values.width);
    project.masterVolume.store (values.volume);
}
} // namespace brenvo::mastering
