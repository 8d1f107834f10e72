#pragma once

#include "app/ModalOverlay.h"
#include "app/UpdateDownload.h"

#include <functional>
#include <memory>

// The update dialog: offers the newer version with its notes, downloads it with progress and
// cancel, and hands a verified installer to onInstall, whose error text (empty on success) it
// shows. Only a download that finished verified ever reaches onInstall; a cancelled one never does.
class UpdateOverlay : public ModalOverlay,
                      private juce::Timer
{
public:
    enum State { offer = 0, downloading = 1, installing = 2, failed = 3 };

    UpdateOverlay (brenvo::update::Info info, juce::String installedVersion,
                   std::function<juce::String (const juce::File&)> onInstall, std::function<void()> onClose);
    // Stops the timer, then stops a running download and waits for it.
    ~UpdateOverlay() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void dismiss() override { cancelDownload(); }

    void startDownload();
    // Escape, the close glyph and "Zrušit stahování": stops the download and closes the dialog.
    void cancelDownload();
    void finish();

    State getState() const noexcept { return state; }
    const juce::String& getError() const noexcept { return error; }
    UpdateDownload* getDownload() const noexcept { return download.get(); }
    juce::Rectangle<int> getCard() const noexcept { return card; }
    juce::Rectangle<int> getPrimaryButton() const noexcept { return primaryButton; }
    juce::Rectangle<int> getSecondaryButton() const noexcept { return secondaryButton; }
    juce::Rectangle<int> getCancelDownloadButton() const noexcept;
    // One poll as the timer runs it, for tests.
    void poll() { timerCallback(); }

    // Certificates the downloads trust instead of the system's, and their stall time-out; tests
    // point them at their own server.
    juce::File caFile;
    int stallTimeoutMs = brenvo::update::downloadTimeoutMs;

private:
    void timerCallback() override;

    const brenvo::update::Info info;
    const juce::String installedVersion;
    const std::function<juce::String (const juce::File&)> onInstall;
    const std::function<void()> onClose;
    State state = offer;
    std::unique_ptr<UpdateDownload> download;
    juce::String error;
    bool finished = false;
    juce::Rectangle<int> card, primaryButton, secondaryButton, progressBar;
    int hover = 0;

    void setHover (int h);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateOverlay)
};
