#include "project/Project.h"

namespace brenvo
{
Project::Project()
{
    reset();
}

Project::~Project()
{
    // The master chain and the tracks go before the lock they were guarded by.
    masterChain.clear();
    tracks.clear();
}
} // namespace brenvo
