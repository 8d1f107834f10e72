// The window's lifecycle driven through every order of its events. A small model of the window
// does what each step says (cards, the dialog slot, the questions, the file choosers, the files a
// job makes), and after every event the rules are checked: no question over a job, a job's unread
// message or behind a file chooser, a close never stopping a save, work that ended, work the user
// waits for or work confirmed after the close unasked, every card a quit waits behind saying so, a
// declined quit back to none, nothing opened or asked on the window's own initiative while
// something comes first, and what the quit's question says matching what this close stopped and
// what became of the files it names. Then time alone settles the world (work ends, cards tick,
// reports run, messages are read, the timer runs) and nothing may be left hanging: no close lost,
// no job unreported, no handed-over song or start-up question waiting for nothing.
//
// The same rules run against copies of the class with one rule broken each (the table in
// WindowLifecycleFaults.cmake, built beside the test): each copy must break a rule.
#include "app/WindowLifecycle.h"
#include "WindowLifecycleFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// What the real texts say of a stopped job: a package or an export names its file, which a later
// job of the same kind writes again.
const juce::String notMade = "not made";

template <class Life>
struct World
{
    using Kind = typename Life::JobKind;
    using Step = typename Life::Step;
    using Do = typename Step::Do;
    using Question = typename Life::StartQuestion;
    using Answer = typename Life::QuitAnswer;
    using Quit = typename Life::Quit;

    enum class Slot
    {
        empty,
        card,
        message,      // left by job `messageBy`, or another dialog (0)
        quitQuestion, // number `questionUp`
        recoveryQuestion,
        leftTakeQuestion,
        overwriteQuestion, // a chooser's answer left it: the chosen song exists
    };

    enum class Work
    {
        save,
        package,
        exportSong,
        unpack,  // opens the unpacked song behind a card of its own
        opening, // a song read behind a card: unpacked, handed over
        restore, // the crashed song read after "Obnovit"
    };

    struct Job
    {
        int id = 0;
        Work work = Work::save;
        bool workDone = false, made = false, posted = false, stopAsked = false, told = false, askingOnCard = false,
             stopChosen = false;
        bool quitsWhenSaved = false; // the save "Uložit a zavřít" started
        bool confirmedAfterClose = false; // the user confirmed it while a close waited
        int question = 0;
        juce::String note; // what the quit's question says when a close stopped it

        Kind kind() const
        {
            return work == Work::save ? Kind::save : work == Work::exportSong ? Kind::asked : Kind::other;
        }
        bool hasResultToShow() const { return work == Work::package || work == Work::exportSong; }
    };

    Life life;
    Slot slot = Slot::empty;
    int cardJob = 0, messageBy = 0, questionUp = 0;
    std::vector<Job> jobs;
    int nextId = 1;
    // The recovery question waits, is up or its song is being read.
    bool deviceOpen = false, recoveryPending = false, leftTakeKnown = false, leftTakeAnswered = false;
    // A file chooser, a window of its own over the window: the one "Uložit a zavřít" opens for the
    // quit's save, or one the user opened for `chooserWork`.
    bool chooserOpen = false, chooserForQuit = false, closedOverChooser = false;
    Work chooserWork = Work::save;
    int chooserQuestion = 0;
    // The question the chooser's answer left: "Přepsat" saves.
    struct Overwrite
    {
        bool forQuit = false, afterClose = false;
        int question = 0;
        bool closedOver = false; // a close came while it was up: the close's question takes its place
    } overwrite;
    bool songWaits = false, songOpened = false;

    // What the user saw and what happened.
    int quits = 0;
    bool programEnded = false; // the last close's answer let the program go
    bool closeWaiting = false; // a close came after the last answer to it
    bool closing = false;      // a close is being handled: it may ask over what is up
    std::vector<juce::String> asked;
    std::vector<int> resultsMade, resultsShown;
    // The last jobs that made the file a package or an export writes, and that stopped before
    // they did (a stop leaves an earlier file as it was).
    std::map<juce::String, int> lastMadeBy, lastStoppedBy;
    // The notes of jobs that stopped while the quit waited, since the last question and since the
    // close began, and whether one was not chosen.
    std::vector<juce::String> stopNotes, closeNotes;
    bool stopUnasked = false;
    std::string fault;

    void failed (const std::string& what)
    {
        if (fault.empty())
            fault = what;
    }

    static juce::String fileOf (Work work)
    {
        return work == Work::package ? "/tmp/balik.brenvobalik" : work == Work::exportSong ? "/tmp/piesen.wav" : juce::String();
    }
    // As the real texts say it, from what was there when the job started.
    juce::String noteOf (Work work)
    {
        const bool wasThere = work == Work::exportSong && lastMadeBy[fileOf (work)] != 0;
        switch (work)
        {
            case Work::package: return "package " + fileOf (work) + " " + notMade;
            case Work::exportSong:
                return "export " + fileOf (work) + (wasThere ? juce::String (" stopped, the earlier file as it was") : " " + notMade);
            case Work::unpack: return "unpacking stopped";
            case Work::opening: return "opening stopped";
            case Work::restore: return "restoring stopped";
            case Work::save: break;
        }
        return {};
    }

