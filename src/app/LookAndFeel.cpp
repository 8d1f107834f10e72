#include "app/LookAndFeel.h"

#include "platform/FrameworkTexts.h"
#include "look/Palette.h"

#include <cstdlib>

namespace brenvo
{
BrenvoLookAndFeel::BrenvoLookAndFeel()
{
    setColourScheme (getMidnightColourScheme());

    setColour (juce::ResizableWindow::backgroundColourId, Palette::bg);
    setColour (juce::TextButton::buttonColourId, Palette::control);
    setColour (juce::ComboBox::backgroundColourId, Palette::control);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ListBox::backgroundColourId, Palette::panel);
    setColour (juce::Slider::thumbColourId, Palette::accent);
    setColour (juce::Slider::trackColourId, Palette::accent);
    setColour (juce::ToggleButton::tickColourId, Palette::accent);
    setColour (juce::TextEditor::highlightColourId, Palette::accent.colour().withAlpha (0.4f));
    setColour (juce::PopupMenu::backgroundColourId, Palette::raised);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    setColour (juce::PopupMenu::headerTextColourId, Palette::textDim);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent.colour().withAlpha (0.35f));
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::text);

    // The file chooser on Linux is drawn by the framework on the dark list background above;
    // the scheme's black menu text would leave the file names unreadable there.
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, Palette::text);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, Palette::accent.colour().withAlpha (0.35f));
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, Palette::text);
    // Its path line and name field: the scheme's menu text is black.
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId, Palette::control);
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, Palette::text);
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, Palette::textDim);
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId, Palette::control);
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, Palette::text);

    const auto family = chosenTypefaceName();
    if (family.isNotEmpty())
        setDefaultSansSerifTypefaceName (family);
}

juce::Component* BrenvoLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    if (auto* parent = LookAndFeel_V4::getParentComponentForMenuOptions (options))
        return parent;
    return menuHostWindow (options);
}

juce::Component* menuHostWindow (const juce::PopupMenu::Options& options)
{
    juce::Component* under = options.getTargetComponent();
    if (under == nullptr)
        under = juce::Desktop::getInstance().findComponentAt (options.getTargetScreenArea().getCentre());
    if (under == nullptr)
        return nullptr;

    auto* window = under->getTopLevelComponent();
    auto* peer = window->getPeer();
    if (peer == nullptr || ! window->isShowing()
        || (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) == 0)
        return nullptr;
    return window;
}

void BrenvoLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                      int, int, int, int, juce::ComboBox& box)
{
    const auto face = box.hasKeyboardFocus (true) ? Palette::control.colour().brighter (0.08f)
                                                  : Palette::control.colour();
    g.setColour (face);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 10.0f);

    const auto w = (float) width, midY = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (w - 22.5f, midY - 2.0f);
    arrow.lineTo (w - 18.0f, midY + 2.5f);
    arrow.lineTo (w - 13.5f, midY - 2.0f);
    g.setColour (Palette::textDim);
    g.strokePath (arrow, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font BrenvoLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (14.0f);
}

void BrenvoLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                     juce::DirectoryContentsDisplayComponent* list,
                                                     juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                     juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // As the framework lays it out, with the name field moved right so "soubor:" fits beside it.
    auto b = browser.getLocalBounds().reduced (20, 5);
    auto top = b.removeFromTop (22);
    auto bottom = b.removeFromBottom (22);

    currentPathBox->setBounds (top.removeFromLeft (top.getWidth() - 50));
    top.removeFromLeft (6);
    goUpButton->setBounds (top);

    bottom.removeFromLeft (64);
    filenameBox->setBounds (bottom);

    if (preview != nullptr)
        preview->setBounds (b.removeFromRight (b.getWidth() / 3));
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
        listComponent->setBounds (b.reduced (0, 10));

    takeTypedPathWithOneEnter (browser, *filenameBox);
    focusNameFieldOnceShown (*filenameBox);
}

namespace
{
const juce::Identifier nameFieldMark ("brenvoNameFocus");

juce::TextEditor* findNameField (juce::Component& c)
{
    if (auto* field = dynamic_cast<juce::TextEditor*> (&c); field != nullptr && field->getProperties().contains (nameFieldMark))
        return field;
    for (auto* child : c.getChildren())
        if (auto* field = findNameField (*child))
            return field;
    return nullptr;
}

// When the window manager moves the X focus away from the chooser and back, the framework
// forgets which of its parts had the keys, and keys typed meanwhile go to the dialog itself,
// where they are lost. Those keys belong to the name field; Escape still closes the dialog.
struct NameFieldKeys final : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component* dialog) override
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (key.isKeyCode (juce::KeyPress::escapeKey) || (focused != nullptr && dialog->isParentOf (focused)))
            return false;
        // Typed ahead before the dialog shows, the keys still belong in its field.
        auto* field = findNameField (*dialog);
        if (field == nullptr)
            return false;
        if (field->isShowing())
            field->grabKeyboardFocus();
        return field->keyPressed (key);
    }
};
} // namespace

