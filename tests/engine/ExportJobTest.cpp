/*
 * Renders in-memory projects through export jobs and checks what comes out: loudness, peak,
 * length, format, reported errors and what stays in the folder after a failure, a cancel or a
 * killed run. A test fills the fixture's track, hands a job the engine, the target file, a format
 * index, whether to normalise and the target loudness, then runs it to the end or watches its
 * atomics from the test thread to step in midway. Results are compared with the file read back
 * and, in places, with independent tools. A job keeps working on the fixture's engine and project,
 * so the fixture has to outlive it.
 */
#include "engine/AudioEngine.h"
#include "engine/ExportJob.h"

#include "support/HoldingProcess.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#if BRENVO_HAVE_EBUR128
 #include <ebur128.h>
#endif

#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace brenvo;

namespace
{
constexpr double rate = 48000.0;
// -1 dB as a linear factor: 10 to the power of -1/20, about 0.891.
const float minusOneDb = std::pow (10.0f, -0.05f);

// The texts compared hold Czech letters, and a juce::String built from a plain char pointer
// expects ASCII, so they are decoded as UTF-8 explicitly.
juce::String cz (const char* utf8) { return juce::String::fromUTF8 (utf8); }

// A project with one audio track at unity volume; clips are added from in-memory buffers.
struct ExportFixture
{
    // Declared before the engine, which is built on it, and therefore destroyed after it.
    Project project;
    AudioEngine engine { project };
    juce::File folder = test::freshFolder ("export");

    ExportFixture()
    {
        // Set by hand since no audio device is started here; the export derives the file's rate
        // from it.
        engine.sampleRate = rate;
        // Keeps the track from changing the level, so that peaks in the file can be compared with
        // the clip's own.
        project.tracks[0].volume = 1.0f;
    }

    // Lays the copies end to end, copy i starting i source lengths after start, and lets them
    // share one Source. That way 24 copies of a 10 s clip make four minutes of song with only one
    // buffer in memory.
    void addClip (const juce::AudioBuffer<float>& audio, double start, int copies = 1)
    {
        auto source = std::make_shared<Source>();
        source->buffer = audio;
        source->sampleRate = rate;
        source->peaks = computePeaks (audio);
        for (int i = 0; i < copies; ++i)
        {
            Clip clip;
            clip.id = ++project.nextId;
            clip.source = source;
            clip.start = start + i * source->getLengthSeconds();
            clip.length = source->getLengthSeconds();
            clip.name = "klip";
            project.tracks[0].clips.push_back (clip);
        }
    }

    // A long project (four minutes of the same clip) so there is time to interrupt the export.
    void addLongProgramme()
    {
        addClip (scaled (test::programme (10.0, rate), 0.3f), 0.0, 24);
    }

    // Takes the buffer by value, so the caller's audio stays as it was. One gain for all channels
    // brings the loudest sample to peak and keeps the balance; the audio must not be silent,
    // because the gain divides by its magnitude.
    static juce::AudioBuffer<float> scaled (juce::AudioBuffer<float> audio, float peak)
    {
        audio.applyGain (peak / audio.getMagnitude (0, audio.getNumSamples()));
        return audio;
    }
};

// Polls every 2 ms and tests the condition before the clock, so a condition that already holds
// succeeds whatever the timeout. Returns false when time runs out and leaves it to the caller to
// report that. The steady clock keeps changes of the system time out of it.
bool waitFor (const std::function<bool()>& condition, int timeoutMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

// A failed ASSERT leaves only this helper, not the calling test, so callers still check the job's
// own flags. The job's thread may still be on its way out when finished is set; stopThread waits
// for it and returns false if it had to be killed.
void runToEnd (ExportJob& job)
{
    job.startThread();
    ASSERT_TRUE (waitFor ([&] { return job.finished.load(); })) << "export did not finish";
    EXPECT_TRUE (job.stopThread (30000));
}

// Hidden files the export may have left beside the target.
juce::StringArray leftovers (const juce::File& folder)
{
    // Looks at this folder only, not below it, and takes directories as well as files. The search
    // flags do not exclude hidden entries, which is what makes the dot names visible here.
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (f.getFileName().startsWith ("."))
            names.add (f.getFileName());
    return names;
}

struct WavFacts
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    // The floor readBack uses too, so a silent or unreadable file counts as very quiet instead of
    // minus infinity.
    float peakDb = -200.0f;
};

// Reports the louder channel's sample peak. An unreadable file is a non-fatal failure here, and
// the caller then gets empty audio at -200 dB.
WavFacts readBack (const juce::File& file)
{
    WavFacts facts;
    EXPECT_TRUE (test::readWav (file, facts.audio, facts.sampleRate)) << file.getFullPathName();
    float p = 0.0f;
    for (int c = 0; c < facts.audio.getNumChannels(); ++c)
        p = std::max (p, facts.audio.getMagnitude (c, 0, facts.audio.getNumSamples()));
    facts.peakDb = juce::Decibels::gainToDecibels (p, -200.0f);
    return facts;
}

// Integrated loudness by an independent implementation.
double referenceLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
#if BRENVO_HAVE_EBUR128
    ebur128_state* st = ebur128_init (2, (unsigned long) sampleRate, EBUR128_MODE_I);
    // The library takes frames with left and right alternating, while the buffer keeps each
    // channel apart. Channels 0 and 1 are both read, so the audio must be stereo.
    std::vector<float> interleaved ((size_t) audio.getNumSamples() * 2);
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        interleaved[(size_t) (2 * i)] = audio.getSample (0, i);
        interleaved[(size_t) (2 * i + 1)] = audio.getSample (1, i);
    }
    ebur128_add_frames_float (st, interleaved.data(), (size_t) audio.getNumSamples());
    double lufs = 0.0;
    ebur128_loudness_global (st, &lufs);
    ebur128_destroy (&st);
    return lufs;
