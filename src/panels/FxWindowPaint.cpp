/*
 * Draws the effect window from the project's current state and the window's own hover, scroll and
 * drag fields, changing none of them. paint lays down the shadow, body and header, then hands the
 * left column to paintList and the right side to paintSelected, or to paintTiles when the chain is
 * empty. Rectangles of clickable parts come from the Geometry that the mouse handlers also use,
 * and hover holds the code elementAt returned, so what lights up is what reacts. The scrolled
 * parts clip themselves and restore the clip on return, and the knobs are child components that
 * are not drawn here.
 */
#include "panels/FxWindow.h"

#include "look/Logo.h"
#include "look/Palette.h"
#include "effects/EffectTypes.h"
#include "effects/presets/BuiltinChainPresets.h"
#include "panels/EffectDrawing.h"

using namespace brenvo;
namespace fw = brenvo::fxwindow;

namespace
{
const juce::Colour selectedRow (0xff2a2140);
const juce::Colour warning (0xffe0a040);

// Sets the colour and font on g and leaves them set, as pill does with its fill, so code that
// draws lines or shapes after a call chooses its own colour again.
void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, float height, int style, juce::Colour colour,
           juce::Justification justification = juce::Justification::centredLeft)
{
    g.setColour (colour);
    g.setFont (juce::Font (height, style));
    g.drawText (s, area, justification, true);
}

void fitted (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, float height, int style, juce::Colour colour)
{
    // The text is cut to the area's width by fitText before drawing, measured with the same height
    // and style it is drawn in.
    text (g, fitText (s, height, style, area.getWidth()), area, height, style, colour);
}

void pill (juce::Graphics& g, juce::Rectangle<int> r, float corner, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (r.toFloat(), corner);
}
} // namespace

