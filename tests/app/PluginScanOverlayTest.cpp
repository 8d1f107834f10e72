#include "GuiTestKit.h"

#include "app/LookAndFeel.h"
#include "look/Palette.h"
#include "app/PluginScanOverlay.h"
#include "effects/plugins/PluginRegistry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using brenvo::Palette;
using brenvo::PluginScanOverlay;
using brenvo::test::mouseAt;
using brenvo::test::near;
using brenvo::test::pumpMessages;
using brenvo::test::snapshot;

namespace
{
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

void keepShot (juce::Component& c, const char* name)
{
    if (const char* dir = std::getenv ("BRENVO_SHOT_DIR"))
    {
        const auto file = juce::File (dir).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (snapshot (c), out);
    }
}

// A folder holding the given test plug-ins, and a registry that knows nothing yet.
juce::FileSearchPath freshPluginFolder (const juce::StringArray& names)
{
    auto& registry = PluginRegistry::instance();
    registry.knownPlugins.clear();
    registry.knownPlugins.clearBlacklistedFiles();
    brenvo::pluginListFile().deleteFile();
    brenvo::scanPedalFile().deleteFile();

    const auto folder = brenvo::test::freshFolder ("vst3");
    for (const auto& name : names)
        EXPECT_TRUE (juce::File (BRENVO_TEST_PLUGIN_DIR).getChildFile (name + ".vst3")
                         .copyDirectoryTo (folder.getChildFile (name + ".vst3")))
            << name;
    return juce::FileSearchPath (folder.getFullPathName());
}

// The main window's dialog slot, with the program's look, holding one scan dialog.
struct ShownScan : juce::Component
{
    brenvo::BrenvoLookAndFeel lookAndFeel;
    std::unique_ptr<PluginScanOverlay> overlay;
    std::vector<int> reports;

    explicit ShownScan (const juce::FileSearchPath& folders)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        setSize (1000, 700);
        overlay = std::make_unique<PluginScanOverlay> ([this] (int found) { reports.push_back (found); }, folders);
        addAndMakeVisible (*overlay);
        overlay->setBounds (getLocalBounds());
    }
    ~ShownScan() override
    {
        overlay.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (Palette::bg); }

    PluginScanOverlay& o() { return *overlay; }

    // Pumps the message loop (which runs the scan) until the condition holds; false on a timeout.
    template <typename Condition>
    bool pumpUntil (Condition condition, int ms = 30000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            pumpMessages (5);
        return condition();
    }

    // The progress bar: the card is centred, the bar 26 px in from its sides, 106 px down.
    juce::Colour barAt (float fraction)
    {
        const int x = getWidth() / 2 - 280 + 26, width = 560 - 52, y = getHeight() / 2 - 125 + 106 + 4;
        return snapshot (*this).getPixelAt (x + juce::roundToInt ((float) width * fraction), y);
    }
    // Inside the button's rounded body, left of its text.
    juce::Colour buttonBody() { return snapshot (*this).getPixelAt (o().getButtonBounds().getX() + 14, o().getButtonBounds().getCentreY()); }
};
} // namespace

