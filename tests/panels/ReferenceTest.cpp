// The reference recording in the master panel: matching arithmetic, matching measured on real
// signals played through the engine, and the load on its worker as the panel drives it.
#include "panels/MasterPanel.h"
#include "panels/ReferenceMatch.h"
#include "MixTestKit.h"

#include "engine/EngineTestKit.h"
#include "engine/ExportJob.h"
#include "project/ProjectJson.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <unistd.h>

using namespace brenvo;
using namespace brenvo::test;
namespace ref = brenvo::reference;

namespace
{
// Gives each band the same level, an even start from which a test can raise or break single bands.
ref::Bands flat (float level)
{
    ref::Bands b;
    b.fill (level);
    return b;
}

// Reads the stored value of parameter i from the first equaliser in the master chain. In these
// tests index 0 follows the bass, 1 the mids and 2 the treble. A chain with no equaliser gives -1,
// and two such results would compare equal, so a before-and-after check needs a preset that has
// one.
float eqParam (const Project& p, size_t i)
{
    for (const auto& fx : p.masterChain)
        if (fx.type == EffectType::eq)
            return fx.params->params[i].load();
    return -1.0f;
}
} // namespace

TEST (ReferenceMatch, OffsetsFromBandShapes)
{
    // The reference is five times the mix in each band, about 14 dB louder. Loudness as such must
    // cancel out, so the offsets have to come out as zero.
    auto mix = flat (0.01f), reference = flat (0.05f);
    const auto same = ref::matchOffsets (mix, reference);
    EXPECT_NEAR (same.bass, 0.0f, 1e-4f) << "a constant gain is no difference of shape";
    EXPECT_NEAR (same.treble, 0.0f, 1e-4f);

    // The reference's bass 10 dB up from its mean, relative to the mix: 0.7 × 10 = 7, clamped to 4.
    for (size_t i = 0; i < 5; ++i)
        reference[i] *= std::pow (10.0f, 10.0f / 20.0f) * std::pow (10.0f, 50.0f / 16.0f / 20.0f);
    // This takes the extra 50/16 = 3.125 dB off again, but in all sixteen bands. The five bass
    // bands end 10 dB above where they started and the other eleven 3.125 dB below.
    for (size_t i = 0; i < 16; ++i)
        reference[i] /= std::pow (10.0f, 50.0f / 16.0f / 20.0f);
    const auto bass = ref::matchOffsets (mix, reference);
    // The value before the clamp lies well past the limit, so the result must be the limit itself
    // and can be compared exactly. The mids stay inside the limits, and there the sign is what
    // matters.
    EXPECT_FLOAT_EQ (bass.bass, 4.0f);
    EXPECT_LT (bass.mids, 0.0f) << "the rest of the reference lies below its raised mean";

    // The three inputs cover the three ways a number is shown: a plus sign for a raise, a minus
    // sign for a cut and no sign at zero, each with one decimal.
    EXPECT_EQ (ref::matchMessage ({ 2.0f, -0.4f, 0.0f }),
               juce::String::fromUTF8 ("Basy +2.0 dB, středy -0.4 dB, výšky 0.0 dB\nPřehraj skladbu znovu a ověř poslechem. Doladit jde opakovaně."));
}

TEST (ReferenceMatch, ApplyingSwitchesOnABaseAndKeepsEqWithinRange)
{
    Project project;
    // Preset 0 has no equaliser to carry the offsets, which is why applying them has to choose
    // another preset first.
    ASSERT_EQ (project.masterPreset, 0);
    ref::applyOffsets (project, { 4.0f, 0.0f, -2.4f });
    EXPECT_EQ (project.masterPreset, 3) << "Vypnuto becomes Jemně, which has an EQ";
    const float bass = eqParam (project, 0), treble = eqParam (project, 2);

    // Selecting the preset again puts its own equaliser values back, so the same project supplies
    // the untuned numbers to compare with.
    project.setMasterPreset (3);
    const float base0 = eqParam (project, 0), base2 = eqParam (project, 2);
    // The parameter moves by 1/24 for each dB: +4 dB adds about 0.167, and the -2.4 dB of treble
    // takes away 0.1.
    EXPECT_NEAR (bass - base0, 4.0f / 24.0f, 1e-5f);
    EXPECT_NEAR (treble - base2, -0.1f, 1e-5f);

    // The bass starts at the top of its range. Another +4 dB would give about 1.167, so the result
    // shows whether the sum is clamped to 1.
    project.masterChain[0].params->params[0].store (1.0f);
    ref::applyOffsets (project, { 4.0f, 0.0f, 0.0f });
    EXPECT_EQ (eqParam (project, 0), 1.0f);
}