    Job* job (int id)
    {
        for (auto& j : jobs)
            if (j.id == id)
                return &j;
        return nullptr;
    }
    Job* cardInSlot() { return slot == Slot::card ? job (cardJob) : nullptr; }

    void show (Slot s, int id = 0)
    {
        // What the new dialog replaces ends as its cancel does: a card asks its work to stop (its
        // report comes all the same), a start-up question got no answer, the quit's question is
        // declined.
        const auto old = slot;
        const int oldQuestion = questionUp;
        if (auto* j = cardInSlot())
        {
            j->stopAsked = true;
            j->askingOnCard = false;
        }
        slot = s;
        cardJob = s == Slot::card ? id : 0;
        messageBy = s == Slot::message ? id : 0;
        questionUp = s == Slot::quitQuestion ? id : 0;
        if (old == Slot::recoveryQuestion)
            life.startQuestionWaits (Question::recovery);
        if (old == Slot::leftTakeQuestion)
            life.startQuestionWaits (Question::leftTake);
        if (old == Slot::quitQuestion)
            life.quitAnswered (oldQuestion, false);
        // The question the chooser's answer left goes as its "Zrušit" does.
        if (old == Slot::overwriteQuestion)
        {
            const auto o = std::exchange (overwrite, {});
            if (o.forQuit)
            {
                closeWaiting = closeWaiting && (o.afterClose || closing);
                life.quitAnswered (o.question, false);
            }
        }
    }

    void freeSlot()
    {
        slot = Slot::empty;
        cardJob = messageBy = questionUp = 0;
        follow (life.slotFreed());
    }

    void follow (const Step& step)
    {
        auto* j = job (step.job);
        auto* inSlot = cardInSlot();
        const bool shown = j != nullptr && j == inSlot;
        switch (step.what)
        {
            case Do::nothing:
                break;
            case Do::waitOnCard:
                if (shown)
                    j->told = true;
                break;
            case Do::stopJob:
                if (j == nullptr)
                    break;
                if (j->work == Work::save)
                    failed ("a close stopped a save");
                if (j->workDone && shown)
                    failed ("a job whose work had ended was stopped");
                if (j->kind() == Kind::asked && ! j->stopChosen)
                    failed ("work the user waits for was stopped unasked");
                if (j->confirmedAfterClose && ! j->stopChosen)
                    failed ("work confirmed after the close was stopped unasked");
                if (shown)
                    j->told = j->stopAsked = true;
                break;
            case Do::showChooser:
                if (! chooserOpen)
                    failed ("a close was sent to a chooser that is not up");
                break;
            case Do::askOnCard:
                if (j == nullptr || (j->kind() != Kind::asked && ! j->confirmedAfterClose))
                    failed ("a card asked about work that is not asked about");
                else if (j->workDone && shown)
                    failed ("a card asked about work that had ended");
                else if (shown)
                    j->told = j->askingOnCard = true;
                break;
            case Do::ask:
                if (life.hasJobs() || ! jobs.empty())
                    failed ("the quit's question came while a job runs");
                if (chooserOpen)
                    failed ("the quit's question came behind a file chooser");
                if (slot == Slot::message && messageBy != 0 && ! closing)
                    failed ("the quit's question replaced a job's message unread");
                if (slot == Slot::overwriteQuestion && ! closing && ! overwrite.closedOver)
                    failed ("the quit's question replaced the question the user's choice left");
                for (const auto& note : stopNotes)
                    if (! step.note.contains (note))
                        failed ("a stop note was not told");
                if (stopUnasked && ! step.mustAsk)
                    failed ("a stop nobody chose does not make the question come");
                for (const auto& line : juce::StringArray::fromLines (step.note))
                    if (line.isNotEmpty() && std::find (closeNotes.begin(), closeNotes.end(), line) == closeNotes.end())
                        failed ("the question tells of a stop that was not this close's");
                for (const auto& [file, madeBy] : lastMadeBy)
                    if (madeBy > lastStoppedBy[file] && step.note.contains (file))
                        failed ("the question tells of a stop of a file made after it");
                stopNotes.clear();
                stopUnasked = false;
                show (Slot::quitQuestion, step.question);
                asked.push_back (step.note);
                break;
        }
    }

    // --- events: each answers whether it did anything ------------------------------------------
    // Work the user starts (while a close waits, the slot is free only when another dialog took
    // the place of the card the close waits behind).
    bool startJob (Work work)
    {
        if (slot != Slot::empty || chooserOpen || (work == Work::save && life.isSaving()))
            return false;
        startCard (work, false, 0, closeWaiting);
        return true;
    }

