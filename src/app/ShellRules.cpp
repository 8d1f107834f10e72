/*
 * Works out what the application shell needs at start-up: how the main component is scaled and
 * laid out, how big the window opens, how long the splash stays, which project to open and which
 * leftovers to clear. The sizing and timing functions compute from their arguments alone, while
 * the project and clean-up functions touch the disk. A project comes from the command line first
 * and from the after-update file second; reading that file uses it up.
 */
#include "app/ShellRules.h"

#include "app/Layouts.h"
#include "app/ShortcutManager.h"
#include "app/UpdateLeftovers.h"
#include "arrangement/RenderEdits.h"
#include "effects/VoiceProfile.h"
#include "effects/presets/PresetFiles.h"
#include "engine/ExportFile.h"
#include "panels/RulePresets.h"
#include "platform/AtomicFile.h"
#include "platform/FileNames.h"
#include "platform/GuardedReader.h"
#include "platform/UserFolders.h"
#include "project/Autosave.h"
#include "project/ProjectPackage.h"
#include "project/TakeRecords.h"
#include "tune/TunePresetFiles.h"

#include <cmath>

namespace brenvo::shell
{
float hostScale (int width, int height)
{
    // The tighter direction decides: 1280 × 720 gives 0.837 by height and 0.8 by width, so 0.8.
    const float s = std::min ((float) height / (float) designHeight, (float) width / (float) designWidth);
    return juce::jlimit (0.5f, 1.0f, s);
}

juce::Point<int> hostLayoutSize (int width, int height)
{
    // Dividing by the scale undoes it, so the scaled content fills the window: 1280 × 720 at 0.8
    // is laid out at 1600 × 900. Once the scale is held at 0.5, the layout can fall below the
    // design size: 600 × 400 gives 1200 × 800.
    const float s = hostScale (width, height);
    return { juce::roundToInt ((float) width / s), juce::roundToInt ((float) height / s) };
}

WindowPlan initialWindowPlan (juce::Rectangle<int> userArea)
{
    WindowPlan plan;
    plan.width = std::min (userArea.getWidth() - 40, 1600);
    plan.height = std::min (userArea.getHeight() - 40, 900);
    // The minimum never exceeds the opening size: a 1024 × 600 area opens at 984 × 560 and has
    // that as its minimum too.
    plan.minWidth = std::min (plan.width, 1100);
    plan.minHeight = std::min (plan.height, 640);
    return plan;
}

int leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    juce::int64 value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = value * 10 + (p.getAndAdvance() - '0');
        // Capping inside the loop keeps a long run of digits from overflowing 64 bits. One past
        // the int maximum, negated, is exactly the int minimum, so one cap serves both signs.
        if (value > std::numeric_limits<int>::max())
            value = (juce::int64) std::numeric_limits<int>::max() + 1; // saturates below
    }
    if (negative)
        value = -value;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

int splashCloseDelayMs (const juce::String& splashMsSetting, juce::uint32 startMs, juce::uint32 nowMs)
{
    const juce::int64 total = splashMsSetting.isEmpty() ? 1800 : leadingInteger (splashMsSetting);
    // Subtracting as unsigned 32-bit survives a counter that wraps: start 4294967000 and now 200
    // give 496.
    const juce::int64 elapsed = (juce::int64) (juce::uint32) (nowMs - startMs);
    const juce::int64 delay = total - elapsed;
    // 1800 ms with 500 gone leaves 1300; with 1600 gone, the 200 left rise to 350.
    return delay < 351 ? 350 : (int) std::min<juce::int64> (delay, std::numeric_limits<int>::max());
}

juce::String scannedFileName (const juce::String& name)
{
    // Both kinds of separator count on every platform and the later one wins; a name that ends in
    // one gives an empty text.
    const int cut = std::max (name.lastIndexOfChar ('/'), name.lastIndexOfChar ('\\'));
    return cut < 0 ? name : name.substring (cut + 1);
}

namespace
{
bool isQuote (juce::juce_wchar c) { return c == '"' || c == '\''; }

// An absolute path as is, a relative one from the base; empty for an empty text.
juce::File resolvePath (const juce::String& path, const juce::File& base)
{
    if (path.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);
    return base == juce::File() ? juce::File() : base.getChildFile (path);
}
} // namespace

juce::File projectFromCommandLine (const juce::String& commandLine, const juce::File& workingFolder)
{
    auto text = commandLine;
    if (text.isNotEmpty() && isQuote (text[0]))
    {
        text = text.substring (1);
        // A closing quote is optional and need not match the opening one.
        if (text.isNotEmpty() && isQuote (text.getLastCharacter()))
            text = text.dropLastCharacters (1);
    }
    text = text.trim();

    // The whole text is taken as one path, so "a.brenvo --x" names no project.
    if (! text.endsWithIgnoreCase (".brenvo"))
        return {};
    const auto file = resolvePath (text, workingFolder);
    return file.existsAsFile() ? file : juce::File();
}

juce::File afterUpdateFile()
{
    return platform::appDataFolder().getChildFile ("po-aktualizaci.txt");
}

juce::File takeAfterUpdateProject (const juce::File& afterUpdate)
{
    if (! afterUpdate.existsAsFile())
        return {};

    const auto path = readSettingsText (afterUpdate, 65536).trim(); // a path, never more
    // Goes before the content is judged, so that an empty, relative or outdated path is dropped
    // too and not met again at the next start.
    afterUpdate.deleteFile();

    // The hand-over always writes a full path; anything else is not ours to guess at.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    const juce::File project (path);
    return project.existsAsFile() ? project : juce::File();
}

juce::File startupProject (const juce::String& commandLine, const juce::File& workingFolder,
                           const juce::File& afterUpdate)
{
    const auto named = projectFromCommandLine (commandLine, workingFolder);
    // Returning here leaves the after-update file in place, so a later start without a named
    // project can still take it.
    if (named != juce::File())
        return named;
    return takeAfterUpdateProject (afterUpdate);
}

namespace
{
// The folders of the settings folder that the program writes into itself, the settings folder
// and the preset browser's folders among them. Folders the user made there otherwise are not.
juce::Array<juce::File> ownSettingsFolders()
{
    const auto settings = platform::appDataFolder();
    juce::Array<juce::File> folders;
    for (const auto& name : presetFolderNames())
        if (! isTemporaryName (name))
            folders.addIfNotAlreadyThere (presetFolderFor (name));
    folders.addArray ({ settings, tunePresetsFolder(), layoutsFolder(), pattern::rulePresetFolder(), recovery::folder(),
                              takes::folder(), VoiceProfile::file().getParentDirectory(),
                              ShortcutManager::setsFolderIn (settings), unfinishedExportsFolder() });
    return folders;
}
} // namespace

int removeKilledRunsLeftovers()
{
    int removed = 0;
    const auto settings = platform::appDataFolder();
    for (const auto& folder : ownSettingsFolders())
        if (folder == settings || platform::liesInside (folder, settings)) // not through a link to elsewhere
            removed += removeStaleTemporariesIn (folder);
    // These places are swept without the test above, and their counts join the total.
    return removed + removeStaleTemporariesIn (frozenTracksFolder()) + removeStaleTemporariesIn (editedAudioFolder())
         + update::removeLeftoverDownloads() + removeStalePackageStaging() + removeKilledExportsTemporaries();
}
} // namespace brenvo::shell
