/*
 * Draws the update dialog and moves it from offer through downloading to installing, with failed
 * reachable from the last two and leading back to downloading on a retry. Clicks start or stop the
 * transfer, while a timer polls the download's shared outcome and makes the later state changes.
 * Card height and button places depend on the state, so a state change has to be followed by
 * resized() before the next paint or click. Closing goes through finish(), which reports once and
 * also bars any further download or install.
 */
#include "app/UpdateOverlay.h"

#include "look/Palette.h"

using brenvo::Palette;

namespace
{
// The Czech literals hold bytes beyond ASCII, which juce::String's plain const char* constructor
// does not accept, so they are decoded as UTF-8 here.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

void drawTitle (juce::Graphics& g, juce::Rectangle<int> card, int y, const juce::String& text, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (text, juce::Rectangle<int> (card.getX() + 26, y, card.getWidth() - 52, 28),
                juce::Justification::centredLeft, true);
}

void drawBody (juce::Graphics& g, juce::Rectangle<int> card, int y, int height, const juce::String& text)
{
    g.setColour (Palette::textDim);
    g.setFont (juce::Font (14.0f));
    g.drawFittedText (text, juce::Rectangle<int> (card.getX() + 26, y, card.getWidth() - 52, height),
                      juce::Justification::topLeft, 3);
}

void drawLine (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    g.setColour (Palette::text);
    g.setFont (juce::Font (14.0f));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}
} // namespace

UpdateOverlay::UpdateOverlay (brenvo::update::Info offered, juce::String installed,
                              std::function<juce::String (const juce::File&)> install, std::function<void()> close)
    : info (std::move (offered)), installedVersion (std::move (installed)), onInstall (std::move (install)),
      onClose (std::move (close))
{
    // Runs for the dialog's whole life at 20 polls a second; outside downloading a poll returns at
    // once.
    startTimer (50);
}

UpdateOverlay::~UpdateOverlay()
{
    stopTimer();
    download.reset();
}

juce::Rectangle<int> UpdateOverlay::getCancelDownloadButton() const noexcept
{
    // Ends 26 px from the card's right edge (216 - 190), level with the primary button whose place
    // it takes, so resized() must have run first.
    return { card.getRight() - 216, primaryButton.getY(), 190, primaryButton.getHeight() };
}

void UpdateOverlay::resized()
{
    int h = 300;
    switch (state)
    {
        // One 28 px row for each note, six at most: 3 notes give 359, 6 or more give 443. paint()
        // caps its rows at the same six, and since it places the info box from the bottom edge,
        // the gap between notes and box stays 13 px.
        case offer: h = 275 + 28 * juce::jmin (info.notes.size(), 6); break;
        case downloading: h = 250; break;
        case installing: h = 280; break;
        case failed: h = 300; break;
    }
    card = { getWidth() / 2 - 270, getHeight() / 2 - h / 2, 540, h };
    // Offsets assume the 540 px card: 344 + 170 leaves the 26 px margin, and the secondary button
    // ends at 336, 8 px before this one.
    primaryButton = { card.getX() + 344, card.getBottom() - 64, 170, 40 };
    secondaryButton = { card.getX() + 206, card.getBottom() - 64, 130, 40 };
    progressBar = { card.getX() + 26, card.getY() + 130, 488, 14 };
}

