// Speed of painting the effect panels with JUCE's software renderer on one core: the chain
// panel at 1560 × 330 with a card of each of the eleven types, the effect window at 940 × 600
// with the equaliser selected, and each preview alone. Reports medians; targets 3 ms for each
// panel and 0.2 ms for a preview. Exits 1 when a target is missed.

#include "ThreadClock.h"
#include "effects/EffectSlots.h"
#include "effects/EffectTypes.h"
#include "panels/ChainPanel.h"
#include "panels/EffectDrawing.h"
#include "panels/FxWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <time.h>

using namespace brenvo;

namespace
{
struct BenchActions : FxActions
{
    Project project;
    Project& fxProject() override { return project; }
    void fxEditTracks (TrackListEdit change) override { change (project.tracks); }
    void fxChanged() override {}
    void fxShowAddMenu (int, juce::Rectangle<int>) override {}
    void fxShowCopyMenu (int, juce::Rectangle<int>) override {}
    void fxShowPresetMenu (int, juce::Rectangle<int>) override {}
    void fxShowEffectMenu (int, int, juce::Rectangle<int>) override {}
    void fxAskPresetName (int) override {}
    void fxOpenTable (int) override {}
    void fxOpenPluginEditor (int, int) override {}
    void fxApplyBuiltinPreset (int, int) override {}
    void fxAskText (juce::String, juce::String, juce::String, TextCallback) override {}
    void fxShowMessage (juce::String, juce::String) override {}
    void fxDockToBottom() override {}
};

// Medians of the wall time and of this thread's processor time: on a shared machine the second
// shows what the painting costs when the core is taken by others in between.
struct Timing
{
    double wallMs = 0.0, cpuMs = 0.0;
};

Timing medianMs (int width, int height, const std::function<void (juce::Graphics&)>& paint, int frames = 60)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    std::vector<double> wall, cpu;
    for (int i = 0; i < frames + 3; ++i)
    {
        juce::Graphics g (image);
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench::threadCpuMs();
        paint (g);
        const double c1 = bench::threadCpuMs();
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= 3) // the first frames fill the glyph caches
        {
            wall.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
            cpu.push_back (c1 - c0);
        }
    }
    std::sort (wall.begin(), wall.end());
    std::sort (cpu.begin(), cpu.end());
    return { wall[wall.size() / 2], cpu[cpu.size() / 2] };
}

bool report (const char* what, Timing t, double target)
{
    std::printf ("%-34s %7.3f ms  (processor %.3f ms, target %.1f ms)%s\n", what, t.wallMs, t.cpuMs, target,
                 t.wallMs <= target ? "" : "  MISSED");
    return t.wallMs <= target;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");

    BenchActions actions;
    actions.project.tracks.clear();
    auto track = actions.project.createTrack (1);
    for (int type = 0; type < numEffectTypes; ++type)
        track.effects.push_back (makeEffect (type, 100 + type));
    actions.project.tracks.push_back (std::move (track));

    bool ok = true;
    ChainPanel panel (&actions);
    panel.setBounds (0, 0, 1560, 330);
    panel.setTrack (0, 1);
    ok &= report ("chain panel 1560 x 330, 11 cards", medianMs (1560, 330, [&] (juce::Graphics& g) { panel.paintEntireComponent (g, true); }), 3.0);

    FxWindow window (&actions, 0, {});
    window.setBounds (0, 0, 940, 600);
    window.setTrack (0);
    ok &= report ("effect window 940 x 600, equaliser", medianMs (940, 600, [&] (juce::Graphics& g) { window.paintEntireComponent (g, true); }), 3.0);

    for (const auto& fx : actions.project.tracks[0].effects)
    {
        const auto name = "preview " + effectTypeInfo (fx.type).id;
        ok &= report (name.toRawUTF8(), medianMs (308, 92, [&] (juce::Graphics& g) { drawEffectPreview (g, { 0.0f, 0.0f, 308.0f, 92.0f }, fx); }, 200), 0.2);
    }
    return ok ? 0 : 1;
}
