// The framework's own file chooser, drawn on Linux without a desktop chooser, speaks Czech,
// reads on the dark theme and takes a typed path with one Enter.
#include "GuiTestKit.h"

#include "platform/FrameworkTexts.h"
#include "app/LookAndFeel.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The literals in these tests are UTF-8, so they go through fromUTF8; juce::String's plain
// constructor from char* expects ASCII and would spoil the accented letters.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// Goes down the component tree depth first, so buttons inside the dialog's nested content are
// found at whatever level they sit.
void collectButtonTexts (juce::Component& c, juce::StringArray& into)
{
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        into.add (b->getButtonText());
    for (auto* child : c.getChildren())
        collectButtonTexts (*child, into);
}

// The dialog is built but never shown; its button texts are read straight after construction. The
// box refers to the browser and the browser to the filter, so they are declared in that order and
// destroyed in the reverse one.
juce::StringArray buttonTextsOfChooser (int flags)
{
    juce::WildcardFileFilter filter ("*.wav", {}, "WAV");
    juce::FileBrowserComponent browser (flags, juce::File::getSpecialLocation (juce::File::userHomeDirectory), &filter, nullptr);
    juce::FileChooserDialogBox box (cz ("Vyber zvukový soubor"), {}, browser, true, juce::Colours::black);
    juce::StringArray texts;
    collectButtonTexts (box, texts);
    return texts;
}
} // namespace

TEST (FrameworkTexts, FileChooserButtonsAndOverwriteQuestionAreCzech)
{
    // Must come before any chooser is built: the framework translates the button texts while
    // constructing them, so a box made earlier would stay English.
    brenvo::installCzechFrameworkTexts();

    const auto open = buttonTextsOfChooser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_TRUE (open.contains (cz ("Otevřít"))) << open.joinIntoString (", ");
    EXPECT_TRUE (open.contains (cz ("Zrušit"))) << open.joinIntoString (", ");

    const auto save = buttonTextsOfChooser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_TRUE (save.contains (cz ("Uložit"))) << save.joinIntoString (", ");
    EXPECT_TRUE (save.contains (cz ("Nová složka"))) << save.joinIntoString (", ");
    // TRANS gives back its own key when it finds no translation, so a missing entry would show up
    // here as the English word.
    EXPECT_FALSE (save.contains ("Cancel"));

    // The name is put in after the translation, as the framework does.
    EXPECT_EQ (TRANS ("There's already a file called: FLNM").replace ("FLNM", "/tmp/a.wav"), cz ("Na tomto místě už soubor je: /tmp/a.wav"));

    // The name field's label is shown whole beside the field.
    brenvo::BrenvoLookAndFeel look;
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory), nullptr, nullptr);
    browser.setLookAndFeel (&look);
    browser.setSize (560, 420);
    // The browser offers no accessor for this label, so it is looked up by its translated text.
    // With the translation missing the search finds nothing and the assertion below stops the test
    // before the pointer is used.
    const juce::Label* label = nullptr;
    for (auto* child : browser.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == "soubor:")
            label = l;
    ASSERT_NE (label, nullptr);
    // The width the text takes in the label's own font plus the label's left and right border; a
    // narrower label would have to squeeze or cut the text.
    const auto needed = label->getFont().getStringWidthFloat (label->getText()) + (float) label->getBorderSize().getLeftAndRight();
    EXPECT_GE ((float) label->getWidth(), needed);
    browser.setLookAndFeel (nullptr);

    // The translations are global to the process, so they are taken away again; after that TRANS
    // must return its key unchanged.
    brenvo::removeFrameworkTexts();
    EXPECT_EQ (TRANS ("Cancel"), "Cancel");
}

namespace
{
// Looks at direct children only. The path line is a ComboBox, so it does not match, and the first
// TextEditor found is the field for the file name.
juce::TextEditor* nameField (juce::FileBrowserComponent& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* box = dynamic_cast<juce::TextEditor*> (child))
            return box;
    return nullptr;
}

// Collects the files the browser reports as chosen. Enter in the name field arrives here as a
// double click, while mere selection and changes of folder are ignored. The list is not emptied
// between steps, so the counts in the test add up.
struct TakenFiles : juce::FileBrowserListener
{
    juce::Array<juce::File> taken;
    void selectionChanged() override {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File& f) override { taken.add (f); }
    void browserRootChanged (const juce::File&) override {}
};
} // namespace