#else
    juce::ignoreUnused (audio, sampleRate);
    // Not a number compares as near to nothing, so a caller without the library must leave the
    // comparison out, as the tests do with the same #if.
    return std::nan ("");
#endif
}

// soxi's view of the file: bits per sample, channels, rate, length in samples.
struct Soxi
{
    int bits = 0, channels = 0, sampleRate = 0;
    // Starts at -1 so that an unset length differs from an empty file's 0.
    juce::int64 samples = -1;
};

// Runs the tool once per option, because each option prints one bare value that can be parsed
// directly. The sample count is read as 64 bits.
Soxi soxi (const juce::File& file)
{
    auto ask = [&] (const char* option) {
        auto r = test::runTool ({ "soxi", option, file.getFullPathName() });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        return r.output.trim();
    };
    return { ask ("-b").getIntValue(), ask ("-c").getIntValue(), ask ("-r").getIntValue(), ask ("-s").getLargeIntValue() };
}
} // namespace

TEST (ExportFormats, TableAndRates)
{
    // The loop below runs to numExportFormats, so a new export format needs its row here, in the
    // same order.
    const struct { const char* label; const char* extension; int bitRate; } rows[] = {
        { "WAV 24 bit", ".wav", 0 }, { "MP3 320", ".mp3", 320 }, { "MP3 192", ".mp3", 192 }, { "MP3 128", ".mp3", 128 },
    };
    for (int i = 0; i < numExportFormats; ++i)
    {
        EXPECT_EQ (exportFormats[i].label, rows[i].label);
        EXPECT_EQ (exportFormats[i].extension, rows[i].extension);
        EXPECT_EQ (exportFormats[i].bitRate, rows[i].bitRate);
        EXPECT_TRUE (exportFormats[i].description.isNotEmpty());
    }
    EXPECT_EQ (exportFormats[0].description, cz ("Nejlepší kvalita, velký soubor"));

    // A bit rate of 0 stands for WAV, which keeps the device's rate but does not go below 8000.
    // With a bit rate, 44100, 48000 and 32000 pass through, even when slightly off as with
    // 44100.3, while 96000 and 22050 become 48000.
    const struct { double device; int bitRate; double expected; } rates[] = {
        { 96000.0, 0, 96000.0 }, { 96000.0, 320, 48000.0 }, { 22050.0, 0, 22050.0 }, { 22050.0, 128, 48000.0 },
        { 44100.3, 192, 44100.3 }, { 32000.0, 128, 32000.0 }, { 4000.0, 0, 8000.0 }, { 0.0, 0, 8000.0 },
    };
    for (const auto& r : rates)
        EXPECT_DOUBLE_EQ (exportSampleRate (r.device, r.bitRate), r.expected) << r.device << " Hz, " << r.bitRate << " kbit/s";
}

TEST (ExportFormats, GainMeetsTheTargetUnlessThePeakForbids)
{
    // The expected gain is the smaller of target minus measured and -1 dB minus the peak in dB. In
    // the first row a peak of 0.5 is -6.02 dB, so 5.02 dB are allowed where 11 are wanted. In the
    // third, 0.1 is -20 dB and leaves room for 19, so the wanted 6 dB go through. In the fourth,
    // 1.2 is +1.58 dB and forces -2.58 instead of -2.
    const struct { float measured, target, peak, gainDb; bool limited; } cases[] = {
        { -20.0f, -9.0f, 0.5f, 5.02f, true },     // wants +11 dB, the peak allows +5
        { -8.0f, -9.0f, 0.95f, -1.0f, false },    // quieter by 1 dB, already under the ceiling
        { -20.0f, -14.0f, 0.1f, 6.0f, false },
        { -12.0f, -14.0f, 1.2f, -2.58f, true },   // the target alone would leave the peak above -1 dBFS
        { -69.5f, -14.0f, 0.001f, 0.0f, false },  // silence keeps gain 1
        { -100.0f, -9.0f, 0.0f, 0.0f, false },
    };
    for (const auto& c : cases)
    {
        const auto g = exportGain (c.measured, c.target, c.peak);
        EXPECT_NEAR (g.gainDb, c.gainDb, 0.01f) << c.measured << " -> " << c.target;
        EXPECT_NEAR (20.0f * std::log10 (g.gain), g.gainDb, 1.0e-4f);
        EXPECT_EQ (g.limited, c.limited) << c.measured << " -> " << c.target;
        // Compared without a tolerance: rounding must not push the peak above the ceiling either.
        EXPECT_LE (g.gain * c.peak, minusOneDb);
    }
}

