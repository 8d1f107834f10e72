// The window's lifecycle driven through every order of its events. A small model of the window
// does what each step says (cards, the dialog slot, the files a job makes); every sequence of up to
// four events from each starting state is run, the world then left to settle as time alone would
// (work ends, cards tick, reports run, a message left is read), and the rules checked: a close is
// never lost, no song or recovery is replaced unasked, no job or its result goes unseen, and what
// the quit's question says matches what became of the files.
#include "app/WindowLifecycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Kind = WindowLifecycle::JobKind;
using Do = WindowLifecycle::Step::Do;
using Question = WindowLifecycle::StartQuestion;

const juce::String packageNotMade = "package not made";

struct World
{
    enum class Slot
    {
        empty,
        card,
        message,
        quitQuestion,
        recoveryQuestion,
    };

    struct Job
    {
        int id = 0;
        Kind kind = Kind::other;
        bool workDone = false, made = false, posted = false, stopAsked = false, closeShown = false;
    };

    WindowLifecycle life;
    Slot slot = Slot::empty;
    int cardJob = 0;
    std::vector<Job> jobs;
    int nextId = 1;
    bool recoveryAnswered = false;
    juce::File handedOver;

    // What the user saw and what happened.
    int quits = 0;
    bool closeWaiting = false; // a close came after the last answer to the quit's question
    std::vector<juce::String> asked;
    std::vector<int> packagesMade, packagesReported;
    juce::File opened;
    std::string fault;

    void failed (const std::string& what)
    {
        if (fault.empty())
            fault = what;
    }

    Job* job (int id)
    {
        for (auto& j : jobs)
            if (j.id == id)
                return &j;
        return nullptr;
    }

    void show (Slot s, int card = 0)
    {
        // A card replaced by another dialog asks its work to stop; its report comes all the same.
        if (slot == Slot::card)
            if (auto* j = job (cardJob))
                j->stopAsked = true;
        slot = s;
        cardJob = card;
    }

    void freeSlot()
    {
        slot = Slot::empty;
        cardJob = 0;
        follow (life.slotFreed());
    }

    void follow (const WindowLifecycle::Step& step)
    {
        switch (step.what)
        {
            case Do::nothing:
                break;
            case Do::waitOnCard:
                if (auto* j = job (step.job); j != nullptr && slot == Slot::card && cardJob == j->id)
                    j->closeShown = true;
                break;
            case Do::stopJob:
                if (auto* j = job (step.job); j != nullptr && slot == Slot::card && cardJob == j->id)
                    j->closeShown = j->stopAsked = true;
                break;
            case Do::ask:
                if (life.hasJobs())
                    failed ("asked while a job runs");
                show (Slot::quitQuestion);
                asked.push_back (step.note);
                break;
        }
    }

    // --- events -------------------------------------------------------------------------------
    void startJob (Kind kind)
    {
        if (slot != Slot::empty || (kind == Kind::save && life.isSaving()))
            return;
        const int id = nextId++;
        life.jobStarted (id, kind, kind == Kind::other ? packageNotMade + " " + juce::String (id) : juce::String());
        jobs.push_back ({ id, kind });
        show (Slot::card, id);
    }

    // The work reaches its end: it made its file unless it heard a stop before its last step.
    void workEnds (bool tooLateToStop)
    {
        for (auto& j : jobs)
            if (! j.workDone)
            {
                j.workDone = true;
                j.made = tooLateToStop || ! j.stopAsked;
                return;
            }
    }

    void cardTicks()
    {
        for (auto& j : jobs)
            if (j.workDone && ! j.posted)
            {
                j.posted = true;
                if (slot == Slot::card && cardJob == j.id)
                    life.jobWorkEnded (j.id);
                return;
            }
    }

