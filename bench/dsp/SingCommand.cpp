// The note engine's sung test melody as a WAV file, for trying the note editor in the program.
#include "DspTool.h"

#include "engine/RenderedWav.h"
#include "tune/notes/SungFixture.h"

#include <iostream>

namespace
{
constexpr const char* singUsage = "sing out.wav [SECONDS]";

int runSing (const juce::StringArray& args)
{
    // Without a length 20 s are sung. Text that is no number reads as 0 and is refused below, as
    // is a NaN, because the range is tested as "not inside".
    const double seconds = args.size() == 2 ? args[1].getDoubleValue() : 20.0;
    if (args.isEmpty() || args.size() > 2 || ! (seconds >= 4.0 && seconds <= 3600.0))
    {
        std::cerr << "usage: brenvo-dsp " << singUsage << std::endl;
        return 2;
    }
    const auto sung = brenvo::notes::fixture::sing (48000.0, seconds);
    juce::AudioBuffer<float> audio (1, (int) sung.samples.size());
    audio.copyFrom (0, 0, sung.samples.data(), audio.getNumSamples());
    juce::String error;
    // The rate must match the one passed to the fixture, or the melody would play at another speed
    // and pitch.
    if (! writeRenderedWav (audio, audio.getNumSamples(), 48000.0,
                            juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    // The true notes go to standard output once the file is written; "alone" marks those that the
    // fixture flags as separated.
    for (const auto& n : sung.notes)
        std::cout << juce::String (n.start, 3) << " " << juce::String (n.end, 3) << " " << juce::String (n.midi, 2)
                  << (n.separated ? " alone" : "") << std::endl;
    return 0;
}

const DspCommand singCommand ("sing", singUsage, runSing);
} // namespace
