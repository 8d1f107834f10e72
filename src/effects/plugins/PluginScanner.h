#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace brenvo
{
// Looks through the standard VST3 folders for plug-ins, one file per 15 ms timer tick on the
// message thread, so the splash screen or the scan dialog keeps painting; files whose listing is
// up to date are passed over several in a tick. Works on the
// registry's known list: forgets plug-ins whose files are gone, skips files whose listing is up
// to date, and skips a plug-in that crashed a previous scan (dead-man's pedal "pluginy.pedal").
class PluginScanner : private juce::Timer
{
public:
    using ProgressCallback = std::function<void (const juce::String& name, float progress)>;
    using FinishedCallback = std::function<void (int knownCount, int failedCount)>;

    PluginScanner() = default;
    ~PluginScanner() override;

    // Starts a new scan, saving and cancelling one in progress.
    void start (ProgressCallback onProgress, FinishedCallback onFinished);
    // Ends without reporting; saves the known list when a scan was running.
    void stop();

    bool isScanning() const noexcept { return scanning; }
    int getFailedCount() const noexcept { return failedCount; }

    // Where start() looks; the format's standard folders unless a test sets others.
    juce::FileSearchPath searchPath;

private:
    void timerCallback() override;
    void finish();

    std::unique_ptr<juce::PluginDirectoryScanner> scanner;
    juce::StringArray upToDateNames; // the files whose listing needed no scan when this one began, by name
    ProgressCallback onProgress;
    FinishedCallback onFinished;
    bool scanning = false;
    int failedCount = 0;

    JUCE_DECLARE_NON_COPYABLE (PluginScanner)
};
} // namespace brenvo
