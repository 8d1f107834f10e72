#include "app/ModalOverlay.h"

#include "look/Logo.h"
#include "look/Palette.h"
#include "app/ShadowBlur.h"

#include <cstdio>

using brenvo::Palette;

namespace
{
int& currentReport()
{
    static int serial = 0; // message thread only
    return serial;
}

int nextSerial()
{
    static int last = 0;
    return ++last;
}

constexpr float cornerRadius = (float) ModalOverlay::cardCorner;
constexpr int shadowRadius = 44, shadowDrop = 16;
static_assert (ModalOverlay::cardShadowMargin >= shadowRadius + 1 + shadowDrop);
const juce::DropShadow cardShadow { juce::Colours::black.withAlpha (0.65f), shadowRadius, { 0, shadowDrop } };

// The blurred shadow is by far the costliest part of a card, and a dialog that shows progress
// repaints many times a second: it is blurred once per card size and then only copied. The
// cache lets it go a few seconds after nobody holds it any more. In a scaled window it is blurred
// at the window's pixel size (scale in thousandths), so that it is copied pixel for pixel there
// too: a resampled image comes out a little differently wherever a clip splits its rows, and
// would show seams where a dialog repaints only part of its surroundings.
juce::Image cardShadowImage (int w, int h, int permille = 1000)
{
    const auto key = (juce::int64) 0x4272 << 48 | (juce::int64) (permille & 0xffff) << 32 | (juce::int64) (w & 0xffff) << 16
                     | (juce::int64) (h & 0xffff);
    auto image = juce::ImageCache::getFromHashCode (key);
    if (image.isNull())
    {
        const float s = (float) permille / 1000.0f;
        const juce::DropShadow shadow { cardShadow.colour, juce::roundToInt ((float) cardShadow.radius * s),
                                        { 0, juce::roundToInt ((float) cardShadow.offset.y * s) } };
        const float margin = (float) (cardShadow.radius + 1) * s;
        juce::Image alpha (juce::Image::SingleChannel, (int) std::ceil (((float) w + 2.0f * (float) (cardShadow.radius + 1)) * s),
                           (int) std::ceil (((float) h + 2.0f * (float) (cardShadow.radius + 1)) * s) + shadow.offset.y, true);
        {
            juce::Graphics g (alpha);
            juce::Path shape;
            shape.addRoundedRectangle (margin, margin, (float) w * s, (float) h * s, cornerRadius * s);
            brenvo::drawShadowForPath (g, shape, shadow);
        }
        // Kept as black with that alpha: blending it is a plain copy, whereas filling through an
        // alpha channel turns the whole image into an edge table at every paint.
        image = juce::Image (juce::Image::ARGB, alpha.getWidth(), alpha.getHeight(), true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.drawImageAt (alpha, 0, 0, true);
        juce::ImageCache::addImageToCache (image, key);
    }
    return image;
}

// The scale in thousandths that a card's shadow is blurred at; 1000 (the dialog's own pixels)
// for a scale that is not a plain magnification.
int shadowPermille (float scale)
{
    const int permille = juce::roundToInt (scale * 1000.0f);
    return permille > 0 && permille <= 8000 ? permille : 1000;
}
} // namespace

ModalOverlay::ModalOverlay() : serial (nextSerial())
{
    setWantsKeyboardFocus (true);
}

void ModalOverlay::cancel() { dismiss(); }

int ModalOverlay::reportingSerial() noexcept { return currentReport(); }

void ModalOverlay::reportForTrials (const juce::String& title, const juce::String& text, const juce::String& detail,
                                    const std::vector<ShownButton>& buttons) const
{
    if (juce::SystemStats::getEnvironmentVariable ("BRENVO_REPORT_WINDOW", {}).isEmpty())
        return;
    auto line = "brenvo: dialog: " + title + " | " + text + " | " + detail;
    for (const auto& button : buttons)
    {
        const auto centre = localPointToGlobal (button.bounds.getCentre());
        line << " | " << button.label << "@" << centre.x << "," << centre.y;
    }
    std::printf ("%s\n", line.replace ("\n", " ").toRawUTF8());
    std::fflush (stdout);
}

void ModalOverlay::postReport (std::function<void()> report) { postReportFor (serial, std::move (report)); }

void ModalOverlay::postReportFor (int id, std::function<void()> report)
{
    juce::MessageManager::callAsync ([id, report = std::move (report)]
    {
        const juce::ScopedValueSetter<int> reporting (currentReport(), id);
        if (report)
            report();
    });
}

// Empty on purpose: a click or wheel turn on the dialog must not reach the main component.
// (JUCE passes an unhandled wheel turn on to the parent.)
void ModalOverlay::mouseDown (const juce::MouseEvent&) {}
void ModalOverlay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}

void ModalOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (dimColour));
}

bool ModalOverlay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
        dismiss();

    // No shortcut of the main component may run while a dialog is shown.
    return true;
}

void ModalOverlay::dismiss() {}

juce::Image ModalOverlay::prepareCardShadow (int width, int height, float scale)
{
    return cardShadowImage (width, height, shadowPermille (scale));
}

juce::Rectangle<int> ModalOverlay::closeBounds (juce::Rectangle<int> card)
{
    return { card.getRight() - 44, card.getY() + 11, 28, 28 };
}

void ModalOverlay::drawCardShadow (juce::Graphics& g, juce::Rectangle<int> card)
{
    g.setColour (juce::Colours::black);
    const int margin = cardShadow.radius + 1;
    const int permille = shadowPermille (g.getInternalContext().getPhysicalPixelScaleFactor());
    if (permille == 1000)
    {
        g.drawImageAt (cardShadowImage (card.getWidth(), card.getHeight()), card.getX() - margin, card.getY() - margin, false);
        return;
    }
    // Drawn at one image pixel per window pixel: the renderer takes the transform back to the
    // window for a whole-pixel shift and copies the image, rounding its position.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (cardShadowImage (card.getWidth(), card.getHeight(), permille),
                            juce::AffineTransform::scale (1000.0f / (float) permille)
                                .translated ((float) (card.getX() - margin), (float) (card.getY() - margin)));
}

void ModalOverlay::drawCard (juce::Graphics& g, juce::Rectangle<int> cardBounds, const juce::String& title)
{
    const auto card = cardBounds.toFloat();
    const float x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();
    constexpr float corner = cornerRadius;

    juce::Path cardShape;
    cardShape.addRoundedRectangle (card, corner);
    drawCardShadow (g, cardBounds);

    g.setColour (Palette::panel);
    g.fillPath (cardShape);

    // Header band: rounded at the top to follow the card, square at its lower edge.
    const float r = juce::jmin (w / 2.0f, corner);
    juce::Path band;
    band.startNewSubPath (x, y + 18.0f);
    band.cubicTo (x, y + 8.1f, x + 0.45f * r, y, x + r, y);
    band.lineTo (x + w - r, y);
    band.cubicTo (x + w - 0.45f * r, y, x + w, y + 8.1f, x + w, y + 18.0f);
    band.lineTo (x + w, y + 50.0f);
    band.lineTo (x, y + 50.0f);
    band.closeSubPath();
    g.setColour (Palette::control);
    g.fillPath (band);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), corner, 1.0f);

    drawLogoMark (g, { x + 18.0f, y + 13.0f, 24.0f, 24.0f });

    g.setColour (Palette::text);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (x + 52.0f, y, w - 110.0f, 50.0f), juce::Justification::centredLeft, true);

    g.setColour (Palette::textDim);
    g.setFont (juce::Font (20.0f));
    g.drawText (juce::String::fromUTF8 ("×"), closeBounds (cardBounds).toFloat(), juce::Justification::centred, false);
}

void ModalOverlay::drawButton (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text,
                               bool primary, bool hovered)
{
    const auto r = bounds.toFloat();

    if (primary)
    {
        g.setColour (Palette::accent.colour().withAlpha (0.2f));
        g.fillRoundedRectangle (r, r.getHeight() / 2.0f);

        const juce::Rectangle<float> inner (r.getX() + 3.0f, r.getY() + 3.0f,
                                            juce::jmax (0.0f, r.getWidth() - 6.0f),
                                            juce::jmax (0.0f, r.getHeight() - 6.0f));
        const juce::Colour top (hovered ? 0xffba88ff : 0xffb27aff);
        const juce::Colour bottom (hovered ? 0xff9658e3 : 0xff8a45e0);
        g.setGradientFill (juce::ColourGradient (top, 0.0f, inner.getY(), bottom, 0.0f, inner.getBottom(), false));
        g.fillRoundedRectangle (inner, inner.getHeight() / 2.0f);
        g.setColour (juce::Colours::white);
    }
    else
    {
        g.setColour (hovered ? Palette::control.colour().brighter (0.1f) : Palette::control.colour());
        g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
        g.setColour (Palette::text);
    }

    g.setFont (juce::Font (14.5f, juce::Font::bold));
    g.drawText (text, r, juce::Justification::centred, true);
}
