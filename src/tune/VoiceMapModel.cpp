/*
 * Turns the live counters of a VoiceProfile into what the voice map page displays, and turns
 * clicks and timer ticks back into changes of that profile. readStats takes a snapshot, hitTest
 * maps a design-space point to an id with the help of that snapshot, and Controller::click acts on
 * the id. Each click and tick ends with refresh, so the drawn cells, the hit test and the selected
 * note stay in step. The learning, calibrating and dirty flags live in the profile, while timing,
 * arming and selection belong to the controller.
 */
#include "tune/VoiceMapModel.h"

#include "effects/TuneParams.h"
#include "effects/VoiceProfile.h"
#include "platform/Processes.h"

#include <algorithm>
#include <cmath>

namespace brenvo::voicemap
{
namespace
{
juce::String cz (const char* text)
{
    return juce::String::fromUTF8 (text);
}

int nearest (double x)
{
    return (int) std::round (x);
}

juce::String nothingYet()
{
    return cz ("zatím nic");
}
} // namespace

Stats readStats (const VoiceProfile& profile)
{
    Stats s;
    s.learnedMinutes = profile.learnedSeconds.load() / 60.0f;

    std::vector<int> inMap;
    int lowest = -1, highest = -1;
    for (int note = VoiceProfile::lowestNote; note <= VoiceProfile::highestNote; ++note)
    {
        const auto& n = profile.statsFor (note);
        s.goodTotal += n.goodMarks.load();
        s.badTotal += n.badMarks.load();
        const float seconds = n.seconds.load();
        // Half a second puts a note on the map, two seconds let it count towards the range. Cells
        // are built only from notes that passed the first test, which is what keeps their divisor
        // c.seconds off zero.
        if (seconds >= 0.5f)
            inMap.push_back (note);
        if (seconds >= 2.0f)
        {
            if (lowest < 0)
                lowest = note;
            highest = note;
        }
    }
    s.notesInMap = (int) inMap.size();
    s.rangeText = lowest < 0 ? nothingYet() : midiNoteName (lowest) + cz (" až ") + midiNoteName (highest);

    auto bySeconds = inMap;
    // Equal times keep the lower note first, as inMap rises in pitch.
    std::stable_sort (bySeconds.begin(), bySeconds.end(), [&profile] (int a, int b) {
        return profile.statsFor (a).seconds.load() > profile.statsFor (b).seconds.load();
    });
    std::vector<int> most;
    for (size_t i = 0; i < std::min<size_t> (3, bySeconds.size()); ++i)
        if (profile.statsFor (bySeconds[i]).seconds.load() >= 2.0f)
            most.push_back (bySeconds[i]);
    // The longest sung are picked first, then listed by pitch: 50 s on note 60, 30 s on 57 and 1 s
    // on 62 give 57, 60, as 62 misses the 2 s limit.
    std::sort (most.begin(), most.end());
    juce::StringArray names;
    for (int note : most)
        names.add (midiNoteName (note));
    s.mostSungText = names.isEmpty() ? nothingYet() : names.joinIntoString (", ");

    const float vibSeconds = profile.vibratoSeconds.load(), flips = profile.vibratoFlips.load();
    if (vibSeconds >= 3.0f && flips >= 4.0f)
    {
        // Two flips make one cycle: 30 flips in 3 s read 5,0 Hz. The root mean square times 1.414
        // is the peak of a sine, so 20 ct becomes ±28 ct.
        const auto rate = juce::String (flips * 0.5 / vibSeconds, 1).replaceCharacter ('.', ',');
        const int depth = nearest (std::sqrt (profile.vibratoSquareSum.load() / vibSeconds) * 1.414);
        s.vibratoText = rate + cz (" Hz, ±") + juce::String (depth) + " ct";
    }
    else
    {
        s.vibratoText = nothingYet();
    }

    if (bySeconds.size() > 24)
        bySeconds.resize (24);
    // The 24 longest sung are kept, then put back in pitch order for the columns.
    std::sort (bySeconds.begin(), bySeconds.end());
    // 24 cells are about 45 wide, 10 are 108.4; together they fill x 38 to 1122.
    const float w = bySeconds.empty() ? 0.0f : 1084.0f / (float) bySeconds.size();
    for (size_t i = 0; i < bySeconds.size(); ++i)
    {
        const auto& n = profile.statsFor (bySeconds[i]);
        NoteCell c;
        c.note = bySeconds[i];
        c.seconds = n.seconds.load();
        c.mean = n.centsSum.load() / c.seconds;
        // Rounding can leave the variance just below zero, where sqrt would give NaN.
        c.spread = std::sqrt (std::max (0.0f, n.centsSquareSum.load() / c.seconds - c.mean * c.mean));
        const float residualSeconds = n.correctedSeconds.load();
        c.hasResidual = residualSeconds >= 1.0f;
        c.residualMean = c.hasResidual ? n.correctedCentsSum.load() / residualSeconds : 0.0f;
        c.goodMarks = n.goodMarks.load();
        c.badMarks = n.badMarks.load();
        // As many good marks as bad is no trouble, and a residual counts only once a full second
        // of it was gathered.
        c.trouble = c.goodMarks < c.badMarks || (c.hasResidual && std::abs (c.residualMean) > 25.0f);
        c.strength = n.strength.load();
        c.formantShare = n.formantOffset.load();
        c.bounds = { 38.0f + (float) i * w, 228.0f, w, 250.0f };
        s.cells.push_back (c);
    }
    return s;
}

juce::String formatSingingTime (float seconds)
{
    if (seconds <= 0.0f)
        return nothingYet();
    if (seconds < 60.0f)
        return juce::String (nearest (seconds)) + cz (" s zpěvu");
    // At least 1 here, since shorter times have returned: 90 s rounds up to 2 and takes the Czech
    // form for 2 to 4.
    const int m = nearest (seconds / 60.0);
    const char* word = m == 1 ? " minuta" : (m >= 2 && m <= 4 ? " minuty" : " minut");
    return juce::String (m) + cz (word) + cz (" zpěvu");
}

juce::String popupText (const NoteCell& c)
{
    auto t = midiNoteName (c.note) + ": ";
    if (std::abs (c.mean) < 5.0f)
        t << cz ("zpíváš skoro přesně. ");
    else
        t << cz ("zpíváš průměrně o ") << nearest (std::abs (c.mean)) << " ct" << (c.mean < 0.0f ? cz (" níž. ") : cz (" výš. "));
    if (c.strength < 0.99f)
    {
        if (c.formantShare > 0.01f)
            t << cz ("Posun tohoto tónu zněl kovově, proto ho Zelvo Tune omezil na ") << nearest (c.strength * 100.0)
              << cz (" % a upravil formanty (jdou s tónem z ") << nearest (c.formantShare * 100.0) << " %).";
        else
            t << cz ("Posun tohoto tónu zněl špatně, proto ho Zelvo Tune omezil na ") << nearest (c.strength * 100.0) << " %.";
    }
    else
    {
        t << cz ("Oprava tohoto tónu se používá naplno.");
    }
    return t;
}

float popupLeft (float c)
{
    // The 300 wide popup stands 28 right of the column centre, or 28 left of it when it would pass
    // 1140: a centre at 900 gives 572, so it ends at 872.
    const float p = c + 328.0f > 1140.0f ? c - 328.0f : std::min (c + 28.0f, 840.0f);
    return std::max (p, 30.0f);
}

const NoteCell* findCell (const Stats& stats, int note)
{
    for (const auto& c : stats.cells)
        if (c.note == note)
            return &c;
    return nullptr;
}

int hitTest (juce::Point<float> p, int page, const Stats& stats, int selectedNote)
{
    using R = juce::Rectangle<float>;
    // The same rectangles as in the window's paintTabs; move both together.
    const R tabs[] = { { 216, 9, 100, 30 }, { 320, 9, 142, 30 }, { 466, 9, 70, 30 } };
    for (int i = 0; i < 3; ++i)
        if (tabs[i].contains (p))
            return i + 1;
    if (page == 1)
        return 0;
    if (page == 2)
        return R (20, 346, 150, 34).contains (p) ? 9 : 0;

    if (R (20, 62, 44, 26).expanded (4.0f).contains (p) || R (76, 58, 190, 34).contains (p))
        return 4;
    if (R (830, 58, 184, 34).contains (p))
        return 5;
    if (R (1024, 58, 116, 34).contains (p))
        return 6;
    // The popup covers columns, so it is asked before them, its buttons first. Its bare area gives
    // 0, which click takes as closing it.
    if (const auto* cell = findCell (stats, selectedNote))
    {
        const float left = popupLeft (cell->bounds.getCentreX());
        if (R (left + 14.0f, 302, 92, 30).contains (p))
            return 7;
        if (R (left + 114.0f, 302, 100, 30).contains (p))
            return 8;
        if (R (left, 232, 300, 112).contains (p))
            return 0;
    }
    for (const auto& c : stats.cells)
        if (c.bounds.contains (p))
            return 10 + c.note;
    return 0;
}

Controller::Controller (VoiceProfile& p, Clock clock) : profile (p), now (std::move (clock))
{
    refresh();
}

Controller::~Controller()
{
    profile.calibrating.store (false);
    save();
}

void Controller::save()
{
    // saveIfDirty keeps the flag when writing fails, so what was learned is tried again later.
    if (! profile.saveIfDirty (saveError))
        DBG ("Voice map: " << saveError);
}

void Controller::refresh()
{
    stats = readStats (profile);
    // A note can drop out of the 24 cells or vanish on reset, and a selection without a cell would
    // have no popup.
    if (selectedNote >= 0 && findCell (stats, selectedNote) == nullptr)
        selectedNote = -1;
}

bool Controller::resetArmed() const
{
    // Zero means not armed. The limit mirrors click, where a second press from 4000 ms on arms
    // again instead of deleting.
    return resetArmedAt != 0 && now() - resetArmedAt <= 3999;
}

int Controller::calibrationSecondsLeft() const
{
    return std::max (0, 30 - (int) ((now() - calibrationStart) / 1000));
}

int Controller::calibrationCaptured() const
{
    return nearest (profile.calibrationSeconds.load() / 3.0);
}

void Controller::click (int id)
{
    if (id >= 1 && id <= 3)
    {
        page = id - 1;
        selectedNote = -1;
    }
    else if (id == 4)
    {
        profile.learning.store (! profile.learning.load());
        profile.dirty.store (true);
    }
    else if (id == 5)
    {
        if (profile.calibrating.exchange (false))
            save();
        else
        {
            // The flag goes up last, so whoever sees it finds the counter and the start time
            // already fresh.
            profile.calibrationSeconds.store (0.0f);
            calibrationStart = now();
            profile.calibrating.store (true);
        }
    }
    else if (id == 6)
    {
        const auto t = now();
        if (resetArmedAt == 0 || t - resetArmedAt >= 4000)
            resetArmedAt = t;
        else
        {
            if (! profile.reset())
                saveError = cz ("Soubor s mapou hlasu se nepodařilo smazat.");
            selectedNote = -1;
            resetArmedAt = 0;
        }
    }
    else if ((id == 7 || id == 8) && VoiceProfile::isLearnedNote (selectedNote))
    {
        profile.addFeedback (selectedNote, id == 7);
    }
    else if (id == 9)
    {
        const auto folder = VoiceProfile::file().getParentDirectory();
        folder.createDirectory();
        if (folder.isDirectory())
            platform::openWithDesktop (folder.getFullPathName());
    }
    else if (id >= 10)
    {
        selectedNote = selectedNote == id - 10 ? -1 : id - 10;
    }
    else if (id == 0 && page == 0)
    {
        selectedNote = -1;
    }
    refresh();
}

void Controller::tick()
{
    if (profile.calibrating.load() && now() - calibrationStart > 29999)
    {
        profile.calibrating.store (false);
        save();
    }
    // 80 ticks of 250 ms save about every 20 s.
    if (++saveTicks >= 80)
    {
        saveTicks = 0;
        save();
    }
    refresh();
}
} // namespace brenvo::voicemap
