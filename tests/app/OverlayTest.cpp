/*
 * Checks the modal dialogs by calling their mouse and key handlers directly, rendering them into
 * images and reading single pixels, so nearly all of it runs without a window on the desktop. A
 * small host component plays the parent and counts the wheel turns and keys that leak through to
 * it. Choices made in a dialog come back through the message loop, so a test acts, pumps the
 * messages and only then looks at what the callback received. Expected positions follow from a
 * dialog centred in its bounds, usually 1000 by 700. The last test opens a real window, because
 * keyboard focus cannot be had without one.
 */
#include "GuiTestKit.h"

#include "app/CardLayer.h"
#include "app/MessageOverlay.h"
#include "look/Palette.h"
#include "app/TextPromptOverlay.h"

#include "support/PixelCompare.h"

#include <gtest/gtest.h>

#include <optional>

using brenvo::Palette;
using brenvo::test::mouseAt;
using brenvo::test::near;
using brenvo::test::pumpMessages;
using brenvo::test::snapshot;

namespace
{
// JUCE expects plain ASCII when a String is built from a bare char pointer, so the Czech literals
// have to be decoded as UTF-8 explicitly.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

struct CountingOverlay : ModalOverlay
{
    int dismissed = 0;
    // Only counts, so the overlay stays usable after a dismissal and a test can tell one call from
    // two.
    void dismiss() override { ++dismissed; }
};

// Stands in for the main component: a background, something clickable, and counters for
// whatever reaches it from the dialog above.
struct Host : juce::Component
{
    juce::TextButton behind { "behind" };
    int wheelTurns = 0;
    int keys = 0;

    Host()
    {
        setSize (1000, 700);
        setVisible (true);
        behind.setBounds (450, 330, 100, 40);
        addAndMakeVisible (behind);
    }

    void paint (juce::Graphics& g) override { g.fillAll (Palette::bg); }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelTurns; }
    // Claims the key as handled, as a real main component might. The return value therefore cannot
    // show where a key ended up; the counter can.
    bool keyPressed (const juce::KeyPress&) override { ++keys; return true; }

    // What the main component's overlay slot does with a new dialog.
    void show (juce::Component& dialog)
    {
        addAndMakeVisible (dialog);
        dialog.setBounds (getLocalBounds());
        dialog.toFront (true);
        // JUCE wants a component to be on screen before it takes the focus. In the tests that
        // never put the host on the desktop this is false and the focus step is skipped.
        if (dialog.isShowing())
            dialog.grabKeyboardFocus();
    }
};

// The position in this list is the index the dialog reports: 0 for the link, 1 for the secondary
// button, 2 for the primary one. The tests below rely on that order.
std::vector<MessageOverlay::Button> threeButtons()
{
    return { { cz ("Neukládat"), MessageOverlay::Button::link },
             { cz ("Zrušit"), MessageOverlay::Button::secondary },
             { cz ("Uložit a zavřít"), MessageOverlay::Button::primary } };
}

juce::Point<int> centreOf (juce::Rectangle<int> r) { return r.getCentre(); }
} // namespace

TEST (ModalOverlay, EscapeWithoutModifiersDismissesAndEveryKeyIsConsumed)
{
    // Escape counts only with no modifier held. The other rows must still be consumed, otherwise
    // shortcuts such as Ctrl+Z would act on the program behind an open dialog.
    const struct { juce::KeyPress key; int dismissals; } table[] {
        { juce::KeyPress (juce::KeyPress::escapeKey), 1 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), 0 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), 0 },
        { juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0), 0 },
        { juce::KeyPress (juce::KeyPress::spaceKey), 0 },
        { juce::KeyPress (juce::KeyPress::returnKey), 0 },
        { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 'z'), 0 },
    };

    for (const auto& row : table)
    {
        CountingOverlay overlay;
        // The overlay is new for each row, so the counter starts at zero and the expected number
        // belongs to this key alone.
        EXPECT_TRUE (overlay.keyPressed (row.key)) << row.key.getTextDescription();
        EXPECT_EQ (overlay.dismissed, row.dismissals) << row.key.getTextDescription();
    }
    // A component that does not want the focus would not be given these keys in the first place.
    EXPECT_TRUE (CountingOverlay().getWantsKeyboardFocus());
}