TEST (ExportJob, WavWithLoudnessTargetReachesItAndReplacesTheOldFile)
{
    BRENVO_REQUIRE_TOOL ("soxi");
    ExportFixture fx;
    fx.addClip (ExportFixture::scaled (test::programme (3.0, rate), 0.3f), 0.0);
    const auto target = fx.folder.getChildFile ("song.wav");
    // Puts an earlier file in the way, so success also means that it was replaced; the checks on
    // the target below would fail on this text.
    ASSERT_TRUE (target.replaceWithText ("older export"));

    ExportJob job (&fx.engine, target, 0, true, -14.0f);
    EXPECT_EQ (job.getThreadName(), "Brenvo export");
    runToEnd (job);

    ASSERT_FALSE (job.failed.load()) << job.getErrorText();
    EXPECT_FALSE (job.cancelled.load());
    EXPECT_DOUBLE_EQ (job.progress.load(), 1.0);
    EXPECT_GT (job.measuredLufs.load(), -40.0f);
    EXPECT_FALSE (job.gainLimited.load());
    // With the peak out of the way the gain is exactly the distance from the measured loudness to
    // the target.
    EXPECT_NEAR (job.appliedGainDb.load(), -14.0f - job.measuredLufs.load(), 0.01f);

    // 3 s of audio and the 0.2 s tail at 48 kHz.
    const auto info = soxi (target);
    EXPECT_EQ (info.bits, 24);
    EXPECT_EQ (info.channels, 2);
    EXPECT_EQ (info.sampleRate, 48000);
    // 3.2 s * 48000 = 153600.
    EXPECT_EQ (info.samples, 153600);

    const auto wav = readBack (target);
    EXPECT_LE (wav.peakDb, -1.0f);
    // The job reports the peak after its gain, so it has to match the finished file and not the
    // render before it.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (job.peak.load()), wav.peakDb, 0.01f);
#if BRENVO_HAVE_EBUR128
    EXPECT_NEAR (referenceLoudness (wav.audio, wav.sampleRate), -14.0, 0.1);
#endif
    EXPECT_TRUE (leftovers (fx.folder).isEmpty()) << leftovers (fx.folder).joinIntoString (", ");
}

TEST (ExportJob, HotProjectIsCappedAtMinusOneDbfs)
{
    // A quiet tone with loud clicks: -14 LUFS would need about +6 dB, the clicks allow none.
    ExportFixture fx;
    juce::AudioBuffer<float> audio (2, (int) (4 * rate));
    for (int c = 0; c < 2; ++c)
    {
        const auto tone = test::sine (1000.0, rate, audio.getNumSamples(), 0.1f);
        audio.copyFrom (c, 0, tone.data(), audio.getNumSamples());
        // Single samples every half second: too short to add much loudness, yet they set the peak.
        // At 0.95 they stand at -0.45 dBFS, so the ceiling demands about 0.55 dB less, not more.
        for (int i = 1000; i < audio.getNumSamples(); i += 24000)
            audio.setSample (c, i, 0.95f);
    }
    fx.addClip (audio, 0.0);
    const auto target = fx.folder.getChildFile ("hot.wav");

    ExportJob job (&fx.engine, target, 0, true, -14.0f);
    runToEnd (job);
    ASSERT_FALSE (job.failed.load()) << job.getErrorText();
    EXPECT_TRUE (job.gainLimited.load());
    EXPECT_LT (job.appliedGainDb.load(), 0.0f);

    const auto wav = readBack (target);
    EXPECT_LE (wav.peakDb, -1.0f);
    EXPECT_GT (wav.peakDb, -1.01f); // the cap decided, not the target
#if BRENVO_HAVE_EBUR128
    const double measured = referenceLoudness (wav.audio, wav.sampleRate);
    // The file's real loudness must equal what the job measured plus the gain it applied, even
    // though the target itself is missed.
    EXPECT_NEAR (measured, job.measuredLufs.load() + job.appliedGainDb.load(), 0.1);
    EXPECT_LT (measured, -16.0);
#endif
}

TEST (ExportJob, WithoutTargetWritesTheRenderAsItIs)
{
    ExportFixture fx;
    auto audio = ExportFixture::scaled (test::programme (2.0, rate), 0.5f);
    fx.addClip (audio, 1.0); // starts after a second of silence
    const auto target = fx.folder.getChildFile ("plain.wav");

    ExportJob job (&fx.engine, target, 0, false, 0.0f);
    runToEnd (job);
    ASSERT_FALSE (job.failed.load()) << job.getErrorText();
    // -100 is the value left in place when no loudness was measured.
    EXPECT_EQ (job.measuredLufs.load(), -100.0f);
    EXPECT_EQ (job.appliedGainDb.load(), 0.0f);

    const auto wav = readBack (target);
    // One second of silence, two of clip and the 0.2 s tail. Fatal on a mismatch because the loop
    // below indexes the file by this length.
    ASSERT_EQ (wav.audio.getNumSamples(), (int) (3.2 * rate));
    // A peak of 0.5 is -6.02 dB, so any gain on the way would show here.
    EXPECT_NEAR (wav.peakDb, -6.02f, 0.01f);
    EXPECT_LT (wav.audio.getMagnitude (0, (int) rate - 10), 1.0e-6f);
    // The clip lands at one second, sample for sample within 24-bit precision (its last sample
    // has no neighbour to interpolate with and is not played).
    float worst = 0.0f;
    int worstAt = -1;
    for (int i = 0; i < audio.getNumSamples() - 1; ++i)
    {
        const float d = std::abs (wav.audio.getSample (0, (int) rate + i) - audio.getSample (0, i));
        if (d > worst)
        {
            worst = d;
            worstAt = i;
        }
    }
    // One step of 24-bit audio is about 1.2e-7, so this allows roughly eight steps of error.
    EXPECT_LT (worst, 1.0e-6f) << "at sample " << worstAt << " of " << audio.getNumSamples();
}

