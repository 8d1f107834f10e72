// Speed of the note editor on a 5-minute sung excerpt with JUCE's software renderer: the time
// until the notes are shown after opening (target 1.5 s), a full repaint at 1440 × 820 at the
// opening view (8 ms) and with the whole excerpt in view (25 ms), and the longest message-thread
// stall while an apply renders and writes its file (50 ms). Paint times are the median of the
// thread's CPU time. Exits 1 when a target is missed.

#include "ThreadClock.h"
#include "engine/AudioEngine.h"
#include "engine/RenderedWav.h"
#include "project/Project.h"
#include "tune/NoteEditor.h"
#include "tune/notes/SungFixture.h"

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
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double medianPaintMs (brenvo::NoteEditor& editor, int frames = 30)
{
    juce::Image image (juce::Image::ARGB, 1440, 820, true, juce::SoftwareImageType());
    std::vector<double> cpu;
    for (int i = 0; i < frames + 3; ++i)
    {
        juce::Graphics g (image);
        const auto c0 = bench::threadCpuMs();
        editor.paint (g);
        if (i >= 3) // the first frames fill the glyph caches
            cpu.push_back (bench::threadCpuMs() - c0);
    }
    std::sort (cpu.begin(), cpu.end());
    return cpu[cpu.size() / 2];
}

bool report (const char* what, double value, double target)
{
    const bool ok = value <= target;
    std::printf ("%-58s %9.2f ms  (target %.0f ms) %s\n", what, value, target, ok ? "ok" : "MISSED");
    return ok;
}

juce::MouseEvent clickAt (brenvo::NoteEditor& editor, juce::Point<float> design)
{
    const auto pos = editor.fromDesign (design);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &editor, &editor, now,
                             pos, now, 1, false);
}

void click (brenvo::NoteEditor& editor, int code)
{
    const auto e = clickAt (editor, brenvo::NoteEditModel::controlBounds (code).getCentre());
    editor.mouseDown (e);
    editor.mouseUp (e);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    const double rate = 48000.0;
    const auto sung = brenvo::notes::fixture::sing (rate, 300.0);
    auto audio = std::make_shared<juce::AudioBuffer<float>> (2, (int) sung.samples.size());
    for (int c = 0; c < 2; ++c)
        audio->copyFrom (c, 0, sung.samples.data(), (int) sung.samples.size());

    brenvo::Project project;
    AudioEngine engine (project);
    brenvo::NoteEditor::Setup setup;
    setup.audio = audio;
    setup.sampleRate = rate;
    setup.trackName = juce::String::fromUTF8 ("Zpěv");
    setup.clipName = juce::String::fromUTF8 ("Pět minut");
    int applied = 0;

    // The clip's side as the program has it: the result written as a 24-bit WAV on the editor's
    // worker, then taken on the message thread.
    struct FileDelivery : brenvo::NoteEditor::Delivery
    {
        explicit FileDelivery (int& count) : applied (count) {}
        void write (const brenvo::NoteEditor::Buffer& audio, const brenvo::NoteEditor::Notes&,
                    const brenvo::notes::ShouldStop& stop) override
        {
            juce::String error;
            if (! writeRenderedWav (audio, audio.getNumSamples(), 48000.0, file, error, stop))
                std::printf ("  write failed: %s\n", error.toRawUTF8());
        }
        bool take (const brenvo::NoteEditor::Buffer&, const brenvo::NoteEditor::Notes&) override { return ++applied > 0; }
        int& applied;
        // The program keeps the file it applied; this one is removed when the benchmark ends.
        juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bench_note_editor_apply.wav");
    };

    bool ok = true;
    const double opened = nowMs();
    auto editor = std::make_unique<brenvo::NoteEditor> (engine, std::move (setup),
                                                        [&] { return std::make_unique<FileDelivery> (applied); });
    while (editor->isAnalysing() && nowMs() - opened < 30000.0)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    ok &= report ("notes shown after opening (5-minute excerpt)", nowMs() - opened, 1500.0);
    std::printf ("  %d notes\n", (int) editor->model().notes.size());

    // A corrected state: every note a semitone up, a few selected.
    editor->keyPressed (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    ok &= report ("repaint 1440 x 820, opening view (15 s)", medianPaintMs (*editor), 8.0);
    for (int k = 0; k < 10; ++k)
        click (*editor, 16);
    ok &= report ("repaint 1440 x 820, the whole excerpt in view", medianPaintMs (*editor), 25.0);

    // The apply renders on the pool: the message thread keeps dispatching meanwhile.
    double longest = 0.0;
    auto t0 = nowMs();
    click (*editor, 3);
    longest = nowMs() - t0;
    const double started = nowMs();
    while (applied == 0 && nowMs() - started < 60000.0)
    {
        t0 = nowMs();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
        longest = std::max (longest, nowMs() - t0);
    }
    std::printf ("  apply took %.0f ms\n", nowMs() - started);
    ok &= report ("longest message-thread stall during an apply", longest, 50.0);

    juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bench_note_editor_apply.wav").deleteFile();

    const double closing = nowMs();
    editor.reset();
    std::printf ("  closed in %.1f ms\n", nowMs() - closing);
    return ok ? 0 : 1;
}
