// Speed of the pitch-correction editor with JUCE's software renderer on one core: a full repaint
// at the design size 1180 × 762 in scale and in MIDI mode (target 8 ms), the repaints one timer
// tick asks for while a voice is sung (2 ms), the voice map's first page with 24 columns (5 ms)
// and one orb animation step (20 µs). Reports the median of the thread's CPU time beside the
// median wall time. Exits 1 when a target is missed.

#include "ThreadClock.h"
#include "effects/TuneFx.h"
#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"
#include "tune/TuneEditor.h"
#include "tune/TuneOrbAnimation.h"
#include "tune/TunePresetFiles.h"
#include "tune/VoiceMapModel.h"
#include "tune/VoiceMapWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct Timing
{
    double cpuMs = 0.0, wallMs = 0.0;
};

Timing median (const std::function<void()>& frame, int frames = 60)
{
    std::vector<double> cpu, wall;
    for (int i = 0; i < frames + 3; ++i)
    {
        const auto c0 = bench::threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        const auto t1 = std::chrono::steady_clock::now();
        const auto c1 = bench::threadCpuMs();
        if (i >= 3) // the first frames fill the glyph caches
        {
            cpu.push_back (c1 - c0);
            wall.push_back (std::chrono::duration<double, std::milli> (t1 - t0).count());
        }
    }
    std::sort (cpu.begin(), cpu.end());
    std::sort (wall.begin(), wall.end());
    return { cpu[cpu.size() / 2], wall[wall.size() / 2] };
}

bool report (const char* what, Timing t, double targetMs, const char* unit = "ms", double factor = 1.0)
{
    const bool ok = t.cpuMs <= targetMs;
    std::printf ("%-52s %9.3f %s CPU  %9.3f %s wall  (target %.3f %s) %s\n", what, t.cpuMs * factor, unit, t.wallMs * factor, unit,
                 targetMs * factor, unit, ok ? "ok" : "MISSED");
    return ok;
}

