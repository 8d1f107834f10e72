// Speed of painting the MIDI panels with JUCE's software renderer on one core, scrolled into the
// middle of long clips: the piano roll at 1600 × 360 over a clip of 20,000 notes and the step
// sequencer over a 10-minute drum clip (4,800 steps, 8,000 notes). Reports the median of the
// painting thread's CPU time per frame, which other processes on a busy machine do not inflate,
// beside the median wall time; targets 3 ms of CPU a frame each. Exits 1 when a target is missed.

#include "ThreadClock.h"
#include "engine/synth/Instrument.h"
#include "panels/MidiPanel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace brenvo;

namespace
{
struct BenchActions : MidiActions
{
    Project project;
    Project& midiProject() override { return project; }
    void midiPushUndo() override {}
    void midiEditTracks (TrackListEdit change) override { change (project.tracks); }
    void midiPreviewNote (int, int, int, bool) override {}
    double midiPlayheadSeconds() override { return 301.0; }
    bool midiIsPlaying() override { return true; }
};

struct Timing
{
    double cpuMs = 0.0, wallMs = 0.0;
};

Timing medianMs (MidiPanel& panel, int frames = 60)
{
    juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> cpu, wall;
    for (int i = 0; i < frames + 3; ++i)
    {
        juce::Graphics g (image);
        const auto c0 = bench::threadCpuMs();
        const auto t0 = std::chrono::steady_clock::now();
        panel.paint (g);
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

bool report (const char* what, Timing t, double target)
{
    std::printf ("%-40s %7.3f ms CPU, %7.3f ms wall  (target %.1f ms)%s\n", what, t.cpuMs, t.wallMs, target,
                 t.cpuMs <= target ? "" : "  MISSED");
    return t.cpuMs <= target;
}

void scrollSideways (MidiPanel& panel, float delta)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = delta;
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at (800.0f, 200.0f);
    panel.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::shiftModifier,
                                            0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel, now, at, now, 1, false),
                          wheel);
}

Clip longClip (Project& p, int notes, bool drums)
{
    Clip clip;
    clip.id = ++p.nextId;
    clip.midi = true;
    clip.length = 600.0;
    clip.name = juce::String::fromUTF8 ("Dlouhý klip");
    for (int i = 0; i < notes; ++i)
    {
        ClipNote n;
        n.id = ++p.nextId;
        if (drums)
        {
            // 4,800 steps of 0.125 s; the kit's rows in turn, several per step.
            n.start = (double) ((i * 3) % 4800) * 0.125;
            n.pitch = drumMap()[(size_t) (i % 8)].note;
            n.length = 0.1;
        }
        else
        {
            n.start = (double) i * 0.03;
            n.pitch = 60 + (i * 7) % 18;
            n.length = 0.2 + 0.1 * (i % 3);
        }
        n.velocity = 40 + (i * 13) % 88;
        clip.notes.push_back (n);
    }
    return clip;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    if (juce::Font::findAllTypefaceNames().contains ("DejaVu Sans"))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");

    BenchActions actions;
    auto& project = actions.project;
    project.tracks.clear();
    project.tracks.push_back (project.createMidiTrack (1, Instrument::synth));
    project.tracks.back().clips.push_back (longClip (project, 20000, false));
    project.tracks.push_back (project.createMidiTrack (2, Instrument::drums));
    project.tracks.back().clips.push_back (longClip (project, 8000, true));

    bool ok = true;
    {
        MidiPanel roll (&actions, MidiPanel::pianoRoll);
        roll.setBounds (0, 0, 1600, 360);
        roll.setClip (project.tracks[0].uid, project.tracks[0].clips[0].id);
        scrollSideways (roll, -150.0f); // 300 s in
        ok = report ("piano roll, 20,000 notes, 1600 x 360", medianMs (roll), 3.0) && ok;
    }
    {
        MidiPanel steps (&actions, MidiPanel::stepSequencer);
        steps.setBounds (0, 0, 1600, 360);
        steps.setClip (project.tracks[1].uid, project.tracks[1].clips[0].id);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -1.0f;
        const auto now = juce::Time::getCurrentTime();
        for (int i = 0; i < 1200; ++i) // two steps a notch: 2,400 steps in
            steps.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 800.0f, 200.0f }, {}, 0.0f,
                                                    0.0f, 0.0f, 0.0f, 0.0f, &steps, &steps, now, { 800.0f, 200.0f }, now, 1, false),
                                  wheel);
        std::printf ("sequencer scrolled to step %d of %d\n", steps.getStepScroll(), steps.stepCount());
        ok = report ("step sequencer, 4,800 steps, 8,000 notes", medianMs (steps), 3.0) && ok;
    }
    return ok ? 0 : 1;
}
