#pragma once

// Test programs run side by side against one JACK server. A test that opens the program's JACK
// device holds this for its whole length, so that no other program's tone or patch-bay connection
// reaches its client (a tone is connected to every framework client on the server).

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brenvo::test
{
class JackServerLock
{
public:
    JackServerLock()
    {
        const char* server = std::getenv ("JACK_DEFAULT_SERVER");
        const auto path = "/tmp/brenvo-jack-" + std::string (server != nullptr ? server : "default") + "-"
                        + std::to_string (getuid()) + ".lock";
        fd = open (path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            flock (fd, LOCK_EX);
    }
    ~JackServerLock()
    {
        if (fd >= 0)
            close (fd); // releases the lock
    }
    JackServerLock (const JackServerLock&) = delete;
    JackServerLock& operator= (const JackServerLock&) = delete;

private:
    int fd = -1;
};
} // namespace brenvo::test
