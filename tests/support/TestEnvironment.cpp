#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvo::test
{
namespace
{
juce::File& homeSlot()
{
    static juce::File home;
    return home;
}
} // namespace

juce::File testHome() { return homeSlot(); }

juce::File freshFolder (const juce::String& hint)
{
    static std::atomic<int> counter { 0 };
    auto dir = testHome().getChildFile ("work").getChildFile (hint + "-" + juce::String (++counter));
    dir.deleteRecursively();
    dir.createDirectory();
    return dir;
}

juce::File sourceDir()
{
    if (auto* env = std::getenv ("BRENVO_SOURCE_DIR"))
        return juce::File (env);
    return juce::File (__FILE__).getParentDirectory().getParentDirectory().getParentDirectory();
}

void installTestHome()
{
    char pattern[] = "/tmp/brenvo-test-home-XXXXXX";
    const char* made = ::mkdtemp (pattern);
    if (made == nullptr)
        std::abort();
    juce::File home (made);
    homeSlot() = home;

    auto sub = [&home] (const char* name) {
        auto f = home.getChildFile (name);
        f.createDirectory();
        return f.getFullPathName().toStdString();
    };
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", sub (".config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", sub (".local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", sub (".cache").c_str(), 1);
    ::setenv ("XDG_RUNTIME_DIR", sub ("run").c_str(), 1);
    ::unsetenv ("XDG_DOCUMENTS_DIR");
    // Every main component starts an update check; under test it is refused at once, on this machine.
    ::setenv ("BRENVO_UPDATE_URL", "https://127.0.0.1:1/", 1);
    ::chmod (home.getChildFile ("run").getFullPathName().toRawUTF8(), 0700);
}

void removeTestHome()
{
    // The framework takes a socket for a folder (their modes share its bit) and cannot remove it;
    // this takes every kind of entry and never follows a link out of the home.
    if (homeSlot() != juce::File() && std::getenv ("BRENVO_KEEP_TEST_HOME") == nullptr)
    {
        std::error_code ignored;
        std::filesystem::remove_all (homeSlot().getFullPathName().toStdString(), ignored);
    }
}
} // namespace brenvo::test
