#include "platform/HttpsGet.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace brenvo::platform
{
namespace
{
struct Transfer
{
    CURL* curl = nullptr;
    const HttpsRequest* request = nullptr;
    const HttpsSink* sink = nullptr;
    const HttpsStop* shouldStop = nullptr;
    std::atomic<juce::int64>* progress = nullptr;
    juce::int64 received = 0;
    HttpsFailure abortReason = HttpsFailure::none;
    bool stopRequested = false;
};

size_t writeBody (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const size_t n = size * count;

    // Followed redirects never reach here, so any other status is a refusal: its body is not ours.
    long status = 0;
    curl_easy_getinfo (t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
    {
        t.abortReason = HttpsFailure::status;
        return 0;
    }
    if (t.received + (juce::int64) n > t.request->maxBytes)
    {
        t.abortReason = HttpsFailure::tooLarge;
        return 0;
    }
    if (n > 0 && ! (*t.sink) (data, n))
    {
        t.abortReason = HttpsFailure::write;
        return 0;
    }
    t.received += (juce::int64) n;
    if (t.progress != nullptr)
        t.progress->store (t.received);
    return n;
}

int checkStop (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*> (user);
    if (t.shouldStop != nullptr && *t.shouldStop && (*t.shouldStop)())
    {
        t.stopRequested = true;
        return 1;
    }
    return 0;
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

HttpsFailure failureFor (CURLcode code, const Transfer& t, long status)
{
    if (t.stopRequested)
        return HttpsFailure::cancelled;
    if (t.abortReason != HttpsFailure::none)
        return t.abortReason;
    switch (code)
    {
        case CURLE_OK: return status == 200 ? HttpsFailure::none : HttpsFailure::status;
        case CURLE_UNSUPPORTED_PROTOCOL: return HttpsFailure::scheme;
        case CURLE_TOO_MANY_REDIRECTS: return HttpsFailure::redirects;
        case CURLE_FILESIZE_EXCEEDED: return HttpsFailure::tooLarge;
        case CURLE_PARTIAL_FILE: return HttpsFailure::cut;
        case CURLE_OPERATION_TIMEDOUT: return status == 0 ? HttpsFailure::connect : HttpsFailure::stalled;
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING: return status == 0 ? HttpsFailure::connect : HttpsFailure::cut;
        default: return HttpsFailure::connect;
    }
}
} // namespace

HttpsResult httpsGet (const HttpsRequest& request, const HttpsSink& sink, const HttpsStop& shouldStop,
                      std::atomic<juce::int64>* received)
{
    initialiseOnce();
    HttpsResult result;

    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);
    if (curl == nullptr)
    {
        result.failure = HttpsFailure::connect;
        return result;
    }

    Transfer t;
    t.curl = curl.get();
    t.request = &request;
    t.sink = &sink;
    t.shouldStop = &shouldStop;
    t.progress = received;

    juce::String schemes ("https");
    if (request.extraScheme.isNotEmpty() && ! request.extraScheme.equalsIgnoreCase ("https"))
        schemes << "," << request.extraScheme.toLowerCase();

    auto* c = curl.get();
    curl_easy_setopt (c, CURLOPT_URL, request.url.toRawUTF8());
    curl_easy_setopt (c, CURLOPT_PROTOCOLS_STR, schemes.toRawUTF8());
    curl_easy_setopt (c, CURLOPT_REDIR_PROTOCOLS_STR, schemes.toRawUTF8());
    curl_easy_setopt (c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (c, CURLOPT_MAXREDIRS, (long) request.maxRedirects);
    curl_easy_setopt (c, CURLOPT_NOSIGNAL, 1L); // no alarm signals in a multi-threaded program
    // Ending the transfer leaves a name lookup that is still running to finish on its own thread
    // instead of waiting for it: a name server that never answers would hold the caller for ever.
    curl_easy_setopt (c, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt (c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.caFile != juce::File())
        curl_easy_setopt (c, CURLOPT_CAINFO, request.caFile.getFullPathName().toRawUTF8());
    curl_easy_setopt (c, CURLOPT_CONNECTTIMEOUT_MS, (long) request.connectTimeoutMs);
    if (request.totalTimeoutMs > 0)
        curl_easy_setopt (c, CURLOPT_TIMEOUT_MS, (long) request.totalTimeoutMs);
    curl_easy_setopt (c, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) request.maxBytes);
    curl_easy_setopt (c, CURLOPT_USERAGENT, "Brenvo");
    curl_easy_setopt (c, CURLOPT_WRITEFUNCTION, &writeBody);
    curl_easy_setopt (c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt (c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (c, CURLOPT_XFERINFOFUNCTION, &checkStop);
    curl_easy_setopt (c, CURLOPT_XFERINFODATA, &t);

    // The multi interface with a short poll, so a stop asked from another thread ends the transfer
    // within a tenth of a second, even while a connection is still being made.
    std::unique_ptr<CURLM, decltype (&curl_multi_cleanup)> multi (curl_multi_init(), &curl_multi_cleanup);
    CURLcode code = CURLE_FAILED_INIT;
    if (multi != nullptr && curl_multi_add_handle (multi.get(), c) == CURLM_OK)
    {
        // A server that accepts and then says nothing is given up on here rather than by curl's
        // low-speed limit, which averages over several seconds and so ends a stall late: until
        // the first byte of the body the connect time-out bounds the wait for the answer, after
        // it the stall time-out bounds each silence.
        auto lastActivityMs = juce::Time::getMillisecondCounter();
        juce::int64 lastReceived = 0;
        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (t.received != lastReceived)
            {
                lastReceived = t.received;
                lastActivityMs = now;
            }
            const int silenceLimitMs = t.received > 0 ? request.stallTimeoutMs : request.connectTimeoutMs;
            if (silenceLimitMs > 0 && now - lastActivityMs > (juce::uint32) silenceLimitMs)
            {
                code = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            int running = 0;
            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;
            int left = 0;
            if (auto* message = curl_multi_info_read (multi.get(), &left); message != nullptr && message->msg == CURLMSG_DONE)
            {
                code = message->data.result;
                break;
            }
            if (running == 0)
                break;
            if (shouldStop && shouldStop())
            {
                t.stopRequested = true;
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_poll (multi.get(), nullptr, 0, 100, nullptr);
        }
        curl_multi_remove_handle (multi.get(), c);
    }
    curl_easy_getinfo (c, CURLINFO_RESPONSE_CODE, &result.status);
    result.received = t.received;
    result.failure = failureFor (code, t, result.status);
    return result;
}

HttpsResult httpsGetData (const HttpsRequest& request, juce::MemoryBlock& body, const HttpsStop& shouldStop)
{
    body.reset();
    juce::MemoryOutputStream out (body, false);
    auto result = httpsGet (request, [&out] (const void* data, size_t size) { return out.write (data, size); },
                            shouldStop);
    out.flush();
    if (! result.ok())
        body.reset();
    return result;
}
} // namespace brenvo::platform
