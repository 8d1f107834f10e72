#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace brenvo::installer
{
// What an installation unpacks and which program becomes its uninstaller.
struct InstallSource
{
    const void* archiveData = nullptr;
    size_t archiveSize = 0;
    juce::File setupProgram; // copied into the folder as "Uninstall"
};

enum InstallStage
{
    stagePreparing,  // the folder
    stageWaiting,    // a running workstation
    stageUnpacking,
    stageShortcuts,  // uninstaller, menu entries, desktop shortcut
    stageFinishing,  // the uninstall record, then everything put in place
    stageCount
};

// One installation on a thread of its own ("Brenvo instalace"): the folder, waiting for a
// running workstation to quit (its instance lock), then the program, the uninstaller, the menu
// entries and the desktop shortcut staged beside their names, the uninstall record listing them
// written, and only then everything put in place. A failed or stopped job leaves the disk as it
// found it. Progress, stage and outcome are published for a timer to poll; the error text only
// once `isFinished` is seen.
class InstallJob : public juce::Thread
{
public:
    InstallJob (const juce::File& folder, bool createDesktopShortcut, const InstallSource& source);

    // Asks the thread to stop and waits for it: it stops within one step of a wait or a chunk
    // of unpacking, and is never killed midway. Owners on the message thread call `stop` with a
    // limit first.
    ~InstallJob() override;

    // Asks the thread to stop and waits at most timeoutMs; true once it has ended.
    bool stop (int timeoutMs);

    // How long the window waits for a job to stop when it closes.
    static constexpr int stopWaitMs = 2000;

    float getProgress() const { return progress.load(); }
    int getStage() const { return stage.load(); }
    bool isFinished() const { return finished.load(); }
    bool hasFailed() const { return failed.load(); }
    const juce::String& getErrorText() const { return errorText; }
    const juce::File& getFolder() const { return folder; }

    // How long a running workstation is waited for: 30 tries 500 ms apart.
    static constexpr int lockAttempts = 30;
    static constexpr int lockRetryMs = 500;

    // Tests leave the desktop's caches alone.
    bool refreshDesktopDatabases = true;

    void run() override;

private:
    void setError (const juce::String& text);
    void enterStage (int s, float p);

    std::atomic<float> progress { 0.0f };
    std::atomic<int> stage { 0 };
    std::atomic<bool> finished { false };
    std::atomic<bool> failed { false };
    juce::String errorText;

    const juce::File folder;
    const bool createDesktopShortcut;
    const InstallSource source;
};
} // namespace brenvo::installer
