/*
 * Finds, removes and accents the notes of a clip. The removals look for a match first and call
 * edit() only when there is one, so a miss leaves the clip untouched.
 */
#include "panels/MidiClipEdits.h"

#include "panels/MidiPanelMath.h"

#include <algorithm>

namespace brenvo::midipanel
{
const ClipNote* findNote (const Clip& clip, int noteId)
{
    for (const auto& note : clip.notes)
        if (note.id == noteId)
            return &note;
    return nullptr;
}

bool removeNote (Clip& clip, int noteId)
{
    if (findNote (clip, noteId) == nullptr)
        return false;
    auto& notes = clip.notes.edit();
    // remove_if only gathers the kept notes at the front; erase then drops the rest.
    notes.erase (std::remove_if (notes.begin(), notes.end(), [noteId] (const ClipNote& n) { return n.id == noteId; }), notes.end());
    return true;
}

bool clearCell (Clip& clip, int pitch, int step, double stepLength)
{
    const auto inCell = [&] (const ClipNote& n) { return n.pitch == pitch && startsInStep (clip, n.start, step, stepLength); };
    if (std::none_of (clip.notes.begin(), clip.notes.end(), inCell))
        return false;
    auto& notes = clip.notes.edit();
    notes.erase (std::remove_if (notes.begin(), notes.end(), inCell), notes.end());
    return true;
}

void accentCell (Clip& clip, int pitch, int step, double stepLength)
{
    // Each note toggles by its own velocity: 90 goes to 127, 127 to 100, so a mixed cell stays
    // mixed.
    for (auto& n : clip.notes.edit())
        if (n.pitch == pitch && startsInStep (clip, n.start, step, stepLength))
            n.velocity = n.velocity < 120 ? 127 : 100;
}
} // namespace brenvo::midipanel
