#include "GuiTestKit.h"

#include "app/IconButton.h"
#include "app/LookAndFeel.h"
#include "look/Logo.h"
#include "look/Palette.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>

using brenvo::Palette;
using brenvo::test::near;
using brenvo::test::snapshot;

TEST (Theme, PaletteHoldsTheTenThemeColours)
{
    const struct { brenvo::PaletteColour colour; juce::uint32 argb; } table[] {
        { Palette::bg, 0xff121216 },      { Palette::text, 0xffefecf7 },    { Palette::red, 0xffff6870 },
        { Palette::panel, 0xff1a1a20 },   { Palette::raised, 0xff2a2834 },  { Palette::textDim, 0xff8f8ba3 },
        { Palette::redLight, 0xffff8a90 }, { Palette::accent, 0xffa05cf2 }, { Palette::accentLight, 0xffc9a8ff },
        { Palette::control, 0xff24232c },
    };

    for (const auto& row : table)
    {
        EXPECT_EQ (row.colour.argb, row.argb);
        EXPECT_EQ (juce::Colour (row.colour).getARGB(), row.argb);
    }
}

// The derived shades that dialogs and the combo box rely on, truncated per channel.
TEST (Theme, DerivedShadesMatchTheFrameworkRules)
{
    EXPECT_EQ (Palette::control.colour().brighter (0.1f).getARGB(), 0xff37373fu);
    EXPECT_EQ (Palette::control.colour().brighter (0.08f).getARGB(), 0xff34333bu);
    EXPECT_EQ (Palette::accent.colour().withAlpha (0.4f).getAlpha(), 0x66);
    EXPECT_EQ (Palette::accent.colour().withAlpha (0.35f).getAlpha(), 0x59);
}

TEST (Theme, LookAndFeelRecoloursTheMidnightScheme)
{
    brenvo::BrenvoLookAndFeel lf;

    const struct { int id; juce::uint32 argb; } table[] {
        { juce::ResizableWindow::backgroundColourId, 0xff121216 },
        { juce::TextButton::buttonColourId, 0xff24232c },
        { juce::ComboBox::backgroundColourId, 0xff24232c },
        { juce::ComboBox::textColourId, 0xffefecf7 },
        { juce::ListBox::backgroundColourId, 0xff1a1a20 },
        { juce::Slider::thumbColourId, 0xffa05cf2 },
        { juce::Slider::trackColourId, 0xffa05cf2 },
        { juce::ToggleButton::tickColourId, 0xffa05cf2 },
        { juce::TextEditor::highlightColourId, 0x66a05cf2 },
        { juce::PopupMenu::backgroundColourId, 0xff2a2834 },
        { juce::PopupMenu::textColourId, 0xffefecf7 },
        { juce::PopupMenu::headerTextColourId, 0xff8f8ba3 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x59a05cf2 },
        { juce::PopupMenu::highlightedTextColourId, 0xffefecf7 },
    };
    for (const auto& row : table)
        EXPECT_EQ (lf.findColour (row.id).getARGB(), row.argb) << "colour id 0x" << juce::String::toHexString (row.id);

    // Everything not listed keeps the midnight scheme.
    juce::LookAndFeel_V4 midnight (juce::LookAndFeel_V4::getMidnightColourScheme());
    for (const int id : { (int) juce::Label::textColourId, (int) juce::TextEditor::backgroundColourId,
                          (int) juce::ScrollBar::thumbColourId, (int) juce::AlertWindow::backgroundColourId })
        EXPECT_EQ (lf.findColour (id), midnight.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);
}

// The framework's file chooser draws file names in the list's text colour on the list background.
TEST (Theme, FileChooserListIsReadable)
{
    brenvo::BrenvoLookAndFeel lf;
    const auto background = lf.findColour (juce::ListBox::backgroundColourId);
    const auto contrast = [] (juce::Colour a, juce::Colour b) { return std::abs (a.getPerceivedBrightness() - b.getPerceivedBrightness()); };

    EXPECT_GT (contrast (lf.findColour (juce::DirectoryContentsDisplayComponent::textColourId), background), 0.5f);
    const auto selected = background.overlaidWith (lf.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));
    EXPECT_GT (contrast (lf.findColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId), selected), 0.4f);
}

