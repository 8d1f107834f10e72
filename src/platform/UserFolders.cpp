/*
 * Works out the user's folders from the environment, the desktop's list of user folders and the
 * home folder. An absolute path in the matching variable comes first; documents, desktop and music
 * then look into user-dirs.dirs in the configuration folder, so XDG_CONFIG_HOME decides which list
 * is read. What is still unknown becomes a fixed name below homeFolder(). No result is kept here,
 * and of these lookups only tempFolder() makes folders.
 */
#include "platform/UserFolders.h"

#include "platform/GuardedReader.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brenvo::platform
{
namespace
{
juce::String environment (const char* name)
{
    if (const char* value = std::getenv (name))
        return juce::String (juce::CharPointer_UTF8 (value));
    return {};
}

// XDG says relative values are invalid and must be ignored.
juce::File absoluteFromEnvironment (const char* name)
{
    auto value = environment (name);
    if (value.startsWithChar ('/'))
        return juce::File (value);
    return {};
}

juce::File xdgBase (const char* variable, const char* fallbackBelowHome)
{
    // An unset, empty or relative variable comes back as an empty File, which selects the
    // fallback.
    auto dir = absoluteFromEnvironment (variable);
    return dir != juce::File() ? dir : homeFolder().getChildFile (fallbackBelowHome);
}

// One value of user-dirs.dirs: "$HOME/Dokumenty" or "/absolute/path", shell-quoted.
juce::File parseUserDirValue (juce::String value)
{
    value = value.trim();
    if (value.startsWithChar ('"'))
    {
        juce::String unquoted;
        // Inside quotes a backslash makes the next character literal, so \" does not end the
        // value. Text after the closing quote is ignored.
        for (auto p = value.getCharPointer() + 1; ! p.isEmpty(); ++p)
        {
            auto c = *p;
            if (c == '"')
                break;
            if (c == '\\' && ! (p + 1).isEmpty())
                c = *++p;
            unquoted << juce::String::charToString (c);
        }
        value = unquoted;
    }

    // Only a leading $HOME is expanded; another variable or a relative path gives an empty File.
    if (value == "$HOME" || value == "$HOME/")
        return homeFolder();
    // The six characters of "$HOME/" are cut off: "$HOME/Dokumenty" leaves "Dokumenty" to be
    // looked up below the home folder.
    if (value.startsWith ("$HOME/"))
        return homeFolder().getChildFile (value.substring (6));
    if (value.startsWithChar ('/'))
        return juce::File (value);
    return {};
}

juce::File userDir (const char* key, const char* fallbackBelowHome)
{
    // The environment overrides the file, as it does for xdg-user-dir.
    auto dir = absoluteFromEnvironment (key);
    if (dir != juce::File())
        return dir;

    auto config = roamingAppDataFolder().getChildFile ("user-dirs.dirs");
    juce::String text;
    readFileText (config, 1 << 20, text);
    const auto lines = juce::StringArray::fromLines (text);

    for (auto& line : lines)
    {
        auto trimmed = line.trim();
        if (trimmed.startsWithChar ('#') || ! trimmed.startsWith (juce::String (key) + "="))
            continue;
        // The loop goes on after a match, so the last assignment of the key wins, as it would in a
        // shell. If that one cannot be used, dir is empty again and the fallback applies.
        dir = parseUserDirValue (trimmed.fromFirstOccurrenceOf ("=", false, false));
    }

    return dir != juce::File() ? dir : homeFolder().getChildFile (fallbackBelowHome);
}

// Makes the folder when missing and accepts it only as a real directory of ours with no
// access for others (tightening the mode when it is ours but looser).
bool makePrivateFolder (const juce::File& dir)
{
    const auto path = dir.getFullPathName();
    if (! dir.getParentDirectory().createDirectory())
        return false;

    // A folder that already exists is no failure yet: the checks below decide whether it is
    // accepted.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};
    // lstat does not follow links, so a link under this name is refused even when it leads to a
    // folder of the user.
    if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    // An existing folder of mode 0755 has 055 left under this mask and is set to 0700; one that is
    // 0700 already is not touched.
    if ((info.st_mode & 077) != 0 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return false;

    return true;
}
} // namespace

juce::File homeFolder()
{
    auto home = absoluteFromEnvironment ("HOME");
    if (home != juce::File())
        return home;

    std::vector<char> buffer (16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // pw_dir points into buffer, so the File is built from it before the buffer goes away. A user
    // without an entry ends up with "/".
    if (::getpwuid_r (::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
        return juce::File (juce::CharPointer_UTF8 (found->pw_dir));

    return juce::File ("/");
}

juce::File roamingAppDataFolder() { return xdgBase ("XDG_CONFIG_HOME", ".config"); }
juce::File localAppDataFolder() { return xdgBase ("XDG_DATA_HOME", ".local/share"); }
juce::File documentsFolder() { return userDir ("XDG_DOCUMENTS_DIR", "Documents"); }
juce::File desktopFolder() { return userDir ("XDG_DESKTOP_DIR", "Desktop"); }

juce::File musicFolder()
{
    auto dir = userDir ("XDG_MUSIC_DIR", "Music");
    return dir.isDirectory() ? dir : juce::File();
}

juce::File tempFolder()
{
    auto runtime = absoluteFromEnvironment ("XDG_RUNTIME_DIR");
    // makePrivateFolder() creates missing parents, so the runtime folder must exist beforehand or
    // it would be made here.
    if (runtime.isDirectory())
    {
        auto dir = runtime.getChildFile ("brenvo");
        if (makePrivateFolder (dir))
            return dir;
    }

    auto dir = xdgBase ("XDG_CACHE_HOME", ".cache").getChildFile ("brenvo").getChildFile ("tmp");
    makePrivateFolder (dir);
    return dir;
}

juce::File appDataFolder() { return roamingAppDataFolder().getChildFile ("Brenvo"); }
juce::File appDocumentsFolder() { return documentsFolder().getChildFile ("Brenvo"); }

juce::File chooserStart (const juce::File& wanted, bool wantedIsFile)
{
    const bool named = wanted != juce::File();
    // For a file only its parent folder has to exist, so a name not saved yet is returned
    // unchanged.
    if (named && (wantedIsFile ? wanted.getParentDirectory().isDirectory() : wanted.isDirectory()))
        return wanted;

    auto folder = homeFolder();
    for (const auto& candidate : { appDocumentsFolder(), documentsFolder() })
        if (candidate.isDirectory())
        {
            folder = candidate;
            break;
        }
    // If /gone/mix.wav is wanted and /gone is missing, the answer is mix.wav in the folder found
    // above.
    return named && wantedIsFile ? folder.getChildFile (wanted.getFileName()) : folder;
}
} // namespace brenvo::platform