void FxWindow::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const fw::Geometry geo (w, h);

    {
        // The body covers the shadow everywhere but in its rounded corners, so only they are
        // shaded: a whole-window blur would cost more than the rest of the paint.
        juce::Graphics::ScopedSaveState saved (g);
        // Four squares of 16 px, the same size as the body's corner radius, so they hold all the
        // pixels the rounded body leaves open.
        juce::RectangleList<int> corners;
        for (auto corner : { juce::Point<int> (0, 0), { w - 16, 0 }, { 0, h - 16 }, { w - 16, h - 16 } })
            corners.addWithoutMerging ({ corner.x, corner.y, 16, 16 });
        // Returns false when the area being repainted touches no corner, as in a partial repaint
        // of the middle, and the blur is then skipped.
        if (g.reduceClipRegion (corners))
            juce::DropShadow (juce::Colours::black.withAlpha (0.65f), 36, { 0, 12 })
                .drawForRectangle (g, { 2, 2, std::max (w - 4, 0), std::max (h - 4, 0) });
    }
    g.setColour (Palette::panel);
    // Has to follow the shadow, whose inner part it covers.
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    juce::Path titleBar;
    // The top corners alone are rounded, and the 50 px height is the same strip in which mouseDown
    // starts a move.
    titleBar.addRoundedRectangle (0.0f, 0.0f, (float) w, 50.0f, 16.0f, 16.0f, true, true, false, false);
    g.setColour (Palette::control);
    g.fillPath (titleBar);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // Inset by half a pixel, so the 1 px line falls on whole pixels rather than being spread over
    // two.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) std::max (w - 1, 0), (float) std::max (h - 1, 0), 16.0f, 1.0f);
    drawLogoMark (g, { 18.0f, 13.0f, 24.0f, 24.0f });

    const auto* t = shownTrack();
    // Until the timer closes a window whose track is gone, the empty frame, title bar and logo are
    // what remains.
    if (t == nullptr)
        return;

    // The title starts at 52 and is w - 532 wide, so it ends at w - 480, 12 px before the first
    // header button at w - 468. At a width of 940 that is 408 px.
    text (g, fitText ("Efekty stopy: " + t->name, 15.0f, juce::Font::bold, std::max (w - 536, 60)), { 52, 0, std::max (w - 532, 60), 50 },
          15.0f, juce::Font::bold, Palette::text);
    // In the order of headerButton's index. The third label comes from the comparison, so it
    // changes with each toggle.
    const juce::String labels[] = { juce::String::fromUTF8 ("Uložit"), juce::String::fromUTF8 ("Předvolby…"), compare.label(),
                                    juce::String::fromUTF8 ("Dolů") };
    for (int i = 0; i < 4; ++i)
    {
        // The reverse of elementAt's coding: the button at index 2 is lit when hover is -3.
        const bool hovered = hover == -1 - i;
        // The compare button takes the accent colour for as long as a comparison runs, stronger
        // under the mouse.
        const auto fill = i == 2 && compare.state() != 0 ? Palette::accent.colour().withAlpha (hovered ? 0.5f : 0.35f)
                                                         : Palette::panel.colour().brighter (hovered ? 0.2f : 0.0f);
        pill (g, geo.headerButton (i), 8.0f, fill);
        text (g, labels[i], geo.headerButton (i), 12.0f, juce::Font::bold, Palette::text, juce::Justification::centred);
    }
    if (hover == fw::closeButton)
        pill (g, geo.close(), 8.0f, Palette::panel.colour().brighter (0.2f));
    g.setColour (Palette::textDim);
    // The cross is centred on w - 30, 25, the middle of the 28 px close button, and reaches 5 px
    // to each side.
    g.drawLine ((float) w - 35.0f, 20.0f, (float) w - 25.0f, 30.0f, 1.8f);
    g.drawLine ((float) w - 25.0f, 20.0f, (float) w - 35.0f, 30.0f, 1.8f);

    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawLine ((float) geo.left, 50.0f, (float) geo.left, (float) h - 14.0f, 1.0f);

    // Its clip ends with the call, so the buttons below the list are drawn in full.
    paintList (g, geo, *t);

    pill (g, geo.add(), 10.0f, Palette::accent.colour().brighter (hover == fw::addButton ? 0.15f : 0.0f));
    text (g, "+ " + juce::String::fromUTF8 ("Přidat efekt"), geo.add(), 13.0f, juce::Font::bold, juce::Colours::white, juce::Justification::centred);
    pill (g, geo.copy(), 10.0f, Palette::control.colour().brighter (hover == fw::copyButton ? 0.12f : 0.0f));
    text (g, juce::String::fromUTF8 ("Zkopírovat ze stopy…"), geo.copy(), 12.5f, juce::Font::bold, Palette::text, juce::Justification::centred);
    // Worked out on each paint, so a plug-in that has loaded since then shows without any
    // notification.
    const auto status = fw::statusLine (t->effects);
    text (g, status.text, geo.status(), 12.0f, juce::Font::plain, status.warning ? warning : Palette::textDim.colour());

    if (! t->effects.empty())
    {
        // A selected effect that was just removed leaves the right side blank until the next tick
        // selects another.
        if (const auto* fx = selectedEffect())
            paintSelected (g, geo, *fx);
    }
    else
        paintTiles (g, geo);

    g.setColour (Palette::textDim.colour().withAlpha (0.6f));
    // Three diagonals across the bottom right corner, the longest from w - 15 at the bottom to h -
    // 15 at the right, inside the 22 px square that takes the resize press.
    for (int k = 0; k < 3; ++k)
        g.drawLine ((float) (w - 5 - 5 * k), (float) h - 4.0f, (float) w - 4.0f, (float) (h - 5 - 5 * k), 1.4f);
}

