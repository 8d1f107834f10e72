// Speed of the preset browser on one core, with 1,000 five-effect presets in 20 folders under a
// temporary HOME: listing them all (loadAllPresets, which reads and parses every file), the filter
// for one typed character, and one paint of the browser at 1600 × 860 with JUCE's software
// renderer. Reports medians; targets 150 ms, 2 ms and 4 ms. Exits 1 when a target is missed.

#include "app/PresetBrowserOverlay.h"
#include "effects/EffectSlots.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace brenvo;

namespace
{
double medianMs (const std::function<void()>& work, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs + 2; ++i)
    {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= 2) // the first runs fill the file and glyph caches
            times.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
    }
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

bool report (const char* what, double ms, double target)
{
    std::printf ("%-40s %8.3f ms  (target %.0f ms)%s\n", what, ms, target, ms <= target ? "" : "  MISSED");
    return ms <= target;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");

    const auto home = juce::File::createTempFile ("bench-presets-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    const int types[] = { EffectType::gate, EffectType::compressor, EffectType::eq, EffectType::delay, EffectType::reverb };
    int id = 0;
    for (int folder = 0; folder < 20; ++folder)
    {
        const auto folderName = "Slozka " + juce::String (folder);
        createPresetFolder (folderName);
        for (int n = 0; n < 50; ++n)
        {
            std::vector<Effect> chain;
            for (int type : types)
                chain.push_back (makeEffect (type, ++id));
            juce::String error;
            if (! savePresetFile ("Predvolba " + juce::String (folder * 50 + n), folderName, chain, error))
            {
                std::printf ("could not write presets: %s\n", error.toRawUTF8());
                return 2;
            }
        }
    }

    bool ok = true;
    std::size_t listed = 0;
    ok &= report ("loadAllPresets, 1,000 files", medianMs ([&] { listed = loadAllPresets().size(); }, 9), 150.0);
    if (listed != 1004)
    {
        std::printf ("listed %d presets instead of 1,004\n", (int) listed);
        ok = false;
    }

    PresetBrowserOverlay browser ({});
    browser.setSize (1600, 860);
    const juce::String typed ("predvolba 12");
    int position = 0;
    ok &= report ("applyFilter per keystroke", medianMs ([&]
    {
        position = position % typed.length() + 1;
        browser.getSearchEditor().setText (typed.substring (0, position), false);
        browser.applyFilter(); // what the editor's change callback runs
    }, 48), 2.0);

    browser.getSearchEditor().setText ({}, false);
    browser.applyFilter();
    juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
    ok &= report ("paint at 1600 x 860", medianMs ([&]
    {
        juce::Graphics g (image);
        browser.paintEntireComponent (g, false);
    }, 40), 4.0);

    // Where a paint's time goes: the dimmed window and the card with its shadow come first.
    const auto card = browser.getLayout().card;
    std::printf ("%-40s %8.3f ms\n", "  of which the dimmed window", medianMs ([&]
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (ModalOverlay::dimColour));
    }, 40));
    const auto keptShadow = ModalOverlay::prepareCardShadow (card.getWidth(), card.getHeight());
    std::printf ("%-40s %8.3f ms\n", "  of which the card", medianMs ([&]
    {
        juce::Graphics g (image);
        ModalOverlay::drawCard (g, card, "x");
    }, 40));

    home.deleteRecursively();
    return ok ? 0 : 1;
}