TEST (PluginScanDialog, ScanShowsProgressThenTheFoundCountAndSavesTheList)
{
    ShownScan shown (freshPluginFolder ({ "BrenvoTestGain", "BrenvoTestMono", "BrenvoTestQuad" }));
    auto& o = shown.o();

    EXPECT_TRUE (o.isScanning());
    EXPECT_EQ (o.getStatusText(), cz ("Hledám pluginy ve složce VST3…"));
    EXPECT_EQ (o.getButtonText(), cz ("Zrušit"));
    EXPECT_TRUE (o.getDetailText().isEmpty());
    EXPECT_EQ (o.getButtonBounds(), juce::Rectangle<int> (614, 409, 140, 42));
    EXPECT_TRUE (near (shown.buttonBody(), Palette::control));

    // One file per tick: the first report names the bundle without its folders.
    ASSERT_TRUE (shown.pumpUntil ([&] { return o.getProgress() > 0.0f; }));
    const float partway = o.getProgress();
    EXPECT_LT (partway, 1.0f);
    EXPECT_FALSE (o.isFinished());
    EXPECT_TRUE (o.getCurrentName().contains ("/")) << o.getCurrentName();
    EXPECT_TRUE (o.getDetailText().startsWith ("BrenvoTest")) << o.getDetailText();
    EXPECT_TRUE (o.getDetailText().endsWith (".vst3")) << o.getDetailText();
    EXPECT_TRUE (near (shown.barAt (partway / 2.0f), Palette::accent, 2));
    EXPECT_TRUE (near (shown.barAt ((partway + 1.0f) / 2.0f), Palette::control, 2));
    keepShot (shown, "plugin-scan-running.png");

    ASSERT_TRUE (shown.pumpUntil ([&] { return o.isFinished(); }));
    EXPECT_FALSE (o.isScanning());
    EXPECT_EQ (o.getProgress(), 1.0f);
    EXPECT_EQ (o.getFoundCount(), 3);
    EXPECT_EQ (o.getStatusText(), cz ("Hledání je hotové."));
    EXPECT_EQ (o.getDetailText(), cz ("Nalezeno pluginů: 3"));
    EXPECT_EQ (o.getButtonText(), cz ("Hotovo"));
    EXPECT_TRUE (near (shown.barAt (0.97f), Palette::accent, 2));
    const auto primary = shown.buttonBody();
    EXPECT_FALSE (near (primary, Palette::control, 10));
    keepShot (shown, "plugin-scan-done.png");

    // A finished scan waits for the user; its list is already saved for the next start.
    pumpMessages (50);
    EXPECT_TRUE (shown.reports.empty());
    auto& registry = PluginRegistry::instance();
    registry.knownPlugins.clear();
    registry.loadKnownList();
    EXPECT_EQ (registry.knownPlugins.getNumTypes(), 3);

    // Hover over the button only.
    o.mouseMove (mouseAt (o, o.getButtonBounds().getCentre()));
    EXPECT_TRUE (o.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_FALSE (near (shown.buttonBody(), primary, 4));
    o.mouseExit (mouseAt (o, { 5, 5 }));
    EXPECT_TRUE (o.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_TRUE (near (shown.buttonBody(), primary));

    // Releasing beside the button does nothing; on it the count goes out once, after the click.
    o.mouseUp (mouseAt (o, o.getButtonBounds().getTopLeft() - juce::Point<int> (4, 4)));
    o.mouseUp (mouseAt (o, o.getButtonBounds().getCentre()));
    EXPECT_TRUE (shown.reports.empty());
    pumpMessages (30);
    EXPECT_EQ (shown.reports, std::vector<int> { 3 });
    o.mouseUp (mouseAt (o, o.getButtonBounds().getCentre()));
    o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (30);
    EXPECT_EQ (shown.reports, std::vector<int> { 3 });
}

TEST (PluginScanDialog, CancellingMidScanKeepsWhatWasFound)
{
    const auto folders = freshPluginFolder ({ "BrenvoTestGain", "BrenvoTestMono", "BrenvoTestQuad" });
    auto& registry = PluginRegistry::instance();

    // Escape mid-scan: the scan stops at once, the list so far is saved, the count is 0.
    {
        ShownScan shown (folders);
        auto& o = shown.o();
        ASSERT_TRUE (shown.pumpUntil ([&] { return o.getProgress() > 0.0f; }));
        const int soFar = registry.knownPlugins.getNumTypes();
        EXPECT_GE (soFar, 1);
        EXPECT_LT (soFar, 3);

        o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_FALSE (o.isScanning());
        EXPECT_TRUE (shown.reports.empty());
        const float stoppedAt = o.getProgress();
        pumpMessages (100);
        EXPECT_EQ (shown.reports, std::vector<int> { 0 });
        EXPECT_FALSE (o.isFinished());
        EXPECT_EQ (o.getProgress(), stoppedAt);

        registry.knownPlugins.clear();
        registry.loadKnownList();
        EXPECT_EQ (registry.knownPlugins.getNumTypes(), soFar);
    }

    // A dialog deleted mid-scan (the slot replaced) saves too, and nothing reaches it afterwards.
    brenvo::pluginListFile().deleteFile();
    registry.knownPlugins.clear();
    std::optional<ShownScan> shown;
    shown.emplace (folders);
    ASSERT_TRUE (shown->pumpUntil ([&] { return shown->o().getProgress() > 0.0f; }));
    shown.reset();
    EXPECT_TRUE (brenvo::pluginListFile().existsAsFile());
    pumpMessages (100);
}
