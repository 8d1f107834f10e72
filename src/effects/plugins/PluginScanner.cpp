#include "effects/plugins/PluginScanner.h"

#include "effects/plugins/PluginRegistry.h"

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
    scanner.reset();
}

void PluginScanner::start (ProgressCallback progress, FinishedCallback finished)
{
    auto& registry = PluginRegistry::instance();

    stopTimer();
    if (scanning)
        registry.saveKnownList();
    scanning = false;
    scanner.reset();

    onProgress = std::move (progress);
    onFinished = std::move (finished);
    failedCount = 0;

    auto* format = registry.formatManager.getNumFormats() > 0 ? registry.formatManager.getFormat (0) : nullptr;
    if (format == nullptr)
    {
        registry.saveKnownList();
        if (onFinished)
            onFinished (registry.knownPlugins.getNumTypes(), 0);
        return;
    }

    for (const auto& type : registry.knownPlugins.getTypes())
        if (! format->doesPluginStillExist (type))
            registry.knownPlugins.removeType (type);

    const auto path = searchPath.getNumPaths() > 0 ? searchPath : format->getDefaultLocationsToSearch();
    scanner = std::make_unique<juce::PluginDirectoryScanner> (registry.knownPlugins, *format, path, true,
                                                              scanPedalFile(), false);
    upToDateNames.clear();
    for (const auto& file : format->searchPathsForPlugins (path, true, false))
        if (registry.knownPlugins.isListingUpToDate (file, *format))
            upToDateNames.add (format->getNameOfPluginFromIdentifier (file));
    scanning = true;
    startTimer (1);
}

void PluginScanner::timerCallback()
{
    if (scanner == nullptr)
    {
        finish();
        return;
    }

    stopTimer();
    juce::String name;
    bool more = scanner->scanNextFile (true, name);

    // The scanner checks each file again and loads any that is not up to date after all.
    const auto tickStart = juce::Time::getMillisecondCounterHiRes();
    while (more && upToDateNames.contains (scanner->getNextPluginFileThatWillBeScanned())
           && juce::Time::getMillisecondCounterHiRes() - tickStart < upToDateBudgetMs)
        more = scanner->scanNextFile (true, name);

    if (more)
    {
        if (onProgress)
            onProgress (name, scanner->getProgress());
        startTimer (tickMs);
    }
    else
    {
        failedCount = scanner->getFailedFiles().size();
        finish();
    }
}

void PluginScanner::finish()
{
    stopTimer();
    scanner.reset();
    scanning = false;

    auto& registry = PluginRegistry::instance();
    registry.saveKnownList();
    if (onFinished)
        onFinished (registry.knownPlugins.getNumTypes(), failedCount);
}

void PluginScanner::stop()
{
    stopTimer();
    if (scanning)
        PluginRegistry::instance().saveKnownList();
    scanning = false;
    scanner.reset();
}
} // namespace brenvo