    // `after`: the job whose report starts this one.
    void startCard (Work work, bool quitsWhenSaved = false, int question = 0, bool confirmedAfterClose = false, int after = 0)
    {
        Job j;
        j.id = nextId++;
        j.work = work;
        j.quitsWhenSaved = quitsWhenSaved;
        j.question = question;
        j.confirmedAfterClose = confirmedAfterClose;
        // The window tells the class first, then shows the card.
        j.note = noteOf (work);
        const auto step = life.jobStarted (j.id, j.kind(), j.note, after);
        jobs.push_back (j);
        show (Slot::card, j.id);
        follow (step);
    }

    // The work reaches its end: it made its result unless it heard a stop before its last step.
    bool workEnds (bool tooLateToStop)
    {
        for (auto& j : jobs)
            if (! j.workDone)
            {
                j.workDone = true;
                j.made = tooLateToStop || ! j.stopAsked;
                return true;
            }
        return false;
    }

    bool cardTicks()
    {
        for (auto& j : jobs)
            if (j.workDone && ! j.posted)
            {
                j.posted = true;
                if (&j == cardInSlot())
                {
                    j.askingOnCard = false; // the export's card shows its result instead
                    life.jobWorkEnded (j.id);
                }
                return true;
            }
        return false;
    }

    bool reportRuns()
    {
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            if (! jobs[i].posted)
                continue;
            const auto j = jobs[i];
            jobs.erase (jobs.begin() + (long) i);
            const bool inSlot = slot == Slot::card && cardJob == j.id;
            // A read song is dropped once a stop was asked, however far it got; the rest stand
            // as the work left them.
            const bool reads = j.work == Work::unpack || j.work == Work::opening || j.work == Work::restore;
            const bool stopped = reads ? j.stopAsked || ! j.made : ! j.made;
            bool message = false;
            if (inSlot)
                slot = Slot::empty;
            if (j.hasResultToShow())
                (j.made ? lastMadeBy : lastStoppedBy)[fileOf (j.work)] = j.id;
            if (j.hasResultToShow() && j.made)
            {
                resultsMade.push_back (j.id);
                resultsShown.push_back (j.id);
                show (Slot::message, j.id);
                message = true;
            }
            // The song unpacked opens behind a card of its own, confirmed with the package.
            if (j.work == Work::unpack && ! stopped)
                startCard (Work::opening, false, 0, j.confirmedAfterClose, j.id);
            if (j.work == Work::restore)
            {
                if (stopped)
                {
                    life.startQuestionWaits (Question::recovery); // no answer: asked again
                }
                else
                {
                    recoveryPending = false;
                    life.startQuestionAnswered (Question::recovery);
                }
            }
            if (j.work == Work::save && j.quitsWhenSaved)
            {
                if (j.made)
                    ended (life.quitAnswered (j.question, true));
                else
                    life.quitAnswered (j.question, false);
            }
            if (inSlot && slot == Slot::empty)
                follow (life.slotFreed());
            if (stopped && closeWaiting && j.kind() != Kind::save)
            {
                stopNotes.push_back (j.note);
                closeNotes.push_back (j.note);
                stopUnasked = stopUnasked || ! j.stopChosen;
            }
            // An earlier stop of what this job made after all is no longer news.
            if (! stopped)
                stopNotes.erase (std::remove (stopNotes.begin(), stopNotes.end(), j.note), stopNotes.end());
            follow (life.jobReported (j.id, stopped, message));
            return true;
        }
        return false;
    }

    void ended (bool quit)
    {
        quits += quit ? 1 : 0;
        programEnded = programEnded || quit;
        closeWaiting = closeWaiting && ! quit;
    }

    bool close()
    {
        if (! closeWaiting)
            closeNotes.clear(); // a close anew
        closeWaiting = closing = true;
        closedOverChooser = closedOverChooser || chooserOpen;
        overwrite.closedOver = overwrite.closedOver || slot == Slot::overwriteQuestion;
        programEnded = false; // still here (a test's quit): the close starts anew
        auto* card = cardInSlot();
        // The window looks whether the card's work has returned before its next tick.
        if (card != nullptr && card->workDone)
            life.jobWorkEnded (card->id);
        follow (life.close (card != nullptr ? card->id : 0));
        closing = false;
        return true;
    }

    bool answerQuit (int choice) // 0 "Zrušit", 1 "Zavřít", 2 "Uložit a zavřít"
    {
        if (slot != Slot::quitQuestion)
            return false;
        const int question = questionUp;
        // "Uložit a zavřít" goes on with the close: it is answered once the save ends.
        closeWaiting = choice == 2 && closeWaiting;
        freeSlot();
        if (choice == 1)
        {
            ended (life.quitAnswered (question, true));
        }
        else if (choice == 2)
        {
            // Where to save the song that never was.
            openChooserFor (Work::save, true);
            chooserQuestion = question;
        }
        else
        {
            life.quitAnswered (question, false);
            if (life.quitState() != Quit::none)
                failed ("a declined quit did not end");
        }
        return true;
    }

    void openChooserFor (Work work, bool forQuit)
    {
        chooserOpen = true;
        chooserForQuit = forQuit;
        chooserWork = work;
        // A close that already waits (for a job whose card went) counts as one over the chooser;
        // the quit's own save chooser is that close's answer.
        closedOverChooser = ! forQuit && closeWaiting;
        life.chooserOpened();
    }

    // "Uložit jako…", "Uložit balík…", "Otevřít balík…": a chooser of the user's own.
    bool openChooser (Work work)
    {
        if (slot != Slot::empty || chooserOpen || (work == Work::save && life.isSaving()))
            return false;
        openChooserFor (work, false);
        return true;
    }

    // The chooser goes: its callback runs (the work starts, or the question of a song that exists
    // comes), then the window hears that it has gone.
    bool chooserAnswered (bool confirmed, bool fileExists = false)
    {
        if (! chooserOpen || (fileExists && chooserWork != Work::save))
            return false;
        chooserOpen = false;
        const int question = chooserForQuit ? chooserQuestion : 0;
        if (confirmed && fileExists)
        {
            overwrite = { chooserForQuit, closedOverChooser, question };
            show (Slot::overwriteQuestion);
        }
        else if (confirmed)
        {
            startCard (chooserWork, chooserForQuit, question, closedOverChooser || (closeWaiting && ! chooserForQuit));
        }
        else if (chooserForQuit)
        {
            // The save the quit's answer asked for did not happen: that answer is declined, a
            // close that came meanwhile still waits.
            closeWaiting = closedOverChooser;
            life.quitAnswered (question, false);
        }
        follow (life.chooserClosed (confirmed && fileExists));
        return true;
    }

    bool answerOverwrite (bool overwrites)
    {
        if (slot != Slot::overwriteQuestion)
            return false;
        // "Přepsat" hands the slot to the save's card; "Zrušit" frees it.
        if (overwrites)
        {
            const auto o = overwrite;
            overwrite = {};
            startCard (Work::save, o.forQuit, o.question, o.afterClose);
            return true;
        }
        const auto o = std::exchange (overwrite, {});
        freeSlot();
        if (o.forQuit)
        {
            closeWaiting = o.afterClose;
            life.quitAnswered (o.question, false);
        }
        return true;
    }

    bool answerOnCard (Answer answer)
    {
        auto* j = cardInSlot();
        if (j == nullptr || ! j->askingOnCard)
            return false;
        j->askingOnCard = false;
        if (answer == Answer::keepWorking)
        {
            closeWaiting = false;
            j->told = false; // the card says nothing of a close any more
        }
        if (answer == Answer::stopAndQuit)
            j->stopChosen = true;
        if (j->workDone)
            life.jobWorkEnded (j->id);
        const int id = j->id;
        follow (life.jobQuitAnswered (id, answer));
        if (answer == Answer::keepWorking)
        {
            if (life.quitState() != Quit::none)
                failed ("\"keep working\" did not end the quit");
            if (auto* still = job (id); still != nullptr && still->stopAsked)
                failed ("work the user kept was stopped");
        }
        return true;
    }

    bool readMessage()
    {
        if (slot != Slot::message)
            return false;
        freeSlot();
        return true;
    }

    // A dialog of the window's own over a card or a start-up question (the window avoids it; the
    // class copes). Over the quit's question it would be a lost close, whatever the class did.
    bool anotherDialog()
    {
        if (slot != Slot::card && slot != Slot::recoveryQuestion && slot != Slot::leftTakeQuestion)
            return false;
        show (Slot::message, 0);
        return true;
    }

    bool handOver()
    {
        if (songWaits || songOpened)
            return false;
        songWaits = true;
        life.songHandedOver (juce::File ("/tmp/piesen.brenvo"));
        return true;
    }

    bool deviceOpens()
    {
        if (deviceOpen)
            return false;
        deviceOpen = true;
        life.deviceOpened();
        return true;
    }

    bool answerRecovery (bool restore)
    {
        if (slot != Slot::recoveryQuestion)
            return false;
        freeSlot();
        if (restore)
        {
            startCard (Work::restore);
        }
        else
        {
            recoveryPending = false;
            life.startQuestionAnswered (Question::recovery);
        }
        return true;
    }

    bool leftTakeFound()
    {
        if (leftTakeKnown)
            return false;
        leftTakeKnown = true;
        life.startQuestionWaits (Question::leftTake);
        return true;
    }

    bool answerLeftTake()
    {
        if (slot != Slot::leftTakeQuestion)
            return false;
        freeSlot();
        leftTakeAnswered = true;
        life.startQuestionAnswered (Question::leftTake);
        return true;
    }

    // The main timer: a waiting song is taken and opened behind a card; a start-up question due is
    // asked. A file chooser is a window of its own: the dialog slot is free meanwhile.
    bool timerTicks()
    {
        bool did = false;
        if (life.takeHandedOverSong (slot == Slot::empty) != juce::File())
        {
            if (! deviceOpen)
                failed ("a handed-over song was taken before the device opened");
            if (slot != Slot::empty || ! jobs.empty() || recoveryPending || closeWaiting || chooserOpen)
                failed ("a handed-over song was taken while something else came first");
            songWaits = false;
            songOpened = true;
            startCard (Work::opening);
            did = true;
        }
        if (const auto question = life.startQuestionDue (slot == Slot::empty))
        {
            if (slot != Slot::empty || ! jobs.empty() || closeWaiting || chooserOpen)
                failed ("a start-up question was asked while something else came first");
            if (*question == Question::recovery)
            {
                if (! recoveryPending)
                    failed ("the recovery was asked with none waiting");
                show (Slot::recoveryQuestion);
            }
            else
            {
                if (! deviceOpen || songWaits || recoveryPending)
                    failed ("the left take was asked before what comes first");
                show (Slot::leftTakeQuestion);
            }
            did = true;
        }
        return did;
    }

    // Rules that hold after every event.
    void checkNow()
    {
        const auto quit = life.quitState();
        if (slot == Slot::quitQuestion && quit != Quit::asking)
            failed ("the quit's question is up but the lifecycle does not know");
        if (quit == Quit::asking && slot != Slot::quitQuestion && slot != Slot::overwriteQuestion && ! chooserOpen && jobs.empty())
            failed ("the lifecycle is asking with no question up");
        if (quit == Quit::waitingForJobs)
            if (auto* j = cardInSlot(); j != nullptr && ! j->told && ! j->posted)
                failed ("a close waits behind a card that does not say so");
        if (quit == Quit::none && closeWaiting && slot != Slot::quitQuestion && quits == 0)
            if (auto* j = cardInSlot(); j == nullptr || ! j->askingOnCard)
                failed ("a close was lost");
        if (resultsMade != resultsShown)
            failed ("a result was made without a word");
    }

    // Time alone: work ends, cards tick, reports run, messages are read, the timer runs.
    void settle()
    {
        for (int i = 0; i < 200 && fault.empty(); ++i)
        {
            const bool did = workEnds (false) | cardTicks() | reportRuns() | readMessage() | timerTicks();
            checkNow();
            if (! did)
                break;
        }
    }

    // Nothing is left waiting for nothing.
    void checkSettled()
    {
        if (! fault.empty())
            return;
        if (! jobs.empty() || life.hasJobs())
            return failed ("a job never reported");
        if (closeWaiting && quits == 0 && slot != Slot::quitQuestion && slot != Slot::overwriteQuestion && ! chooserOpen)
            return failed ("a close was lost");
        // Nothing comes on its own while a close is being answered, or once the program ended.
        const bool idle = slot == Slot::empty && ! chooserOpen && ! closeWaiting && ! programEnded;
        if (idle && songWaits && deviceOpen && ! recoveryPending)
            return failed ("a handed-over song never opened");
        if (idle && recoveryPending)
            return failed ("the recovery question never came back");
        if (idle && leftTakeKnown && ! leftTakeAnswered && deviceOpen && ! songWaits && ! recoveryPending)
            return failed ("the left take was never asked");
    }
};

