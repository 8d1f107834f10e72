#pragma once

#include "project/Project.h"

#include <vector>

namespace brenvo
{
// Effects and instruments are prepared at the engine's rate before the audio thread can reach
// them, so that the device callback never allocates: on the message thread while they are not
// yet in the project, or with the project lock held. A rate that is none prepares nothing.

void prepareChain (std::vector<Effect>& chain, double rate);
void prepareTracks (std::vector<Track>& tracks, double rate);

// Every track and the master chain at the project's processing rate. The caller holds the lock.
void prepareProject (Project& project);
} // namespace brenvo
