#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brenvo
{
// The program's look: JUCE's V4 midnight scheme recoloured with the palette, plus its own
// combo box. Installed as the default look-and-feel for the whole run.
class BrenvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BrenvoLookAndFeel();

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // The framework's file chooser, with room left of the name field for its Czech label; the
    // field has the keys once the chooser shows, and a full path typed there is taken with one Enter.
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    // Its rows, with the size and date in Czech form and colours that read on the dark list.
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename,
                             juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    // Every popup menu over one of the program's windows is drawn inside that window: see
    // menuHostWindow.
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

private:
    static void takeTypedPathWithOneEnter (juce::FileBrowserComponent&, juce::TextEditor& filenameBox);
    static void focusNameFieldOnceShown (juce::TextEditor& filenameBox);
};

// The window a popup menu should live in, or null for a menu of its own on the desktop. JUCE on
// X11 closes a menu that is a desktop window whenever a window with a native title bar receives a
// ConfigureNotify (it takes that for a title-bar drag), and window managers send one when a click
// raises the window: openbox does after a few seconds without a click, so the first click on a
// menu opened nothing. A menu inside the window is not touched by that rule.
juce::Component* menuHostWindow (const juce::PopupMenu::Options&);

// The sans-serif family every text is drawn in. JUCE on Linux has no glyph fallback, so it is
// named outright: it must cover Czech.
constexpr const char* preferredTypefaceName = "DejaVu Sans";

// The family the look-and-feel actually uses: the preferred one when installed, otherwise
// empty, which leaves JUCE's own choice among the installed families.
juce::String chosenTypefaceName();

// The framework reads every font file of the system before the first text (over a hundred
// faces on a plain Debian desktop, thousands on some), while the program draws with one family.
// This is the folder holding that family's plain and bold faces where Debian installs them, or
// empty when they are not there (then the framework's full scan finds whatever there is). An
// explicit JUCE_FONT_PATH of the user is kept.
juce::String fontScanFolders (const juce::String& userFontPath, const juce::File& typefaceFolder);
// Points the framework's font scan there; must run before the first typeface is looked up.
void limitFontScanToOwnTypeface();

// Empty when the system has a typeface to draw texts with, otherwise a short Czech reason
// for the start-up to show or print.
juce::String typefaceProblem();
} // namespace brenvo
