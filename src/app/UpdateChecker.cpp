#include "app/UpdateChecker.h"

#include <juce_events/juce_events.h>

UpdateChecker::UpdateChecker (std::function<void (const Info&)> newer, std::function<void (int, const Info&)> result)
    : juce::Thread ("Brenvo kontrola aktualizace"), onNewer (std::move (newer)), onResult (std::move (result))
{
}

UpdateChecker::~UpdateChecker()
{
    // Never ended by force: a thread killed inside libcurl would leave its locks taken.
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

int UpdateChecker::check (Info& info)
{
    info = {};
    const auto address = brenvo::update::checkAddress();
    auto request = brenvo::update::checkRequest (address);
    request.caFile = caFile;

    juce::MemoryBlock body;
    const auto result = brenvo::platform::httpsGetData (request, body, [this] { return threadShouldExit(); });
    if (! result.ok())
        return failed;

    const auto offer = brenvo::update::parseAnswer (body.toString(), address.overridden);
    if (! offer)
        return failed;
    info = *offer;
    return brenvo::update::isNewerVersion (info.version, brenvo::update::installedVersion) ? newer : current;
}

void UpdateChecker::run()
{
    Info info;
    const int code = check (info);
    if (threadShouldExit())
        return;
    if (code == failed)
        info = {};
    report (code, info);
}

void UpdateChecker::report (int code, const Info& info)
{
    if (onResult)
    {
        juce::MessageManager::callAsync ([callback = onResult, code, info] { callback (code, info); });
        return;
    }
    if (code == newer && onNewer)
        juce::MessageManager::callAsync ([callback = onNewer, info] { callback (info); });
}
