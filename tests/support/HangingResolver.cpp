/*
 * Puts its own getaddrinfo in front of the system's: while the shared state is active, a host-name
 * lookup sleeps on a condition variable and then fails with EAI_AGAIN, and other calls pass
 * through. HangingLookups switches the state on and off, and its destructor also advances the
 * generation, which is what lets sleepers go. One mutex guards all of the state.
 */
#include "support/HangingResolver.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>

namespace
{
struct Hang
{
    std::mutex mutex;
    std::condition_variable released;
    bool active = false;
    // A waiter leaves once this differs from the value it saw on entry, so it is released even if
    // a later HangingLookups has already set active again.
    long generation = 0;
    int waiting = 0;
    std::chrono::milliseconds limit { 0 };
};

// Never destroyed: a lookup may still wait in it while the process ends.
Hang& hang()
{
    static auto* h = new Hang();
#ifdef BRENVO_HANG_EVERY_LOOKUP
    static const bool preloaded = [] {
        h->active = true;
        h->limit = std::chrono::hours (1);
        return true;
    }();
    (void) preloaded;
#endif
    return *h;
}

bool isNumeric (const char* node)
{
    unsigned char address[16];
    return ::inet_pton (AF_INET, node, address) == 1 || ::inet_pton (AF_INET6, node, address) == 1;
}
} // namespace

extern "C" int getaddrinfo (const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    auto& h = hang();
    {
        std::unique_lock<std::mutex> lock (h.mutex);
        if (h.active && node != nullptr && ! isNumeric (node))
        {
#ifdef BRENVO_HANG_EVERY_LOOKUP
            std::fprintf (stderr, "hanging lookup: %s\n", node);
#endif
            const auto generation = h.generation;
            ++h.waiting;
            // The wait gives up the mutex while it sleeps, so waiting() and the destructor can get
            // in.
            h.released.wait_for (lock, h.limit, [&] { return h.generation != generation; });
            --h.waiting;
            return EAI_AGAIN;
        }
    }
    using Lookup = int (*) (const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT skips this definition; looking the name up from the start could find this function
    // again and recurse.
    static const auto real = reinterpret_cast<Lookup> (::dlsym (RTLD_NEXT, "getaddrinfo"));
    return real (node, service, hints, result);
}

namespace brenvo::test
{
HangingLookups::HangingLookups (int limitMs)
{
    auto& h = hang();
    const std::lock_guard<std::mutex> lock (h.mutex);
    h.active = true;
    h.limit = std::chrono::milliseconds (limitMs);
}

HangingLookups::~HangingLookups()
{
    auto& h = hang();
    {
        const std::lock_guard<std::mutex> lock (h.mutex);
        h.active = false;
        ++h.generation;
    }
    h.released.notify_all();
}

int HangingLookups::waiting()
{
    auto& h = hang();
    const std::lock_guard<std::mutex> lock (h.mutex);
    return h.waiting;
}
} // namespace brenvo::test