// Band levels that overflowed (infinity, NaN) or sit at the float range's ends never give a
// non-finite offset, and offsets that are not finite never reach the master equaliser.
TEST (ReferenceMatch, BrokenLevelsGiveFiniteOffsets)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float broken[] = { inf, -inf, nan, std::numeric_limits<float>::max(), 0.0f, -1.0f, 1.0e-30f };
    // Each value is tried in a single band, where one bad level has to be kept from spoiling the
    // mean of the rest, and in all sixteen, where no good level is left to lean on.
    for (const float value : broken)
        for (const int bands : { 1, 16 })
        {
            auto mix = flat (0.05f), reference = flat (0.05f);
            for (int i = 0; i < bands; ++i)
                reference[(size_t) i] = value;
            // Both orders are measured, so the bad level stands once on the reference's side and
            // once on the mix's.
            for (const auto& o : { ref::matchOffsets (mix, reference), ref::matchOffsets (reference, mix) })
                for (const float db : { o.bass, o.mids, o.treble })
                {
                    EXPECT_TRUE (std::isfinite (db)) << value << " in " << bands << " bands";
                    EXPECT_LE (std::fabs (db), 4.0f) << value << " in " << bands << " bands";
                }
        }

    Project project;
    project.setMasterPreset (3);
    // Preset 3 has an equaliser, so these are real settings. They are compared exactly afterwards,
    // because an offset that is not finite must leave its parameter alone and not merely in range.
    const float before[] = { eqParam (project, 0), eqParam (project, 1), eqParam (project, 2) };
    ref::applyOffsets (project, { nan, inf, -inf });
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (eqParam (project, i), before[i]) << i;
}

TEST (ReferenceMatch, NamesAndButtonTexts)
{
    // Only the last extension is dropped, so the dot inside "Song.final" stays. A name that is
    // nothing but a dot and letters is kept whole, otherwise the button would show an empty name.
    EXPECT_EQ (ref::displayName (brenvo::BytePath ("/hudba/Song.final.wav")), "Song.final");
    EXPECT_EQ (ref::displayName (brenvo::BytePath ("/hudba/.wav")), ".wav");
    EXPECT_EQ (ref::displayName (brenvo::BytePath ("/hudba/back\\slash.mp3")), "back\\slash") << "a backslash is a letter here";
    // Progress is cut down, not rounded: 0.427 is 42.7 %, shown as 42. An empty name with no load
    // running stands for no reference and gives the text that invites loading one.
    EXPECT_EQ (ref::buttonText (true, 0.427, {}), juce::String::fromUTF8 ("Reference: načítám… 42 %"));
    EXPECT_EQ (ref::buttonText (false, 0.0, "Song"), juce::String::fromUTF8 ("Reference: Song ▾"));
    EXPECT_EQ (ref::buttonText (false, 0.0, {}), juce::String::fromUTF8 ("Reference: načíst…"));
}

namespace
{
// A panel with its actions, engine and project, and a folder for the sound files. The panel keeps
// a pointer to the actions, so they are declared first: members are built in this order and
// destroyed in reverse, and the panel goes before what it points to.
struct ReferenceRig
{
    RecordingMixActions a;
    MasterPanel panel { &a, 0 };
    juce::File folder = freshFolder ("reference");

