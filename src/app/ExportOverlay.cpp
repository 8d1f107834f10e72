/*
 * Shows the export dialog and carries one export from choice to result. The idle card takes a
 * format and a loudness target, the file chooser supplies a path, and an ExportJob thread does the
 * work while a timer polls its progress and end. Painting, hovering and clicking share the
 * rectangles that resized() computes from the state, so each change of card height needs resized()
 * before the repaint. The outcome leaves through callbacks guarded by jobReportDue and closing,
 * which keep it from being reported or closed twice. An overlay destroyed with a job still in hand
 * passes the job on instead of joining its thread.
 */
#include "app/ExportOverlay.h"

#include "app/LeftJobs.h"
#include "look/Palette.h"
#include "engine/AudioEngine.h"
#include "platform/Processes.h"
#include "platform/FileChoosers.h"
#include "platform/UserFolders.h"

#include <cmath>

using brenvo::Palette;

namespace
{
// Text with Czech letters must be decoded as UTF-8, because juce::String takes a plain char
// literal as ASCII. Literals without such letters go in directly.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Selection wins over hover. The cast to uint8 picks the withAlpha overload that counts 0 to 255,
// so 0x47 (71) is about 28 % opacity.
juce::Colour rowFill (bool selected, bool hovered)
{
    if (selected)
        return Palette::accent.colour().withAlpha ((juce::uint8) 0x47);
    return hovered ? Palette::control.colour().brighter (0.1f) : Palette::control.colour();
}

// The 1.5 px stroke is centred on an edge inset by 0.5 px, so it reaches 0.25 px outside r. The
// margin that setHover() adds to its repaint covers that.
void drawSelectionOutline (juce::Graphics& g, juce::Rectangle<int> r, float corner)
{
    g.setColour (Palette::accent);
    g.drawRoundedRectangle (r.toFloat().reduced (0.5f), corner, 1.5f);
}
} // namespace

ExportOverlay::ExportOverlay (AudioEngine& engineIn, juce::String songNameIn, juce::File folderIn,
                              std::function<void()> onCloseIn)
    : engine (engineIn),
      songName (std::move (songNameIn)),
      folder (std::move (folderIn)),
      onClose (std::move (onCloseIn))
{
    // Read once, so the length shown and the check that lets the export button work agree for as
    // long as the card is open.
    lengthSeconds = engine.renderLength();
    // The timer runs from the start, but timerCallback() returns at once until a job is running.
    startTimer (50);
}

ExportOverlay::~ExportOverlay()
{
    stopTimer();
    // Dropped before anything else, so that the file chooser does not outlive the card that opened
    // it.
    chooser.reset();
    if (job == nullptr)
        return;
    job->signalThreadShouldExit();

    // Nothing here waits for the render: its thread is left to end alone. When the card went
    // before it reported, the owner still hears what the work did once it has ended, which may
    // be a file made in its last moments.
    std::function<void()> ended;
    // The raw pointer is taken before the job is moved away below. The outcome is read into a
    // plain value when this function runs, so the posted report no longer needs the job, and the
    // callback is a copy because the overlay is gone by then.
    if (jobReportDue)
        ended = [work = job.get(), id = getSerial(), reported = onJobReported] {
            postReportFor (id, [reported, report = reportOf (*work, false)] {
                if (reported)
                    reported (report);
            });
        };
    LeftJobs::leave (std::move (job), std::move (ended));
}

// A failure is checked first and wins over the other flags. A job counts as made only when it
// finished without being cancelled, and anything else keeps the outcome that a fresh JobReport
// starts with.
ExportOverlay::JobReport ExportOverlay::reportOf (const ExportJob& job, bool outcomeShown)
{
    JobReport report;
    report.outcomeShown = outcomeShown;
    if (job.failed.load())
    {
        report.outcome = JobReport::Outcome::failed;
        report.error = job.getErrorText();
    }
    else if (job.finished.load() && ! job.cancelled.load())
    {
        report.outcome = JobReport::Outcome::made;
    }
    return report;
}

//==============================================================================
float ExportOverlay::targetLufsFor (int index)
{
    // The order must match the texts in targetText(). Entry 0 is no real target: startExport()
    // switches the loudness change off for index 0. An index out of range is clamped, so -1 gives
    // entry 0.
    static constexpr float targets[numTargets] = { 0.0f, -14.0f, -9.0f, -16.0f };
    return targets[juce::jlimit (0, numTargets - 1, index)];
}

