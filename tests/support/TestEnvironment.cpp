#include "support/TestEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>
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

bool anotherProcessUses (const std::string& path)
{
    std::error_code error;
    const auto self = std::to_string (::getpid());
    for (std::filesystem::directory_iterator it ("/proc", error), end; ! error && it != end; it.increment (error))
    {
        const auto pid = it->path().filename().string();
        if (pid == self || pid.find_first_not_of ("0123456789") != std::string::npos)
            continue;
        // A helper inherits the home through its environment even when its arguments never name it.
        for (const char* part : { "cmdline", "environ" })
        {
            std::ifstream in (it->path() / part, std::ios::binary);
            const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
            if (text.find (path) != std::string::npos)
                return true;
        }
    }
    return false;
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
        // A program the code under test started detached (a database update, a desktop opener) may
        // still be writing into the home; removed before it ends, the home would come back.
        const auto home = homeSlot().getFullPathName().toStdString();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (anotherProcessUses (home + "/") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }
}
} // namespace brenvo::test
