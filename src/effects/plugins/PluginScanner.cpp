#include "effects/plugins/PluginScanner.h"

#include "effects/plugins/PluginRegistry.h"

namespace brenvo
{
namespace
{
constexpr int tickMs = 15;
}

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
    scanning = true;
    startTimer (tickMs);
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
    const bool more = scanner->scanNextFile (true, name);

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
