#pragma once

#include "app/ModalOverlay.h"
#include "effects/plugins/PluginScanner.h"

#include <functional>

namespace brenvo
{
// The in-window dialog of a plug-in scan started from the effects menu: status, progress bar,
// the file being scanned and one button ("Zrušit", then "Hotovo"). Closing (button, Escape)
// stops the scan, keeping what was found, and reports the found count to onDone.
class PluginScanOverlay : public ModalOverlay
{
public:
    // Scans the standard VST3 folders unless other folders are given.
    explicit PluginScanOverlay (std::function<void (int foundCount)> onDone, const juce::FileSearchPath& folders = {});
    ~PluginScanOverlay() override;

    void close();
    void dismiss() override { close(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool isFinished() const noexcept { return finished; }
    int getFoundCount() const noexcept { return foundCount; }
    float getProgress() const noexcept { return progress; }
    const juce::String& getCurrentName() const noexcept { return currentName; }
    juce::Rectangle<int> getButtonBounds() const noexcept { return button; }
    bool isScanning() const noexcept { return scanner.isScanning(); }

    // The texts the dialog shows now: status line, the line under the bar, the button.
    juce::String getStatusText() const;
    juce::String getDetailText() const;
    juce::String getButtonText() const;

private:
    void setHover (bool);

    PluginScanner scanner;
    std::function<void (int)> onDone;
    juce::String currentName;
    float progress = 0.0f;
    int foundCount = 0;
    bool finished = false, closed = false, hover = false;
    juce::Rectangle<int> card, button;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanOverlay)
};
} // namespace brenvo
