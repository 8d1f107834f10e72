#pragma once

// What update downloads leave in the private temporary folder: the installer waits there as
// "Brenvo-Setup-" + version + "-" + the downloading process's id (installerFileFor), written
// through a temporary of its own.
namespace brenvo::update
{
// Clears away what downloads of runs that are gone left: their temporaries, and installers handed
// over to an update or never run. One goes once the process named in it is gone and it has not
// changed for a minute; one under a name of an older version's (the installer's without a process,
// its transfer's ".part-") by isLeftoverOfOlderVersion; links, folders and other names stay.
// Returns how many went.
int removeLeftoverDownloads();
} // namespace brenvo::update