template <class Life>
struct Event
{
    const char* name;
    std::function<bool (World<Life>&)> run;
};

template <class Life>
const std::vector<Event<Life>>& events()
{
    using W = World<Life>;
    using Work = typename W::Work;
    using Answer = typename Life::QuitAnswer;
    static const std::vector<Event<Life>> all {
        { "save", [] (W& w) { return w.startJob (Work::save); } },
        { "package", [] (W& w) { return w.startJob (Work::package); } },
        { "export", [] (W& w) { return w.startJob (Work::exportSong); } },
        { "unpack", [] (W& w) { return w.startJob (Work::unpack); } },
        { "work ends", [] (W& w) { return w.workEnds (false); } },
        { "work ends past its last stop check", [] (W& w) { return w.workEnds (true); } },
        { "card ticks", [] (W& w) { return w.cardTicks(); } },
        { "report runs", [] (W& w) { return w.reportRuns(); } },
        { "close", [] (W& w) { return w.close(); } },
        { "quit: Zavřít", [] (W& w) { return w.answerQuit (1); } },
        { "quit: Zrušit", [] (W& w) { return w.answerQuit (0); } },
        { "quit: Uložit a zavřít", [] (W& w) { return w.answerQuit (2); } },
        { "Save-as chooser", [] (W& w) { return w.openChooser (Work::save); } },
        { "package chooser", [] (W& w) { return w.openChooser (Work::package); } },
        { "open-package chooser", [] (W& w) { return w.openChooser (Work::unpack); } },
        { "chooser: saved", [] (W& w) { return w.chooserAnswered (true); } },
        { "chooser: a song that exists", [] (W& w) { return w.chooserAnswered (true, true); } },
        { "chooser: cancelled", [] (W& w) { return w.chooserAnswered (false); } },
        { "overwrite: Přepsat", [] (W& w) { return w.answerOverwrite (true); } },
        { "overwrite: Zrušit", [] (W& w) { return w.answerOverwrite (false); } },
        { "card: Nechat běžet", [] (W& w) { return w.answerOnCard (Answer::keepWorking); } },
        { "card: Dokončit a zavřít", [] (W& w) { return w.answerOnCard (Answer::finishThenQuit); } },
        { "card: Zastavit a zavřít", [] (W& w) { return w.answerOnCard (Answer::stopAndQuit); } },
        { "message read", [] (W& w) { return w.readMessage(); } },
        { "another dialog", [] (W& w) { return w.anotherDialog(); } },
        { "song handed over", [] (W& w) { return w.handOver(); } },
        { "device opens", [] (W& w) { return w.deviceOpens(); } },
        { "recovery: Obnovit", [] (W& w) { return w.answerRecovery (true); } },
        { "recovery: Zahodit", [] (W& w) { return w.answerRecovery (false); } },
        { "left take found", [] (W& w) { return w.leftTakeFound(); } },
        { "left take answered", [] (W& w) { return w.answerLeftTake(); } },
        { "timer", [] (W& w) { return w.timerTicks(); } },
    };
    return all;
}

