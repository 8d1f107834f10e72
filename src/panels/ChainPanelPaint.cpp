/*
 * Paints the effect chain panel from back to front: the header, then either the empty-chain
 * message or the cards, and last the insertion bar of a running drag. Cards keep an effect id and
 * bounds in row coordinates, so each paint looks the effect up again and subtracts scrollX while
 * drawing. The rectangles of buttons, cards and messages come from the layout functions, which
 * leaves this code to choose colours, fonts and texts.
 */
#include "panels/ChainPanel.h"

#include "look/Palette.h"
#include "effects/EffectTypes.h"
#include "panels/BottomPanelInset.h"
#include "panels/ChainPanelLayout.h"
#include "panels/EffectDrawing.h"

using namespace brenvo;
namespace layout = brenvo::chainpanel;

namespace
{
void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height, int style,
               juce::Colour colour, juce::Justification justification = juce::Justification::centredLeft)
{
    g.setColour (colour);
    g.setFont (juce::Font (height, style));
    // The last argument turns JUCE's own ellipsis off, so text of variable length has to be
    // shortened with fitText before it gets here.
    g.drawText (text, area, justification, false);
}
} // namespace

void ChainPanel::paint (juce::Graphics& g)
{
    // The track index is used only after hasTrack() has agreed; null stands for no track, and the
    // header buttons are still drawn then.
    const auto* shown = hasTrack() ? &actions->fxProject().tracks[(size_t) track] : nullptr;
    paintHeader (g, shown);
    if (shown == nullptr)
        return;

    const int w = getWidth(), h = getHeight();
    if (cards.empty())
    {
        drawText (g, juce::String::fromUTF8 ("Tahle stopa zatím nemá žádné efekty"), layout::emptyTitleArea (w, h), 16.0f,
                  juce::Font::bold, Palette::text, juce::Justification::centredBottom);
        drawText (g, juce::String::fromUTF8 ("Přidej první efekt, nebo si vyber hotovou předvolbu pro hlas."),
                  layout::emptyHintArea (w, h), 13.0f, juce::Font::plain, Palette::textDim, juce::Justification::centredTop);
        return;
    }

    for (size_t i = 0; i < cards.size(); ++i)
    {
        // A card whose effect can no longer be found is skipped.
        const auto* fx = findEffect (cards[i].effectId);
        // This shifted copy only decides visibility: a card 332 wide at row x 16 ends at -52 with
        // a scroll of 400 and is skipped. paintCard gets the unshifted card, because cardGeometry
        // applies scrollX itself and would otherwise scroll it twice.
        const auto scrolled = cards[i].bounds.translated (-scrollX, 0);
        if (fx != nullptr && scrolled.getRight() > 0 && scrolled.getX() < w)
            paintCard (g, cards[i], *fx, (int) i);
    }

    // Drawn after the cards so that it lies on top of them, and left out while the drop would
    // leave the card where it is. cards.front() relies on the empty chain having returned above.
    if (dragging && dropIndex >= 0 && dropIndex != dragIndex)
    {
        g.setColour (Palette::accentLight);
        g.fillRoundedRectangle ((float) layout::insertionBarX (dragIndex, dropIndex, scrollX), (float) layout::cardTop, 4.0f,
                                (float) cards.front().bounds.getHeight(), 2.0f);
    }
}

