#include "app/WindowLifecycle.h"

#include <algorithm>
#include <utility>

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

void WindowLifecycle::addNote (const juce::String& more, bool mustAskFor)
{
    mustAsk = mustAsk || mustAskFor;
    if (more.isEmpty() || note.contains (more))
        return;
    note = note.isEmpty() ? more : note + "\n" + more;
}

void WindowLifecycle::dropNote (const juce::String& made)
{
    if (made.isEmpty())
        return;
    auto lines = juce::StringArray::fromLines (note);
    lines.removeString (made);
    note = lines.joinIntoString ("\n");
}

void WindowLifecycle::quitEnds()
{
    quit = Quit::none;
    note = {};
    mustAsk = false;
    letFinish = false;
}

WindowLifecycle::Step WindowLifecycle::jobStarted (int id, JobKind kind, const juce::String& stoppedNote, int after)
{
    if (id == 0 || hasJob (id))
        return {};
    // Work the user starts or confirms while a close waits (in the chooser the close waited for,
    // or in the question its choice left) is asked about at every close, and so is the work that
    // follows it. The quit's own save is the quit's answer.
    const auto* first = after != 0 ? find (after) : nullptr;
    const bool confirmed = first != nullptr ? first->confirmedAfterClose
                                            : quit == Quit::waitingForJobs || quit == Quit::waitingForMessage
                                                  || quit == Quit::waitingForChooser;
    jobs.push_back ({ id, kind, stoppedNote });
    jobs.back().confirmedAfterClose = confirmed;
    // Work started from the quit's answer (its save) is waited for, and the question, seen
    // already, need not come again for what it said.
    if (quit == Quit::asking)
    {
        quit = Quit::waitingForJobs;
        mustAsk = false;
    }
    // Work confirmed in the chooser the quit waited for, or in the dialog it left, which handed
    // the slot to this job's card.
    if (quit == Quit::waitingForChooser || quit == Quit::waitingForMessage)
    {
        quit = Quit::waitingForJobs;
        messageUp = false;
    }
    // Work that follows another (an unpacked package opening) goes the way the quit sent the first.
    return quit == Quit::waitingForJobs ? tellJob (id) : Step();
}

void WindowLifecycle::jobWorkEnded (int id)
{
    if (auto* job = find (id))
        job->workEnded = true;
}

WindowLifecycle::Step WindowLifecycle::onCard (Step::Do what, int id)
{
    Step step;
    step.what = what;
    step.job = id;
    return step;
}

WindowLifecycle::Step WindowLifecycle::tellJob (int id)
{
    auto* job = find (id);
    if (job == nullptr || job->toldOfQuit)
        return {};
    job->toldOfQuit = true;
    // Work that has ended has nothing left to stop: its report tells what it did.
    if (job->kind == JobKind::save || job->workEnded || letFinish)
        return onCard (Step::Do::waitOnCard, job->id);
    if (job->kind == JobKind::asked || job->confirmedAfterClose)
        return onCard (Step::Do::askOnCard, job->id);
    return onCard (Step::Do::stopJob, job->id);
}

WindowLifecycle::Step WindowLifecycle::ask()
{
    quit = Quit::asking;
    return { Step::Do::ask, 0, note, mustAsk, ++question };
}

WindowLifecycle::Step WindowLifecycle::onward()
{
    if (! jobs.empty())
        return {};
    // A message a job left (or a dialog a chooser's answer left) may still be up too.
    if (messageUp)
    {
        quit = Quit::waitingForMessage;
        return {};
    }
    if (choosersOpen > 0)
    {
        quit = Quit::waitingForChooser;
        return {};
    }
    return ask();
}

WindowLifecycle::Step WindowLifecycle::jobReported (int id, bool stopped, bool messageLeft)
{
    const auto found = std::find_if (jobs.begin(), jobs.end(), [id] (const Job& j) { return j.id == id; });
    if (found == jobs.end())
        return {};
    const auto job = *found;
    jobs.erase (found);
    messageUp = messageUp || messageLeft;

    if (quit != Quit::waitingForJobs)
        return {};
    // A stop the user chose on the job's card was said there; any other is asked about. A stop
    // whose result a later job made after all (the same file) is told no more.
    if (stopped)
        addNote (job.stoppedNote, ! job.stopAnswered);
    else
        dropNote (job.stoppedNote);
    // Another job still runs (one that followed this one heard of the quit as it started).
    return onward();
}