TEST (ExportJob, EmptyProjectFailsAndKeepsTheOldFile)
{
    ExportFixture fx;
    const auto target = fx.folder.getChildFile ("empty.wav");
    ASSERT_TRUE (target.replaceWithText ("older export"));

    // Both ways through the job are tried, with and without the measuring pass; each must refuse
    // before the older file is touched.
    for (const bool normalise : { false, true })
    {
        ExportJob job (&fx.engine, target, 0, normalise, -14.0f);
        runToEnd (job);
        EXPECT_TRUE (job.failed.load());
        EXPECT_FALSE (job.cancelled.load());
        EXPECT_EQ (job.getErrorText(), cz ("Projekt je prázdný, není co exportovat."));
        EXPECT_EQ (target.loadFileAsString(), "older export");
        EXPECT_TRUE (leftovers (fx.folder).isEmpty());
    }
}

TEST (ExportJob, UnwritablePlacesFailWithACzechText)
{
    ExportFixture fx;
    fx.addClip (ExportFixture::scaled (test::programme (1.0, rate), 0.3f), 0.0);
    const auto regular = fx.folder.getChildFile ("soubor.txt");
    ASSERT_TRUE (regular.replaceWithText ("x"));
    const auto removed = fx.folder.getChildFile ("smazana");

    // Three places where no file can be created: below a regular file, inside a folder that does
    // not exist, and at the path of an existing folder. The message must name the target the user
    // chose.
    for (const auto& target : { regular.getChildFile ("song.wav"), removed.getChildFile ("song.wav"), fx.folder })
    {
        ExportJob job (&fx.engine, target, 0, true, -14.0f);
        runToEnd (job);
        EXPECT_TRUE (job.failed.load());
        EXPECT_EQ (job.getErrorText(), cz ("Soubor se nepodařilo vytvořit: ") + target.getFullPathName()
                                           + cz (". Zkontroluj, jestli do té složky smíš zapisovat."));
    }
    EXPECT_EQ (regular.loadFileAsString(), "x");
    EXPECT_TRUE (leftovers (fx.folder).isEmpty());
}

// An export killed while it wrote leaves its temporary beside the user's file: the next export into
// that folder, of any name, clears it away first. Never a live run's, a recent one, one another
// process holds open, a file that is no export's, a name that only resembles one, a link or a
// folder; the export's own temporary is named so as it writes.
TEST (ExportJob, AKilledExportsTemporaryGoesWhenAnyNameIsExportedThere)
{
    ExportFixture fx;
    fx.addLongProgramme();
    const auto target = fx.folder.getChildFile ("song.wav");
    // The parent process is certain to be running during the test and is not this one, so its
    // number stands for another live export.
    const auto live = juce::String ((int) ::getppid());
    // Old enough that age alone no longer protects a file; the one recent case keeps the time of
    // its creation.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    struct Case
    {
        juce::String name;
        bool recent, goes;
    };
    // The number 999999999 is above what Linux hands out as a process id, so it belongs to no
    // running process. Apart from the two names for live or held files, each row that stays breaks
    // one condition: too recent, not an export's extension, one character short at the end, no
    // leading dot, or something after the ending.
    const Case cases[] = {
        { ".song.wav.tmp-999999999-Ab3dE5", false, true },
        { ".jina.wav.tmp-999999999-Ab3dE5", false, true },
        { ".Jina Pisen.MP3.tmp-999999999-Ab3dE5", false, true },
        { ".song.wav.tmp-999999999-Zx81Qq", true, false },
        { ".song.wav.tmp-" + live + "-Ab3dE5", false, false },
        { ".song.wav.tmp-999999999-H0ldMe", false, false },
        { ".Pisen.brenvo.tmp-999999999-Ab3dE5", false, false }, // a project's, not an export's
        { ".song.wav.tmp-999999999-Ab3dE", false, false },
        { "song.wav.tmp-999999999-Ab3dE5", false, false },
        { ".song.wav.tmp-999999999-Ab3dE5.wav", false, false },
    };
    for (const auto& c : cases)
    {
        const auto f = fx.folder.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("x")) << c.name;
        if (! c.recent)
        {
            ASSERT_TRUE (f.setLastModificationTime (old)) << c.name;
        }
    }
    // The file is opened by a separate process, and the test waits until that has happened, so the
    // job cannot start before the hold is in place.
    test::HoldingProcess holder (fx.folder.getChildFile (".song.wav.tmp-999999999-H0ldMe"), test::HoldingProcess::Way::open);
    ASSERT_TRUE (holder.ready());
    const auto elsewhere = test::freshFolder ("export-elsewhere").getChildFile ("mix.wav");
    // Made old as well, so that being recent cannot be what spares it when the link below points
    // to it.
    ASSERT_TRUE (elsewhere.replaceWithText ("jinde") && elsewhere.setLastModificationTime (old));
    const auto link = fx.folder.getChildFile (".song.wav.tmp-999999999-Lk12Mn");
    // The link's own name fits the pattern; its target lies in another folder. Neither the link
    // nor the file it leads to may go.
    ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));
    const auto subfolder = fx.folder.getChildFile (".song.wav.tmp-999999999-Fo12Ld");
    ASSERT_TRUE (subfolder.createDirectory());
    // An older version's export, named after no process, killed long ago.
    const auto olderExport = fx.folder.getChildFile (".song.wav.part-Qw12Er");
    ASSERT_TRUE (olderExport.replaceWithText ("x")
                 && olderExport.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (20)));

    ExportJob job (&fx.engine, target, 0, false, -14.0f);
    job.startThread();
    juce::Array<juce::File> writing;
    // Also ends when the job finishes, so a job that never made its temporary fails the check
    // below at once and not after the full timeout.
    ASSERT_TRUE (waitFor ([&] {
        writing = fx.folder.findChildFiles (juce::File::findFiles, false, ".song.wav.tmp-" + juce::String ((int) ::getpid()) + "-*");
        return ! writing.isEmpty() || job.finished.load();
    })) << "the export's own temporary";
    EXPECT_EQ (writing.size(), 1);
    // The clearing comes before the job's own temporary is made, so there is no need to render the
    // whole four minutes.
    job.signalThreadShouldExit();
    ASSERT_TRUE (waitFor ([&] { return job.finished.load(); }));
    EXPECT_TRUE (job.stopThread (30000));

    for (const auto& c : cases)
        EXPECT_EQ (fx.folder.getChildFile (c.name).existsAsFile(), ! c.goes) << c.name;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (elsewhere.loadFileAsString(), "jinde");
    EXPECT_TRUE (subfolder.isDirectory());
    EXPECT_FALSE (olderExport.exists());
    // A cancelled job must take its own temporary away too.
    EXPECT_TRUE (fx.folder.findChildFiles (juce::File::findFiles, false, ".song.wav.tmp-" + juce::String ((int) ::getpid()) + "-*").isEmpty());
}

