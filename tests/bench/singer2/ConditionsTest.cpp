/*
 * Measures what the recording conditions (fan, rooms, phone bands) do to sung phrases. Each test
 * sings a take from a kind and a seed, sends it through applyCondition and has sox measure the
 * result from a temporary WAV file. Levels are mostly judged against the take's own sung level or
 * the dry take measured the same way. Each test first requires sox, without which there is nothing
 * to measure with.
 */
#include "singer2/Conditions.h"
#include "singer2/Phrases.h"

#include "support/Tools.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace singer2;

namespace
{
// sox's RMS level of a stretch of samples, after an optional filter.
double soxRmsDb (const std::vector<float>& samples, double rate, double from, double to, const juce::StringArray& filter = {})
{
    const juce::File wav = juce::File::createTempFile (".wav");
    EXPECT_TRUE (writeWav (wav.getFullPathName().toStdString(), samples, rate, true));
    // The "=" makes trim's second value an end position instead of a length. The filter goes
    // between trim and stats, so the level is that of the filtered stretch.
    juce::StringArray args { "sox", wav.getFullPathName(), "-n", "trim", juce::String (from, 4), "=" + juce::String (to, 4) };
    args.addArray (filter);
    args.add ("stats");
    const auto r = brenvo::test::runTool (args);
    wav.deleteFile();
    const int at = r.output.indexOf ("RMS lev dB");
    EXPECT_GE (at, 0) << r.output;
    // 10 is the length of "RMS lev dB"; the first number after it is the level.
    return r.output.substring (at + 10).trim().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

// Mean square over the samples inside the notes only, so pauses don't lower it. A steady 0.1 gives
// 0.01, thus -20 dB, on the same scale as sox's RMS level. A take without notes would divide zero
// by zero.
double sungLevelDb (const Take& take)
{
    double sum = 0.0, count = 0.0;
    for (const SungNote& n : take.notes)
        for (size_t i = (size_t) (n.start * take.sampleRate); i < (size_t) (n.end * take.sampleRate); ++i)
        {
            sum += (double) take.samples[i] * take.samples[i];
            count += 1.0;
        }
    return 10.0 * std::log10 (sum / count);
}

std::vector<float> heard (const Take& take, Condition c)
{
    std::vector<float> out;
    std::string error;
    EXPECT_TRUE (applyCondition (take, c, out, error)) << error;
    // The length must not change, because the tests use the take's note times on the result.
    EXPECT_EQ (out.size(), take.samples.size());
    return out;
}
} // namespace

TEST (SecondSingerConditions, FanNoiseLiesThirtyFiveDecibelsUnderTheVoice)
{
    BRENVO_REQUIRE_TOOL ("sox");
    for (const auto& [kind, seed] : { std::pair { Kind::folk, 1u }, { Kind::held, 2u }, { Kind::staccato, 3u } })
    {
        const Take take = sing (kind, seed);
        const std::vector<float> fan = heard (take, Condition::fan);
        // After the last note has died away only the fan is left.
        const double from = take.notes.back().soundEnd + 0.2, to = (double) take.samples.size() / take.sampleRate - 0.05;
        // With the voice at -20 dB, the fan alone must measure -55 dB, give or take 1.5.
        EXPECT_NEAR (soxRmsDb (fan, take.sampleRate, from, to) - sungLevelDb (take), -35.0, 1.5) << kindName (kind);
        // A second run must give identical samples, so the noise is repeatable.
        EXPECT_EQ (fan, heard (take, Condition::fan));
    }
}

TEST (SecondSingerConditions, RoomsRingOnAfterThePhraseWithoutDelayingIt)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const Take take = sing (Kind::staccato, 4);
    const double rate = take.sampleRate;
    const double end = take.notes.back().soundEnd;
    const auto firstLoud = [] (const std::vector<float>& x) {
        float peak = 0.0f;
        for (float v : x)
            peak = std::max (peak, std::abs (v));
        // The onset is the first sample to reach 5 % of the peak, so a peak of 0.5 sets it at
        // 0.025.
        size_t i = 0;
        while (i < x.size() && std::abs (x[i]) < 0.05f * peak)
            ++i;
        return i;
    };
    // The dry take must be silent here, so that whatever is measured in this stretch below comes
    // from the room.
    EXPECT_LT (soxRmsDb (take.samples, rate, end + 0.05, end + 0.3), -100.0);
    for (Condition c : { Condition::room, Condition::room2 })
    {
        const std::vector<float> room = heard (take, c);
        EXPECT_GT (soxRmsDb (room, rate, end + 0.05, end + 0.3) - sungLevelDb (take), -45.0) << conditionName (c);
        EXPECT_NEAR ((double) firstLoud (room), (double) firstLoud (take.samples), 0.002 * rate) << conditionName (c);
    }
}

// sox highpass 2000 leaves little below 600 Hz against what lies above 2.5 kHz; the telephone
// band cuts below 180 Hz against its middle. The measuring filters are sox's own, made steep by
// narrow transitions.
TEST (SecondSingerConditions, PhoneBandsTakeTheirEdgesAway)
{
    BRENVO_REQUIRE_TOOL ("sox");
    const Take take = sing (Kind::held, 4); // a baritone, whose lowest harmonics lie under 180 Hz
    const double rate = take.sampleRate, end = take.notes.back().end;
    const juce::StringArray below600 { "sinc", "-t", "50", "-600" }, above2500 { "sinc", "-t", "100", "2500" };
    const juce::StringArray below180 { "sinc", "-t", "30", "-180" }, middle { "sinc", "-t", "50", "500-3000", "-t", "200" };
    const auto tilt = [&] (const std::vector<float>& x, const juce::StringArray& outside, const juce::StringArray& inside) {
        return soxRmsDb (x, rate, 0.0, end, outside) - soxRmsDb (x, rate, 0.0, end, inside);
    };
    const std::vector<float> phone = heard (take, Condition::phone), band = heard (take, Condition::band);
    // Comparing with the dry take cancels the voice's own spectrum: a dry tilt of -5 dB must fall
    // below -25 dB.
    EXPECT_LT (tilt (phone, below600, above2500), tilt (take.samples, below600, above2500) - 20.0);
    EXPECT_LT (tilt (band, below180, middle), tilt (take.samples, below180, middle) - 20.0);
}