// JUCE on Linux has no glyph fallback: the family the look-and-feel names must exist and
// must draw every Czech letter, plain and bold.
TEST (Theme, DefaultTypefaceDrawsCzech)
{
    EXPECT_TRUE (brenvo::typefaceProblem().isEmpty());
    ASSERT_EQ (brenvo::chosenTypefaceName(), juce::String (brenvo::preferredTypefaceName))
        << "fonts-dejavu-core is not installed";

    brenvo::BrenvoLookAndFeel lf;
    const auto czech = juce::String::fromUTF8 ("ěščřžýáíéůúťďňó ĚŠČŘŽÝÁÍÉŮÚŤĎŇÓ");

    for (const auto& font : { juce::Font (14.5f), juce::Font (14.5f, juce::Font::bold) })
    {
        const auto typeface = lf.getTypefaceForFont (font);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), juce::String (brenvo::preferredTypefaceName));

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (czech, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), czech.length());
        for (int i = 0; i < glyphs.size(); ++i)
            EXPECT_GT (glyphs[i], 0) << "no glyph for character " << i << " of the Czech sample";
    }
}

// The start-up scans only the folder of the program's own family: the scan must still give the
// family with both faces (the test above, run in a process that starts with that scan), and a
// user's own font path wins.
TEST (Theme, TheFontScanLimitedToTheOwnFolderStillDrawsCzech)
{
    const auto folder = brenvo::test::freshFolder ("fonts");
    EXPECT_EQ (brenvo::fontScanFolders ({}, folder), "");
    folder.getChildFile ("DejaVuSans.ttf").replaceWithText ("x");
    EXPECT_EQ (brenvo::fontScanFolders ({}, folder), "") << "no bold face";
    folder.getChildFile ("DejaVuSans-Bold.ttf").replaceWithText ("x");
    EXPECT_EQ (brenvo::fontScanFolders ({}, folder), folder.getFullPathName());
    EXPECT_EQ (brenvo::fontScanFolders ("/opt/pisma", folder), "/opt/pisma");

    const auto own = brenvo::fontScanFolders ({}, juce::File ("/usr/share/fonts/truetype/dejavu"));
    ASSERT_TRUE (own.isNotEmpty()) << "fonts-dejavu-core is not installed";
    ::setenv ("JUCE_FONT_PATH", own.toRawUTF8(), 1);
    const auto child = brenvo::test::runTool ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                "--gtest_filter=Theme.DefaultTypefaceDrawsCzech" });
    ::unsetenv ("JUCE_FONT_PATH");
    EXPECT_EQ (child.exitCode, 0) << child.output;
    EXPECT_TRUE (child.output.contains ("[  PASSED  ] 1 test")) << child.output;
}

TEST (Theme, ComboBoxIsARoundedControlPillWithTextInset)
{
    brenvo::BrenvoLookAndFeel lf;
    juce::ComboBox box;
    box.setBounds (0, 0, 200, 32);

    juce::Image image (juce::Image::ARGB, 200, 32, true);
    {
        juce::Graphics g (image);
        lf.drawComboBox (g, 200, 32, false, 0, 0, 200, 32, box);
    }
    EXPECT_EQ (image.getPixelAt (100, 16).getARGB(), 0xff24232cu);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "corners are rounded";
    // The chevron's middle point is at (width - 18, height / 2 + 2.5).
    float brightest = 0;
    for (int y = 15; y < 20; ++y)
        for (int x = 180; x < 185; ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, Palette::control.colour().getBrightness() + 0.2f);

    juce::Label label;
    lf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (12, 1, 160, 30));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 14.0f);
}

TEST (Theme, LogoMarkScalesFromItsCorner)
{
    const juce::Colour tile (0xff5b2fa8), mark (0xfff1e8ff);

    // At 26 px, placed at (10, 10): the bar covers (15, 16)…(31, 19.4), the stem (21.3, 17.7)…(24.7, 30).
    juce::Image small (juce::Image::ARGB, 50, 50, true);
    {
        juce::Graphics g (small);
        drawLogoMark (g, { 10.0f, 10.0f, 26.0f, 26.0f });
    }
    EXPECT_EQ (small.getPixelAt (23, 17).getARGB(), mark.getARGB());   // bar
    EXPECT_EQ (small.getPixelAt (22, 21).getARGB(), mark.getARGB());   // stem
    EXPECT_EQ (small.getPixelAt (23, 14).getARGB(), tile.getARGB());   // above the bar
    EXPECT_EQ (small.getPixelAt (5, 5).getAlpha(), 0);                 // outside the tile
    EXPECT_EQ (small.getPixelAt (10, 10).getAlpha() < 255, true);      // rounded corner

    // At 260 px (u = 10): the wave's ends lie at (20, 170) and (240, 170), stroked 16 px wide.
    juce::Image big (juce::Image::ARGB, 260, 260, true);
    {
        juce::Graphics g (big);
        drawLogoMark (g, { 0.0f, 0.0f, 260.0f, 260.0f });
    }
    const auto wave = tile.overlaidWith (juce::Colour (0xd9c9a8ff));
    EXPECT_TRUE (near (big.getPixelAt (20, 170), wave, 2));
    EXPECT_TRUE (near (big.getPixelAt (239, 170), wave, 2));
    EXPECT_TRUE (near (big.getPixelAt (130, 65), mark, 0));             // bar centre
    EXPECT_TRUE (near (big.getPixelAt (130, 150), mark, 0));            // stem
    EXPECT_TRUE (near (big.getPixelAt (30, 230), tile, 0));
}

