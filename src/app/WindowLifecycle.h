#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <vector>

// The window's life in one place: the jobs behind their cards, the quit and how far it got, the
// questions asked at start-up and a song handed over from outside. Events come in through its
// member functions, each of which says what the window does next; it shows nothing itself.
class WindowLifecycle
{
public:
    enum class JobKind
    {
        save,  // a quit lets it finish: it is what keeps the work
        other, // a quit stops it
    };

    enum class Quit
    {
        none,
        waitingForJobs,    // a close came during a job: its report continues it
        waitingForMessage, // the job's end left a message: it is read first
        asking,            // the quit's questions are up
        quitting,
    };

    // What the questions asked at start-up are about, in the order they are asked.
    enum class StartQuestion
    {
        recovery,
    };

    struct Step
    {
        enum class Do
        {
            nothing,
            waitOnCard, // the job's card says the window closes after it
            stopJob,    // the job stops for the quit, its card says so
            ask,        // the quit's questions, with `note`
        };
        Do what = Do::nothing;
        int job = 0; // the job whose card it concerns
        juce::String note;
    };

    // A job's work started (`id` is its card's serial); `stoppedNote` is what the quit question
    // says when a quit stopped it.
    void jobStarted (int id, JobKind kind, const juce::String& stoppedNote);
    // Its card found the work ended and posted its report.
    void jobWorkEnded (int id);
    // Its report ran: `stopped` is what the work did (not whether a stop was asked); `messageLeft`
    // when the report left a message in the dialog slot.
    Step jobReported (int id, bool stopped, bool messageLeft);

    // The window's close. `jobInSlot`: the serial of the job card in the dialog slot, or 0.
    Step close (int jobInSlot);
    // The dialog slot became free.
    Step slotFreed();
    // The quit's questions answered: the program ends, or it stays.
    void quitAllowed();
    void quitDeclined();

    // Start-up questions: one waits from when it is known until it is answered.
    void startQuestionWaits (StartQuestion question);
    void startQuestionAnswered (StartQuestion question);
    bool isWaiting (StartQuestion question) const;
    bool anyStartQuestionWaits() const noexcept { return ! startQuestions.empty(); }

    void deviceOpened() noexcept { deviceOpen = true; }
    // A song from outside waits for the device, the start-up questions, every job and a free slot.
    void songHandedOver (const juce::File& file) { handedOver = file; }
    // The handed-over song, once nothing holds it back (it then stops waiting); none otherwise.
    juce::File takeHandedOverSong (bool slotFree);
    const juce::File& waitingHandedOverSong() const noexcept { return handedOver; }

    bool isSaving() const;
    bool hasJobs() const noexcept { return ! jobs.empty(); }
    bool hasJob (int id) const;
    Quit quitState() const noexcept { return quit; }
    bool isQuitWaitingForJob() const noexcept { return quit == Quit::waitingForJobs; }
    const juce::String& quitNote() const noexcept { return note; }

private:
    struct Job
    {
        int id = 0;
        JobKind kind = JobKind::other;
        juce::String stoppedNote;
        bool workEnded = false, toldOfQuit = false;
    };

    // What the job in the slot hears of a waiting quit, once.
    Step tellJob (int jobInSlot);
    Step ask();
    void addNote (const juce::String& more);
    Job* find (int id);

    std::vector<Job> jobs;
    Quit quit = Quit::none;
    juce::String note; // what the quit stopped on its way
    std::deque<StartQuestion> startQuestions;
    juce::File handedOver;
    bool deviceOpen = false;
};
