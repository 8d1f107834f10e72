#include "effects/plugins/PluginScanner.h"

#include "effects/plugins/PluginRegistry.h"
#include "platform/AtomicFile.h"
#include "platform/GuardedReader.h"

#include <climits>
#include <unordered_map>
#include <unordered_set>

namespace brenvo
{
namespace
{
constexpr int tickMs = 15;
// Files whose listing is up to date cost a date check each: a tick goes on past them for this
// long, so a start with a current list is not held up by one tick per plug-in.
constexpr double upToDateBudgetMs = 8.0;
} // namespace

PluginScanner::~PluginScanner()
{
    stopTimer();
}

juce::StringArray PluginScanner::readPedal()
{
    juce::StringArray named;
    std::unordered_set<juce::String> seen;
    for (const auto& line : juce::StringArray::fromLines (readSettingsText (scanPedalFile(), maxPedalBytes)))
        if (line.isNotEmpty() && line.getNumBytesAsUTF8() < (size_t) PATH_MAX && seen.insert (line).second)
            named.add (line);
    return named;
}

void PluginScanner::start (ProgressCallback progress, FinishedCallback finished)
{
    auto& registry = PluginRegistry::instance();

    stopTimer();
    if (scanning)
        registry.saveKnownList();
    scanning = false;

    onProgress = std::move (progress);
    onFinished = std::move (finished);
    failedFiles.clear();
    files.clear();
    next = 0;

    format = registry.formatManager.getNumFormats() > 0 ? registry.formatManager.getFormat (0) : nullptr;
    if (format == nullptr)
    {
        registry.saveKnownList();
        if (onFinished)
            onFinished (registry.knownPlugins.getNumTypes(), 0);
        return;
    }

    // Plug-ins whose files are gone are forgotten; a folder that is gone is looked at once for all
    // it held.
    std::unordered_map<juce::String, bool> folderThere;
    registry.knownPlugins.removeTypesIf ([this, &folderThere] (const juce::PluginDescription& type) {
        const auto folder = juce::File::isAbsolutePath (type.fileOrIdentifier)
                                ? juce::File (type.fileOrIdentifier).getParentDirectory()
                                : juce::File();
        auto [known, added] = folderThere.emplace (folder.getFullPathName(), true);
        if (added && folder != juce::File())
            known->second = folder.isDirectory();
        return ! known->second || ! format->doesPluginStillExist (type);
    });

    // What crashed a scan before stays blocked; it was the file being loaded when the run died.
    pedal = readPedal();
    for (const auto& crashed : pedal)
        registry.knownPlugins.addToBlacklist (crashed);

    auto path = searchPath.getNumPaths() > 0 ? searchPath : format->getDefaultLocationsToSearch();
    path.removeRedundantPaths();
    files = format->searchPathsForPlugins (path, true, false);
    scanning = true;
    startTimer (1);
}

void PluginScanner::timerCallback()
{
    stopTimer();
    auto& known = PluginRegistry::instance().knownPlugins;

    // Past the files whose listing is up to date for a while, then one that needs loading.
    juce::String name;
    const auto tickStart = juce::Time::getMillisecondCounterHiRes();
    while (next < files.size())
    {
        const auto file = files[next++];
        name = format->getNameOfPluginFromIdentifier (file);
        if (! known.isListingUpToDate (file, *format))
        {
            scanFile (file);
            break;
        }
        if (juce::Time::getMillisecondCounterHiRes() - tickStart >= upToDateBudgetMs)
            break;
    }

    if (next < files.size())
    {
        if (onProgress)
            onProgress (name, (float) next / (float) files.size());
        startTimer (tickMs);
    }
    else
    {
        finish();
    }
}

void PluginScanner::scanFile (const juce::String& file)
{
    auto& known = PluginRegistry::instance().knownPlugins;

    // A blocked file is not loaded, and its turn ends its naming in the pedal.
    if (known.isBlacklisted (file))
    {
        if (pedal.contains (file))
        {
            pedal.removeString (file);
            writePedal();
        }
        return;
    }

    // Named in the pedal while it loads: a crash leaves it there for the next start.
    pedal.removeString (file);
    pedal.add (file);
    writePedal();
    juce::OwnedArray<juce::PluginDescription> found;
    known.scanAndAddFile (file, true, found, *format);
    pedal.removeString (file);
    writePedal();

    if (found.isEmpty())
        failedFiles.add (file);
}

void PluginScanner::writePedal()
{
    // Within what readPedal takes: the oldest names go first, their files are blocked already.
    auto text = pedal.joinIntoString ("\n");
    while ((juce::int64) text.getNumBytesAsUTF8() > maxPedalBytes && pedal.size() > 1)
    {
        pedal.remove (0);
        text = pedal.joinIntoString ("\n");
    }
    juce::String error;
    if (! writeTextFileAtomically (scanPedalFile(), text, error))
        juce::Logger::writeToLog (scanPedalFile().getFullPathName() + ": " + error);
}

void PluginScanner::finish()
{
    stopTimer();
    scanning = false;
    files.clear();

    auto& registry = PluginRegistry::instance();
    registry.saveKnownList();
    if (onFinished)
        onFinished (registry.knownPlugins.getNumTypes(), failedFiles.size());
}

void PluginScanner::stop()
{
    stopTimer();
    if (scanning)
        PluginRegistry::instance().saveKnownList();
    scanning = false;
    files.clear();
}
} // namespace brenvo
