// Note detection on takes of the second singer, a voice model written apart from the one the
// detector was built and tuned on: seven kinds of phrase, each heard dry, in a room (sox reverb),
// in a room of its own, through a phone band (sox highpass 2000), through the telephone's band
// (300-3400 Hz, which takes away a low voice's fundamental) and with a fan 35 dB under the
// voice. A sung note counts right when exactly one detected note covers at least 60 % of it
// within 15 cents and covers no other sung note by half or more.
//
//   bench_note_held [--held | --tune | --seeds A-B] [--kinds folk,runs,...]
//                   [--conditions dry,room,room2,phone,fan,band,sine] [--wrong]
//
// --held (the default) runs the held seeds, which nothing may be tuned on; --tune the tuning
// seeds; --wrong lists every note counted wrong with the reason, and every
// octave-off piece, split and extra note. The run time grows linearly
// with the number of seeds; the held set takes about a minute on one core.

#include "tune/notes/NoteDetection.h"

#include "singer2/Conditions.h"
#include "singer2/Phrases.h"
#include "singer2/Scoring.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using namespace singer2;

// Both ends of a range are sung, so each set holds twelve seeds. The two ranges must stay apart: a
// seed found in both would let tuning touch the takes that the held figures rest on.
constexpr unsigned heldFirst = 1000, heldLast = 1011;
constexpr unsigned tuneFirst = 1, tuneLast = 12;

// What a run covers. The defaults describe the held run, except that kinds starts empty and is
// filled by parse. setName only labels the heading of the table, so it has to change together with
// first and last.
struct Options
{
    unsigned first = heldFirst, last = heldLast;
    std::string setName = "held";
    std::vector<Kind> kinds;
    // The sine condition is left out here and runs only when --conditions names it.
    std::vector<Condition> conditions { Condition::dry, Condition::room, Condition::room2, Condition::phone, Condition::band, Condition::fan };
    bool listWrong = false;
};

// Cuts at every comma and keeps empty parts: "folk,runs" gives two parts, "folk," gives "folk" and
// an empty one, and an empty text gives one empty part. The loop test is <= so that a comma at the
// very end still yields its empty part; find and substr both accept a position equal to the size.
std::vector<std::string> split (const std::string& text)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= text.size())
    {
        const size_t comma = text.find (',', from);
        parts.push_back (text.substr (from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return parts;
}

// Reads the arguments from left to right into o, a later option replacing what an earlier one set.
// On false o may be half changed, and main prints the usage and leaves. An option that needs a
// value but stands last fails its hasValue test and falls through to the final else, so it is
// refused like an unknown one.
bool parse (int argc, char** argv, Options& o)
{
    // All kinds are the default; --kinds clears this list before adding its own. The cast relies
    // on the kinds being numbered from 0 without holes.
    for (int i = 0; i < kindCount; ++i)
        o.kinds.push_back ((Kind) i);
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--held")
        {
            o.first = heldFirst;
            o.last = heldLast;
            o.setName = "held";
        }
        else if (a == "--tune")
        {
            o.first = tuneFirst;
            o.last = tuneLast;
            o.setName = "tuning";
        }
        else if (a == "--seeds" && hasValue)
        {
            unsigned first = 0, last = 0;
            const std::string v = argv[++i];
            // "3-8" fills both numbers and is taken as it stands. "7" fills only the first, so the
            // branch below makes it the range 7 to 7.
            if (std::sscanf (v.c_str(), "%u-%u", &first, &last) == 2 && first <= last)
                ;
            else if (std::sscanf (v.c_str(), "%u", &first) == 1)
                last = first;
            else
                return false;
            o.first = first;
            o.last = last;
            o.setName = "chosen";
        }
        else if (a == "--kinds" && hasValue)
        {
            o.kinds.clear();
            for (const auto& name : split (argv[++i]))
            {
                Kind k {};
                if (! kindFromName (name, k))
                    return false;
                o.kinds.push_back (k);
            }
        }
        else if (a == "--conditions" && hasValue)
        {
            o.conditions.clear();
            for (const auto& name : split (argv[++i]))
            {
                Condition c {};
                if (! conditionFromName (name, c))
                    return false;
                o.conditions.push_back (c);
            }
        }
        else if (a == "--wrong")
            o.listWrong = true;
        else
            return false;
    }
    return ! o.kinds.empty() && ! o.conditions.empty();
}

// Runs the detector over the whole take and copies its notes into the scorer's own type. Analysis,
// detection and this copying together make up the detection time that main reports.
std::vector<FoundNote> detect (const std::vector<float>& samples, double rate)
{
    const auto track = brenvo::notes::analyseClip (samples.data(), (int) samples.size(), rate, 0.0);
    std::vector<FoundNote> found;
    for (const auto& n : brenvo::notes::detectNotes (track))
        found.push_back ({ n.start, n.end, (double) n.sungPitch });
    return found;
}

// One cell of the main table: 47 of 50 gives "47/50 94.0%". A total of zero gives a dash, which
// also avoids dividing by zero.
std::string cell (int right, int total)
{
    char text[48];
    if (total == 0)
        std::snprintf (text, sizeof text, "-");
    else
        std::snprintf (text, sizeof text, "%d/%d %.1f%%", right, total, 100.0 * right / total);
    return text;
}

// Counts only, without a percentage, so a whole of zero needs no special case and prints "0/0".
std::string ratio (int part, int whole)
{
    char text[32];
    std::snprintf (text, sizeof text, "%d/%d", part, whole);
    return text;
}
} // namespace

