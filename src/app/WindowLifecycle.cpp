#include "app/WindowLifecycle.h"

#include <algorithm>

WindowLifecycle::Job* WindowLifecycle::find (int id)
{
    const auto found = std::find_if (jobs.begin(), jobs.end(), [id] (const Job& j) { return j.id == id; });
    return found != jobs.end() ? &*found : nullptr;
}

bool WindowLifecycle::hasJob (int id) const
{
    return std::any_of (jobs.begin(), jobs.end(), [id] (const Job& j) { return j.id == id; });
}

bool WindowLifecycle::isSaving() const
{
    return std::any_of (jobs.begin(), jobs.end(), [] (const Job& j) { return j.kind == JobKind::save; });
}

void WindowLifecycle::addNote (const juce::String& more)
{
    if (more.isEmpty() || note.contains (more))
        return;
    note = note.isEmpty() ? more : note + "\n" + more;
}

void WindowLifecycle::jobStarted (int id, JobKind kind, const juce::String& stoppedNote)
{
    if (id == 0 || hasJob (id))
        return;
    jobs.push_back ({ id, kind, stoppedNote });
}

void WindowLifecycle::jobWorkEnded (int id)
{
    if (auto* job = find (id))
        job->workEnded = true;
}

WindowLifecycle::Step WindowLifecycle::tellJob (int jobInSlot)
{
    auto* job = find (jobInSlot);
    if (job == nullptr || job->toldOfQuit)
        return {};
    job->toldOfQuit = true;
    // A save is let finish; anything else stops, which is quick. Work that has ended has nothing
    // left to stop: its report tells what it did.
    if (job->kind == JobKind::save || job->workEnded)
        return { Step::Do::waitOnCard, job->id, {} };
    return { Step::Do::stopJob, job->id, {} };
}

WindowLifecycle::Step WindowLifecycle::ask()
{
    quit = Quit::asking;
    return { Step::Do::ask, 0, note };
}

WindowLifecycle::Step WindowLifecycle::jobReported (int id, bool stopped, bool messageLeft)
{
    const auto found = std::find_if (jobs.begin(), jobs.end(), [id] (const Job& j) { return j.id == id; });
    if (found == jobs.end())
        return {};
    const auto job = *found;
    jobs.erase (found);

    if (quit != Quit::waitingForJobs)
        return {};
    if (stopped)
        addNote (job.stoppedNote);
    if (! jobs.empty())
    {
        // The job handed over to another (an unpacked package opening): that one goes the same way.
        return tellJob (jobs.back().id);
    }
    if (messageLeft)
    {
        quit = Quit::waitingForMessage;
        return {};
    }
    return ask();
}

WindowLifecycle::Step WindowLifecycle::close (int jobInSlot)
{
    // The program was let go and is still here (a test's quit): a close starts anew.
    if (quit == Quit::quitting)
        quit = Quit::none;
    if (! jobs.empty())
    {
        // A first close waits for the jobs; a later one is on its way already, and only a job
        // that came into the slot meanwhile hears of it.
        if (quit != Quit::waitingForJobs)
        {
            if (quit == Quit::none)
                note = {};
            quit = Quit::waitingForJobs;
        }
        return tellJob (jobInSlot != 0 ? jobInSlot : jobs.back().id);
    }
    // The message a job left, or the question itself, is up: the question comes now.
    if (quit == Quit::none || quit == Quit::waitingForJobs)
        note = {};
    return ask();
}

WindowLifecycle::Step WindowLifecycle::slotFreed()
{
    if (quit != Quit::waitingForMessage || ! jobs.empty())
        return {};
    return ask();
}

void WindowLifecycle::quitAllowed()
{
    quit = Quit::quitting;
}

void WindowLifecycle::quitDeclined()
{
    if (quit == Quit::asking)
    {
        quit = Quit::none;
        note = {};
    }
}

void WindowLifecycle::startQuestionWaits (StartQuestion question)
{
    if (! isWaiting (question))
        startQuestions.push_back (question);
}

void WindowLifecycle::startQuestionAnswered (StartQuestion question)
{
    startQuestions.erase (std::remove (startQuestions.begin(), startQuestions.end(), question), startQuestions.end());
}

bool WindowLifecycle::isWaiting (StartQuestion question) const
{
    return std::find (startQuestions.begin(), startQuestions.end(), question) != startQuestions.end();
}

juce::File WindowLifecycle::takeHandedOverSong (bool slotFree)
{
    // The recovery the user is asked about (or whose song is being read), any job, a quit on its
    // way and whatever dialog is up come first.
    if (handedOver == juce::File() || ! deviceOpen || ! slotFree || anyStartQuestionWaits() || ! jobs.empty()
        || quit != Quit::none)
        return {};
    return std::exchange (handedOver, {});
}
