/*
 * Runs one piece of work on a thread of its own and shows its progress on a card. The thread
 * publishes its progress and its end through atomics, and a timer on the message thread reads
 * them, repaints and finally posts the report. A cancel only raises the thread's exit flag, so the
 * card stays until the work returns, unless the card itself is destroyed first. A question about
 * closing the window takes over the card's layout and mouse handling while the work goes on.
 */
#include "app/JobOverlay.h"

#include "app/LeftJobs.h"
#include "look/Palette.h"

#include <cmath>
#include <utility>

using brenvo::Palette;

// The card holds it by shared pointer so that it can hand it on and go away while the work still
// runs.
class JobOverlay::Worker : public juce::Thread
{
public:
    explicit Worker (Work w) : juce::Thread ("Brenvo job"), work (std::move (w)) {}
    // Only once the thread has ended (it is the thread's owner that lets it go).
    ~Worker() override { stopThread (-1); }

    void run() override
    {
        // The hold also ends on a cancel, so a held job can still be stopped; the work is then
        // called all the same.
        while (holdWorkForTests.load() && ! threadShouldExit())
            juce::Thread::sleep (2);
        // The returned false is the only sign of a cancel the work gets: it stops early only if it
        // calls this function and heeds the answer.
        work ([this] (double done) {
            progress.store (juce::jlimit (0.0, 1.0, done));
            return ! threadShouldExit();
        });
        work = nullptr; // what it holds (a large snapshot) is freed here, not where it is deleted
        // Set last, so whoever reads true knows that the work has returned and its captures are
        // released.
        finished.store (true);
    }

    std::atomic<bool> finished { false };
    std::atomic<double> progress { 0.0 };

private:
    Work work;
};

std::atomic<bool> JobOverlay::holdWorkForTests { false };

JobOverlay::JobOverlay (juce::String titleIn, Work work, std::function<void (bool)> done)
    : title (std::move (titleIn)), onDone (std::move (done)), startedMs (juce::Time::getMillisecondCounter())
{
    worker = std::make_shared<Worker> (std::move (work));
    worker->startThread();
    startTimer (30);
}

JobOverlay::~JobOverlay()
{
    stopTimer();
    // After a report from the timer nothing more is owed; without this test the owner would hear
    // the outcome twice.
    if (reported || worker == nullptr)
        return;
    worker->signalThreadShouldExit();

    // Whatever its work got done is dropped with the card: the owner hears a cancel, once the
    // work has stopped. Nothing here waits for it.
    LeftJobs::leave (std::move (worker), [done = onDone, after = afterReport, id = getSerial()] {
        postReportFor (id, [done, after] {
            if (done)
                done (true);
            if (*after)
                (*after) (true);
        });
    });
}

double JobOverlay::getProgress() const noexcept { return worker != nullptr ? worker->progress.load() : 1.0; }

bool JobOverlay::isWorkDone() const noexcept { return worker == nullptr || worker->finished.load(); }

// Writes into the slot that the report shares, so a function set after the report was posted, but
// before it runs, is still called.
void JobOverlay::setAfterReport (std::function<void (bool)> after)
{
    *afterReport = std::move (after);
}

void JobOverlay::waitForQuit (const juce::String& note)
{
    quitNote = note;
    cardShown = true; // what happens shows at once
    repaint();
}

void JobOverlay::cancelForQuit()
{
    // A job that has already reported was not stopped by the close, so its status must not say so.
    cancelledForQuit = ! reported;
    cardShown = true;
    requestCancel();
    repaint();
}

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

const char* const quitLabels[JobOverlay::numQuitButtons] = { "Nechat běžet", "Zastavit a zavřít", "Dokončit a zavřít" };
// Matched to quitLabels by index; reorder both together.
constexpr WindowLifecycle::QuitAnswer quitAnswers[JobOverlay::numQuitButtons] = {
    WindowLifecycle::QuitAnswer::keepWorking, WindowLifecycle::QuitAnswer::stopAndQuit, WindowLifecycle::QuitAnswer::finishThenQuit
};
const char* const quitQuestion = "Brenvo se má zavřít, ale tahle práce ještě běží.";
const char* const quitDetail = "Když ji zastavíš, nedokončí se. Když ji necháš dokončit, Brenvo se zavře až potom.";
} // namespace