template <class Life>
struct Start
{
    const char* name;
    std::function<void (World<Life>&)> make;
};

// States the window can be in, each reached by the events that lead there.
template <class Life>
const std::vector<Start<Life>>& starts()
{
    using W = World<Life>;
    using Work = typename W::Work;
    using Question = typename Life::StartQuestion;
    const auto crashed = [] (W& w) {
        w.life.startQuestionWaits (Question::recovery);
        w.recoveryPending = true;
        w.timerTicks();
    };
    static const std::vector<Start<Life>> all {
        { "idle", [] (W& w) { w.deviceOpens(); } },
        { "device still opening", [] (W&) {} },
        { "recovery asked", crashed },
        { "song waits for the recovery", [crashed] (W& w) { crashed (w); w.handOver(); w.deviceOpens(); } },
        { "crashed song read after Obnovit", [crashed] (W& w) { crashed (w); w.handOver(); w.answerRecovery (true); } },
        { "left take waits for the device", [] (W& w) { w.leftTakeFound(); } },
        { "saving", [] (W& w) { w.deviceOpens(); w.startJob (Work::save); } },
        { "packing", [] (W& w) { w.deviceOpens(); w.startJob (Work::package); } },
        { "exporting", [] (W& w) { w.deviceOpens(); w.startJob (Work::exportSong); } },
        { "export asks on its card", [] (W& w) { w.deviceOpens(); w.startJob (Work::exportSong); w.close(); } },
        { "unpacking", [] (W& w) { w.deviceOpens(); w.startJob (Work::unpack); } },
        { "package done, report posted", [] (W& w) {
              w.deviceOpens();
              w.startJob (Work::package);
              w.workEnds (false);
              w.cardTicks();
          } },
        { "export done, report posted", [] (W& w) {
              w.deviceOpens();
              w.startJob (Work::exportSong);
              w.workEnds (false);
              w.cardTicks();
          } },
        { "package stopping for a quit", [] (W& w) { w.deviceOpens(); w.startJob (Work::package); w.close(); } },
        { "quit waits for the package's message", [] (W& w) {
              w.deviceOpens();
              w.startJob (Work::package);
              w.workEnds (false);
              w.cardTicks();
              w.close();
              w.reportRuns();
          } },
        { "quit asking", [] (W& w) { w.deviceOpens(); w.close(); } },
        { "a replaced card's package still running", [] (W& w) {
              w.deviceOpens();
              w.startJob (Work::package);
              w.anotherDialog();
          } },
        { "a declined quit told of a stopped package", [] (W& w) {
              w.deviceOpens();
              w.startJob (Work::package);
              w.close();
              w.settle();
              w.answerQuit (0);
          } },
        { "Save-as chooser up", [] (W& w) { w.deviceOpens(); w.openChooser (Work::save); } },
        { "closed over the package chooser", [] (W& w) { w.deviceOpens(); w.openChooser (Work::package); w.close(); } },
        { "closed over the open-package chooser", [] (W& w) { w.deviceOpens(); w.openChooser (Work::unpack); w.close(); } },
        { "the quit's save chooser up", [] (W& w) { w.deviceOpens(); w.close(); w.answerQuit (2); } },
    };
    return all;
}

