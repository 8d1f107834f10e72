// The note engine on a sung-like melody, measured with independent tools: aubio for pitch,
// notes and onsets, sox for band energy; rubberband and soundstretch as peers where installed.

#include "tune/notes/NoteDetection.h"
#include "tune/notes/NoteRender.h"

#include "support/Signals.h"
#include "support/Tools.h"
#include "tune/notes/AubioPitch.h"
#include "tune/notes/NoteMatch.h"
#include "tune/notes/SungFixture.h"
#include "tune/notes/SungTakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace brenvo::notes;
using namespace brenvo::notes::measure;

namespace
{
std::vector<double> aubioOnsets (const juce::File& wav)
{
    std::vector<double> onsets;
    for (const auto& line : juce::StringArray::fromLines (brenvo::test::runTool ({ "aubioonset", "-i", wav.getFullPathName() }).output))
        if (line.trim().isNotEmpty())
            onsets.push_back (line.getDoubleValue());
    return onsets;
}

double nearestTo (const std::vector<double>& values, double x)
{
    double best = NAN;
    for (double v : values)
        if (std::isnan (best) || std::abs (v - x) < std::abs (best - x))
            best = v;
    return best;
}

// sox's RMS level in dB of the file, after an optional sox effect chain.
double soxRmsDb (const juce::File& wav, juce::StringArray effects = {})
{
    juce::StringArray args { "sox", wav.getFullPathName(), "-n" };
    args.addArray (effects);
    args.add ("stats");
    const auto out = brenvo::test::runTool (args).output;
    for (const auto& line : juce::StringArray::fromLines (out))
        if (line.startsWith ("RMS lev dB"))
            return juce::StringArray::fromTokens (line, " ", "").strings.getLast().getDoubleValue();
    return NAN;
}

fixture::Sung fixtureOf (double rate, double seconds)
{
    return fixture::sing (rate, seconds);
}

// The analysis, the detected notes and every note corrected as `edit` says, rendered.
struct Rendered
{
    PitchTrack track;
    std::vector<EditNote> notes;
    juce::AudioBuffer<float> audio;
};

template <typename Edit>
Rendered render (const fixture::Sung& sung, Edit edit)
{
    Rendered r;
    r.track = analyseClip (sung.samples.data(), (int) sung.samples.size(), sung.sampleRate, 0.0);
    r.notes = detectNotes (r.track);
    auto edited = r.notes;
    for (auto& n : edited)
        edit (n);
    r.audio = renderEdits (bufferOf (sung.samples), sung.sampleRate, 0.0, r.track, edited);
    return r;
}

} // namespace

