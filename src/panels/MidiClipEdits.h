#pragma once

#include "project/Project.h"

// Edits of one MIDI clip's notes, addressed by note id or by sequencer cell. A note that has
// gone in the meantime is simply not found.
namespace brenvo::midipanel
{
const ClipNote* findNote (const Clip& clip, int noteId);
// Removes every note with the id; true when one went.
bool removeNote (Clip& clip, int noteId);
// Removes every note of the pitch that starts in the step; true when one went.
bool clearCell (Clip& clip, int pitch, int step, double stepLength);
// Toggles the accent of the cell's notes: below 120 they go to 127, the others back to 100.
void accentCell (Clip& clip, int pitch, int step, double stepLength);
} // namespace brenvo::midipanel
