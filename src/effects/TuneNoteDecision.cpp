// The pitch correction's analysis hop: which note the singer means, and the event that the
// playback turns into a correction. Audio thread, no allocation.

#include "effects/TuneFx.h"

#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
// A NaN fails the first comparison and becomes 0, so a bad parameter can't poison the note
// decision.
float clamp01 (float x) noexcept
{
    return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f;
}

constexpr double holdSeconds[] = { 0.0, 0.04, 0.08, 0.2 };
constexpr float vibratoScales[] = { 1.0f, 0.0f, 1.6f };
constexpr double followerRate = 15.70796326794895; // 2.5 Hz one-pole follower of the sung pitch
} // namespace

void TuneFx::analyseHop (const float* p) noexcept
{
    const auto pitch = detectPitch();
    const float db = 20.0f * std::log10 (std::max (1.0e-6f, pitch.level));
    // The gate runs from -70 dB at 0 to -20 dB at 1. A hop below it takes the unvoiced branch even
    // when a period was found.
    const bool loudEnough = clamp01 (p[13]) * 50.0f - 70.0f <= db;

    const double now = (double) counter / rate;
    const double hopSeconds = (double) hopLength * decimation / rate;
    const double reference = clamp01 (p[15]) * 20.0 + 430.0;

    const auto midi = decodeTuneMidiOptions (p[18]);
    const bool midiHeld = midi.on && midiNoteCount > 0;
    // Publishes the lowest held note, since the list is ascending; the voice may be pulled to
    // another one.
    midiNoteInUse.store (midiHeld ? midiNotes[0] : -1);

    Event e;
    // The search compares about two windows of maxLag decimated samples, so the pitch belongs to
    // their middle, one window before the newest sample.
    e.time = counter - (int64_t) maxLag * decimation;
    e.level = juce::jlimit (0.0f, 1.0f, (db + 50.0f) / 44.0f);

    if (pitch.voiced && loudEnough && pitch.period > 1.0f)
    {
        float sungNow = (float) (12.0 * std::log2 ((rate / pitch.period) / reference) + 69.0);

        // A median of three against single wrong octaves.
        if (! previousVoiced)
            medianCount = 0;
        medianHistory[(size_t) (medianCount % 3)] = sungNow;
        ++medianCount;
        if (medianCount >= 3)
        {
            const float a = medianHistory[0], b = medianHistory[1], c = medianHistory[2];
            // Median without sorting: 57, 69, 57.2 gives max (57, min (69, 57.2)) = 57.2. Slot
            // order doesn't matter, and the first two voiced hops pass unfiltered.
            sungNow = std::max (std::min (a, b), std::min (std::max (a, b), c));
        }

        int wanted;
        const bool midiDecides = midiHeld;
        if (midiHeld)
            wanted = nearestMidiTarget (sungNow, midiNotes.data(), midiNoteCount, midi.exactOctave);
        else if (midi.on && midi.leaveWhenSilent)
            wanted = -1;
        else
            wanted = snapToScale (sungNow, scaleMask (tuneChoiceFromNormalised (5, p[5]),
                                                      tuneChoiceFromNormalised (6, p[6]),
                                                      tuneChoiceFromNormalised (7, p[7])));

        const double hold = holdSeconds[tuneChoiceFromNormalised (8, p[8])];

        // Stays true on the first voiced hop and while no note is current, so the wanted note is
        // adopted without a hold.
        bool switchNote = true;
        if (previousVoiced && currentNote >= 0)
        {
            if (wanted == currentNote)
            {
                // Coming back to the current note drops the candidate, so the next excursion has
                // to earn its full hold again.
                candidateNote = -1;
                switchNote = false;
            }
            else
            {
                if (wanted != candidateNote)
                {
                    candidateNote = wanted;
                    candidateStart = now;
                }
                // With note 60 and a hold of 0.08 s, a voice at 60.7 wants 61 and waits 80 ms; at
                // 61.7 it is more than 1.6 semitones away and switches at once.
                switchNote = midiDecides || hold <= 0.0 || now - candidateStart >= hold
                             || std::abs (sungNow - (float) currentNote) > 1.6f;
            }
        }

        if (switchNote)
        {
            e.newNote = true;
            currentNote = wanted;
            candidateNote = -1;
            // The follower restarts on the voice itself, so the deviation is zero at a switch and
            // the jump isn't taken for vibrato.
            smoothedPitch = sungNow;
        }
        else
        {
            // The coefficient comes from the hop's duration, which keeps the follower's speed the
            // same in each voice range; a 4 ms hop closes about 6% of the gap.
            smoothedPitch += (float) (1.0 - std::exp (-hopSeconds * followerRate)) * (sungNow - smoothedPitch);
        }

        const float deviation = juce::jlimit (-1.5f, 1.5f, sungNow - smoothedPitch);

        if (e.newNote || ! previousVoiced)
        {
            noteAge = 0.0f;
            lastVibratoDirection = 0;
        }
        else
        {
            noteAge += (float) hopSeconds;
        }

        auto& profile = VoiceProfile::instance();
        const bool calibrating = profile.calibrating.load();
        // The first quarter second of a note is left out, as the voice is still settling there.
        if ((profile.learning.load() || calibrating) && noteAge > 0.25f && currentNote >= 0)
        {
            const float cents = (smoothedPitch - (float) currentNote) * 100.0f;
            if (std::abs (cents) <= 100.0f && VoiceProfile::isLearnedNote (currentNote))
                profile.addLearned (currentNote, cents, (float) hopSeconds * (calibrating ? 3.0f : 1.0f));

            // Within 3 cents of the follower the direction is 0 and the last one is kept, so noise
            // around the centre doesn't count as a flip.
            const int direction = deviation > 0.03f ? 1 : (deviation < -0.03f ? -1 : 0);
            const bool flip = direction != 0 && lastVibratoDirection != 0 && direction != lastVibratoDirection;
            if (direction != 0)
                lastVibratoDirection = direction;
            profile.addVibrato (deviation * 100.0f, flip, (float) hopSeconds);
        }

        float vibratoScale = vibratoScales[tuneChoiceFromNormalised (11, p[11])];
        float naturalness = p[10];
        if (normalisedToRetuneMs (p[0]) <= 0.0f)
            vibratoScale = naturalness = 0.0f; // "robot": exact notes, nothing of the voice survives

        e.voiced = true;
        e.sung = sungNow;
        // Rebuilt from the filtered pitch, so that period and sung pitch agree even when the
        // median rejected this hop's raw value.
        e.period = (float) (rate / (reference * std::exp2 ((sungNow - 69.0) / 12.0)));
        // Naturalness keeps some of the singer's drift around the note, never a share of the
        // distance to a far target (a held MIDI note an octave away, a sparse custom scale):
        // beyond half a semitone the drift would be heard as another note.
        const float drift = juce::jlimit (-0.5f, 0.5f, smoothedPitch - (float) currentNote);
        // Note 60 with drift 0.3, naturalness 0.5, deviation 0.1 and scale 1 gives 60 + 0.09 + 0.1
        // = 60.19. Without a note the target equals the sung pitch, so nothing is corrected.
        e.target = currentNote < 0 ? sungNow
                                   : (float) currentNote + drift * naturalness * 0.6f + deviation * vibratoScale;
    }
    else
    {
        // Forgetting the note makes the next voiced hop start a new one. The event is still
        // pushed, so playback learns that the voice stopped.
        currentNote = -1;
        candidateNote = -1;
        medianCount = 0;
    }

    previousVoiced = e.voiced;
    pushEvent (e);
}
} // namespace brenvo
