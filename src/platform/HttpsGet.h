#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// The program's one HTTP client: a GET over libcurl (JUCE's URL takes no CA file and follows
// redirects to any scheme). Every hop must use an allowed scheme, the final answer must be 200,
// and the body is capped, so a hostile or broken server can neither downgrade the connection nor
// fill the memory or the disk. Runs on the caller's thread and blocks until done.
namespace brenvo::platform
{
struct HttpsRequest
{
    juce::String url;
    // A scheme allowed besides "https" on every hop ("http" for a local test server); empty: none.
    juce::String extraScheme;
    // Certificates to trust instead of the system's; empty: the system's store.
    juce::File caFile;
    // The body may hold at most this many bytes; a longer one fails as tooLarge.
    juce::int64 maxBytes = 65536;
    int connectTimeoutMs = 8000; // up to the first byte of the body (connection, handshake, answer)
    int stallTimeoutMs = 8000;   // then no byte of the body for this long ends the transfer
    int totalTimeoutMs = 0;      // 0: no limit
    int maxRedirects = 5;
};

enum class HttpsFailure
{
    none,
    connect,   // no connection, a failed or untrusted handshake, a time-out before the answer
    scheme,    // a hop to a scheme that is not allowed
    redirects, // more hops than allowed
    status,    // the answer was not 200
    tooLarge,  // the body is longer than allowed
    stalled,   // the body stopped coming
    cut,       // the connection ended inside the body
    write,     // the sink refused the bytes
    cancelled
};

struct HttpsResult
{
    HttpsFailure failure = HttpsFailure::none;
    long status = 0;
    juce::int64 received = 0;
    bool ok() const noexcept { return failure == HttpsFailure::none; }
};

// Called with each piece of the body; false stops the transfer as a write failure.
using HttpsSink = std::function<bool (const void* data, size_t size)>;
// Asked at least once a second during the transfer, from the transfer's thread; true stops it.
using HttpsStop = std::function<bool()>;

// The GET. `received`, when given, follows the bytes handed to the sink so another thread can
// show progress.
HttpsResult httpsGet (const HttpsRequest& request, const HttpsSink& sink, const HttpsStop& shouldStop,
                      std::atomic<juce::int64>* received = nullptr);

// The GET into memory (request.maxBytes caps it).
HttpsResult httpsGetData (const HttpsRequest& request, juce::MemoryBlock& body, const HttpsStop& shouldStop);
} // namespace brenvo::platform
