#pragma once

#include "app/JobCard.h"
#include "app/ModalOverlay.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// Runs one piece of long work (a freeze, a retime) on its own thread behind the dialog slot. It
// blocks the window's input at once but stays invisible for the first 0.3 s, so quick work shows
// no flash; then it dims the window and shows a card with its title, a bar and "Zrušit". The
// work hears its progress callback between steps and stops when it answers false. Once the
// thread has ended, onDone runs on the message thread with `cancelled`; the work's own result
// lives in whatever the two functions share. The owner closes the dialog from onDone. A card that
// goes before it reported (another dialog took the slot, its owner went) asks its work to stop and
// never waits for it: the thread is left to end alone (LeftJobs) and the card's report (a cancel)
// comes once it has, so that nobody waits for it for ever. Work must therefore hold what it uses
// by value or shared pointer: its owner may be gone before it ends.
class JobOverlay : public ModalOverlay,
                   public JobCard,
                   private juce::Timer
{
public:
    using Progress = std::function<bool (double done)>;
    using Work = std::function<void (const Progress& progress)>;

    JobOverlay (juce::String title, Work work, std::function<void (bool cancelled)> onDone);
    // Asks the work to stop and leaves its thread to end alone; reports a cancel, once the thread
    // has ended, unless it has reported.
    ~JobOverlay() override;

    static constexpr int revealMs = 300;
    // Tests hold every job's work from starting while they read its card: quick work may
    // otherwise be over before a loaded machine lets them look.
    static std::atomic<bool> holdWorkForTests;

    void paint (juce::Graphics&) override;
    void resized() override;
    // The card's shadow as blurred for the window's scale (after the card was placed), for a
    // holder to keep so the next card need not blur it again.
    const juce::Image& cardShadow() const noexcept { return shadow; }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    // Escape, the button and the card's close glyph all ask the work to stop; the report follows
    // once it has. While the card asks about the window's close they keep the work running.
    void dismiss() override;

    void requestCancel();

    // Runs on the message thread right after onDone, with the same `cancelled`: also when it is set
    // after the work ended and its report was posted, but before that report ran.
    void setAfterReport (std::function<void (bool cancelled)> afterReport);
    // The window is closing. A job it waits for says so under its bar (`note`); one it stops says
    // so while it stops.
    void waitForQuit (const juce::String& note) override;
    void cancelForQuit() override;
    // Work the user confirmed after the window's close: the card asks whether the close stops it.
    void askAboutQuit() override;
    void answerQuit (WindowLifecycle::QuitAnswer answer);
    bool isAskingAboutQuit() const noexcept { return askingQuit; }
    // The question's buttons: "Nechat běžet", "Zastavit a zavřít", "Dokončit a zavřít".
    static constexpr int numQuitButtons = 3;
    const std::array<juce::Rectangle<int>, numQuitButtons>& getQuitButtons() const noexcept { return quitButtons; }
    int getJobId() const noexcept override { return getSerial(); }
    // The line under the bar: the share done, or what the card waits for.
    juce::String getStatusText() const;
    // Shows the card without the first moment's wait: for work that follows another card, so that
    // the window does not show between the two.
    void showCardNow();
    bool isCardShown() const noexcept { return cardShown; }
    bool isCancelling() const noexcept { return cancelRequested; }
    bool isWorkDone() const noexcept override;
    double getProgress() const noexcept;
    const juce::String& getTitle() const noexcept { return title; }
    juce::Rectangle<int> getCancelButton() const noexcept { return button; }
    // One poll as the timer runs it, for tests.
    void poll() { timerCallback(); }

private:
    class Worker;

    void timerCallback() override;
    void reportQuestionForTrials() const;

    const juce::String title;
    std::function<void (bool)> onDone;
    // Read when the report runs, not when it is posted.
    std::shared_ptr<std::function<void (bool)>> afterReport = std::make_shared<std::function<void (bool)>>();
    juce::String quitNote;
    bool cancelledForQuit = false;
    std::shared_ptr<Worker> worker;
    const juce::uint32 startedMs;
    bool cardShown = false, cancelRequested = false, reported = false, hover = false, askingQuit = false;
    int shownPermille = -1, hoverQuit = -1;
    juce::Rectangle<int> card, bar, button;
    std::array<juce::Rectangle<int>, numQuitButtons> quitButtons;
    juce::Image shadow, askingShadow; // kept ready so the card appears without a pause

    static constexpr int cardWidth = 520, cardHeight = 210, askingCardWidth = 600, askingCardHeight = 300;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JobOverlay)
};