// Sings each kind and seed once, passes the take through every chosen condition, detects and
// scores it, and adds the result to the score of that condition and kind. The tables are printed
// only after all takes are done. Exits 2 on bad arguments and 1 when a condition can't be applied.
int main (int argc, char** argv)
{
    Options o;
    if (! parse (argc, argv, o))
    {
        std::fprintf (stderr, "usage: bench_note_held [--held | --tune | --seeds A-B] [--kinds folk,runs,repeated,leaps,"
                              "staccato,trills,held] [--conditions dry,room,room2,phone,band,fan,sine] [--wrong]\n");
        return 2;
    }

    // scores[condition][kind]
    std::map<Condition, std::map<Kind, Score>> scores;
    // Audio is counted once per condition, as detection runs once per condition: a 10 s take heard
    // in six conditions adds about 60 s. Singing is counted once per take.
    double audioSeconds = 0.0, singSeconds = 0.0, conditionSeconds = 0.0, detectSeconds = 0.0;
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    const auto since = [] (auto start) { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); };
    const auto begin = clock();

    for (unsigned seed = o.first; seed <= o.last; ++seed)
        for (Kind kind : o.kinds)
        {
            auto t0 = clock();
            // Sung outside the loop over conditions, so that all columns of the table judge the
            // same performance and differ only by what was done to the sound.
            const Take take = sing (kind, seed);
            singSeconds += since (t0);
            for (Condition condition : o.conditions)
            {
                std::vector<float> samples;
                std::string error;
                t0 = clock();
                // One failure ends the whole run before any table is printed, so a score never
                // rests on part of the takes.
                if (! applyCondition (take, condition, samples, error))
                {
                    std::fprintf (stderr, "%s\n", error.c_str());
                    return 1;
                }
                conditionSeconds += since (t0);
                // The clock is started anew for each phase, which keeps the time spent on the
                // condition out of the detection figure. Scoring falls into neither and shows only
                // in the overall time.
                t0 = clock();
                const auto found = detect (samples, take.sampleRate);
                detectSeconds += since (t0);
                audioSeconds += (double) samples.size() / take.sampleRate;

                std::vector<Verdict> verdicts;
                std::vector<std::string> remarks;
                // The map creates an empty score the first time a pair is met, and later seeds add
                // to it. The verdicts are read below by the index of the sung note, so they must
                // keep the order of take.notes.
                scores[condition][kind].add (scoreTake (take.notes, found, &verdicts, &remarks));
                if (! o.listWrong)
                    continue;
                for (size_t i = 0; i < take.notes.size(); ++i)
                    if (! verdicts[i].right)
                    {
                        const SungNote& n = take.notes[i];
                        std::printf ("wrong: %s %u %s (%s): note %zu %.3f-%.3f @%.2f after %s: %s\n", kindName (kind), seed,
                                     conditionName (condition), take.voiceName.c_str(), i, n.start, n.end, n.pitch,
                                     jointName (n.joint), verdicts[i].why.c_str());
                    }
                for (const auto& r : remarks)
                    std::printf ("error: %s %u %s (%s): %s\n", kindName (kind), seed, conditionName (condition),
                                 take.voiceName.c_str(), r.c_str());
            }
        }

    std::printf ("Second singer, %s seeds %u-%u: sung notes found right (one detected note over 60 %% within 15 ct)\n\n",
                 o.setName.c_str(), o.first, o.last);
    std::printf ("%-10s", "kind");
    for (Condition c : o.conditions)
        std::printf (" %-20s", conditionName (c));
    std::printf ("\n");
    // Totals over the kinds, gathered while the table's rows are printed. The "all" row and the
    // whole error table read them, so they must come after this loop.
    std::map<Condition, Score> all;
    for (Kind k : o.kinds)
    {
        std::printf ("%-10s", kindName (k));
        for (Condition c : o.conditions)
        {
            const Score& s = scores[c][k];
            all[c].add (s);
            std::printf (" %-20s", cell (s.right, s.total).c_str());
        }
        std::printf ("\n");
    }
    std::printf ("%-10s", "all");
    for (Condition c : o.conditions)
        std::printf (" %-20s", cell (all[c].right, all[c].total).c_str());
    std::printf ("\n\n%-28s", "errors");
    for (Condition c : o.conditions)
        std::printf (" %-10s", conditionName (c));
    std::printf ("\n");

    // Prints one line of the error table, with value turning each condition's total into text. The
    // returned string lives until printf is done, so passing its c_str() is sound.
    const auto row = [&] (const char* name, auto value) {
        std::printf ("%-28s", name);
        for (Condition c : o.conditions)
            std::printf (" %-10s", value (all[c]).c_str());
        std::printf ("\n");
    };
    row ("octave-off pieces", [] (const Score& s) { return std::to_string (s.octavePieces); });
    row ("same-pitch splits", [] (const Score& s) { return std::to_string (s.samePitchSplits); });
    // Indexed by joint number in the loop below, so it needs jointCount names in the same order as
    // the joints in the score's arrays.
    static const char* bridgedNames[] = { "bridged legato", "bridged nasal m/n", "bridged plosive t/k/p",
                                          "bridged l", "bridged fricative s/sh/f", "bridged rest" };
    for (int j = 0; j < jointCount; ++j)
        row (bridgedNames[j], [j] (const Score& s) { return ratio (s.bridged[j], s.boundaries[j]); });
    row ("extras in rests (tails)", [] (const Score& s) { return std::to_string (s.restExtras); });
    row ("extras in final falls", [] (const Score& s) { return std::to_string (s.fallExtras); });
    row ("extras in consonants", [] (const Score& s) { return std::to_string (s.consonantExtras); });
    row ("extras elsewhere", [] (const Score& s) { return std::to_string (s.otherExtras); });

    // The speed is audio time over detection time: 600 s detected in 12 s prints 50x. It falls
    // back to 0 when no detection time was measured.
    std::printf ("\n%.0f s of audio; singing %.1f s, conditions %.1f s, detection %.1f s (%.0fx real time), all %.1f s\n",
                 audioSeconds, singSeconds, conditionSeconds, detectSeconds,
                 detectSeconds > 0.0 ? audioSeconds / detectSeconds : 0.0, since (begin));
    // The scores have no say in the exit code: a finished run returns 0 however many notes were
    // wrong.
    return 0;
}