TEST (ModalOverlay, ClicksAndWheelDoNotReachTheMainComponent)
{
    Host host;
    CountingOverlay overlay;
    host.show (overlay);

    // The dialog, not the button beneath it, receives a click there.
    EXPECT_EQ (host.getComponentAt (centreOf (host.behind.getBounds())), &overlay);

    // The same spot as the centre of the hidden button: 450 + 100 / 2 = 500 and 330 + 40 / 2 =
    // 350.
    const auto e = mouseAt (overlay, { 500, 350 });
    overlay.mouseDown (e);
    overlay.mouseWheelMove (e, juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (host.wheelTurns, 0);

    // Without the override JUCE hands the wheel to the parent: the fixture can see a leak.
    juce::Component plain;
    host.addAndMakeVisible (plain);
    // Control case: a bare component takes the count from 0 to 1, so the zero above is the
    // overlay's doing and not a host that never counts.
    plain.mouseWheelMove (mouseAt (plain, {}), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    EXPECT_EQ (host.wheelTurns, 1);
}

TEST (ModalOverlay, DimsWhatLiesBeneath)
{
    Host host;
    CountingOverlay overlay;
    host.show (overlay);

    // 0x99050508 over the window background 0xff121216: 60 % of the dim colour.
    const auto image = snapshot (host);
    // Each channel is 0.6 of the dim colour plus 0.4 of the background, 0x99 being 153 of 255.
    // Red: 0.6 * 5 + 0.4 * 18 = 10.2, which gives 0x0a. Blue: 0.6 * 8 + 0.4 * 22 = 13.6, which
    // gives 0x0e. The tolerance of 1 absorbs the renderer's rounding.
    const auto expected = juce::Colour (0xff0a0a0e);
    EXPECT_TRUE (near (image.getPixelAt (20, 20), expected, 1)) << image.getPixelAt (20, 20).toDisplayString (true);
    // The very last pixel of the 1000 by 700 host, so the dimming has to cover the whole area and
    // not stop short of an edge.
    EXPECT_TRUE (near (image.getPixelAt (999, 699), expected, 1));
}

TEST (ModalOverlay, CardHasHeaderBandTitleAndCloseGlyph)
{
    Host host;
    struct CardOverlay : CountingOverlay
    {
        juce::String title;
        void paint (juce::Graphics& g) override
        {
            // The dimming has to come first; painted after the card it would darken the card too,
            // and the exact colours checked below would not match.
            ModalOverlay::paint (g);
            drawCard (g, { 240, 200, 520, 300 }, title);
        }
    } overlay;
    overlay.title = cz ("Velmi dlouhý název dialogu, který se do záhlaví karty nemůže vejít, ať se snaží sebevíc");
    host.show (overlay);

    const auto image = snapshot (host);
    // The card spans x 240 to 760 and y 200 to 500. This point is 80 px below its top, under the
    // header; the next one is 45 px down and still inside the band.
    EXPECT_EQ (image.getPixelAt (500, 280).getARGB(), 0xff1a1a20u) << "card body";
    EXPECT_EQ (image.getPixelAt (250, 245).getARGB(), 0xff24232cu) << "header band, low left";

    // A long title ends with an ellipsis before the close glyph: the 12 px strip in between stays empty.
    int inkInGap = 0, inkInTitle = 0;
    for (int y = 205; y < 245; ++y)
    {
        // Columns 703 to 714, just left of the close square that starts at 716. Any pixel that
        // differs from the plain header colour counts as ink.
        for (int x = 760 - 57; x < 760 - 45; ++x)
            inkInGap += image.getPixelAt (x, y).getARGB() != 0xff24232cu;
        // Counts ink where the title must be. Without it, a title that was never drawn would also
        // leave the gap empty and pass.
        for (int x = 400; x < 500; ++x)
            inkInTitle += image.getPixelAt (x, y).getARGB() != 0xff24232cu;
    }
    EXPECT_EQ (inkInGap, 0);
    EXPECT_GT (inkInTitle, 100);

    // The close glyph sits in the square every dialog hit-tests.
    const auto close = ModalOverlay::closeBounds ({ 240, 200, 520, 300 });
    // Measured from the card's top right corner: 760 - 16 - 28 = 716 and 200 + 11 = 211.
    EXPECT_EQ (close, juce::Rectangle<int> (716, 211, 28, 28));
    // Looks for the brightest pixel instead of a fixed one, so the exact shape of the glyph does
    // not matter. The header alone reaches only 0x2c / 255, about 0.17, and cannot pass the 0.5
    // limit.
    float brightest = 0;
    for (int y = close.getY(); y < close.getBottom(); ++y)
        for (int x = close.getX(); x < close.getRight(); ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.5f);
}

TEST (CardLayer, CopiedCardMatchesTheDirectPaintPixelForPixel)
{
    // A dialog whose card carries fixed content reaching its edges and rounded corners.
    struct LayeredOverlay : CountingOverlay
    {
        juce::Rectangle<int> card;
        CardLayer layer;
        void paint (juce::Graphics& g) override
        {
            // The key never changes here, so as long as the card stays the same a second paint may
            // use the copy instead of running this callback.
            layer.paint (g, card, "k", [this] (juce::Graphics& fixed)
            {
                drawCard (fixed, card, cz ("Předvolby"));
                fixed.setColour (Palette::bg);
                // Runs along the card's left side down to its bottom edge, so square content
                // covers a rounded corner, where a copy with wrong edges would show.
                fixed.fillRect (card.withTrimmedTop (50).withWidth (120));
                fixed.setColour (Palette::accent);
                // The fractional size gives soft, partly transparent edges, which a copy shifted
                // by part of a pixel would not reproduce.
                fixed.fillEllipse (card.toFloat().withTrimmedTop (60).withTrimmedLeft (40).withSize (33.3f, 21.7f));
                fixed.setColour (Palette::text);
                fixed.drawText (cz ("Složky"), card.withTrimmedTop (90).withHeight (20).withTrimmedLeft (10), juce::Justification::left, true);
            });
            // Drawn straight to the target after the layer, so it is painted anew each time. Being
            // half transparent, it also mixes with whatever the layer left beneath it.
            g.setColour (juce::Colours::white.withAlpha (0.5f)); // live content over the copy
            g.drawLine (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), 3.0f);
        }
    };

    // Noise makes a wrong edge or transparency visible that a flat background could hide. The size
    // is the 700 by 500 overlay at the largest scale used, 1.5.
    const auto beneath = brenvo::test::noiseImage (1050, 750);
    // Painted over the noise through a scale (a scaled window), clipped to a dirty region if given,
    // and without a hole (where an opaque child paints) if given.
    const auto paintOver = [&] (juce::Component& overlay, float scale, juce::Rectangle<int> dirty = {}, juce::Rectangle<int> hole = {})
    {
        // A clipped image still shares its pixels with the source, so without the copy each paint
        // would spoil the noise for the next one. Rounding up keeps the partly covered last
        // pixels: at 0.975 the height is 487.5 and becomes 488.
        auto image = beneath.getClippedImage ({ (int) std::ceil (700.0f * scale), (int) std::ceil (500.0f * scale) }).createCopy();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // An empty rectangle stands for no restriction. Passed on, it would reduce the clip to
        // nothing and no pixel would be painted. The hole needs no such check, since excluding an
        // empty area changes nothing.
        if (! dirty.isEmpty())
            g.reduceClipRegion (dirty);
        g.excludeClipRegion (hole);
        // Renders the overlay without a window, through the transform and clip set above, which
        // are therefore given in the overlay's own coordinates.
        overlay.paintEntireComponent (g, false);
        return image;
    };
    // Centred, at odd places, cut by the window's edges, and too small to keep; in windows of one
    // pixel per pixel and scaled ones, where the card's edges cut through pixels.
    const juce::Rectangle<int> cards[] = { { 100, 60, 500, 380 }, { 37, 91, 333, 211 }, { -40, -30, 400, 300 },
                                           { 450, 300, 400, 300 }, { 300, 200, 36, 30 } };
    for (const auto& card : cards)
        for (const float scale : { 1.0f, 0.975f, 1.5f })
        {
            const auto where = card.toString() + " scaled by " + juce::String (scale);
            // Both are new for each card and scale, so the copied one starts with nothing kept and
            // its first paint really is a first one.
            LayeredOverlay direct, copied;
            for (auto* overlay : { &direct, &copied })
            {
                overlay->card = card;
                overlay->setBounds (0, 0, 700, 500);
            }
            // With caching off this overlay serves as the reference: whatever it paints is what
            // the copied one has to match exactly.
            direct.layer.setCaching (false);
            const auto expected = paintOver (direct, scale);
            EXPECT_EQ (brenvo::test::differingPixels (paintOver (copied, scale), expected), 0) << where << ", first paint";
            // The same call as before, made again on purpose: the first paint may fill the layer,
            // this one may draw from what it kept.
            EXPECT_EQ (brenvo::test::differingPixels (paintOver (copied, scale), expected), 0) << where << ", from the copy";
            // A repaint of one dirty region, across the card's corner and edge.
            const juce::Rectangle<int> dirty (card.getX() - 20, card.getY() - 10, 90, 70);
            // The reference is painted again under the same clip, since the pixels outside it have
            // to remain bare noise in both images. For the first card the region is x 80 to 170
            // and y 50 to 120, around its top left corner.
            EXPECT_EQ (brenvo::test::differingPixels (paintOver (copied, scale, dirty), paintOver (direct, scale, dirty)), 0)
                << where << ", dirty region";
            // A third is taken off each side, leaving the middle out. For the 500 by 380 card that
            // is a hole of 168 by 128 at (266, 186).
            const auto hole = card.reduced (card.getWidth() / 3, card.getHeight() / 3);
            EXPECT_EQ (brenvo::test::differingPixels (paintOver (copied, scale, {}, hole), paintOver (direct, scale, {}, hole)), 0)
                << where << ", hole in the clip";
        }

    // The copy is kept per key and card: a new one of either draws the fixed content anew.
    CardLayer layer;
    // Returns a pixel well inside the card. Its colour tells whether the callback ran with the
    // colour asked for now or the layer replayed an earlier one.
    const auto paintWith = [&] (juce::Rectangle<int> card, const juce::String& key, juce::Colour fill)
    {
        auto image = beneath.createCopy();
        juce::Graphics g (image);
        layer.paint (g, card, key, [&] (juce::Graphics& fixed) { fixed.setColour (fill); fixed.fillRect (card); });
        return image.getPixelAt (300, 250);
    };
    EXPECT_EQ (paintWith (cards[0], "a", juce::Colours::red), juce::Colours::red);
    // Blue is asked for but red comes back, which proves that the callback was not used. A caller
    // whose fixed content changes has to change the key as well.
    EXPECT_EQ (paintWith (cards[0], "a", juce::Colours::blue), juce::Colours::red) << "same key: the copy";
    EXPECT_EQ (paintWith (cards[0], "b", juce::Colours::blue), juce::Colours::blue) << "new key";
    // The key is still the last one used; growing the card by 1 px on each side is enough to have
    // it drawn again.
    EXPECT_EQ (paintWith (cards[0].expanded (1), "b", juce::Colours::green), juce::Colours::green) << "new card";
}

TEST (MessageOverlay, CardGrowsWithItsTexts)
{
    const auto shortText = cz ("Projekt byl uložen.");
    const auto longText = juce::String::repeatedString (shortText + " ", 30);
    const auto detail = cz ("Soubor: /home/uživatel/Dokumenty/Brenvo/Píseň.brenvo");

    // Text is measured with the dialog's own function, so the expected card heights below follow
    // the font installed on the machine instead of being fixed numbers.
    const int shortHeight = MessageOverlay::wrappedTextHeight (shortText, 14.5f);
    const int longHeight = MessageOverlay::wrappedTextHeight (longText, 14.5f);
    const int detailHeight = MessageOverlay::wrappedTextHeight (detail, 12.5f);
    EXPECT_GE (shortHeight, 15);
    EXPECT_LE (shortHeight, 20);
    EXPECT_GE (longHeight, 8 * shortHeight) << "thirty sentences wrap onto many lines";

    // The card is its wrapped text plus 160 px of fixed parts. A detail adds its own height and 8
    // px more, hence 168.
    const struct { juce::String text, detail; int height; } table[] {
        { shortText, {}, shortHeight + 160 },
        { longText, {}, longHeight + 160 },
        { shortText, detail, shortHeight + detailHeight + 168 },
    };

    for (const auto& row : table)
    {
        MessageOverlay box (cz ("Uložení"), row.text, row.detail, { { cz ("Rozumím"), 0 } }, {});
        // Odd sizes pin down the rounding: 1001 / 2 is 500 and 701 / 2 is 350 in whole numbers. A
        // card 177 px high would have its top at 350 - 88 = 262.
        box.setBounds (0, 0, 1001, 701);
        const auto card = box.getCard();
        EXPECT_EQ (card.getHeight(), row.height);
        EXPECT_EQ (card.getWidth(), 520);
        EXPECT_EQ (card.getX(), 500 - 260);
        EXPECT_EQ (card.getY(), 350 - row.height / 2);
    }
}

TEST (MessageOverlay, ButtonsAreRightAlignedInListOrder)
{
    MessageOverlay box (cz ("Neuložené změny"), cz ("Uložit změny v projektu?"), {}, threeButtons(), {});
    box.setBounds (0, 0, 1000, 700);
    const auto card = box.getCard();
    const auto& rects = box.getButtonRects();
    // Stops the test here if the count is wrong, because the indexing below would read past the
    // end.
    ASSERT_EQ (rects.size(), 3u);

    // Laid out from the right: the card ends at 760, so the last button ends at 734, and each
    // earlier one ends 10 px before its neighbour starts.
    EXPECT_EQ (rects[2].getRight(), card.getRight() - 26);
    EXPECT_EQ (rects[1].getRight(), rects[2].getX() - 10);
    EXPECT_EQ (rects[0].getRight(), rects[1].getX() - 10);

    const juce::Font bold (14.5f, juce::Font::bold);
    for (size_t i = 0; i < rects.size(); ++i)
    {
        EXPECT_EQ (rects[i].getY(), card.getBottom() - 66);
        EXPECT_EQ (rects[i].getHeight(), 42);
        // Together with the next check this means that the label's width is rounded up to a whole
        // pixel and 52 px are added. A label 60.3 px wide would give a button of 61 + 52 = 113 px.
        EXPECT_GE (rects[i].getWidth() - 52, bold.getStringWidthFloat (threeButtons()[i].label)) << "label fits";
        EXPECT_LT (rects[i].getWidth() - 52, bold.getStringWidthFloat (threeButtons()[i].label) + 1.0f);
        EXPECT_EQ (box.buttonAt (rects[i].getCentre()), (int) i);
    }

    // Halfway into the 10 px gap. The hit test must not hand gaps to a neighbouring button.
    EXPECT_EQ (box.buttonAt ({ rects[1].getRight() + 5, rects[1].getCentreY() }), -1) << "gap between buttons";
    EXPECT_EQ (box.buttonAt ({ rects[2].getCentreX(), rects[2].getY() - 1 }), -1);
    EXPECT_EQ (box.buttonAt (card.getCentre()), -1);
}

TEST (MessageOverlay, ChoiceArrivesOncePostedAfterTheClick)
{
    // The callback keeps a reference to the vector, so each block declares the vector before the
    // dialog and pumps the messages before leaving.
    const auto open = [] (std::vector<int>& calls)
    {
        auto box = std::make_unique<MessageOverlay> (cz ("Otázka"), cz ("Pokračovat?"), juce::String(), threeButtons(),
                                                     [&calls] (int i) { calls.push_back (i); });
        box->setBounds (0, 0, 1000, 700);
        return box;
    };

    {   // A button: its index, only after the event that chose; later clicks are ignored.
        std::vector<int> calls;
        auto box = open (calls);
        box->mouseUp (mouseAt (*box, box->getButtonRects()[1].getCentre()));
        EXPECT_TRUE (calls.empty());
        // The first choice is still waiting to be delivered when this second click and the
        // dismissal arrive. Neither may replace it or add a call, so only 1 comes out.
        box->mouseUp (mouseAt (*box, box->getButtonRects()[2].getCentre()));
        box->dismiss();
        pumpMessages();
        EXPECT_EQ (calls, std::vector<int> { 1 });
    }
    {   // The close glyph and Escape cancel with -1, once.
        std::vector<int> calls;
        auto box = open (calls);
        box->mouseUp (mouseAt (*box, ModalOverlay::closeBounds (box->getCard()).getCentre()));
        box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
        EXPECT_EQ (calls, std::vector<int> { -1 });
    }
    {   // Escape alone, twice: one -1. Escape with Ctrl: nothing.
        std::vector<int> calls;
        auto box = open (calls);
        box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0));
        // Delivers anything the Ctrl+Escape might have posted before the plain Escape follows;
        // otherwise a stray call could not be told from the expected one.
        pumpMessages();
        EXPECT_TRUE (calls.empty());
        box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
        EXPECT_EQ (calls, std::vector<int> { -1 });
    }
    {   // A click on the card or the dim area chooses nothing.
        std::vector<int> calls;
        auto box = open (calls);
        box->mouseUp (mouseAt (*box, box->getCard().getCentre()));
        box->mouseUp (mouseAt (*box, { 5, 5 }));
        pumpMessages();
        EXPECT_TRUE (calls.empty());
        EXPECT_FALSE (box->hasChosen());
    }
}

