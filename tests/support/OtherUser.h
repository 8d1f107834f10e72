#pragma once

#include <juce_core/juce_core.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvo::test
{
// File access of the calling thread as a user without rights to others' files, for as long as
// it lives. Root reads everything; as another file-system user it loses that for this thread.
class AsOtherUser
{
public:
    AsOtherUser()
    {
        if (::geteuid() == 0)
            ::setfsuid (65534);
    }
    ~AsOtherUser()
    {
        if (::geteuid() == 0)
            ::setfsuid (0);
    }
    AsOtherUser (const AsOtherUser&) = delete;
    AsOtherUser& operator= (const AsOtherUser&) = delete;
};

// Lets other users (and root's group, which the thread keeps) through the folder and every folder above it (the test HOME is private), so
// that what they are refused is the file's own doing.
inline void letOthersThrough (juce::File folder)
{
    for (; folder != folder.getParentDirectory(); folder = folder.getParentDirectory())
    {
        struct stat info {};
        if (::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & (S_IXGRP | S_IXOTH)) != (S_IXGRP | S_IXOTH))
            ::chmod (folder.getFullPathName().toRawUTF8(), (info.st_mode & 07777) | S_IXGRP | S_IXOTH);
    }
}
} // namespace brenvo::test