    void reportRuns()
    {
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            if (! jobs[i].posted)
                continue;
            const auto j = jobs[i];
            jobs.erase (jobs.begin() + (long) i);
            if (slot == Slot::card && cardJob == j.id)
                freeSlot();
            // A package says it is ready; a save that was made says nothing.
            bool message = false;
            if (j.kind == Kind::other && j.made)
            {
                packagesMade.push_back (j.id);
                packagesReported.push_back (j.id);
                show (Slot::message);
                message = true;
            }
            follow (life.jobReported (j.id, ! j.made, message && slot == Slot::message));
            return;
        }
    }

    void close()
    {
        closeWaiting = true;
        follow (life.close (slot == Slot::card ? cardJob : 0));
        if (slot == Slot::card && life.isQuitWaitingForJob())
            if (auto* j = job (cardJob); j == nullptr || ! j->closeShown)
                failed ("a close waits behind a card that does not say so");
    }

    void answerQuit (bool quit)
    {
        if (slot != Slot::quitQuestion)
            return;
        closeWaiting = false;
        slot = Slot::empty;
        follow (life.slotFreed());
        if (quit)
        {
            life.quitAllowed();
            ++quits;
        }
        else
        {
            life.quitDeclined();
        }
    }

    void readMessage()
    {
        if (slot == Slot::message)
            freeSlot();
    }

    void handOver()
    {
        handedOver = juce::File ("/tmp/piesen.brenvo");
        life.songHandedOver (handedOver);
    }

    void answerRecovery()
    {
        if (slot != Slot::recoveryQuestion)
            return;
        freeSlot();
        recoveryAnswered = true;
        life.startQuestionAnswered (Question::recovery);
    }

    // The main timer: a waiting song is taken; the recovery question, put off by another dialog,
    // comes back to a free slot only on a later try of its own.
    void timerTicks()
    {
        const auto file = life.takeHandedOverSong (slot == Slot::empty);
        if (file != juce::File())
        {
            if (slot != Slot::empty || life.hasJobs() || life.anyStartQuestionWaits()
                || life.quitState() != WindowLifecycle::Quit::none)
                failed ("a handed-over song taken while something else came first");
            opened = file;
        }
        if (slot == Slot::empty && life.isWaiting (Question::recovery))
            show (Slot::recoveryQuestion);
    }

    // Time alone: work ends, cards tick, reports run, messages are read, the timer runs.
    void settle()
    {
        for (int i = 0; i < 100 && (! jobs.empty() || slot == Slot::message); ++i)
        {
            workEnds (false);
            cardTicks();
            reportRuns();
            readMessage();
            timerTicks();
        }
        timerTicks();
    }

    void check()
    {
        if (! fault.empty())
            return;
        if (! jobs.empty() || life.hasJobs())
            return failed ("a job never reported");
        if (closeWaiting && quits == 0 && slot != Slot::quitQuestion)
            return failed ("a close was lost");
        if (closeWaiting && slot == Slot::quitQuestion && life.quitState() != WindowLifecycle::Quit::asking)
            return failed ("the quit's question is up but the lifecycle does not know");
        for (const auto& note : asked)
            for (const int id : packagesMade)
                if (note.contains (packageNotMade + " " + juce::String (id)))
                    return failed ("the question says a package was not made that was");
        if (packagesMade != packagesReported)
            return failed ("a package was made without a word");
        if (opened != juce::File() && ! recoveryAnswered && life.isWaiting (Question::recovery))
            return failed ("a handed-over song replaced the recovery");
    }
};

struct Event
{
    const char* name;
    std::function<void (World&)> run;
};

const std::vector<Event>& events()
{
    static const std::vector<Event> all {
        { "save", [] (World& w) { w.startJob (Kind::save); } },
        { "package", [] (World& w) { w.startJob (Kind::other); } },
        { "work ends", [] (World& w) { w.workEnds (false); } },
        { "work ends past its last stop check", [] (World& w) { w.workEnds (true); } },
        { "card ticks", [] (World& w) { w.cardTicks(); } },
        { "report runs", [] (World& w) { w.reportRuns(); } },
        { "close", [] (World& w) { w.close(); } },
        { "quit answered Zavřít", [] (World& w) { w.answerQuit (true); } },
        { "quit answered Zrušit", [] (World& w) { w.answerQuit (false); } },
        { "message read", [] (World& w) { w.readMessage(); } },
        { "song handed over", [] (World& w) { w.handOver(); } },
        { "device opens", [] (World& w) { w.life.deviceOpened(); } },
        { "recovery answered", [] (World& w) { w.answerRecovery(); } },
        { "timer", [] (World& w) { w.timerTicks(); } },
    };
    return all;
}

struct Start
{
    const char* name;
    std::function<void (World&)> make;
};

// States the window can be in, each reached by the events that lead there.
const std::vector<Start>& starts()
{
    static const std::vector<Start> all {
        { "idle", [] (World& w) { w.life.deviceOpened(); } },
        { "device still opening", [] (World&) {} },
        { "recovery asked", [] (World& w) { w.life.startQuestionWaits (Question::recovery); w.show (World::Slot::recoveryQuestion); } },
        { "song waits for the recovery", [] (World& w) {
              w.life.startQuestionWaits (Question::recovery);
              w.show (World::Slot::recoveryQuestion);
              w.handOver();
              w.life.deviceOpened();
          } },
        { "saving", [] (World& w) { w.life.deviceOpened(); w.startJob (Kind::save); } },
        { "packing", [] (World& w) { w.life.deviceOpened(); w.startJob (Kind::other); } },
        { "package done, report posted", [] (World& w) {
              w.life.deviceOpened();
              w.startJob (Kind::other);
              w.workEnds (false);
              w.cardTicks();
          } },
        { "save done, report posted", [] (World& w) {
              w.life.deviceOpened();
              w.startJob (Kind::save);
              w.workEnds (false);
              w.cardTicks();
          } },
        { "package stopping for a quit", [] (World& w) { w.life.deviceOpened(); w.startJob (Kind::other); w.close(); } },
        { "quit waits for the package's message", [] (World& w) {
              w.life.deviceOpened();
              w.startJob (Kind::other);
              w.workEnds (false);
              w.cardTicks();
              w.close();
              w.reportRuns();
          } },
        { "quit asking", [] (World& w) { w.life.deviceOpened(); w.close(); } },
        { "a replaced card's save still running", [] (World& w) {
              w.life.deviceOpened();
              w.startJob (Kind::save);
              w.show (World::Slot::message);
          } },
    };
    return all;
}