// Paints the editor into an image, clipped to the areas given (in pixels), as a repaint would.
void paintAreas (TuneEditor& editor, juce::Image& image, const juce::RectangleList<int>& areas)
{
    juce::Graphics g (image);
    g.reduceClipRegion (areas);
    editor.paint (g);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::String error;
    brenvo::setOrbQuality (2, error); // software orb and strips: what the renderer has to draw

    auto fx = std::make_shared<brenvo::TuneFx>();
    auto params = std::make_shared<brenvo::EffectParams>();
    brenvo::resetTuneParams (*params);
    TuneEditor editor (fx, params, nullptr, [] { return std::vector<std::pair<int, juce::String>> { { 3, juce::String::fromUTF8 ("Klavír") } }; }, nullptr);
    editor.setSize (1180, 762);
    juce::Image image (juce::Image::ARGB, 1180, 762, true, juce::SoftwareImageType());
    const juce::RectangleList<int> whole (juce::Rectangle<int> (0, 0, 1180, 762));

    fx->voiced.store (true);
    fx->sungPitch.store (57.3f);
    fx->correctedPitch.store (57.0f);
    fx->inputLevel.store (0.7f);

    bool ok = true;
    ok &= report ("full repaint 1180 x 762, scale mode", median ([&] { paintAreas (editor, image, whole); }), 8.0);

    // A tick while singing: the note moves every other tick, the orb and strips always.
    int n = 0;
    ok &= report ("one timer tick's repaints, scale mode", median ([&] {
        fx->correctedPitch.store (57.0f + (float) ((n++ / 2) % 2));
        editor.tick();
        juce::RectangleList<int> areas;
        for (const auto& r : editor.lastTickRepaints)
            if (r.getWidth() < 1000.0f || r.getHeight() < 700.0f)
                areas.add (r.getSmallestIntegerContainer());
        paintAreas (editor, image, areas);
    }), 2.0);

    editor.setMidiOptions (true, -1, -1);
    editor.setParam (19, 3.0f / 4096.0f, false);
    fx->midiNoteInUse.store (57);
    for (int i = 0; i < 240; ++i)
    {
        fx->voiced.store (i % 40 < 30);
        fx->midiNoteInUse.store (i % 60 < 45 ? 57 + (i / 60) : -1);
        editor.tick();
    }
    ok &= report ("full repaint 1180 x 762, MIDI mode", median ([&] { paintAreas (editor, image, whole); }), 8.0);
    ok &= report ("one timer tick's repaints, MIDI mode", median ([&] {
        editor.tick();
        juce::RectangleList<int> areas;
        for (const auto& r : editor.lastTickRepaints)
            if (r.getWidth() < 1000.0f || r.getHeight() < 700.0f)
                areas.add (r.getSmallestIntegerContainer());
        paintAreas (editor, image, areas);
    }), 2.0);

    // The voice map's first page with 24 columns, one of them selected.
    {
        auto& profile = VoiceProfile::instance();
        for (int i = 0; i < 30; ++i)
        {
            auto& s = profile.statsFor (45 + i);
            s.seconds.store (3.0f + (float) i);
            s.centsSum.store ((float) (i % 7 - 3) * 4.0f * s.seconds.load());
            s.centsSquareSum.store (200.0f * s.seconds.load());
            s.correctedSeconds.store (2.0f);
            s.correctedCentsSum.store ((float) (i % 5) * 10.0f);
        }
        profile.learnedSeconds.store (600.0f);
        auto view = createVoiceMapView();
        auto* content = view.get();
        content->setSize (1160, 657);
        juce::Image mapImage (juce::Image::ARGB, 1160, 657, true, juce::SoftwareImageType());
        ok &= report ("voice map page 0, 24 columns", median ([&] {
            juce::Graphics g (mapImage);
            content->paint (g);
        }), 5.0);
        view.reset();
        profile.dirty.store (false);
    }

    {
        brenvo::OrbState orb;
        brenvo::OrbInputs in;
        in.voiced = true;
        in.level = 0.6f;
        in.sung = 57.3f;
        in.corrected = 57.0f;
        in.speedMs = 20.0f;
        in.amount = 1.0f;
        int i = 0;
        const auto t = median ([&] {
            for (int k = 0; k < 1000; ++k)
            {
                in.level = (i++ % 50) < 25 ? 0.6f : 0.1f;
                in.corrected = 57.0f + (float) ((i / 20) % 3);
                brenvo::stepOrb (orb, 1.0 / 60.0, in);
            }
        }, 30);
        ok &= report ("one orb animation step", { t.cpuMs / 1000.0, t.wallMs / 1000.0 }, 0.020, "us", 1000.0);
    }
    // OpenGL under whatever the display offers (Mesa's llvmpipe on Xvfb): the frame time at
    // "Střední" and "Vysoká", and the timer's rate meanwhile. Reported, not judged.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
    {
        TuneEditor::measureGlFrames.store (true);
        for (int quality : { 1, 0 })
        {
            brenvo::setOrbQuality (quality, error);
            auto shownParams = std::make_shared<brenvo::EffectParams>();
            brenvo::resetTuneParams (*shownParams);
            TuneEditor shown (fx, shownParams, nullptr, nullptr, nullptr);
            shown.setSize (1180, 762);
            shown.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            shown.setVisible (true);
            const auto waitUntil = [] (double ms, const std::function<bool()>& done) {
                const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
                while (juce::Time::getMillisecondCounterHiRes() < end && ! done())
                    if (! juce::dispatchNextMessageOnSystemQueue (true))
                        juce::Thread::sleep (1);
            };
            waitUntil (20000, [&] { return shown.glReady.load(); });
            if (! shown.glReady.load())
            {
                std::printf ("OpenGL at quality %d: no context on this display\n", quality);
                continue;
            }
            waitUntil (1000, [] { return false; });
            const int frames0 = shown.glFrames.load(), ticks0 = shown.timerTicks;
            const double ms0 = shown.glFrameMsTotal.load();
            const auto t0 = juce::Time::getMillisecondCounterHiRes();
            int step = 0;
            waitUntil (5000, [&] {
                fx->correctedPitch.store (57.0f + (float) ((step++ / 400) % 3));
                fx->inputLevel.store ((step / 200) % 2 == 0 ? 0.8f : 0.3f);
                return false;
            });
            const double seconds = (juce::Time::getMillisecondCounterHiRes() - t0) / 1000.0;
            const int frames = shown.glFrames.load() - frames0;
            std::printf ("OpenGL at \"%s\": %.1f ms a frame (%d frames in %.1f s), timer %.1f ticks a second\n",
                         quality == 1 ? "Stredni" : "Vysoka", frames > 0 ? (shown.glFrameMsTotal.load() - ms0) / frames : 0.0, frames,
                         seconds, (shown.timerTicks - ticks0) / seconds);
            shown.removeFromDesktop();
        }
    }
    return ok ? 0 : 1;
}