TEST (FrameworkTexts, TypedFullPathIsTakenWithOneEnter)
{
    brenvo::BrenvoLookAndFeel look;
    const auto folder = brenvo::test::freshFolder ("chooser");
    const auto sub = folder.getChildFile (cz ("Nahrávky"));
    ASSERT_TRUE (sub.createDirectory());
    const auto take = sub.getChildFile ("take.wav");
    ASSERT_TRUE (take.replaceWithText ("x"));

    for (const bool save : { false, true })
    {
        SCOPED_TRACE (save ? "save" : "open");
        const int mode = save ? juce::FileBrowserComponent::saveMode : juce::FileBrowserComponent::openMode;
        juce::FileBrowserComponent browser (mode | juce::FileBrowserComponent::canSelectFiles, folder, nullptr, nullptr);
        browser.setLookAndFeel (&look);
        browser.setSize (560, 420);
        TakenFiles listener;
        browser.addListener (&listener);
        auto* box = nameField (browser);
        ASSERT_NE (box, nullptr);
        // The key goes straight to the field, so no window or keyboard focus is needed. The
        // message loop then runs briefly, so that whatever was posted in answer is delivered
        // before the checks.
        auto enter = [&] (const juce::File& typed) {
            box->setText (typed.getFullPathName());
            box->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            brenvo::test::pumpMessages (20);
        };

        // A folder is shown and nothing is taken.
        enter (sub);
        EXPECT_EQ (browser.getRoot(), sub);
        EXPECT_TRUE (listener.taken.isEmpty());

        // An existing file is taken at the first Enter.
        browser.setRoot (folder);
        // The browser is back at the parent folder, so the typed file is not in the folder on show
        // and has to be reached by its full path.
        enter (take);
        ASSERT_EQ (listener.taken.size(), 1);
        EXPECT_EQ (listener.taken[0], take);

        // A new name in an existing folder is taken for saving only; for opening its folder shows.
        browser.setRoot (folder);
        enter (sub.getChildFile ("nova.wav"));
        // The list already holds take.wav from the step before: 2 means nova.wav was added to it,
        // 1 means that nothing more was taken.
        EXPECT_EQ (listener.taken.size(), save ? 2 : 1);
        EXPECT_EQ (browser.getRoot(), sub);

        // The listener is declared after the browser and so destroyed before it; unless removed
        // here, the browser would be left with a dangling pointer.
        browser.removeListener (&listener);
        browser.setLookAndFeel (nullptr);
    }
}

TEST (FrameworkTexts, PathLineAndNameFieldReadOnTheDarkTheme)
{
    brenvo::BrenvoLookAndFeel look;
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        brenvo::test::freshFolder ("legible"), nullptr, nullptr);
    browser.setLookAndFeel (&look);
    browser.setSize (560, 420);

    juce::ComboBox* path = nullptr;
    for (auto* child : browser.getChildren())
        if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            path = combo;
    ASSERT_NE (path, nullptr);
    // Perceived brightness runs from 0 to 1, so the 0.5 asked for below is half of the whole
    // range, whichever of the two colours is the lighter.
    auto contrast = [] (juce::Colour a, juce::Colour b) { return std::abs (a.getPerceivedBrightness() - b.getPerceivedBrightness()); };
    EXPECT_GT (contrast (path->findColour (juce::ComboBox::textColourId), path->findColour (juce::ComboBox::backgroundColourId)), 0.5f);
    auto* box = nameField (browser);
    ASSERT_NE (box, nullptr);
    EXPECT_GT (contrast (box->findColour (juce::TextEditor::textColourId), box->findColour (juce::TextEditor::backgroundColourId)), 0.5f);

    // The path as drawn: light letters on the field.
    const auto image = brenvo::test::snapshot (*path);
    // The right colour ids do not prove that the drawing uses them, so the bright pixels of the
    // real picture are counted; an empty dark field would give 0.
    int light = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            light += image.getPixelAt (x, y).getPerceivedBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (light, 20);
    browser.setLookAndFeel (nullptr);
}

TEST (FrameworkTexts, FileSizesAndDatesInCzechForm)
{
    // A known unit is translated and its decimal point becomes a comma. Text that is not
    // understood comes back whole: "1.5 XB" keeps even its point.
    const std::pair<const char*, const char*> sizes[] = {
        { "1 byte", "1 B" }, { "512 bytes", "512 B" }, { "1.5 KB", "1,5 kB" }, { "12.3 MB", "12,3 MB" },
        { "2.0 GB", "2,0 GB" }, { "", "" }, { "velký", "velký" }, { "1.5 XB", "1.5 XB" },
    };
    for (auto [framework, czech] : sizes)
        EXPECT_EQ (brenvo::czechFileSize (cz (framework)), cz (czech)) << framework;
    // The size is 1572864 bytes, exactly one and a half times 1024 * 1024, worded by the framework
    // itself rather than by a literal.
    EXPECT_EQ (brenvo::czechFileSize (juce::File::descriptionOfSizeInBytes (3 * 1024 * 1024 / 2)), "1,5 MB");

    // The day and month lose their leading zero, the time keeps it. Two-digit years must land in
    // the right century: '24 is 2024, while '70 and '99 are 1970 and 1999. An unknown month, or a
    // date already in Czech form, passes through untouched.
    const std::pair<const char*, const char*> times[] = {
        { "05 Mar '24 14:22", "5. 3. 2024 14:22" }, { "31 Dec '99 23:59", "31. 12. 1999 23:59" },
        { "01 Jan '70 00:00", "1. 1. 1970 00:00" }, { "05 Foo '24 14:22", "05 Foo '24 14:22" },
        { "", "" }, { "5. 3. 2024 14:22", "5. 3. 2024 14:22" },
    };
    for (auto [framework, czech] : times)
        EXPECT_EQ (brenvo::czechFileTime (cz (framework)), cz (czech)) << framework;

    // In the very form the framework's file list writes.
    const juce::Time when (2024, 8, 7, 9, 5);
    // juce::Time counts months from 0, so the 8 above is September and the expected month is 9.
    EXPECT_EQ (brenvo::czechFileTime (when.formatted ("%d %b '%y %H:%M")), "7. 9. 2024 09:05");
}