void JobOverlay::askAboutQuit()
{
    // No question once the job has reported or is stopping, and a second call does not restart one
    // that is showing.
    if (reported || cancelRequested || askingQuit)
        return;
    askingQuit = true;
    cardShown = true;
    hover = false;
    // Lays out the larger card first, because reportQuestionForTrials below reads the button
    // bounds.
    resized();
    repaint();
    reportQuestionForTrials();
}

void JobOverlay::answerQuit (WindowLifecycle::QuitAnswer answer)
{
    // Clears the flag before the callback runs, so one question gets at most one answer and the
    // callback finds the card back in its normal state.
    if (! std::exchange (askingQuit, false))
        return;
    hoverQuit = -1;
    resized();
    repaint();
    if (onQuitAnswered)
        onQuitAnswered (answer);
}

void JobOverlay::dismiss()
{
    if (askingQuit)
        answerQuit (WindowLifecycle::QuitAnswer::keepWorking);
    else
        requestCancel();
}

void JobOverlay::reportQuestionForTrials() const
{
    std::vector<ShownButton> shown;
    for (int i = 0; i < numQuitButtons; ++i)
        shown.push_back ({ cz (quitLabels[i]), quitButtons[(size_t) i] });
    reportForTrials (title, cz (quitQuestion), cz (quitDetail), shown);
}

juce::String JobOverlay::getStatusText() const
{
    if (cancelledForQuit)
        return juce::String::fromUTF8 ("Ruším kvůli zavírání Brenva…");
    if (cancelRequested)
        return juce::String::fromUTF8 ("Ruším…");
    // Cut rather than rounded: 0.999 shows 99 %, and 100 % appears only at full progress.
    const auto percent = juce::String ((int) (getProgress() * 100.0)) + " %";
    return quitNote.isNotEmpty() ? percent + juce::String::fromUTF8 (" · ") + quitNote : percent;
}

void JobOverlay::requestCancel()
{
    // A repeated cancel does nothing. The flag is never taken back, so the report says cancelled
    // even when the work completes before it notices.
    if (cancelRequested || reported)
        return;
    cancelRequested = true;
    worker->signalThreadShouldExit();
    repaint();
}

void JobOverlay::showCardNow()
{
    if (cardShown)
        return;
    cardShown = true;
    repaint();
}

void JobOverlay::timerCallback()
{
    if (reported)
        return;

    if (worker->finished.load())
    {
        worker->stopThread (-1); // its run has returned: no real wait
        reported = true;
        if (std::exchange (askingQuit, false))
            resized(); // the question has no more to ask: the report says what the work did
        stopTimer();
        // Tells whether a cancel was asked for, not whether the work broke off early.
        const bool cancelled = cancelRequested;
        // Runs directly, while the report below is only posted, so the end of the work is known
        // before its outcome.
        if (onWorkEnded)
            onWorkEnded();
        postReport ([done = onDone, after = afterReport, cancelled] {
            if (done)
                done (cancelled);
            if (*after)
                (*after) (cancelled);
        });
        return;
    }

    // The unsigned subtraction stays right when the millisecond counter wraps round to 0.
    if (! cardShown && juce::Time::getMillisecondCounter() - startedMs >= (juce::uint32) revealMs)
    {
        cardShown = true;
        repaint();
        return;
    }

    // Steps of a tenth of a percent limit the repaints: 0.4567 and 0.4569 both give 456.
    const int permille = (int) (getProgress() * 1000.0);
    if (cardShown && permille != shownPermille)
    {
        shownPermille = permille;
        // Covers just the bar and the status line: the 8 px bar, a 10 px gap and 22 px of text,
        // with 2 px around them.
        repaint (bar.getUnion (bar.translated (0, bar.getHeight() + 10).withHeight (22)).expanded (2));
    }
}

