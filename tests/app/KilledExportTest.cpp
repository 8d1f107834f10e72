// An export killed mid-way leaves its hidden temporary in whatever folder the user exported to.
// The test binary runs itself again as the exporting child (the disabled test below, selected by
// filter), kills it with SIGKILL and looks at what the next start, or the next export of another
// name elsewhere, makes of the leftover.
#include "app/ShellRules.h"
#include "engine/AudioEngine.h"
#include "engine/ExportJob.h"
#include "platform/PlatformTestHelpers.h"
#include "platform/UserFolders.h"
#include "support/HoldingProcess.h"
#include "support/Signals.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace brenvo;

namespace
{
constexpr const char* targetEnv = "BRENVO_KILLED_EXPORT_TARGET";
constexpr const char* settingsEnv = "BRENVO_KILLED_EXPORT_SETTINGS";

juce::Array<juce::File> hiddenFilesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".*");
}

// Starts the child exporting into `target` with this run's settings folder; its process id.
pid_t startExportingChild (const juce::File& target)
{
    ::setenv (targetEnv, target.getFullPathName().toRawUTF8(), 1);
    ::setenv (settingsEnv, platform::roamingAppDataFolder().getFullPathName().toRawUTF8(), 1);
    const pid_t child = test::startTestInChild ("KilledExport.DISABLED_ChildExportsUntilKilled");
    ::unsetenv (targetEnv);
    ::unsetenv (settingsEnv);
    return child;
}

// Every file under the settings folder that names the folder: a record left for good.
juce::StringArray recordsNaming (const juce::File& folder)
{
    juce::StringArray found;
    for (const auto& f : platform::appDataFolder().findChildFiles (juce::File::findFiles, true, "*"))
        if (f.getSize() < 65536 && f.loadFileAsString().contains (folder.getFullPathName()))
            found.add (f.getFullPathName());
    return found;
}
} // namespace

// The child: a long song exported with a loudness target, so that its measuring pass runs (and
// its temporary stays empty) well past the kill.
TEST (KilledExport, DISABLED_ChildExportsUntilKilled)
{
    const char* target = std::getenv (targetEnv);
    const char* settings = std::getenv (settingsEnv);
    if (target == nullptr || settings == nullptr)
        GTEST_SKIP() << "only run as the child of ItsTemporaryGoesAtTheNextStartOrExport";
    test::testHome().deleteRecursively(); // a killed child cannot clean up after itself
    ::setenv ("XDG_CONFIG_HOME", settings, 1);

    constexpr double rate = 48000.0;
    Project project;
    AudioEngine engine { project };
    engine.sampleRate = rate;
    auto source = std::make_shared<Source>();
    source->buffer = test::programme (10.0, rate);
    source->sampleRate = rate;
    source->peaks = computePeaks (source->buffer);
    for (int i = 0; i < 720; ++i) // two hours
    {
        Clip clip;
        clip.id = ++project.nextId;
        clip.source = source;
        clip.start = i * 10.0;
        clip.length = 10.0;
        project.tracks[0].clips.push_back (clip);
    }
    ExportJob job (&engine, juce::File (juce::String::fromUTF8 (target)), 0, true, -14.0f);
    job.startThread();
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

// A killed export's temporary goes at the next start, or at the next export of any name into any
// folder, once it has been quiet for a minute and no process holds it; its record goes with it.
TEST (KilledExport, ItsTemporaryGoesAtTheNextStartOrExport)
{
    const struct
    {
        const char* what;
        std::function<void()> clean;
    } cleaners[] = {
        { "the next start", [] { shell::removeKilledRunsLeftovers(); } },
        { "an export of another name elsewhere", [] {
             Project project;
             AudioEngine engine { project };
             engine.sampleRate = 48000.0;
             const auto other = test::freshFolder ("jinam").getChildFile ("jina.wav");
             ExportJob job (&engine, other, 0, false, -14.0f);
             job.startThread();
             ASSERT_TRUE (test::waitFor ([&] { return job.finished.load(); }));
             EXPECT_TRUE (job.stopThread (30000));
         } },
    };
    for (const auto& cleaner : cleaners)
    {
        SCOPED_TRACE (cleaner.what);
        const auto folder = test::freshFolder ("hudba");
        const pid_t child = startExportingChild (folder.getChildFile ("Pisen.wav"));
        ASSERT_GT (child, 0);
        juce::File temporary;
        const bool started = test::waitFor ([&] {
            const auto found = hiddenFilesIn (folder);
            temporary = found.isEmpty() ? juce::File() : found.getFirst();
            return temporary != juce::File();
        });
        ASSERT_EQ (::kill (child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (started) << "the child never began its export";
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the child ended by itself: " << status;
        EXPECT_TRUE (temporary.getFileName().startsWith (".Pisen.wav.tmp-" + juce::String ((int) child) + "-")) << temporary.getFileName();

        EXPECT_FALSE (recordsNaming (folder).isEmpty()) << "the child's record of where it exported";

        // Not yet quiet for a minute: it may be an export on another machine sharing the folder.
        cleaner.clean();
        EXPECT_TRUE (temporary.existsAsFile());

        ASSERT_TRUE (temporary.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (2)));
        {
            test::HoldingProcess holder (temporary, test::HoldingProcess::Way::open);
            ASSERT_TRUE (holder.ready());
            cleaner.clean();
            EXPECT_TRUE (temporary.existsAsFile()) << "another process holds it";
        }
        cleaner.clean();
        EXPECT_FALSE (temporary.exists());
        EXPECT_TRUE (hiddenFilesIn (folder).isEmpty());
        EXPECT_TRUE (recordsNaming (folder).isEmpty()) << recordsNaming (folder).joinIntoString (", ");
    }
}
