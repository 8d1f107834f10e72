/*
 * Fills voice profiles with known sums and checks the cells and Czech texts that readStats derives
 * from them, then drives a Controller as a window would. A point goes through hitTest, which
 * depends on the page and the selected note, and the resulting code goes to click, which changes
 * the profile and the controller's state. Time comes from a settable clock, so timeouts need no
 * waiting. Saving uses the one path from VoiceProfile::file(), so tests that check it clear that
 * path first.
 */
#include "effects/VoiceProfile.h"
#include "tune/VoiceMapModel.h"

#include <gtest/gtest.h>

namespace vm = brenvo::voicemap;

namespace
{
juce::String cz (const char* s)
{
    return juce::String::fromUTF8 (s);
}

// The profile keeps sums weighted by time, not averages: 10 s at -12 cents is stored as -120 and
// 1440, and dividing by the seconds gives the mean back.
void sing (VoiceProfile& p, int note, float seconds, float meanCents = 0.0f)
{
    auto& n = p.statsFor (note);
    n.seconds.store (seconds);
    n.centsSum.store (meanCents * seconds);
    n.centsSquareSum.store (meanCents * meanCents * seconds);
}

struct Clocked
{
    std::int64_t t = 1000000;
    // The returned function reads t through this object, so a Clocked must outlive its Controller;
    // the tests declare it first for that reason.
    vm::Controller::Clock clock() { return [this] { return t; }; }
};
} // namespace

TEST (VoiceMap, EmptyProfileShowsNothingYet)
{
    VoiceProfile p;
    const auto s = vm::readStats (p);
    EXPECT_EQ (s.rangeText, cz ("zatím nic"));
    EXPECT_EQ (s.mostSungText, cz ("zatím nic"));
    EXPECT_EQ (s.vibratoText, cz ("zatím nic"));
    // learnedMinutes is in minutes while the formatter takes seconds.
    EXPECT_EQ (vm::formatSingingTime (s.learnedMinutes * 60.0f), cz ("zatím nic"));
    EXPECT_TRUE (s.cells.empty());
    EXPECT_EQ (s.notesInMap, 0);
}

TEST (VoiceMap, ShortNotesAreDrawnButNotCountedAndOnlyTheTop24Shown)
{
    VoiceProfile p;
    sing (p, 50, 1.0f);
    auto s = vm::readStats (p);
    ASSERT_EQ (s.cells.size(), 1u);
    EXPECT_EQ (s.rangeText, cz ("zatím nic"));
    EXPECT_EQ (s.mostSungText, cz ("zatím nic"));

    // 30 notes: the 24 longest are drawn, in pitch order; 6 short ones drop out.
    VoiceProfile many;
    // Notes 40 to 45 get 0.60 to 0.65 s and notes 46 to 69 get 11 to 34 s, so the cut to 24 falls
    // between 45 and 46.
    for (int i = 0; i < 30; ++i)
        sing (many, 40 + i, i < 6 ? 0.6f + 0.01f * (float) i : 5.0f + (float) i);
    s = vm::readStats (many);
    ASSERT_EQ (s.cells.size(), 24u);
    EXPECT_EQ (s.notesInMap, 30);
    EXPECT_EQ (s.cells.front().note, 46);
    EXPECT_EQ (s.cells.back().note, 69);
    for (size_t i = 1; i < s.cells.size(); ++i)
        EXPECT_LT (s.cells[i - 1].note, s.cells[i].note);
    EXPECT_NEAR (s.cells[1].bounds.getX() - s.cells[0].bounds.getX(), 1084.0f / 24.0f, 1.0e-3f);
    // The range starts at B2, note 47, although note 46 is drawn as well.
    EXPECT_EQ (s.rangeText, cz ("B2 až A4"));
    EXPECT_EQ (s.mostSungText, cz ("G4, G♯4, A4"));
}

