// One sung take of notes each with its own length and vibrato, as a WAV file for trying note
// detection in the program: held vibrato notes beside fast notes, say.
#include "DspTool.h"

#include "engine/RenderedWav.h"
#include "tune/notes/SungTakes.h"

#include <iostream>

namespace
{
using namespace brenvo::notes;

constexpr const char* usage = "sing-take out.wav MIDI:SECONDS[:CENTS@HZ]...";

int runSingTake (const juce::StringArray& args)
{
    std::vector<fixture::NoteToSing> notes;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto parts = juce::StringArray::fromTokens (args[i], ":", "");
        fixture::NoteToSing n;
        n.midi = parts[0].getDoubleValue();
        n.seconds = parts[1].getDoubleValue();
        if (parts.size() > 2)
        {
            n.vibratoCents = parts[2].upToFirstOccurrenceOf ("@", false, false).getDoubleValue();
            n.vibratoRate = parts[2].fromFirstOccurrenceOf ("@", false, false).getDoubleValue();
            n.vibratoDelay = 0.15;
        }
        if (parts.size() < 2 || parts.size() > 3 || ! (n.midi >= 36.0 && n.midi <= 96.0) || ! (n.seconds >= 0.05 && n.seconds <= 10.0)
            || ! (n.vibratoCents >= 0.0 && n.vibratoCents <= 200.0) || (parts.size() > 2 && ! (n.vibratoRate >= 1.0 && n.vibratoRate <= 12.0)))
            notes.clear();
        else
            notes.push_back (n);
        if (notes.empty())
            break;
    }
    if (args.size() < 2 || notes.size() != (size_t) args.size() - 1)
    {
        std::cerr << "usage: brenvo-dsp " << usage << std::endl;
        return 2;
    }
    const auto sung = fixture::singTake (48000.0, notes, {});
    juce::AudioBuffer<float> audio (1, (int) sung.samples.size());
    audio.copyFrom (0, 0, sung.samples.data(), audio.getNumSamples());
    juce::String error;
    if (! writeRenderedWav (audio, audio.getNumSamples(), 48000.0, juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    for (const auto& n : sung.notes)
        std::cout << juce::String (n.start, 3) << " " << juce::String (n.end, 3) << " " << juce::String (n.midi, 2) << std::endl;
    return 0;
}

const DspCommand singTake ("sing-take", usage, runSingTake);
} // namespace
