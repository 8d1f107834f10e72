/*
 * Accumulates singing statistics and user marks per note in atomic floats, and converts them to
 * and from one JSON object. Additions go through a compare-and-swap helper, and those that must
 * reach the disk set a dirty flag which the save calls take before writing. Loading first puts
 * every value back to its start, then overwrites what the JSON supplies, so a partial profile
 * never mixes with older data. Note numbers are range-checked before they index the note array,
 * because the array access itself checks nothing.
 */
#include "effects/VoiceProfile.h"

#include "platform/GuardedReader.h"
#include "platform/JsonText.h"
#include "platform/JsonValues.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Any JSON value as a finite float: what no float can hold is clamped, not cast.
float number (const juce::var& v)
{
    // A value such as 1e39 becomes FLT_MAX, since casting a double beyond float range is
    // undefined. NaN and infinity become 0, so they cannot spread through the running sums.
    const double d = brenvo::json::toNumber (v, 0.0);
    return std::isfinite (d) ? (float) juce::jlimit (-(double) FLT_MAX, (double) FLT_MAX, d) : 0.0f;
}
} // namespace

VoiceProfile& VoiceProfile::instance()
{
    // Initialising a function-local static is thread-safe, so two threads asking first at the same
    // time still get one object.
    static VoiceProfile profile;
    return profile;
}

juce::File VoiceProfile::file()
{
    return brenvo::platform::appDataFolder().getChildFile ("Zelvo Tune").getChildFile ("hlas-profil.json");
}

// A failed exchange, also a spurious one of the weak form, reloads current with the value now
// stored. The sum is therefore rebuilt from fresh data on each try, and no concurrent addition is
// lost.
float VoiceProfile::atomicAdd (std::atomic<float>& value, float amount) noexcept
{
    float current = value.load();
    while (! value.compare_exchange_weak (current, current + amount))
    {
    }
    return current + amount;
}

// Strength goes back to 1, not 0, because 1 is the value of an unmarked note. The learning,
// calibrating, dirty and save-request flags are left to the callers.
void VoiceProfile::clearValues() noexcept
{
    for (auto& n : notes)
    {
        n.seconds.store (0.0f);
        n.centsSum.store (0.0f);
        n.centsSquareSum.store (0.0f);
        n.correctedCentsSum.store (0.0f);
        n.correctedSeconds.store (0.0f);
        n.goodMarks.store (0.0f);
        n.badMarks.store (0.0f);
        n.strength.store (1.0f);
        n.formantOffset.store (0.0f);
    }
    learnedSeconds.store (0.0f);
    vibratoSquareSum.store (0.0f);
    vibratoFlips.store (0.0f);
    vibratoSeconds.store (0.0f);
    calibrationSeconds.store (0.0f);
}

bool VoiceProfile::load()
{
    return loadFrom (file());
}

bool VoiceProfile::loadFrom (const juce::File& source)
{
    return loadFromValue (brenvo::readSettingsJson (source));
}

bool VoiceProfile::loadFromValue (const juce::var& parsed)
{
    // These three steps come before the type check, so a value that is no profile still leaves a
    // fresh, clean state with learning on.
    clearValues();
    learning.store (true);
    dirty.store (false);

    if (parsed.getDynamicObject() == nullptr) // arrays count as objects to juce::var
        return false;

    learning.store (brenvo::json::toBool (parsed.getProperty ("uceni", {}), false));
    learnedSeconds.store (number (parsed.getProperty ("sekundy", 0)));

    const auto vibrato = parsed.getProperty ("vibrato", {});
    // The three totals are taken together or not at all, since the sums only mean something
    // against the seconds they were gathered over.
    if (vibrato.isArray() && vibrato.size() > 2)
    {
        vibratoSquareSum.store (number (vibrato[0]));
        vibratoFlips.store (number (vibrato[1]));
        vibratoSeconds.store (number (vibrato[2]));
    }

    if (const auto* rows = parsed.getProperty ("tony", {}).getArray())
    {
        for (const auto& row : *rows)
        {
            // Nine columns are required and the tenth, the formant offset, is optional. A row of
            // nine loads with offset 0.
            if (! row.isArray() || row.size() <= 8)
                continue;
            // The fallback 0 lies below the lowest note 36, so a row without a usable note number
            // is dropped by the range check. When a note appears twice, the later row wins.
            const int note = brenvo::json::toInt (row[0], 0);
            if (! isLearnedNote (note))
                continue;

            auto& n = statsFor (note);
            n.seconds.store (number (row[1]));
            n.centsSum.store (number (row[2]));
            n.centsSquareSum.store (number (row[3]));
            n.correctedCentsSum.store (number (row[4]));
            n.correctedSeconds.store (number (row[5]));
            n.goodMarks.store (number (row[6]));
            n.badMarks.store (number (row[7]));
            // Clamped to the range addFeedback keeps, so a hand-edited 3.0 loads as 1.0 and 0.1 as
            // 0.4.
            n.strength.store (juce::jlimit (0.4f, 1.0f, number (row[8])));
            n.formantOffset.store (row.size() >= 10 ? juce::jlimit (0.0f, 0.45f, number (row[9])) : 0.0f);
        }
    }
    return true;
}

