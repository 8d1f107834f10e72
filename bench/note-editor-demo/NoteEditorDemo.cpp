// brenvo-note-editor-demo [--seconds S] [--size WxH] [--devices] [--quit-after MS]
// Opens the note editor's window on the tests' sung melody (S seconds, 20 by default). With
// --devices the engine opens the audio device as the program does, so the previews sound.
// Closing the window ends the program; an apply prints what the clip would have received.

#include "engine/AudioEngine.h"
#include "project/Project.h"
#include "tune/NoteEditor.h"
#include "tune/notes/SungFixture.h"

#include <iostream>

// Runs the note editor by itself on a synthetic melody, with just enough of a project and an
// engine around it. The options are read first, then the sung samples and their notes go into a
// Setup, which is moved into the editor, and the editor into its window. The message loop then
// runs until the window is closed or the --quit-after time is up; both merely stop the loop.
// Teardown follows in a fixed order: window, engine, project and last JUCE itself.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    double seconds = 20.0;
    int width = 0, height = 0, quitAfter = 0;
    bool devices = false;
    for (int i = 1; i < argc; ++i)
    {
        // The value is empty when the option is the last word, so a bare "--seconds" at the end
        // gives 1 second, not the default 20. Options that take a value step over it with ++i;
        // unknown words are ignored.
        const juce::String option (argv[i]), value (i + 1 < argc ? argv[i + 1] : "");
        if (option == "--seconds")
            seconds = juce::jmax (1.0, value.getDoubleValue()), ++i;
        else if (option == "--size")
        {
            // "1200x800" gives 1200 and 800. Without an "x" the height is 0, and the window then
            // keeps its own size.
            width = value.upToFirstOccurrenceOf ("x", false, false).getIntValue();
            height = value.fromFirstOccurrenceOf ("x", false, false).getIntValue();
            ++i;
        }
        else if (option == "--quit-after")
            quitAfter = value.getIntValue(), ++i;
        else if (option == "--devices")
            devices = true;
    }

    {
        // The engine is built on the project, so the project is declared first and outlives it.
        brenvo::Project project;
        AudioEngine engine (project);
        if (devices)
        {
            juce::String error;
            engine.initialiseDevices (error);
            // Without a device the editor still opens; the error is only printed.
            if (error.isNotEmpty())
                std::cerr << error << "\n";
        }

        const double rate = 48000.0;
        const auto sung = brenvo::notes::fixture::sing (rate, seconds);
        brenvo::NoteEditor::Setup setup;
        // The melody is mono and is copied into both channels of a stereo clip.
        setup.audio = std::make_shared<juce::AudioBuffer<float>> (2, (int) sung.samples.size());
        for (int c = 0; c < 2; ++c)
            setup.audio->copyFrom (c, 0, sung.samples.data(), (int) sung.samples.size());
        setup.sampleRate = rate;
        setup.trackName = juce::String::fromUTF8 ("Zpěv");
        setup.clipName = juce::String::fromUTF8 ("Zkušební melodie");
        setup.root = 0;
        setup.scale = 2;
        setup.midiTracks = { { 3, "Melodie" } };
        // Holds its own copy of the notes, as the editor may ask long after the setup was built.
        // The track number is ignored, since there is one track, and pitches are rounded to whole
        // semitones: 60.4 becomes 60.
        setup.midiNotesFor = [notes = sung.notes] (int)
        {
            std::vector<brenvo::NoteEditor::Setup::MidiNote> out;
            for (const auto& n : notes)
                out.push_back ({ n.start, n.end, (int) std::lround (n.midi) });
            return out;
        };

        // Stands in for the clip: write() stores nothing, and take() prints what it was handed and
        // reports success.
        struct PrintedDelivery : brenvo::NoteEditor::Delivery
        {
            void write (const brenvo::NoteEditor::Buffer&, const brenvo::NoteEditor::Notes&, const brenvo::notes::ShouldStop&) override {}
            bool take (const brenvo::NoteEditor::Buffer& buffer, const brenvo::NoteEditor::Notes& notes) override
            {
                std::cout << "applied: " << buffer.getNumChannels() << " channels, " << buffer.getNumSamples() << " samples, "
                          << notes.size() << " notes" << std::endl;
                return true;
            }
        };
        auto editor = std::make_unique<brenvo::NoteEditor> (engine, std::move (setup),
                                                            [] { return std::make_unique<PrintedDelivery>(); });
        // Closing stops the loop rather than deleting the window from inside its own callback; the
        // window goes at the reset below.
        auto window = std::make_unique<brenvo::NoteEditorWindow> (juce::String::fromUTF8 ("Zelvo Tune – Editor not"),
                                                                  std::move (editor),
                                                                  [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        if (width > 0 && height > 0)
            window->setSize (width, height);
        // In milliseconds. The timer needs the message loop, so it fires only once the loop below
        // is running.
        if (quitAfter > 0)
            juce::Timer::callAfterDelay (quitAfter, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        // The editor inside the window was given the engine, so it has to go before the engine
        // shuts down.
        window.reset();
        engine.shutdown();
    }
    return 0;
}
