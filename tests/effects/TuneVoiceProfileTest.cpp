// The learned voice profile: its file round trip, lenient reading, marks, and lock-free sums.

#include "effects/VoiceProfile.h"
#include "platform/UserFolders.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// Writes the text as a profile file and hands it back for loading. The empty-file case below
// follows cases that leave a set-aside copy beside the profile, so the tests count on the folder
// starting out empty at each call.
juce::File writeProfile (const juce::String& text)
{
    const auto file = brenvo::test::freshFolder ("profile").getChildFile ("hlas-profil.json");
    file.replaceWithText (text);
    return file;
}

// Checks a profile for its starting state, which is not all zeros: the strength of an untouched
// note is 1. The ASSERTs leave only this helper at the first note that differs; the calling test
// carries on.
void expectInitial (const VoiceProfile& p)
{
    for (int note = VoiceProfile::lowestNote; note <= VoiceProfile::highestNote; ++note)
    {
        const auto& n = p.statsFor (note);
        ASSERT_EQ (n.seconds.load(), 0.0f) << note;
        ASSERT_EQ (n.goodMarks.load() + n.badMarks.load() + n.centsSum.load() + n.correctedSeconds.load(), 0.0f) << note;
        ASSERT_EQ (n.strength.load(), 1.0f) << note;
        ASSERT_EQ (n.formantOffset.load(), 0.0f) << note;
    }
    EXPECT_EQ (p.learnedSeconds.load(), 0.0f);
    EXPECT_EQ (p.vibratoSeconds.load(), 0.0f);
}
} // namespace

TEST (TuneVoiceProfile, LivesInTheZelvoTuneFolder)
{
    // The path is spelled out here, so a change of folder or file name, which would orphan the
    // profiles users already have, fails the test.
    const auto expected = brenvo::platform::roamingAppDataFolder().getChildFile ("Brenvo/Zelvo Tune/hlas-profil.json");
    EXPECT_EQ (VoiceProfile::file(), expected);
}

TEST (TuneVoiceProfile, SavedProfileReadsBackTheSame)
{
    VoiceProfile a;
    a.learning.store (false);
    a.calibrating.store (true);
    // Errors are summed weighted by time: 12.5 * 2 + (-4) * 1 = 21 for note 57, the sum checked at
    // the end. Learned time over all notes comes to 2 + 1 + 0.5 = 3.5 s.
    a.addLearned (57, 12.5f, 2.0f);
    a.addLearned (57, -4.0f, 1.0f);
    a.addLearned (95, 30.0f, 0.5f);
    // Only the call passing true counts as a flip, while both add their time: 1 flip and 0.25 +
    // 0.5 = 0.75 s.
    a.addVibrato (20.0f, true, 0.25f);
    a.addVibrato (-10.0f, false, 0.5f);
    a.addCorrectedError (57, 3.0f, 0.1f);
    a.addCorrectedError (40, 8.0f, 1.0f); // no learned time, no marks: not written
    // Marks alone, without learned time, are enough to get a note its row in the file.
    a.addFeedback (36, false);
    a.addFeedback (70, true);

    // The test does not create the "Zelvo Tune" folder, so saving succeeds only if saveTo makes
    // it.
    const auto file = brenvo::test::freshFolder ("roundtrip").getChildFile ("Zelvo Tune/hlas-profil.json");
    juce::String error;
    ASSERT_TRUE (a.saveTo (file, error)) << error;
    EXPECT_TRUE (error.isEmpty());

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n")) << "CR LF line ends only";
    const int verze = text.indexOf ("\"verze\""), uceni = text.indexOf ("\"uceni\""), sekundy = text.indexOf ("\"sekundy\""),
              vibrato = text.indexOf ("\"vibrato\""), tony = text.indexOf ("\"tony\"");
    // indexOf gives -1 for a missing key, so the chain fails both for a wrong order and for an
    // absent key.
    EXPECT_TRUE (0 < verze && verze < uceni && uceni < sekundy && sekundy < vibrato && vibrato < tony) << text;
    const auto rows = juce::JSON::parse (text).getProperty ("tony", {});
    ASSERT_EQ (rows.size(), 4) << "notes 36, 57, 70 and 95";
    // Rows run in ascending note order: 36 comes first and 57 second, although 57 was added first.
    EXPECT_EQ ((int) rows[0][0], 36);
    EXPECT_EQ (rows[1].size(), 10);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 1)
        << "no temporary file left beside it";

    VoiceProfile b;
    // Set to the opposite of what was saved, so the false below can only come from the file.
    b.learning.store (true);
    ASSERT_TRUE (b.loadFrom (file));
    EXPECT_FALSE (b.learning.load());
    EXPECT_FALSE (b.calibrating.load()) << "calibrating is never stored";
    EXPECT_EQ (b.calibrationSeconds.load(), 0.0f);
    // Exact comparison here and in the loop: the numbers in the text must carry enough digits to
    // give back the same float.
    EXPECT_EQ (b.learnedSeconds.load(), a.learnedSeconds.load());
    EXPECT_EQ (b.vibratoSquareSum.load(), a.vibratoSquareSum.load());
    EXPECT_EQ (b.vibratoFlips.load(), 1.0f);
    EXPECT_EQ (b.vibratoSeconds.load(), 0.75f);
    for (int note = VoiceProfile::lowestNote; note <= VoiceProfile::highestNote; ++note)
    {
        const auto& x = a.statsFor (note);
        const auto& y = b.statsFor (note);
        // Note 40 had only a corrected error, so it got no row and its two corrected sums read
        // back as zero. Its other fields were still at their defaults and match anyway.
        const bool written = note != 40;
        EXPECT_EQ (y.seconds.load(), x.seconds.load()) << note;
        EXPECT_EQ (y.centsSum.load(), x.centsSum.load()) << note;
        EXPECT_EQ (y.centsSquareSum.load(), x.centsSquareSum.load()) << note;
        EXPECT_EQ (y.correctedCentsSum.load(), written ? x.correctedCentsSum.load() : 0.0f) << note;
        EXPECT_EQ (y.correctedSeconds.load(), written ? x.correctedSeconds.load() : 0.0f) << note;
        EXPECT_EQ (y.goodMarks.load(), x.goodMarks.load()) << note;
        EXPECT_EQ (y.badMarks.load(), x.badMarks.load()) << note;
        EXPECT_EQ (y.strength.load(), x.strength.load()) << note;
        EXPECT_EQ (y.formantOffset.load(), x.formantOffset.load()) << note;
    }
    EXPECT_NEAR (b.statsFor (57).centsSum.load(), 21.0f, 1e-5f);
    EXPECT_NEAR (b.strengthFor (36), 0.8f, 1e-6f);
}

