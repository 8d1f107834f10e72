// Saving presets, and carrying them between computers as packages.
#include "effects/presets/PresetFiles.h"

#include "effects/EffectJson.h"
#include "effects/EffectTypes.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/JsonText.h"

#include <algorithm>
#include <memory>

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// The pitch correction's track group ("Skupina"): a group joins effects of one song only.
constexpr int tuneGroupParam = 20;

// The DynamicObject is reference counted, and the returned var takes it over, so nobody has to
// delete it.
juce::var objectWith (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        object->setProperty (name, value);
    return juce::var (object);
}

// Import writes only below the presets folder: a file or directory a name would put elsewhere
// is refused.
bool insidePresets (const juce::File& file)
{
    // The empty File that uniquePresetFile returns on failure is refused here too, so callers need
    // no check of their own for it.
    return file != juce::File() && platform::liesInside (file, presetsFolder());
}

juce::String tooManyEffectsText (int count)
{
    return cz ("Předvolba má ") + juce::String (count) + cz (" efektů, řetězec jich pojme nejvýš ")
         + juce::String (maxChainEffects) + ".";
}

// The shift by 20 turns bytes into whole megabytes: maxPresetFileBytes, 16 << 20, reads as 16 MB.
juce::String tooLargeText (juce::int64 maxBytes, const char* what)
{
    return cz (what) + cz (" je příliš velký: smí mít nejvýš ") + juce::String (maxBytes >> 20) + " MB.";
}

// The folder the browser lists a written preset under.
void noteFolderOf (const juce::File& written, juce::StringArray* folders)
{
    if (folders == nullptr)
        return;
    // The folder is taken from the path really written, not from the name asked for, so it matches
    // what presetFolderNames finds on disk. A file directly in the root belongs to "Moje".
    const auto directory = written.getParentDirectory();
    folders->addIfNotAlreadyThere (directory == presetsFolder() ? ownFolderName() : directory.getFileName());
}

// Checks the file completely before anything is written, then stores its bytes unchanged under a
// free name. Only an oversized file gets a message of its own; an unreadable file, broken JSON and
// a foreign format share one text.
int importEffectPreset (const juce::File& file, juce::String& error, juce::StringArray* folders)
{
    const auto notPreset = cz ("Soubor není předvolba efektů Brenvo.");
    juce::MemoryBlock data;
    juce::var value;
    juce::String parseError;
    const auto problem = readFileBytes (file, maxPresetFileBytes, data);
    if (problem == ReadProblem::tooLarge)
    {
        error = tooLargeText (maxPresetFileBytes, "Soubor předvolby");
        return 0;
    }
    int invalidBytes = 0;
    if (problem != ReadProblem::none || ! parseJsonChecked (decodeFileText (data, invalidBytes), value, parseError)
        || value.getProperty ("format", {}).toString() != "brenvo-effects")
    {
        error = notPreset;
        return 0;
    }
    const auto effects = value.getProperty ("effects", {});
    if (effects.isArray() && ! presetEffectsFit (effects))
    {
        error = tooManyEffectsText (effects.size());
        return 0;
    }

    // The preset is named after the imported file, not after its "name" key. As uniquePresetFile
    // looks for a free name, importing the same file twice leaves two presets instead of replacing
    // the first.
    const auto target = uniquePresetFile (presetFolderFor (importedFolderName()), file.getFileNameWithoutExtension());
    if (! insidePresets (target))
    {
        error = notPreset;
        return 0;
    }
    // The bytes already read and checked, not the file again: it may have changed since.
    juce::String writeError;
    if (! writeDataFileAtomically (target, data.getData(), data.getSize(), writeError))
    {
        error = writeError;
        return 0;
    }
    noteFolderOf (target, folders);
    return 1;
}

