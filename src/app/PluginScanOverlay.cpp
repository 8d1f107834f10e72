/*
 * Runs a plug-in scan and shows its state in a card with a progress bar. The constructor starts
 * the scan; its progress callback stores the name and fraction, and its final callback sets
 * `finished`, which switches the status, detail and button texts. close() stops the scan and posts
 * the count to the owner. paint() and the mouse methods share the rectangles that resized() sets.
 */
#include "app/PluginScanOverlay.h"

#include "look/Palette.h"

namespace brenvo
{
namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
} // namespace

PluginScanOverlay::PluginScanOverlay (std::function<void (int)> done, const juce::FileSearchPath& folders)
    : onDone (std::move (done))
{
    scanner.searchPath = folders;
    juce::Component::SafePointer<PluginScanOverlay> self (this);
    // Both callbacks hold a SafePointer, so one that arrives after the dialog was deleted does
    // nothing. They change members and repaint, so they must run on the message thread.
    scanner.start (
        [self] (const juce::String& name, float value) {
            if (self == nullptr)
                return;
            self->currentName = name;
            self->progress = value;
            self->repaint();
        },
        [self] (int known, int) {
            if (self == nullptr)
                return;
            self->foundCount = known;
            self->finished = true;
            self->progress = 1.0f;
            self->repaint();
        });
}

PluginScanOverlay::~PluginScanOverlay()
{
    // Covers a dialog deleted without close(). `scanner` is the first member and so is destroyed
    // last, after the fields its callbacks write to.
    scanner.stop();
}

void PluginScanOverlay::close()
{
    // The report is only posted, so the dialog can still get a click or Escape before it runs; the
    // flag keeps onDone from being called twice.
    if (closed)
        return;
    closed = true;
    scanner.stop();

    // Copies, since the report must not touch the dialog. An unfinished scan reports 0.
    auto done = onDone;
    const int count = finished ? foundCount : 0;
    postReport ([done, count] {
        if (done)
            done (count);
    });
}

void PluginScanOverlay::resized()
{
    // In a window of 800 x 600 the card is at (120, 175) and the button at (514, 359), its right
    // edge 26 pixels inside the card's.
    const int w = getWidth(), h = getHeight();
    card = { w / 2 - 280, h / 2 - 125, 560, 250 };
    button = { card.getX() + 394, h / 2 + 59, 140, 42 };
}

juce::String PluginScanOverlay::getStatusText() const
{
    return finished ? cz ("Hledání je hotové.") : cz ("Hledám pluginy ve složce VST3…");
}

// JUCE returns the whole text when the separator is not found, so a bare name passes unchanged,
// and the two cuts together handle both kinds of slash.
juce::String PluginScanOverlay::getDetailText() const
{
    if (finished)
        return cz ("Nalezeno pluginů: ") + juce::String (foundCount);

    // Only the last path component: the folders are long and say little.
    return currentName.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);
}

juce::String PluginScanOverlay::getButtonText() const { return finished ? cz ("Hotovo") : cz ("Zrušit"); }

void PluginScanOverlay::paint (juce::Graphics& g)
{
    ModalOverlay::paint (g);
    drawCard (g, card, cz ("Hledání pluginů VST3"));

    const int x = card.getX() + 26, width = card.getWidth() - 52;

    g.setColour (Palette::text);
    g.setFont (14.5f);
    g.drawText (getStatusText(),
                juce::Rectangle<int> (x, card.getY() + 66, width, 24), juce::Justification::centredLeft, true);

    const juce::Rectangle<float> track ((float) x, (float) card.getY() + 106.0f, (float) width, 8.0f);
    g.setColour (Palette::control);
    g.fillRoundedRectangle (track, 4.0f);
    g.setColour (Palette::accent);
    // The bar is 508 pixels wide, so a progress of 0.25 fills 127; a negative value draws as
    // empty.
    g.fillRoundedRectangle (track.withWidth (juce::jmax (0.0f, (float) width * progress)), 4.0f);

    g.setColour (Palette::textDim);
    g.setFont (12.5f);
    g.drawText (getDetailText(),
                juce::Rectangle<int> (x, card.getY() + 126, width, 22), juce::Justification::centredLeft, true);

    if (! finished)
        g.drawFittedText (cz ("Plugin, který hledání shodí, se příště přeskočí. Hledání se dá kdykoli zopakovat v nabídce Efekty."),
                          juce::Rectangle<int> (x, card.getY() + 156, width, 36), juce::Justification::topLeft, 2);

    drawButton (g, button, getButtonText(), finished, hover);
}

void PluginScanOverlay::setHover (bool on)
{
    // Mouse moves come in a stream; only a real change sets the cursor and repaints.
    if (on == hover)
        return;
    hover = on;
    setMouseCursor (on ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void PluginScanOverlay::mouseMove (const juce::MouseEvent& e)
{
    setHover (button.contains (e.getPosition()) || closeBounds (card).contains (e.getPosition()));
}

void PluginScanOverlay::mouseExit (const juce::MouseEvent&) { setHover (false); }

void PluginScanOverlay::mouseUp (const juce::MouseEvent& e)
{
    // The card's close glyph does what the button does.
    if (button.contains (e.getPosition()) || closeBounds (card).contains (e.getPosition()))
        close();
}
} // namespace brenvo