void UpdateOverlay::paint (juce::Graphics& g)
{
    ModalOverlay::paint (g);
    drawCard (g, card, cz ("Aktualizace Brenvo"));
    const int x = card.getX(), y = card.getY(), w = card.getWidth();

    switch (state)
    {
        case offer:
        {
            drawTitle (g, card, y + 66, cz ("Je tu nová verze ") + info.version, Palette::text);
            drawBody (g, card, y + 98, 22,
                      cz ("Máš verzi ") + installedVersion + cz (". Stažení má ")
                          + brenvo::update::formatMegabytes (info.size) + ".");
            for (int i = 0; i < juce::jmin (info.notes.size(), 6); ++i)
            {
                const int top = y + 130 + 28 * i;
                g.setColour (Palette::accent);
                g.fillEllipse ((float) x + 30.0f, (float) top + 10.0f, 7.0f, 7.0f);
                drawLine (g, { x + 48, top, w - 74, 28 }, info.notes[i]);
            }
            const juce::Rectangle<int> box (x + 26, card.getBottom() - 132, w - 52, 56);
            g.setColour (Palette::control);
            g.fillRoundedRectangle (box.toFloat(), 12.0f);
            g.setColour (juce::Colour (0xffc9c4dc));
            g.setFont (juce::Font (13.0f));
            g.drawFittedText (cz ("Projekt se před aktualizací sám uloží. Po instalaci se Brenvo znovu spustí "
                                  "a otevře ho tam, kde jsi skončil."),
                              { box.getX() + 14, box.getY() + 6, juce::jmax (box.getWidth() - 28, 0), 44 },
                              juce::Justification::centredLeft, 2);
            drawButton (g, secondaryButton, cz ("Později"), false, hover == 2);
            drawButton (g, primaryButton, cz ("Aktualizovat teď"), true, hover == 1);
            break;
        }
        case downloading:
        {
            drawTitle (g, card, y + 66, cz ("Stahuji verzi ") + info.version, Palette::text);
            drawBody (g, card, y + 98, 22, cz ("Nezavírej Brenvo, za chvíli to bude hotové."));
            // After a stopped download has been dropped the state is still downloading, so a paint
            // can find no download here.
            const juce::int64 got = download != nullptr ? download->received.load() : 0;
            // An offer may carry size 0, which would divide by zero; the share then stays at 0.
            // With 5 of 20 MB it is 0.25, which fills 122 of the bar's 488 px and reads 25 %.
            const double f = info.size >= 1 ? juce::jlimit (0.0, 1.0, (double) got / (double) info.size) : 0.0;
            g.setColour (Palette::control);
            g.fillRoundedRectangle (progressBar.toFloat(), 7.0f);
            g.setColour (Palette::accent);
            // Never narrower than the bar is high (14 px), so the 7 px corners still form a full
            // circle at the very start.
            g.fillRoundedRectangle (progressBar.toFloat().withWidth (juce::jmax ((float) progressBar.getWidth() * (float) f, 14.0f)), 7.0f);
            drawBody (g, card, progressBar.getBottom() + 10, 22,
                      brenvo::update::formatMegabytes (got) + " z " + brenvo::update::formatMegabytes (info.size)
                          + " (" + juce::String ((int) (f * 100.0)) + " %)");
            drawButton (g, getCancelDownloadButton(), cz ("Zrušit stahování"), false, hover == 1);
            break;
        }
        case installing:
        {
            drawTitle (g, card, y + 66, cz ("Připravuji instalaci"), Palette::text);
            const char* steps[] = { "Soubor je stažený a sedí (kontrolní součet)", "Projekt je uložený",
                                    "Zavírám Brenvo a spouštím instalátor…" };
            for (int i = 0; i < 3; ++i)
            {
                const int top = y + 108 + 34 * i;
                const juce::Rectangle<float> dot ((float) x + 26.0f, (float) top + 4.0f, 20.0f, 20.0f);
                g.setColour (i < 2 ? Palette::accent.colour() : Palette::control.colour());
                g.fillEllipse (dot);
                g.setColour (juce::Colours::white);
                g.setFont (juce::Font (12.0f, juce::Font::bold));
                g.drawText (i < 2 ? cz ("✓") : juce::String ("3"), dot, juce::Justification::centred, false);
                drawLine (g, { x + 58, top, w - 84, 28 }, cz (steps[i]));
            }
            drawBody (g, card, y + 218, 40, cz ("Na konci instalátoru si vybereš, jestli se Brenvo rovnou spustí."));
            break;
        }
        case failed:
        {
            drawTitle (g, card, y + 66, cz ("Aktualizace se nepovedla"), Palette::redLight);
            drawBody (g, card, y + 102, 110,
                      error + "\n" + cz ("Nic se nezměnilo, Brenvo běží dál ve staré verzi. Kdyby to nešlo, stáhni instalátor ručně z ")
                          + brenvo::update::websiteHost + ".");
            drawButton (g, secondaryButton, cz ("Zavřít"), false, hover == 2);
            drawButton (g, primaryButton, cz ("Zkusit znovu"), true, hover == 1);
            break;
        }
    }
}

