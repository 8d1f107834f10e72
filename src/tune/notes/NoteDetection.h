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
} // namespace brenvo::notes
