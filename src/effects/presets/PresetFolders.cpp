// Where presets live: the folder names, the directories behind them and the favourites file.
#include "effects/presets/PresetFiles.h"

#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"

#include <algorithm>

namespace brenvo
{
namespace
{
constexpr const char* favouritesFileName = "oblibene.txt";
constexpr juce::int64 maxFavouritesBytes = juce::int64 (4) << 20;
} // namespace

juce::String readyFolderName() { return juce::String::fromUTF8 ("Hotové"); }
juce::String ownFolderName() { return juce::String::fromUTF8 ("Moje"); }
juce::String importedFolderName() { return juce::String::fromUTF8 ("Importované"); }

// The comparison is trimmed and ignores case, so " moje " counts too. "Importované" is not in the
// list, because it is an ordinary directory on disk.
bool isBrowserFolderName (const juce::String& name)
{
    for (const auto& own : { readyFolderName(), ownFolderName(), juce::String::fromUTF8 ("Vše"), juce::String::fromUTF8 ("Oblíbené") })
        if (name.trim().equalsIgnoreCase (own))
            return true;
    return false;
}

juce::String PresetEntry::key() const { return folder + "/" + name; }

void sortIgnoringCase (juce::StringArray& texts)
{
    std::sort (texts.begin(), texts.end(), [] (const juce::String& a, const juce::String& b) { return a.compareIgnoreCase (b) < 0; });
}

// Compares full paths, which for files of one directory amounts to ordering by file name.
void sortIgnoringCase (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
}

juce::File presetsFolder()
{
    return platform::appDataFolder().getChildFile ("presets");
}

juce::File presetFolderFor (const juce::String& folderName)
{
    const auto root = presetsFolder();
    // "Moje" is matched exactly here. importPackage therefore maps other spellings of it to
    // ownFolderName() before it calls.
    if (folderName.isEmpty() || folderName == ownFolderName())
        return root;
    const auto folder = platform::childFileNamed (root, folderName);
    return folder == juce::File() ? root : folder;
}

// The root itself passes, and any other directory must lie inside it. The test comes before
// createDirectory, so a refused directory is not created either.
juce::File uniquePresetFile (const juce::File& directory, const juce::String& presetName)
{
    const auto root = presetsFolder();
    if (directory != root && ! platform::liesInside (directory, root))
        return {};
    directory.createDirectory();
    auto file = platform::freeChildFileNamed (directory, presetName, ".bvfx", false);
    // A name that yields no file is replaced by a fixed one, so an import with an unusable preset
    // name can still go on. Callers must still check for an empty result.
    if (file == juce::File())
        file = platform::freeChildFileNamed (directory, juce::String::fromUTF8 ("Předvolba"), ".bvfx", false);
    return file;
}

juce::StringArray readFavourites()
{
    const auto text = readSettingsText (presetsFolder().getChildFile (favouritesFileName), maxFavouritesBytes);
    juce::StringArray lines;
    lines.addLines (text); // CR LF, LF and CR alike
    juce::StringArray keys;
    // Blank lines are dropped, but the kept ones are not trimmed: they have to equal
    // PresetEntry::key() character for character for toggleFavourite to find them.
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            keys.add (line);
    return keys;
}

void toggleFavourite (const juce::String& key)
{
    // Works on a fresh read and writes the whole list back. removeString takes out every copy of
    // the key, so a duplicate line does not leave it a favourite.
    auto keys = readFavourites();
    if (keys.contains (key))
        keys.removeString (key);
    else
        keys.add (key);

    juce::String error;
    writeTextFileAtomically (presetsFolder().getChildFile (favouritesFileName), keys.joinIntoString ("\r\n"), error);
}

juce::StringArray presetFolderNames()
{
    // The two fixed names come first and are listed even when there is no directory for them yet.
    // The check below keeps an existing "Importované" from appearing twice.
    juce::StringArray names { ownFolderName(), importedFolderName() };
    auto directories = presetsFolder().findChildFiles (juce::File::findDirectories, false);
    sortIgnoringCase (directories);
    for (const auto& directory : directories)
        if (! names.contains (directory.getFileName()))
            names.add (directory.getFileName());
    return names;
}

bool createPresetFolder (const juce::String& name)
{
    const auto folder = platform::childFileNamed (presetsFolder(), name.trim());
    // The test uses the name the directory would really have on disk, since making the typed name
    // legal may have changed it.
    if (folder == juce::File() || isBrowserFolderName (folder.getFileName()))
        return false;
    // createDirectory also succeeds for a directory that is already there, so creating an existing
    // folder returns true.
    return folder.createDirectory().wasOk() && folder.isDirectory();
}
} // namespace brenvo