TEST (VoiceMap, VibratoAndLearnedTime)
{
    VoiceProfile p;
    // Two flips make one vibrato cycle, so 108 flips in 10 s are 5.4 Hz. The mean square gives an
    // RMS of 27 cents, and a sine's peak is that times the square root of 2, about 38.
    p.vibratoSeconds.store (10.0f);
    p.vibratoFlips.store (108.0f);
    p.vibratoSquareSum.store (10.0f * 27.0f * 27.0f);
    EXPECT_EQ (vm::readStats (p).vibratoText, cz ("5,4 Hz, ±38 ct"));
    p.vibratoSeconds.store (2.9f);
    EXPECT_EQ (vm::readStats (p).vibratoText, cz ("zatím nic"));

    // Czech has separate plural forms for 1, for 2 to 4 and for 5 or more, hence the three minute
    // cases.
    EXPECT_EQ (vm::formatSingingTime (42.4f), cz ("42 s zpěvu"));
    EXPECT_EQ (vm::formatSingingTime (60.0f), cz ("1 minuta zpěvu"));
    EXPECT_EQ (vm::formatSingingTime (180.0f), cz ("3 minuty zpěvu"));
    EXPECT_EQ (vm::formatSingingTime (300.0f), cz ("5 minut zpěvu"));
}

TEST (VoiceMap, FiveBadMarksLimitTheNoteAndThePopupSaysSo)
{
    VoiceProfile p;
    sing (p, 60, 10.0f, -12.0f);
    Clocked c;
    vm::Controller map (p, c.clock());
    ASSERT_EQ (map.stats.cells.size(), 1u);
    const auto centre = map.stats.cells[0].bounds.getCentre();
    map.click (vm::hitTest (centre, 0, map.stats, map.selectedNote));
    EXPECT_EQ (map.selectedNote, 60);
    // The popup's place follows from the column's centre, so the button's position has to be
    // worked out from it.
    const float left = vm::popupLeft (centre.x);
    const juce::Point<float> bad { left + 150.0f, 317.0f };
    for (int i = 0; i < 5; ++i)
        map.click (vm::hitTest (bad, 0, map.stats, map.selectedNote));
    EXPECT_FLOAT_EQ (p.statsFor (60).strength.load(), 0.4f);
    EXPECT_FLOAT_EQ (p.statsFor (60).formantOffset.load(), 0.45f);
    // The text shows the strength 0.4 as 40 % and the formant offset 0.45 as 45 %, and turns the
    // sign of the mean into a word for lower.
    const auto text = vm::popupText (map.stats.cells[0]);
    EXPECT_TRUE (text.startsWith (cz ("C4: zpíváš průměrně o 12 ct níž. ")));
    EXPECT_TRUE (text.contains ("omezil na 40 %")) << text;
    EXPECT_TRUE (text.contains ("z 45 %")) << text;
    EXPECT_TRUE (map.stats.cells[0].trouble);

    // A click in the popup's text closes it; the column toggles.
    map.click (vm::hitTest ({ left + 100.0f, 260.0f }, 0, map.stats, map.selectedNote));
    EXPECT_EQ (map.selectedNote, -1);
    // With dirty cleared, the controller has no unsaved change left when it is destroyed.
    p.dirty.store (false);
}

TEST (VoiceMap, ResetNeedsTwoClicksWithinFourSeconds)
{
    VoiceProfile p;
    sing (p, 60, 10.0f);
    Clocked c;
    vm::Controller map (p, c.clock());
    map.click (6);
    EXPECT_TRUE (map.resetArmed());
    c.t += 5000;
    EXPECT_FALSE (map.resetArmed());
    // The first arming has lapsed after 5 s, so this click counts as a first one and the 10 s of
    // singing stay.
    map.click (6); // arms again
    EXPECT_FLOAT_EQ (p.statsFor (60).seconds.load(), 10.0f);
    c.t += 2000;
    map.click (6);
    EXPECT_FLOAT_EQ (p.statsFor (60).seconds.load(), 0.0f);
    EXPECT_FALSE (map.resetArmed());
}