void runAll (const Start& start, std::vector<int>& sequence, int depth, int& runs, std::string& firstFault)
{
    if (! firstFault.empty())
        return;
    if (! sequence.empty())
    {
        World w;
        start.make (w);
        for (const int e : sequence)
            events()[(size_t) e].run (w);
        w.settle();
        w.check();
        ++runs;
        if (! w.fault.empty())
        {
            firstFault = std::string (start.name) + ":";
            for (const int e : sequence)
                firstFault += std::string (" ") + events()[(size_t) e].name + ",";
            firstFault += " -> " + w.fault;
            return;
        }
    }
    if (depth == 0)
        return;
    for (int e = 0; e < (int) events().size(); ++e)
    {
        sequence.push_back (e);
        runAll (start, sequence, depth - 1, runs, firstFault);
        sequence.pop_back();
    }
}
} // namespace

TEST (WindowLifecycle, EveryOrderOfUpToFourEventsFromEveryStateKeepsTheRules)
{
    for (const auto& start : starts())
    {
        SCOPED_TRACE (start.name);
        int runs = 0;
        std::string fault;
        std::vector<int> sequence;
        runAll (start, sequence, 4, runs, fault);
        EXPECT_EQ (fault, "");
        EXPECT_GT (runs, 1000);
    }
}

// The two orders the window once lost, spelled out.
TEST (WindowLifecycle, ACloseAfterTheCardsLastTickIsContinuedByTheReport)
{
    for (const auto kind : { Kind::save, Kind::other })
    {
        World w;
        w.life.deviceOpened();
        w.startJob (kind);
        w.workEnds (false);
        w.cardTicks();
        w.close();
        EXPECT_TRUE (w.life.isQuitWaitingForJob());
        w.reportRuns();
        w.readMessage();
        EXPECT_EQ (w.slot, World::Slot::quitQuestion);
        // A second close asks again rather than being "on its way".
        w.close();
        EXPECT_EQ (w.slot, World::Slot::quitQuestion);
        w.answerQuit (true);
        EXPECT_EQ (w.quits, 1);
        EXPECT_EQ (w.fault, "");
    }
}

TEST (WindowLifecycle, AStopAskedAfterThePackagesLastStepLeavesTheQuestionQuiet)
{
    World w;
    w.life.deviceOpened();
    w.startJob (Kind::other);
    w.close();
    w.workEnds (true);
    w.cardTicks();
    w.reportRuns();
    EXPECT_EQ (w.slot, World::Slot::message) << "the package is ready";
    w.readMessage();
    ASSERT_EQ (w.slot, World::Slot::quitQuestion);
    EXPECT_EQ (w.asked.back(), "") << "nothing was stopped";

    // Stopped in time, it says so.
    World stopped;
    stopped.life.deviceOpened();
    stopped.startJob (Kind::other);
    stopped.close();
    stopped.settle();
    ASSERT_EQ (stopped.slot, World::Slot::quitQuestion);
    EXPECT_TRUE (stopped.asked.back().contains (packageNotMade));
}

TEST (WindowLifecycle, StartQuestionsQueueAndTheSongWaitsForEveryOne)
{
    WindowLifecycle life;
    life.deviceOpened();
    life.startQuestionWaits (Question::recovery);
    life.startQuestionWaits (Question::recovery);
    life.songHandedOver (juce::File ("/tmp/a.brenvo"));
    EXPECT_EQ (life.takeHandedOverSong (true), juce::File());
    life.startQuestionAnswered (Question::recovery);
    EXPECT_FALSE (life.anyStartQuestionWaits());
    EXPECT_EQ (life.takeHandedOverSong (false), juce::File()) << "a dialog is up";
    EXPECT_EQ (life.takeHandedOverSong (true), juce::File ("/tmp/a.brenvo"));
    EXPECT_EQ (life.takeHandedOverSong (true), juce::File()) << "taken once";
}