void UpdateOverlay::setHover (int h)
{
    // Mouse moves come in streams; only a real change costs a cursor switch and a repaint.
    if (h == hover)
        return;
    hover = h;
    setMouseCursor (h != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void UpdateOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Hover 1 means whichever main button the state shows, the cancel button while downloading.
    // paint() reads the number the same way, and installing has no buttons to light up.
    const auto primary = state == downloading ? getCancelDownloadButton() : primaryButton;
    if (state != installing && primary.contains (p))
        setHover (1);
    else if ((state == offer || state == failed) && secondaryButton.contains (p))
        setHover (2);
    else
        setHover (0);
}

void UpdateOverlay::mouseExit (const juce::MouseEvent&)
{
    hover = 0;
    repaint();
}

void UpdateOverlay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Tested before the buttons and in every state; while installing, cancelDownload() turns the
    // click down.
    if (closeBounds (card).contains (p))
    {
        cancelDownload();
        return;
    }
    switch (state)
    {
        case offer:
        case failed:
            if (secondaryButton.contains (p))
                finish();
            else if (primaryButton.contains (p))
                startDownload();
            break;
        case downloading:
            if (getCancelDownloadButton().contains (p))
                cancelDownload();
            break;
        case installing: break;
    }
}

void UpdateOverlay::cancelDownload()
{
    // Once the installer is being handed over there is nothing left to cancel, so Escape and the
    // close glyph do nothing until that fails.
    if (state == installing)
        return;
    // Only signals and does not wait, so the click returns at once; a later poll drops the ended
    // download.
    if (download != nullptr)
        download->signalThreadShouldExit();
    finish();
}

void UpdateOverlay::finish()
{
    if (finished)
        return;
    // Set before posting, so a second click or Escape cannot report twice. timerCallback() reads
    // it too, and so refuses to install a download that got verified just as the user cancelled.
    finished = true;
    postReport ([callback = onClose] { if (callback) callback(); });
}

void UpdateOverlay::startDownload()
{
    // The close has already been posted; a new transfer would start under a dialog that is going
    // away.
    if (finished)
        return;
    download.reset(); // waits for an earlier attempt's thread
    // A new object for each attempt, because the finished and failed flags of the old one are
    // never reset.
    download = std::make_unique<UpdateDownload> (info);
    // Both settings must be in place before startThread(), which copies them into the thread's
    // job.
    download->caFile = caFile;
    download->stallTimeoutMs = stallTimeoutMs;
    state = downloading;
    resized();
    download->startThread();
    repaint();
}

void UpdateOverlay::timerCallback()
{
    if (state != downloading || download == nullptr)
        return;

    // The thread stores this flag last, so once it reads true the failed and verified flags and
    // the error text are settled.
    if (download->finished.load())
    {
        if (download->failed.load())
        {
            error = download->getError();
            state = failed;
        }
        else if (finished || ! download->verified.load())
        {
            // A stopped download: the dialog is closing, and nothing unverified is ever run.
            download.reset();
            // The state stays downloading with no download, so later polls stop at the first test
            // until the posted close arrives.
            return;
        }
        else
        {
            // Changed before the call, so that if onInstall lets messages through, neither a
            // cancel nor another poll can act on the same download.
            state = installing;
            resized();
            repaint();
            // An empty text means success and leaves the dialog in installing; a missing callback
            // counts as a failure.
            const auto problem = onInstall ? onInstall (download->file) : cz ("Instalátor se nepodařilo spustit.");
            if (problem.isNotEmpty())
            {
                error = problem;
                state = failed;
            }
        }
        // The state has changed on each path that gets here, and the failed card is 300 px high
        // against 250 while downloading.
        resized();
    }
    repaint();
}
