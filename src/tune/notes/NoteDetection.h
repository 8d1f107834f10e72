#pragma once

#include "tune/notes/EditNote.h"
#include "tune/notes/PitchTrack.h"

#include <vector>

namespace brenvo::notes
{
// Cuts the voiced runs of a track into notes where the sung pitch moves to a new level, folds
// notes too short to sing into a touching neighbour and gives each its sung pitch, uncorrected.
// The result is ordered by start; neighbours may touch but never overlap.
std::vector<EditNote> detectNotes (const PitchTrack& track);

// The sung pitch of the note on frames [first, end): the centre of its vibrato (its median when
// it shows no whole cycles of one) over the middle three fifths of the part the voice sings, with
// `afterNote` (it starts where another note ends) its later frames counting more; the smoothed
// pitch at `first` when none is voiced. detectNotes measures a short note inside a run with the
// notes it touches.
float measureSungPitch (const PitchTrack& track, int first, int end, bool afterNote = false);
} // namespace brenvo::notes