// Plays every sequence of exactly `length` events from the world `w` has reached with `sequence`,
// a copy of the world for each next event, and checks the rules after each event and once settled.
template <class Life>
void explore (const World<Life>& w, const char* start, std::vector<int>& sequence, int length, int& runs,
              std::string& firstFault)
{
    const auto fault = [&] (const std::string& what) {
        firstFault = std::string (start) + ":";
        for (const int e : sequence)
            firstFault += std::string (" ") + events<Life>()[(size_t) e].name + ",";
        firstFault += " -> " + what;
    };
    if ((int) sequence.size() == length)
    {
        auto settled = w;
        settled.settle();
        settled.checkSettled();
        ++runs;
        if (! settled.fault.empty())
            fault (settled.fault);
        return;
    }
    for (int e = 0; e < (int) events<Life>().size() && firstFault.empty(); ++e)
    {
        auto next = w;
        // An event that did nothing makes the sequence one that is played without it.
        if (! events<Life>()[(size_t) e].run (next))
            continue;
        next.checkNow();
        sequence.push_back (e);
        if (! next.fault.empty())
            fault (next.fault);
        else
            explore (next, start, sequence, length, runs, firstFault);
        sequence.pop_back();
    }
}

// The first rule broken from any start by any order of up to `depth` events, shortest first, or
// empty.
template <class Life>
std::string firstBrokenRule (int depth, int* runsOut = nullptr)
{
    std::string fault;
    int runs = 0;
    for (int length = 1; length <= depth && fault.empty(); ++length)
        for (const auto& start : starts<Life>())
        {
            World<Life> w;
            start.make (w);
            std::vector<int> sequence;
            explore (w, start.name, sequence, length, runs, fault);
            if (! fault.empty())
                break;
        }
    if (runsOut != nullptr)
        *runsOut = runs;
    return fault;
}