// Unlike a single preset, a package is taken element by element: one that cannot be used is
// skipped and the rest still go in. Only a package that cannot be read, parsed or recognised is
// refused as a whole.
int importPackage (const juce::File& file, juce::String& error, const PresetProgress& progress,
                   juce::StringArray* folders)
{
    juce::String text, parseError;
    juce::var value;
    const auto problem = readFileText (file, maxPresetPackageBytes, text);
    if (problem == ReadProblem::tooLarge)
    {
        error = tooLargeText (maxPresetPackageBytes, "Balík předvoleb");
        return 0;
    }
    if (problem != ReadProblem::none || ! parseJsonChecked (text, value, parseError, presetPackageReadLimits)
        || value.getProperty ("format", {}).toString() != "brenvo-presets")
    {
        error = cz ("Tenhle soubor Brenvo nepozná. Umí balíky .bvpresets, předvolby .bvfx a předvolby pluginů .vstpreset.");
        return 0;
    }
    // The text may be up to 128 MB and is no longer needed once parsed, so it is released before
    // the presets are written.
    text = {};

    int count = 0, tooMany = 0, largest = 0;
    if (const auto* presets = value.getProperty ("presets", {}).getArray())
        for (int i = 0; i < presets->size(); ++i)
        {
            // The share is reported before each preset: a package of four gives 0, 0.25, 0.5 and
            // 0.75. Stopping leaves the loop, and the presets written so far still count in the
            // result.
            if (progress && ! progress ((double) i / (double) presets->size()))
                break;
            const auto& element = presets->getReference (i);
            const auto* object = element.getDynamicObject();
            // hasProperty tells a missing key from an empty text. A missing name becomes
            // "Předvolba" at once, while an empty one is left to uniquePresetFile, which has its
            // own fallback.
            const auto name = object != nullptr && object->hasProperty ("name") ? element["name"].toString() : cz ("Předvolba");
            auto folder = object != nullptr && object->hasProperty ("folder") ? element["folder"].toString() : importedFolderName();
            // ".", ".." and the like name no folder; the browser's own rows are no folders on disk,
            // except "Moje", which is the presets folder itself.
            if (platform::legalFileName (folder).isEmpty())
                folder = importedFolderName();
            else if (isBrowserFolderName (folder))
                folder = folder.trim().equalsIgnoreCase (ownFolderName()) ? ownFolderName() : importedFolderName();

            const auto effects = element.getProperty ("effects", {});
            if (effects.isArray() && ! presetEffectsFit (effects))
            {
                // Oversized presets are counted, and the largest size is kept for the message
                // after the loop, so one of them does not end the import.
                ++tooMany;
                largest = std::max (largest, effects.size());
                continue;
            }
            const auto target = uniquePresetFile (presetFolderFor (folder), name);
            if (! insidePresets (target) || ! effects.isArray())
                continue;
            juce::String writeError;
            // The stored name is the one the file really got. If "Hlas" is taken and the free name
            // is "Hlas2", the JSON says "Hlas2" as well.
            if (writeJsonFile (target, effectsPresetToVar (target.getFileNameWithoutExtension(), effects), writeError))
            {
                ++count;
                noteFolderOf (target, folders);
            }
        }

    // The error text can be set although presets were imported: with three written and two
    // refused, the result is 3, and the text gives the larger refused size and says that two were
    // left out. When presets went in and none was too large, error stays as the caller passed it.
    if (tooMany > 0)
        error = tooManyEffectsText (largest) + (count > 0 ? cz (" Vynecháno předvoleb: ") + juce::String (tooMany) + "." : juce::String());
    else if (count == 0)
        error = cz ("Balík neobsahuje žádné předvolby.");
    return count;
}
} // namespace

std::vector<Effect> presetCopyOf (const std::vector<Effect>& chain)
{
    // Copying the slots copies their shared pointers, not the parameter blocks behind them, so a
    // store through the copy would change the chain that is being saved.
    auto copy = chain;
    for (auto& slot : copy)
    {
        slot.link = 0;
        if (slot.type == tune && slot.params != nullptr)
        {
            // The values are carried over one by one into a new block. The group is cleared in
            // that block before the slot takes it, so the original correction keeps its group.
            // tuneGroupParam is an index into params and must stay below numEffectParams.
            auto own = std::make_shared<EffectParams>();
            own->on.store (slot.params->on.load());
            own->strength.store (slot.params->strength.load());
            own->level.store (slot.params->level.load());
            for (int i = 0; i < numEffectParams; ++i)
                own->params[(size_t) i].store (slot.params->params[(size_t) i].load());
            own->params[tuneGroupParam].store (0.0f);
            slot.params = std::move (own);
        }
    }
    return copy;
}

// "brenvo-effects" is the marker that readEffectPreset and importEffectPreset test for. The three
// must agree, or saved presets are neither listed nor imported.
juce::var effectsPresetToVar (const juce::String& name, const juce::var& effects)
{
    return objectWith ({ { "format", "brenvo-effects" }, { "name", name }, { "effects", effects } });
}