void BrenvoLookAndFeel::focusNameFieldOnceShown (juce::TextEditor& filenameBox)
{
    // The framework gives the keys to the dialog itself, where typing goes nowhere and Return
    // presses "Uložit" or "Otevřít" on the offered name: a path typed at once was silently lost.
    // The chooser is laid out before it shows, so the field takes the keys once it does. The
    // grab only holds once the window manager has given the chooser's window the focus, which
    // on a busy machine comes well after it shows: keep trying until the field has the keys
    // once (then the user's own clicks decide), for up to ten seconds.
    if (filenameBox.getProperties().contains (nameFieldMark))
        return;
    filenameBox.getProperties().set (nameFieldMark, true);

    struct Attempt
    {
        // The window manager's focus event can come after the field has the keys; with nothing
        // remembered for the window, the framework then hands them to the dialog, unless the
        // dialog never takes them itself.
        static void holdKeys (juce::TextEditor& box)
        {
            static NameFieldKeys keys;
            if (auto* dialog = box.findParentComponentOfClass<juce::FileChooserDialogBox>())
            {
                dialog->setWantsKeyboardFocus (false);
                dialog->addKeyListener (&keys);
            }
        }

        static void run (juce::Component::SafePointer<juce::TextEditor> box, int left)
        {
            if (box == nullptr)
                return;
            holdKeys (*box);
            if (box->isShowing())
                box->grabKeyboardFocus();
            if (! box->hasKeyboardFocus (false) && left > 0)
                juce::Timer::callAfterDelay (20, [box, left] { run (box, left - 1); });
        }
    };
    Attempt::holdKeys (filenameBox);
    juce::Component::SafePointer<juce::TextEditor> safe (&filenameBox);
    juce::MessageManager::callAsync ([safe] { Attempt::run (safe, 500); });
}

void BrenvoLookAndFeel::takeTypedPathWithOneEnter (juce::FileBrowserComponent& browser, juce::TextEditor& filenameBox)
{
    // The framework answers Enter on a typed path only by showing the path's folder, with the
    // file's name left in the field for a second Enter. After that first step, a file that can
    // be taken (an existing file to open, any name in an existing folder to save) is taken at once.
    static const juce::Identifier wrapped ("brenvoOneEnter");
    if (filenameBox.getProperties().contains (wrapped) || filenameBox.onReturnKey == nullptr)
        return;
    filenameBox.getProperties().set (wrapped, true);

    juce::Component::SafePointer<juce::FileBrowserComponent> safe (&browser);
    filenameBox.onReturnKey = [frameworkEnter = filenameBox.onReturnKey, safe, box = &filenameBox]
    {
        const bool typedPath = box->getText().containsChar (juce::File::getSeparatorChar());
        frameworkEnter();
        if (! typedPath || safe == nullptr)
            return;

        const auto name = box->getText();
        if (name.isEmpty() || name.containsChar (juce::File::getSeparatorChar()))
            return; // a folder was typed and is now shown
        const auto& folder = safe->getRoot();
        if (safe->isSaveMode() ? folder.isDirectory() : folder.getChildFile (name).existsAsFile())
            frameworkEnter();
    };
}

void BrenvoLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                            const juce::String& filename, juce::Image* icon,
                                            const juce::String& fileSizeDescription,
                                            const juce::String& fileTimeDescription, bool isDirectory,
                                            bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& list)
{
    auto* listComponent = dynamic_cast<juce::Component*> (&list);
    auto colour = [&] (int id) { return listComponent != nullptr ? listComponent->findColour (id) : findColour (id); };

    if (isItemSelected)
        g.fillAll (colour (juce::DirectoryContentsDisplayComponent::highlightColourId));

    constexpr int textX = 32;
    const juce::Rectangle<float> iconArea (2.0f, 2.0f, (float) textX - 4.0f, (float) height - 4.0f);
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, textX - 4, height - 4, placement, false);
    else if (auto* drawable = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        drawable->drawWithin (g, iconArea, placement, 1.0f);

    g.setColour (colour (isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                        : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont ((float) height * 0.7f);

    if (width <= 450 || isDirectory)
    {
        g.drawFittedText (filename, textX, 0, width - textX, height, juce::Justification::centredLeft, 1);
        return;
    }

    const int sizeX = juce::roundToInt ((float) width * 0.7f);
    const int dateX = juce::roundToInt ((float) width * 0.78f);
    g.drawFittedText (filename, textX, 0, sizeX - textX, height, juce::Justification::centredLeft, 1);

    g.setFont ((float) height * 0.5f);
    g.setColour (isItemSelected ? Palette::text.colour() : Palette::textDim.colour());
    g.drawFittedText (czechFileSize (fileSizeDescription), sizeX, 0, dateX - sizeX - 8, height,
                      juce::Justification::centredRight, 1);
    g.drawFittedText (czechFileTime (fileTimeDescription), dateX, 0, width - 8 - dateX, height,
                      juce::Justification::centredRight, 1);
}

void BrenvoLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (12, 1, box.getWidth() - 40, box.getHeight() - 2);
    label.setFont (juce::Font (14.0f));
}

juce::String chosenTypefaceName()
{
    const auto families = juce::Font::findAllTypefaceNames();
    return families.contains (preferredTypefaceName, true) ? juce::String (preferredTypefaceName)
                                                           : juce::String();
}

juce::String fontScanFolders (const juce::String& userFontPath, const juce::File& typefaceFolder)
{
    if (userFontPath.trim().isNotEmpty())
        return userFontPath;
    const bool complete = typefaceFolder.getChildFile ("DejaVuSans.ttf").existsAsFile()
                       && typefaceFolder.getChildFile ("DejaVuSans-Bold.ttf").existsAsFile();
    return complete ? typefaceFolder.getFullPathName() : juce::String();
}

void limitFontScanToOwnTypeface()
{
    const auto folders = fontScanFolders (juce::SystemStats::getEnvironmentVariable ("JUCE_FONT_PATH", {}),
                                          juce::File ("/usr/share/fonts/truetype/dejavu"));
    if (folders.isNotEmpty())
        ::setenv ("JUCE_FONT_PATH", folders.toRawUTF8(), 1);
}

juce::String typefaceProblem()
{
    if (! juce::Font::findAllTypefaceNames().isEmpty())
        return {};

    return juce::String::fromUTF8 ("V systému chybí písmo, texty by nešly zobrazit. "
                                   "Nainstalujte balíček fonts-dejavu-core.");
}
} // namespace brenvo
