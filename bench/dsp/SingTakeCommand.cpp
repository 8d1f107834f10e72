// One sung take of notes each with its own length and vibrato, as a WAV file for trying note
// detection in the program: held vibrato notes beside fast notes, say, or repeated notes each
// with its own attack after a break, sung in a room.
#include "DspTool.h"

#include "engine/RenderedWav.h"
#include "tune/notes/SungTakes.h"

#include <iostream>

namespace
{
using namespace brenvo::notes;

// Turns command-line words into a list of notes and a style for the take, has the fixture sing
// them at 48 kHz and writes one mono WAV file. The first argument is the output path; after it,
// options and notes may be mixed in any order, since whatever is not a known option is read as a
// note. A single word not understood stops the parsing, prints the usage and returns 2 before any
// sound is made, while a failed write returns 1. On success the sung notes are printed as start,
// end and pitch, as a reference for what a detector should find.
constexpr const char* usage = "sing-take out.wav [--room=SECONDS@DB] [--formants=SCALE] [--tilt=T] [--seed=N] MIDI:SECONDS[:CENTS@HZ][:break=S@DB]"
                              "[:gap=S][:vowel=a|e|i|o|u][:scoop=CENTS@S]...";

// A value "A@B" as two numbers.
bool pair (const juce::String& text, double& a, double& b)
{
    // Text that is no number reads as 0.0 here, so the callers' range checks are what turn it
    // away.
    if (! text.containsChar ('@'))
        return false;
    a = text.upToFirstOccurrenceOf ("@", false, false).getDoubleValue();
    b = text.fromFirstOccurrenceOf ("@", false, false).getDoubleValue();
    return true;
}

// One note, or false when a part is not understood or out of range.
bool parseNote (const juce::String& text, fixture::NoteToSing& n)
{
    const auto parts = juce::StringArray::fromTokens (text, ":", "");
    if (parts.size() < 2)
        return false;
    n.midi = parts[0].getDoubleValue();
    n.seconds = parts[1].getDoubleValue();
    for (int i = 2; i < parts.size(); ++i)
    {
        // For "vowel=i" the value's place in "aeiou" becomes the number, here 2. The length test
        // is needed as well, because "ei" is also found in that string.
        const auto key = parts[i].upToFirstOccurrenceOf ("=", false, false), value = parts[i].fromFirstOccurrenceOf ("=", false, false);
        bool ok = true;
        if (! parts[i].containsChar ('='))
        {
            ok = i == 2 && pair (parts[i], n.vibratoCents, n.vibratoRate) && n.vibratoCents >= 0.0 && n.vibratoCents <= 200.0
              && n.vibratoRate >= 1.0 && n.vibratoRate <= 12.0;
            n.vibratoDelay = 0.15;
        }
        else if (key == "break")
            ok = pair (value, n.breakAfter, n.breakDb) && n.breakAfter > 0.0 && n.breakAfter <= 1.0 && n.breakDb >= 0.0 && n.breakDb <= 80.0;
        else if (key == "gap")
            ok = (n.gapAfter = value.getDoubleValue()) > 0.0 && n.gapAfter <= 10.0;
        else if (key == "vowel")
            ok = (n.vowel = juce::String ("aeiou").indexOf (value)) >= 0 && value.length() == 1;
        else if (key == "scoop")
            ok = pair (value, n.scoopCents, n.scoopSeconds) && std::abs (n.scoopCents) <= 300.0 && n.scoopSeconds > 0.0 && n.scoopSeconds <= 0.5;
        else
            ok = false;
        if (! ok)
            return false;
    }
    // Checked last, so it also catches words that are no notes at all: "x:1" gives pitch 0, below
    // 36.
    return n.midi >= 36.0 && n.midi <= 96.0 && n.seconds >= 0.05 && n.seconds <= 10.0;
}

int runSingTake (const juce::StringArray& args)
{
    std::vector<fixture::NoteToSing> notes;
    fixture::TakeStyle style;
    // One argument for the path and at least one for a note.
    bool understood = args.size() >= 2;
    for (int i = 1; i < args.size() && understood; ++i)
    {
        if (args[i].startsWith ("--room="))
            understood = pair (args[i].substring (7), style.roomSeconds, style.roomDb) && style.roomSeconds > 0.0 && style.roomSeconds <= 5.0
                      && style.roomDb <= 0.0 && style.roomDb >= -60.0;
        else if (args[i].startsWith ("--formants="))
            understood = (style.formantScale = args[i].substring (11).getDoubleValue()) >= 0.5 && style.formantScale <= 2.0;
        else if (args[i].startsWith ("--tilt="))
            understood = (style.sourceTilt = args[i].substring (7).getDoubleValue()) >= 0.0 && style.sourceTilt <= 3.0;
        else if (args[i].startsWith ("--seed="))
            style.seed = args[i].substring (7).getLargeIntValue();
        else
        {
            // A note that failed is still added, but the loop then ends and the list is not sung.
            fixture::NoteToSing n;
            understood = parseNote (args[i], n);
            notes.push_back (n);
        }
    }
    // The resonances of a vowel are the take's when any note asks for one.
    const bool vowels = std::any_of (notes.begin(), notes.end(), [] (const auto& n) { return n.vowel >= 0; });
    // Notes without a vowel of their own become 0, the "a", so that a take doesn't mix notes with
    // and without resonances.
    for (auto& n : notes)
        if (vowels && n.vowel < 0)
            n.vowel = 0;
    // The list can be empty though all was understood, when only options were given.
    if (! understood || notes.empty())
    {
        std::cerr << "usage: brenvo-dsp " << usage << std::endl;
        return 2;
    }
    const auto sung = fixture::singTake (48000.0, notes, style);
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

// Built before main runs, like other objects at namespace scope; the usage text is a compile-time
// constant and so is ready by then.
const DspCommand singTake ("sing-take", usage, runSingTake);
} // namespace