constexpr int depth = 6;
} // namespace

TEST (WindowLifecycle, EveryOrderOfUpToSixEventsFromEveryStateKeepsTheRules)
{
    int runs = 0;
    EXPECT_EQ (firstBrokenRule<WindowLifecycle> (depth, &runs), "");
    EXPECT_GT (runs, 100000);
}

// Each copy of the class with one rule broken breaks a rule the test checks.
TEST (WindowLifecycle, EverySeededFaultIsCaught)
{
#define BRENVO_CHECK_FAULT(Class, what) EXPECT_NE (firstBrokenRule<Class> (depth), "") << "not caught: " << what;
    BRENVO_LIFECYCLE_FAULTS (BRENVO_CHECK_FAULT)
#undef BRENVO_CHECK_FAULT
}

// The orders the window once lost, spelled out.
TEST (WindowLifecycle, ACloseAfterTheCardsLastTickIsContinuedByTheReport)
{
    using W = World<WindowLifecycle>;
    for (const auto work : { W::Work::save, W::Work::package, W::Work::exportSong })
    {
        W w;
        w.deviceOpens();
        w.startJob (work);
        w.workEnds (false);
        w.cardTicks();
        w.close();
        EXPECT_TRUE (w.life.isQuitWaitingForJob());
        w.reportRuns();
        w.readMessage();
        EXPECT_EQ (w.slot, W::Slot::quitQuestion);
        // A second close asks again rather than being "on its way".
        w.close();
        EXPECT_EQ (w.slot, W::Slot::quitQuestion);
        w.answerQuit (1);
        EXPECT_EQ (w.quits, 1);
        EXPECT_EQ (w.fault, "");
    }
}

TEST (WindowLifecycle, AStopAskedAfterThePackagesLastStepLeavesTheQuestionQuiet)
{
    using W = World<WindowLifecycle>;
    W w;
    w.deviceOpens();
    w.startJob (W::Work::package);
    w.close();
    w.workEnds (true);
    w.cardTicks();
    w.reportRuns();
    EXPECT_EQ (w.slot, W::Slot::message) << "the package is ready";
    w.readMessage();
    ASSERT_EQ (w.slot, W::Slot::quitQuestion);
    EXPECT_EQ (w.asked.back(), "") << "nothing was stopped";

    // Stopped in time, it says so.
    W stopped;
    stopped.deviceOpens();
    stopped.startJob (W::Work::package);
    stopped.close();
    stopped.settle();
    ASSERT_EQ (stopped.slot, W::Slot::quitQuestion);
    EXPECT_TRUE (stopped.asked.back().contains (notMade));
}