// The measuring pass writes nothing for as long as the song renders: the temporary's time must
// still move, or a sweep on another machine sharing the folder (which cannot see this process)
// takes it for a killed run's after a minute.
TEST (ExportJob, TheTemporaryStaysFreshThroughTheMeasuringPass)
{
    ExportFixture fx;
    // 2160 copies of 10 s are 21600 s. The length keeps the measuring pass going long after the
    // temporary has appeared, and the copies share one buffer.
    fx.addClip (ExportFixture::scaled (test::programme (10.0, rate), 0.3f), 0.0, 2160); // six hours
    const auto target = fx.folder.getChildFile ("song.wav");
    ExportJob job (&fx.engine, target, 0, true, -14.0f);
    job.startThread();

    juce::File temporary;
    ASSERT_TRUE (waitFor ([&] {
        const auto found = fx.folder.findChildFiles (juce::File::findFiles, false, ".song.wav.tmp-*");
        temporary = found.isEmpty() ? juce::File() : found.getFirst();
        return temporary != juce::File() || job.finished.load();
    }));
    ASSERT_NE (temporary, juce::File());
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    // Backdating makes the test sharp: a time later than four minutes after this one can only come
    // from the job moving it on.
    ASSERT_TRUE (temporary.setLastModificationTime (longAgo));

    // Fresh again while it is still empty, so while the song is only measured.
    bool fresh = false;
    juce::int64 size = 0;
    // Ends on whichever comes first: a newer time, the first bytes in the file or the end of the
    // job. The two checks below then tell these apart.
    EXPECT_TRUE (waitFor ([&] {
        size = temporary.getSize();
        fresh = temporary.getLastModificationTime() > longAgo + juce::RelativeTime::minutes (4);
        return fresh || size > 0 || job.finished.load();
    }));
    EXPECT_TRUE (fresh) << "its time was moved on only once the writing began";
    EXPECT_EQ (size, 0) << "the measuring pass was over before the check";
    // Cancelled here because rendering the full six hours would serve nothing.
    job.signalThreadShouldExit();
    ASSERT_TRUE (waitFor ([&] { return job.finished.load(); }));
    EXPECT_TRUE (job.stopThread (30000));
}

TEST (ExportJob, FolderRemovedDuringTheExportIsReportedNotClaimedAsDone)
{
    ExportFixture fx;
    fx.addClip (ExportFixture::scaled (test::programme (2.0, rate), 0.3f), 0.0);
    // A folder of its own, so that it can be deleted while the fixture's stays.
    const auto folder = fx.folder.getChildFile ("vystup");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("song.wav");

    ExportJob job (&fx.engine, target, 0, false, 0.0f);
    {
        // Holding the project lock keeps the job at the start of its render.
        const ScopedLock hold (fx.project.lock);
        job.startThread();
        ASSERT_TRUE (waitFor ([&] { return ! leftovers (folder).isEmpty(); })) << "the job's temporary file";
        ASSERT_TRUE (folder.deleteRecursively());
    }
    ASSERT_TRUE (waitFor ([&] { return job.finished.load(); }));
    EXPECT_TRUE (job.failed.load());
    EXPECT_TRUE (job.getErrorText().contains (target.getFullPathName())) << job.getErrorText();
    EXPECT_TRUE (job.getErrorText().contains (cz ("nepodařilo zapsat"))) << job.getErrorText();
    EXPECT_FALSE (target.exists());
}