// The owner's callback normally deletes the dialog; the posted call must not need it.
TEST (MessageOverlay, CallbackRunsAfterTheDialogIsGone)
{
    // Starts empty, so a callback that never ran cannot be mistaken for one that delivered index
    // 0.
    std::optional<int> received;
    auto box = std::make_unique<MessageOverlay> (cz ("Chyba"), cz ("Soubor nejde otevřít."), juce::String(),
                                                 std::vector<MessageOverlay::Button> { { cz ("Rozumím"), 0 } },
                                                 [&received] (int i) { received = i; });
    box->setBounds (0, 0, 800, 600);
    box->choose (0);
    // Deleted between the choice and its delivery. The pending call has to carry the callback and
    // the index itself and must not touch the dialog.
    box.reset();
    pumpMessages();
    EXPECT_EQ (received, std::optional<int> (0));

    // An empty callback is simply not called.
    MessageOverlay silent (cz ("Chyba"), {}, {}, {}, {});
    // Calling an empty std::function throws, so the dialog has to test it first. The choice is
    // still recorded, as the last check shows.
    silent.dismiss();
    pumpMessages();
    EXPECT_TRUE (silent.hasChosen());
}

TEST (MessageOverlay, HoverFollowsTheMouseAndLightsTheButton)
{
    Host host;
    MessageOverlay box (cz ("Otázka"), cz ("Smazat stopu?"), {}, threeButtons(), {});
    host.show (box);
    // A copy of the rectangles; the lambdas below capture it by reference and render a new picture
    // on each call, so they show the hover state of that moment.
    const auto rects = box.getButtonRects();

    // Away from the label, inside the pill.
    const auto secondaryFace = [&] { return snapshot (host).getPixelAt (rects[1].getX() + 10, rects[1].getCentreY()); };
    const auto primaryTop = [&] { return snapshot (host).getPixelAt (rects[2].getX() + 24, rects[2].getY() + 4); };
    const auto linkFace = [&] { return snapshot (host).getPixelAt (rects[0].getX() + 4, rects[0].getCentreY()); };

    EXPECT_EQ (box.getHover(), -1);
    EXPECT_EQ (secondaryFace().getARGB(), 0xff24232cu);
    EXPECT_EQ (linkFace().getARGB(), 0xff1a1a20u) << "a link has no background";
    EXPECT_TRUE (near (primaryTop(), juce::Colour (0xffb27aff), 6)) << primaryTop().toDisplayString (true);

    box.mouseMove (mouseAt (box, rects[1].getCentre()));
    EXPECT_EQ (box.getHover(), 1);
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (secondaryFace().getARGB(), 0xff37373fu);

    box.mouseMove (mouseAt (box, rects[2].getCentre()));
    EXPECT_EQ (box.getHover(), 2);
    // The hover lifts green from 0x7a to 0x88, a step of 14 against a tolerance of 6, so an unlit
    // button does not pass as a lit one.
    EXPECT_TRUE (near (primaryTop(), juce::Colour (0xffba88ff), 6)) << primaryTop().toDisplayString (true);

    box.mouseMove (mouseAt (box, box.getCard().getCentre()));
    EXPECT_EQ (box.getHover(), -1);
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Puts the hover on button 0 first. It was already -1 before this, so checking the exit alone
    // would prove nothing.
    box.mouseMove (mouseAt (box, rects[0].getCentre()));
    box.mouseExit (mouseAt (box, { 0, 0 }));
    EXPECT_EQ (box.getHover(), -1);
}