// Missing, broken or odd files fall back to the documented defaults value by value.
TEST (TuneVoiceProfile, MissingOrBrokenFilesGiveTheDefaults)
{
    {
        VoiceProfile p;
        // Moves the profile away from its defaults first, so a failed load must put them back and
        // not merely leave the members alone.
        p.learning.store (false);
        p.addLearned (60, 5.0f, 1.0f);
        EXPECT_FALSE (p.loadFrom (brenvo::test::freshFolder ("none").getChildFile ("hlas-profil.json")));
        EXPECT_TRUE (p.learning.load()) << "a missing file: learning on";
        EXPECT_FALSE (p.dirty.load());
        expectInitial (p);
    }

    // 200000 nested arrays: a parser that recurses for each bracket could exhaust the stack, so
    // loadFrom has to turn this down without following it to the bottom.
    const auto deep = "{\"uceni\": false, \"tony\": " + juce::String::repeatedString ("[", 200000);
    // Cut-off JSON, valid JSON whose root is not an object, an empty file and the deep nesting all
    // count as broken. Two of them begin with "uceni" false, so learning still being on afterwards
    // shows that nothing was taken from a half-read file.
    for (const juce::String broken : { juce::String ("{ \"uceni\": false, \"tony\": [[60, 1"), juce::String ("[1, 2, 3]"),
                                       juce::String(), juce::String ("\"text\""), deep })
    {
        SCOPED_TRACE (broken.substring (0, 40));
        VoiceProfile p;
        const auto file = writeProfile (broken);
        EXPECT_FALSE (p.loadFrom (file));
        EXPECT_TRUE (p.learning.load());
        expectInitial (p);

        // Kept aside before the next save replaces it; an empty file holds nothing to keep.
        const auto aside = file.getSiblingFile ("hlas-profil-poskozene.json");
        EXPECT_EQ (aside.existsAsFile(), broken.isNotEmpty());
        if (broken.isNotEmpty())
        {
            EXPECT_TRUE (aside.loadFileAsString() == broken);
        }
    }

    VoiceProfile p;
    // One file with many faults still loads, since each bad value is dropped by itself. A row is
    // note, seconds, three further sums and a time, good marks, bad marks, strength and an
    // optional formant offset, so nine items are the least accepted. An unfamiliar "verze" does
    // not stop the load.
    ASSERT_TRUE (p.loadFrom (writeProfile (R"({
        "verze": 7, "sekundy": "a lot", "vibrato": [1, 2],
        "tony": [
            [60, 4, 40, 400, 0, 0, 1, 2, 0.1],
            [61, 1, 0, 0, 0, 0, 0, 0, 0.7, 2],
            [35, 9, 9, 9, 9, 9, 9, 9, 0.5, 0.2],
            [62, 1, 2, 3, 4, 5, 6, 7],
            "junk"
        ] })")));
    EXPECT_FALSE (p.learning.load()) << "no \"uceni\": learning off";
    EXPECT_EQ (p.learnedSeconds.load(), 0.0f);
    EXPECT_EQ (p.vibratoSeconds.load(), 0.0f) << "a vibrato array of two is ignored";
    EXPECT_EQ (p.statsFor (60).seconds.load(), 4.0f);
    EXPECT_EQ (p.statsFor (60).badMarks.load(), 2.0f);
    EXPECT_FLOAT_EQ (p.strengthFor (60), 0.4f) << "0.1 is raised to 0.4";
    EXPECT_EQ (p.formantOffsetFor (60), 0.0f) << "nine items: no formant offset";
    EXPECT_FLOAT_EQ (p.strengthFor (61), 0.7f);
    EXPECT_FLOAT_EQ (p.formantOffsetFor (61), 0.45f) << "2 is lowered to 0.45";
    EXPECT_EQ (p.statsFor (62).seconds.load(), 0.0f) << "a short row is skipped";
    // The row for 35 asked for 0.5, but notes outside the range keep the neutral strength 1 and
    // offset 0.
    EXPECT_EQ (p.strengthFor (35), 1.0f);
    EXPECT_EQ (p.formantOffsetFor (96), 0.0f);
}

TEST (TuneVoiceProfile, MarksMoveStrengthAndFormantWithinTheirLimits)
{
    VoiceProfile p;
    // Each bad mark takes 0.2 off the strength and adds 0.15 to the offset. The third reaches the
    // limits 0.4 and 0.45, and the fourth changes neither, though it is still counted.
    const float strengths[] = { 0.8f, 0.6f, 0.4f, 0.4f };
    const float offsets[] = { 0.15f, 0.3f, 0.45f, 0.45f };
    for (int i = 0; i < 4; ++i)
    {
        p.addFeedback (64, false);
        EXPECT_NEAR (p.strengthFor (64), strengths[i], 1e-6f) << i;
        EXPECT_NEAR (p.formantOffsetFor (64), offsets[i], 1e-6f) << i;
    }
    EXPECT_EQ (p.statsFor (64).badMarks.load(), 4.0f);
    EXPECT_TRUE (p.dirty.exchange (false));

    // A good mark takes the same steps back, starting from the limit: 0.4 + 0.2 = 0.6 and 0.45 -
    // 0.15 = 0.3. The fourth bad mark left no hidden excess to work off first.
    p.addFeedback (64, true);
    EXPECT_NEAR (p.strengthFor (64), 0.6f, 1e-6f);
    EXPECT_NEAR (p.formantOffsetFor (64), 0.3f, 1e-6f);

    p.dirty.store (false);
    for (int outside : { 35, 96, -1 })
    {
        p.addFeedback (outside, false);
        p.addLearned (outside, 10.0f, 1.0f);
        p.addCorrectedError (outside, 10.0f, 1.0f);
    }
    EXPECT_FALSE (p.dirty.load()) << "notes outside 36 ... 95 change nothing";
    EXPECT_EQ (p.learnedSeconds.load(), 0.0f);
}

// A failed save reports it and keeps the changes for the next try; a good one replaces the file.
TEST (TuneVoiceProfile, SaveIfDirtyReportsFailureAndRetries)
{
    // saveIfDirty is tried on the shared instance and the real profile path, so the test has to
    // clear both before and after.
    auto& p = VoiceProfile::instance();
    const auto file = VoiceProfile::file();
    ASSERT_TRUE (p.reset()); // whatever other effects in this process learned
    p.addFeedback (50, true);

    ASSERT_TRUE (file.createDirectory()); // a folder where the file should go: writing must fail
    juce::String error;
    EXPECT_FALSE (p.saveIfDirty (error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (p.dirty.load()) << "still unsaved";

    ASSERT_TRUE (file.deleteRecursively());
    // A valid profile without notes: the row for note 50 found below can only have come from
    // memory, written over this file.
    ASSERT_TRUE (file.replaceWithText ("{ \"verze\": 1, \"uceni\": true, \"tony\": [] }"));
    // error still holds the text of the failed attempt; a successful save must also clear it.
    EXPECT_TRUE (p.saveIfDirty (error)) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_FALSE (p.dirty.load());
    EXPECT_EQ ((int) juce::JSON::parse (file).getProperty ("tony", {})[0][0], 50);

    EXPECT_TRUE (p.saveIfDirty (error)) << "nothing to save is no failure";

    // reset drops the file as well as the values in memory, leaving nothing for later tests in
    // this process.
    EXPECT_TRUE (p.reset());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (p.statsFor (50).goodMarks.load(), 0.0f);
}

// Four threads add 1 to the same sums 20000 times each. Whole numbers up to 2^24 are exact in a
// float, so 80000 is reached without rounding and a single lost addition shows in the exact
// comparison.
TEST (TuneVoiceProfile, ConcurrentAdditionsAreNotLost)
{
    VoiceProfile p;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&p]
        {
            for (int i = 0; i < 20000; ++i)
            {
                p.addLearned (60, 1.0f, 1.0f);
                VoiceProfile::atomicAdd (p.vibratoFlips, 1.0f);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (p.statsFor (60).seconds.load(), 80000.0f);
    EXPECT_EQ (p.learnedSeconds.load(), 80000.0f);
    EXPECT_EQ (p.vibratoFlips.load(), 80000.0f);
}
