/*
 * Moves a sung voice towards target notes by overlapping pitch-synchronous grains, with optional
 * transposition, formant change and a two-voice doubler. process() writes the input into rings,
 * feeds a filtered, decimated mono copy to analyseHop(), and plays queued events back behind the
 * input, by a latency that depends on the lowest pitch of the voice range. The events set the sung
 * pitch, target and period, which become a smoothed shift and then grain spacing. Rings are sized
 * in prepare(); the range-dependent state is built by setVoiceRange() inside process(), because
 * prepare() and reset() mark the voice type as unknown. Results for display leave through atomics.
 */
#include "effects/TuneFx.h"

#include "effects/EffectRecords.h"
#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"

#include <algorithm>
#include <cmath>

namespace brenvo
{
namespace
{
float clamp01 (float x) noexcept
{
    return x >= 0.0f ? (x <= 1.0f ? x : 1.0f) : 0.0f; // NaN becomes 0
}

// Doubles from 1, so 0 and 1 both give 1 and 19200 gives 32768. Ring sizes come from here because
// positions are wrapped with a bit mask, which works only for powers of two.
size_t powerOfTwoAtLeast (size_t n) noexcept
{
    size_t size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

// One period of the range's lowest pitch, rounded up, plus 32 samples: a lowest pitch of 80 Hz at
// 48 kHz would give 600 + 32 = 632. setVoiceRange() repeats this formula for latencyNow, so the
// two must change together or the reported latency would differ from the real one.
int latencyFor (double rate, int voiceType) noexcept
{
    return (int) std::ceil (rate / voiceRangeHz (voiceType).first) + 32;
}

// The voice type a fresh effect starts with ("Mužský"), for the latency reported before the
// first block has told the real one.
constexpr int defaultVoiceType = 1;

// Per-sample coefficient of a one-pole smoother that covers about 63% of the distance in the given
// time: 12 ms at 48 kHz gives 1 - exp(-1/576), about 0.0017. Times up to 0.05 ms return 1, an
// immediate jump, which also keeps zero out of the divisor.
double smoother (double milliseconds, double rate) noexcept
{
    return milliseconds <= 0.05 ? 1.0 : 1.0 - std::exp (-1000.0 / (milliseconds * rate));
}

// A one-pole smoother's next value, landing on its goal once within 1e-12 of it: an approach
// that never arrives would end in denormals, which cost many times the normal arithmetic where
// the caller left the FPU's flush-to-zero off.
inline double settle (double value, double goal) noexcept
{
    return std::abs (value - goal) < 1.0e-12 ? goal : value;
}
} // namespace

TuneFx::TuneFx() : EffectProcessor (EffectType::tune)
{
    // Dividing by 2048 puts the window's peak of 1 at index 1024 and its zeros at 0 and 2048.
    for (size_t i = 0; i < hann.size(); ++i)
        hann[i] = (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (double) i / 2048.0));

