#pragma once

#include "app/WindowLifecycle.h"

#include <functional>

// A card that shows a job's work (JobOverlay, the export's dialog), as the window's lifecycle
// follows it from the moment the work starts: the card says when the work ended and hears the
// window's close. What the work did comes in the card's own report.
class JobCard
{
public:
    virtual ~JobCard() = default;

    // The job's id in the lifecycle: the card's serial.
    virtual int getJobId() const noexcept = 0;
    // The work has returned (its report may still be on its way).
    virtual bool isWorkDone() const noexcept = 0;
    // The window closes after the work: the card says so under its progress (`note`).
    virtual void waitForQuit (const juce::String& note) = 0;
    // The window is closing: the work stops and the card says so while it stops.
    virtual void cancelForQuit() = 0;
    // The work is what the user waits for: the card asks whether the close stops it and answers
    // through onQuitAnswered. Only cards of such work ask: WindowLifecycle::JobKind::asked, or work
    // the user confirmed in a file chooser after the close.
    virtual void askAboutQuit() {}

    // Run on the message thread when the card finds the work ended, before it reports.
    std::function<void()> onWorkEnded;
    std::function<void (WindowLifecycle::QuitAnswer)> onQuitAnswered;
};