    ReferenceRig()
    {
        panel.setSize (190, 784);
        // playMix calls the audio callback itself, with no device to report a rate, so the rate is
        // set by hand. It has to match the rate that wav() writes.
        a.engine.sampleRate.store (enginetest::kRate);
        // With the limiter off, it cannot alter the levels of the played mix.
        a.project.masterLimiter.store (false);
    }

    // Drives a running load to its end. The file is read on a worker, and the panel takes up the
    // result when it is polled, so waiting without polling would not finish. After 60 s the loop
    // gives up and the assertion fails; that leaves this helper, not the test that called it.
    void finishLoad()
    {
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (panel.isLoadingReference() && juce::Time::getMillisecondCounter() < until)
        {
            panel.pollReferenceLoad();
            std::this_thread::yield();
        }
        ASSERT_FALSE (panel.isLoadingReference());
    }

    juce::File wav (const juce::String& name, const juce::AudioBuffer<float>& buffer)
    {
        const auto file = folder.getChildFile (name);
        // The 32-bit files keep samples far beyond full scale, which the test with unmeasurable
        // files relies on.
        writeWav (file, buffer, enginetest::kRate, 32);
        return file;
    }

    // Plays the file as the project's only track through the engine like a device.
    void playMix (const juce::File& file, double seconds)
    {
        auto source = loadSource (a.engine.formatManager, brenvo::BytePath::of (file));
        ASSERT_NE (source, nullptr);
        // The old tracks go first, so a second call replaces the music instead of adding to it.
        a.project.tracks.clear();
        auto track = a.project.createTrack (1);
        track.volume = 1.0f;
        track.clips.push_back (enginetest::audioClip (source, 0.0, source->getLengthSeconds()));
        a.project.tracks.push_back (std::move (track));
        // The position is set before playing starts, so the first block begins at the start of the
        // song.
        a.engine.position.store (0.0);
        a.engine.playing.store (true);
        const int total = (int) (seconds * enginetest::kRate);
        juce::AudioBuffer<float> out (2, 512);
        // Blocks are rendered one after another on the test's own thread, so eight seconds of
        // music take as long as the rendering, not eight seconds. The last block is played whole
        // even when the length is no multiple of 512.
        for (int done = 0; done < total; done += 512)
        {
            out.clear();
            a.engine.audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(), 2, 512, {});
        }
        a.engine.playing.store (false);
    }
};
} // namespace