namespace
{
// Collects each call in a list, so a second or an unwanted call shows up as an extra entry. It
// must outlive the prompt, whose callback holds a reference to it.
struct PromptResult
{
    std::vector<juce::String> calls;
};

std::unique_ptr<TextPromptOverlay> openPrompt (PromptResult& result, const juce::String& initial)
{
    auto prompt = std::make_unique<TextPromptOverlay> (cz ("Přejmenovat stopu"), cz ("Nový název stopy:"), initial,
                                                       cz ("Přejmenovat"),
                                                       [&result] (const juce::String& s) { result.calls.push_back (s); });
    prompt->setBounds (0, 0, 1000, 700);
    return prompt;
}
} // namespace

TEST (TextPromptOverlay, ReturnsTrimmedTextOrEmptyOnCancel)
{
    const auto ok = [] (TextPromptOverlay& p) { p.mouseUp (mouseAt (p, p.getOkRect().getCentre())); };
    const auto returnKey = [] (TextPromptOverlay& p) { p.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); };
    const auto cancel = [] (TextPromptOverlay& p) { p.mouseUp (mouseAt (p, p.getCancelRect().getCentre())); };
    const auto closeGlyph = [] (TextPromptOverlay& p) { p.mouseUp (mouseAt (p, ModalOverlay::closeBounds (p.getCard()).getCentre())); };
    const auto escape = [] (TextPromptOverlay& p) { p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); };
    const auto editorEscape = [] (TextPromptOverlay& p) { p.getEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); };

    // Cancelling is reported as an empty string, not as silence. Text made of blanks only trims
    // down to the same empty string, so the receiver cannot tell the two apart.
    const struct { const char* name; juce::String initial; std::function<void (TextPromptOverlay&)> act; juce::String expected; } table[] {
        { "OK", cz ("  Zpěv – sloka 1  "), ok, cz ("Zpěv – sloka 1") },
        { "Return", cz ("Kytara\t"), returnKey, cz ("Kytara") },
        { "Return on blanks", "   ", returnKey, {} },
        { "Zrušit", cz ("Basa"), cancel, {} },
        { "close glyph", cz ("Basa"), closeGlyph, {} },
        { "Escape", cz ("Basa"), escape, {} },
        { "Escape in the editor", cz ("Basa"), editorEscape, {} },
    };

    for (const auto& row : table)
    {
        PromptResult result;
        auto prompt = openPrompt (result, row.initial);
        row.act (*prompt);
        pumpMessages();
        // Also protects the next line, which would read from an empty list if nothing had arrived.
        ASSERT_EQ (result.calls.size(), 1u) << row.name;
        EXPECT_EQ (result.calls[0], row.expected) << row.name;
    }
}

