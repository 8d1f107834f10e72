// brenvo-gallery OUTPUT_FOLDER [--show SECONDS]
// Paints the theme pieces and the two shared dialogs with Czech texts into PNG files; with
// --show it also puts the message box on screen for that long, for a real window capture.
#include "app/IconButton.h"
#include "app/LookAndFeel.h"
#include "look/Logo.h"
#include "app/MessageOverlay.h"
#include "look/Palette.h"
#include "app/TextPromptOverlay.h"

#include <iostream>

using brenvo::Palette;

namespace
{
// Draws the program's look without the program: dialogs are laid over a painted imitation of the
// main window, and icons, a combo box and the logo go onto sheets, each saved as a PNG. main sets
// the shared look first, then builds each scene in a block of its own, so that its components are
// gone before the look is taken away again. A picture that can't be written doesn't stop the
// others, but makes the exit code 1. The pictures are taken from components off the screen; a
// window is opened just for --show.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A rough stand-in for the main window behind a dialog.
struct FakeWindow : juce::Component
{
    // The size must be set before show(), which gives the dialog these same bounds.
    FakeWindow() { setSize (1280, 760); setVisible (true); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (Palette::bg);
        g.setColour (Palette::panel);
        g.fillRect (0, 0, getWidth(), 56);
        drawLogoMark (g, { 14.0f, 14.0f, 28.0f, 28.0f });
        g.setColour (Palette::text);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText ("Brenvo", 52, 0, 200, 56, juce::Justification::centredLeft);

        const juce::Colour clipColours[] { juce::Colour (0xff7b45d0), juce::Colour (0xff2f8f83), juce::Colour (0xffc2584f) };
        for (int t = 0; t < 6; ++t)
        {
            // Six rows of 76 pixels, 80 apart: the last starts at 120 + 5 * 80 = 520 and ends at
            // 596, inside the height of 760.
            const int y = 120 + t * 80;
            g.setColour (Palette::panel);
            g.fillRect (0, y, 220, 76);
            g.setColour (Palette::text);
            g.setFont (juce::Font (13.0f));
            g.drawText (cz ("Stopa ") + juce::String (t + 1) + cz (" – zpěv"), 14, y, 200, 30, juce::Justification::centredLeft);
            g.setColour (clipColours[t % 3]);
            g.fillRoundedRectangle ((float) (260 + t * 60), (float) y + 6, 420.0f, 64.0f, 6.0f);
        }
    }