    // Made here, on the thread that builds effects, so the audio thread finds it ready.
    VoiceProfile::instance();
    latency.store (latencyFor (rate, defaultVoiceType));
}

TuneFx::~TuneFx()
{
    // The last owner may be the audio thread: only ask the message thread to save.
    VoiceProfile::instance().requestSave();
}

TuneFx::PublishedState TuneFx::publishedState() const noexcept
{
    // The order must match the fields of PublishedState. Each value is loaded on its own, so a
    // snapshot can combine values from two neighbouring updates.
    return { sungPitch.load(), correctedPitch.load(), inputLevel.load(), voiced.load(),
             latency.load(), sampleRate.load(), midiNoteInUse.load() };
}

void TuneFx::setMidiNotes (const int* notes, int count) noexcept
{
    // A negative count becomes 0 and a large one is cut to maxMidiNotes; notes beyond that are
    // ignored.
    const int n = juce::jlimit (0, maxMidiNotes, count);
    for (int i = 0; i < n; ++i)
        midiNotes[(size_t) i] = notes[i];
    midiNoteCount = n;
}

void TuneFx::allocateBuffers()
{
    // 0.4 s at 48 kHz is 19200 samples, rounded up to 32768. The mask is then 32767, which also
    // wraps the negative playback positions that occur before the counter has reached the latency.
    const size_t mainSize = powerOfTwoAtLeast ((size_t) (0.4 * rate));
    for (auto* ring : { &inLeft, &inRight, &inMono, &outLeft, &outRight })
        ring->assign (mainSize, 0.0f);
    ringMask = (int64_t) mainSize - 1;

    decimated.assign ((size_t) decimatedSize, 0.0f);
    excerpt.assign (2200, 0.0f);
    difference.assign (1100, 0.0f);

    // The doubler's longest delay is 0.017 + 0.003 = 0.020 s, so 30 ms leaves room for it: at 48
    // kHz 960 samples of delay in a ring of 2048.
    const size_t doublerSize = powerOfTwoAtLeast ((size_t) (0.03 * rate));
    doubleLeft.assign (doublerSize, 0.0f);
    doubleRight.assign (doublerSize, 0.0f);
    doubleMask = (int64_t) doublerSize - 1;
}

void TuneFx::clearRings() noexcept
{
    for (auto* ring : { &inLeft, &inRight, &inMono, &outLeft, &outRight, &decimated, &doubleLeft, &doubleRight })
        std::fill (ring->begin(), ring->end(), 0.0f);
}

void TuneFx::prepare (double newRate, int)
{
    // Zero, negative, infinite and NaN rates fall back to 48000, since later code divides by the
    // rate.
    rate = newRate > 0.0 && std::isfinite (newRate) ? newRate : 48000.0;
    sampleRate.store (rate);
    allocateBuffers();
    // This has to read the old voice type before the next line forgets it. The value -1 lies
    // outside the 0 to 3 that setVoiceRange() stores, so the next block rebuilds everything that
    // depends on the rate.
    latency.store (latencyFor (rate, voiceType >= 0 ? voiceType : defaultVoiceType));
    voiceType = -1;
}

void TuneFx::reset()
{
    clearRings();
    // Also resets by proxy: the next process() call goes through setVoiceRange(), which clears the
    // filters, the event queue, the envelope and the current period that are not listed here.
    voiceType = -1;

    // Everything else the signal leaves behind starts over as well, so that a render from the
    // same place always sounds the same: the running counter, the analysis, the smoothers, the
    // glide and the doubler's sweeps.
    counter = 0;
    medianHistory = {};
    candidateStart = 0.0;
    smoothedPitch = 0.0f;
    sung = target = 0.0f;
    noteNumber = -1;
    level = 0.0f;
    profileStrength = 1.0f;
    profileFormant = smoothedFormant = 0.0f;
    smoothedTransposition = 0.0;
    noteTime = 0.0;
    lastTarget = glideStart = 0.0;
    glideActive = false;
    toleranceTimer = 0.0;
    nextMark = 0.0;
    // A position far before any real one, meaning that no grain has been analysed yet; process()
    // sets the same value whenever grains restart.
    analysisPosition = -1.0e18;
    doublerPhase1 = 0.0;
    // Starts away from the first phase so that the two doubler voices do not sweep in step from
    // the beginning.
    doublerPhase2 = 0.37;
}

// Derives everything that depends on the voice's pitch range and drops the state that was timed
// for the old one. Needs a valid rate and allocated buffers, so prepare() must have run.
void TuneFx::setVoiceRange (int type)
{
    voiceType = juce::jlimit (0, 3, type);
    const auto range = voiceRangeHz (voiceType);
    fmin = range.first;
    fmax = range.second;

    // Aims at a rate near 11025 Hz by a whole factor: 48000 / 11025 is 4.35, so 4, giving 12000
    // Hz. Rates too low to divide keep a factor of 1.
    decimation = std::max (1, (int) std::round (rate / 11025.0));
    decimatedRate = rate / decimation;
    // Lags are periods counted in decimated samples, so the highest pitch gives the shortest lag.
    // The hop is 4 ms, 48 decimated samples at 12000 Hz, and at least 16.
    minLag = std::max (2, (int) std::floor (decimatedRate / fmax));
    maxLag = std::min (1000, (int) std::ceil (decimatedRate / fmin));
    hopLength = std::max (16, (int) std::round (decimatedRate * 0.004));

    latencyNow = (int) std::ceil (rate / fmin) + 32;
    latency.store (latencyNow);

    // Second-order low-pass with its corner at 0.35 of the decimated rate, 4200 Hz for 12000 Hz,
    // below the 6000 Hz where decimation would start to fold. Dividing by 1.4142 gives a Q of
    // about 0.707, and both cascaded stages share these coefficients.
    const double w = juce::MathConstants<double>::twoPi * 0.35 * decimatedRate / rate;
    const double alpha = std::sin (w) / 1.4142;
    const double cosw = std::cos (w);
    b0 = b2 = (float) ((1.0 - cosw) / 2.0 / (1.0 + alpha));
    b1 = (float) ((1.0 - cosw) / (1.0 + alpha));
    a1 = (float) (-2.0 * cosw / (1.0 + alpha));
    a2 = (float) ((1.0 - alpha) / (1.0 + alpha));

    stage1 = {};
    stage2 = {};
    decimationSum = 0.0f;
    decimationCount = 0;
    hopCounter = 0;
    std::fill (decimated.begin(), decimated.end(), 0.0f);
    decimatedCount = 0;
    // Grains waiting here were placed for the old latency and would come out at the wrong moment.
    // The input rings are kept, as their positions do not depend on the range.
    std::fill (outLeft.begin(), outLeft.end(), 0.0f);
    std::fill (outRight.begin(), outRight.end(), 0.0f);

    medianCount = 0;
    currentNote = -1;
    candidateNote = -1;
    previousVoiced = false;
    noteAge = 0.0f;
    lastVibratoDirection = 0;
    // Equal indices mean an empty queue; queued events belong to the old analysis.
    queueRead = queueWrite = 0;

    voicedNow = false;
    shift = 0.0;
    envelope = 0.0;
    grainsActive = false;
    // A 200 Hz placeholder, 240 samples at 48 kHz, because the event look-ahead uses the period
    // before the first voiced event supplies one.
    currentPeriod = rate / 200.0;
}

void TuneFx::pushEvent (const Event& e) noexcept
{
    // One slot stays free so that a full queue can be told from an empty one, which leaves room
    // for queueSize - 1 events.
    const int next = (queueWrite + 1) % queueSize;
    if (next == queueRead)
        queueRead = (queueRead + 1) % queueSize; // full: the oldest goes
    queue[(size_t) queueWrite] = e;
    queueWrite = next;
}

void TuneFx::process (float* left, float* right, int numSamples, const float* p)
{
    if (inLeft.empty())
        return; // never prepared; the block runner always prepares first

    const int wantedVoice = tuneChoiceFromNormalised (12, p[12]);
    if (wantedVoice != voiceType)
        setVoiceRange (wantedVoice);

    auto& profile = VoiceProfile::instance();

    const double retuneMs = std::max (0.0, (double) normalisedToRetuneMs (p[0]));
    const double attack = smoother (retuneMs, rate);
    // p[2] scales the retune time for the held part of a note from four times at 0, through
    // unchanged at 0.5, to a quarter at 1: 20 ms becomes 80, 20 or 5 ms.
    const double holdMs = retuneMs * std::pow (4.0, 1.0 - 2.0 * (double) p[2]);
    const double hold = smoother (holdMs, rate);
    const double c12 = 1.0 - std::exp (-1000.0 / (12.0 * rate));
    const double c6 = 1.0 - std::exp (-1000.0 / (6.0 * rate));
    const double amount = clamp01 (p[1]);
    const double transposition = (double) (tuneChoiceFromNormalised (14, p[14]) - 12);
    const bool shiftFormants = tuneChoiceFromNormalised (16, p[16]) == 1;
    const double transitionSeconds = tuneTransitionMs (p[21]) * 0.001;
    // Cents become semitones here, the unit of sung, target and shift.
    const double centsTolerance = tuneToleranceCents (p[22]) * 0.01;
    const double timeTolerance = tuneToleranceMs (p[23]) * 0.001;
    const bool tolerant = centsTolerance > 0.0 || timeTolerance > 0.0;

    const double width = clamp01 (p[3]);
    const double doublerAmount = clamp01 (p[4]);
    // Constant-power pan angles for the doubler voices. Width 0 puts both at pi/4, the centre;
    // width 1 gives 0 and pi/2, fully left and fully right.
    const double angleA = (1.0 - width) * juce::MathConstants<double>::pi / 4.0;
    const double angleB = (1.0 + width) * juce::MathConstants<double>::pi / 4.0;
    // Up to one half the voices fade in under a full dry signal, then the dry signal fades out:
    // 0.25 gives dry 1 and voices 0.35, 0.75 gives 0.5 and 0.7, and 1 leaves the voices alone.
    const double dryGain = doublerAmount <= 0.5 ? 1.0 : 2.0 * (1.0 - doublerAmount);
    const double voiceGain = 0.7 * (doublerAmount <= 0.5 ? 2.0 * doublerAmount : 1.0);
    const float cosA = (float) std::cos (angleA), sinA = (float) std::sin (angleA);
    const float cosB = (float) std::cos (angleB), sinB = (float) std::sin (angleB);

    const bool learn = profile.learning.load();
    const float styleWeight = tuneStyleWeight (tuneChoiceFromNormalised (9, p[9]));
    const float wetMix = clamp01 (mix);
    const double sampleSeconds = 1.0 / rate;
    const double maxPeriod = 1.05 * rate / fmin;

    for (int s = 0; s < numSamples; ++s)
    {
        const auto at = counter & ringMask;
        const float inL = left[s], inR = right[s];
        inLeft[(size_t) at] = inL;
        inRight[(size_t) at] = inR;
        const float mono = (inL + inR) * 0.5f;
        inMono[(size_t) at] = mono;

        // Anti-alias low-pass, two cascaded stages, then decimation by averaging.
        {
            float y = b0 * mono + stage1.s1;
            stage1.s1 = b1 * mono - a1 * y + stage1.s2;
            stage1.s2 = b2 * mono - a2 * y;
            settleStage (stage1);
            const float x2 = y;
            y = b0 * x2 + stage2.s1;
            stage2.s1 = b1 * x2 - a1 * y + stage2.s2;
            stage2.s2 = b2 * x2 - a2 * y;
            settleStage (stage2);

            // Averages each group of decimation samples into one value. The decimated ring is
            // indexed by masking with decimatedSize - 1, so that size must stay a power of two.
            decimationSum += y;
            if (++decimationCount >= decimation)
            {
                decimated[(size_t) (decimatedCount & (decimatedSize - 1))] = decimationSum / (float) decimation;
                ++decimatedCount;
                decimationSum = 0.0f;
                decimationCount = 0;
                if (++hopCounter >= hopLength)
                {
                    hopCounter = 0;
                    analyseHop (p);
                }
            }
        }

        // Events are played back at the latency.
        const int64_t d = counter - latencyNow;
        // Events are taken one period before their playback position, because a grain has to be
        // rendered from its left edge, ahead of its centre. The loop rereads currentPeriod, which
        // an event may just have changed.
        while (queueRead != queueWrite && queue[(size_t) queueRead].time <= d + (int64_t) currentPeriod)
        {
            const auto& e = queue[(size_t) queueRead];
            if (e.voiced)
            {
                // voicedNow still describes the previous event here and is updated only after this
                // block. A note after an unvoiced stretch starts with no shift and no glide; a new
                // note within voiced sound glides from the pitch last aimed at, even if that was
                // itself mid-glide.
                if (! voicedNow || e.newNote)
                {
                    glideActive = voicedNow && transitionSeconds > 0.0;
                    glideStart = lastTarget;
                    noteTime = 0.0;
                    if (! voicedNow)
                        shift = 0.0;
                }
                // At least 8 samples, so that grain spacing cannot collapse, and at most 5% above
                // the range's longest period.
                currentPeriod = e.period < 8.0f ? 8.0 : std::min ((double) e.period, maxPeriod);
                sung = e.sung;
                target = e.target;
                noteNumber = (int) std::nearbyint (target);
                if (learn)
                {
                    // Blends from no influence at weight 0 to the full profile at 1: a strength of
                    // 0.6 at weight 0.5 gives 0.8. The formant offset is dropped when formants
                    // follow the pitch anyway.
                    profileStrength = 1.0f - (1.0f - profile.strengthFor (noteNumber)) * styleWeight;
                    profileFormant = shiftFormants ? 0.0f : profile.formantOffsetFor (noteNumber) * styleWeight;
                }
                else
                {
                    profileStrength = 1.0f;
                    profileFormant = 0.0f;
                }
            }
            voicedNow = e.voiced;
            level = e.level;
            queueRead = (queueRead + 1) % queueSize;
        }

        if (voicedNow)
        {
            double y = target;
            if (glideActive && transitionSeconds > 0.0 && noteTime / transitionSeconds < 1.0)
            {
                const double q = noteTime / transitionSeconds;
                // Smoothstep, level at both ends: a glide from 60 to 62 stands at 60.3125 after a
                // quarter of the time and at 61 after half.
                y = glideStart + (y - glideStart) * q * q * (3.0 - 2.0 * q);
            }
            else
            {
                glideActive = false;
            }
            lastTarget = y;

            double desired = amount * (y - sung) * profileStrength;
            if (tolerant)
            {
                // Correction waits until the deviation exceeds the cents tolerance and has lasted
                // for the time tolerance. With 20 cents and 50 ms, a 0.3 semitone error is left
                // alone for 50 ms. The floor of 0.1 semitone lets the timer restart even when the
                // cents tolerance is zero.
                const double deviation = std::abs (y - sung);
                if (deviation <= std::max (0.1, centsTolerance))
                    toleranceTimer = 0.0;
                else
                    toleranceTimer += sampleSeconds;
                if (deviation <= centsTolerance || timeTolerance > toleranceTimer)
                    desired = 0.0;
            }
            else
            {
                toleranceTimer = 0.0;
            }
            // The attack speed applies for the first 0.12 s of a note, the hold speed afterwards.
            shift = settle (shift + (desired - shift) * (noteTime > 0.12 ? hold : attack), desired);
            noteTime += sampleSeconds;
        }

        smoothedTransposition = settle (smoothedTransposition + (transposition - smoothedTransposition) * c12, transposition);
        // Semitones become a frequency ratio, limited to one octave either way for transposition
        // and correction together.
        const double ratio = juce::jlimit (0.5, 2.0, std::exp2 ((smoothedTransposition + shift) / 12.0));

        bool renderNow = true;
        if (voicedNow)
        {
            envelope += (1.0 - envelope) * c6;
        }
        else
        {
            // Grains keep rendering during the fade, so the wet signal does not stop dead; from 1
            // the envelope needs about 6.9 time constants, some 41 ms, to reach 0.001.
            envelope = settle (envelope - envelope * c6, 0.0);
            if (envelope <= 0.001)
            {
                grainsActive = false;
                renderNow = false;
            }
        }

        if (renderNow)
        {
            smoothedFormant = (float) settle (smoothedFormant + (profileFormant - smoothedFormant) * c12, profileFormant);
            // With shifted formants the grain is resized by the pitch ratio itself; otherwise by a
            // power of it, where an offset of 0 gives 1 and leaves the grain width at one period
            // on each side.
            const double formantRatio = shiftFormants ? ratio : std::pow (ratio, (double) smoothedFormant);
            const double halfWidth = currentPeriod / formantRatio;
            if (! grainsActive)
            {
                grainsActive = true;
                analysisPosition = -1.0e18;
                // The first grain's left edge falls on the current playback position, so no part
                // of it lands on samples already sent out.
                nextMark = (double) d + halfWidth;
            }
            // Renders each grain just before playback reaches its left edge. Marks lie
            // currentPeriod / ratio apart, so 240 samples at ratio 1.2 give 200; the limit of 8
            // bounds the work for one sample.
            for (int g = 0; g < 8 && (double) d + 1.0 >= nextMark - halfWidth; ++g)
            {
                renderGrains (nextMark, currentPeriod, ratio, formantRatio);
                nextMark += currentPeriod / ratio;
            }
        }

        // Dry and wet are read at the same delayed position, so they stay aligned when mixed. The
        // wet slots are zeroed after reading, or old sound would return when the ring wraps.
        const auto da = d & ringMask;
        const float dryL = inLeft[(size_t) da], dryR = inRight[(size_t) da];
        const float wetL = outLeft[(size_t) da], wetR = outRight[(size_t) da];
        outLeft[(size_t) da] = 0.0f;
        outRight[(size_t) da] = 0.0f;
        const float env = (float) envelope;
        float outL = dryL + (wetL - dryL) * env;
        float outR = dryR + (wetR - dryR) * env;

        if (doublerAmount > 0.001)
        {
            const auto dAt = counter & doubleMask;
            doubleLeft[(size_t) dAt] = outL;
            doubleRight[(size_t) dAt] = outR;
            doublerPhase1 += 0.31 * sampleSeconds;
            doublerPhase2 += 0.23 * sampleSeconds;
            if (doublerPhase1 > 1.0) doublerPhase1 -= 1.0;
            if (doublerPhase2 > 1.0) doublerPhase2 -= 1.0;

            const auto voiceAt = [this] (double delaySamples)
            {
                // Linear interpolation between two stored samples: counter 1000 and delay 500.25
                // give position 499.75, so a quarter of sample 499 and three quarters of 500.
                // Using floor keeps the fraction between 0 and 1 for negative positions too.
                const double pos = (double) counter - delaySamples;
                const double whole = std::floor (pos);
                const float frac = (float) (pos - whole);
                const auto i0 = (int64_t) whole & doubleMask, i1 = ((int64_t) whole + 1) & doubleMask;
                const float a = 0.5f * (doubleLeft[(size_t) i0] + doubleRight[(size_t) i0]);
                const float b = 0.5f * (doubleLeft[(size_t) i1] + doubleRight[(size_t) i1]);
                return a + (b - a) * frac;
            };
            const double twoPi = juce::MathConstants<double>::twoPi;
            // The delays sweep over 9 to 15 ms and 14 to 20 ms, at 0.31 and 0.23 Hz.
            const float first = voiceAt ((0.012 + 0.003 * std::sin (twoPi * doublerPhase1)) * rate);
            const float second = voiceAt ((0.017 + 0.003 * std::sin (twoPi * doublerPhase2)) * rate);
            outL = (second * cosB + first * cosA) * (float) voiceGain + outL * (float) dryGain;
            outR = (second * sinB + first * sinA) * (float) voiceGain + outR * (float) dryGain;
        }

        left[s] = dryL + (outL - dryL) * wetMix;
        right[s] = dryR + (outR - dryR) * wetMix;

        // Publishing and learning run every 32 samples to keep atomics and profile calls out of
        // the per-sample cost.
        if ((counter & 31) == 0)
        {
            // The first 0.25 s of a note is skipped. What is passed on is the error left after
            // correction, in cents and without transposition, weighted by the 32 samples' duration
            // in seconds.
            if (voicedNow && noteTime > 0.25 && learn && VoiceProfile::isLearnedNote (noteNumber))
                profile.addCorrectedError (noteNumber, (float) ((sung + shift - target) * 100.0), (float) (32.0 * sampleSeconds));

            voiced.store (voicedNow);
            inputLevel.store (level);
            // Unvoiced stretches leave the last published pitches standing; readers tell them
            // apart by the voiced flag.
            if (voicedNow)
            {
                sungPitch.store (sung);
                correctedPitch.store ((float) (sung + shift + smoothedTransposition));
            }
        }

        ++counter;
    }
}
} // namespace brenvo