TEST (VoiceMap, CalibrationEndsAfterThirtySecondsAndSaves)
{
    VoiceProfile p;
    // Removing any earlier file means that finding one later proves this run wrote it.
    VoiceProfile::file().deleteFile();
    Clocked c;
    {
        vm::Controller map (p, c.clock());
        map.click (5);
        EXPECT_TRUE (p.calibrating.load());
        p.calibrationSeconds.store (36.0f);
        p.dirty.store (true);
        EXPECT_EQ (map.calibrationCaptured(), 12);
        int ticks = 0;
        // The cap of 200 ticks, 50 s of clock time, keeps a calibration that fails to end from
        // hanging the test.
        while (p.calibrating.load() && ticks < 200)
        {
            c.t += 250;
            map.tick();
            ++ticks;
        }
        EXPECT_FALSE (p.calibrating.load());
        EXPECT_LE ((std::int64_t) ticks * 250 - 30000, 250);
        EXPECT_GE ((std::int64_t) ticks * 250, 30000);
        EXPECT_EQ (map.calibrationSecondsLeft(), 0);
        EXPECT_TRUE (VoiceProfile::file().existsAsFile());
        EXPECT_FALSE (p.dirty.load());
    }

    // Closing the window mid-calibration stops it and saves.
    VoiceProfile::file().deleteFile();
    {
        vm::Controller map (p, c.clock());
        map.click (5);
        // The feedback leaves the profile with a change to save; the closing brace then destroys
        // the controller, which has to write it.
        p.addFeedback (60, true);
    }
    EXPECT_FALSE (p.calibrating.load());
    EXPECT_TRUE (VoiceProfile::file().existsAsFile());
}

TEST (VoiceMap, AFailedSaveKeepsWhatWasLearnedForTheNextTry)
{
    VoiceProfile p;
    const auto target = VoiceProfile::file();
    target.deleteRecursively();
    target.createDirectory(); // a folder where the file belongs: the write fails
    Clocked c;
    vm::Controller map (p, c.clock());
    p.addFeedback (60, false);
    // The clock stands still here, so the ticks alone must bring about the save attempt.
    for (int i = 0; i < 80; ++i)
        map.tick();
    EXPECT_TRUE (p.dirty.load());
    EXPECT_TRUE (map.saveError.isNotEmpty());
    target.deleteRecursively();
    for (int i = 0; i < 80; ++i)
        map.tick();
    EXPECT_FALSE (p.dirty.load());
    EXPECT_TRUE (target.existsAsFile());
}

TEST (VoiceMap, TabsAndHitTest)
{
    VoiceProfile p;
    Clocked c;
    vm::Controller map (p, c.clock());
    EXPECT_EQ (vm::hitTest ({ 260, 20 }, 0, map.stats, -1), 1);
    EXPECT_EQ (vm::hitTest ({ 500, 20 }, 1, map.stats, -1), 3);
    // The same point is code 4 on page 0 but nothing on page 1.
    EXPECT_EQ (vm::hitTest ({ 40, 75 }, 1, map.stats, -1), 0);
    EXPECT_EQ (vm::hitTest ({ 90, 360 }, 2, map.stats, -1), 9);
    EXPECT_EQ (vm::hitTest ({ 40, 75 }, 0, map.stats, -1), 4);
    EXPECT_EQ (vm::hitTest ({ 900, 75 }, 0, map.stats, -1), 5);
    EXPECT_EQ (vm::hitTest ({ 1080, 75 }, 0, map.stats, -1), 6);
    // Tab codes start at 1 and pages at 0, so code 2 opens page 1.
    map.click (2);
    EXPECT_EQ (map.page, 1);
    const bool learning = p.learning.load();
    map.click (1);
    map.click (4);
    EXPECT_NE (p.learning.load(), learning);
    // The popup opens 28 units right of the column (812 gives 840), or 328 units left of it when
    // the column is too far right (900 gives 572).
    EXPECT_FLOAT_EQ (vm::popupLeft (1100.0f), 772.0f);
    EXPECT_FLOAT_EQ (vm::popupLeft (100.0f), 128.0f);
    EXPECT_FLOAT_EQ (vm::popupLeft (812.0f), 840.0f);
    EXPECT_FLOAT_EQ (vm::popupLeft (900.0f), 572.0f);
    p.dirty.store (false);
}