void ChainPanel::paintHeader (juce::Graphics& g, const Track* shown)
{
    if (shown != nullptr)
    {
        g.setColour (juce::Colour (shown->colour));
        // The dot spans y 18 to 26 and the name box 8 to 36, so both are centred on y 22.
        g.fillEllipse (bottomPanelHeaderInset - 14.0f, 18.0f, 8.0f, 8.0f);
        g.setColour (Palette::accentLight);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // Unlike the drawText helper, this call lets JUCE end a long name with an ellipsis.
        g.drawText (shown->name, juce::Rectangle<float> (bottomPanelHeaderInset, 8.0f, 260.0f, 28.0f), juce::Justification::centredLeft, true);
    }

    for (int i = 0; i < layout::numHeaderButtons; ++i)
    {
        const auto r = layout::headerButton (getWidth(), i).toFloat();
        const bool hovered = hoverButton == i;
        // Button 0 is the accented one; brighter (0.0f) returns the colour unchanged, so one
        // expression serves both hover states.
        const juce::Colour fill = i == 0 ? Palette::accent.colour().brighter (hovered ? 0.15f : 0.0f)
                                         : Palette::control.colour().brighter (hovered ? 0.12f : 0.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (r, 15.0f);
        g.setColour (i == 0 ? juce::Colours::white : Palette::text.colour());
        g.setFont (juce::Font (12.5f, juce::Font::bold));
        g.drawText (layout::headerButtonText (i), r, juce::Justification::centred, false);
    }
}

// Expects fx.params to be set. The index is compared with dragIndex only, to recognise the card
// being dragged.
void ChainPanel::paintCard (juce::Graphics& g, const Card& card, const Effect& fx, int index)
{
    const bool on = fx.params->on.load();
    const bool linked = fx.link != 0;
    const auto geometry = layout::cardGeometry (card.bounds, scrollX, linked);
    const auto& info = effectTypeInfo (fx.type);
    const auto cardArea = geometry.card.toFloat();

    // The dragged card stays in its old slot, drawn at 55 % opacity, until the drop.
    g.setColour (dragging && index == dragIndex ? Palette::control.colour().withAlpha (0.55f) : Palette::panel.colour());
    g.fillRoundedRectangle (cardArea, 16.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // Half a pixel of inset keeps the one pixel outline inside the card. The std::min stops a very
    // small card from being reduced below zero size: a width of 0.6 is inset by 0.3.
    g.drawRoundedRectangle (cardArea.reduced (std::min (0.5f, cardArea.getWidth() * 0.5f), std::min (0.5f, cardArea.getHeight() * 0.5f)),
                            16.0f, 1.0f);

    g.setColour (on ? Palette::accent : Palette::control);
    g.fillRoundedRectangle (geometry.topBar.toFloat(), 1.5f);
    g.fillEllipse (geometry.power.toFloat());
    drawPowerIcon (g, geometry.power.toFloat(), on ? juce::Colours::white : Palette::textDim.colour());

    // The height and style given to fitText must equal those given to drawText, or the text is
    // measured in a different font than it is drawn in.
    drawText (g, fitText (fx.name, 14.0f, juce::Font::bold, geometry.name.getWidth()), geometry.name, 14.0f, juce::Font::bold,
              on ? Palette::text : Palette::textDim);
    drawText (g, fitText (info.description, 11.0f, juce::Font::plain, geometry.description.getWidth()), geometry.description,
              11.0f, juce::Font::plain, Palette::textDim);

    if (linked)
    {
        g.setColour (Palette::accent.colour().withAlpha (0.2f));
        g.fillRoundedRectangle (geometry.badge.toFloat(), 10.0f);
        drawText (g, "propojeno", geometry.badge, 11.0f, juce::Font::bold, Palette::accentLight, juce::Justification::centred);
    }
    drawMoreDots (g, geometry.more.toFloat(), Palette::textDim);

    // Types without an own editor end here with their picture; the rest of the function draws the
    // button that stands in its place.
    if (! hasOwnEditor (fx.type))
    {
        drawEffectPreview (g, geometry.preview.toFloat(), fx);
        return;
    }
    // Every type with an own editor other than tune gets the plug-in wording, so another such type
    // would need its own texts here.
    const bool isTune = fx.type == tune;
    // The same colour and corner radius as the frame in drawEffectPreview; change both together so
    // that all cards match.
    g.setColour (juce::Colour (0xff0e0e13));
    g.fillRoundedRectangle (geometry.preview.toFloat(), 10.0f);
    drawText (g, juce::String::fromUTF8 (isTune ? "Ladění hlasu má vlastní okno" : "Plugin VST3 má vlastní okno"), geometry.hint,
              11.5f, juce::Font::plain, Palette::textDim, juce::Justification::centred);
    g.setColour (Palette::control);
    g.fillRoundedRectangle (geometry.openButton.toFloat(), 15.0f);
    drawText (g, juce::String::fromUTF8 (isTune ? "Otevřít Zelvo Tune" : "Otevřít okno pluginu"), geometry.openButton, 12.5f,
              juce::Font::bold, Palette::text, juce::Justification::centred);
}
