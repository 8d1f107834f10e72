#include "app/JobOverlay.h"

#include "app/LeftJobs.h"
#include "look/Palette.h"

using brenvo::Palette;

class JobOverlay::Worker : public juce::Thread
{
public:
    explicit Worker (Work w) : juce::Thread ("Brenvo job"), work (std::move (w)) {}
    // Only once the thread has ended (it is the thread's owner that lets it go).
    ~Worker() override { stopThread (-1); }

    void run() override
    {
        work ([this] (double done) {
            progress.store (juce::jlimit (0.0, 1.0, done));
            return ! threadShouldExit();
        });
        work = nullptr; // what it holds (a large snapshot) is freed here, not where it is deleted
        finished.store (true);
    }

    std::atomic<bool> finished { false };
    std::atomic<double> progress { 0.0 };

private:
    Work work;
};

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
    cancelledForQuit = ! reported;
    cardShown = true;
    requestCancel();
    repaint();
}

juce::String JobOverlay::getStatusText() const
{
    if (cancelledForQuit)
        return juce::String::fromUTF8 ("Ruším kvůli zavírání Brenva…");
    if (cancelRequested)
        return juce::String::fromUTF8 ("Ruším…");
    const auto percent = juce::String ((int) (getProgress() * 100.0)) + " %";
    return quitNote.isNotEmpty() ? percent + juce::String::fromUTF8 (" · ") + quitNote : percent;
}

void JobOverlay::requestCancel()
{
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
        stopTimer();
        const bool cancelled = cancelRequested;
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

    if (! cardShown && juce::Time::getMillisecondCounter() - startedMs >= (juce::uint32) revealMs)
    {
        cardShown = true;
        repaint();
        return;
    }

    const int permille = (int) (getProgress() * 1000.0);
    if (cardShown && permille != shownPermille)
    {
        shownPermille = permille;
        repaint (bar.getUnion (bar.translated (0, bar.getHeight() + 10).withHeight (22)).expanded (2));
    }
}

void JobOverlay::resized()
{
    const int w = getWidth(), h = getHeight();
    card = { w / 2 - cardWidth / 2, h / 2 - cardHeight / 2, cardWidth, cardHeight };
    bar = { card.getX() + 26, card.getY() + 84, cardWidth - 52, 8 };
    button = { card.getRight() - 166, card.getBottom() - 66, 140, 42 };
    // In the window now: the shadow for the window's scale.
    shadow = prepareCardShadow (cardWidth, cardHeight, getApproximateScaleFactorForComponent (this));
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
    g.fillRoundedRectangle (bar.toFloat().withWidth ((float) bar.getWidth() * (float) getProgress()), 4.0f);

    g.setColour (Palette::textDim);
    g.setFont (12.5f);
    g.drawText (getStatusText(), juce::Rectangle<int> (bar.getX(), bar.getBottom() + 10, bar.getWidth(), 22),
                juce::Justification::centredLeft, true);

    drawButton (g, button, juce::String::fromUTF8 ("Zrušit"), false, hover && ! cancelRequested);
}

void JobOverlay::mouseMove (const juce::MouseEvent& e)
{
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
    repaint (button);
}

void JobOverlay::mouseUp (const juce::MouseEvent& e)
{
    if (cardShown && (button.contains (e.getPosition()) || closeBounds (card).contains (e.getPosition())))
        requestCancel();
}
