/*
 * Drives the export dialog with synthetic mouse and key events and checks its layout, texts,
 * states and the files it writes. DemoSong builds a song in memory, and Shown puts an
 * ExportOverlay over its engine and counts how often the dialog asks to be closed. A typical test
 * picks a format row and a target chip, calls startExport and pumps messages until the state
 * leaves running, since the dialog notices the end of its job from a timer. The written files are
 * then measured by ffmpeg and compared with the numbers parsed out of the Czech report. A song
 * must outlive the Shown that uses its engine.
 */
#include "GuiTestKit.h"

#include "app/ExportOverlay.h"
#include "app/LeftJobs.h"
#include "app/LookAndFeel.h"
#include "engine/AudioEngine.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

using brenvo::test::mouseAt;
using brenvo::test::pumpMessages;
using brenvo::test::snapshot;

namespace
{
// The Czech literals hold bytes above 127, which must be decoded as UTF-8 explicitly; the plain
// juce::String constructor expects ASCII.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }
constexpr double rate = 48000.0;

// Writes a PNG only when BRENVO_SHOT_DIR is set, so ordinary runs leave no pictures. The old file
// is deleted first because FileOutputStream continues at the end of an existing file, which would
// leave the earlier picture in front.
void keepShot (juce::Component& c, const char* name)
{
    if (const char* dir = std::getenv ("BRENVO_SHOT_DIR"))
    {
        juce::File file = juce::File (dir).getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (snapshot (c), out);
    }
}

// A small song built in code: a quiet programme on an audio track and a few synth notes.
struct DemoSong
{
    brenvo::Project project;
    // Built from project and therefore declared after it: members are destroyed in reverse order,
    // so the engine goes while its project still exists.
    AudioEngine engine { project };

    explicit DemoSong (double seconds = 6.0)
    {
        // The engine's rate is set to that of the source below, so song and exported file share
        // 48000 Hz, which the export test checks.
        engine.sampleRate = rate;
        project.tracks.clear();

        auto audio = project.createTrack (1);
        audio.volume = 1.0f;
        auto source = std::make_shared<brenvo::Source>();
        source->buffer = brenvo::test::programme (seconds, rate);
        // A factor of 0.2 lowers the programme by about 14 dB.
        source->buffer.applyGain (0.2f);
        source->sampleRate = rate;
        source->peaks = brenvo::computePeaks (source->buffer);
        brenvo::Clip clip;
        clip.id = ++project.nextId;
        clip.source = source;
        clip.length = seconds;
        clip.name = "program";
        audio.clips.push_back (clip);
        project.tracks.push_back (std::move (audio));

        auto midi = project.createMidiTrack (2, 2);
        midi.volume = 0.3f;
        brenvo::Clip notes;
        notes.id = ++project.nextId;
        notes.midi = true;
        notes.length = seconds;
        // Eight notes start half a second apart and last 0.4 s each, so the last one ends at 3.9
        // s. The pitches stay within one octave: 60, 65, 70, 63, 68, 61, 66, 71.
        for (int i = 0; i < 8; ++i)
            notes.notes.push_back ({ ++project.nextId, i * 0.5, 0.4, 60 + (i * 5) % 12, 90 });
        midi.clips.push_back (notes);
        project.tracks.push_back (std::move (midi));
    }
};

// Owns the dialog for one test along with the look and feel it draws with. The close callback only
// counts, so the overlay stays alive after asking to be closed and can still be queried.
struct Shown
{
    brenvo::BrenvoLookAndFeel lookAndFeel;
    int closes = 0;
    std::unique_ptr<ExportOverlay> overlay;

