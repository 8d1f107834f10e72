#pragma once

#include "effects/EffectRecords.h"
#include "platform/GuardedReader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// Effect presets on disk: one ".bvfx" JSON file per preset in the user's presets folder, the
// folder's directories as preset folders, favourites in "oblibene.txt", ".bvpresets" packages
// to carry presets between computers. Nothing is cached: every call reads the disk again. Every
// file goes through the guarded reader, every name through platform::legalFileName, and nothing
// is ever written outside the presets folder, whatever a name or a package holds. Message thread,
// except an import, which a worker runs.
namespace brenvo
{
juce::String readyFolderName();    // "Hotové": the built-in presets, never files
juce::String ownFolderName();      // "Moje": the presets folder's own root
juce::String importedFolderName(); // "Importované"
// True for the names the browser shows for rows of its own ("Hotové", "Moje", "Vše",
// "Oblíbené"), in any case: no folder on disk may take one.
bool isBrowserFolderName (const juce::String& name);

// A preset file larger than this is no preset; packages may hold many. The package limits are the
// import's and the export's alike.
constexpr juce::int64 maxPresetFileBytes = juce::int64 (16) << 20;
constexpr juce::int64 maxPresetPackageBytes = juce::int64 (128) << 20;
constexpr ReadLimits presetPackageReadLimits { settingsReadLimits.names, juce::int64 (16) << 20 };

struct PresetEntry
{
    juce::String name;        // the file name without extension, or the built-in preset's name
    juce::String folder;      // "Hotové", "Moje" or a directory's name
    juce::String description; // built-in presets only
    juce::File file;          // empty for built-in presets
    int builtinIndex = -1;    // -1 for a file
    juce::StringArray effectLabels;
    bool hasPlugin = false;

    // folder + "/" + name: favourites and the browser's selection are kept by it.
    juce::String key() const;
    // Appends one label per element of a chain array and notes plug-ins.
    void readEffects (const juce::var& effects);
};

// The display name of a built-in type, a plug-in's "name" (else "Plugin"), else the type text.
juce::String effectLabel (const juce::var& effectObject);

// appData/"presets"; not created here.
juce::File presetsFolder();
// The directory of a folder name: the presets folder for "", "Moje" and names that give no file
// name ("." or ".."), otherwise its child of the legal name, joined as text.
juce::File presetFolderFor (const juce::String& folderName);
// A ".bvfx" file of the name that does not exist yet ("name", "name2", "name_2" after a digit);
// creates the directory. An empty file when the directory lies outside the presets folder.
juce::File uniquePresetFile (const juce::File& directory, const juce::String& presetName);

juce::StringArray readFavourites();
void toggleFavourite (const juce::String& key);

// "Moje", "Importované", then the presets folder's directories (case-insensitive order).
juce::StringArray presetFolderNames();
// False for names that give no folder name (empty, ".", "..") and the browser's own names.
bool createPresetFolder (const juce::String& name);

// The built-in presets ("Hotové"), the root's files ("Moje"), then each directory's files.
std::vector<PresetEntry> loadAllPresets();
// Appends the directory's "*.bvfx" files (any case) that read as effect presets.
void scanPresetFolder (std::vector<PresetEntry>& entries, const juce::File& directory, const juce::String& folderName);

// New slots for the entry (processors not yet prepared, links cleared; slots that shared a link
// in the file share one parameter block); empty when nothing could be built.
std::vector<Effect> buildPresetChain (const PresetEntry& entry, const std::function<int()>& newId);

// The copy a preset stores: links cleared, and a pitch correction gets a block of its own with
// its track group cleared, since groups belong to one song. Other slots still share the track's
// blocks; the copy is only read.
std::vector<Effect> presetCopyOf (const std::vector<Effect>& chain);

juce::var effectsPresetToVar (const juce::String& name, const juce::var& effects);

// Writes presetCopyOf (chain) as "<legal name>.bvfx" into the folder, replacing a preset of that
// name; the "name" key keeps the name as given. False with a Czech error text.
bool savePresetFile (const juce::String& name, const juce::String& folderName, const std::vector<Effect>& chain,
                     juce::String& error);

// Told the share of an import or export done (0 … 1) between presets; false stops it.
using PresetProgress = std::function<bool (double done)>;

// The file entries as one ".bvpresets" package; false with a Czech error when there is none, the
// import would refuse the package (maxPresetPackageBytes, presetPackageReadLimits), the write
// failed or progress stopped it. Nothing is written then. Any one thread: it touches only files.
bool writePresetPackage (const std::vector<PresetEntry>& entries, const juce::File& target, juce::String& error,
                         const PresetProgress& progress = nullptr);

// An effects list a preset may hold: an array of at most maxChainEffects elements.
bool presetEffectsFit (const juce::var& effects);

// Imports a ".bvfx" preset (into "Importované") or a ".bvpresets" package (into its folders),
// never replacing a file. Presets of more than maxChainEffects effects are refused. The number of
// presets imported; 0 with a Czech error text. The folders the presets went to, as the browser
// names them, are added to `folders`. Any one thread: it touches only files.
// A stopped import keeps the presets already written.
int readPresetFile (const juce::File& file, juce::String& error, const PresetProgress& progress = nullptr,
                    juce::StringArray* folders = nullptr);

void sortIgnoringCase (juce::StringArray& texts);
void sortIgnoringCase (juce::Array<juce::File>& files);
} // namespace brenvo
