// Shift curves and the note render, on built tracks and plain signals.

#include "tune/notes/NoteRender.h"
#include "tune/notes/NoteDetection.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace brenvo::notes;

namespace
{
constexpr double hop = 0.005805;

// Pitches are MIDI semitones with 0 for an unvoiced frame. The smoothed contour is computed with
// the same hop as the track, so both must change together. Every level is 1, which leaves pitch
// alone to shape the shift curves.
PitchTrack track (const std::vector<float>& pitch, double startTime = 0.0, double h = hop)
{
    PitchTrack t;
    t.startTime = startTime;
    t.hop = h;
    t.pitch = pitch;
    t.smoothPitch = smoothContour (pitch, h);
    t.level.assign (pitch.size(), 1.0f);
    return t;
}

// Sets only the times and the two pitches. The other members keep their defaults, so a test that
// needs another vibrato, drift, formant or transition sets it afterwards.
EditNote note (double start, double end, float sung, float target)
{
    return { start, end, sung, target };
}

// A 220 Hz tone with its octave (the second channel at half level) between 0.2 s of silence
// either side, and its analysis.
struct Tone
{
    juce::AudioBuffer<float> audio;
    PitchTrack track;
    double rate;
};

// Only the first channel is analysed, and startTime offsets the track's times, so a render of this
// tone must be given the same start time. With one second at 44.1 kHz the sound fills samples 8820
// to 35279.
Tone tone (double seconds, double rate = 44100.0, double startTime = 5.0, int channels = 1)
{
    const int n = (int) (seconds * rate), silence = (int) (0.2 * rate);
    Tone t { juce::AudioBuffer<float> (channels, n), {}, rate };
    for (int i = 0; i < n; ++i)
    {
        // The phase counts from sample 0, and 0.2 s holds 44 whole cycles of 220 Hz, so at the
        // default length and rate the tone starts and stops at a zero crossing, without a click.
        const float v = i < silence || i >= n - silence ? 0.0f : 0.4f * (float) (std::sin (6.283185307 * 220.0 * i / rate) + 0.5 * std::sin (6.283185307 * 440.0 * i / rate));
        for (int ch = 0; ch < channels; ++ch)
            t.audio.setSample (ch, i, v * (ch == 0 ? 1.0f : 0.5f));
    }
    t.track = analyseClip (t.audio.getReadPointer (0), n, rate, startTime);
    return t;
}

// Compares exactly, with no tolerance, so audio that was resynthesised rather than copied shows
// up, and so does a NaN, which never equals itself. The range ends before `to`; a negative `to`
// means the end of the buffer.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0, int to = -1)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    if (to < 0)
        to = a.getNumSamples();
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

TEST (ShiftCurves, ShiftFollowsTargetDriftAndVibrato)
{
    std::vector<float> p;
    for (int k = 0; k < 200; ++k)
        p.push_back (60.0f + 0.3f * (float) std::sin (6.283185307 * 5.5 * k * hop) + 0.002f * k);
    const auto t = track (p);
    std::vector<float> shift, formant;

    // The 200 frames span about 1.16 s, far inside a note from -1 to 10 s, so no note edge or
    // transition touches the curve. The expected shift is target minus sung pitch, 61.2 - 60.2 =
    // 1, whatever the single frame's pitch.
    t.buildShiftCurves ({ note (-1.0, 10.0, 60.2f, 61.2f) }, shift, formant);
    ASSERT_EQ (shift.size(), p.size());
    for (int k = 0; k < 200; ++k)
        ASSERT_NEAR (shift[(size_t) k], 1.0f, 1e-4f) << "a plain +1 shift keeps vibrato and drift, frame " << k;

    // Without vibrato and drift the shift has to cancel the contour frame by frame: a frame sung
    // at 60.5 needs +0.5 to land on 61.
    auto flat = note (-1.0, 10.0, 60.2f, 61.0f);
    flat.vibrato = 0.0f;
    flat.drift = 0.0f;
    flat.formant = 2.5f;
    t.buildShiftCurves ({ flat }, shift, formant);
    for (int k = 3; k < 197; ++k)
    {
        ASSERT_NEAR (p[(size_t) k] + shift[(size_t) k], 61.0f, 0.02f) << "straightened, frame " << k;
        ASSERT_EQ (formant[(size_t) k], 2.5f);
    }
}

TEST (ShiftCurves, GlideBetweenCloseNotesOnly)
{
    const std::vector<float> p (400, 60.0f);
    const auto t = track (p);
    std::vector<float> shift, formant;
    for (double gap : { 0.02, 0.05 })
    {
        auto second = note (1.0 + gap, 2.0, 60.0f, 62.0f);
        second.transition = 0.1f;
        t.buildShiftCurves ({ note (0.2, 1.0, 60.0f, 61.0f), second }, shift, formant);
        // The first frame at or after the second note's start: 1.02 / 0.005805 = 175.7 gives frame
        // 176, and 1.05 gives 181. A transition of 0.1 s lasts about 17 frames, so 5 frames on the
        // glide is still under way and 20 frames on it is over. In the wider gap, frame 180 at
        // 1.045 s lies between the notes.
        const int first = (int) std::ceil ((1.0 + gap) / hop);
        if (gap < 0.03)
        {
            EXPECT_NEAR (shift[(size_t) first], 1.0f, 0.05f) << "starts from the first note's shift";
            EXPECT_LT (shift[(size_t) first + 5], 1.9f);
            EXPECT_NEAR (shift[(size_t) first + 20], 2.0f, 1e-4f) << "arrives after the transition";
        }
        else
        {
            EXPECT_NEAR (shift[(size_t) first + 1], 2.0f, 1e-4f) << "jumps at its first frame";
            EXPECT_EQ (shift[(size_t) first - 1], 0.0f) << "nothing between the notes";
        }
    }
}

TEST (NoteRender, UneditedNotesGiveTheInputSampleForSample)
{
    const auto t = tone (1.0, 44100.0, 5.0, 2);
    auto notes = detectNotes (t.track);
    // An ASSERT, since the lines below index the first note and must not run on an empty list.
    ASSERT_EQ (notes.size(), 1u);
    // A transition alone moves no pitch and 0.001 semitone is a tenth of a cent, so the note must
    // still count as unedited and its audio be copied, not rendered.
    notes[0].transition = 0.2f;
    notes[0].targetPitch += 0.001f;
    EXPECT_TRUE (sameSamples (renderEdits (t.audio, t.rate, 5.0, t.track, notes), t.audio));
    EXPECT_TRUE (sameSamples (renderEdits (t.audio, t.rate, 5.0, t.track, {}), t.audio));
}

TEST (NoteRender, EditedRunIsRenderedWithSmoothEdgesAndTheSameGrainsInEveryChannel)
{
    const auto t = tone (1.0, 44100.0, 5.0, 2);
    auto notes = detectNotes (t.track);
    ASSERT_EQ (notes.size(), 1u);
    for (float formant : { 0.0f, 0.5f })
    {
        auto edited = notes;
        // One pass shifts the pitch by a semitone with the formant at 0; the other leaves the
        // pitch alone, so a formant change by itself must also cause a render.
        edited[0].targetPitch += formant == 0.0f ? 1.0f : 0.0f;
        edited[0].formant = formant;
        const auto out = renderPitchEdits (t.audio, t.rate, 5.0, t.track, edited);
        ASSERT_EQ (out.getNumSamples(), t.audio.getNumSamples());
        EXPECT_FALSE (sameSamples (out, t.audio)) << "formant " << formant;
        // The second channel is the first at half level: the grains are the same in both.
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (1, i), 0.5f * out.getSample (0, i), 1e-6f) << i;
    }
}