bool savePresetFile (const juce::String& name, const juce::String& folderName, const std::vector<Effect>& chain,
                     juce::String& error)
{
    if (chain.empty())
    {
        error = cz ("Není co uložit.");
        return false;
    }

    const auto directory = presetFolderFor (folderName);
    // Takes the plain child name, not uniquePresetFile, so saving under the same name reaches the
    // same file and replaces it.
    const auto file = platform::childFileNamed (directory, name, ".bvfx");
    if (file == juce::File())
    {
        error = cz ("Název „") + name + cz ("“ se nedá použít jako název souboru. Zvol jiný.");
        return false;
    }

    juce::String writeError;
    // The name as typed goes into the JSON, even where the file name had to be changed to be
    // legal. On failure the user is shown the path instead of the writer's own text.
    if (! writeJsonFile (file, effectsPresetToVar (name, effectChainToVar (presetCopyOf (chain))), writeError))
    {
        error = cz ("Nepodařilo se zapsat soubor ") + file.getFullPathName();
        return false;
    }
    return true;
}

// Everything is gathered and checked in memory, and the target is touched only by the last step.
// That is why each earlier exit leaves nothing written.
bool writePresetPackage (const std::vector<PresetEntry>& entries, const juce::File& target, juce::String& error,
                         const PresetProgress& progress)
{
    error.clear();
    // Returns true when the export has to end and has then already set the error, so callers just
    // return false. Without a progress function it never stops.
    const auto stopped = [&progress, &error] (double done)
    {
        if (! progress || progress (done))
            return false;
        error = cz ("Export zrušen, nic se nezapsalo.");
        return true;
    };

    // Reading the presets is half the work, the text and its check the other half.
    juce::Array<juce::var> presets;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // Four entries report 0, 0.125, 0.25 and 0.375, followed by the fixed 0.5, 0.8 and 0.9
        // below. Built-in entries count towards the share although they are skipped.
        if (stopped (0.5 * (double) i / (double) entries.size()))
            return false;
        if (entry.builtinIndex >= 0)
            continue;
        juce::var value;
        juce::String readError;
        readJsonFile (entry.file, value, readError, maxPresetFileBytes);
        presets.add (objectWith ({ { "name", entry.name }, { "folder", entry.folder },
                                   { "effects", value.getProperty ("effects", {}) } }));
    }
    // Reached with no entries or with built-in ones alone, since those have no file to pack.
    if (presets.isEmpty())
    {
        error = cz ("Balík se nepodařilo zapsat.");
        return false;
    }

    // Checked as the import will check it: a package it would refuse is not written at all.
    if (stopped (0.5))
        return false;
    const auto text = toJsonText (objectWith ({ { "format", "brenvo-presets" }, { "presets", presets } }));
    // Drops the last references to the parsed presets, so that they and the finished text are not
    // both held during the check and the write.
    presets.clear();
    if (stopped (0.8))
        return false;
    juce::String limitError;
    // Measured in UTF-8 bytes, not characters, because the import's limit applies to the size of
    // the file; Czech letters with accents take two bytes each. A text of exactly the limit still
    // passes.
    if ((juce::int64) text.getNumBytesAsUTF8() > maxPresetPackageBytes
        || ! jsonWithinLimits (text, presetPackageReadLimits, limitError))
    {
        error = cz ("Balík by byl příliš velký, import by ho nepřijal (nejvýš ") + juce::String (maxPresetPackageBytes >> 20)
              + cz (" MB). Nic se nezapsalo. Vyhledáním nebo složkou vyber méně předvoleb a exportuj je po částech.");
        return false;
    }
    if (stopped (0.9))
        return false;
    // Progress is not asked again from here on, so a write that has begun cannot be cancelled.
    if (! writeTextFileAtomically (target, text, error))
    {
        error = cz ("Balík se nepodařilo zapsat. ") + error;
        return false;
    }
    return true;
}

// Also false for something that is not an array. Callers that want to tell a missing list from one
// that is too long test isArray() first.
bool presetEffectsFit (const juce::var& effects)
{
    return effects.isArray() && effects.size() <= maxChainEffects;
}

int readPresetFile (const juce::File& file, juce::String& error, const PresetProgress& progress,
                    juce::StringArray* folders)
{
    // The extension alone decides, in any case. Every other file is treated as a package and
    // refused there if its format marker does not match. A single preset never calls progress.
    if (file.getFileExtension().equalsIgnoreCase (".bvfx"))
        return importEffectPreset (file, error, folders);
    return importPackage (file, error, progress, folders);
}
} // namespace brenvo
