/*
 * Pins down how the program starts: how large its window and scaled contents are, when the splash
 * screen closes, which project opens and which stale files are cleared away. The pure rules run
 * over small tables of inputs and expected results, while the project rules work on real files in
 * a fresh folder for each test. The command line and the after-update note are tried separately
 * first, then together through startupProject, which ranks them. The last test writes into the
 * program's own settings, audio and temporary folders instead.
 */
#include "app/ShellRules.h"
#include "app/SplashScreen.h"
#include "arrangement/RenderEdits.h"
#include "platform/UserFolders.h"
#include "support/HoldingProcess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace brenvo::shell;

// The scale is the smaller of w / 1600 and h / 860, held between 0.5 and 1, and the layout size is
// the host size divided by it. So 984 x 537 gives min (0.615, 0.624) = 0.615. A host above the
// design size keeps scale 1 and gets the extra room as layout.
TEST (ShellRules, HostScaleFitsDesignSizeWithoutEnlargingOrHalving)
{
    struct Case { int w, h; float scale; int layoutW, layoutH; };
    const Case cases[] = {
        { 1600, 860, 1.0f, 1600, 860 },
        { 800, 430, 0.5f, 1600, 860 },
        { 2400, 1300, 1.0f, 2400, 1300 },
        { 1200, 645, 0.75f, 1600, 860 },
        { 1200, 860, 0.75f, 1600, 1147 },  // the narrower side sets the scale
        { 1560, 645, 0.75f, 2080, 860 },
        { 400, 200, 0.5f, 800, 400 },      // below half the component stays at half size
        { 984, 537, 0.615f, 1600, 873 },   // a 1024 × 600 screen's window
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        EXPECT_NEAR (hostScale (c.w, c.h), c.scale, 0.001f);
        const auto size = hostLayoutSize (c.w, c.h);
        // One pixel of slack, as the division may not come out whole: 860 / 0.75 is 1146.67.
        EXPECT_NEAR (size.x, c.layoutW, 1);
        EXPECT_NEAR (size.y, c.layoutH, 1);
    }
}

// Each side is the user area less 40, capped at 1600 x 900. The minimum is 1100 x 640 unless the
// window itself is smaller: 1024 x 600 leaves 984 x 560, which is then the minimum too, since 1100
// would not fit that screen.
TEST (ShellRules, FirstWindowSizeFollowsTheUserArea)
{
    struct Case { int w, h; WindowPlan plan; };
    const Case cases[] = {
        { 1280, 720, { 1240, 680, 1100, 640 } },
        { 1024, 600, { 984, 560, 984, 560 } },
        { 1920, 1080, { 1600, 900, 1100, 640 } },
        { 1600, 900, { 1560, 860, 1100, 640 } },
    };
    for (const auto& c : cases)
    {
        const auto plan = initialWindowPlan ({ 0, 0, c.w, c.h });
        EXPECT_EQ (plan.width, c.plan.width) << c.w;
        EXPECT_EQ (plan.height, c.plan.height) << c.h;
        EXPECT_EQ (plan.minWidth, c.plan.minWidth) << c.w;
        EXPECT_EQ (plan.minHeight, c.plan.minHeight) << c.h;
    }
}

