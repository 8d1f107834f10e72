/*
 * Fetches the update service's answer over HTTPS, parses it and compares the offered version with
 * the installed one. One routine serves both a direct call on the caller's thread and the
 * background run, which adds a stop test and posts the outcome to the message thread.
 */
#include "app/UpdateChecker.h"
#include "app/UpdateLeftovers.h"

#include <juce_events/juce_events.h>

namespace
{
using Info = brenvo::update::Info;

int runCheck (Info& info, const juce::File& caFile, const std::function<bool()>& shouldStop)
{
    // Cleared first, so both failure returns below leave an empty answer behind.
    info = {};
    // An update check is where downloads of runs that are gone are cleared away.
    brenvo::update::removeLeftoverDownloads();
    const auto address = brenvo::update::checkAddress();
    auto request = brenvo::update::checkRequest (address);
    request.caFile = caFile;

    juce::MemoryBlock body;
    const auto result = brenvo::platform::httpsGetData (request, body, shouldStop);
    if (! result.ok())
        return UpdateChecker::failed;

    const auto offer = brenvo::update::parseAnswer (body.toString(), address.overridden);
    if (! offer)
        return UpdateChecker::failed;
    info = *offer;
    // Versions compare number by number: 1.10 beats 1.9, while 1.2 against 1.2.0 is a tie and
    // gives current.
    return brenvo::update::isNewerVersion (info.version, brenvo::update::installedVersion) ? UpdateChecker::newer
                                                                                          : UpdateChecker::current;
}
} // namespace

UpdateChecker::UpdateChecker (std::function<void (const Info&)> newer, std::function<void (int, const Info&)> result)
    : onNewer (std::move (newer)), onResult (std::move (result))
{
}

UpdateChecker::~UpdateChecker() { thread.release (brenvo::platform::DetachableThread::stopWaitMs); }

int UpdateChecker::check (Info& info) const { return runCheck (info, caFile, {}); }

void UpdateChecker::startThread()
{
    // The thread may outlive the checker, so it takes copies of all it needs.
    thread.start ([ca = caFile, newerCallback = onNewer, resultCallback = onResult] (const auto& stop) {
        Info info;
        const int code = runCheck (info, ca, [&stop] { return stop->load(); });
        // A stopped request can come back as failed; without this test a cancelled check would be
        // reported as a failure.
        if (stop->load())
            return;
        if (code == failed)
            info = {};
        // onResult wins when both callbacks are set; onNewer then stays silent, even for a newer
        // version.
        if (resultCallback)
            juce::MessageManager::callAsync ([resultCallback, code, info] { resultCallback (code, info); });
        else if (code == newer && newerCallback)
            juce::MessageManager::callAsync ([newerCallback, info] { newerCallback (info); });
    });
}