juce::String ExportOverlay::targetText (int index)
{
    static const char* const texts[numTargets] = { "Beze změny", "Spotify −14", "Hlasitě −9", "Tišeji −16" };
    return cz (texts[juce::jlimit (0, numTargets - 1, index)]);
}

// Rounds to whole seconds before splitting, so 59.6 becomes "1:00" and not "0:60". Minutes are not
// folded into hours: 3725 s gives "62:05".
juce::String ExportOverlay::lengthText (double seconds)
{
    const auto whole = (juce::int64) std::round (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

// Rounds halves away from zero, so -14.25 is shown as -14.3. successText() repeats this rounding
// where its figures have to add up.
juce::String ExportOverlay::oneDecimal (float value)
{
    const double rounded = std::round ((double) value * 10.0) / 10.0;
    // A value that rounds to zero is shown as 0.0, never as -0.0.
    return juce::String (rounded == 0.0 ? 0.0 : rounded, 1);
}

// Builds the path, then an optional paragraph on what was done to the loudness, then the levels of
// the file with their warnings. resultTextLines() counts the line breaks put in here to size the
// card.
juce::String ExportOverlay::successText (const juce::File& file, const ExportFigures& f)
{
    // An amplitude of 0.5 gives -6.0. Zero has no logarithm, so it is shown as -100.0.
    auto dB = [] (float linear) { return oneDecimal (linear > 0.0f ? 20.0f * std::log10 (linear) : -100.0f); };

    juce::String loudness;
    if (f.measuredLufs > -99.0f)
    {
        // The applied gain is the whole of it: the share the MP3's peaks took back is within it.
        loudness << "Hlasitost byla " << oneDecimal (f.measuredLufs) << " LUFS, upravil jsem ji o "
                 << oneDecimal (f.appliedGainDb) << " dB";
        // mp3LoweredDb is a positive amount and is shown negated, as a part of the gain: 0.8 reads
        // as "-0.8".
        if (f.mp3LoweredDb > 0.0f)
            loudness << cz (", z toho ") << oneDecimal (-f.mp3LoweredDb)
                     << cz (" dB kvůli špičkám, které kódování MP3 zvedlo nad -1 dB");
        loudness << ".";
        // What held the gain back, where it fell short of the target.
        const float shortBy = f.targetLufs - f.fileLufs;
        // A smaller shortfall would be printed as 0.0, so it is not mentioned.
        const bool belowTarget = shortBy >= 0.05f;
        // A gain held back by the song's own peaks is explained here, and the MP3 shortfall
        // sentence below is used only when that was not the cause. The shortfall is therefore
        // given once at most.
        if (f.peakLimited)
        {
            if (f.limiterOn)
                loudness << cz (" Víc to nešlo kvůli špičkám: i za zapnutým limiterem na hlavní stopě sahaly před úpravou k ")
                         << dB (f.songPeak) << cz (" dB a soubor smí mít nejvýš -1 dB");
            else
                loudness << cz (" Víc to nešlo kvůli špičkám (před úpravou sahaly k ") << dB (f.songPeak) << cz (" dB, soubor smí mít nejvýš -1 dB)");
            if (belowTarget)
                loudness << cz (", skladba zůstala o ") << oneDecimal (shortBy) << cz (" dB tišší než cíl");
            loudness << ".";
            if (! f.limiterOn)
                loudness << cz (" Zkus ji přidat limiterem na hlavní stopě.");
        }
        else if (f.mp3LoweredDb > 0.0f && belowTarget)
        {
            loudness << cz (" Skladba proto zůstala o ") << oneDecimal (shortBy) << cz (" dB tišší než cíl.");
        }
        // The encoder itself moves the loudness a little: said, so that the figures as shown add
        // up to the file's.
        if (f.mp3 && f.fileLufs > -69.0f)
        {
            const auto tenths = [] (float v) { return std::round ((double) v * 10.0); }; // as oneDecimal shows them
            // Works on the rounded tenths, not on the raw values. Measured -18.3 with a gain of
            // 4.3 and a file at -13.9 gives (-139 + 183 - 43) / 10 = 0.1 dB, which the reader can
            // check from the printed figures.
            const auto moved = (float) ((tenths (f.fileLufs) - tenths (f.measuredLufs) - tenths (f.appliedGainDb)) / 10.0);
            if (moved >= 0.05f)
                loudness << cz (" Samo kódování MP3 hlasitost zvedlo o ") << oneDecimal (moved) << " dB.";
            else if (moved <= -0.05f)
                loudness << cz (" Samo kódování MP3 hlasitost snížilo o ") << oneDecimal (-moved) << " dB.";
        }
        loudness << "\n";
    }

    // A silent file has a peak of 0 and is shown as -100.0 dB instead of minus infinity.
    const float peakDb = f.filePeak > 0.0f ? 20.0f * std::log10 (f.filePeak) : -100.0f;
    juce::String text;
    text << file.getFullPathName() << "\n\n" << loudness;
    if (f.fileLufs > -69.0f)
        text << cz ("Hlasitost souboru: ") << oneDecimal (f.fileLufs) << " LUFS. ";
    text << cz ("Nejvyšší úroveň zvuku: ") << oneDecimal (peakDb) << " dB.";
    if (f.overCeiling)
        text << cz (" Pozor, ani po ") << ExportJob::maxEncodings << cz (" kódováních nezůstaly špičky MP3 pod -1 dB.");
    // The warning starts just under full scale: a peak of 0.99 is about -0.09 dB and already
    // brings it up. The advice then depends on whether a limiter was on.
    if (f.filePeak > 0.0f && peakDb > -0.1f)
    {
        text << cz (" Pozor, na hranici nebo přes 0 dB zvuk zkresluje. ");
        text << (f.limiterOn ? cz ("Sniž hlasitost stop nebo zvol cílovou hlasitost, ta špičky hlídá.")
                             : cz ("Sniž hlasitost stop nebo přidej Limiter na hlavní stopu."));
    }
    return text;
}

int ExportOverlay::resultTextLines() const
{
    // As the text is drawn: 14 pt, wrapped at the card's inner width, with a little slack for
    // words that do not fill their line.
    const juce::Font font (14.0f);
    // Font size and inner width must follow what paint() uses for the result text, or the card's
    // height would not fit what is drawn.
    const float width = 0.9f * (float) (cardWidth - 52);
    int lines = 0;
    // Each paragraph counts as one line at least, which keeps the blank line after the path. One
    // that measures 2.3 widths counts as 3 lines.
    for (const auto& paragraph : juce::StringArray::fromLines (resultText))
        lines += std::max (1, (int) std::ceil (font.getStringWidthFloat (paragraph) / width));
    return lines;
}

// The comparison ignores case, so with ".mp3" a file named "Mix.MP3" stays as it is. Any other
// ending is replaced, not added to: "mix.wav" becomes "mix.mp3".
juce::File ExportOverlay::withFormatExtension (const juce::File& chosen, int index)
{
    const auto& extension = exportFormats[juce::jlimit (0, numExportFormats - 1, index)].extension;
    return chosen.hasFileExtension (extension) ? chosen : chosen.withFileExtension (extension);
}

//==============================================================================
void ExportOverlay::resized()
{
    const int w = getWidth(), h = getHeight();
    // Only the result card grows, by the lines beyond the resultLines it has room for anyway.
    const int extraLines = state == done ? std::max (0, resultTextLines() - resultLines) : 0;
    const int cardH = state == idle                    ? idleCardHeight
                      : state == running && askingQuit ? askingCardHeight
                                                       : busyCardHeight + extraLines * resultLineHeight;
    // The card is centred, so a change of height also moves its top. All the rectangles below are
    // derived from it and have to be computed again together.
    card = { w / 2 - cardWidth / 2, h / 2 - cardH / 2, cardWidth, cardH };

    // Rows are 44 px high at a 52 px pitch, which leaves gaps of 8 px. A fourth row would end at
    // 312, just above the caption drawn 20 px over the chips at 342.
    for (int i = 0; i < numExportFormats; ++i)
        formatRows[i] = { card.getX() + 26, card.getY() + 112 + 52 * i, 568, 44 };
    // Chips are 137 px wide at a 143 px pitch. Four of them span 566 px, which fits the 568 px of
    // the rows.
    for (int i = 0; i < numTargets; ++i)
        targetChips[i] = { card.getX() + 26 + 143 * i, card.getY() + 342, 137, 34 };

    // The buttons hang from the card's bottom edge, so they follow its height. The secondary one
    // ends at 416 and the primary starts at 424.
    primaryButton = { card.getX() + 424, card.getBottom() - 64, 170, 40 };
    secondaryButton = { card.getX() + 286, card.getBottom() - 64, 130, 40 };
    progressBar = { card.getX() + 26, card.getY() + 120, 568, 14 };
    quitButtons[0] = { card.getX() + 26, card.getBottom() - 64, 150, 40 };
    quitButtons[1] = { card.getX() + 246, card.getBottom() - 64, 170, 40 };
    quitButtons[2] = primaryButton;
    // In the window now: the busy card's shadow for the window's scale.
    busyCardShadow = prepareCardShadow (cardWidth, busyCardHeight, getApproximateScaleFactorForComponent (this));

    // Being opaque means that a picture of the window is held, since captureBackground() sets it
    // only for a valid one.
    if (isOpaque())
        captureBackground(); // the window was resized beneath
}

void ExportOverlay::captureBackground()
{
    // Without a parent or a size there is nothing to take, and an earlier picture stays in use.
    auto* parent = getParentComponent();
    if (parent == nullptr || getWidth() <= 0 || getHeight() <= 0)
        return;

    // While the render runs the window beneath stays as it is: one picture of it, dimmed by this
    // dialog, spares painting the whole arrangement under every progress step. The dialog is not
    // opaque while the picture is taken, or the parent would leave out everything it covers.
    setOpaque (false);
    // The snapshot paints the parent with its children, this dialog among them. The flag makes
    // paint() draw nothing, so the card does not end up in its own background.
    capturing = true;
    stillBackground = parent->createComponentSnapshot (getBounds(), true, getApproximateScaleFactorForComponent (this));
    capturing = false;
    // Opaque only when paint() really has a picture to cover the whole area with. Otherwise the
    // parent must go on painting beneath.
    setOpaque (stillBackground.isValid());
}

void ExportOverlay::paint (juce::Graphics& g)
{
    if (capturing)
        return;
    if (stillBackground.isValid())
        g.drawImage (stillBackground, getLocalBounds().toFloat());
    // The picture is stored undimmed and this layer goes over it on each paint, so the window
    // looks the same with or without a picture.
    g.fillAll (juce::Colour (dimColour));
    drawCard (g, card, "Exportovat hudbu");
    g.setFont (juce::Font (14.0f));

    const int left = card.getX() + 26, width = card.getWidth() - 52;

    if (state == idle)
    {
        g.setColour (Palette::textDim);
        const auto intro = lengthSeconds > 0.0
            ? cz ("Vyrenderuje se celý projekt (stopy, efekty, hlasitosti i automatizace). Délka hudby: ")
                  + lengthText (lengthSeconds) + "."
            : cz ("Projekt je zatím prázdný, nejdřív nahraj nebo vlož nějaký zvuk.");
        g.drawFittedText (intro, left, card.getY() + 62, width, 40, juce::Justification::topLeft, 2);

        for (int i = 0; i < numExportFormats; ++i)
        {
            const auto r = formatRows[i];
            const bool selected = i == formatIndex;
            g.setColour (rowFill (selected, hover == 3 + i));
            g.fillRoundedRectangle (r.toFloat(), 12.0f);
            if (selected)
                drawSelectionOutline (g, r, 12.0f);

            const float cy = (float) r.getCentreY();
            g.setColour (selected ? Palette::accent.colour() : Palette::textDim.colour());
            // The 12 px dot and the 4 px hole drawn over it when selected share the centre x + 22,
            // which gives a radio button.
            g.fillEllipse ((float) r.getX() + 16.0f, cy - 6.0f, 12.0f, 12.0f);
            if (selected)
            {
                g.setColour (juce::Colour (0xff07070a));
                g.fillEllipse ((float) r.getX() + 20.0f, cy - 2.0f, 4.0f, 4.0f);
            }

            g.setColour (Palette::text);
            g.setFont (juce::Font (14.5f, juce::Font::bold));
            g.drawText (exportFormats[i].label, r.getX() + 42, r.getY(), 140, r.getHeight(),
                        juce::Justification::centredLeft, true);
            g.setColour (Palette::textDim);
            g.setFont (juce::Font (13.0f));
            g.drawText (exportFormats[i].description, r.getX() + 190, r.getY(), r.getWidth() - 190, r.getHeight(),
                        juce::Justification::centredLeft, true);
        }

        g.setColour (Palette::textDim);
        g.setFont (juce::Font (12.5f));
        g.drawText (cz ("Cílová hlasitost (celá skladba se zesílí nebo zeslabí, špička max −1 dB)"),
                    left, targetChips[0].getY() - 20, width, 18, juce::Justification::centredLeft, true);

        for (int i = 0; i < numTargets; ++i)
        {
            const auto r = targetChips[i];
            const bool selected = i == targetIndex;
            g.setColour (rowFill (selected, hover == 7 + i));
            g.fillRoundedRectangle (r.toFloat(), 10.0f);
            if (selected)
                drawSelectionOutline (g, r, 10.0f);
            g.setColour (selected ? Palette::text.colour() : Palette::textDim.colour());
            g.setFont (juce::Font (13.0f, selected ? juce::Font::bold : juce::Font::plain));
            g.drawText (targetText (i), r, juce::Justification::centred, true);
        }

        drawButton (g, secondaryButton, cz ("Zrušit"), false, hover == 2);
        drawButton (g, primaryButton, cz ("Exportovat…"), true, hover == 1);
    }
    else if (state == running)
    {
        // The card can be painted without a job in hand, so the name and the progress fall back to
        // empty and zero.
        const auto name = job != nullptr ? job->target.getFileName() : juce::String();
        g.setColour (Palette::text);
        if (askingQuit)
            g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (askingQuit ? getQuitQuestion() : cz ("Renderuji hudbu do souboru ") + name, left, card.getY() + 66,
                    width, 24, juce::Justification::centredLeft, true);
        g.setFont (juce::Font (14.0f));

        const double progress = job != nullptr ? juce::jlimit (0.0, 1.0, job->progress.load()) : 0.0;
        const auto bar = progressBar.toFloat();
        g.setColour (Palette::control);
        g.fillRoundedRectangle (bar, 7.0f);
        g.setColour (Palette::accent);
        // The fill is at least 14 px wide, twice the corner radius, so it starts as a full circle.
        // At 1 % of 568 px it would be under 6 px, and at 50 % it is 284 px.
        g.fillRoundedRectangle (bar.withWidth (juce::jmax (bar.getWidth() * (float) progress, 14.0f)), 7.0f);

        g.setColour (Palette::textDim);
        g.drawText (getStatusText(), progressBar.getX(), progressBar.getBottom() + 10, progressBar.getWidth(), 22,
                    juce::Justification::centredLeft, true);

        if (askingQuit)
        {
            g.setColour (Palette::text);
            g.drawFittedText (getQuitDetail(), left, progressBar.getBottom() + 42, width, 40, juce::Justification::topLeft, 2);
            // The order must match the answers in mouseUp() and the rectangles in resized(),
            // because all three are tied only by index.
            static const char* const labels[numQuitButtons] = { "Nechat běžet", "Zastavit a zavřít", "Dokončit a zavřít" };
            for (int i = 0; i < numQuitButtons; ++i)
                drawButton (g, quitButtons[i], cz (labels[i]), i == numQuitButtons - 1, hover == 11 + i);
        }
        else if (! stoppingForQuit)
        {
            drawButton (g, primaryButton, cz ("Zrušit export"), false, hover == 1);
        }
    }
    else
    {
        g.setColour (succeeded ? Palette::accentLight.colour() : Palette::redLight.colour());
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (resultTitle, left, card.getY() + 66, width, 26, juce::Justification::centredLeft, true);

        g.setColour (Palette::text);
        g.setFont (juce::Font (14.0f));
        // The same line count as in resized(), so the text gets the height that the card was made
        // for.
        const int lines = std::max (resultLines, resultTextLines());
        g.drawFittedText (resultText, left, card.getY() + 100, width, lines * resultLineHeight, juce::Justification::topLeft, lines);

        if (succeeded)
            drawButton (g, secondaryButton, cz ("Zobrazit složku"), false, hover == 2);
        drawButton (g, primaryButton, "Hotovo", true, hover == 1);
    }
}

//==============================================================================
int ExportOverlay::hoverAt (juce::Point<int> p) const
{
    // Codes are 1 and 2 for the main buttons, 3 and up for formats, 7 and up for targets, 11 and
    // up for the quit answers. Each group must end before the next one starts, so there is room
    // for four formats and four targets. While the question is open, only its three buttons react.
    if (state == running && askingQuit)
    {
        for (int i = 0; i < numQuitButtons; ++i)
            if (quitButtons[i].contains (p))
                return 11 + i;
        return 0;
    }
    if (primaryButton.contains (p))
        return 1;
    if (state != running && secondaryButton.contains (p))
        return 2;
    if (state == idle)
    {
        for (int i = 0; i < numExportFormats; ++i)
            if (formatRows[i].contains (p))
                return 3 + i;
        for (int i = 0; i < numTargets; ++i)
            if (targetChips[i].contains (p))
                return 7 + i;
    }
    return 0;
}

void ExportOverlay::mouseMove (const juce::MouseEvent& e)
{
    const int h = hoverAt (e.getEventRelativeTo (this).getPosition());
    // Most moves stay on the same control, and leaving here spares the cursor change and the
    // repaints.
    if (h == hover)
        return;
    setMouseCursor (h != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setHover (h);
}

void ExportOverlay::mouseExit (const juce::MouseEvent&)
{
    setHover (0);
}

// The reverse of hoverAt(): 8 is the second target chip. Code 0 and unused codes give an empty
// rectangle, which setHover() skips.
juce::Rectangle<int> ExportOverlay::hoverBounds (int h) const
{
    if (h == 1)
        return primaryButton;
    if (h == 2)
        return secondaryButton;
    if (h >= 3 && h < 3 + numExportFormats)
        return formatRows[h - 3];
    if (h >= 7 && h < 7 + numTargets)
        return targetChips[h - 7];
    if (h >= 11 && h < 11 + numQuitButtons)
        return quitButtons[h - 11];
    return {};
}

void ExportOverlay::setHover (int h)
{
    // Only the two controls change: a whole repaint would redraw the window beneath as well,
    // which costs the most while an export keeps the processor busy.
    for (const auto area : { hoverBounds (hover), hoverBounds (h) })
        if (! area.isEmpty())
            repaint (area.expanded (2));
    // repaint() only marks the areas. They are painted later and then see the new value.
    hover = h;
}

void ExportOverlay::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();

    // Tested before the state, so the close glyph works on every card, and cancelOrFinish()
    // decides what it means there.
    if (closeBounds (card).contains (p))
    {
        cancelOrFinish();
        return;
    }

    if (state == running && askingQuit)
    {
        using Answer = WindowLifecycle::QuitAnswer;
        static constexpr Answer answers[numQuitButtons] = { Answer::keepWorking, Answer::stopAndQuit, Answer::finishThenQuit };
        // The loop may go on after an answer although answerQuit() has moved the buttons:
        // askingQuit is cleared by then, so a second match has no effect.
        for (int i = 0; i < numQuitButtons; ++i)
            if (quitButtons[i].contains (p))
                answerQuit (answers[i]);
        return;
    }

    if (state == idle)
    {
        for (int i = 0; i < numExportFormats; ++i)
            if (formatRows[i].contains (p))
            {
                formatIndex = i;
                repaint();
                return;
            }
        for (int i = 0; i < numTargets; ++i)
            if (targetChips[i].contains (p))
            {
                targetIndex = i;
                repaint();
                return;
            }
        // An empty project has a length of 0, and the export button then does nothing.
        if (secondaryButton.contains (p))
            finish();
        else if (primaryButton.contains (p) && lengthSeconds > 0.0)
            chooseFile();
    }
    else if (state == running)
    {
        if (primaryButton.contains (p))
            cancelJob();
    }
    else
    {
        // The job is kept after its end because its target is still needed here. A path refused in
        // chooseFile() leads to the result card without any job.
        if (succeeded && secondaryButton.contains (p) && job != nullptr)
        {
            if (! brenvo::platform::revealInFileManager (job->target))
            {
                resultText << "\n" << cz ("Správce souborů se nepodařilo otevřít.");
                repaint();
            }
        }
        else if (primaryButton.contains (p))
        {
            finish();
        }
    }
}

void ExportOverlay::dismiss()
{
    cancelOrFinish();
}

// Asks the job to stop and closes without waiting for it, unlike cancelJob(), which keeps the card
// until the job has ended. A job still running then is left to the destructor.
void ExportOverlay::cancel()
{
    if (job != nullptr)
        job->signalThreadShouldExit();
    finish();
}

void ExportOverlay::cancelOrFinish()
{
    // Escape or the close glyph while the card asks about the window's close: the export goes on.
    if (state == running && askingQuit)
        answerQuit (WindowLifecycle::QuitAnswer::keepWorking);
    else if (state == running)
        cancelJob();
    else
        finish();
}

// Also true after a failure or a stop. It says that the work ended, not that a file was made.
bool ExportOverlay::isWorkDone() const noexcept
{
    return job != nullptr && job->finished.load();
}

void ExportOverlay::waitForQuit (const juce::String& note)
{
    quitNote = note;
    repaint();
}

void ExportOverlay::cancelForQuit()
{
    // Set before the repaint, so the status line switches to the stopping text and the cancel
    // button disappears. timerCallback() clears it when the job ends.
    stoppingForQuit = true;
    cancelJob();
    repaint();
}

void ExportOverlay::askAboutQuit()
{
    // Only a running export has something to ask about, and a second request must not restart an
    // open question.
    if (state != running || askingQuit)
        return;
    askingQuit = true;
    // Lays out the taller card first, because the button rectangles reported below are read from
    // it.
    resized();
    repaint();
    reportForTrials (cz ("Export ještě běží"), getQuitQuestion(), getQuitDetail(),
                     { { cz ("Nechat běžet"), quitButtons[0] }, { cz ("Zastavit a zavřít"), quitButtons[1] },
                       { cz ("Dokončit a zavřít"), quitButtons[2] } });
}

void ExportOverlay::answerQuit (WindowLifecycle::QuitAnswer answer)
{
    // Lets one question have one answer at most.
    if (! askingQuit)
        return;
    askingQuit = false;
    // The hovered code belonged to a quit button that is no longer on the card.
    hover = 0;
    resized();
    repaint();
    // Called last, when the card is already back in its plain running form.
    if (onQuitAnswered)
        onQuitAnswered (answer);
}

juce::String ExportOverlay::getQuitQuestion() const
{
    const auto name = job != nullptr ? job->target.getFileName() : juce::String();
    return cz ("Export „") + name + cz ("“ ještě běží.");
}

juce::String ExportOverlay::getQuitDetail() const
{
    // Uses what was found before the job started, as the file itself may have changed since.
    return targetExisted ? cz ("Když Brenvo zavřeš teď, export se zastaví a dřívější soubor zůstane, jak byl.")
                         : cz ("Když Brenvo zavřeš teď, export se zastaví a soubor nevznikne.");
}

juce::String ExportOverlay::getStatusText() const
{
    if (stoppingForQuit)
        return cz ("Zastavuji export kvůli zavírání Brenva…");
    const double progress = job != nullptr ? juce::jlimit (0.0, 1.0, job->progress.load()) : 0.0;
    // Cuts off instead of rounding, so 0.999 still reads 99 % and 100 % is shown only at full
    // progress.
    const auto percent = juce::String ((int) (progress * 100.0)) + " %";
    return quitNote.isNotEmpty() ? percent + cz (" · ") + quitNote : percent;
}

void ExportOverlay::reportJob()
{
    // Cleared first, so the destructor does not report the same job again.
    jobReportDue = false;
    // A stopped export's card closes with its report; any other shows what the work did.
    const auto report = reportOf (*job, state == done);
    const bool stopped = report.outcome == JobReport::Outcome::stopped;
    // This report closes the card itself. With the flag set, a later finish() does not call
    // onClose a second time.
    if (stopped)
        closing = true;
    // Everything is captured by value, because the overlay may no longer exist once close() has
    // run.
    postReport ([close = stopped ? onClose : nullptr, reported = onJobReported, report]
    {
        if (close)
            close();
        if (reported)
            reported (report);
    });
}

void ExportOverlay::cancelJob()
{
    if (job == nullptr)
        return;
    // The state stays running. The card closes only when timerCallback() sees that the job has
    // finished.
    job->signalThreadShouldExit();
    // The job stops within one block; polling faster closes the dialog right after it.
    startTimer (10);
}

//==============================================================================
void ExportOverlay::chooseFile()
{
    const auto& extension = exportFormats[formatIndex].extension;
    chooser = std::make_unique<juce::FileChooser> (cz ("Kam uložit hotovou hudbu"),
                                                   brenvo::platform::chooserStart (folder.getChildFile (songName + extension), true),
                                                   "*" + extension);

    // The chooser answers later, when the overlay may be gone, so the pointer is checked before
    // use. The format is copied so that the extension matches the one the chooser was opened with.
    juce::Component::SafePointer<ExportOverlay> safe (this);
    const int chosenFormat = formatIndex;
    brenvo::platform::launchChooser (*this, *chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe, chosenFormat] (const juce::FileChooser& fc)
                          {
                              // An answer that arrives when the card has moved on from idle is
                              // dropped, so a second job cannot start.
                              if (safe == nullptr || safe->state != idle)
                                  return;
                              const auto result = fc.getResult();
                              if (result == juce::File())
                                  return;
                              if (const auto problem = brenvo::frameworkPathProblem (result); problem.isNotEmpty())
                              {
                                  // Told on the card as a failed export is: nothing was written.
                                  safe->succeeded = false;
                                  safe->resultTitle = "Export se nepovedl";
                                  safe->resultText = problem;
                                  // The text and the state are set before resized(), which derives
                                  // the card's height from both.
                                  safe->state = done;
                                  safe->resized();
                                  safe->repaint();
                                  return;
                              }
                              safe->startExport (withFormatExtension (result, chosenFormat));
                          });
}

void ExportOverlay::startExport (juce::File file)
{
    // Playback is switched off before the same engine is handed to the job.
    engine.playing.store (false);
    folder = file.getParentDirectory();

    // The proposed folder (the Music folder on a fresh system) may not exist yet; the user
    // chose the path, so make it. When that fails the job reports why.
    if (! folder.isDirectory())
        folder.createDirectory();

    job = std::make_unique<ExportJob> (&engine, file, formatIndex, targetIndex != 0, targetLufsFor (targetIndex));
    // Must be read before the thread starts. Later, a file found there could be the export's own.
    targetExisted = file.exists();
    // Kept because resized() overwrites the card. The repaint at the end has to cover both the old
    // card and the new one.
    const auto idleCard = card;
    state = running;
    resized();
    // Taken after the new layout and before the thread starts, so the snapshot does not compete
    // with the render for the processor.
    captureBackground();
    // From here until reportJob(), destroying the overlay makes the destructor arrange the report.
    jobReportDue = true;
    if (onJobStarted)
        onJobStarted();
    job->startThread();
    // The dimmed window around the cards stays as it is.
    repaint (idleCard.getUnion (card).expanded (cardShadowMargin));
}

void ExportOverlay::timerCallback()
{
    if (state != running || job == nullptr)
        return;

    if (job->finished.load())
    {
        // Waits up to 2 s for the thread to return before its outcome and figures are read.
        job->stopThread (2000);
        if (onWorkEnded)
            onWorkEnded();
        // An open question lapses when the work ends by itself, and onQuitAnswered is not called
        // for it.
        askingQuit = stoppingForQuit = false;

        // The work's own outcome decides: a stop asked as the file went into place is too late.
        if (job->cancelled.load())
        {
            // The state stays running on this path, so without stopping the timer the next tick
            // would report the same job again. On the path below, the done state keeps later ticks
            // out.
            stopTimer();
            reportJob();
            return;
        }

        if (job->failed.load())
        {
            succeeded = false;
            resultTitle = "Export se nepovedl";
            resultText = job->getErrorText();
        }
        else
        {
            succeeded = true;
            resultTitle = cz ("Hotovo, hudba je vyexportovaná");
            resultText = successText (job->target, job->getFigures());
        }

        state = done;
        resized();
        repaint();
        reportForTrials (resultTitle, resultText, {}, { { "Hotovo", primaryButton } });
        // Called after the state has become done, which is how reportJob() knows that the card
        // shows the outcome.
        reportJob();
        return;
    }

    // Only the bar and its percentage move while the job runs: repainting just them (and only
    // when they change) keeps the window's own work small during a long export.
    const double progress = juce::jlimit (0.0, 1.0, job->progress.load());
    // Steps of a thousandth: 0.4237 gives 423. On the 568 px bar one step is about half a pixel,
    // so no visible movement is lost.
    const int permille = (int) (progress * 1000.0);
    if (permille != shownPermille)
    {
        shownPermille = permille;
        // The second part is the status line, 10 px below the bar and 22 px high, at the place
        // where paint() draws it.
        repaint (progressBar.getUnion (progressBar.translated (0, progressBar.getHeight() + 10).withHeight (22)));
    }
}

void ExportOverlay::finish()
{
    // A double click or a close after a stopped export gets here again, and onClose must be called
    // only once.
    if (closing)
        return;
    closing = true;

    postReport ([callback = onClose]
    {
        if (callback)
            callback();
    });
}
