/*
 * Paints the installer's wizard in fixed pixel coordinates: paint fills the background, draws the
 * violet side panel and the close glyph, then hands over to the painter of the current page. The
 * page painters share paintHeading for title and text, and fillBar draws the gradient bars of both
 * the side panel and the progress display. Painting only reads the component's state: the folder
 * and its problem text on the welcome page, the job's progress, stage and error on the installing
 * and failed pages. Without a job these show zero progress, the first stage and an empty error.
 */
#include "installer/SetupComponent.h"

#include "look/Logo.h"
#include "platform/ProductInfo.h"

#include <cmath>

namespace brenvo::installer
{
namespace
{
// A juce::String made straight from a const char* expects ASCII, so texts with Czech letters are
// converted explicitly.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

const juce::Colour barTop (0xffc9a8ff);
const juce::Colour barBottom (0xff8a45e0);

// The gradient spans this one bar from top to bottom, so a short bar shows the same colour range
// as a tall one. It stays the current fill afterwards: set a colour before drawing anything else.
void fillBar (juce::Graphics& g, juce::Rectangle<float> r, float corner)
{
    g.setGradientFill (juce::ColourGradient (barTop, 0.0f, r.getY(), barBottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
}
} // namespace

juce::String SetupComponent::stageLabel (int stage)
{
    // Ordered by stage number. The clamp below goes by stageCount, not by the length of this
    // array, so a new stage needs its label here too. A stage of -1 gives the first label.
    static const char* const labels[] = { "Připravuji instalaci…", "Připravuji složku…", "Kopíruji soubory…",
                                          "Vytvářím zástupce…", "Dokončuji…" };
    return cz (labels[juce::jlimit (0, (int) stageCount - 1, stage)]);
}

void SetupComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff121216));
    paintSidePanel (g);

    g.setColour (juce::Colour (setupColours::muted));
    g.setFont (juce::Font (18.0f));
    g.drawText (cz ("×"), juce::Rectangle<int> (712, 18, 28, 28), juce::Justification::centred);

    switch (page)
    {
        case welcomePage: paintWelcomePage (g); break;
        case installingPage: paintInstallingPage (g); break;
        case donePage: paintDonePage (g); break;
        // The page is a plain int, so a value outside the three cases above also lands here.
        default: paintFailedPage (g); break;
    }
}

void SetupComponent::paintSidePanel (juce::Graphics& g)
{
    juce::ColourGradient panel (juce::Colour (0xff3a1f6e), 0.0f, 0.0f, juce::Colour (0xff100b1c), 0.0f, 460.0f, false);
    panel.addColour (0.55, juce::Colour (0xff1a1030));
    g.setGradientFill (panel);
    g.fillRect (0, 0, 280, 460);

    drawLogoMark (g, { 30.0f, 32.0f, 36.0f, 36.0f });
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (productName, juce::Rectangle<int> (78, 30, 180, 40), juce::Justification::centredLeft);

    for (int i = 0; i < 22; ++i)
    {
        // A bell curve centred on bar 11 scales the first sine, so the wave swells in the middle.
        // Bar 0 has both sines at zero and is 18 high; no bar can exceed 138, which keeps them
        // between y 226 and 364, above the publisher line at 400.
        const auto x = (double) (i - 11) / 9.0;
        const auto h = (float) (110.0 * std::exp (-(x * x)) * std::abs (std::sin (0.55 * i)) + 18.0 + 10.0 * std::abs (std::sin (1.9 * i)));
        // The 22 bars run from x 21.5 to 258.5, leaving 21.5 on either side of the 280 wide panel.
        fillBar (g, { 21.5f + 11.0f * (float) i, 295.0f - h / 2.0f, 6.0f, h }, 3.0f);
    }

    g.setColour (juce::Colour (0xffa99cc8));
    g.setFont (juce::Font (12.5f));
    g.drawText (productPublisher, juce::Rectangle<int> (30, 400, 220, 18), juce::Justification::centredLeft);
    g.drawText (juce::String ("Verze ") + productVersion, juce::Rectangle<int> (30, 418, 220, 18), juce::Justification::centredLeft);
}