// Every note of the melody found once; separated notes' edges within 10 ms; sung pitches at
// their vibrato's centre, by the truth and by aubio.
TEST (NoteMeasured, SungMelodyNotesFoundOnceWithEdgesAndPitches)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const auto sung = fixtureOf (rate, 60.0);
        const auto track = analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0);
        const auto notes = detectNotes (track);
        const auto wav = tempWav (bufferOf (sung.samples), rate);
        const auto aubio = aubioPitch (wav);
        std::vector<double> aubioStarts;
        for (const auto& line : juce::StringArray::fromLines (brenvo::test::runTool ({ "aubionotes", "-i", wav.getFullPathName() }).output))
        {
            const auto parts = juce::StringArray::fromTokens (line, " \t", "");
            if (parts.size() == 3)
                aubioStarts.push_back (parts[1].getDoubleValue());
        }
        wav.deleteFile();

        int separated = 0;
        double worstEdge = 0.0, worstLegato = 0.0, worstAubioEdge = 0.0, worstPitch = 0.0, worstBesideAubio = 0.0;
        for (const auto& s : sung.notes)
        {
            std::vector<const EditNote*> found;
            for (const auto& n : notes)
                if (n.start < s.end - 0.05 && n.end > s.start + 0.05)
                    found.push_back (&n);
            ASSERT_EQ (found.size(), 1u) << "sung note at " << s.start << " s, " << s.midi;
            const auto& n = *found[0];
            const double aubioCentre = centreOver (aubio, s.start + 0.1, s.end - 0.1, 5.5);
            worstPitch = std::max (worstPitch, std::abs (n.sungPitch - s.midi));
            worstBesideAubio = std::max (worstBesideAubio, std::abs (n.sungPitch - aubioCentre));
            if (! s.separated)
            {
                // A legato edge: where the sung pitch crosses the midpoint of the two notes.
                const bool stepBefore = &s != &sung.notes.front() && std::abs ((&s - 1)->end - s.start) < 1e-9;
                const bool stepAfter = &s != &sung.notes.back() && std::abs ((&s + 1)->start - s.end) < 1e-9;
                if (stepBefore)
                    worstLegato = std::max (worstLegato, std::abs (n.start - s.start));
                if (stepAfter)
                    worstLegato = std::max (worstLegato, std::abs (n.end - s.end));
                continue;
            }
            ++separated;
            worstEdge = std::max ({ worstEdge, std::abs (n.start - s.start), std::abs (n.end - s.end) });
            worstAubioEdge = std::max (worstAubioEdge, std::abs (nearestTo (aubioStarts, s.start) - s.start));
        }
        std::printf ("[ %.0f Hz ] notes found %d, sung %d (%d separated); separated edges worst %.1f ms (aubionotes start %.1f ms), legato boundaries worst %.1f ms; "
                     "sung pitch worst %.1f ct from the truth, %.1f ct from aubio's centre\n",
                     rate, (int) notes.size(), (int) sung.notes.size(), separated, worstEdge * 1000.0, worstAubioEdge * 1000.0, worstLegato * 1000.0,
                     worstPitch * 100.0, worstBesideAubio * 100.0);
        EXPECT_EQ (notes.size(), sung.notes.size());
        EXPECT_LE (worstEdge, 0.010);
        EXPECT_LE (worstLegato, 0.020);
        EXPECT_LE (worstPitch, 0.05);
        EXPECT_LE (worstBesideAubio, 0.05);
    }
}

// Legato runs, where several steps in a row go the same way: scales up and down at three
// speeds and three glide lengths, and a melody of three-note runs, at both rates. Every sung
// note is found once with its edges within 20 ms.
TEST (NoteMeasured, LegatoRunsFindEveryNoteOnce)
{
    std::vector<std::pair<juce::String, fixture::Sung>> cases;
    for (double rate : { 44100.0, 48000.0 })
    {
        for (double length : { 0.3, 0.5, 0.8 })
            for (double glide : { 0.04, 0.08, 0.12 })
                for (bool up : { true, false })
                    cases.emplace_back (juce::String::formatted ("%.0f Hz, scale %s, %.1f s a note, %.0f ms glides", rate, up ? "up" : "down", length, glide * 1000.0),
                                        fixture::singLegato (rate, fixture::cMajorScale (up), { length }, glide, 25.0));
        cases.emplace_back (juce::String::formatted ("%.0f Hz, melody of three-note runs", rate),
                            fixture::singLegato (rate, { 62, 64, 65, 67, 64, 63, 60, 65, 69, 71, 68, 66, 64, 66 },
                                                 { 0.35, 0.3, 0.45, 0.6, 0.3, 0.4, 0.55, 0.3, 0.35, 0.7, 0.3, 0.3, 0.5, 0.8 }, 0.07, 30.0));
    }
    int missed = 0;
    double worst = 0.0;
    for (const auto& [what, sung] : cases)
    {
        SCOPED_TRACE (what);
        const auto notes = detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), sung.sampleRate, 0.0));
        const auto found = fixture::matchNotes (sung, notes);
        EXPECT_EQ (notes.size(), sung.notes.size());
        EXPECT_EQ (found.once, (int) sung.notes.size());
        // Over a 120 ms glide of one semitone, a 25 ct vibrato itself moves the sung pitch's
        // crossing of the midpoint by up to about 25 ms.
        EXPECT_LE (found.worstEdge, what.contains ("120 ms") ? 0.030 : 0.020);
        missed += (int) sung.notes.size() - found.once;
        worst = std::max (worst, found.worstEdge);
    }
    std::printf ("[ brenvo ] legato runs: %d cases, %d sung notes not found once, edges worst %.1f ms\n",
                 (int) cases.size(), missed, worst * 1000.0);
}