TEST (NoteRender, RenderedRegionBlendsInAndOut)
{
    // A tone between loud noise, so that the region's edges lie in sound: 1 ms inside the
    // region the output differs from the input by a few hundredths at most (a smoothstep
    // over 12 ms), not by a full step.
    const double rate = 44100.0;
    const int n = (int) (1.0 * rate), from = (int) (0.2 * rate), to = (int) (0.8 * rate);
    const auto noise = brenvo::test::whiteNoise (n, 0.3f, 5);
    juce::AudioBuffer<float> audio (1, n);
    for (int i = 0; i < n; ++i)
        audio.setSample (0, i, i >= from && i < to ? 0.4f * (float) std::sin (6.283185307 * 220.0 * i / rate) : noise[(size_t) i]);
    const auto track = analyseClip (audio.getReadPointer (0), n, rate, 0.0);
    auto notes = detectNotes (track);
    ASSERT_EQ (notes.size(), 1u);
    notes[0].targetPitch += 1.0f;
    const auto out = renderPitchEdits (audio, rate, 0.0, track, notes);

    // Closes in from both ends to the first and last changed samples. This finds the rendered
    // region only because samples outside it are copied exactly.
    int first = 0, last = n - 1;
    while (first < last && out.getSample (0, first) == audio.getSample (0, first))
        ++first;
    while (last > first && out.getSample (0, last) == audio.getSample (0, last))
        --last;
    // The tone lasts 0.6 s, so most of it must have changed. An unchanged output would bring both
    // indices together at the last sample, and the loop below would then read past the end of the
    // buffer.
    ASSERT_GT (last - first, (int) (0.5 * rate));
    const int ms = (int) (0.001 * rate);
    float atStart = 0.0f, atEnd = 0.0f;
    for (int i = 0; i < ms; ++i)
    {
        atStart = std::max (atStart, std::abs (out.getSample (0, first + i) - audio.getSample (0, first + i)));
        atEnd = std::max (atEnd, std::abs (out.getSample (0, last - i) - audio.getSample (0, last - i)));
    }
    // One millisecond into a 12 ms smoothstep the weight is 3/144 - 2/1728, about 0.02, so even a
    // difference of 1 between input and render adds only 0.02 here.
    EXPECT_LT (atStart, 0.05f);
    EXPECT_LT (atEnd, 0.05f);
}

