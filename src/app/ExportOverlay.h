#pragma once

#include "app/ModalOverlay.h"
#include "engine/ExportJob.h"

#include <functional>
#include <memory>

class AudioEngine;

// "Exportovat hudbu": picks the format and a loudness target, asks where to save, runs the
// export job while showing its progress and then shows the outcome. While the job runs every
// close gesture only cancels it; the dialog closes once the job reports the cancel. Meanwhile the
// window beneath is shown as a still picture and only the progress is repainted.
class ExportOverlay : public ModalOverlay,
                      private juce::Timer
{
public:
    // songName is the proposed file name without extension, folder the folder the file chooser
    // starts in; onClose is the owner's close action, run posted after the current event.
    ExportOverlay (AudioEngine& engine, juce::String songName, juce::File folder, std::function<void()> onClose);
    // Cancels a running job and waits for it (at most 10 s).
    ~ExportOverlay() override;

    enum State { idle = 0, running = 1, done = 2 };

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void dismiss() override;
    // Replaced by another dialog: a running job stops (the destructor waits for it) and the
    // dialog closes without waiting for the job's report.
    void cancel() override;

    void chooseFile();
    void startExport (juce::File file);
    void finish();

    // Exposed so tests and the owner can drive and read the dialog.
    void pollJob() { timerCallback(); }
    int getState() const noexcept { return state; }
    int getFormatIndex() const noexcept { return formatIndex; }
    int getTargetIndex() const noexcept { return targetIndex; }
    int getHover() const noexcept { return hover; }
    double getLengthSeconds() const noexcept { return lengthSeconds; }
    bool hasSucceeded() const noexcept { return succeeded; }
    const juce::String& getResultTitle() const noexcept { return resultTitle; }
    const juce::String& getResultText() const noexcept { return resultText; }
    const juce::File& getFolder() const noexcept { return folder; }
    ExportJob* getJob() const noexcept { return job.get(); }

    juce::Rectangle<int> getCard() const noexcept { return card; }
    juce::Rectangle<int> getFormatRow (int i) const { return formatRows[i]; }
    juce::Rectangle<int> getTargetChip (int i) const { return targetChips[i]; }
    juce::Rectangle<int> getPrimaryButton() const noexcept { return primaryButton; }
    juce::Rectangle<int> getSecondaryButton() const noexcept { return secondaryButton; }
    juce::Rectangle<int> getProgressBar() const noexcept { return progressBar; }

    static constexpr int numTargets = 4;
    // The loudness target of a chip in LUFS; 0 for "Beze změny".
    static float targetLufsFor (int targetIndex);
    static juce::String targetText (int targetIndex);
    // "Délka hudby" as minutes and two-digit seconds, rounded to whole seconds.
    static juce::String lengthText (double seconds);
    // One decimal, a plain minus sign, no plus sign.
    static juce::String oneDecimal (float value);
    // The report of a finished export: the loudness before and the gain, what held the gain
    // back, and the loudness and peak of the file as delivered.
    static juce::String successText (const juce::File& file, const ExportFigures& figures);
    // The file the user chose, with the format's extension when it has another or none.
    static juce::File withFormatExtension (const juce::File& chosen, int formatIndex);

private:
    AudioEngine& engine;
    juce::String songName;
    juce::File folder;
    std::function<void()> onClose;

    int state = idle;
    int formatIndex = 0;
    std::unique_ptr<ExportJob> job;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::String resultTitle, resultText;
    bool succeeded = false;
    double lengthSeconds = 0.0;

    juce::Rectangle<int> card, formatRows[numExportFormats], targetChips[numTargets], primaryButton,
                         secondaryButton, progressBar;
    int targetIndex = 0;
    int hover = 0; // 1 primary, 2 secondary, 3…6 format rows, 7…10 target chips
    bool closing = false;
    int shownPermille = -1; // the progress last painted
    juce::Image stillBackground; // the window beneath, from the export's start
    bool capturing = false;
    juce::Image busyCardShadow; // kept ready for the card the export shows

    static constexpr int cardWidth = 620, idleCardHeight = 470, busyCardHeight = 270;
    static constexpr int resultLineHeight = 18, resultLines = 5;
    // Lines the result text takes at the card's width; the done card grows beyond four.
    int resultTextLines() const;

    void timerCallback() override;
    int hoverAt (juce::Point<int>) const;
    void cancelOrFinish();
    void cancelJob();
    void captureBackground();
    juce::Rectangle<int> hoverBounds (int hoverId) const;
    void setHover (int hoverId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportOverlay)
};