// Fast sung runs of every melody of the fixture, each sung two ways (vibrato rate and phase,
// drift, swell, breath): at 0.2 s a note every note is found as a note of its own, at 0.15 s
// all but one of a run at most, and no note found covers two sung pitches.
TEST (NoteMeasured, FastSungRunsFindEveryNote)
{
    int found = 0, sungNotes = 0;
    double worstPitch = 0.0;
    for (const auto& melody : fixture::runMelodies())
        for (double seconds : { 0.2, 0.15 })
            for (int way : { 1, 6 })
            {
                const double rate = way == 1 ? 44100.0 : 48000.0;
                SCOPED_TRACE (testing::Message() << melody.name << ", " << seconds << " s a note, way " << way);
                const auto sung = fixture::singPhrase (rate, melody.midi, { seconds }, 0.05, fixture::runExpression (way));
                const auto notes = detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0));
                const auto m = fixture::matchNotes (sung, notes, 0.045);
                EXPECT_GE (m.once, m.sung - (seconds < 0.2 ? 1 : 0));
                EXPECT_EQ (m.spanning, 0);
                found += m.once;
                sungNotes += m.sung;
                worstPitch = std::max (worstPitch, m.worstPitch);
            }
    std::printf ("[ brenvo ] fast sung runs: %d of %d notes found, sung pitch worst %.0f ct from the truth\n", found, sungNotes, worstPitch * 100.0);
}

// Held notes with a vibrato of up to +-50 ct, slow and fast, low and high, with louder breath
// around them, stay one note each.
TEST (NoteMeasured, HeldNotesWithWideVibratoStayWhole)
{
    for (double cents : { 25.0, 50.0 })
        for (double rate : { 4.5, 7.5 })
            for (double midi : { 45.0, 69.0 })
            {
                SCOPED_TRACE (testing::Message() << "+-" << cents << " ct at " << rate << " Hz, MIDI " << midi);
                fixture::Expression how;
                how.vibratoCents = cents;
                how.vibratoRate = rate;
                how.rateWander = 0.05;
                how.swellDb = 3.0;
                how.breath = 0.01;
                const auto sung = fixture::singPhrase (48000.0, { midi }, { 1.5 }, 0.05, how);
                const auto notes = detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), 48000.0, 0.0));
                EXPECT_EQ (notes.size(), 1u);
            }
}

// Held notes whose vibrato is slow and wide (swings longer than a fast run's notes and wider
// than half a semitone) or fast and wide, 1 to 4 s, alone or in legato: one note each, at the
// vibrato's centre.
TEST (NoteMeasured, HeldNotesWithSlowWideVibratoAreOneNoteAtTheirCentre)
{
    struct Case { double rate, cents, seconds; std::vector<double> midi; };
    const Case cases[] = {
        { 3.5, 50.0, 2.0, { 64 } }, { 3.5, 50.0, 1.0, { 57 } }, { 3.5, 50.0, 4.0, { 69 } },
        { 3.8, 80.0, 2.0, { 64 } }, { 3.8, 80.0, 3.0, { 50 } },
        { 4.0, 80.0, 2.0, { 64 } }, { 4.0, 80.0, 1.0, { 72 } }, { 4.0, 80.0, 4.0, { 45 } },
        { 5.0, 80.0, 2.0, { 62 } }, { 6.5, 70.0, 1.5, { 67 } }, { 8.0, 60.0, 3.0, { 55 } },
        { 3.5, 50.0, 2.0, { 60, 64, 60 } }, { 4.0, 80.0, 1.5, { 60, 62 } }, { 3.8, 80.0, 1.0, { 60, 62, 64 } },
    };
    for (const auto& c : cases)
        for (double wander : { 0.0, 0.05 })
        {
            SCOPED_TRACE (testing::Message() << c.rate << " Hz +-" << c.cents << " ct, " << c.midi.size() << " notes of " << c.seconds
                                             << " s from " << c.midi[0] << ", wander " << wander);
            fixture::Expression how;
            how.vibratoCents = c.cents;
            how.vibratoRate = c.rate;
            how.vibratoPhase = c.midi[0];
            how.rateWander = wander;
            how.swellDb = 3.0;
            const auto sung = fixture::singPhrase (48000.0, c.midi, { c.seconds }, 0.05, how);
            const auto notes = detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), 48000.0, 0.0));
            const auto m = fixture::matchNotes (sung, notes);
            EXPECT_EQ (notes.size(), c.midi.size());
            EXPECT_EQ (m.once, m.sung);
            EXPECT_LE (m.worstPitch, 0.03);
        }
}