TEST (TextPromptOverlay, FinishesOnceWithTheTextTakenAtThatMoment)
{
    PromptResult result;
    auto prompt = openPrompt (result, cz ("Bicí"));
    prompt->getEditor().moveCaretToEnd();
    prompt->getEditor().insertTextAtCaret (cz (" – ř"));
    // Settles the result with the text as it stands now. The later edit, the cancel and the
    // dismissal must change nothing, and the text has to survive the prompt being deleted before
    // the messages run.
    prompt->finish (true);
    prompt->getEditor().setText ("changed later");
    prompt->finish (false);
    prompt->dismiss();
    prompt.reset();
    pumpMessages();
    EXPECT_EQ (result.calls, std::vector<juce::String> { cz ("Bicí – ř") });

    // A click outside both buttons and the close glyph does nothing.
    auto other = openPrompt (result, "x");
    other->mouseUp (mouseAt (*other, other->getCard().getCentre()));
    other->mouseUp (mouseAt (*other, { 3, 3 }));
    pumpMessages();
    EXPECT_FALSE (other->isDone());
}

TEST (TextPromptOverlay, LayoutAndHover)
{
    PromptResult result;
    auto prompt = openPrompt (result, "x");
    // Centred: (1000 - 480) / 2 = 260 and (700 - 230) / 2 = 235. The field is 26 px in from both
    // sides and 100 px down. OK ends at 740 - 26 = 714, and Cancel ends at 576, 8 px before OK
    // begins.
    EXPECT_EQ (prompt->getCard(), juce::Rectangle<int> (260, 235, 480, 230));
    EXPECT_EQ (prompt->getEditor().getBounds(), juce::Rectangle<int> (286, 335, 428, 40));
    EXPECT_EQ (prompt->getOkRect(), juce::Rectangle<int> (584, 401, 130, 40));
    EXPECT_EQ (prompt->getCancelRect(), juce::Rectangle<int> (466, 401, 110, 40));

    // Here 0 means that nothing is hovered, 1 is OK and 2 is Cancel, unlike the message dialog,
    // which counts buttons from 0 and uses -1 for none.
    const struct { juce::Point<int> at; int hover; } table[] {
        { prompt->getOkRect().getCentre(), 1 },
        { prompt->getCancelRect().getCentre(), 2 },
        { { 580, 420 }, 0 },   // between the two
        { prompt->getCard().getCentre(), 0 },
    };
    for (const auto& row : table)
    {
        prompt->mouseMove (mouseAt (*prompt, row.at));
        EXPECT_EQ (prompt->getHover(), row.hover) << row.at.toString();
        EXPECT_EQ (prompt->getMouseCursor(), juce::MouseCursor (row.hover != 0 ? juce::MouseCursor::PointingHandCursor
                                                                               : juce::MouseCursor::NormalCursor));
    }
    // The last row of the table left the hover at 0, so it has to be set again before the exit can
    // be seen to clear it.
    prompt->mouseMove (mouseAt (*prompt, prompt->getOkRect().getCentre()));
    prompt->mouseExit (mouseAt (*prompt, {}));
    EXPECT_EQ (prompt->getHover(), 0);
}