TEST (MasterReference, MatchingMeasuredOnPlayedSignals)
{
    BRENVO_REQUIRE_TOOL ("sox");
    ReferenceRig r;
    const auto mix = r.wav ("mix.wav", programme (8.0, enginetest::kRate));
    r.playMix (mix, 8.0); // the whole file, as the reference is measured
    // Matching needs more measured blocks than this minimum. Checking it here separates too little
    // playing from a fault in the matching itself.
    ASSERT_GT (r.a.engine.longTermCount.load(), ref::matchMinimumBlocks);

    // The mix itself at -6 dB: the same shape, so nothing to tune.
    const auto quieter = r.folder.getChildFile ("quieter.wav");
    ASSERT_EQ (runTool ({ "sox", mix.getFullPathName(), quieter.getFullPathName(), "vol", "-6dB" }).exitCode, 0);
    r.panel.loadReference (quieter);
    r.finishLoad();
    ASSERT_TRUE (r.a.engine.hasReference.load());
    // The preset is chosen before the value is read, so the comparison after the match starts from
    // that preset's own equaliser.
    r.a.project.setMasterPreset (1);
    const float before = eqParam (r.a.project, 0);
    r.panel.matchReference();
    ASSERT_EQ (r.a.messages.size(), 1u);
    // The message has a second line with advice to listen again; the numbers are in the first, so
    // the text is cut at the line break.
    EXPECT_EQ (r.a.messages[0].second.upToFirstOccurrenceOf ("\n", false, false),
               juce::String::fromUTF8 ("Basy 0.0 dB, středy 0.0 dB, výšky 0.0 dB"));
    // An offset under 0.05 dB is shown as 0.0 dB. The same margin, turned into parameter units by
    // the 24 dB span, is allowed here: about 0.002.
    EXPECT_NEAR (eqParam (r.a.project, 0), before, 0.05f / 24.0f);
    EXPECT_EQ (r.a.undos, 1);

    // The mix with 10 dB more bass: matching raises the master's bass.
    const auto bassy = r.folder.getChildFile ("bassy.wav");
    // The lower overall level does not count against the match, since shapes are compared and a
    // constant gain cancels.
    ASSERT_EQ (runTool ({ "sox", mix.getFullPathName(), bassy.getFullPathName(), "bass", "+10", "vol", "-10dB" }).exitCode, 0);
    r.panel.loadReference (bassy);
    r.finishLoad();
    // The engine holds the mix's band levels as separate atomics, so they are loaded one by one
    // into the plain array that matchOffsets takes.
    const auto mixBands = [&r] {
        ref::Bands b;
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = r.a.engine.longTermBandRms[i].load();
        return b;
    }();
    // The offsets are worked out here directly from the measured bands first, so a failure tells a
    // wrong measurement from a wrong change to the equaliser.
    const auto offsets = ref::matchOffsets (mixBands, r.a.engine.referenceBandRms);
    EXPECT_GT (offsets.bass, 1.0f);
    r.panel.matchReference();
    // The value from before the first match still serves as the base. That match could move it by
    // about 0.002, while more than 1 dB of offset moves it by more than 1/24, about 0.042.
    EXPECT_GT (eqParam (r.a.project, 0), before);
}

