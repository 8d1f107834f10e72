// A saving process killed at random moments must always leave a project file that is either the
// previous or the new complete version. The test binary runs itself again as the saving child
// (the disabled test below, selected by filter) and kills it with SIGKILL.
#include "LifecycleTestKit.h"

#include "project/ProjectSaving.h"
#include "support/Tools.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <random>
#include <thread>

using namespace brenvo;

namespace
{
constexpr const char* projectEnv = "BRENVO_SAVE_LOOP_PROJECT";
constexpr const char* generationEnv = "BRENVO_SAVE_LOOP_GENERATION";
constexpr const char* progressEnv = "BRENVO_SAVE_LOOP_PROGRESS";
constexpr int largeTracks = 48;

juce::String generationName (int generation) { return "gen " + juce::String (generation); }

// Some megabytes of project text: many MIDI clips full of notes on every track.
void buildLargeProject (Project& p)
{
    p.tracks.clear();
    for (int t = 0; t < largeTracks; ++t)
    {
        auto track = p.createMidiTrack (t + 1, 0);
        for (int c = 0; c < 60; ++c)
        {
            Clip clip;
            clip.id = ++p.nextId;
            clip.midi = true;
            clip.start = c * 4.0;
            clip.length = 4.0;
            for (int n = 0; n < 16; ++n)
                clip.notes.push_back ({ ++p.nextId, n * 0.25 + 0.0001 * c, 0.2, 36 + (n * 7 + t) % 60, 64 + n });
            track.clips.push_back (std::move (clip));
        }
        p.tracks.push_back (std::move (track));
    }
}

void stampGeneration (Project& p, int generation)
{
    for (auto& t : p.tracks)
        t.name = generationName (generation);
    p.markers = { { 1, 1.0, generationName (generation) } };
}

class LifecycleSaveKill : public test::LifecycleTest
{
};
} // namespace

// The child: saves the large project forever, with a new take every few saves so audio copies
// are under way too when the kill comes.
TEST_F (LifecycleSaveKill, DISABLED_ChildSavesUntilKilled)
{
    const char* path = std::getenv (projectEnv);
    const char* start = std::getenv (generationEnv);
    const char* progress = std::getenv (progressEnv);
    if (path == nullptr || start == nullptr || progress == nullptr)
        GTEST_SKIP() << "only run as the child of SaveSurvivesKillAtAnyMoment";

    test::testHome().deleteRecursively(); // a killed child cannot clean up after itself
    const juce::File file (path);
    const auto takes = file.getParentDirectory().getParentDirectory().getChildFile ("takes");

    Project p;
    buildLargeProject (p);
    for (int generation = juce::String (start).getIntValue();; ++generation)
    {
        stampGeneration (p, generation);
        if (generation % 3 == 0)
        {
            const auto take = wav (takes.getChildFile ("take" + juce::String (generation) + ".wav"), 2.0, 100.0 + generation % 500);
            auto& track = p.tracks[(size_t) (generation % largeTracks)];
            track.clips.push_back (audioClip (p, source (take), 300.0 + generation));
        }
        const auto error = saveProjectFolder (p, file, {});
        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "save failed: %s\n", error.toRawUTF8());
            std::_Exit (3);
        }
        // Tells the parent that a whole save has landed, so its kill falls into a later one
        // however slowly this machine runs.
        juce::File (progress).replaceWithText (juce::String (generation));
    }
}

TEST_F (LifecycleSaveKill, SaveSurvivesKillAtAnyMoment)
{
    const auto file = root.getChildFile ("Velky/Velky.brenvo");
    {
        Project p;
        buildLargeProject (p);
        stampGeneration (p, 0);
        ASSERT_EQ (saveProjectFolder (p, file, {}), juce::String());
    }
    const auto fullSize = file.getSize();
    ASSERT_GT (fullSize, 2 << 20) << "the project must be large enough to be caught mid-write";

    std::mt19937 random (20240611u);
    const auto progress = root.getChildFile ("saved-generation.txt");
    int seenGeneration = 0, rounds = 0, advanced = 0;

    for (; rounds < 10; ++rounds)
    {
        ::setenv (projectEnv, file.getFullPathName().toRawUTF8(), 1);
        ::setenv (generationEnv, juce::String (seenGeneration + 1).toRawUTF8(), 1);
        ::setenv (progressEnv, progress.getFullPathName().toRawUTF8(), 1);
        progress.deleteFile();

        const pid_t child = test::startTestInChild ("LifecycleSaveKill.DISABLED_ChildSavesUntilKilled");
        ::unsetenv (projectEnv);
        ::unsetenv (generationEnv);
        ::unsetenv (progressEnv);
        ASSERT_GT (child, 0);

        // The first save of this child must land before the kill (a minute allows any load);
        // the kill then comes at a random moment of the saves after it.
        for (int waited = 0; ! progress.existsAsFile() && waited < 60000; waited += 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_TRUE (progress.existsAsFile()) << "round " << rounds << ": the child never finished a save";
        std::this_thread::sleep_for (std::chrono::milliseconds (std::uniform_int_distribution<int> (0, 1500) (random)));
        ASSERT_EQ (::kill (child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "the child ended by itself: " << status;

        // Always a complete project: it loads, every track and the marker carry one generation,
        // no later than what was seen before, and every take it names is there in full.
        auto r = reload (file);
        ASSERT_TRUE (r.ok) << "round " << rounds << ": " << r.error;
        ASSERT_EQ (r.missing, 0) << "round " << rounds;
        ASSERT_EQ (r.project->tracks.size(), (size_t) largeTracks);
        ASSERT_EQ (r.project->markers.size(), 1u);
        const auto name = r.project->markers.front().name;
        const int generation = name.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        for (const auto& t : r.project->tracks)
        {
            ASSERT_EQ (t.name, name) << "round " << rounds << ": tracks of two versions mixed";
            for (const auto& c : t.clips)
            {
                if (c.midi)
                    continue;
                ASSERT_NEAR (c.source->getLengthSeconds(), 2.0, 1e-9) << c.source->file.displayText();
            }
        }
        ASSERT_GE (generation, seenGeneration);
        advanced += generation > seenGeneration ? 1 : 0;
        seenGeneration = generation;
    }
    // Every child saved at least once before its kill (the check would be empty otherwise).
    EXPECT_EQ (advanced, rounds);
    std::printf ("%d kills of a %.1f MB project, last generation on disk %d\n", rounds, (double) fullSize / (1 << 20), seenGeneration);
}