// Melodies mixing held notes with slow wide vibratos and legato runs of 0.15 to 0.25 s notes
// without one, each sung four ways (vibrato phases, jitter, drift) at both rates: the fast
// notes beside a held note measure their own frames, so a steady note sung in tune is found at
// its pitch, not moved by the vibrato of the note it touches.
TEST (NoteMeasured, FastNotesBesideHeldVibratoNotesKeepTheirOwnPitch)
{
    using fixture::NoteToSing;
    const auto held = [] (double midi, double seconds, double cents, double rate) { return NoteToSing { midi, seconds, cents, rate, 0.15, 0.05 }; };
    const auto fast = [] (double midi, double seconds) { return NoteToSing { midi, seconds, 0.0, 5.5, 0.0, 0.05 }; };
    const std::vector<std::vector<NoteToSing>> melodies {
        { held (64, 1.6, 80, 4.0), fast (62, 0.2), fast (60, 0.2), fast (62, 0.2), held (65, 1.6, 100, 3.5), fast (64, 0.15), fast (62, 0.15),
          held (60, 1.2, 60, 5.0) },
        { fast (57, 0.25), fast (59, 0.25), held (60, 2.0, 90, 4.5), fast (59, 0.18), fast (57, 0.18), fast (55, 0.18), held (56, 1.5, 70, 6.0),
          fast (58, 0.2), fast (56, 0.2) },
        { held (52, 1.4, 85, 3.8), fast (53, 0.16), fast (55, 0.16), held (54, 1.8, 95, 5.2), fast (52, 0.22), fast (51, 0.22), fast (49, 0.22) },
    };
    int fastNotes = 0, right = 0;
    double worst = 0.0;
    for (size_t m = 0; m < melodies.size(); ++m)
        for (int way = 0; way < 4; ++way)
        {
            const double rate = way % 2 == 0 ? 44100.0 : 48000.0;
            SCOPED_TRACE (testing::Message() << "melody " << m << ", way " << way);
            fixture::TakeStyle style;
            style.seed = 40 + way;
            const auto sung = fixture::singTake (rate, melodies[m], style);
            const auto judged = fixture::judgeNotes (sung, detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0)));
            for (size_t i = 0; i < judged.size(); ++i)
            {
                if (melodies[m][i].vibratoCents > 0.0)
                    continue;
                ++fastNotes;
                right += judged[i].right ? 1 : 0;
                if (judged[i].found == 1 && ! judged[i].spanning)
                {
                    EXPECT_LE (std::abs (judged[i].error), 0.15) << "note " << i << " at " << sung.notes[i].midi;
                    worst = std::max (worst, std::abs (judged[i].error));
                }
            }
        }
    std::printf ("[ brenvo ] fast notes beside held vibrato notes: %d of %d right, pitch worst %.0f ct\n", right, fastNotes, worst * 100.0);
    EXPECT_GE (right, fastNotes - 4);
}

