/*
 * Shows the voice map page and passes the mouse and a timer on to a voicemap::Controller, which
 * holds the page's state apart from the hover. paint fits a 1160 x 657 design space into the
 * component and hitAt undoes the same transform, so drawing and clicking share one set of
 * coordinates. The rectangles of tabs and buttons are written out both here and in vm::hitTest and
 * have to be changed in both places. A click or a 250 ms tick lets the controller act first and
 * then repaints from its fresh statistics. The window owns the view, so destroying it also runs
 * the controller's destructor, which saves.
 */
#include "tune/VoiceMapWindow.h"

#include "look/Logo.h"
#include "look/Palette.h"
#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"
#include "platform/WindowTitle.h"
#include "tune/VoiceMapModel.h"

#include <cmath>

namespace vm = brenvo::voicemap;
using brenvo::Palette;

namespace
{
using R = juce::Rectangle<float>;

// The Czech literals hold UTF-8 bytes; a juce::String built straight from a char pointer expects
// plain ASCII and would garble them.
juce::String cz (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Draws one line, cut with an ellipsis when too long, or a fitted block once several lines or a
// squash below 1 are allowed. The fitted path rounds r to whole units, and squash is the narrowest
// the letters may get before text is cut.
void text (juce::Graphics& g, const juce::String& s, R r, float h, bool isBold, juce::Colour c,
           juce::Justification j = juce::Justification::centredLeft, int lines = 1, float squash = 1.0f)
{
    g.setFont (juce::Font (h, isBold ? juce::Font::bold : juce::Font::plain));
    g.setColour (c);
    if (lines <= 1 && squash >= 1.0f)
        g.drawText (s, r, j, true);
    else
        g.drawFittedText (s, r.toNearestInt(), j, lines, squash);
}

// Milliseconds, the unit in which the controller measures its 30 s calibration and 4 s
// confirmation. Setting the system clock during either one shifts its end.
std::int64_t wallClock()
{
    return juce::Time::currentTimeMillis();
}

// The page of the voice map window, drawn in a 1160 x 657 design space centred in the component.
class VoiceMapView : public juce::Component, private juce::Timer
{
public:
    // The window's setContentOwned takes its first size from the one set here. The controller
    // counts ticks rather than time between saves, so changing the 250 ms period also changes how
    // often it saves: 80 ticks make 20 s.
    VoiceMapView() : controller (VoiceProfile::instance(), wallClock)
    {
        setSize ((int) vm::designWidth, (int) vm::designHeight);
        setMouseCursor (juce::MouseCursor::NormalCursor);
        startTimer (250);
    }

    // Members are destroyed before base classes, so the timer is stopped here, while the
    // controller that timerCallback uses still exists.
    ~VoiceMapView() override { stopTimer(); }

    void paint (juce::Graphics& g) override
    {
        // Filled before the transform is added, so the colour also reaches the margins left
        // outside the design space.
        g.fillAll (Palette::bg);
        g.addTransform (transform());
        paintTabs (g);
        if (controller.page == 0)
            paintMap (g);
        else if (controller.page == 1)
            paintStyles (g);
        else
            paintData (g);
    }

    void mouseMove (const juce::MouseEvent& e) override
    {
        const int id = hitAt (e.position);
        if (id == hovered)
            return;
        hovered = id;
        setMouseCursor (id != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        hovered = 0;
        repaint();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        // Tested afresh rather than taken from hovered, since a tick may have changed the cells
        // under a resting pointer.
        controller.click (hitAt (e.position));
        repaint();
    }

private:
    void timerCallback() override
    {
        // Ticks also end the calibration, and the reset confirmation lapses with time, so the
        // repaint is needed even when nobody touches the page.
        controller.tick();
        repaint();
    }

    juce::AffineTransform transform() const
    {
        // The smaller ratio keeps the whole page visible and the rest becomes equal margins: at
        // 1740 x 657 the ratios are 1.5 and 1, so s is 1 and 290 is left on each side.
        const float s = std::min ((float) getWidth() / vm::designWidth, (float) getHeight() / vm::designHeight);
        return juce::AffineTransform::scale (s).translated (((float) getWidth() - vm::designWidth * s) / 2.0f,
                                                            ((float) getHeight() - vm::designHeight * s) / 2.0f);
    }

    int hitAt (juce::Point<float> p) const
    {
        // Must invert exactly what paint applied, or the targets drift from what is drawn as soon
        // as the window is resized.
        const auto design = p.transformedBy (transform().inverted());
        return vm::hitTest (design, controller.page, controller.stats, controller.selectedNote);
    }

    // Only draws; a click works because vm::hitTest returns the same id for the same rectangle.
    // The corner radius is half the height, which rounds both ends fully.
    void drawButton (juce::Graphics& g, R r, const juce::String& label, bool primary, int id)
    {
        const bool hot = hovered == id;
        g.setColour (primary ? (hot ? Palette::accent.colour().brighter (0.15f) : Palette::accent.colour())
                             : (hot ? Palette::control.colour().brighter (0.08f) : Palette::panel.colour()));
        g.fillRoundedRectangle (r, r.getHeight() / 2.0f);
        text (g, label, r, 13.5f, true, primary ? juce::Colours::white : Palette::text.colour(), juce::Justification::centred);
    }

    void paintTabs (juce::Graphics& g)
    {
        drawLogoMark (g, { 14, 11, 26, 26 });
        text (g, "Zelvo Tune", { 50, 9, 110, 30 }, 14.5f, true, Palette::text);
        g.setColour (Palette::panel);
        g.fillRoundedRectangle ({ 210, 6, 334, 36 }, 18.0f);
        const R tabs[] = { { 216, 9, 100, 30 }, { 320, 9, 142, 30 }, { 466, 9, 70, 30 } };
        const char* labels[] = { "Mapa hlasu", "Chování předvoleb", "Údaje" };
        for (int i = 0; i < 3; ++i)
        {
            // Pages count from 0 but tab ids from 1, hence i here and i + 1 for the hover.
            const bool selected = controller.page == i;
            if (selected || hovered == i + 1)
            {
                g.setColour (selected ? juce::Colour (0xff5b2fa8) : Palette::control.colour());
                g.fillRoundedRectangle (tabs[i], 15.0f);
            }
            text (g, cz (labels[i]), tabs[i], 13.5f, true, selected ? juce::Colours::white : Palette::textDim.colour().brighter (0.2f),
                  juce::Justification::centred);
        }
    }

    void paintMap (juce::Graphics& g)
    {
        auto& profile = controller.profile;
        const auto& stats = controller.stats;
        // Read once, so the switch, the hint and the calibration button of one frame agree even if
        // a flag changes meanwhile.
        const bool learning = profile.learning.load(), calibrating = profile.calibrating.load();

        const R track { 20, 62, 44, 26 };
        g.setColour (learning ? Palette::accent.colour() : Palette::control.colour());
        g.fillRoundedRectangle (track, 13.0f);
        g.setColour (juce::Colours::white);
        // The 20 wide knob keeps 3 units from either end of the 44 wide track: it starts at 3 when
        // off and at 21 when on, as 21 + 20 + 3 = 44.
        g.fillEllipse (track.getX() + (learning ? 21.0f : 3.0f), track.getY() + 3.0f, 20.0f, 20.0f);
        text (g, cz ("Učit se z mého zpěvu"), { 76, 58, 190, 34 }, 14.5f, true, Palette::text);
        if (calibrating)
            text (g, cz ("Zpívej stupnici nahoru a dolů přes stopu s Zelvo Tune. Zbývá ") + juce::String (controller.calibrationSecondsLeft())
                         + cz (" s, zachyceno ") + juce::String (controller.calibrationCaptured()) + " s.",
                  { 268, 58, 550, 34 }, 13.0f, false, Palette::accentLight, juce::Justification::centredLeft, 2, 0.9f);
        else
            text (g, cz ("Vše zůstává jen v tomto počítači. Nic se neposílá na internet."), { 268, 58, 550, 34 }, 13.0f, false,
                  Palette::textDim, juce::Justification::centredLeft, 2, 0.9f);

        drawButton (g, { 830, 58, 184, 34 }, calibrating ? cz ("Zastavit kalibraci") : cz ("Zazpívat stupnici (30 s)"), ! calibrating, 5);
        const bool armed = controller.resetArmed();
        drawButton (g, { 1024, 58, 116, 34 }, armed ? cz ("Opravdu smazat?") : cz ("Resetovat učení"), false, 6);
        if (armed)
        {
            g.setColour (juce::Colour (0xffff7a85).withAlpha ((juce::uint8) 0xcc));
            g.drawRoundedRectangle (R (1024, 58, 116, 34).reduced (0.5f), 17.0f, 1.0f);
        }

        const char* titles[] = { "Naučeno z", "Tvůj rozsah", "Typické vibrato", "Nejčastěji zpíváš" };
        const juce::String values[] = { vm::formatSingingTime (stats.learnedMinutes * 60.0f), stats.rangeText, stats.vibratoText,
                                        stats.mostSungText };
        for (int i = 0; i < 4; ++i)
        {
            // Four cards with gaps of 14 end at 20 + 3 * 283.5 + 269.5 = 1140, the right edge of
            // the panel below.
            const R card { 20.0f + 283.5f * (float) i, 108, 269.5f, 66 };
            g.setColour (Palette::panel);
            g.fillRoundedRectangle (card, 14.0f);
            text (g, cz (titles[i]), { card.getX() + 16, card.getY() + 10, card.getWidth() - 24, 18 }, 12.5f, false, Palette::textDim);
            text (g, values[i], { card.getX() + 16, card.getY() + 30, card.getWidth() - 24, 30 }, 22.0f, true, Palette::text,
                  juce::Justification::centredLeft, 1, 0.8f);
        }

        g.setColour (Palette::panel.colour().darker (0.15f));
        g.fillRoundedRectangle ({ 20, 188, 1120, 330 }, 16.0f);
        text (g, cz ("Kde zpíváš vedle a jak to po opravě zní"), { 38, 198, 330, 24 }, 14.0f, true, Palette::text);
        text (g, cz ("Nahoru: výš, dolů: níž. Tečka: jak zní oprava (zelená čistě, červená potíže)."), { 372, 198, 700, 24 }, 12.5f,
              false, Palette::textDim);
        g.setColour (Palette::textDim.colour().withAlpha ((juce::uint8) 0x59));
        // y 353 is the middle of each column's box, which runs from 228 to 478, and stands for a
        // deviation of 0.
        g.fillRect (R (38, 353, 1084, 1));
        text (g, cz ("správně"), { 40, 335, 70, 16 }, 11.5f, false, Palette::textDim);

        if (stats.cells.empty())
            text (g, cz ("Zatím tu nic není. Zpívej přes stopu s Zelvo Tune, nebo zazpívej stupnici (30 s) a mapa se začne plnit."),
                  { 200, 300, 760, 60 }, 14.0f, false, Palette::textDim, juce::Justification::centred, 3);

        // One cent is two units and sharper is higher up: +10 gives 333. Clamping at 58 keeps the
        // results within 237 to 469, inside the column's box.
        const auto yOf = [] (float v) { return 353.0f - 2.0f * juce::jlimit (-58.0f, 58.0f, v); };
        for (const auto& c : stats.cells)
        {
            const float cx = c.bounds.getCentreX();
            const bool selected = c.note == controller.selectedNote;
            const float barW = std::min (34.0f, 0.7f * c.bounds.getWidth());
            float top = yOf (c.mean + c.spread), bottom = yOf (c.mean - c.spread);
            // A spread under 2.5 ct, or a bar whose ends were both clamped to the same value,
            // would be a sliver or nothing; it gets 10 units around its middle.
            if (bottom - top < 10.0f)
            {
                const float mid = (top + bottom) / 2.0f;
                top = mid - 5.0f;
                bottom = mid + 5.0f;
            }
            const R bar { cx - barW / 2.0f, top, barW, bottom - top };
            auto colour = juce::Colour (hovered == 10 + c.note || selected ? 0xffb06cff : 0xff7b45d0);
            // More singing makes a bar more solid: 0.6 at 15 s, full from 39 s. A selected bar is
            // opaque at once.
            colour = colour.withAlpha (selected ? 1.0f : juce::jlimit (0.35f, 1.0f, c.seconds / 60.0f + 0.35f));
            g.setColour (colour);
            g.fillRoundedRectangle (bar, 5.0f);
            if (c.hasResidual)
            {
                g.setColour (juce::Colour (c.trouble ? 0xffff7a85 : 0xff8de8a0));
                g.fillEllipse (cx - 5.5f, yOf (c.residualMean) - 5.5f, 11.0f, 11.0f);
            }
            text (g, brenvo::midiNoteName (c.note), { cx - 24.0f, 488, 48, 18 }, 12.5f, selected,
                  selected ? Palette::accentLight.colour() : Palette::textDim.colour(), juce::Justification::centred);
            if (selected)
            {
                juce::Path outline, dashed;
                // Spans the column's height rather than the bar's, so the selection stands out
                // even around a short bar.
                outline.addRoundedRectangle (R (bar.getX() - 8.0f, 230, barW + 16.0f, 246), 8.0f);
                const float dashes[] = { 5.0f, 4.0f };
                // createDashedStroke returns the dashes as finished shapes, which is why they are
                // filled below and not stroked.
                juce::PathStrokeType (1.4f).createDashedStroke (dashed, outline, dashes, 2);
                g.setColour (Palette::accentLight);
                g.fillPath (dashed);
            }
        }

        const char* styleNames[] = { "Přirozený", "Moderní", "Robot" };
        const char* styleTexts[] = {
            "Nechává tvé vibrato i sklouznutí a opravuje pomalu. U tónů označených Zní špatně oprava slábne naplno.",
            "Střed mezi přirozeným a robotickým. Tón rychle usadí, ale zachová lehké chvění. Omezení z Mapy hlasu platí z velké části.",
            "Tvrdé přichycení na tón. Omezení z Mapy hlasu platí jen zčásti, aby slabší tóny nezněly kovově."
        };
        for (int i = 0; i < 3; ++i)
        {
            const float y = 532.0f + 40.0f * (float) i;
            g.setColour (Palette::control.colour().withAlpha ((juce::uint8) 0xb2));
            g.fillRect (R (20, y, 1120, 1));
            text (g, cz (styleNames[i]), { 32, y, 110, 40 }, 13.5f, true, Palette::accentLight);
            text (g, cz (styleTexts[i]), { 152, y, 980, 40 }, 13.0f, false, Palette::text.colour().withAlpha ((juce::uint8) 0xd9),
                  juce::Justification::centredLeft, 2);
        }

        // Painted last to lie over the columns, matching vm::hitTest, which asks the popup before
        // them. findCell gives null when nothing is selected, and the popup is left out.
        if (const auto* c = vm::findCell (stats, controller.selectedNote))
        {
            const float p = vm::popupLeft (c->bounds.getCentreX());
            g.setColour (Palette::raised);
            g.fillRoundedRectangle ({ p, 232, 300, 112 }, 12.0f);
            g.setColour (Palette::accent.colour().withAlpha ((juce::uint8) 0x59));
            g.drawRoundedRectangle ({ p + 0.5f, 232.5f, 299, 111 }, 12.0f, 1.0f);
            text (g, vm::popupText (*c), { p + 14, 244, 272, 60 }, 13.0f, false, Palette::text, juce::Justification::topLeft, 5);
            drawButton (g, { p + 14, 302, 92, 30 }, cz ("Zní dobře"), false, 7);
            const R bad { p + 114, 302, 100, 30 };
            g.setColour (juce::Colour (0xff5a3a44).withAlpha (hovered == 8 ? 1.0f : 0.8f));
            g.fillRoundedRectangle (bad, 15.0f);
            text (g, cz ("Zní špatně"), bad, 13.5f, true, juce::Colour (0xffffc4ca), juce::Justification::centred);
        }
    }

    void paintStyles (juce::Graphics& g)
    {
        text (g, cz ("Jak se styly řídí Mapou hlasu"), { 20, 62, 600, 26 }, 15.0f, true, Palette::text);
        text (g, cz ("Když u tónu klikneš na Zní špatně, Zelvo Tune u něj omezí opravu (až na 40 %) a nechá formanty jít trochu s tónem "
                     "(až 45 %), aby posun nezněl kovově. Zní dobře obojí zase uvolní. Styl určuje, jak moc se to bere v potaz. Když máš "
                     "v Zelvo Tune Formanty na Posunout, formanty jdou s tónem vždy celé."),
              { 20, 90, 1100, 56 }, 13.0f, false, Palette::textDim, juce::Justification::topLeft, 3);
        const char* texts[] = {
            "Omezení platí naplno. Tóny, které znějí špatně, se opraví jen zčásti, zbytek zůstane tvůj hlas.",
            "Omezení platí z velké části. Tón se usadí rychle, ale slabší tóny dostanou rezervu.",
            "Omezení platí jen z poloviny. Tvrdá oprava zůstane tvrdá, jen u tónů označených špatně trochu povolí.",
            "Omezení platí jen zčásti. Tón se pořád tvrdě přichytává, nejhorší tóny jsou o něco jemnější."
        };
        // Styles are numbered from 1 for tuneStyleWeight and tuneStyleName, the texts from 0. The
        // sentences are fixed and will not follow a changed weight, unlike the bar and its
        // percentage.
        for (int k = 1; k <= 4; ++k)
        {
            const float y = 150.0f + 64.0f * (float) (k - 1);
            // A weight of 0.5 fills 45 of the bar's 90 units and reads 50 %; above 1 it would run
            // out of its track.
            const float weight = brenvo::tuneStyleWeight (k);
            g.setColour (Palette::panel);
            g.fillRoundedRectangle ({ 20, y, 1120, 54 }, 14.0f);
            text (g, brenvo::tuneStyleName (k), { 36, y, 120, 54 }, 14.0f, true, Palette::accentLight);
            text (g, cz (texts[k - 1]), { 170, y, 780, 54 }, 13.0f, false, Palette::text.colour().withAlpha ((juce::uint8) 0xd9),
                  juce::Justification::centredLeft, 2);
            g.setColour (Palette::control);
            g.fillRoundedRectangle ({ 980, y + 24, 90, 6 }, 3.0f);
            g.setColour (Palette::accent);
            g.fillRoundedRectangle ({ 980, y + 24, 90.0f * weight, 6 }, 3.0f);
            text (g, juce::String (juce::roundToInt (weight * 100.0f)) + " %", { 1078, y, 52, 54 }, 12.5f, false, Palette::textDim);
        }
        text (g, cz ("Vlastní styl se chová jako Moderní (80 %)."), { 20, 412, 600, 20 }, 12.5f, false, Palette::textDim);
    }

    void paintData (juce::Graphics& g)
    {
        const auto& stats = controller.stats;
        text (g, cz ("Údaje o tvém hlasu"), { 20, 62, 600, 26 }, 15.0f, true, Palette::text);
        const char* labels[] = { "Soubor", "Naučeno z", "Tónů v mapě", "Označeno Zní dobře", "Označeno Zní špatně" };
        const juce::String values[] = { VoiceProfile::file().getFullPathName(), vm::formatSingingTime (stats.learnedMinutes * 60.0f),
                                        juce::String (stats.notesInMap), juce::String (juce::roundToInt (stats.goodTotal)),
                                        juce::String (juce::roundToInt (stats.badTotal)) };
        for (int i = 0; i < 5; ++i)
        {
            const float y = 100.0f + 46.0f * (float) i;
            g.setColour (Palette::panel);
            g.fillRoundedRectangle ({ 20, y, 1120, 38 }, 12.0f);
            text (g, cz (labels[i]), { 36, y, 200, 38 }, 13.0f, false, Palette::textDim);
            text (g, values[i], { 250, y, 870, 38 }, 13.5f, true, Palette::text, juce::Justification::centredLeft, 1, 0.8f);
        }
        drawButton (g, { 20, 346, 150, 34 }, cz ("Otevřít složku"), false, 9);
        auto note = cz ("Učení se počítá z toho, co projde efektem Zelvo Tune, tedy i z přehrávání nahrané stopy. Nic se neposílá na "
                        "internet, soubor můžeš kdykoli smazat nebo přenést na jiný počítač.");
        // An error takes the place of the usual note. The controller's tick calls save again about
        // every 20 s, and this page shows the outcome at the next repaint.
        if (controller.saveError.isNotEmpty())
            note = cz ("Mapu hlasu se nepodařilo uložit, zkusím to znovu: ") + controller.saveError;
        text (g, note, { 20, 396, 1100, 44 }, 12.5f, false, controller.saveError.isNotEmpty() ? Palette::redLight.colour() : Palette::textDim.colour(),
              juce::Justification::topLeft, 2);
    }

    vm::Controller controller;
    int hovered = 0;
};
} // namespace

// Gives the bare page to a caller that brings its own window. Each view has its own controller, so
// page and selection are not shared between views.
std::unique_ptr<juce::Component> createVoiceMapView()
{
    return std::make_unique<VoiceMapView>();
}

VoiceMapWindow::VoiceMapWindow (std::function<void()> close)
    : juce::DocumentWindow (cz ("Zelvo Tune – Mapa hlasu"), juce::Colour (0xff121216),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      onClose (std::move (close))
{
    setUsingNativeTitleBar (true);
    setContentOwned (new VoiceMapView(), true);
    setResizable (true, false);
    setResizeLimits (580, 330, 2400, 1400);
    centreWithSize ((int) vm::designWidth, (int) vm::designHeight);
    setVisible (true);
    brenvo::setWindowTitleUtf8 (*this, getName());
}

VoiceMapWindow::~VoiceMapWindow() = default;

void VoiceMapWindow::closeButtonPressed()
{
    // onClose may delete this window, so it runs from the message queue after this call has
    // returned; callAsync keeps its own copy of the function.
    juce::MessageManager::callAsync (onClose);
}