TEST (ShellRules, SplashTimeSettingIsReadLikeStrtol)
{
    struct Case { const char* text; int value; };
    // A number beyond int stops at the int limit instead of wrapping, and "- 3" gives 0 because
    // the space after the sign ends the reading.
    const Case cases[] = { { "", 0 }, { "abc", 0 }, { "  -42x", -42 }, { "+7", 7 }, { "10000", 10000 },
                           { "12.5", 12 }, { "- 3", 0 }, { "99999999999999", 2147483647 }, { "-99999999999999", -2147483647 - 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (leadingInteger (c.text), c.value) << c.text;
}

TEST (ShellRules, SplashClosesAtItsTimeButNeverSoonerThan350MsAfterTheWindow)
{
    struct Case { const char* setting; juce::uint32 elapsed; int delay; };
    // Text without a number counts as 0, not as unset: "nic" at 400 ms gives the 350 floor, where
    // the unset 1800 would leave 1400.
    const Case cases[] = {
        { "", 500, 1300 },     // unset: 1800 ms from start
        { "", 1400, 400 },
        { "", 1500, 350 },     // 300 left: raised to 350
        { "", 5000, 350 },     // a long scan
        { "0", 400, 350 },
        { "-500", 400, 350 },
        { "nic", 400, 350 },
        { "10000", 800, 9200 }, // stays until 10 s after start
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        // Only the unsigned difference of the two times may count. In the second call 0xffffff00 +
        // 500 wraps to 244, yet 244 minus the start is 500 again, so both calls must agree.
        EXPECT_EQ (splashCloseDelayMs (c.setting, 1000, 1000 + c.elapsed), c.delay);
        // The millisecond counter may wrap between start and now.
        EXPECT_EQ (splashCloseDelayMs (c.setting, 0xffffff00u, 0xffffff00u + c.elapsed), c.delay);
    }
}

TEST (ShellRules, ScannedFileNameIsTheLastPathPart)
{
    EXPECT_EQ (scannedFileName ("/usr/lib/vst3/ZamDelay.vst3"), "ZamDelay.vst3");
    // Backslashes split the path on Linux too, where they are ordinary file name characters.
    EXPECT_EQ (scannedFileName ("C:\\VST3\\Reverb.vst3"), "Reverb.vst3");
    EXPECT_EQ (scannedFileName ("Plain"), "Plain");
    EXPECT_EQ (scannedFileName ("/dir/"), "");
}

namespace
{
// The name may be a path such as "A/A.brenvo", so missing parent folders are made before the file
// is written.
juce::File makeFile (const juce::File& folder, const juce::String& name)
{
    auto f = folder.getChildFile (name);
    f.getParentDirectory().createDirectory();
    // EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE (f.replaceWithText ("{}"));
    return f;
}
} // namespace

TEST (ShellRules, CommandLineNamesAnExistingBrenvoFile)
{
    const auto dir = brenvo::test::freshFolder ("cmdline");
    // The space in the folder name must survive an unquoted command line, and the capitals show
    // that the extension is compared without regard to case.
    const auto song = makeFile (dir, juce::String::fromUTF8 ("Moje písně/Song.BRENVO"));
    makeFile (dir, "notes.txt");
    // It exists and has the right extension, so only a check for a regular file turns it down.
    dir.getChildFile ("folder.brenvo").createDirectory();

    struct Case { juce::String line; juce::File expected; };
    const Case cases[] = {
        { "\"" + song.getFullPathName() + "\"", song },
        { "'" + song.getFullPathName() + "'", song },
        { "  " + song.getFullPathName() + "  ", song },
        { juce::String::fromUTF8 ("Moje písně/Song.BRENVO"), song }, // relative to the working folder
        { dir.getChildFile ("folder.brenvo").getFullPathName(), {} },
        { dir.getChildFile ("missing.brenvo").getFullPathName(), {} },
        { dir.getChildFile ("notes.txt").getFullPathName(), {} },
        { "", {} },
        { "\"", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (projectFromCommandLine (c.line, dir), c.expected) << c.line;
}

TEST (ShellRules, AfterUpdateFileIsAlwaysDeletedAndOnlyAnExistingAbsolutePathIsOpened)
{
    const auto dir = brenvo::test::freshFolder ("afterupdate");
    const auto song = makeFile (dir, "Song/Song.brenvo");
    const auto note = dir.getChildFile ("po-aktualizaci.txt");

    struct Case { juce::String text; juce::File expected; };
    const Case cases[] = {
        { song.getFullPathName(), song },
        { "\r\n" + song.getFullPathName() + "\n", song },
        { dir.getChildFile ("gone.brenvo").getFullPathName(), {} },
        { dir.getChildFile ("Song").getFullPathName(), {} }, // a folder
        { "Song/Song.brenvo", {} },                           // relative: not ours to guess
        { "", {} },
    };
    for (const auto& c : cases)
    {
        // Each take deletes the note, so it is written anew for every case. Without the assert, a
        // failed write would let the cases that expect no project pass for the wrong reason.
        ASSERT_TRUE (note.replaceWithText (c.text));
        EXPECT_EQ (takeAfterUpdateProject (note), c.expected) << c.text;
        EXPECT_FALSE (note.exists()) << c.text;
    }
    // The loop has left no note behind: a start without one yields no project.
    EXPECT_EQ (takeAfterUpdateProject (note), juce::File());
}

TEST (ShellRules, CommandLineProjectWinsAndLeavesTheAfterUpdateFileAlone)
{
    const auto dir = brenvo::test::freshFolder ("startup");
    const auto named = makeFile (dir, "A/A.brenvo");
    const auto left = makeFile (dir, "B/B.brenvo");
    const auto note = dir.getChildFile ("po-aktualizaci.txt");
    ASSERT_TRUE (note.replaceWithText (left.getFullPathName()));

    // This call must come first: the note it leaves in place is what the next call falls back on.
    EXPECT_EQ (startupProject (named.getFullPathName(), dir, note), named);
    EXPECT_TRUE (note.existsAsFile());

    EXPECT_EQ (startupProject (dir.getChildFile ("missing.brenvo").getFullPathName(), dir, note), left);
    EXPECT_FALSE (note.exists());
}

TEST (ShellRules, AfterUpdateFileLivesInTheSettingsFolder)
{
    EXPECT_EQ (afterUpdateFile().getFileName(), "po-aktualizaci.txt");
    EXPECT_EQ (afterUpdateFile().getParentDirectory().getFileName(), "Brenvo");
    // The last test creates and removes files in the settings folder, so that folder must never be
    // the real user's.
    EXPECT_TRUE (afterUpdateFile().isAChildOf (brenvo::test::testHome()));
}

TEST (Splash, ProgressIsClampedAndTheBarEasesTwelvePercentPerTick)
{
    SplashScreen splash (false);
    splash.setStatus ("x", 1.7f);
    EXPECT_EQ (splash.getTargetProgress(), 1.0f);
    splash.setStatus ("x", -0.2f);
    EXPECT_EQ (splash.getTargetProgress(), 0.0f);

    // Setting a status moves only the target. The bar still shows 0 here, although the target has
    // been at 1 and back.
    splash.setStatus (juce::String::fromUTF8 ("Hledám pluginy VST3: a.vst3"), 0.5f);
    splash.step();
    // Each step covers 12 % of the gap that is left: 0.5 * 0.12 = 0.06, then 0.44 * 0.12 more,
    // which makes 0.1128.
    EXPECT_NEAR (splash.getShownProgress(), 0.06f, 1e-6f);
    splash.step();
    EXPECT_NEAR (splash.getShownProgress(), 0.06f + 0.44f * 0.12f, 1e-6f);
    for (int i = 0; i < 200; ++i)
        splash.step();
    EXPECT_NEAR (splash.getShownProgress(), 0.5f, 1e-4f);
}

// At start, what killed runs left in the program's own folders goes: temporaries in the settings
// folders it writes (the preset browser's folders among them), half-written renders, downloads
// and package staging. What a live run writes stays in each of them, so does what another process
// holds open, and nothing in a folder the user made in the settings folder is touched, be it
// named like a temporary.
TEST (ShellRules, AKilledRunsLeftoversGoAtTheNextStart)
{
    // The parent process is certain to be another one than this test and alive while it runs. The
    // number 999999999 in the other names is beyond Linux's highest process id, so it stands for a
    // dead run.
    const auto live = juce::String ((int) ::getppid());
    // Backdated, so that no file can stay merely for being fresh.
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (5);
    const auto temp = brenvo::platform::tempFolder();
    const auto settings = brenvo::platform::appDataFolder();
    // The flag is true for a file the cleanup must remove.
    std::vector<std::pair<juce::File, bool>> left;
    for (const auto& folder : { settings, settings.getChildFile ("presets"), settings.getChildFile (juce::String::fromUTF8 ("presets/Moje bicí")),
                                settings.getChildFile ("layouts"), settings.getChildFile ("zkratky-sady"), brenvo::frozenTracksFolder(),
                                brenvo::editedAudioFolder(), temp })
    {
        left.push_back ({ folder.getChildFile (".a.wav.tmp-999999999-Ab3dE5"), true });
        left.push_back ({ folder.getChildFile (".a.wav.tmp-" + live + "-Ab3dE5"), false });
    }
    // Two of these folders are themselves named like a dead run's temporary, one of them under
    // "presets", whose ordinary subfolder is cleaned. The files inside must stay all the same.
    for (const auto* userFolder : { "moje zalohy", ".a.json.tmp-999999999-Fo1dEr", "presets/.a.json.tmp-999999999-Fo1dEr" })
        left.push_back ({ settings.getChildFile (juce::String::fromUTF8 (userFolder)).getChildFile (".a.wav.tmp-999999999-Ab3dE5"), false });
    // The name alone would condemn this file; only the process holding it open keeps it.
    const auto held = settings.getChildFile (".b.json.tmp-999999999-H0ldMe");
    left.push_back ({ held, false });
    left.push_back ({ temp.getChildFile ("Brenvo-Setup-0.9.4-999999999"), true });
    left.push_back ({ temp.getChildFile ("Brenvo-Setup-0.9.4-" + live), false });
    for (const auto& [file, goes] : left)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x") && file.setLastModificationTime (old)) << file.getFullPathName();
    }
    // Started after the files are written, because replaceWithText swaps a new file into place and
    // an earlier holder would keep the old one open.
    brenvo::test::HoldingProcess holder (held, brenvo::test::HoldingProcess::Way::open);
    ASSERT_TRUE (holder.ready());
    // A folder, so it is kept out of `left`, whose entries are written and checked as files.
    const auto staging = temp.getChildFile ("brenvo-balik-999999999-1");
    ASSERT_TRUE (staging.getChildFile ("Song").createDirectory());

    // Eight temporaries, one from each folder in the first loop, one download and the staging
    // folder, which counts once whatever it contains.
    EXPECT_EQ (removeKilledRunsLeftovers(), 10);
    for (const auto& [file, goes] : left)
        EXPECT_EQ (file.existsAsFile(), ! goes) << file.getFullPathName();
    EXPECT_FALSE (staging.exists());
}