// A fast note stepping on the same way from a held note with a wide, slow vibrato is a note of
// its own, not a piece of a slide from the held note to the next, even where the vibrato's last
// swing takes part of it: each sung note holds the middle of a found note.
TEST (NoteMeasured, FastNoteAfterAHeldVibratoNoteIsNoSlide)
{
    using fixture::NoteToSing;
    const std::vector<NoteToSing> melody { { 64, 1.6, 80, 4.0, 0.15, 0.05 }, { 62, 0.2 }, { 60, 0.2 }, { 62, 0.2 }, { 65, 1.6, 100, 3.5, 0.15, 0.05 },
                                           { 64, 0.15 }, { 62, 0.15 }, { 60, 1.2, 60, 5.0, 0.15, 0.05 } };
    for (juce::int64 seed : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        fixture::TakeStyle style;
        style.seed = seed;
        const auto sung = fixture::singTake (48000.0, melody, style);
        const auto found = detectNotes (analyseClip (sung.samples.data(), (int) sung.samples.size(), 48000.0, 0.0));
        for (const auto& s : sung.notes)
            EXPECT_EQ (std::count_if (found.begin(), found.end(), [&] (const EditNote& n) { return std::abs (0.5 * (n.start + n.end) - 0.5 * (s.start + s.end)) < 0.5 * (s.end - s.start); }), 1)
                << "sung note at " << s.start << " s, " << s.midi;
    }
}

// Every note one semitone up, measured by aubio beside the peers on the same melody.
TEST (NoteMeasured, SemitoneUpIsAccurateAndKeepsTheLevel)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    BRENVO_REQUIRE_TOOL ("sox");
    const auto sung = fixtureOf (44100.0, 20.0);
    const auto r = render (sung, [] (EditNote& n) { n.targetPitch = n.sungPitch + 1.0f; });
    const auto in = tempWav (bufferOf (sung.samples), sung.sampleRate);
    const auto out = tempWav (r.audio, sung.sampleRate);
    const auto before = aubioPitch (in);
    const auto errors = noteErrors (sung, before, aubioPitch (out), 100.0);
    const double level = soxRmsDb (out) - soxRmsDb (in);
    std::printf ("[ brenvo ] +1 semitone: median %.2f ct, max %.2f ct over %d notes, level %+.2f dB\n",
                 medianOf (errors), maxOf (errors), (int) errors.size(), level);
    EXPECT_LE (medianOf (errors), 1.0);
    EXPECT_LE (maxOf (errors), 5.0);
    EXPECT_NEAR (level, 0.0, 1.0);

    // The peers read 16-bit files most reliably.
    struct Peer { const char* tool; juce::StringArray args; };
    const auto in16 = juce::File::createTempFile (".wav"), peerOut = juce::File::createTempFile (".wav");
    ASSERT_TRUE (brenvo::test::writeWav (in16, bufferOf (sung.samples), sung.sampleRate, 16));
    const Peer peers[] = {
        { "rubberband", { "rubberband", "-q", "-p", "1", in16.getFullPathName(), peerOut.getFullPathName() } },
        { "soundstretch", { "soundstretch", in16.getFullPathName(), peerOut.getFullPathName(), "-pitch=1" } },
    };
    for (const auto& peer : peers)
    {
        if (! brenvo::test::haveTool (peer.tool))
        {
            std::printf ("[ %s ] not installed, skipped\n", peer.tool);
            continue;
        }
        brenvo::test::runTool (peer.args);
        const auto e = noteErrors (sung, before, aubioPitch (peerOut), 100.0);
        std::printf ("[ %s ] +1 semitone: median %.2f ct, max %.2f ct, level %+.2f dB\n", peer.tool, medianOf (e), maxOf (e),
                     soxRmsDb (peerOut) - soxRmsDb (in));
    }
    for (auto f : { in, out, in16, peerOut })
        f.deleteFile();
}