    // The window doesn't own the dialog. Callers declare the window first, so the dialog is
    // destroyed first and takes itself off its parent.
    void show (juce::Component& dialog)
    {
        addAndMakeVisible (dialog);
        dialog.setBounds (getLocalBounds());
        dialog.toFront (true);
    }
};

bool save (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream opens an existing file at its end, so without the delete a second run
    // would append a new PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    const bool ok = out.openedOk() && png.writeImageToStream (image, out);
    std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << std::endl;
    return ok;
}

juce::Image iconSheet()
{
    // Room for nine columns and four rows of 48 pixels. The ninth icon starts at 12 + 8 * 48 = 396
    // and ends at 436 of 448, so the 9 must grow when there are more icons.
    juce::Image image (juce::Image::ARGB, 9 * 48 + 16, 4 * 48 + 16, true);
    juce::Graphics g (image);
    g.fillAll (Palette::bg);

    // Rows: off, off + hover, on, on + pressed.
    for (int icon = 0; icon < IconButton::numIcons; ++icon)
        for (int row = 0; row < 4; ++row)
        {
            // A fresh button for each cell, painted by a direct call: hover and press are passed
            // as arguments, so no mouse is needed, and only the toggle state is set on the button.
            IconButton button (icon);
            button.setBounds (0, 0, 40, 40);
            button.setToggleState (row >= 2, juce::dontSendNotification);
            // setOrigin adds to the current origin, so the state has to be restored after each
            // cell or the icons would wander off the sheet.
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin (12 + icon * 48, 12 + row * 48);
            button.paintButton (g, row == 1 || row == 3, row == 3);
        }
    return image;
}

juce::Image comboAndLogo()
{
    juce::Image image (juce::Image::ARGB, 420, 140, true);
    juce::Graphics g (image);
    g.fillAll (Palette::bg);
    drawLogoMark (g, { 16.0f, 22.0f, 96.0f, 96.0f });

    juce::ComboBox box;
    box.addItem (cz ("Výchozí zvukové zařízení – přehrávání"), 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setBounds (0, 0, 270, 34);
    // Centres the box on the logo: 53 + 34 / 2 = 70, and the logo's middle is 22 + 96 / 2 = 70.
    g.setOrigin (132, 53);
    g.drawImageAt (box.createComponentSnapshot (box.getLocalBounds()), 0, 0);
    return image;
}

// Ends the message loop once. A Timer repeats until it is stopped, so it stops itself first.
struct StopTimer : juce::Timer
{
    void timerCallback() override { stopTimer(); juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: brenvo-gallery OUTPUT_FOLDER [--show SECONDS]" << std::endl;
        return 2;
    }

    // Must come before any component or font is made and, being declared first, is torn down after
    // the locals that follow.
    juce::ScopedJuceInitialiser_GUI gui;
    // A problem with the typeface is reported, but the pictures are still painted.
    const auto problem = brenvo::typefaceProblem();
    if (problem.isNotEmpty())
        std::cerr << problem << std::endl;

    brenvo::BrenvoLookAndFeel lookAndFeel;
    // Set before the first component exists, so that all of them are painted with it. JUCE keeps
    // just a pointer, which is why it is cleared before main returns.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();
    bool ok = true;

    {
        FakeWindow window;
        MessageOverlay box (cz ("Neuložené změny v projektu „Píseň pro Žofii – finální mix“, verze pro rádio a stream"),
                            cz ("Projekt obsahuje změny, které ještě nejsou uložené. Chceš je před zavřením uložit? "
                                "Neuložené úpravy stop, klipů a efektů se jinak ztratí."),
                            cz ("Soubor: ~/Dokumenty/Brenvo/Píseň pro Žofii/Píseň pro Žofii.brenvo"),
                            { { cz ("Neukládat"), MessageOverlay::Button::link },
                              { cz ("Zrušit"), MessageOverlay::Button::secondary },
                              { cz ("Uložit a zavřít"), MessageOverlay::Button::primary } },
                            [] (int) {});
        window.show (box);
        // &= evaluates its right side even when ok is already false, so the later pictures are
        // still written.
        ok &= save (window.createComponentSnapshot (window.getLocalBounds()), folder.getChildFile ("message.png"));

        // Hovered secondary and link buttons.
        box.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                         box.getButtonRects()[1].getCentre().toFloat(), {}, 0, 0, 0, 0, 0, &box, &box,
                                         juce::Time(), {}, juce::Time(), 1, false));
        // The card's rectangle is in the box's coordinates, which are also the window's because
        // show() makes the box fill it. The picture is the card with 40 pixels around it.
        ok &= save (window.createComponentSnapshot (box.getCard().expanded (40)), folder.getChildFile ("message-hover.png"));

        // Understood only as the second argument and with a value after it. "5" runs the timer for
        // 5000 ms; 0 or text that is no number becomes one second.
        if (argc >= 4 && juce::String (argv[2]) == "--show")
        {
            window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            window.setTopLeftPosition (40, 40);
            StopTimer stop;
            stop.startTimer (juce::jmax (1, juce::String (argv[3]).getIntValue()) * 1000);
            // Blocks here, handling paints and clicks, until the timer fires.
            juce::MessageManager::getInstance()->runDispatchLoop();
            window.removeFromDesktop();
        }
    }
    {
        FakeWindow window;
        TextPromptOverlay prompt (cz ("Přejmenovat stopu"), cz ("Nový název stopy (např. „Zpěv – refrén“):"),
                                  cz ("Kytara – sólo ve druhé sloce"), cz ("Přejmenovat"), [] (const juce::String&) {});
        window.show (prompt);
        ok &= save (window.createComponentSnapshot (window.getLocalBounds()), folder.getChildFile ("prompt.png"));
    }
    {
        FakeWindow window;
        // No detail line and no callback: the box is painted but its button is not pressed.
        MessageOverlay box (cz ("Chyba"), cz ("Soubor nejde otevřít."), {},
                            { { cz ("Rozumím"), MessageOverlay::Button::primary } }, {});
        window.show (box);
        ok &= save (window.createComponentSnapshot (window.getLocalBounds()), folder.getChildFile ("message-short.png"));
    }

    ok &= save (iconSheet(), folder.getChildFile ("icons.png"));
    ok &= save (comboAndLogo(), folder.getChildFile ("combo-logo.png"));

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return ok ? 0 : 1;
}
