/*
 * Sings a phrase of a chosen kind, passes it through a recording condition and writes it as a WAV
 * file, with its true notes as text if a fifth argument is given. The kind and the seed determine
 * the take; the condition turns its samples into a new buffer. The note list comes from the take
 * itself, so one kind and seed have the same truth under each condition, and detection can be
 * compared between them.
 */
#include "DspTool.h"

#include "singer2/Conditions.h"
#include "singer2/Phrases.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace
{
const char* usage = "sing2 <folk|runs|repeated|leaps|staccato|trills|held> <seed> <dry|room|room2|phone|band|fan|sine> out.wav [notes.txt]";

int runSing2 (const juce::StringArray& args)
{
    using namespace singer2;
    Kind kind {};
    Condition condition {};
    // The count is tested first, so the names are looked up only when they are there. The lookups
    // also fill kind and condition. An empty seed needs its own test, as containsOnly accepts an
    // empty text.
    if (args.size() < 4 || args.size() > 5 || ! kindFromName (args[0].toStdString(), kind)
        || ! args[1].containsOnly ("0123456789") || args[1].isEmpty() || ! conditionFromName (args[2].toStdString(), condition))
    {
        std::cerr << "usage: brenvo-dsp " << usage << std::endl;
        return 2;
    }
    // Read as 64 bits so that the full unsigned range works: 4294967295 arrives as it is, while
    // 4294967296 wraps to 0.
    const unsigned seed = (unsigned) args[1].getLargeIntValue();
    const Take take = sing (kind, seed);
    std::vector<float> samples;
    std::string error, description;
    if (! applyCondition (take, condition, samples, error, &description))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    const auto wavPath = juce::File::getCurrentWorkingDirectory().getChildFile (args[3]).getFullPathName().toStdString();
    if (! writeWav (wavPath, samples, take.sampleRate, false))
    {
        std::cerr << "cannot write " << wavPath << std::endl;
        return 1;
    }
    std::cout << kindName (kind) << " seed " << seed << ": " << take.voiceName << ", " << (int) take.sampleRate << " Hz, "
              << juce::String ((double) samples.size() / take.sampleRate, 2) << " s, " << take.notes.size() << " notes; "
              << description << std::endl;

    if (args.size() == 5)
    {
        const auto notesPath = juce::File::getCurrentWorkingDirectory().getChildFile (args[4]).getFullPathName().toStdString();
        std::ofstream notes (notesPath);
        notes << "# start end pitch joint consonant onset soundEnd: seconds and fractional MIDI; the joint is how the\n"
                 "# note is reached, onset where its consonant begins, soundEnd where the voice stops before a rest\n";
        for (const SungNote& n : take.notes)
        {
            char line[128];
            std::snprintf (line, sizeof line, "%.4f %.4f %.3f %s %s %.4f %.4f\n", n.start, n.end, n.pitch,
                           jointName (n.joint), consonantName (n.consonant), n.onset, n.soundEnd);
            notes << line;
        }
        // A failed open or write stays in the stream's state, so one test after the loop covers
        // both. The WAV file is already written by then and stays.
        if (! notes)
        {
            std::cerr << "cannot write " << notesPath << std::endl;
            return 1;
        }
    }
    return 0;
}

const DspCommand command ("sing2", usage, runSing2);
} // namespace