// The main component gives the dialog itself the focus; typing must still land in the field.
TEST (TextPromptOverlay, TypingGoesToTheFieldWhenShown)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display";
    // Declared before the host and the prompt, so it is released only after both are gone.
    brenvo::test::DisplayLock display;

    Host host;
    // Gives the host a native window. Only then does the host count as showing, so that its show
    // function really hands over the focus.
    host.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    host.setVisible (true);
    host.toFront (true);

    // The window manager grants the focus in its own time, or not at all. That depends on the
    // machine and not on the dialog, so the test is skipped instead of failing.
    if (! brenvo::test::waitFor ([&host] { return host.getPeer()->isFocused(); }))
        GTEST_SKIP() << "the window manager gave the test window no focus";

    PromptResult result;
    auto prompt = openPrompt (result, cz ("Nová stopa"));
    host.show (*prompt);
    EXPECT_TRUE (brenvo::test::waitFor ([&] { return prompt->getEditor().hasKeyboardFocus (false); })) << "the field to take the focus";

    // Keys as the window delivers them: text into the field, anything else stops at the dialog.
    auto* peer = host.getPeer();
    // Enters at the window, so the key goes to whichever component has the focus and then up
    // through its parents. The x landing at the end also shows that the caret starts behind the
    // initial text.
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('x', {}, 'x')));
    EXPECT_EQ (prompt->getEditor().getText(), cz ("Nová stopax"));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::F5Key)));
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)));
    // The host would have answered true to both keys as well, so only its counter proves that the
    // dialog stopped them.
    EXPECT_EQ (host.keys, 0);

    // The host does not own the prompt. Deleting the prompt detaches it from the host while the
    // window still exists, and the window is closed after that.
    prompt.reset();
    host.removeFromDesktop();
}