WindowLifecycle::Step WindowLifecycle::jobQuitAnswered (int id, QuitAnswer answer)
{
    auto* job = find (id);
    if (job == nullptr || ! job->toldOfQuit || quit != Quit::waitingForJobs)
        return {};
    if (answer == QuitAnswer::keepWorking)
    {
        job->toldOfQuit = false; // a later close asks again
        quitEnds();
        return {};
    }
    if (answer == QuitAnswer::stopAndQuit)
        job->stopAnswered = true;
    else
        letFinish = true;
    // Work that ended meanwhile keeps its result.
    if (answer == QuitAnswer::finishThenQuit || job->workEnded)
        return onCard (Step::Do::waitOnCard, job->id);
    return onCard (Step::Do::stopJob, job->id);
}

WindowLifecycle::Step WindowLifecycle::close (int jobInSlot)
{
    // The program was let go and is still here (a test's quit): a close starts anew.
    if (quit == Quit::quitting)
        quitEnds();
    if (! jobs.empty())
    {
        // A first close waits for the jobs; a later one is on its way already, and only a job
        // that came into the slot meanwhile hears of it.
        if (quit == Quit::none)
            quitEnds();
        quit = Quit::waitingForJobs;
        return tellJob (jobInSlot != 0 ? jobInSlot : jobs.back().id);
    }
    if (quit == Quit::none)
        quitEnds();
    // The question put into the window now would be hidden behind the chooser.
    if (choosersOpen > 0)
    {
        quit = Quit::waitingForChooser;
        return { Step::Do::showChooser };
    }
    // The message a job left, or the question itself, is up: the question comes now.
    return ask();
}

WindowLifecycle::Step WindowLifecycle::slotFreed()
{
    messageUp = false;
    if (quit != Quit::waitingForMessage)
        return {};
    return onward();
}

void WindowLifecycle::chooserOpened()
{
    ++choosersOpen;
}

WindowLifecycle::Step WindowLifecycle::chooserClosed (bool dialogLeft)
{
    choosersOpen = std::max (0, choosersOpen - 1);
    if (quit == Quit::none)
        return {};
    messageUp = messageUp || dialogLeft;
    if (quit != Quit::waitingForChooser)
        return {};
    return onward();
}

bool WindowLifecycle::quitAnswered (int answered, bool quits)
{
    if (answered != question || quit != Quit::asking)
        return false;
    if (quits)
        quit = Quit::quitting;
    else
        quitEnds();
    return quits;
}

void WindowLifecycle::startQuestionWaits (StartQuestion q)
{
    startQuestions[(size_t) q] = Asking::waits;
}

void WindowLifecycle::startQuestionAnswered (StartQuestion q)
{
    startQuestions[(size_t) q] = Asking::no;
}

bool WindowLifecycle::isWaiting (StartQuestion q) const
{
    return startQuestions[(size_t) q] != Asking::no;
}

std::optional<WindowLifecycle::StartQuestion> WindowLifecycle::startQuestionDue (bool slotFree)
{
    // Whatever dialog is up, any job and a quit on its way come first; then one question at a
    // time, in order.
    if (! slotFree || ! jobs.empty() || quit != Quit::none || choosersOpen > 0)
        return std::nullopt;
    for (size_t i = 0; i < startQuestions.size(); ++i)
    {
        if (startQuestions[i] == Asking::asked)
            return std::nullopt;
        if (startQuestions[i] != Asking::waits)
            continue;
        // A left take goes into the song in the window: a handed-over one comes first, and its
        // plug-ins are made at the device's rate.
        const auto q = (StartQuestion) i;
        if (q == StartQuestion::leftTake && (! deviceOpen || handedOver != juce::File()))
            return std::nullopt;
        startQuestions[i] = Asking::asked;
        return q;
    }
    return std::nullopt;
}

juce::File WindowLifecycle::takeHandedOverSong (bool slotFree)
{
    // The recovery the user is asked about (or whose song is being read), any job, a quit on its
    // way and whatever dialog is up come first.
    if (handedOver == juce::File() || ! deviceOpen || ! slotFree || isWaiting (StartQuestion::recovery) || ! jobs.empty()
        || quit != Quit::none || choosersOpen > 0)
        return {};
    return std::exchange (handedOver, {});
}