TEST (NoteRender, RunShorterThan64SamplesKeepsItsAudio)
{
    // One voiced frame of 1 ms at 44.1 kHz is 44 samples.
    std::vector<float> p (20, 0.0f);
    // The note covers all 20 frames and asks for +3 semitones, but only this frame is voiced, so
    // the run to render is one frame long.
    p[10] = 60.0f;
    PitchTrack t { 0.0, 0.001, p, p, std::vector<float> (20, 1.0f) };
    juce::AudioBuffer<float> in (1, 882);
    const auto s = brenvo::test::sine (261.6, 44100.0, 882);
    in.copyFrom (0, 0, s.data(), 882);
    EXPECT_TRUE (sameSamples (renderPitchEdits (in, 44100.0, 0.0, t, { note (0.0, 0.02, 60.0f, 63.0f) }), in));
}

TEST (NoteRender, HostileNotesRenderFastAndLeaveOtherAudioIntact)
{
    // Two notes in two runs; the first carries a hostile correction, the second none.
    const double rate = 44100.0;
    const auto first = tone (0.6, rate, 0.0);
    juce::AudioBuffer<float> audio (1, (int) (1.5 * rate));
    // A new JUCE buffer has undefined contents, and the two copies leave 0.6 to 0.8 s and the last
    // 0.1 s unwritten. The tones sound at 0.2 to 0.4 s and 1.0 to 1.2 s, far enough apart for two
    // runs.
    audio.clear();
    audio.copyFrom (0, 0, first.audio, 0, 0, first.audio.getNumSamples());
    audio.copyFrom (0, (int) (0.8 * rate), first.audio, 0, 0, first.audio.getNumSamples());
    const auto analysed = analyseClip (audio.getReadPointer (0), audio.getNumSamples(), rate, 3.0);
    const auto notes = detectNotes (analysed);
    ASSERT_EQ (notes.size(), 2u);
    // Note times include the clip's start of 3 s, which comes off before converting to samples.
    // From ten samples before the second note on, the output must equal the input.
    const int secondFrom = (int) ((notes[1].start - 3.0) * rate) - 10;

    const double inf = std::numeric_limits<double>::infinity();
    // Each pair is the target pitch and the end time; an end of 0 keeps the detected one. The
    // tone's 220 Hz is MIDI 57.
    const std::vector<std::pair<const char*, std::pair<double, double>>> stored {
        { "target 1e30", { 1e30, 0 } }, { "target +200", { 57 + 200, 0 } }, { "target -2000", { 57 - 2000, 0 } },
        { "target -inf", { -inf, 0 } }, { "end -inf", { 57, -inf } },
    };
    // Each is a short render; a value not caught runs on for ever, told from a busy machine by far.
    for (const auto& [what, values] : stored)
    {
        juce::Array<juce::var> element { notes[0].start, values.second == 0 ? notes[0].end : values.second,
                                         57.0, values.first, 1.0, 1.0, 0.0, 0.04 };
        // The sung pitch is also given as the target, so this note asks for no correction.
        juce::Array<juce::var> second { notes[1].start, notes[1].end, notes[1].sungPitch, notes[1].sungPitch, 1.0, 1.0, 0.0, 0.04 };
        const auto read = fromVar (juce::var (juce::Array<juce::var> { juce::var (element), juce::var (second) }));
        const auto start = std::chrono::steady_clock::now();
        const auto out = renderEdits (audio, rate, 3.0, analysed, read);
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0) << what;
        EXPECT_TRUE (sameSamples (out, audio, secondFrom, audio.getNumSamples())) << what;
    }

    // Notes made in code, not read from a file: non-numbers and huge shifts.
    for (float target : { std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f })
    {
        // A fresh copy for each value. These notes skip fromVar, so the render itself has to cope
        // with them.
        auto edited = notes;
        edited[0].targetPitch = target;
        edited[0].formant = target;
        const auto start = std::chrono::steady_clock::now();
        const auto out = renderEdits (audio, rate, 3.0, analysed, edited);
        EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0) << target;
        EXPECT_TRUE (sameSamples (out, audio, secondFrom, audio.getNumSamples())) << target;
    }
}

TEST (NoteRender, StopGivesAnEmptyBufferAndInvalidTimingRendersPitchOnly)
{
    const auto t = tone (1.0);
    auto notes = detectNotes (t.track);
    ASSERT_EQ (notes.size(), 1u);
    notes[0].targetPitch += 1.0f;
    // The callback asks to stop from its first call. Having no channels tells a stopped render
    // from a finished one, which has the input's channels.
    EXPECT_EQ (renderPitchEdits (t.audio, t.rate, 5.0, t.track, notes, [] { return true; }).getNumChannels(), 0);
    EXPECT_EQ (renderEdits (t.audio, t.rate, 5.0, t.track, notes, [] { return true; }).getNumChannels(), 0);

    // The semitone shift set above stays in place, so the two renders compared below both carry a
    // pitch edit and the timing values must add nothing to it.
    notes[0].lengthFactor = 3.0f;
    notes[0].timeOffset = 0.2;
    EXPECT_TRUE (sameSamples (renderEdits (t.audio, t.rate, 5.0, t.track, notes),
                              renderPitchEdits (t.audio, t.rate, 5.0, t.track, notes)));
}
