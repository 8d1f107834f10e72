/*
 * Turns note corrections into a stored juce::var and back, tells whether a note has been changed,
 * and holds small pitch and median helpers. toVar writes each note as a flat array read back
 * purely by position, so toVar and fromVar must change together. fromVar bounds the corrections
 * but leaves start and end at any finite value; limitNotes is what confines them to a range.
 */
#include "tune/notes/EditNote.h"

#include <algorithm>
#include <cmath>

namespace brenvo::notes
{
bool EditNote::hasTimeEdit() const
{
    // Tolerances absorb rounding: an offset counts beyond 0.5 ms, a length beyond half a percent,
    // so 1.004 is still unedited.
    return std::abs (timeOffset) > 0.0005 || std::abs (lengthFactor - 1.0f) > 0.005f;
}

bool EditNote::isEdited() const
{
    // Pitch counts from 0.2 cents away from the sung pitch. The transition is not compared, so
    // changing it alone leaves a note unedited.
    return std::abs (targetPitch - sungPitch) > 0.002f || std::abs (vibrato - 1.0f) > 0.01f
        || std::abs (drift - 1.0f) > 0.01f || std::abs (formant) > 0.01f || hasTimeEdit();
}

juce::var toVar (const std::vector<EditNote>& notes)
{
    juce::Array<juce::var> list;
    for (const auto& n : notes)
    {
        juce::Array<juce::var> values { n.start, n.end, (double) n.sungPitch, (double) n.targetPitch,
                                        (double) n.vibrato, (double) n.drift, (double) n.formant,
                                        (double) n.transition, n.timeOffset, (double) n.lengthFactor };
        list.add (juce::var (values));
    }
    return juce::var (list);
}

std::vector<EditNote> fromVar (const juce::var& value)
{
    std::vector<EditNote> notes;
    const auto* list = value.getArray();
    if (list == nullptr)
        return notes;

    const auto clamped = [] (double v, double lo, double hi) { return (float) juce::jlimit (lo, hi, v); };
    for (const auto& element : *list)
    {
        const auto* values = element.getArray();
        // Eight values are enough: the time offset and length factor are read only when both are
        // there, else they keep their neutral defaults.
        if (values == nullptr || values->size() < 8)
            continue;
        const auto at = [values] (int i) { return (double) values->getReference (i); };

        // A project file is outside input: a pitch or time that is not a finite number would
        // send the renderer's loops to their bounds, so such a note is not trusted at all.
        const double start = at (0), end = at (1), sung = at (2), target = at (3);
        if (! (std::isfinite (start) && std::isfinite (end) && std::isfinite (sung) && std::isfinite (target)))
            continue;

        EditNote n;
        n.start = start;
        n.end = end;
        n.sungPitch = clamped (sung, 0.0, 127.0);
        n.targetPitch = clamped (target, 0.0, 127.0);
        n.vibrato = clamped (at (4), 0.0, 2.0);
        n.drift = clamped (at (5), 0.0, 1.0);
        n.formant = clamped (at (6), -4.0, 4.0);
        n.transition = clamped (at (7), 0.0, 0.3);
        if (values->size() >= 10)
        {
            n.timeOffset = juce::jlimit (-2.0, 2.0, at (8));
            n.lengthFactor = clamped (at (9), 0.5, 2.0);
        }
        // A NaN correction would survive jlimit; it falls back to the neutral value.
        if (std::isnan (n.vibrato)) n.vibrato = 1.0f;
        if (std::isnan (n.drift)) n.drift = 1.0f;
        if (std::isnan (n.formant)) n.formant = 0.0f;
        if (std::isnan (n.transition)) n.transition = 0.04f;
        if (std::isnan (n.timeOffset)) n.timeOffset = 0.0;
        if (std::isnan (n.lengthFactor)) n.lengthFactor = 1.0f;

        if (n.end > n.start)
            notes.push_back (n);
    }
    std::sort (notes.begin(), notes.end(), [] (const EditNote& a, const EditNote& b) { return a.start < b.start; });
    return notes;
}

void limitNotes (std::vector<EditNote>& notes, double from, double to)
{
    for (auto& n : notes)
    {
        n.start = juce::jlimit (from, to, n.start);
        n.end = juce::jlimit (from, to, n.end);
    }
    // A note wholly outside collapses onto one bound and goes: 5 to 6 s limited to [0, 4] becomes
    // 4 to 4. The negated test also drops NaN times.
    notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const EditNote& n) { return ! (n.end > n.start); }), notes.end());
}

double midiToHz (double midi) { return 440.0 * std::pow (2.0, (midi - 69.0) / 12.0); }

// Needs a positive frequency: 880 Hz gives 81, but 0 Hz gives minus infinity.
float hzToMidi (double hz) { return (float) (12.0 * std::log2 (hz / 440.0) + 69.0); }

float median (std::vector<float> values)
{
    if (values.empty())
        return 0.0f;
    // nth_element reorders its input, hence the copy taken by value.
    auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}
} // namespace brenvo::notes
