#pragma once

#include "GuiTestKit.h"

#include "app/UpdateRules.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

// The update tests' own update service: tests/app/update_server.py on 127.0.0.1 with a throwaway
// certificate authority in a fresh folder. It offers setup.bin of that folder as the installer.
namespace brenvo::test
{
// Points BRENVO_UPDATE_URL somewhere for the scope, then restores it.
class ScopedUpdateAddress
{
public:
    explicit ScopedUpdateAddress (const juce::String& url)
    {
        if (const char* old = std::getenv ("BRENVO_UPDATE_URL"))
            previous = old;
        ::setenv ("BRENVO_UPDATE_URL", url.toRawUTF8(), 1);
    }
    ~ScopedUpdateAddress()
    {
        if (previous)
            ::setenv ("BRENVO_UPDATE_URL", previous->c_str(), 1);
        else
            ::unsetenv ("BRENVO_UPDATE_URL");
    }

private:
    std::optional<std::string> previous;
};

class UpdateServer
{
public:
    explicit UpdateServer (const juce::MemoryBlock& installer, bool plainHttp = false)
        : folder (freshFolder ("update-server"))
    {
        folder.getChildFile ("setup.bin").replaceWithData (installer.getData(), installer.getSize());
        juce::StringArray command { "python3", sourceDir().getChildFile ("tests/app/update_server.py").getFullPathName(),
                                    folder.getFullPathName() };
        if (plainHttp)
            command.add ("--http");
        started = process.start (command, 0);
        const auto portFile = folder.getChildFile ("port");
        if (started && waitFor ([&portFile] { return portFile.existsAsFile(); }, 60000))
        {
            auto ports = juce::StringArray::fromTokens (portFile.loadFileAsString(), " ", {});
            port = ports[0].getIntValue();
            hangPort = ports[1].getIntValue();
        }
        scheme = plainHttp ? "http" : "https";
    }

    ~UpdateServer() { process.kill(); }

    bool isRunning() const { return port > 0; }
    juce::String url (const juce::String& path) const { return scheme + "://127.0.0.1:" + juce::String (port) + path; }
    juce::File caFile() const { return folder.getChildFile ("ca.pem"); }
    juce::String digest() const { return update::fileDigest (folder.getChildFile ("setup.bin")); }
    juce::int64 size() const { return folder.getChildFile ("setup.bin").getSize(); }

    // An offer of the installer from `path` on this server.
    update::Info offer (const juce::String& path, const juce::String& version = "0.9.4") const
    {
        update::Info info;
        info.version = version;
        info.url = url (path);
        info.sha256 = digest();
        info.size = size();
        return info;
    }

    juce::File folder;
    int port = 0, hangPort = 0;

private:
    juce::ChildProcess process;
    bool started = false;
    juce::String scheme;
};

// Some bytes that stand for an installer: a few hundred kilobytes, so a transfer takes several pieces.
inline juce::MemoryBlock installerBytes (int size = 300000)
{
    juce::MemoryBlock block ((size_t) size);
    juce::Random random (7);
    for (int i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = (char) random.nextInt (256);
    return block;
}
} // namespace brenvo::test
