#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

// The window's life in one place: the jobs behind their cards, the quit and how far it got, the
// questions asked at start-up and a song handed over from outside. Events come in through its
// member functions, each of which says what the window does next; it shows nothing itself.
//
// Adding to it:
// - A job a close must wait for, stop or ask about: give its card the JobCard interface (JobOverlay
//   and the export's dialog have it), pick its JobKind and let MainComponent::followJob follow it
//   from the moment its work starts; its card then reports what the work did.
// - A question asked at start-up: a StartQuestion value in the order it is asked, a gate in
//   startQuestionDue if it waits for more than the earlier ones, startQuestionWaits once it is
//   known and, when the window asks it, startQuestionAnswered or, with no answer, startQuestionWaits.
// - A dialog shown on the window's own initiative waits for startQuestionDue or takeHandedOverSong,
//   never puts itself over a card or the quit's question.
// - A file chooser: launch it with brenvo::platform::launchChooser, which tells chooserOpened and
//   chooserClosed through MainComponent.
class WindowLifecycle
{
public:
    enum class JobKind
    {
        save,  // a close lets it finish: it is what keeps the work
        other, // a close stops it, which is quick; the quit's question then says so
        asked, // long work the user waits for (an export): a close asks on its card first
    };

    // The answer on the card of an `asked` job.
    enum class QuitAnswer
    {
        keepWorking,    // the program stays
        finishThenQuit, // the work finishes, its result is shown, then the quit goes on
        stopAndQuit,
    };

    enum class Quit
    {
        none,
        waitingForJobs,    // a close came during a job: its report continues it
        waitingForMessage, // the job's end left a message: it is read first
        waitingForChooser, // a file chooser is up: the question waits until it has gone
        asking,            // the quit's questions are up
        quitting,
    };

    // The questions asked at start-up, in the order they are asked. A handed-over song comes
    // between the recovery and the left take.
    enum class StartQuestion
    {
        recovery,
        leftTake,
    };
    static constexpr int numStartQuestions = 2;

    struct Step
    {
        enum class Do
        {
            nothing,
            waitOnCard, // the job's card says the window closes after it
            stopJob,    // the job stops for the quit, its card says so
            askOnCard,  // the job's card asks whether to stop it
            showChooser, // a file chooser is up: it comes forward, the question waits for it
            ask,        // the quit's questions, with `note`
        };
        Do what = Do::nothing;
        int job = 0; // the job whose card it concerns
        // What the quit stopped on its way; `mustAsk` when something stopped that the user was not
        // asked about, so the question comes also with nothing unsaved.
        juce::String note;
        bool mustAsk = false;
        int question = 0; // the quit question's number, for its answer
    };

    // A job's work started (`id` is its card's serial); `stoppedNote` is what the quit question
    // says when the quit stopped it; `after`: the job whose report started it (an unpacked
    // package's opening follows its unpacking), or 0. One that starts while a quit waits, or from
    // the quit's answer, hears of it at once; the quit waits for it and asks again after it.
    Step jobStarted (int id, JobKind kind, const juce::String& stoppedNote, int after = 0);
    // Its card found the work ended (or the window saw it return before the card's next look).
    void jobWorkEnded (int id);
    // Its report ran: `stopped` is what the work did (not whether a stop was asked); `messageLeft`
    // when the report put a message up that the quit waits for.
    Step jobReported (int id, bool stopped, bool messageLeft);
    // The answer on the card of an asked job.
    Step jobQuitAnswered (int id, QuitAnswer answer);

    // The window's close. `jobInSlot`: the serial of the job card in the dialog slot, or 0.
    Step close (int jobInSlot);
    // The dialog slot became free.
    Step slotFreed();

    // A file chooser is a window of its own over the window (or another program's), where nothing
    // the window shows can be seen or answered: a close while one is up waits until it has gone,
    // and work the user confirms in it meanwhile is asked about on its card, never stopped unasked.
    void chooserOpened();
    // After its callback ran (or it went without one). `dialogLeft`: the callback put up a dialog
    // about the choice (the file exists), which the quit waits for as for a job's message.
    Step chooserClosed (bool dialogLeft);
    bool isChooserOpen() const noexcept { return choosersOpen > 0; }
    // The answer to quit question `question`: true when it counts and the program ends. Only the
    // question up now counts: one that a later close replaced is no answer.
    bool quitAnswered (int question, bool quit);

    // Start-up questions: one waits from when it is known until it is answered. It is asked when
    // startQuestionDue hands it out; a question that got no answer (another dialog took its place,
    // the song its answer opens was stopped) waits again.
    void startQuestionWaits (StartQuestion question);
    void startQuestionAnswered (StartQuestion question);
    // The question to ask now, once nothing holds it back; it is then asked until answered.
    std::optional<StartQuestion> startQuestionDue (bool slotFree);
    // Waits, or is asked (or its answer's song is being read).
    bool isWaiting (StartQuestion question) const;

    void deviceOpened() noexcept { deviceOpen = true; }
    // A song from outside waits for the device, the recovery, every job and a free slot.
    void songHandedOver (const juce::File& file) { handedOver = file; }
    // The handed-over song, once nothing holds it back (it then stops waiting); none otherwise.
    juce::File takeHandedOverSong (bool slotFree);

    bool isSaving() const;
    bool hasJobs() const noexcept { return ! jobs.empty(); }
    bool hasJob (int id) const;
    Quit quitState() const noexcept { return quit; }
    bool isQuitWaitingForJob() const noexcept { return quit == Quit::waitingForJobs; }

private:
    struct Job
    {
        int id = 0;
        JobKind kind = JobKind::other;
        juce::String stoppedNote;
        bool workEnded = false, toldOfQuit = false, stopAnswered = false;
        bool confirmedAfterClose = false; // asked about on its card at every close, as an export is
    };

    enum class Asking
    {
        no,
        waits,
        asked,
    };

    // What the job in the slot hears of a waiting quit, once.
    Step tellJob (int id);
    static Step onCard (Step::Do what, int id);
    Step ask();
    // The quit goes on once jobs, their messages and choosers have gone.
    Step onward();
    void addNote (const juce::String& more, bool mustAskFor);
    void dropNote (const juce::String& made);
    void quitEnds();
    Job* find (int id);

    std::vector<Job> jobs;
    Quit quit = Quit::none;
    juce::String note; // what the quit stopped on its way
    bool mustAsk = false;
    // "Dokončit a zavřít": work that follows the answered job waits too.
    bool letFinish = false;
    int question = 0;
    int choosersOpen = 0;
    bool messageUp = false; // a job's report left a message, unread yet
    std::array<Asking, numStartQuestions> startQuestions {};
    juce::File handedOver;
    bool deviceOpen = false;
};