void FxWindow::paintList (juce::Graphics& g, const fw::Geometry& geo, const Track& t)
{
    juce::Graphics::ScopedSaveState saved (g);
    // Rows that are partly scrolled out would otherwise run into the effect title bar or the add
    // button.
    g.reduceClipRegion (geo.listArea());
    const auto& chain = t.effects;
    for (int i = 0; i < (int) chain.size(); ++i)
    {
        const auto r = geo.row (i, listScroll);
        // Skips rows wholly above or below the list, saving the text fitting and drawing for them
        // in a long chain.
        if (r.getY() + 62 < 60 || r.getY() > geo.listHeight() + 60)
            continue;
        const auto& fx = chain[(size_t) i];
        const bool on = fx.params->on.load(), selected = fx.id == selectedId, loaded = fw::isLoaded (fx);
        // The dragged row stays in its place, dimmed, since the chain itself does not change until
        // the mouse is released. This look wins over the selected one, and pressing a row has
        // selected it too.
        g.setColour (dragging && i == dragIndex ? Palette::control.colour().withAlpha (0.5f) : (selected ? selectedRow : Palette::bg.colour()));
        g.fillRoundedRectangle (r.toFloat(), 12.0f);
        g.setColour (selected ? Palette::accent.colour() : juce::Colours::white.withAlpha (0.06f));
        g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) std::max (r.getWidth() - 1, 0), 61.0f, 12.0f, 1.0f);
        drawGripDots (g, { (float) r.getX() + 7.0f, (float) r.getY() + 16.0f, 18.0f, 30.0f }, Palette::textDim.colour().withAlpha (0.5f));
        // The circle is 26 px across, in the middle of the 38 px square rowPower gives for
        // presses, so a press up to 6 px beside it still counts.
        const juce::Rectangle<float> power ((float) r.getX() + 33.0f, (float) r.getY() + 18.0f, 26.0f, 26.0f);
        g.setColour (on ? Palette::accent : Palette::control);
        g.fillEllipse (power);
        drawPowerIcon (g, power, on ? juce::Colours::white : Palette::textDim.colour());

        // A plug-in that is not loaded gives up 70 px for its label. In a row 262 px wide the text
        // has 160 px, or 90 px beside the label; starting at 68, the longer one ends 3 px before
        // the dots.
        const int textWidth = r.getWidth() - (loaded ? 102 : 172);
        fitted (g, juce::String (i + 1) + "  " + fx.name, { r.getX() + 68, r.getY() + 10, textWidth, 20 }, 14.0f, juce::Font::bold,
                on ? Palette::text : Palette::textDim);
        fitted (g, fx.type == plugin ? juce::String ("Plugin VST3") : effectTypeInfo (fx.type).description,
                { r.getX() + 68, r.getY() + 31, textWidth, 18 }, 11.5f, juce::Font::plain, Palette::textDim);
        if (! loaded)
            text (g, juce::String::fromUTF8 ("nenačteno"), { r.getRight() - 104, r.getY(), 70, 62 }, 11.0f, juce::Font::bold, warning,
                  juce::Justification::centredRight);
        // The same place as rowMore: the row ends at left - 10, so 31 px back from there is left -
        // 41.
        drawMoreDots (g, { (float) r.getRight() - 31.0f, (float) r.getY() + 18.0f, 26.0f, 26.0f }, Palette::textDim);
    }

    if (dragging && dropIndex >= 0 && dropIndex != dragIndex)
    {
        // The marker goes in the gap where the effect will land, which is past the target row when
        // dragging down. Moving row 0 to 2 gives slot 3 and a line at y 259 unscrolled, between
        // row 2 ending at 258 and row 3 starting at 264. Moving row 3 to 1 keeps slot 1, above row
        // 1.
        const int slot = dropIndex > dragIndex ? dropIndex + 1 : dropIndex;
        g.setColour (Palette::accentLight);
        g.fillRoundedRectangle (10.0f, (float) (55 + fw::rowPitch * slot - listScroll), (float) (geo.left - 20), 4.0f, 2.0f);
    }
}

void FxWindow::paintSelected (juce::Graphics& g, const fw::Geometry& geo, const Effect& fx)
{
    // The name and description end at w - 194, 12 px before the power button, and keep at least 80
    // px in a narrow window.
    const int w = geo.w, z = std::max (w - geo.left - 210, 80);
    const bool on = fx.params->on.load();
    fitted (g, fx.name, { geo.left + 16, 60, z, 28 }, 20.0f, juce::Font::bold, Palette::text);
    fitted (g, fx.type == plugin ? juce::String::fromUTF8 ("Plugin VST3, má vlastní okno") : effectTypeInfo (fx.type).description,
            { geo.left + 16, 88, z, 20 }, 12.5f, juce::Font::plain, Palette::textDim);
    pill (g, geo.power(), 8.0f, Palette::control.colour().brighter (hover == fw::powerButton ? 0.12f : 0.0f));
    text (g, on ? "Vypnout efekt" : "Zapnout efekt", geo.power(), 12.0f, juce::Font::bold, Palette::text, juce::Justification::centred);
    pill (g, geo.more(), 8.0f, Palette::control.colour().brighter (hover == fw::moreButton ? 0.12f : 0.0f));
    drawMoreDots (g, geo.more().toFloat(), Palette::textDim);

    juce::Graphics::ScopedSaveState saved (g);
    // Set after the name and buttons are drawn, because those stay in place while the preview
    // scrolls beneath them.
    g.reduceClipRegion (geo.knobHost());
    const auto box = geo.previewBox (knobScroll);
    if (! hasOwnEditor (fx.type))
    {
        // Receives the full box even when part of it is scrolled away; the clip hides the rest.
        drawEffectPreview (g, box.toFloat(), fx);
        return;
    }
    const bool isTune = fx.type == tune, loaded = fx.processor != nullptr;
    pill (g, box, 12.0f, juce::Colour (0xff0e0e13));
    const char* message = ! loaded ? "Plugin se nepodařilo načíst, možná už není nainstalovaný"
                                   : (isTune ? "Stupnice, orb a další nastavení jsou ve vlastním okně" : "Nastavení pluginu je v jeho vlastním okně");
    // The message area stops 60 px short of the preview's bottom, which lifts the text above the
    // button. With a preview of 176 the text is centred at 58 from the top and the button starts
    // at 92.
    text (g, juce::String::fromUTF8 (message), box.withHeight (std::max (geo.preview - 60, 0)), 12.5f, juce::Font::plain, Palette::textDim,
          juce::Justification::centred);
    if (loaded)
    {
        // The rectangle that elementAt and mouseDown test, moved by the same scroll offset.
        const auto open = geo.open (knobScroll);
        pill (g, open, 16.0f, Palette::accent.colour().brighter (hover == fw::openButton ? 0.15f : 0.0f));
        text (g, juce::String::fromUTF8 (isTune ? "Otevřít Zelvo Tune" : "Otevřít okno pluginu"), open, 13.0f, juce::Font::bold,
              juce::Colours::white, juce::Justification::centred);
    }
}

