#pragma once

#include "platform/HttpsGet.h"
#include "platform/ProductInfo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

// The window-free rules of the update check and download: where to ask, how an answer becomes an
// offer, how versions compare, what the installer file is called and how it is verified.
namespace brenvo::update
{
// The program's own version, as the application reports it.
constexpr const char* installedVersion = brenvo::productVersion;
// The maker's update service and website.
constexpr const char* serviceHost = "aktualizace.brenvo.cz";
constexpr const char* websiteHost = "www.brenvo.cz";
constexpr const char* overrideVariable = "BRENVO_UPDATE_URL";

// An answer longer than this is no answer of ours.
constexpr juce::int64 maxAnswerBytes = 65536;
// No installer is larger: an offer above it is no offer, and a download offered without a size
// may not grow past it.
constexpr juce::int64 maxDownloadBytes = juce::int64 (1) << 30;
constexpr int checkTimeoutMs = 8000;
constexpr int downloadTimeoutMs = 15000;
constexpr juce::uint32 autoCheckIntervalMs = 10800000; // three hours

struct Info
{
    juce::String version, url, sha256;
    juce::int64 size = 0;
    juce::StringArray notes;
};

// Where the check asks: the override variable when it is set and not empty, else the service.
struct Address
{
    juce::String url;
    bool overridden = false;
};
Address checkAddress();

// The transfer settings of a check and of a download. With the override in force the override's
// own scheme is allowed as well (a local test server), otherwise every hop must be https.
platform::HttpsRequest checkRequest (const Address& address);
platform::HttpsRequest downloadRequest (const Info& offer, const Address& address);

// A valid answer as an offer; nothing for anything else (not an object, an empty version, a url
// that is not https without the override, a digest that is not 64 hexadecimal digits).
std::optional<Info> parseAnswer (const juce::String& body, bool overridden);

// Compares dot-separated numbers; missing parts count as 0, text after a number is ignored.
bool isNewerVersion (const juce::String& remote, const juce::String& installed);

// "12.3 MB": bytes in mebibytes with one decimal.
juce::String formatMegabytes (juce::int64 bytes);

// The installer's place in the private temporary folder, named after the offered version.
juce::File installerFileFor (const juce::String& version);

// The file's SHA-256 as 64 lower-case hexadecimal digits; empty when it cannot be read whole or
// shouldStop (asked every few hundred kilobytes) says to stop.
juce::String fileDigest (const juce::File& file, const std::function<bool()>& shouldStop = {});
} // namespace brenvo::update
