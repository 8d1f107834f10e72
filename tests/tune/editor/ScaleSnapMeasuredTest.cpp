// "Usadit všechny tóny na stupnici" on legato scales sung in tune: measured with aubio, the
// render keeps every note where it was sung; on notes sung anew, each keeps a note of its own.

#include "tune/NoteEditModel.h"
#include "tune/notes/NoteDetection.h"
#include "tune/notes/NoteRender.h"

#include "tune/notes/AubioPitch.h"
#include "tune/notes/SungTakes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace brenvo::notes;
using namespace brenvo::notes::measure;

TEST (ScaleSnapMeasured, InTuneLegatoScaleStaysInTune)
{
    BRENVO_REQUIRE_TOOL ("aubiopitch");
    // A fast run as well, D#5 C5 B4 A4 and back at 0.2 s a note, snapped to the chromatic
    // scale: its semitone steps once made one note of two, pushed between them.
    struct Case { double rate, noteSeconds, glide; std::vector<double> melody; int scale; };
    const std::vector<double> run { 75, 72, 71, 69, 71, 72, 75, 72 };
    for (const auto& c : { Case { 44100.0, 0.3, 0.12, fixture::cMajorScale (true), 2 }, Case { 48000.0, 0.5, 0.08, fixture::cMajorScale (false), 2 },
                           Case { 44100.0, 0.8, 0.04, fixture::cMajorScale (true), 2 }, Case { 48000.0, 0.2, 0.05, run, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.noteSeconds << " s a note, " << c.glide << " s glides, from " << c.melody.front());
        const auto sung = fixture::singLegato (c.rate, c.melody, { c.noteSeconds }, c.glide, 25.0);
        const auto audio = bufferOf (sung.samples);
        auto track = std::make_shared<PitchTrack> (analyseClip (sung.samples.data(), (int) sung.samples.size(), c.rate, 0.0));

        brenvo::NoteEditModel model;
        model.setExcerpt (0.0, (double) sung.samples.size() / c.rate);
        ASSERT_TRUE (model.takeAnalysis (track, {}));
        model.root = 0;
        model.scale = c.scale; // 2 major, 0 chromatic
        model.snapNotes (true);

        const auto in = tempWav (audio, c.rate);
        const auto out = tempWav (renderEdits (audio, c.rate, 0.0, *track, model.notes), c.rate);
        const auto errors = noteErrors (sung, aubioPitch (in), aubioPitch (out), 0.0);
        std::printf ("[ brenvo ] %.0f Hz, from %.0f, %.1f s a note: %d notes, render moved them by %.2f ct at most\n", c.rate,
                     c.melody.front(), c.noteSeconds, (int) model.notes.size(), maxOf (errors));
        EXPECT_EQ (errors.size(), sung.notes.size());
        EXPECT_LE (maxOf (errors), 5.0);
        in.deleteFile();
        out.deleteFile();
    }
}

// An alto sings G4 G4 F4 E4 four times, each note anew after a short break (the level falling
// 12 to 40 dB for 36 to 64 ms), its E4 27 to 47 ct sharp, close to the F4 before it: every sung
// note is a note of its own, and "Usadit všechny tóny na stupnici" (C major) moves none farther
// from its scale note than it was sung.
TEST (ScaleSnapMeasured, NotesSungAnewStayApartAndSnappingMakesNoneWorse)
{
    juce::Random random (71);
    std::vector<fixture::NoteToSing> melody;
    for (int bar = 0; bar < 4; ++bar)
        for (double midi : { 67.0, 67.0, 65.0, 64.0 })
        {
            fixture::NoteToSing n { midi == 64.0 ? 64.27 + 0.2 * random.nextDouble() : midi, 0.25 + 0.15 * random.nextDouble(), 10.0, 5.5, 0.0, 0.03 };
            n.breakAfter = 0.036 + 0.028 * random.nextDouble();
            n.breakDb = 12.0 + 28.0 * random.nextDouble();
            n.attack = 0.015;
            n.vowel = bar % 2 == 0 ? 0 : 3;
            melody.push_back (n);
        }
    melody.back().breakAfter = 0.0;
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        fixture::TakeStyle alto;
        alto.formantScale = 1.15;
        alto.sourceTilt = 0.8;
        const auto sung = fixture::singTake (rate, melody, alto);
        auto track = std::make_shared<PitchTrack> (analyseClip (sung.samples.data(), (int) sung.samples.size(), rate, 0.0));

        brenvo::NoteEditModel model;
        model.setExcerpt (0.0, (double) sung.samples.size() / rate);
        ASSERT_TRUE (model.takeAnalysis (track, {}));
        const auto judged = fixture::judgeNotes (sung, model.notes);
        model.root = 0;
        model.scale = 2; // major
        model.snapNotes (true);
        for (size_t i = 0; i < sung.notes.size(); ++i)
        {
            const auto& s = sung.notes[i];
            EXPECT_TRUE (judged[i].right) << "note " << i << " at " << s.start << " s: found " << judged[i].found << (judged[i].spanning ? ", spanning" : "");
            // The sung note moves with the found note over its middle.
            const double middle = 0.5 * (s.start + s.end);
            const auto over = std::find_if (model.notes.begin(), model.notes.end(), [&] (const EditNote& n) { return n.start <= middle && n.end > middle; });
            ASSERT_NE (over, model.notes.end()) << "note " << i;
            const double scaleNote = std::round (s.midi); // every sung pitch lies nearest a note of C major
            const double snapped = s.midi + over->targetPitch - over->sungPitch;
            EXPECT_LE (std::abs (snapped - scaleNote), std::abs (s.midi - scaleNote) + 0.1) << "note " << i << " at " << s.start << " s, sung " << s.midi;
        }
    }
}