// Builds the object that loadFromValue reads; the keys and the column order must stay the same in
// both. Calibration seconds are not written, so they start at 0 after each load.
juce::var VoiceProfile::toVar() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("verze", 1);
    object->setProperty ("uceni", learning.load());
    object->setProperty ("sekundy", (double) learnedSeconds.load());

    juce::Array<juce::var> vibrato { (double) vibratoSquareSum.load(), (double) vibratoFlips.load(), (double) vibratoSeconds.load() };
    object->setProperty ("vibrato", vibrato);

    juce::Array<juce::var> rows;
    for (int note = lowestNote; note <= highestNote; ++note)
    {
        const auto& n = statsFor (note);
        const float seconds = n.seconds.load(), good = n.goodMarks.load(), bad = n.badMarks.load();
        const float strength = n.strength.load(), offset = n.formantOffset.load();
        // Only notes with singing time, marks or a changed setting get a row, which keeps
        // untouched notes out of the file. They return to the same initial values on loading.
        if (! (seconds > 0.0f || good > 0.0f || bad > 0.0f || strength < 1.0f || offset > 0.0f))
            continue;

        juce::Array<juce::var> row { note, (double) seconds, (double) n.centsSum.load(), (double) n.centsSquareSum.load(),
                                     (double) n.correctedCentsSum.load(), (double) n.correctedSeconds.load(),
                                     (double) good, (double) bad, (double) strength, (double) offset };
        rows.add (row);
    }
    object->setProperty ("tony", rows);
    // The var takes a counted reference to the raw object, which from here on frees itself.
    return juce::var (object);
}

bool VoiceProfile::save (juce::String& error) const
{
    return saveTo (file(), error);
}

bool VoiceProfile::saveTo (const juce::File& target, juce::String& error) const
{
    // Replaced in one rename: a crash while saving leaves the previous profile, never none.
    return brenvo::writeJsonFile (target, toVar(), error);
}

bool VoiceProfile::saveIfDirty (juce::String& error)
{
    error.clear();
    // The flag is taken before the values are read. An addition that arrives during the write sets
    // it again and is saved next time; clearing it afterwards would lose that addition.
    if (! dirty.exchange (false))
        return true;
    if (save (error))
        return true;
    dirty.store (true); // try again at the next occasion
    return false;
}

bool VoiceProfile::saveIfRequested (juce::String& error)
{
    error.clear();
    // The request is used up even when the write fails. The profile then stays dirty for a later
    // request or a direct saveIfDirty.
    if (! saveRequested.exchange (false))
        return true;
    return saveIfDirty (error);
}

bool VoiceProfile::reset()
{
    clearValues();
    // Without this, the next saveIfDirty would write the emptied profile and bring the deleted
    // file back.
    dirty.store (false);
    const auto f = file();
    return ! f.exists() || f.deleteFile();
}

// Sums are weighted by time, so centsSum / seconds is the mean deviation and the square sum gives
// the spread. For example, -20 cents for 0.5 s adds -10 to the sum and 200 to the square sum.
void VoiceProfile::addLearned (int note, float cents, float weightSeconds) noexcept
{
    if (! isLearnedNote (note))
        return;
    auto& n = statsFor (note);
    atomicAdd (n.seconds, weightSeconds);
    atomicAdd (n.centsSum, cents * weightSeconds);
    atomicAdd (n.centsSquareSum, cents * cents * weightSeconds);
    atomicAdd (learnedSeconds, weightSeconds);
    if (calibrating.load())
        atomicAdd (calibrationSeconds, weightSeconds);
    dirty.store (true);
}

// Dividing the square sum by the seconds gives the mean square deviation: 30 cents for 0.01 s adds
// 9. The dirty flag is not set here, so these totals reach the file with whatever save comes next.
void VoiceProfile::addVibrato (float deviationCents, bool flip, float seconds) noexcept
{
    atomicAdd (vibratoSquareSum, deviationCents * deviationCents * seconds);
    atomicAdd (vibratoSeconds, seconds);
    if (flip)
        atomicAdd (vibratoFlips, 1.0f);
}

void VoiceProfile::addCorrectedError (int note, float cents, float seconds) noexcept
{
    if (! isLearnedNote (note))
        return;
    auto& n = statsFor (note);
    atomicAdd (n.correctedCentsSum, cents * seconds);
    atomicAdd (n.correctedSeconds, seconds);
}

// Each mark moves both settings one step, with opposite signs. From the initial 1.0 and 0, three
// bad marks give strengths 0.8, 0.6, 0.4 and offsets 0.15, 0.30, 0.45, where both stop; good marks
// walk the same way back.
void VoiceProfile::addFeedback (int note, bool soundsGood) noexcept
{
    if (! isLearnedNote (note))
        return;
    auto& n = statsFor (note);
    if (soundsGood)
    {
        atomicAdd (n.goodMarks, 1.0f);
        n.strength.store (std::min (1.0f, n.strength.load() + 0.2f));
        n.formantOffset.store (std::max (0.0f, n.formantOffset.load() - 0.15f));
    }
    else
    {
        atomicAdd (n.badMarks, 1.0f);
        n.strength.store (std::max (0.4f, n.strength.load() - 0.2f));
        n.formantOffset.store (std::min (0.45f, n.formantOffset.load() + 0.15f));
    }
    dirty.store (true);
}

// A note outside the map gets full strength, the same as a note without marks, and never reaches
// the unchecked array access.
float VoiceProfile::strengthFor (int note) const noexcept
{
    return isLearnedNote (note) ? statsFor (note).strength.load() : 1.0f;
}

float VoiceProfile::formantOffsetFor (int note) const noexcept
{
    return isLearnedNote (note) ? statsFor (note).formantOffset.load() : 0.0f;
}
