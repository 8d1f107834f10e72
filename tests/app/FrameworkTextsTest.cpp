// The framework's own file chooser, drawn on Linux without a desktop chooser, speaks Czech.
#include "GuiTestKit.h"

#include "app/FrameworkTexts.h"
#include "app/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

void collectButtonTexts (juce::Component& c, juce::StringArray& into)
{
    if (auto* b = dynamic_cast<juce::Button*> (&c))
        into.add (b->getButtonText());
    for (auto* child : c.getChildren())
        collectButtonTexts (*child, into);
}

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
    brenvo::installCzechFrameworkTexts();

    const auto open = buttonTextsOfChooser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_TRUE (open.contains (cz ("Otevřít"))) << open.joinIntoString (", ");
    EXPECT_TRUE (open.contains (cz ("Zrušit"))) << open.joinIntoString (", ");

    const auto save = buttonTextsOfChooser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles);
    EXPECT_TRUE (save.contains (cz ("Uložit"))) << save.joinIntoString (", ");
    EXPECT_TRUE (save.contains (cz ("Nová složka"))) << save.joinIntoString (", ");
    EXPECT_FALSE (save.contains ("Cancel"));

    // The name is put in after the translation, as the framework does.
    EXPECT_EQ (TRANS ("There's already a file called: FLNM").replace ("FLNM", "/tmp/a.wav"), cz ("Na tomto místě už soubor je: /tmp/a.wav"));

    // The name field's label is shown whole beside the field.
    brenvo::BrenvoLookAndFeel look;
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                        juce::File::getSpecialLocation (juce::File::userHomeDirectory), nullptr, nullptr);
    browser.setLookAndFeel (&look);
    browser.setSize (560, 420);
    const juce::Label* label = nullptr;
    for (auto* child : browser.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child); l != nullptr && l->getText() == "soubor:")
            label = l;
    ASSERT_NE (label, nullptr);
    const auto needed = label->getFont().getStringWidthFloat (label->getText()) + (float) label->getBorderSize().getLeftAndRight();
    EXPECT_GE ((float) label->getWidth(), needed);
    browser.setLookAndFeel (nullptr);

    brenvo::removeFrameworkTexts();
    EXPECT_EQ (TRANS ("Cancel"), "Cancel");
}
