/*
 * Keeps presets and the orb quality on disk and reports failures through a bool and an error text.
 * Presets pass directly between the caller's var and a JSON file, while the quality goes through
 * cachedQuality, which is asked before the disk and set before it.
 */
#include "tune/TunePresetFiles.h"

#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace brenvo
{
namespace
{
// -1 means not read yet; real values are 0 to 2.
std::atomic<int> cachedQuality { -1 };
}

juce::File tunePresetsFolder()
{
    return platform::appDataFolder().getChildFile (juce::String::fromUTF8 ("Zelvo Tune předvolby"));
}

juce::Array<juce::File> tunePresetFiles (const juce::File& folder)
{
    auto files = platform::listUserFiles (folder, ".json");
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0;
    });
    return files;
}

bool saveTunePreset (const juce::File& folder, const juce::String& typedName, const juce::var& preset,
                     juce::String& savedName, juce::String& error)
{
    const auto target = platform::childFileNamed (folder, typedName.trim(), ".json");
    if (target == juce::File())
    {
        error = juce::String::fromUTF8 ("Z tohoto názvu nezbylo nic, co by mohlo být jménem souboru.");
        return false;
    }
    // A copied var shares its object, so the name is set on a clone; otherwise the caller's preset
    // would be renamed too.
    auto named = preset.clone();
    savedName = target.getFileNameWithoutExtension();
    if (auto* object = named.getDynamicObject())
        object->setProperty ("name", savedName);
    return writeJsonFile (target, named, error, LineEnd::crlf);
}

bool readTunePreset (const juce::File& file, juce::var& preset, juce::String& error)
{
    if (! readJsonFile (file, preset, error))
        return false;
    // Valid JSON can also be a number or an array, which has no properties to read.
    if (! preset.isObject())
    {
        error = juce::String::fromUTF8 ("Soubor není předvolba Zelvo Tune.");
        return false;
    }
    return true;
}

juce::File orbQualityFile()
{
    return platform::appDataFolder().getChildFile ("kvalita-orbu.txt");
}

int orbQualityFromText (const juce::String& text)
{
    // atol gives 0 when there are no digits, so empty text means 0; "7" becomes 2 and "-3" becomes
    // 0.
    return juce::jlimit (0L, 2L, std::atol (text.trim().toRawUTF8()));
}

int orbQuality()
{
    if (const int q = cachedQuality.load(); q >= 0)
        return q;
    juce::String text;
    if (readFileText (orbQualityFile(), 64, text) != ReadProblem::none)
        text.clear();
    const int q = orbQualityFromText (text);
    cachedQuality.store (q);
    return q;
}

bool setOrbQuality (int quality, juce::String& error)
{
    const int q = juce::jlimit (0, 2, quality);
    // Stored before writing, so the choice holds even when the write fails, until forgetOrbQuality
    // is called.
    cachedQuality.store (q);
    return writeTextFileAtomically (orbQualityFile(), juce::String (q), error);
}

void forgetOrbQuality()
{
    cachedQuality.store (-1);
}
} // namespace brenvo