void SetupComponent::paintHeading (juce::Graphics& g, const juce::String& title, const juce::String& text, int y)
{
    g.setColour (juce::Colour (setupColours::text));
    g.setFont (juce::Font (30.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (320, y, 420, 42), juce::Justification::centredLeft);

    g.setColour (juce::Colour (setupColours::muted));
    g.setFont (juce::Font (14.5f));
    // Wrapped, never squeezed: a short text would otherwise be pressed into one narrow line.
    g.drawFittedText (text, juce::Rectangle<int> (320, y + 52, 390, 60), juce::Justification::topLeft, 3, 1.0f);
}

void SetupComponent::paintWelcomePage (juce::Graphics& g)
{
    paintHeading (g, cz ("Vítej v Brenvo"),
                  cz ("Program na nahrávání a mixování hudby. Nainstaluje se jen pro tebe, správce počítače k tomu nepotřebuješ."), 70);

    g.setFont (juce::Font (12.5f));
    // The problem text takes the caption's place, so the folder box below never moves.
    if (folderProblem.isEmpty())
    {
        g.setColour (juce::Colour (setupColours::muted));
        g.drawText (cz ("Kam to nainstalovat"), juce::Rectangle<int> (320, 190, 300, 18), juce::Justification::centredLeft);
    }
    else
    {
        g.setColour (juce::Colour (0xffff8a90));
        g.drawFittedText (folderProblem, juce::Rectangle<int> (320, 190, 400, 18), juce::Justification::centredLeft, 1, 0.8f);
    }

    g.setColour (juce::Colour (0xff1a1a20));
    g.fillRoundedRectangle (320.0f, 216.0f, 296.0f, 40.0f, 10.0f);
    g.setColour (juce::Colour (0xffd8d4e4));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (folder.getFullPathName(), juce::Rectangle<int> (334, 216, 268, 40), juce::Justification::centredLeft, 1, 0.8f);
}

void SetupComponent::paintInstallingPage (juce::Graphics& g)
{
    paintHeading (g, cz ("Instaluji Brenvo"), cz ("Chvilku to potrvá. Okno nech otevřené."), 70);

    // Read once, so the bars and the percentage agree within one repaint while the job runs on.
    const float p = job != nullptr ? job->getProgress() : 0.0f;
    for (int i = 0; i < 36; ++i)
    {
        const auto h = (float) (34.0 * std::abs (std::sin (0.7 * i)) + 14.0 + ((7 * i) % 11));
        // The step of 11.194445 is the bar's width plus a gap of 3, so 36 bars fill exactly 400
        // pixels, x 320 to 720.
        const juce::Rectangle<float> bar (320.0f + 11.194445f * (float) i, 218.0f - h / 2.0f, 8.194445f, h);
        // A bar lights up when progress reaches its middle: at 0.5 bars 0 to 17 are lit, and the
        // last one needs 35.5 / 36, about 0.986.
        if (p >= ((float) i + 0.5f) / 36.0f)
            fillBar (g, bar, 2.0f);
        else
        {
            g.setColour (juce::Colour (setupColours::dark));
            g.fillRoundedRectangle (bar, 2.0f);
        }
    }

    g.setColour (juce::Colour (setupColours::text));
    g.setFont (juce::Font (40.0f, juce::Font::bold));
    g.drawText (juce::String (juce::roundToInt (p * 100.0f)) + " %", juce::Rectangle<int> (320, 252, 130, 52), juce::Justification::centredLeft);

    g.setColour (juce::Colour (setupColours::muted));
    g.setFont (juce::Font (14.0f));
    g.drawText (stageLabel (job != nullptr ? job->getStage() : 0), juce::Rectangle<int> (450, 264, 270, 26), juce::Justification::centredLeft);
}

void SetupComponent::paintDonePage (juce::Graphics& g)
{
    // The cast picks the 0 to 255 overload of withAlpha, as a bare int would be ambiguous with the
    // float one; 0x33 is 20 % opacity.
    g.setColour (juce::Colour (setupColours::accent).withAlpha ((juce::uint8) 0x33));
    g.fillEllipse (320.0f, 70.0f, 64.0f, 64.0f);
    juce::Path tick;
    tick.startNewSubPath (340.0f, 102.0f);
    tick.lineTo (349.0f, 111.0f);
    tick.lineTo (365.0f, 93.0f);
    g.setColour (barTop);
    g.strokePath (tick, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    paintHeading (g, cz ("Brenvo je nainstalovaný"),
                  cz ("Můžeš rovnou začít nahrávat. Po zavření instalátoru najdeš Brenvo v nabídce aplikací."), 148);
}

void SetupComponent::paintFailedPage (juce::Graphics& g)
{
    // The heading's own text stays empty because it would be cut at three lines in the muted
    // colour; the error gets five lines in red instead.
    paintHeading (g, cz ("Instalace se nepovedla"), {}, 70);
    g.setColour (juce::Colour (0xffff8a90));
    g.setFont (juce::Font (14.5f));
    g.drawFittedText (job != nullptr ? job->getErrorText() : juce::String(), juce::Rectangle<int> (320, 124, 390, 120),
                      juce::Justification::topLeft, 5, 1.0f);
}
} // namespace brenvo::installer
