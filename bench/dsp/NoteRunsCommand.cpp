// How note detection does on fast sung runs, measured over many runs of the note engine's sung
// fixture, and one such run as a WAV file for trying the note editor in the program.
#include "DspTool.h"

#include "engine/RenderedWav.h"
#include "tune/notes/NoteDetection.h"
#include "tune/notes/NoteMatch.h"
#include "tune/notes/SungFixture.h"

#include <cstdio>
#include <iostream>

namespace
{
using namespace brenvo::notes;

constexpr const char* runsUsage = "note-runs [RUNS] [--list]";
constexpr const char* singRunUsage = "sing-run out.wav NOTE_SECONDS MIDI... [--way=N] [--vibrato=CENTS@HZ]";

// The tempo runs and the held notes below both go through this one chain, analysis and then
// detection, so their two tables judge the same code with the same settings.
std::vector<EditNote> detect (const fixture::Sung& sung)
{
    return detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), sung.sampleRate, 0.0));
}

// Per tempo and melody: of `runs` runs (each its own way of singing, at 44.1 and 48 kHz in
// turn), the sung notes found as notes of their own, the runs that missed none and those that
// missed more than one, the found notes covering two sung ones, and of the notes found those
// whose sung pitch lies within 10 ct of the truth, the worst sung pitch and the worst edge.
// Then held notes with vibratos of up to +-80 ct and 3.5 to 7.5 Hz, with louder breath between them: how many
// notes each was found as. --list lists the runs and held notes found wrong.
int runNoteRuns (const juce::StringArray& arguments)
{
    // Worked on as a copy because --list may stand anywhere on the line: once it is taken out,
    // what is left is either nothing or RUNS.
    auto args = arguments;
    const bool list = args.contains ("--list");
    args.removeString ("--list");
    // Text that is no number reads as 0 and falls under the lower limit below, so a mistyped
    // option such as --lst ends in the usage line and is not taken as a count. Without an argument
    // there are 24 runs a melody, 12 at each sample rate.
    const int runs = args.size() == 1 ? args[0].getIntValue() : 24;
    if (args.size() > 1 || runs < 1 || runs > 1000)
    {
        std::cerr << "usage: brenvo-dsp " << runsUsage << std::endl;
        return 2;
    }
    // The clock also runs while the phrases are sung and the tables printed, so the time handed to
    // printSpeed is longer than detection alone takes.
    const auto start = juce::Time::getHighResolutionTicks();
    double audioSeconds = 0.0;
    for (double tempo : { 0.3, 0.25, 0.2, 0.15 })
    {
        // Totals over the melodies of one tempo. The m... variables below hold the same figures
        // for one melody; counts are added up, while the worst errors are carried over by maximum.
        int sung = 0, once = 0, clean = 0, missedMore = 0, spanning = 0, close = 0;
        double worstPitch = 0.0, worstEdge = 0.0;
        std::printf ("%.2f s a note, glides 50 ms, vibrato +-25 ct:\n", tempo);
        for (const auto& melody : fixture::runMelodies())
        {
            int mSung = 0, mOnce = 0, mClean = 0, mMore = 0, mSpanning = 0, mClose = 0;
            double mPitch = 0.0, mEdge = 0.0;
            for (int r = 0; r < runs; ++r)
            {
                // The run number sets both the sample rate and the way of singing, so a run keeps
                // its sound from one call to the next. The "way" printed by --list is the N for
                // sing-run --way=N; that command sings at 48 kHz, which matches the odd runs here,
                // while the even ones were at 44.1 kHz.
                const auto s = fixture::singPhrase (r % 2 == 0 ? 44100.0 : 48000.0, melody.midi, { tempo }, 0.05, fixture::runExpression (r));
                audioSeconds += (double) s.samples.size() / s.sampleRate;
                const auto notes = detect (s);
                const auto m = fixture::matchNotes (s, notes, 0.045);
                // A run is listed for a missed note or for one spanning two. If it has neither, it
                // stays out of the list even when the detector found more notes than were sung.
                if (list && (m.once < m.sung || m.spanning > 0))
                {
                    std::printf ("    way %d missed %d, spanning %d; found:", r, m.sung - m.once, m.spanning);
                    for (const auto& n : notes)
                        std::printf (" %.3f-%.3f %.2f", n.start, n.end, (double) n.sungPitch);
                    std::printf ("\n");
                }
                mSung += m.sung;
                mOnce += m.once;
                mClose += m.within10Cents;
                // A run that missed exactly one note counts neither here nor in the next line:
                // with 24 runs, 20 clean and 1 missing more than one, the other 3 missed one each.
                mClean += m.once == m.sung ? 1 : 0;
                mMore += m.sung - m.once > 1 ? 1 : 0;
                mSpanning += m.spanning;
                mPitch = std::max (mPitch, m.worstPitch);
                mEdge = std::max (mEdge, m.worstEdge);
            }
            // Pitch errors are kept in semitones and edges in seconds, and scaled just for
            // printing: 0.12 becomes 12 ct and 0.031 becomes 31 ms.
            std::printf ("  %-14s found %3d of %3d, runs with every note %2d of %d, missing more than one %2d, spanning two %2d, "
                         "pitch within 10 ct %3d, worst %3.0f ct, edge worst %2.0f ms\n",
                         melody.name, mOnce, mSung, mClean, runs, mMore, mSpanning, mClose, mPitch * 100.0, mEdge * 1000.0);
            sung += mSung;
            once += mOnce;
            close += mClose;
            clean += mClean;
            missedMore += mMore;
            spanning += mSpanning;
            worstPitch = std::max (worstPitch, mPitch);
            worstEdge = std::max (worstEdge, mEdge);
        }
        // 100.0 comes first so that the division is done in double: 190 of 200 gives 95.0, where
        // once / sung in whole numbers would give 0. The clean runs are set against runs times
        // melodies, not against notes.
        std::printf ("  %-14s found %3d of %3d (%.1f %%), runs with every note %d of %d, missing more than one %d, spanning two %d, "
                     "pitch within 10 ct %d, worst %.0f ct, edge worst %.0f ms\n",
                     "all", once, sung, 100.0 * once / sung, clean, runs * (int) fixture::runMelodies().size(), missedMore, spanning,
                     close, worstPitch * 100.0, worstEdge * 1000.0);
    }

    std::printf ("held notes, 0.6 to 2 s, alone, with louder breath between:\n");
    // Each depth gets a row over 6 rates, 4 pitches and 3 lengths, so 72 held notes.
    for (double cents : { 25.0, 35.0, 50.0, 80.0 })
    {
        int held = 0, whole = 0, extra = 0;
        for (double rate : { 3.5, 4.0, 4.5, 5.5, 6.5, 7.5 })
            for (double midi : { 45.0, 57.0, 64.0, 76.0 })
                for (double seconds : { 0.6, 1.0, 2.0 })
                {
                    fixture::Expression how;
                    how.vibratoCents = cents;
                    how.vibratoRate = rate;
                    how.vibratoPhase = midi;
                    how.rateWander = 0.05;
                    how.swellDb = 3.0;
                    how.breath = 0.01;
                    // The cast drops the fraction, yet the lengths stay apart: MIDI 45 gives 450,
                    // 451 and 452 for 0.6, 1 and 2 s. Depth and rate are not part of the seed, so
                    // the same pitch and length keep their seed across the table and the rows
                    // differ by the vibrato alone.
                    how.seed = (juce::int64) (midi * 10 + seconds);
                    const auto s = fixture::singPhrase (48000.0, { midi }, { seconds }, 0.05, how);
                    audioSeconds += (double) s.samples.size() / s.sampleRate;
                    const auto notes = detect (s);
                    // No note at all is listed too, with nothing after "found:".
                    if (list && notes.size() != 1)
                    {
                        std::printf ("    %.1f Hz, MIDI %.0f, %.1f s; found:", rate, midi, seconds);
                        for (const auto& n : notes)
                            std::printf (" %.3f-%.3f %.2f", n.start, n.end, (double) n.sungPitch);
                        std::printf ("\n");
                    }
                    ++held;
                    whole += notes.size() == 1 ? 1 : 0;
                    // A note found as three adds 2 here. One not found adds 0, and shows only as
                    // missing from the whole ones. The cast to int comes before the subtraction,
                    // as an unsigned 0 - 1 would wrap to a huge number.
                    extra += std::max (0, (int) notes.size() - 1);
                }
        std::printf ("  vibrato +-%2.0f ct: %d of %d held notes found whole, %d notes too many\n", cents, whole, held, extra);
    }
    dsptool::printSpeed (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start), audioSeconds);
    // The result is 0 however many notes were missed: the figures are there to be read, and a
    // script cannot tell a worse detector from the exit code.
    return 0;
}