TEST (ExportJob, FullDiskFailsAndLeavesTheOldFileAsItWas)
{
    // A file-size limit makes the disk "full" after one megabyte.
    ExportFixture fx;
    fx.addClip (ExportFixture::scaled (test::programme (10.0, rate), 0.3f), 0.0);
    const auto target = fx.folder.getChildFile ("song.wav");
    ASSERT_TRUE (target.replaceWithText ("older export"));

    rlimit saved {};
    // Saved first, because both the limit and the signal handler apply to the whole process.
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error the job can report.
    const auto oldHandler = signal (SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered; with the hard one untouched the old value can be set again.
    // 10.2 s of 24-bit stereo at 48 kHz are about 2.9 MB, so 1 MiB is reached roughly a third into
    // the writing.
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    ExportJob job (&fx.engine, target, 0, true, -14.0f);
    runToEnd (job);

    // Put back before the checks, so that neither they nor later tests run under the limit.
    setrlimit (RLIMIT_FSIZE, &saved);
    signal (SIGXFSZ, oldHandler);

    EXPECT_TRUE (job.failed.load());
    EXPECT_FALSE (job.cancelled.load());
    EXPECT_EQ (job.getErrorText(), cz ("Soubor ") + target.getFullPathName()
                                       + cz (" se nepodařilo zapsat (soubor je na tento disk příliš velký). Původní soubor zůstal beze změny."));
    EXPECT_LT (job.progress.load(), 0.9); // stopped at the failure, not at the end
    EXPECT_EQ (target.loadFileAsString(), "older export");
    EXPECT_TRUE (leftovers (fx.folder).isEmpty()) << leftovers (fx.folder).joinIntoString (", ");
}

TEST (ExportJob, CancelStopsPromptlyInEitherPassAndLeavesNoFile)
{
    for (const double cancelAt : { 0.1, 0.6 }) // measuring pass, writing pass
    {
        ExportFixture fx;
        fx.addLongProgramme();
        const auto target = fx.folder.getChildFile ("song.wav");

        ExportJob job (&fx.engine, target, 0, true, -14.0f);
        job.startThread();
        // The wait ends on finished as well, so a render that was too quick is reported by the
        // next check and not as a timeout.
        ASSERT_TRUE (waitFor ([&] { return job.progress.load() >= cancelAt || job.finished.load(); }));
        ASSERT_FALSE (job.finished.load()) << "the render was too quick to interrupt";
        const double cancelledAt = job.progress.load();
        job.signalThreadShouldExit();
        ASSERT_TRUE (waitFor ([&] { return job.finished.load(); })) << "the cancelled job to end";
        // Measured from the cancel itself, so a busy machine that holds this thread back between
        // the two reads changes nothing.
        EXPECT_LT (job.progress.load(), cancelledAt + 0.05);

        // A cancel is an outcome of its own, not a failure, and so carries no error text.
        EXPECT_TRUE (job.cancelled.load());
        EXPECT_FALSE (job.failed.load());
        EXPECT_TRUE (job.getErrorText().isEmpty());
        EXPECT_FALSE (target.exists());
        EXPECT_TRUE (leftovers (fx.folder).isEmpty());
    }
}

// An edit waits for the lock the way the message thread's would (here: tries it without pause).
// Between the first block and the end of the writing pass it must never get in: landing between
// the passes, it would make the written song louder than the one the gain was measured on.
TEST (ExportJob, NoEditLandsBetweenTheMeasuringAndTheWritingPass)
{
    // Whether an edit slips in depends on timing, so the race is given several chances to show.
    for (int run = 0; run < 5; ++run)
    {
        ExportFixture fx;
        fx.addClip (ExportFixture::scaled (test::programme (1.0, rate), 0.3f), 0.0);
        const auto target = fx.folder.getChildFile ("song.wav");
        ExportJob job (&fx.engine, target, 0, true, -14.0f);

        std::atomic<bool> editedMidway { false };
        std::thread editor ([&] {
            // Ends by itself when the job finishes or an edit has landed, so the join below
            // returns after a normal run.
            while (! job.finished.load() && ! editedMidway.load())
            {
                // Read before the lock is tried: if true, the first block was already done when
                // the lock was won, so the job must have let go of it midway.
                const bool started = job.progress.load() > 0.0;
                // Does not block on failure, so the thread is back at the lock immediately and
                // would catch even a brief gap between the passes.
                if (! fx.project.lock.tryEnter())
                    continue;
                if (started && job.progress.load() < 1.0)
                {
                    // Doubling the volume adds about 6 dB, far outside the 0.1 tolerance of the
                    // loudness check.
                    fx.project.tracks[0].volume *= 2.0f;
                    editedMidway = true;
                }
                fx.project.lock.exit();
            }
        });
        runToEnd (job);
        editor.join();

        ASSERT_FALSE (editedMidway.load()) << "run " << run;
        ASSERT_FALSE (job.failed.load()) << job.getErrorText();
#if BRENVO_HAVE_EBUR128
        const auto wav = readBack (target);
        EXPECT_NEAR (referenceLoudness (wav.audio, wav.sampleRate), -14.0, 0.1);
#endif
    }
}

TEST (ExportJob, DestroyingARunningJobWaitsForItsThreadToFinishCleanly)
{
    ExportFixture fx;
    fx.addLongProgramme();
    const auto target = fx.folder.getChildFile ("song.wav");
    {
        auto job = std::make_unique<ExportJob> (&fx.engine, target, 0, false, 0.0f);
        job->startThread();
        // Progress above zero shows that the render is under way, so destruction hits a thread in
        // the middle of its work.
        ASSERT_TRUE (waitFor ([&] { return job->progress.load() > 0.05; }));
        ASSERT_FALSE (job->finished.load());
        // No cancel and no stopThread before it: the destructor alone has to end the thread and
        // wait for it.
        job.reset();
    }
    // A killed thread would keep the project lock and its temporary file.
    std::atomic<bool> lockFree { false };
    // tryEnter returns at once, so a lock that was left held shows up as a failed check instead of
    // a hang.
    std::thread other ([&] {
        if (fx.project.lock.tryEnter())
        {
            lockFree = true;
            fx.project.lock.exit();
        }
    });
    other.join();
    EXPECT_TRUE (lockFree.load());
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (leftovers (fx.folder).isEmpty());
}

namespace
{
// ffprobe's view of an MP3 file's first audio stream.
struct Probe
{
    int sampleRate = 0, channels = 0;
    juce::String codec;
};

// Asks for plain key=value lines without section wrappers and takes what follows the equals sign.
// A key that is missing leaves its field at zero or empty, which then fails the caller's
// comparison.
Probe probe (const juce::File& file)
{
    auto r = test::runTool ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate,channels",
                              "-of", "default=noprint_wrappers=1", file.getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    Probe p;
    for (auto line : juce::StringArray::fromLines (r.output))
    {
        if (line.startsWith ("codec_name=")) p.codec = line.fromFirstOccurrenceOf ("=", false, false);
        if (line.startsWith ("sample_rate=")) p.sampleRate = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        if (line.startsWith ("channels=")) p.channels = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
    }
    return p;
}
} // namespace

TEST (ExportJob, Mp3IsPlainFramesAtAnMp3RateWithTheTargetLoudness)
{
    BRENVO_REQUIRE_TOOL ("ffprobe");
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    // 44100 is an MP3 rate and stays; the other two device rates come out as 48000. The clip's
    // source remains at 48 kHz in each case, so its rate can differ from both the device's and the
    // file's.
    const struct { double device; int format; int expectedRate; } cases[] = {
        { 44100.0, 1, 44100 }, { 96000.0, 2, 48000 }, { 22050.0, 3, 48000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.device) + " Hz, " + exportFormats[c.format].label);
        ExportFixture fx;
        fx.engine.sampleRate = c.device;
        fx.addClip (ExportFixture::scaled (test::programme (3.0, rate), 0.3f), 0.0);
        const auto target = fx.folder.getChildFile ("song.mp3");

        ExportJob job (&fx.engine, target, c.format, true, -14.0f);
        runToEnd (job);
        ASSERT_FALSE (job.failed.load()) << job.getErrorText();

        juce::MemoryBlock bytes;
        ASSERT_TRUE (target.loadFileAsData (bytes));
        ASSERT_GT (bytes.getSize(), 4u);
        const auto* b = static_cast<const unsigned char*> (bytes.getData());
        EXPECT_EQ (b[0], 0xff); // a frame header straight away: no tag of any kind
        // A frame header opens with eleven set bits: the whole first byte and the top three of the
        // second. An ID3 tag would begin with the letters ID3 instead.
        EXPECT_EQ (b[1] & 0xe0, 0xe0);

        const auto info = probe (target);
        EXPECT_EQ (info.codec, "mp3");
        EXPECT_EQ (info.sampleRate, c.expectedRate);
        EXPECT_EQ (info.channels, 2);

        const auto decoded = fx.folder.getChildFile ("decoded.wav");
        // Decoded to 32-bit float, so the decoder's output is neither clipped nor rounded to a
        // coarser depth before it is measured.
        auto r = test::runTool ({ "ffmpeg", "-v", "error", "-i", target.getFullPathName(), "-c:a", "pcm_f32le", decoded.getFullPathName() });
        ASSERT_EQ (r.exitCode, 0) << r.output;
        const auto wav = readBack (decoded);
        // 3.2 s of render plus the encoder's delay and last frames.
        EXPECT_GE (wav.audio.getNumSamples(), (int) (3.2 * c.expectedRate));
        // An MP3 frame at these rates holds 1152 samples, so at most four frames of excess are
        // accepted.
        EXPECT_LT (wav.audio.getNumSamples(), (int) (3.2 * c.expectedRate) + 4 * 1152);
#if BRENVO_HAVE_EBUR128
        // Wider than the 0.1 for WAV, because lossy coding shifts the loudness slightly.
        EXPECT_NEAR (referenceLoudness (wav.audio, wav.sampleRate), -14.0, 0.5);
#endif
    }
}