// Drift and vibrato at 0 make a note with a +-30 ct vibrato a straight line.
TEST (NoteMeasured, StraightenedVibratoIsFlat)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    auto melody = fixture::singNote (44100.0, 57.3, 2.0, 30.0);
    const auto r = render (melody, [] (EditNote& n) { n.vibrato = 0.0f; n.drift = 0.0f; });
    const auto in = tempWav (bufferOf (melody.samples), melody.sampleRate);
    const auto out = tempWav (r.audio, melody.sampleRate);
    const auto before = aubioPitch (in), after = aubioPitch (out);
    std::vector<double> flatness, sungDepth;
    for (const auto& n : melody.notes)
    {
        const double quarter = 0.25 * (n.end - n.start);
        const double centre = medianOver (after, n.start + quarter, n.end - quarter);
        const double sungCentre = medianOver (before, n.start + quarter, n.end - quarter);
        std::vector<double> deviation, sungDeviation;
        for (const auto& f : after)
            if (f.time >= n.start + quarter && f.time < n.end - quarter && f.midi > 1.0)
                deviation.push_back (std::abs (f.midi - centre) * 100.0);
        for (const auto& f : before)
            if (f.time >= n.start + quarter && f.time < n.end - quarter && f.midi > 1.0)
                sungDeviation.push_back (std::abs (f.midi - sungCentre) * 100.0);
        flatness.push_back (medianOf (deviation));
        sungDepth.push_back (medianOf (sungDeviation));
    }
    std::printf ("[ brenvo ] straightened: median deviation %.2f ct (sung %.2f ct), worst note %.2f ct\n",
                 medianOf (flatness), medianOf (sungDepth), maxOf (flatness));
    EXPECT_LE (medianOf (flatness), 2.0);
    EXPECT_GT (medianOf (sungDepth), 5.0) << "the fixture must have a vibrato to remove";
    in.deleteFile();
    out.deleteFile();
}

namespace
{
// Centroid in Hz of the harmonic amplitudes of f0 up to 8 kHz, over a Hann window of 8192
// samples from `at`.
double harmonicCentroid (const juce::AudioBuffer<float>& audio, double rate, double f0, double at)
{
    const int n = 8192, from = (int) (at * rate);
    const float* x = audio.getReadPointer (0);
    double weighted = 0.0, total = 0.0;
    for (int h = 1; h * f0 < 8000.0; ++h)
    {
        double re = 0.0, im = 0.0;
        const double w = juce::MathConstants<double>::twoPi * h * f0 / rate;
        for (int i = 0; i < n; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / n);
            re += hann * x[from + i] * std::cos (w * i);
            im += hann * x[from + i] * std::sin (w * i);
        }
        const double amplitude = std::sqrt (re * re + im * im);
        weighted += h * f0 * amplitude;
        total += amplitude;
    }
    return weighted / total;
}
} // namespace

// A formant shift of +-4 semitones keeps the pitch and moves the vowel's envelope by 2^(+-4/12).
TEST (NoteMeasured, FormantShiftMovesTheEnvelopeNotThePitch)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    const auto sung = fixture::singNote (44100.0, 57.3, 2.0, 0.0);
    const auto in = tempWav (bufferOf (sung.samples), sung.sampleRate);
    const double pitchBefore = medianOver (aubioPitch (in), 0.8, 1.8);
    const double f0 = midiToHz (57.3);
    const double centroidBefore = harmonicCentroid (bufferOf (sung.samples), sung.sampleRate, f0, 1.0);
    for (float formant : { -4.0f, 4.0f })
    {
        const auto r = render (sung, [formant] (EditNote& n) { n.formant = formant; });
        const auto out = tempWav (r.audio, sung.sampleRate);
        const double pitchError = (medianOver (aubioPitch (out), 0.8, 1.8) - pitchBefore) * 100.0;
        const double ratio = harmonicCentroid (r.audio, sung.sampleRate, f0, 1.0) / centroidBefore;
        const double expected = std::pow (2.0, formant / 12.0);
        std::printf ("[ brenvo ] formant %+.0f: pitch %+.2f ct, envelope centroid x%.4f (expected x%.4f, %.1f %%)\n",
                     formant, pitchError, ratio, expected, (ratio / expected - 1.0) * 100.0);
        EXPECT_LE (std::abs (pitchError), 2.0);
        EXPECT_NEAR (ratio / expected, 1.0, 0.03);
        out.deleteFile();
    }
    in.deleteFile();
}

