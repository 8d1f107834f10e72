// One phrase of the second singer on syllables of the user's choosing, as a WAV file for trying
// note detection in the program: repeated notes on new syllables and a trill, in a room, say.
#include "DspTool.h"

#include "singer2/Conditions.h"
#include "singer2/Phrases.h"
#include "singer2/Render.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace
{
const char* usage = "sing2-phrase <bass|baritone|tenor|alto|mezzo|soprano> <seed> <dry|room|room2|phone|band|fan> out.wav notes.txt "
                    "MIDI:SECONDS[:m|n|l|p|t|k|s|sh|f|-]...";

// Turns the arguments from the sixth on into a plan of notes, then renders it in a voice drawn
// from the seed. The plan is the single source of both the sound and the note list, so the two
// agree.
int runSing2Phrase (const juce::StringArray& args)
{
    using namespace singer2;
    // Prints the usage and hands back the exit code, so that a bad argument can be left with one
    // return.
    const auto fail = [] { std::cerr << "usage: brenvo-dsp " << usage << std::endl; return 2; };
    if (args.size() < 6 || ! args[1].containsOnly ("0123456789") || args[1].isEmpty())
        return fail();
    // An unknown name runs the loop up to voiceTypeCount, which is tested below before the number
    // is used as a type.
    int type = 0;
    while (type < voiceTypeCount && args[0] != voiceTypeName ((VoiceType) type))
        ++type;
    Condition condition {};
    if (type == voiceTypeCount || ! conditionFromName (args[2].toStdString(), condition))
        return fail();
    const unsigned seed = (unsigned) args[1].getLargeIntValue();
    // Seeded from the command line, so the same type and seed draw the same voice again.
    Random random (seed);
    const Voice voice = makeVoice ((VoiceType) type, random);

    // Each syllable's consonant takes 60 ms (a third of a short note) off the note before it.
    std::vector<PlanNote> plan;
    // Leaves half a second of lead-in before the first note.
    double t = 0.5;
    for (int i = 5; i < args.size(); ++i)
    {
        const auto parts = juce::StringArray::fromTokens (args[i], ":", "");
        if (parts.size() < 2 || parts.size() > 3)
            return fail();
        PlanNote n;
        n.pitch = parts[0].getDoubleValue();
        const double seconds = parts[1].getDoubleValue();
        if (n.pitch < 30.0 || n.pitch > 96.0 || seconds < 0.05 || seconds > 10.0)
            return fail();
        if (parts.size() == 3 && parts[2] != "-")
        {
            // Starts after 0 because no consonant is written as "-" and handled above.
            // Consonant::f is the last value tried; running past it means an unknown name.
            int c = 1;
            while (c <= (int) Consonant::f && parts[2] != consonantName ((Consonant) c))
                ++c;
            if (c > (int) Consonant::f)
                return fail();
            n.consonant = (Consonant) c;
            // The first consonant has 80 ms, as it lies in the lead-in and shortens no note. Later
            // ones get 60 ms, or less before a short note: 0.12 s gives 40 ms.
            n.consonantLength = plan.empty() ? 0.08 : std::min (0.06, seconds / 3.0);
            if (! plan.empty())
                plan.back().end = t - n.consonantLength;
        }
        // True for the first note alone: the syllables follow each other without rests.
        n.afterRest = plan.empty();
        n.start = t;
        n.end = t + seconds;
        n.glide = 0.025;
        // The plan's size is still this note's index, as it is added further down. After five
        // notes the vowels start over, so the fifth and the sixth are both sung on "a".
        n.vowel = "aeoia"[plan.size() % 5];
        // A note that follows on the same breath without a consonant gets no scoop.
        if (n.afterRest || n.consonant != Consonant::none)
            n.scoop = 0.5;
        if (seconds >= 0.6)
        {
            n.vibrato = voice.vibratoDepth;
            n.vibratoDelay = 0.3;
        }
        // Adds the length asked for, not the shortened one, so a consonant does not shift what
        // follows: 60:0.3 62:0.3:m starts its notes at 0.5 and 0.8 s.
        t += seconds;
        plan.push_back (n);
    }
    if (plan.empty())
        return fail();
    // The last note alone falls off at its end. This has to come before truthOf and renderPlan,
    // which both read the plan.
    plan.back().fall = 1.5;
    plan.back().fallTime = 0.15;

    Take take;
    // Filled in by hand, as applyCondition wants a whole take and not bare samples.
    take.seed = seed;
    take.sampleRate = 48000.0;
    take.voiceName = voiceTypeName (voice.type);
    take.notes = truthOf (plan);
    // t is now the end of the last note, so the sound runs on for 1.2 s after it; the length
    // printed at the end is the same sum.
    take.samples = renderPlan (voice, plan, take.sampleRate, t + 1.2, 0.3, seed);
    std::vector<float> samples;
    std::string error, description;
    if (! applyCondition (take, condition, samples, error, &description))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    const auto path = [] (const juce::String& name) { return juce::File::getCurrentWorkingDirectory().getChildFile (name).getFullPathName().toStdString(); };
    if (! writeWav (path (args[3]), samples, take.sampleRate, false))
    {
        std::cerr << "cannot write " << args[3] << std::endl;
        return 1;
    }
    std::ofstream notes (path (args[4]));
    // Three columns, start, end and pitch, without the heading and the further fields that sing2
    // writes.
    for (const SungNote& n : take.notes)
    {
        char line[96];
        std::snprintf (line, sizeof line, "%.4f %.4f %.3f\n", n.start, n.end, n.pitch);
        notes << line;
    }
    if (! notes)
    {
        std::cerr << "cannot write " << args[4] << std::endl;
        return 1;
    }
    std::cout << take.voiceName << ", " << take.notes.size() << " notes, " << juce::String (t + 1.2, 2) << " s; " << description << std::endl;
    return 0;
}

const DspCommand command ("sing2-phrase", usage, runSing2Phrase);
} // namespace