TEST (ExportJob, Mp3PadsTheLastFrameAndAddsTheFlush)
{
    // At 48 kHz and 320 kbit/s every frame is 960 bytes, so the file size counts the frames.
    ExportFixture fx;
    fx.engine.sampleRate = 48000.0;
    fx.addClip (ExportFixture::scaled (test::programme (2.0, rate), 0.3f), 0.0);
    fx.project.tracks[0].clips[0].length = 1.0104; // 1.2104 s with the tail: 58100 samples, 50.4 frames

    const auto target = fx.folder.getChildFile ("short.mp3");
    ExportJob job (&fx.engine, target, 1, false, 0.0f);
    runToEnd (job);
    ASSERT_FALSE (job.failed.load()) << job.getErrorText();
    // A frame is 40000 bytes/s * 1152 / 48000 = 960 bytes, a whole number, so no frame differs in
    // size. 50.4 frames are padded to 51 and the flush adds one: 52 * 960 = 49920.
    EXPECT_EQ (target.getSize(), (51 + 1) * 960);
}

namespace
{
// A quiet programme with square-wave hits: the hits set the peak (so -16 LUFS is out of reach
// under -1 dBFS) and their edges are what an MP3 encoder overshoots.
juce::AudioBuffer<float> programmeWithHits (double seconds)
{
    auto audio = ExportFixture::scaled (test::programme (seconds, rate), 0.1f);
    // At 48 kHz one cycle is 320 samples, 160 at 0.6 and 160 at -0.6.
    const int period = (int) (rate / 150.0), hit = period; // one cycle of a 150 Hz square
    // The first hit comes at 0.25 s and then one every half second; a hit that would run past the
    // end is left out. Both channels get the same samples.
    for (int start = (int) (0.25 * rate); start + hit < audio.getNumSamples(); start += (int) (0.5 * rate))
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < hit; ++i)
                audio.setSample (c, start + i, (i % period) < period / 2 ? 0.6f : -0.6f);
    return audio;
}

