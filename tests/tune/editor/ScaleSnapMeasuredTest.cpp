// "Usadit všechny tóny na stupnici" on legato scales sung in tune: measured with aubio, the
// render keeps every note where it was sung.

#include "tune/NoteEditModel.h"
#include "tune/notes/NoteDetection.h"
#include "tune/notes/NoteRender.h"

#include "tune/notes/AubioPitch.h"

#include <gtest/gtest.h>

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