namespace
{
// Exports the project's song as the export dialog does: a 24-bit WAV, no loudness target.
void exportSong (AudioEngine& engine, const juce::File& target)
{
    ExportJob job (&engine, target, 0, false, -14.0f);
    job.startThread();
    // The export runs on its own thread, so the test looks at the flag every 5 ms and gives up
    // after two minutes.
    const auto until = juce::Time::getMillisecondCounter() + 120000;
    while (! job.finished.load() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (5);
    ASSERT_TRUE (job.finished.load()) << "the export did not finish";
    // The flag can be set while the thread is still on its way out, so its end is awaited before
    // the job is destroyed. The result and the error text are read after that.
    EXPECT_TRUE (job.stopThread (30000));
    ASSERT_FALSE (job.failed.load()) << job.getErrorText();
}

// RMS of a minus b, measured by sox: 0 when the two files hold the same samples.
double rmsOfDifference (const juce::File& a, const juce::File& b)
{
    // The inputs are added with gains 1 and -1, which subtracts the second from the first. Both
    // gains are given because sox otherwise scales down the inputs it mixes. The sum goes to no
    // file; stat prints its figures.
    const auto r = runTool ({ "sox", "-m", "-v", "1", a.getFullPathName(), "-v", "-1", b.getFullPathName(), "-n", "stat" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
    const auto line = r.output.fromFirstOccurrenceOf ("RMS     amplitude:", false, false).upToFirstOccurrenceOf ("\n", false, false);
    // Text without a number would turn into 0, the very value that means the files are identical,
    // so an absent figure has to fail here.
    EXPECT_TRUE (line.trim().isNotEmpty()) << r.output;
    return line.trim().getDoubleValue();
}

// The level of one file by the same sox figure. It serves as the divisor that makes a difference
// relative to the song's own loudness.
double rmsOf (const juce::File& file)
{
    const auto r = runTool ({ "sox", file.getFullPathName(), "-n", "stat" });
    return r.output.fromFirstOccurrenceOf ("RMS     amplitude:", false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getDoubleValue();
}
} // namespace

// What "Doladit master podle reference" changed is saved with the song: the song saved and opened
// again exports the very samples it exported right after the tuning, not the preset's own sound.
TEST (MasterReference, ATunedSongSavedAndReopenedExportsAsBeforeTheSave)
{
    BRENVO_REQUIRE_TOOL ("sox");
    ReferenceRig r;
    const auto mix = r.wav ("mix.wav", programme (8.0, enginetest::kRate));
    r.playMix (mix, 8.0);
    const auto bright = r.folder.getChildFile ("bright.wav");
    // Less bass and more treble than the mix give a reference of clearly different shape, so the
    // match has something to change.
    ASSERT_EQ (runTool ({ "sox", mix.getFullPathName(), bright.getFullPathName(), "bass", "-10", "treble", "+10", "vol", "-10dB" }).exitCode, 0);
    r.panel.loadReference (bright);
    r.finishLoad();
    r.panel.matchReference();
    ASSERT_EQ (r.a.project.masterPreset, 3);
    // A condition for the rest of the test: if the equaliser still had the preset's values, equal
    // exports would not show that the tuning was saved.
    ASSERT_NE (r.a.project.masterEqValues(), masterPresetEqValues (3)) << "nothing was tuned";

    const auto tuned = r.folder.getChildFile ("tuned.wav");
    // The first export comes before the save, from the project still in memory, and is the sound
    // the reopened song has to reproduce.
    exportSong (r.a.engine, tuned);
    const auto song = r.folder.getChildFile ("Song.brenvo");
    juce::String error;
    ASSERT_TRUE (writeProjectFile (r.a.project, song, error)) << error;

    // The song is opened into a second set of actions with its own engine and project, so the
    // tuning can reach it through the file alone. The rate is set to the same value because the
    // two exports are compared sample by sample.
    RecordingMixActions opened;
    opened.engine.sampleRate.store (enginetest::kRate);
    std::vector<Track> tracks;
    // Starting at -1 means that the later check for 0 also proves the reader set the count.
    int missing = -1;
    ASSERT_TRUE (readProjectFile (song, opened.project, opened.engine.formatManager, tracks, missing, error)) << error;
    ASSERT_EQ (missing, 0);
    {
        // The reader hands over the tracks separately, and they are swapped in under the project's
        // lock. A swap keeps the lock short, and the former tracks are freed later, outside it.
        const ScopedLock sl (opened.project.lock);
        std::swap (opened.project.tracks, tracks);
    }
    const auto reopened = r.folder.getChildFile ("reopened.wav");
    exportSong (opened.engine, reopened);
    // No tolerance: both exports come from the same code and settings, so a single differing
    // sample already counts.
    EXPECT_EQ (rmsOfDifference (tuned, reopened), 0.0);

    // The same song at the preset's own EQ sounds clearly different: the tuning is audible.
    opened.project.setMasterPreset (3);
    const auto untuned = r.folder.getChildFile ("untuned.wav");
    exportSong (opened.engine, untuned);
    // The difference is measured against the song's level, and -40 dB is one hundredth of it. A
    // difference of 0.002 in a song at 0.1 gives 0.02, about -34 dB, which passes.
    EXPECT_GT (juce::Decibels::gainToDecibels (rmsOfDifference (tuned, untuned) / rmsOf (tuned)), -40.0);
}

TEST (MasterReference, FailedCancelledAndReplacedLoadsKeepTheOldOne)
{
    ReferenceRig r;
    // The name has accents and a dot inside, so the button text checks both the UTF-8 path and
    // that only the extension is cut off.
    const auto good = r.wav (juce::String::fromUTF8 ("Dobrá.píseň.wav"), programme (3.0, enginetest::kRate));
    r.panel.loadReference (good);
    EXPECT_TRUE (r.panel.isLoadingReference());
    EXPECT_TRUE (r.panel.referenceButtonText().startsWith (juce::String::fromUTF8 ("Reference: načítám… ")));
    r.finishLoad();
    EXPECT_EQ (r.panel.referenceButtonText(), juce::String::fromUTF8 ("Reference: Dobrá.píseň ▾"));
    // The pointer itself is kept, not the name or the length, so a fresh load of the same file can
    // be told from the reference that stayed.
    const auto installed = r.a.engine.referenceSource;

    // Not audio: a message, and the reference stays.
    const auto text = r.folder.getChildFile ("poznamky.mp3");
    text.replaceWithText (juce::String::fromUTF8 ("tohle není zvuk"));
    r.panel.loadReference (text);
    r.finishLoad();
    ASSERT_EQ (r.a.messages.size(), 1u);
    EXPECT_EQ (r.a.messages[0].first, juce::String::fromUTF8 ("Referenci se nepodařilo načíst"));
    EXPECT_TRUE (r.a.messages[0].second.startsWith (text.getFullPathName()));
    EXPECT_EQ (r.a.engine.referenceSource, installed);

    // Removing while a load runs cancels the load; the reference stays.
    juce::AudioBuffer<float> silence (2, 48000 * 40);
    silence.clear();
    const auto longFile = r.wav ("dlouha.wav", silence);
    // Forty seconds of silence give the worker enough to read that the load is still running when
    // the next line cancels it.
    r.panel.loadReference (longFile);
    // The same menu item has two meanings: during a load it stops the load, and with none running
    // it removes the reference. The second is used near the end of this test.
    r.panel.onReferenceMenu (ref::removeItemId);
    EXPECT_FALSE (r.panel.isLoadingReference());
    EXPECT_EQ (r.a.engine.referenceSource, installed);

    // A second panel's load replaces a running one; a load in either shows in both.
    MasterPanel other (&r.a, 1);
    other.setSize (190, 600);
    r.panel.loadReference (longFile);
    other.loadReference (good);
    // The first panel no longer owns a load, yet its button still shows one, because the text
    // follows the load of either panel.
    EXPECT_FALSE (r.panel.isLoadingReference());
    EXPECT_TRUE (r.panel.referenceButtonText().contains (juce::String::fromUTF8 ("načítám")));
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    // finishLoad polls the rig's own panel, and this load belongs to the other one, so the loop is
    // written out for it.
    while (other.isLoadingReference() && juce::Time::getMillisecondCounter() < until)
        other.pollReferenceLoad();
    // The same file was loaded again, which makes a new source. The message count stays at one:
    // the cancelled and the replaced load reported nothing.
    EXPECT_NE (r.a.engine.referenceSource, installed);
    EXPECT_EQ (r.a.messages.size(), 1u);

    // A/B needs a reference; removing it switches A/B off.
    r.panel.toggleAb();
    EXPECT_TRUE (r.a.engine.abActive.load());
    r.panel.onReferenceMenu (ref::removeItemId);
    EXPECT_FALSE (r.a.engine.abActive.load());
    EXPECT_FALSE (r.a.engine.hasReference.load());
    // With no reference left, the toggle has to do nothing instead of switching to an empty side.
    r.panel.toggleAb();
    EXPECT_FALSE (r.a.engine.abActive.load());
    EXPECT_EQ (r.panel.referenceButtonText(), juce::String::fromUTF8 ("Reference: načíst…"));
}

TEST (MasterReference, MatchItemWaitsForTheMixToPlay)
{
    ReferenceRig r;
    // Builds the menu afresh for each question, since the items' state is fixed when it is made,
    // and tells whether the item can be chosen. An item that is not in the menu counts as
    // disabled.
    const auto menuItem = [&r] (int id) {
        const auto menu = r.panel.referenceMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == id)
                return it.getItem().isEnabled;
        return false;
    };
    EXPECT_FALSE (menuItem (ref::removeItemId));
    EXPECT_FALSE (menuItem (ref::matchItemId));
    r.panel.loadReference (r.wav ("a.wav", programme (2.0, enginetest::kRate)));
    r.finishLoad();
    EXPECT_TRUE (menuItem (ref::removeItemId));
    EXPECT_FALSE (menuItem (ref::matchItemId)) << "nothing played yet";
    // The count is written directly in place of playing. With a reference loaded, this change
    // alone has to switch the item from off to on.
    r.a.engine.longTermCount.store (51);
    EXPECT_TRUE (menuItem (ref::matchItemId));
}

// A float file whose samples overflow the measure (random bits read as floats, a sine at 1e20) is
// refused with the load-failure message: no reference, the master equaliser untouched. A file cut
// off short loads as far as it goes and says so, as an import does.
TEST (MasterReference, UnmeasurableFilesAreRefusedAndCutOffOnesSaySo)
{
    ReferenceRig r;
    r.a.project.setMasterPreset (3);
    const float eqBefore = eqParam (r.a.project, 0);
    const int n = (int) enginetest::kRate * 2;

    juce::AudioBuffer<float> randomBits (2, n), loud (2, n);
    // A fixed seed gives the same bits in each run, so a failure can be repeated.
    juce::Random random (43);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const auto bits = (juce::uint32) random.nextInt();
            float v;
            // The bits are copied as they are; a cast would turn the integer into an ordinary
            // number of the same size. About one pattern in 256 has all exponent bits set and
            // reads as an infinity or NaN.
            std::memcpy (&v, &bits, sizeof (v));
            randomBits.setSample (ch, i, v);
            // 1e20 fits in a float, whose limit is about 3.4e38, but its square, 1e40, does not.
            // Each sample is valid by itself, and the overflow appears once power is measured in
            // floats.
            loud.setSample (ch, i, 1.0e20f * (float) std::sin (0.06 * i));
        }

    for (const auto& [name, audio] : { std::pair { "nahodne.wav", &randomBits }, std::pair { "hlasite.wav", &loud } })
    {
        SCOPED_TRACE (name);
        // Messages are cleared for each file, so the count below belongs to this load.
        r.a.messages.clear();
        r.panel.loadReference (r.wav (name, *audio));
        r.finishLoad();
        EXPECT_FALSE (r.a.engine.hasReference.load());
        ASSERT_EQ (r.a.messages.size(), 1u);
        EXPECT_EQ (r.a.messages[0].first, juce::String::fromUTF8 ("Referenci se nepodařilo načíst"));
        // The text speaks of loudness, which shows that the file was refused by the measurement
        // and not as unreadable.
        EXPECT_TRUE (r.a.messages[0].second.contains (juce::String::fromUTF8 ("hlasitost"))) << r.a.messages[0].second;
        // Matching is asked for although no reference was installed; the equaliser must keep its
        // exact value.
        r.panel.matchReference();
        EXPECT_EQ (eqParam (r.a.project, 0), eqBefore);
    }

    // The last quarter of a 4 s file cut away: the reference is the 3 s that are there.
    r.a.messages.clear();
    const auto cut = r.wav ("zkracena.wav", programme (4.0, enginetest::kRate));
    const auto bytes = cut.getSize();
    // Takes 44 bytes as the header and removes a quarter of the rest: of 4,000,044 bytes,
    // 1,000,000 go. The header is left as it was and still announces four seconds, which is how
    // the loader can tell that sound is gone.
    ASSERT_EQ (::truncate (cut.getFullPathName().toRawUTF8(), (off_t) (bytes - (bytes - 44) / 4)), 0);
    r.panel.loadReference (cut);
    r.finishLoad();
    ASSERT_TRUE (r.a.engine.hasReference.load());
    EXPECT_NEAR (r.a.engine.referenceSource->getLengthSeconds(), 3.0, 0.01);
    // This load succeeds and still leaves a message, so a message alone does not mean that a
    // reference was refused.
    ASSERT_EQ (r.a.messages.size(), 1u);
    EXPECT_EQ (r.a.messages[0].first, juce::String::fromUTF8 ("Zvuk je poškozený"));
    EXPECT_TRUE (r.a.messages[0].second.contains (juce::String::fromUTF8 ("je zkrácený: načetlo se jen 3,00 s z 4,00 s.")))
        << r.a.messages[0].second;
}