void FxWindow::paintTiles (juce::Graphics& g, const fw::Geometry& geo)
{
    juce::Graphics::ScopedSaveState saved (g);
    // The same area as tileArea, outside which tiles take no presses.
    g.reduceClipRegion (geo.left + 16, 60, geo.w - geo.left - 32, std::max (geo.h - 72, 0));
    const int sideWidth = geo.w - geo.left - 32;
    // The two heading lines move with knobScroll, so they scroll away together with the tiles
    // below them.
    text (g, juce::String::fromUTF8 ("Tahle stopa zatím nemá žádné efekty"), { geo.left + 16, 64 - knobScroll, sideWidth, 30 }, 20.0f,
          juce::Font::bold, Palette::text);
    text (g, juce::String::fromUTF8 ("Začni hotovou předvolbou, nebo si poskládej vlastní řetězec."), { geo.left + 16, 98 - knobScroll, sideWidth, 22 },
          13.0f, juce::Font::plain, Palette::textDim);

    const auto& presets = builtinChainPresets();
    const int m = (int) presets.size();
    // The order has to match the branches in mouseDown, which tells the tiles apart by index
    // alone: the presets, then the preset menu, the add menu and the copy menu.
    for (int j = 0; j < m + 3; ++j)
    {
        juce::String title, subtitle;
        if (j < m)
            title = presets[(size_t) j].name, subtitle = presets[(size_t) j].description;
        else if (j == m)
            title = juce::String::fromUTF8 ("Vlastní předvolby…"), subtitle = juce::String::fromUTF8 ("Tvoje uložené řetězce a předvolby z počítače");
        else if (j == m + 1)
            title = juce::String::fromUTF8 ("+ Přidat efekt"), subtitle = juce::String::fromUTF8 ("Ekvalizér, kompresor, reverb nebo plugin VST3");
        else
            title = juce::String::fromUTF8 ("Zkopírovat ze stopy…"), subtitle = juce::String::fromUTF8 ("Převezmi efekty z jiné stopy");

        const auto r = geo.tile (j, knobScroll);
        // With firstTile at 100, hovering the tile at index 3 means a hover code of 103.
        pill (g, r, 12.0f, hover == fw::firstTile + j ? Palette::control.colour().brighter (0.1f) : Palette::bg.colour());
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        // One pixel less than the tile's 70 px height and its width, to fit the half-pixel inset.
        g.drawRoundedRectangle ((float) r.getX() + 0.5f, (float) r.getY() + 0.5f, (float) std::max (geo.tileWidth - 1, 0), 69.0f, 12.0f, 1.0f);
        // 16 px are kept free on both sides, so a tile 307 px wide leaves 275 px for the text.
        fitted (g, title, { r.getX() + 16, r.getY() + 12, geo.tileWidth - 32, 22 }, 14.0f, juce::Font::bold, Palette::text);
        fitted (g, subtitle, { r.getX() + 16, r.getY() + 38, geo.tileWidth - 32, 20 }, 12.0f, juce::Font::plain, Palette::textDim);
    }
}