// An export is asked about on its card; each answer goes its own way.
TEST (WindowLifecycle, ACloseDuringAnExportAsksOnItsCard)
{
    using W = World<WindowLifecycle>;
    using Answer = WindowLifecycle::QuitAnswer;
    using Quit = WindowLifecycle::Quit;
    struct Case
    {
        Answer answer;
        Quit afterAnswer;
        bool made;
    };
    for (const auto c : { Case { Answer::keepWorking, Quit::none, true }, Case { Answer::finishThenQuit, Quit::waitingForJobs, true },
                          Case { Answer::stopAndQuit, Quit::waitingForJobs, false } })
    {
        W w;
        w.deviceOpens();
        w.startJob (W::Work::exportSong);
        w.close();
        ASSERT_TRUE (w.cardInSlot() != nullptr && w.cardInSlot()->askingOnCard);
        EXPECT_EQ (w.life.quitState(), Quit::waitingForJobs);
        w.answerOnCard (c.answer);
        EXPECT_EQ (w.life.quitState(), c.afterAnswer);
        w.settle();
        EXPECT_EQ (w.resultsMade.size(), c.made ? 1u : 0u);
        if (c.answer == Answer::keepWorking)
        {
            EXPECT_EQ (w.slot, W::Slot::empty) << "the result was read, no question";
            continue;
        }
        ASSERT_EQ (w.slot, W::Slot::quitQuestion);
        // A stop the user chose was said on the card: with nothing unsaved the program just ends.
        const auto& step = w.asked.back();
        EXPECT_EQ (step.contains (notMade), ! c.made);
        EXPECT_EQ (w.fault, "");
    }
}

// A close while a file chooser is up: the question waits until the chooser has gone; what the user
// confirms in it meanwhile is asked about on its card, a save is waited for, and a question the
// choice left (the song exists) is answered first.
TEST (WindowLifecycle, ACloseOverAFileChooserWaitsForItAndAsksAboutWhatItConfirms)
{
    using W = World<WindowLifecycle>;
    using Work = W::Work;
    using Slot = W::Slot;
    struct Case
    {
        Work chooser;
        bool confirmed, fileExists;
        Slot then;
    };
    for (const auto c : { Case { Work::save, false, false, Slot::quitQuestion }, Case { Work::package, true, false, Slot::card },
                          Case { Work::unpack, true, false, Slot::card }, Case { Work::save, true, false, Slot::card },
                          Case { Work::save, true, true, Slot::overwriteQuestion } })
    {
        W w;
        w.deviceOpens();
        w.openChooser (c.chooser);
        w.close();
        EXPECT_EQ (w.slot, Slot::empty) << "a question behind the chooser";
        EXPECT_EQ (w.life.quitState(), WindowLifecycle::Quit::waitingForChooser);
        w.chooserAnswered (c.confirmed, c.fileExists);
        ASSERT_EQ (w.slot, c.then);
        if (c.fileExists)
        {
            w.answerOverwrite (true);
            ASSERT_EQ (w.slot, Slot::card);
        }
        if (auto* card = w.cardInSlot())
        {
            EXPECT_TRUE (card->told);
            EXPECT_EQ (card->askingOnCard, c.chooser != Work::save) << "a save is waited for, the rest asked about";
            if (card->askingOnCard)
                w.answerOnCard (WindowLifecycle::QuitAnswer::finishThenQuit);
        }
        w.settle();
        EXPECT_EQ (w.slot, Slot::quitQuestion);
        EXPECT_EQ (w.fault, "");
    }
}

TEST (WindowLifecycle, StartQuestionsComeInOrderOnceNothingHoldsThem)
{
    using Question = WindowLifecycle::StartQuestion;
    WindowLifecycle life;
    const juce::File song ("/tmp/a.brenvo");
    life.startQuestionWaits (Question::leftTake);
    life.startQuestionWaits (Question::recovery);
    life.songHandedOver (song);
    EXPECT_EQ (life.startQuestionDue (false), std::nullopt) << "a dialog is up";
    EXPECT_EQ (life.startQuestionDue (true), Question::recovery);
    EXPECT_EQ (life.startQuestionDue (true), std::nullopt) << "asked once";
    EXPECT_EQ (life.takeHandedOverSong (true), juce::File()) << "the recovery comes first";
    life.startQuestionWaits (Question::recovery); // replaced: no answer
    EXPECT_EQ (life.startQuestionDue (true), Question::recovery);
    life.startQuestionAnswered (Question::recovery);
    EXPECT_EQ (life.startQuestionDue (true), std::nullopt) << "the left take waits for the device and the song";
    life.deviceOpened();
    EXPECT_EQ (life.startQuestionDue (true), std::nullopt);
    EXPECT_EQ (life.takeHandedOverSong (true), song);
    EXPECT_EQ (life.takeHandedOverSong (true), juce::File()) << "taken once";
    EXPECT_EQ (life.startQuestionDue (true), Question::leftTake);
}
