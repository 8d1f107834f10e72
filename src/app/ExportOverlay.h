#pragma once

#include "app/JobCard.h"
#include "app/ModalOverlay.h"
#include "engine/ExportJob.h"

#include <functional>
#include <memory>

class AudioEngine;

// "Exportovat hudbu": picks the format and a loudness target, asks where to save, runs the
// export job while showing its progress and then shows the outcome. While the job runs every
// close gesture only cancels it; the dialog closes once the job reports the cancel. Meanwhile the
// window beneath is shown as a still picture and only the progress is repainted.
// The window's lifecycle follows the job from its start as work the user waits for: a close of
// the window asks on the card whether to let it run, finish it and then close, or stop it.
class ExportOverlay : public ModalOverlay,
                      public JobCard,
                      private juce::Timer
{
public:
    // songName is the proposed file name without extension, folder the folder the file chooser
    // starts in; onClose is the owner's close action, run posted after the current event.
    ExportOverlay (AudioEngine& engine, juce::String songName, juce::File folder, std::function<void()> onClose);
    // Asks a running job to stop and leaves its thread to end alone (LeftJobs); reports what the
    // work did once it has ended, unless the card reported.
    ~ExportOverlay() override;

    // What the export's work did, read from the job once it has ended: made its file, stopped
    // before it (a stop was heard), or failed with the job's own error text; `outcomeShown` when
    // the card shows it (it does not when the card went while the job ran).
    struct JobReport
    {
        enum class Outcome
        {
            made,
            stopped,
            failed
        };
        Outcome outcome = Outcome::stopped;
        juce::String error;
        bool outcomeShown = false;
    };
    static JobReport reportOf (const ExportJob& job, bool outcomeShown);

    // The owner follows the job: `onJobStarted` as its work starts, then `onJobReported` with what
    // the work did.
    std::function<void()> onJobStarted;
    std::function<void (const JobReport&)> onJobReported;

    int getJobId() const noexcept override { return getSerial(); }
    bool isWorkDone() const noexcept override;
    void waitForQuit (const juce::String& note) override;
    void cancelForQuit() override;
    void askAboutQuit() override;
    // The answer to the question askAboutQuit put on the card; Escape and the close glyph keep
    // the export running.
    void answerQuit (WindowLifecycle::QuitAnswer answer);
    bool isAskingAboutQuit() const noexcept { return askingQuit; }
    // The question's lines, and its buttons: "Nechat běžet", "Zastavit a zavřít", "Dokončit a zavřít".
    juce::String getQuitQuestion() const;
    juce::String getQuitDetail() const;
    static constexpr int numQuitButtons = 3;
    juce::Rectangle<int> getQuitButton (int i) const { return quitButtons[i]; }
    // The line under the running card's bar: the share done, or what the card waits for.
    juce::String getStatusText() const;

    enum State { idle = 0, running = 1, done = 2 };

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void dismiss() override;
    // Replaced by another dialog: a running job is asked to stop and the dialog closes without
    // waiting for it or its report.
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
                         secondaryButton, progressBar, quitButtons[numQuitButtons];
    int targetIndex = 0;
    int hover = 0; // 1 primary, 2 secondary, 3…6 format rows, 7…10 target chips, 11…13 quit buttons
    // The window's close: asked about on the card, waited for (`quitNote`), or stopping the job.
    bool askingQuit = false, stoppingForQuit = false;
    juce::String quitNote;
    bool jobReportDue = false;
    bool targetExisted = false; // a file the export would replace was there when it started
    bool closing = false;
    int shownPermille = -1; // the progress last painted
    juce::Image stillBackground; // the window beneath, from the export's start
    bool capturing = false;
    juce::Image busyCardShadow; // kept ready for the card the export shows

    static constexpr int cardWidth = 620, idleCardHeight = 470, busyCardHeight = 270, askingCardHeight = 320;
    static constexpr int resultLineHeight = 18, resultLines = 5;
    // Lines the result text takes at the card's width; the done card grows beyond four.
    int resultTextLines() const;

    void timerCallback() override;
    int hoverAt (juce::Point<int>) const;
    void cancelOrFinish();
    void cancelJob();
    // Posts the job's report (after the card's close when it stopped).
    void reportJob();
    void captureBackground();
    juce::Rectangle<int> hoverBounds (int hoverId) const;
    void setHover (int hoverId);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportOverlay)
};