int runSingRun (const juce::StringArray& args)
{
    auto list = args;
    int way = 0;
    // Below zero means that no vibrato was asked for and the one of the chosen way stays; a depth
    // of 0 is a real request, for a steady voice.
    double cents = -1.0, hz = 0.0;
    // Walks from the end because list.remove moves the later entries down, which leaves the
    // indices still to come untouched. What remains is the file, the note length and the pitches,
    // in their order.
    for (int i = list.size(); --i >= 0;)
    {
        const auto value = list[i].fromFirstOccurrenceOf ("=", false, false);
        if (list[i].startsWith ("--way="))
            way = value.getIntValue();
        else if (list[i].startsWith ("--vibrato="))
        {
            cents = value.upToFirstOccurrenceOf ("@", false, false).getDoubleValue();
            hz = value.fromFirstOccurrenceOf ("@", false, false).getDoubleValue();
            if (! (cents >= 0.0 && cents <= 200.0 && hz >= 1.0 && hz <= 12.0))
                way = -1;
        }
        else
            continue;
        list.remove (i);
    }
    // A missing length becomes 0, which the range below refuses.
    const double seconds = list.size() >= 2 ? list[1].getDoubleValue() : 0.0;
    std::vector<double> midi;
    for (int i = 2; i < list.size(); ++i)
        midi.push_back (list[i].getDoubleValue());
    // The ranges are written as "not inside" so that a NaN, for which each comparison is false, is
    // refused as well. An unknown option left among the pitches reads as 0 and fails the lower
    // limit of 36.
    if (list.size() < 3 || ! (seconds >= 0.05 && seconds <= 10.0) || way < 0
        || std::any_of (midi.begin(), midi.end(), [] (double m) { return ! (m >= 36.0 && m <= 96.0); }))
    {
        std::cerr << "usage: brenvo-dsp " << singRunUsage << std::endl;
        return 2;
    }
    auto how = fixture::runExpression (way);
    // Depth and rate alone are replaced, so whatever else the way sets stays as in the measured
    // runs.
    if (cents >= 0.0)
    {
        how.vibratoCents = cents;
        how.vibratoRate = hz;
    }
    const auto sung = fixture::singPhrase (48000.0, midi, { seconds }, 0.05, how);
    juce::AudioBuffer<float> audio (1, (int) sung.samples.size());
    audio.copyFrom (0, 0, sung.samples.data(), audio.getNumSamples());
    juce::String error;
    // The rate must be the one given to singPhrase. Were the header to say 44100, the file would
    // play slower and about 1.5 semitones too low.
    if (! writeRenderedWav (audio, audio.getNumSamples(), 48000.0, juce::File::getCurrentWorkingDirectory().getChildFile (list[0]), error))
    {
        std::cerr << error << std::endl;
        return 1;
    }
    // The sung truth, printed once the file is written, to hold against the notes the editor
    // shows. Errors go to the error stream, so this list can be piped off by itself.
    for (const auto& n : sung.notes)
        std::cout << juce::String (n.start, 3) << " " << juce::String (n.end, 3) << " " << juce::String (n.midi, 2) << std::endl;
    return 0;
}

const DspCommand noteRuns ("note-runs", runsUsage, runNoteRuns);
const DspCommand singRun ("sing-run", singRunUsage, runSingRun);
} // namespace
