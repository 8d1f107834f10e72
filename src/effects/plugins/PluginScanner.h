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
// to date, and skips a plug-in that crashed a previous scan: the file being loaded is named in the
// dead-man's pedal "pluginy.pedal" until it loaded, so a pedal that survives names the crash, and
// its files are blocked. The pedal is read and written by the program's guarded reader and
// writer, never by the framework's scanner: only a regular file within readPedal's limits counts.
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
    int getFailedCount() const noexcept { return failedFiles.size(); }

    // Where start() looks; the format's standard folders unless a test sets others.
    juce::FileSearchPath searchPath;

    // The files the pedal names: a line each, empty lines and ones longer than any path left out.
    // A pedal that is no regular file, or larger than maxPedalBytes, names none and is kept aside
    // and told as any damaged settings file is.
    static juce::StringArray readPedal();
    static constexpr juce::int64 maxPedalBytes = juce::int64 (1) << 20;

private:
    void timerCallback() override;
    void scanFile (const juce::String& file);
    void writePedal();
    void finish();

    juce::AudioPluginFormat* format = nullptr;
    juce::StringArray files; // to look at, in order
    int next = 0;
    juce::StringArray pedal;
    juce::StringArray failedFiles;
    ProgressCallback onProgress;
    FinishedCallback onFinished;
    bool scanning = false;

    JUCE_DECLARE_NON_COPYABLE (PluginScanner)
};
} // namespace brenvo