void JobOverlay::resized()
{
    const int w = getWidth(), h = getHeight();
    // The size depends on askingQuit, so every change of that flag has to be followed by a call of
    // this method.
    const int cw = askingQuit ? askingCardWidth : cardWidth, ch = askingQuit ? askingCardHeight : cardHeight;
    card = { w / 2 - cw / 2, h / 2 - ch / 2, cw, ch };
    bar = { card.getX() + 26, card.getY() + 84, cw - 52, 8 };
    button = { card.getRight() - 166, card.getBottom() - 66, 140, 42 };

    // The question's buttons, right-aligned from the last, each as wide as its label needs.
    int right = card.getRight() - 26;
    const juce::Font label (14.5f, juce::Font::bold);
    // Goes from the last button to the first, since each one's right edge depends on the widths of
    // those after it, plus 10 px between them.
    for (int i = numQuitButtons; --i >= 0;)
    {
        const int width = (int) std::ceil (label.getStringWidthFloat (cz (quitLabels[i]))) + 52;
        quitButtons[(size_t) i] = { right - width, card.getBottom() - 66, width, 42 };
        right -= width + 10;
    }

    // In the window now: the shadows for the window's scale, the question's too, so that it comes
    // without a pause.
    const auto scale = getApproximateScaleFactorForComponent (this);
    shadow = prepareCardShadow (cardWidth, cardHeight, scale);
    askingShadow = prepareCardShadow (askingCardWidth, askingCardHeight, scale);
}

void JobOverlay::paint (juce::Graphics& g)
{
    // Input is blocked from the first moment; the picture changes only once the work takes long.
    if (! cardShown)
        return;

    ModalOverlay::paint (g);
    drawCard (g, card, title);

    g.setColour (Palette::control);
    g.fillRoundedRectangle (bar.toFloat(), 4.0f);
    g.setColour (Palette::accent);
    // The fill's width is the done share of the bar: at 0.25 a bar 400 px wide is filled for 100
    // px.
    g.fillRoundedRectangle (bar.toFloat().withWidth ((float) bar.getWidth() * (float) getProgress()), 4.0f);

    g.setColour (Palette::textDim);
    g.setFont (12.5f);
    g.drawText (getStatusText(), juce::Rectangle<int> (bar.getX(), bar.getBottom() + 10, bar.getWidth(), 22),
                juce::Justification::centredLeft, true);

    if (! askingQuit)
    {
        drawButton (g, button, juce::String::fromUTF8 ("Zrušit"), false, hover && ! cancelRequested);
        return;
    }
    g.setColour (Palette::text);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (cz (quitQuestion), bar.getX(), card.getY() + 140, bar.getWidth(), 24, juce::Justification::centredLeft, true);
    g.setFont (juce::Font (13.5f));
    g.drawFittedText (cz (quitDetail), bar.getX(), card.getY() + 170, bar.getWidth(), 40, juce::Justification::topLeft, 2);
    for (int i = 0; i < numQuitButtons; ++i)
        drawButton (g, quitButtons[(size_t) i], cz (quitLabels[i]), i == numQuitButtons - 1, hoverQuit == i);
}

void JobOverlay::mouseMove (const juce::MouseEvent& e)
{
    if (askingQuit)
    {
        int over = -1;
        for (int i = 0; i < numQuitButtons; ++i)
            if (quitButtons[(size_t) i].contains (e.getPosition()))
                over = i;
        // Repaints only when the pointer moves to another button or off them, not on each mouse
        // move.
        if (over != hoverQuit)
        {
            hoverQuit = over;
            setMouseCursor (over >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
            repaint (card);
        }
        return;
    }
    // Before the card shows, the overlay takes the mouse but nothing on it may look clickable.
    const bool on = cardShown && (button.contains (e.getPosition()) || closeBounds (card).contains (e.getPosition()));
    if (on != hover)
    {
        hover = on;
        setMouseCursor (on ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint (button);
    }
}

void JobOverlay::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    hoverQuit = -1;
    repaint (card);
}

void JobOverlay::mouseUp (const juce::MouseEvent& e)
{
    if (askingQuit)
    {
        for (int i = 0; i < numQuitButtons; ++i)
            if (quitButtons[(size_t) i].contains (e.getPosition()))
                return answerQuit (quitAnswers[i]);
        // The close glyph answers the question here; without one it cancels the job, as below.
        if (closeBounds (card).contains (e.getPosition()))
            answerQuit (WindowLifecycle::QuitAnswer::keepWorking);
        return;
    }
    // A click before the card is visible is swallowed, so nobody cancels a job through a button
    // they cannot see.
    if (cardShown && (button.contains (e.getPosition()) || closeBounds (card).contains (e.getPosition())))
        requestCancel();
}