namespace
{
// Paints one icon button of 32 × 32 (centre (16, 16)) into an image.
juce::Image paintIcon (int icon, bool on, bool highlighted = false, bool down = false)
{
    IconButton button (icon);
    button.setBounds (0, 0, 32, 32);
    button.setToggleState (on, juce::dontSendNotification);

    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    button.paintButton (g, highlighted, down);
    return image;
}

// How much of a pixel row of the collapse icon the light glyph covers, in pixels.
double inkInRow (const juce::Image& image, int y)
{
    const auto face = Palette::panel.colour().getBrightness(), ink = Palette::text.colour().getBrightness();
    double sum = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        sum += (image.getPixelAt (x, y).getBrightness() - face) / (ink - face);
    return sum;
}
} // namespace

TEST (Theme, IconsShowTheirOnState)
{
    // Play: a white triangle across the centre while stopped, the accent gap between the pause bars while playing.
    EXPECT_EQ (paintIcon (IconButton::play, false).getPixelAt (15, 15), juce::Colours::white);
    EXPECT_EQ (paintIcon (IconButton::play, true).getPixelAt (15, 15).getARGB(), 0xffa05cf2u);
    EXPECT_EQ (paintIcon (IconButton::play, true).getPixelAt (10, 15), juce::Colours::white);
    EXPECT_EQ (paintIcon (IconButton::play, false, false, true).getPixelAt (4, 16).getARGB(),
               Palette::accent.colour().darker (0.2f).getARGB());

    // Record: the dot grows from 11 to 14 px, 6 px right of the centre lies only in the larger one.
    const auto grown = paintIcon (IconButton::record, true).getPixelAt (22, 15);
    EXPECT_TRUE (near (grown.withAlpha ((juce::uint8) 255), Palette::red, 3)) << grown.toDisplayString (true);
    EXPECT_GT (grown.getAlpha(), 0xe0);
    EXPECT_EQ (paintIcon (IconButton::record, false).getPixelAt (22, 15).getAlpha(), 0);
    EXPECT_EQ (paintIcon (IconButton::record, false).getPixelAt (15, 15).getARGB(), 0xffff6870u);

    // Collapse: the triangle points down while the bottom area is open, up while collapsed.
    const auto open = paintIcon (IconButton::collapse, false), collapsed = paintIcon (IconButton::collapse, true);
    EXPECT_EQ (open.getPixelAt (3, 16).getARGB(), 0xff1a1a20u);
    EXPECT_GT (inkInRow (open, 14), inkInRow (open, 17) + 3.0) << "wide base on top";
    EXPECT_LT (inkInRow (collapsed, 14) + 3.0, inkInRow (collapsed, 17)) << "wide base below";
    EXPECT_EQ (paintIcon (IconButton::collapse, false, true).getPixelAt (3, 16).getARGB(), 0xff24232cu);
}

TEST (Theme, IconsHoverAndPressLook)
{
    // Transport glyphs turn light accent while pressed; the hover circle appears only when highlighted.
    for (const int icon : { (int) IconButton::toStart, (int) IconButton::toEnd })
    {
        const int barX = icon == IconButton::toStart ? 9 : 21;
        EXPECT_EQ (paintIcon (icon, false).getPixelAt (barX, 16).getARGB(), 0xffefecf7u);
        EXPECT_EQ (paintIcon (icon, false, true, true).getPixelAt (barX, 16).getARGB(), 0xffc9a8ffu);
    }
    for (const int icon : { (int) IconButton::stop, (int) IconButton::audioSettings, (int) IconButton::barBack,
                            (int) IconButton::barForward })
    {
        EXPECT_EQ (paintIcon (icon, false).getPixelAt (4, 16).getAlpha(), 0) << "icon " << icon;
        EXPECT_EQ (paintIcon (icon, false, true).getPixelAt (4, 16).getARGB(), 0xff24232cu) << "icon " << icon;
    }
}

// The main component keeps the keyboard focus for its shortcuts while the toolbar is used.
TEST (Theme, IconButtonsNeverTakeTheFocus)
{
    IconButton button (IconButton::play);
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    EXPECT_FALSE (button.getMouseClickGrabsKeyboardFocus());
    EXPECT_TRUE (button.getName().isEmpty());
    EXPECT_TRUE (button.getTooltip().isEmpty());
}
