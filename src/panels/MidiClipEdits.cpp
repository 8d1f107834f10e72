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
    const auto before = clip.notes.size();
    clip.notes.erase (std::remove_if (clip.notes.begin(), clip.notes.end(), [noteId] (const ClipNote& n) { return n.id == noteId; }),
                      clip.notes.end());
    return clip.notes.size() != before;
}

bool clearCell (Clip& clip, int pitch, int step, double stepLength)
{
    const auto before = clip.notes.size();
    clip.notes.erase (std::remove_if (clip.notes.begin(), clip.notes.end(),
                                      [&] (const ClipNote& n) { return n.pitch == pitch && startsInStep (clip, n.start, step, stepLength); }),
                      clip.notes.end());
    return clip.notes.size() != before;
}

void accentCell (Clip& clip, int pitch, int step, double stepLength)
{
    for (auto& n : clip.notes)
        if (n.pitch == pitch && startsInStep (clip, n.start, step, stepLength))
            n.velocity = n.velocity < 120 ? 127 : 100;
}
} // namespace brenvo::midipanel