// Renders add no energy above 8 kHz to a voice band-limited to 5 kHz (breath 40 dB softer
// than elsewhere, so that it does not hide what a render might add).
TEST (NoteMeasured, NoEnergyAddedAbove8kHz)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const auto sung = fixture::sing (44100.0, 12.0, 11, 0.00003);
    const auto in = tempWav (bufferOf (sung.samples), sung.sampleRate);
    const double before = soxRmsDb (in, { "sinc", "8000" });
    const std::pair<const char*, std::function<void (EditNote&)>> edits[] = {
        { "+1 semitone", [] (EditNote& n) { n.targetPitch = n.sungPitch + 1.0f; } },
        { "+3 semitones, formant +4", [] (EditNote& n) { n.targetPitch = n.sungPitch + 3.0f; n.formant = 4.0f; } },
        { "-3 semitones, formant -4", [] (EditNote& n) { n.targetPitch = n.sungPitch - 3.0f; n.formant = -4.0f; } },
    };
    for (const auto& [what, edit] : edits)
    {
        const auto out = tempWav (render (sung, edit).audio, sung.sampleRate);
        const double after = soxRmsDb (out, { "sinc", "8000" }), voice = soxRmsDb (out);
        std::printf ("[ brenvo ] %s: above 8 kHz %.1f dB before, %.1f dB after (%.1f dB below the voice)\n",
                     what, before, after, voice - after);
        // A pitch shift adds nothing up there. A formant shift resamples every grain, and the
        // linear interpolation leaves a trace, which must stay 50 dB below the voice.
        if (juce::String (what).contains ("formant"))
            EXPECT_GE (voice - after, 50.0) << what;
        else
            EXPECT_LE (after, before + 1.0) << what;
        out.deleteFile();
    }
    in.deleteFile();
}

// A note moved by +0.1 s: its onset (aubioonset) moves by 0.1 s, its length stays.
TEST (NoteMeasured, MovedNoteStartsLaterWithItsLength)
{
    BRENVO_REQUIRE_TOOL ("aubioonset");
    const auto sung = fixture::singNote (44100.0, 60.0, 0.8, 20.0);
    const auto r = render (sung, [] (EditNote& n) { n.timeOffset = 0.1; });
    ASSERT_EQ (r.notes.size(), 1u);
    ASSERT_EQ (r.audio.getNumSamples(), (int) sung.samples.size());
    const auto in = tempWav (bufferOf (sung.samples), sung.sampleRate);
    const auto out = tempWav (r.audio, sung.sampleRate);
    const double onsetBefore = nearestTo (aubioOnsets (in), 0.3), onsetAfter = nearestTo (aubioOnsets (out), 0.4);
    const auto moved = detectNotes (analyseClip (r.audio.getReadPointer (0), r.audio.getNumSamples(), sung.sampleRate, 0.0));
    ASSERT_EQ (moved.size(), 1u);
    const double lengthChange = (moved[0].end - moved[0].start) - (r.notes[0].end - r.notes[0].start);
    std::printf ("[ brenvo ] moved +0.1 s: onset %.4f -> %.4f s (aubioonset), length change %+.1f ms\n",
                 onsetBefore, onsetAfter, lengthChange * 1000.0);
    EXPECT_NEAR (onsetAfter - onsetBefore, 0.1, 0.010);
    EXPECT_NEAR (moved[0].start - r.notes[0].start, 0.1, 0.010);
    EXPECT_NEAR (lengthChange, 0.0, 0.012);
    in.deleteFile();
    out.deleteFile();
}