    Shown (AudioEngine& engine, int w, int h, juce::File folder = {})
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        overlay = std::make_unique<ExportOverlay> (engine, cz ("Demo píseň"), folder, [this] { ++closes; });
        overlay->setSize (w, h);
    }
    // The order matters. The overlay goes first, which may leave its render behind; that render is
    // waited for while the song still exists; last, the default look and feel is cleared before
    // the member it points to is destroyed.
    ~Shown()
    {
        overlay.reset();
        // A render the card left may still use the song, which goes after this.
        EXPECT_TRUE (LeftJobs::waitForAll (20000));
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    ExportOverlay& o() { return *overlay; }
    // Sends only the release, without a press before it, because the dialog acts on mouseUp.
    void click (juce::Point<int> p) { o().mouseUp (mouseAt (o(), p)); }

    // Waits for the job as the dialog's own timer does; false on a timeout.
    bool waitUntilDone (int ms = 60000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (o().getState() == ExportOverlay::running && juce::Time::getMillisecondCounter() < end)
            pumpMessages (20);
        // Asks the state again instead of the clock, so a job that ends during the last pump still
        // counts as done.
        return o().getState() != ExportOverlay::running;
    }
};

// Integrated loudness and sample rate as ffmpeg measures and decodes the file.
struct Measured
{
    double lufs = 0.0;
    int sampleRate = 0;
};

// Decodes the whole file through ffmpeg's ebur128 meter and throws the audio away; the numbers are
// read from the log text. If ffmpeg fails, the exit code fails the test and the fields hold
// whatever the text yields, usually 0.
Measured measure (const juce::File& file)
{
    Measured m;
    const auto r = brenvo::test::runTool ({ "ffmpeg", "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                            "-af", "ebur128", "-f", "null", "-" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    // The search runs from the end because the meter's closing summary is the last place with this
    // heading, and its "I:" line holds the value for the whole file.
    const auto summary = r.output.fromLastOccurrenceOf ("Integrated loudness:", false, false);
    m.lufs = summary.fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();
    // The first "Audio:" line describes the input stream, with the codec before the first comma
    // and the rate after it. getIntValue stops at the first non-digit, so "48000 Hz" gives 48000.
    m.sampleRate = r.output.fromFirstOccurrenceOf ("Audio:", false, false)
                       .fromFirstOccurrenceOf (",", false, false).trim().getIntValue();
    return m;
}
} // namespace

TEST (ExportDialogTexts, LengthResultAndExtension)
{
    // Lengths are rounded to whole seconds before they are split into minutes: 59.5 becomes 60 and
    // reads "1:00", never "0:60". Minutes are not carried into hours, so 3600 s reads "60:00".
    EXPECT_EQ (ExportOverlay::lengthText (125.4), "2:05");
    EXPECT_EQ (ExportOverlay::lengthText (59.5), "1:00");
    EXPECT_EQ (ExportOverlay::lengthText (3600.0), "60:00");

    // A value that rounds to zero must lose its sign: -0.04 reads "0.0", not "-0.0".
    const struct { float v; const char* text; } decimals[] {
        { -14.04f, "-14.0" }, { 5.0f, "5.0" }, { -0.04f, "0.0" }, { -100.0f, "-100.0" }, { 0.96f, "1.0" },
    };
    for (const auto& row : decimals)
        EXPECT_EQ (ExportOverlay::oneDecimal (row.v), row.text) << row.v;

    const juce::File file ("/hudba/Demo.wav");
    // Fills an ExportFigures from the values that differ between rows. Two fields are derived: a
    // measured loudness of -100 stands for an export without a target, and mp3 is set only when
    // the encoding cost some gain.
    auto figures = [] (float measured, float gainDb, float songPeak, bool peakLimited, bool limiterOn, float fileLufs,
                       float filePeak, float mp3LoweredDb = 0.0f, bool overCeiling = false)
    {
        ExportFigures f;
        f.measuredLufs = measured;
        // Rows with a measured song aim at -14 LUFS, and the shortfall in the expected text
        // follows from that: -20.0 + 5.0 = -15.0, which is 1.0 dB quieter than the target.
        f.targetLufs = measured > -99.0f ? -14.0f : 0.0f;
        f.appliedGainDb = gainDb;
        f.songPeak = songPeak;
        f.peakLimited = peakLimited;
        f.limiterOn = limiterOn;
        f.fileLufs = fileLufs;
        f.filePeak = filePeak;
        f.mp3 = mp3LoweredDb > 0.0f;
        f.mp3LoweredDb = mp3LoweredDb;
        f.overCeiling = overCeiling;
        return f;
    };
    // Peaks are given as linear factors and reported in dB: 0.5 reads -6.0, 0.8913 reads -1.0 and
    // 1.02 reads 0.2. The clipping warning starts slightly below full scale: 0.98 (-0.2 dB) passes
    // without it, while 0.995, which rounds to 0.0 dB, gets it. The advice in that warning depends
    // on limiterOn, because suggesting a limiter makes no sense when one is already on.
    const struct
    {
        ExportFigures f;
        const char* text; // after the path and the blank line
    } reports[] {
        { figures (-100.0f, 0.0f, 0.0f, false, false, -100.0f, 0.0f), "Nejvyšší úroveň zvuku: -100.0 dB." },
        { figures (-100.0f, 0.0f, 0.0f, false, false, -12.34f, 0.98f), "Hlasitost souboru: -12.3 LUFS. Nejvyšší úroveň zvuku: -0.2 dB." },
        { figures (-100.0f, 0.0f, 0.0f, false, false, -9.0f, 0.995f),
          "Hlasitost souboru: -9.0 LUFS. Nejvyšší úroveň zvuku: 0.0 dB. Pozor, na hranici nebo přes 0 dB zvuk zkresluje. "
          "Sniž hlasitost stop nebo přidej Limiter na hlavní stopu." },
        { figures (-100.0f, 0.0f, 0.0f, false, true, -9.0f, 1.02f),
          "Hlasitost souboru: -9.0 LUFS. Nejvyšší úroveň zvuku: 0.2 dB. Pozor, na hranici nebo přes 0 dB zvuk zkresluje. "
          "Sniž hlasitost stop nebo zvol cílovou hlasitost, ta špičky hlídá." },
        { figures (-20.0f, 6.0f, 0.1f, false, true, -14.0f, 0.2f),
          "Hlasitost byla -20.0 LUFS, upravil jsem ji o 6.0 dB.\nHlasitost souboru: -14.0 LUFS. Nejvyšší úroveň zvuku: -14.0 dB." },
        { figures (-20.0f, 5.0f, 0.5f, true, false, -15.0f, 0.8913f),
          "Hlasitost byla -20.0 LUFS, upravil jsem ji o 5.0 dB. Víc to nešlo kvůli špičkám (před úpravou sahaly k -6.0 dB, soubor smí mít nejvýš "
          "-1 dB), skladba zůstala o 1.0 dB tišší než cíl. Zkus ji přidat limiterem na hlavní stopě.\n"
          "Hlasitost souboru: -15.0 LUFS. Nejvyšší úroveň zvuku: -1.0 dB." },
        { figures (-19.0f, 2.7f, 0.966f, true, true, -16.3f, 0.8913f),
          "Hlasitost byla -19.0 LUFS, upravil jsem ji o 2.7 dB. Víc to nešlo kvůli špičkám: i za zapnutým limiterem na hlavní "
          "stopě sahaly před úpravou k -0.3 dB a soubor smí mít nejvýš -1 dB, skladba zůstala o 2.3 dB tišší než cíl.\n"
          "Hlasitost souboru: -16.3 LUFS. Nejvyšší úroveň zvuku: -1.0 dB." },
        // The MP3's share is within the gain, never on top of it: -19.0 + 2.1 = -16.9.
        { figures (-19.0f, 2.1f, 0.966f, true, true, -16.9f, 0.885f, 0.6f),
          "Hlasitost byla -19.0 LUFS, upravil jsem ji o 2.1 dB, z toho -0.6 dB kvůli špičkám, které kódování MP3 zvedlo nad -1 dB. "
          "Víc to nešlo kvůli špičkám: i za zapnutým limiterem na hlavní stopě sahaly před úpravou k -0.3 dB a soubor smí mít "
          "nejvýš -1 dB, skladba zůstala o 2.9 dB tišší než cíl.\nHlasitost souboru: -16.9 LUFS. Nejvyšší úroveň zvuku: -1.1 dB." },
        { figures (-20.0f, 4.0f, 0.3f, false, false, -16.0f, 0.93f, 2.0f, true),
          "Hlasitost byla -20.0 LUFS, upravil jsem ji o 4.0 dB, z toho -2.0 dB kvůli špičkám, které kódování MP3 zvedlo nad -1 dB. "
          "Skladba proto zůstala o 2.0 dB tišší než cíl.\nHlasitost souboru: -16.0 LUFS. Nejvyšší úroveň zvuku: -0.6 dB. "
          "Pozor, ani po 4 kódováních nezůstaly špičky MP3 pod -1 dB." },
        // The figures of the report that said "o dalších 3.1 dB": -12.4 - 4.8 = -17.2, of which the
        // encoding itself moved the file 0.3 dB.
        { figures (-12.4f, -4.8f, 0.5f, false, false, -16.9f, 0.89f, 3.1f),
          "Hlasitost byla -12.4 LUFS, upravil jsem ji o -4.8 dB, z toho -3.1 dB kvůli špičkám, které kódování MP3 zvedlo nad -1 dB. "
          "Skladba proto zůstala o 2.9 dB tišší než cíl. Samo kódování MP3 hlasitost zvedlo o 0.3 dB.\n"
          "Hlasitost souboru: -16.9 LUFS. Nejvyšší úroveň zvuku: -1.0 dB." },
    };
    for (const auto& row : reports)
        EXPECT_EQ (ExportOverlay::successText (file, row.f), cz ("/hudba/Demo.wav\n\n") + cz (row.text));

    // A wrong audio extension is replaced, not appended to, and a missing one is added. One that
    // already fits in another case is kept as typed, so "song.WAV" does not turn into a different
    // file name.
    const struct { const char* chosen; int format; const char* result; } names[] {
        { "/a/song", 0, "/a/song.wav" },
        { "/a/song.mp3", 0, "/a/song.wav" },
        { "/a/song.WAV", 0, "/a/song.WAV" },
        { "/a/song", 2, "/a/song.mp3" },
        { "/a/song.wav", 3, "/a/song.mp3" },
    };
    for (const auto& row : names)
        EXPECT_EQ (ExportOverlay::withFormatExtension (juce::File (row.chosen), row.format).getFullPathName(), row.result);

    EXPECT_EQ (ExportOverlay::targetLufsFor (1), -14.0f);
    EXPECT_EQ (ExportOverlay::targetLufsFor (2), -9.0f);
    EXPECT_EQ (ExportOverlay::targetLufsFor (3), -16.0f);
    // The label uses the typographic minus sign, not a hyphen, so it has to go through cz().
    EXPECT_EQ (ExportOverlay::targetText (1), cz ("Spotify −14"));
}

TEST (ExportDialog, LayoutAndChoicesAtBothWindowSizes)
{
    DemoSong song (125.4);
    for (const auto size : { juce::Point<int> (1600, 860), juce::Point<int> (1000, 600) })
    {
        Shown shown (song.engine, size.x, size.y);
        auto& o = shown.o();
        const auto card = o.getCard();
        // The card measures 620 by 470 and is centred, hence the halves 310 and 235. At 1000x600
        // it starts at (190, 65) and ends at y = 535, so it fits the smaller window without
        // scaling.
        EXPECT_EQ (card, juce::Rectangle<int> (size.x / 2 - 310, size.y / 2 - 235, 620, 470));
        // The row leaves a margin of 26 on both sides: 26 + 568 + 26 = 620.
        EXPECT_EQ (o.getFormatRow (3), juce::Rectangle<int> (card.getX() + 26, card.getY() + 268, 568, 44));
        EXPECT_EQ (o.getTargetChip (3), juce::Rectangle<int> (card.getX() + 455, card.getY() + 342, 137, 34));
        // The right edge lies at 424 + 170 = 594, the same 26 from the card's edge, and the
        // secondary button ends 8 pixels before this one.
        EXPECT_EQ (o.getPrimaryButton(), juce::Rectangle<int> (card.getX() + 424, card.getBottom() - 64, 170, 40));
        EXPECT_EQ (o.getSecondaryButton(), juce::Rectangle<int> (card.getX() + 286, card.getBottom() - 64, 130, 40));
        EXPECT_TRUE (juce::Rectangle<int> (0, 0, size.x, size.y).contains (card));
        EXPECT_NEAR (o.getLengthSeconds(), 125.4 + 1.5, 1e-9) << "a MIDI track adds 1.5 s of tail";

        o.mouseMove (mouseAt (o, o.getFormatRow (2).getCentre()));
        // Rows and chips share one hover numbering: row 2 is 5 and chip 1 is 8, so the two kinds
        // can't be confused. Adding or moving a clickable part shifts these numbers.
        EXPECT_EQ (o.getHover(), 5);
        o.mouseMove (mouseAt (o, o.getTargetChip (1).getCentre()));
        EXPECT_EQ (o.getHover(), 8);
        shown.click (o.getFormatRow (2).getCentre());
        shown.click (o.getTargetChip (1).getCentre());
        EXPECT_EQ (o.getFormatIndex(), 2);
        EXPECT_EQ (o.getTargetIndex(), 1);
        if (size.x == 1600)
            keepShot (o, "export-idle-1600x860.png");

        // "Zrušit" closes once, however often it is clicked.
        shown.click (o.getSecondaryButton().getCentre());
        // The second click comes before any message is pumped, so it reaches the dialog while the
        // first close may still be waiting in the queue.
        shown.click (o.getSecondaryButton().getCentre());
        pumpMessages();
        EXPECT_EQ (shown.closes, 1);
    }
}

TEST (ExportDialog, AnEmptyProjectOffersNothingToExport)
{
    brenvo::Project project;
    AudioEngine engine (project);
    Shown shown (engine, 1000, 600);
    EXPECT_EQ (shown.o().getLengthSeconds(), 0.0);
    // With a length of zero the primary button must do nothing, so the state stays idle and no job
    // starts.
    shown.click (shown.o().getPrimaryButton().getCentre());
    EXPECT_EQ (shown.o().getState(), ExportOverlay::idle);
    keepShot (shown.o(), "export-empty-1000x600.png");
}

TEST (ExportDialog, ExportsTheDemoSongToWavAndMp3AtMinus14Lufs)
{
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    DemoSong song;
    const auto folder = brenvo::test::freshFolder ("export-dialog");

    for (const int format : { 0, 1 })
    {
        Shown shown (song.engine, 1000, 600, folder);
        auto& o = shown.o();
        shown.click (o.getFormatRow (format).getCentre());
        shown.click (o.getTargetChip (1).getCentre());

        // Set directly, without starting playback, just so that startExport has a flag to clear.
        song.engine.playing = true;
        const auto target = ExportOverlay::withFormatExtension (folder.getChildFile ("demo"), format);
        o.startExport (target);
        EXPECT_FALSE (song.engine.playing.load()) << "export stops playback";
        EXPECT_EQ (o.getState(), ExportOverlay::running);
        // The card shrinks from 470 to 270 once the export runs and keeps that height for the
        // result, so button positions must be asked for again after each change of state.
        EXPECT_EQ (o.getCard().getHeight(), 270);
        EXPECT_EQ (o.getProgressBar(), juce::Rectangle<int> (o.getCard().getX() + 26, o.getCard().getY() + 120, 568, 14));
        if (format == 0)
            keepShot (o, "export-running-1000x600.png");

        // Only "Zrušit export" reacts while running; the done state shows the outcome.
        shown.click (o.getSecondaryButton().getCentre());
        // Also proves that the click above did not cancel: a cancelled job leaves the state at
        // running, and this wait would time out.
        ASSERT_TRUE (shown.waitUntilDone());
        ASSERT_EQ (o.getState(), ExportOverlay::done) << o.getResultText();
        ASSERT_TRUE (o.hasSucceeded()) << o.getResultText();
        EXPECT_EQ (o.getResultTitle(), cz ("Hotovo, hudba je vyexportovaná"));
        EXPECT_TRUE (o.getResultText().startsWith (target.getFullPathName() + "\n\nHlasitost byla -"));
        EXPECT_EQ (o.getCard().getHeight(), 270);
        EXPECT_EQ (o.getFolder(), folder);
        keepShot (o, format == 0 ? "export-done-wav-1000x600.png" : "export-done-mp3-1000x600.png");

        const auto m = measure (target);
        // Measured independently of the application's own meter. The 0.3 dB margin covers ffmpeg's
        // one-decimal rounding and small changes made by encoding.
        EXPECT_NEAR (m.lufs, -14.0, 0.3) << target.getFileName();
        // The report's file loudness is the file's, to ffmpeg's one decimal.
        const auto reported = o.getResultText().fromFirstOccurrenceOf (cz ("Hlasitost souboru: "), false, false).getDoubleValue();
        // Both numbers are rounded to one decimal, so values on either side of a rounding step may
        // differ by 0.1; the tiny extra absorbs floating-point error.
        EXPECT_NEAR (reported, m.lufs, 0.1 + 1.0e-9) << o.getResultText();
        EXPECT_EQ (m.sampleRate, 48000);
        std::cout << "[ measured ] " << target.getFileName() << ": " << juce::String (m.lufs, 1) << " LUFS (ffmpeg ebur128); "
                  << o.getResultText().replace ("\n", " | ") << std::endl;

        if (format == 0)
        {
            juce::AudioBuffer<float> written;
            double writtenRate = 0.0;
            ASSERT_TRUE (brenvo::test::readWav (target, written, writtenRate));
            const float peak = juce::jmax (brenvo::test::peakOf (written.getReadPointer (0), written.getNumSamples()),
                                           brenvo::test::peakOf (written.getReadPointer (1), written.getNumSamples()));
            // The ceiling is -1 dB, which is 10^(-1/20) = 10^-0.05, or about 0.891. The small
            // allowance covers the rounding of samples in the file.
            EXPECT_LE (peak, std::pow (10.0f, -0.05f) + 1.0e-4f);
            // The file must hold the whole render, including any tail after the last clip, to
            // within 50 ms.
            EXPECT_NEAR (written.getNumSamples() / writtenRate, song.engine.renderLength(), 0.05);
        }

        shown.click (o.getPrimaryButton().getCentre());
        pumpMessages();
        EXPECT_EQ (shown.closes, 1);
    }
}

// A loud MP3 whose encoding lifts its peaks over the ceiling: the report's figures are the
// files' as ffmpeg's meter reads them. The song's loudness is a WAV's without a target, the
// gain toward the target before the MP3's share a WAV's with it, and the report's gain, which
// holds the MP3's share, brings the song to the MP3 as written, up to what the report says the
// encoding itself moved.
TEST (ExportDialog, TheMp3ReportsFiguresAreTheFilesAndAddUp)
{
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    DemoSong song (12.0);
    const auto folder = brenvo::test::freshFolder ("export-mp3-figures");

    // Exports with the format row and target chip; the report's text and the file's loudness.
    const auto exported = [&] (int format, int target, const char* name) {
        // Each export gets its own dialog on the same song, so no choice or result carries over
        // from the one before.
        Shown shown (song.engine, 1600, 860, folder);
        auto& o = shown.o();
        shown.click (o.getFormatRow (format).getCentre());
        shown.click (o.getTargetChip (target).getCentre());
        const auto file = folder.getChildFile (name);
        o.startExport (file);
        EXPECT_TRUE (shown.waitUntilDone());
        EXPECT_TRUE (o.hasSucceeded()) << o.getResultText();
        if (format != 0)
            keepShot (o, "export-done-mp3-figures-1600x860.png");
        const auto text = o.getResultText();
        // The close request is delivered here, while the counter it increments still exists.
        o.dismiss();
        pumpMessages();
        return std::pair { text, measure (file).lufs };
    };
    // Reads the number right after a phrase. A missing phrase gives an empty string and so 0,
    // which means a typo in the phrase looks like a figure of zero.
    const auto figure = [] (const juce::String& text, const char* before) {
        return text.fromFirstOccurrenceOf (cz (before), false, false).getDoubleValue();
    };

    // The first export has no target and gives the song's own loudness. The next two share target
    // 2, -9 LUFS, so WAV and MP3 differ only by what the encoding did.
    const auto [plainText, songLufs] = exported (0, 0, "bez-cile.wav");
    const auto [wavText, wavLufs] = exported (0, 2, "hlasite.wav");
    const auto [mp3Text, mp3Lufs] = exported (3, 2, "hlasite.mp3");
    std::cout << "[ measured ] ffmpeg ebur128: song " << juce::String (songLufs, 1) << ", WAV at -9 " << juce::String (wavLufs, 1)
              << ", MP3 at -9 " << juce::String (mp3Lufs, 1) << " LUFS; " << mp3Text.replace ("\n", " | ") << std::endl;

    EXPECT_FALSE (mp3Text.contains (cz ("dalších"))) << "the MP3's share is within the gain: " << mp3Text;
    ASSERT_TRUE (mp3Text.contains (cz (" dB kvůli špičkám, které kódování MP3 zvedlo nad -1 dB."))) << mp3Text;
    // The MP3's share is printed as a negative number, so gain - mp3Share takes it back out of the
    // total. With a gain of -4.8 and a share of -3.1, the gain before it is -1.7 dB.
    const double measured = figure (mp3Text, "Hlasitost byla "), gain = figure (mp3Text, "upravil jsem ji o "),
                 mp3Share = figure (mp3Text, ", z toho "), fileLufs = figure (mp3Text, "Hlasitost souboru: ");
    // Stays 0 when the report has no sentence about a change made by the encoding. The report
    // words a rise and a drop differently and prints both without a sign, so a drop is negated
    // below.
    double moved = figure (mp3Text, "Samo kódování MP3 hlasitost zvedlo o ");
    if (mp3Text.contains (cz ("hlasitost snížilo o ")))
        moved = -figure (mp3Text, "Samo kódování MP3 hlasitost snížilo o ");

    constexpr double tenth = 0.1 + 1.0e-9;
    EXPECT_NEAR (measured, songLufs, tenth) << "the song's loudness before the gain";
    EXPECT_NEAR (gain - mp3Share, figure (wavText, "upravil jsem ji o "), tenth) << "the gain before the MP3's share is the WAV's";
    // Wider than a tenth, because the rounding of two measured files and of the report's figures
    // can add up.
    EXPECT_NEAR (gain - mp3Share, wavLufs - songLufs, 0.2) << "which is what the WAV got";
    EXPECT_NEAR (fileLufs, mp3Lufs, tenth) << "the file's loudness";
    // The tolerance is nearly zero on purpose: the printed one-decimal figures themselves must add
    // up for a reader, as in -12.4 - 4.8 + 0.3 = -16.9, not just the unrounded values behind them.
    EXPECT_NEAR (measured + gain + moved, fileLufs, 1.0e-6) << "the figures as shown add up";
    EXPECT_NEAR (songLufs + gain + moved, mp3Lufs, 0.2) << "and are the file's";
}

TEST (ExportDialog, EscapeWhileRunningCancelsAndThenCloses)
{
    // Ten minutes of song keep the render busy long enough for Escape to arrive before it ends.
    DemoSong song (600.0);
    const auto folder = brenvo::test::freshFolder ("export-cancel");
    const auto target = folder.getChildFile ("long.wav");
    Shown shown (song.engine, 1000, 600, folder);
    auto& o = shown.o();
    shown.click (o.getTargetChip (2).getCentre());

    o.startExport (target);
    o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_EQ (o.getState(), ExportOverlay::running) << "running never closes directly";
    EXPECT_EQ (shown.closes, 0);

    // A cancelled job closes the dialog from the timer; the state is never "done".
    ASSERT_TRUE (brenvo::test::waitFor ([&] { return shown.closes != 0; })) << "the cancelled job to close the dialog";
    EXPECT_EQ (shown.closes, 1);
    // The job can still be asked after the close, since the callback in Shown does not destroy the
    // overlay.
    EXPECT_TRUE (o.getJob()->cancelled.load());
    EXPECT_EQ (o.getState(), ExportOverlay::running);
    EXPECT_FALSE (target.exists());
}

TEST (ExportDialog, AFailedExportShowsTheJobsText)
{
    DemoSong song (2.0);
    const auto folder = brenvo::test::freshFolder ("export-fail");
    Shown shown (song.engine, 1600, 860, folder);
    auto& o = shown.o();

    const auto target = folder.getChildFile ("chybi").getChildFile ("slozka").getChildFile ("x.wav");
    // A plain file takes the place of the first missing folder, so the folders below it can't be
    // created. A folder that was merely absent would not do, because the export creates it.
    folder.getChildFile ("chybi").replaceWithText ("a file where a folder should be");
    o.startExport (target);
    ASSERT_TRUE (shown.waitUntilDone());
    EXPECT_FALSE (o.hasSucceeded());
    EXPECT_EQ (o.getResultTitle(), "Export se nepovedl");
    EXPECT_TRUE (o.getResultText().isNotEmpty());
    keepShot (o, "export-failed-1600x860.png");

    // No "Zobrazit složku" after a failure: the secondary button does nothing.
    shown.click (o.getSecondaryButton().getCentre());
    pumpMessages();
    // The result stays on screen until it is dismissed, so the user can read why the export
    // failed.
    EXPECT_EQ (shown.closes, 0);
    o.dismiss();
    pumpMessages();
    EXPECT_EQ (shown.closes, 1);
}

// On a fresh system the proposed Music folder does not exist yet: saving there must work.
TEST (ExportDialog, ExportsIntoAFolderThatDoesNotExistYet)
{
    DemoSong song (2.0);
    const auto folder = brenvo::test::freshFolder ("export-new-folder").getChildFile ("Music");
    // Guards the premise: if the folder already existed, the test would pass without proving
    // anything.
    ASSERT_FALSE (folder.exists());
    Shown shown (song.engine, 1600, 860, folder);
    auto& o = shown.o();

    // The name has a space and accented letters, so it also checks that such a path reaches the
    // file system unchanged.
    const auto target = folder.getChildFile (cz ("Nová skladba.wav"));
    o.startExport (target);
    ASSERT_TRUE (shown.waitUntilDone());
    EXPECT_TRUE (o.hasSucceeded()) << o.getResultText();
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (o.getFolder(), folder);
    o.dismiss();
    pumpMessages();
}

TEST (ExportDialog, ClosingWhileRunningStopsTheJob)
{
    DemoSong song (600.0);
    const auto target = brenvo::test::freshFolder ("export-destroy").getChildFile ("long.mp3");
    {
        Shown shown (song.engine, 1000, 600);
        shown.click (shown.o().getFormatRow (3).getCentre());
        shown.o().startExport (target);
        // Gives the job time to start, without pumping messages. Leaving the scope then destroys
        // the dialog in mid-render, and ~Shown waits for the job it left, so the checks below look
        // at the folder after the job has ended.
        juce::Thread::sleep (50);
    }
    EXPECT_FALSE (target.exists());
    // Counts everything in the folder, since a partial render under another name would escape the
    // check on the target alone.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
        << "the stopped render's temporary stays";
}
