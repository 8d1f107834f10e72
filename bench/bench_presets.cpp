// Speed of the preset browser on one core, with 1,000 five-effect presets in 20 folders under a
// temporary HOME: listing them all (loadAllPresets, which reads and parses every file), the filter
// for one typed character, and one paint of the browser at 1600 × 860 with JUCE's software
// renderer, also in the program's first window on a 1600 × 900 screen (1560 × 860, scaled by
// 0.975), which has to meet the same target. Reports medians of the thread's CPU time (what the targets judge: wall clock swings
// with the machine's load) and of the wall clock; targets 150 ms, 2 ms and 4 ms. Exits 1 when a
// target is missed.

#include "app/PresetBrowserOverlay.h"
#include "effects/EffectSlots.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

// The framework's own step of the message loop on Linux (the program runs no modal loops).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace brenvo;

namespace
{
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

struct Timing
{
    double cpuMs = 0.0, wallMs = 0.0;
};

Timing medianMs (const std::function<void (int)>& work, int runs)
{
    std::vector<double> cpu, wall;
    for (int i = 0; i < runs + 2; ++i)
    {
        const auto c0 = threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        work (i);
        const auto t1 = std::chrono::steady_clock::now();
        const auto c1 = threadCpuMs();
        if (i >= 2) // the first runs fill the file, glyph and image caches
        {
            cpu.push_back (c1 - c0);
            wall.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
        }
    }
    std::sort (cpu.begin(), cpu.end());
    std::sort (wall.begin(), wall.end());
    return { cpu[cpu.size() / 2], wall[wall.size() / 2] };
}

void show (const char* what, Timing t)
{
    std::printf ("%-40s %8.3f ms CPU, %8.3f ms wall\n", what, t.cpuMs, t.wallMs);
}

bool report (const char* what, Timing t, double target)
{
    std::printf ("%-40s %8.3f ms CPU, %8.3f ms wall  (target %.0f ms)%s\n", what, t.cpuMs, t.wallMs, target,
                 t.cpuMs <= target ? "" : "  MISSED");
    return t.cpuMs <= target;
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
    ok &= report ("loadAllPresets, 1,000 files", medianMs ([&] (int) { listed = loadAllPresets().size(); }, 9), 150.0);
    if (listed != 1004)
    {
        std::printf ("listed %d presets instead of 1,004\n", (int) listed);
        ok = false;
    }

    PresetBrowserOverlay browser ({});
    browser.setSize (1600, 860);
    const juce::String typed ("predvolba 12");
    int position = 0;
    ok &= report ("applyFilter per keystroke", medianMs ([&] (int)
    {
        position = position % typed.length() + 1;
        browser.getSearchEditor().setText (typed.substring (0, position), false);
        browser.applyFilter(); // what the editor's change callback runs
    }, 48), 2.0);

    browser.getSearchEditor().setText ({}, false);
    browser.applyFilter();
    juce::Image image (juce::Image::ARGB, 1600, 860, true, juce::SoftwareImageType());
    float scale = 1.0f;
    // Each paint follows a change, as in the program: the pointer moves to another row.
    const auto paintAfterHover = [&] (int i)
    {
        const auto list = browser.getLayout().list;
        browser.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                             juce::Point<float> ((float) list.getCentreX(), (float) (list.getY() + 30 + 62 * (i % 8))), {},
                                             0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &browser, &browser, juce::Time::getCurrentTime(), {},
                                             juce::Time::getCurrentTime(), 0, false));
        juce::Graphics g (image);
        if (scale != 1.0f)
            g.addTransform (juce::AffineTransform::scale (scale));
        browser.paintEntireComponent (g, false);
    };
    ok &= report ("paint at 1600 x 860", medianMs (paintAfterHover, 40), 4.0);
    // An X11 window without transparency paints into an RGB image, where copies are plain memcpy.
    const auto argb = image;
    image = juce::Image (juce::Image::RGB, 1600, 860, true, juce::SoftwareImageType());
    show ("  the same paint into an RGB window", medianMs (paintAfterHover, 40));

    // The program's first window on a 1600 x 900 screen: 1560 x 860, the design scaled by 0.975.
    browser.setSize (1600, 882);
    scale = 0.975f;
    image = juce::Image (juce::Image::ARGB, 1560, 860, true, juce::SoftwareImageType());
    ok &= report ("paint at 1560 x 860, scale 0.975", medianMs (paintAfterHover, 40), 4.0);
    browser.setSize (1600, 860);
    scale = 1.0f;
    image = argb;

    // Where a paint's time goes, and what it cost without the card's image.
    const auto card = browser.getLayout().card;
    show ("  of which the dimmed window alone", medianMs ([&] (int)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (ModalOverlay::dimColour));
    }, 40));
    show ("  of which the card alone", medianMs ([&] (int)
    {
        juce::Graphics g (image);
        ModalOverlay::drawCard (g, card, "x");
    }, 40));
    browser.getCardLayer().setCaching (false);
    show ("  the same paint drawing the card anew", medianMs (paintAfterHover, 40));

    // Importing a package of 2,000 presets: the longest the message loop waits between two of its
    // messages while the import's worker writes them (target 50 ms), and the whole import's time.
    {
        juce::StringArray elements;
        for (int i = 0; i < 2000; ++i)
            elements.add ("{\"name\": \"Import " + juce::String (i) + "\", \"effects\": [{\"type\": \"eq\"}, {\"type\": \"reverb\"}]}");
        const auto package = home.getChildFile ("balik.bvpresets");
        package.replaceWithText ("{\"format\": \"brenvo-presets\", \"presets\": [" + elements.joinIntoString (",") + "]}");

        const auto start = juce::Time::getMillisecondCounterHiRes();
        browser.importFiles ({ package });
        double longest = juce::Time::getMillisecondCounterHiRes() - start, last = start + longest;
        while (browser.getFileJob() != nullptr)
        {
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            longest = std::max (longest, now - last);
            last = now;
        }
        const auto total = juce::Time::getMillisecondCounterHiRes() - start;
        const bool met = longest <= 50.0 && browser.getStatus().contains ("2000");
        std::printf ("%-40s %8.3f ms longest stall, %8.0f ms in all  (target 50 ms)%s\n", "import of 2,000 presets", longest, total,
                     met ? "" : "  MISSED");
        ok &= met;
    }

    home.deleteRecursively();
    return ok ? 0 : 1;
}