// The file as independent tools hear it: ffmpeg's ebur128 for the loudness, mpg123's decode
// measured by sox for the sample peak.
struct Heard
{
    double lufs = 0.0, peakDb = 0.0;
};

Heard hear (const juce::File& mp3)
{
    Heard heard;
    auto r = test::runTool ({ "ffmpeg", "-hide_banner", "-nostats", "-i", mp3.getFullPathName(), "-af", "ebur128", "-f", "null", "-" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    // The filter also prints running values, so the search starts at the last heading, that of the
    // summary, and takes the integrated value after it. Parsing stops at the unit behind the
    // number.
    heard.lufs = r.output.fromLastOccurrenceOf ("Integrated loudness:", false, false).fromFirstOccurrenceOf ("I:", false, false).trim().getDoubleValue();

    const auto decoded = mp3.getSiblingFile ("mpg123.wav");
    r = test::runTool ({ "mpg123", "-q", "-w", decoded.getFullPathName(), mp3.getFullPathName() });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    r = test::runTool ({ "sox", decoded.getFullPathName(), "-n", "stats" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    // The first number after the label is the overall column; the figures for the single channels
    // follow it.
    heard.peakDb = r.output.fromFirstOccurrenceOf ("Pk lev dB", false, false).trim().getDoubleValue();
    // Removed so that only the export stays in the folder.
    decoded.deleteFile();
    return heard;
}
} // namespace

// An MP3's report is the file's: its loudness and peak as decoded, and a normalised one keeps the
// -1 dBFS ceiling there, not only before the encoder.
TEST (ExportJob, Mp3ReportsTheDeliveredFileAndKeepsItsPeakUnderTheCeiling)
{
    BRENVO_REQUIRE_TOOL ("ffmpeg");
    BRENVO_REQUIRE_TOOL ("mpg123");
    BRENVO_REQUIRE_TOOL ("sox");
    const struct
    {
        int format;
        bool hits, normalise, limiter;
    } cases[] = {
        { 1, true, true, true }, { 3, true, true, false }, { 2, false, true, true }, { 1, true, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (exportFormats[c.format].label) + (c.hits ? ", hits" : ", programme")
                      + (c.normalise ? ", -16 LUFS" : ", as it is") + (c.limiter ? ", limiter" : ""));
        ExportFixture fx;
        fx.project.masterLimiter = c.limiter;
        fx.addClip (c.hits ? programmeWithHits (6.0) : ExportFixture::scaled (test::programme (6.0, rate), 0.3f), 0.0);
        const auto target = fx.folder.getChildFile ("song.mp3");

        ExportJob job (&fx.engine, target, c.format, c.normalise, -16.0f);
        runToEnd (job);
        ASSERT_FALSE (job.failed.load()) << job.getErrorText();
        EXPECT_DOUBLE_EQ (job.progress.load(), 1.0);
        const auto figures = job.getFigures();
        const auto heard = hear (target);

        // The job's peak is a linear factor, whereas sox reports dB.
        const double reportedPeakDb = 20.0 * std::log10 (job.peak.load());
        EXPECT_NEAR (reportedPeakDb, heard.peakDb, 0.05);
        EXPECT_NEAR (20.0 * std::log10 (figures.filePeak), heard.peakDb, 0.05);
        EXPECT_NEAR (figures.fileLufs, heard.lufs, 0.1);
        EXPECT_EQ (figures.limiterOn, c.limiter);
        EXPECT_FALSE (figures.overCeiling);
        if (c.normalise)
        {
            EXPECT_LE (heard.peakDb, -1.0);
            EXPECT_NEAR (job.appliedGainDb.load(), figures.appliedGainDb, 1.0e-4);
        }
        // With hits at 0.6, about -4.4 dBFS, the ceiling leaves some 3.4 dB of gain, too little
        // for a programme this quiet to reach -16 LUFS.
        if (c.hits && c.normalise)
        {
            // The hits hold the gain back, and the encoder's overshoot on them costs a little more.
            EXPECT_TRUE (figures.peakLimited);
            EXPECT_GT (figures.mp3LoweredDb, 0.0f);
            EXPECT_LT (figures.mp3LoweredDb, 3.0f);
            // Together with the check at -1.0 above, this confines the decoded peak to a band of
            // 0.6 dB: under the ceiling, but not lowered wastefully.
            EXPECT_GT (heard.peakDb, -1.6) << "lowered not much more than needed";
            EXPECT_LT (heard.lufs, -16.5);
        }
        // Without hits the gain is set by the loudness target alone, so nothing is held back and
        // the encoder costs no extra reduction.
        if (! c.hits)
        {
            EXPECT_FALSE (figures.peakLimited);
            EXPECT_EQ (figures.mp3LoweredDb, 0.0f);
            EXPECT_NEAR (heard.lufs, -16.0, 0.3); // the encoder moves it a little
        }
        std::cout << "[ measured ] " << exportFormats[c.format].label << (c.hits ? " hits" : " programme")
                  << ": reported " << juce::String (figures.fileLufs, 2) << " LUFS, peak " << juce::String (reportedPeakDb, 2)
                  << " dB, lowered " << juce::String (figures.mp3LoweredDb, 2) << " dB; ffmpeg " << juce::String (heard.lufs, 1)
                  << " LUFS, mpg123+sox peak " << juce::String (heard.peakDb, 2) << " dB" << std::endl;
    }
}
