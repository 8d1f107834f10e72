// The song taking the left takes a killed run left, after "Vložit do skladby": 1,000 to 100,000
// takes that only touch (one lane), and 1,000 to 10,000 that all lie over each other (a track
// each), into a song whose own track holds a clip every other second. The window waits for it,
// so it must stay under 50 ms for 10,000 takes and grow no faster than n log n. Prints the wall
// time per case; exits 1 when a case misses the target.

#include "app/TakeRecovery.h"
#include "project/Source.h"

#include <chrono>
#include <cstdio>

namespace
{
constexpr double targetMs = 50.0; // for 10,000 takes

struct Case
{
    const char* name;
    int takes;
    bool overlapping;
    bool ownSong;
};

double placeMs (const Case& c)
{
    const juce::File song ("/tmp/brenvo-bench-left-takes.brenvo");
    brenvo::Project project;
    project.reset();
    auto& own = project.tracks[0];
    own.name = "Zpev";
    auto drums = std::make_shared<brenvo::Source>();
    drums->sampleRate = 48000.0;
    drums->buffer.setSize (1, 48000);
    for (int i = 0; i < c.takes / 10; ++i)
    {
        brenvo::Clip clip;
        clip.source = drums;
        clip.start = 2.0 * i;
        clip.length = 1.0;
        clip.id = ++project.nextId;
        own.clips.push_back (clip);
    }

    auto take = std::make_shared<brenvo::Source>();
    take->sampleRate = 48000.0;
    take->buffer.setSize (1, 4800); // 0.1 s
    std::vector<TakeRecovery::Loaded> loaded ((size_t) c.takes);
    for (int i = 0; i < c.takes; ++i)
    {
        auto& l = loaded[(size_t) i];
        l.offer.record = { juce::File ("/tmp/Nahravka-" + juce::String (i) + ".wav"), c.ownSong ? song.getFullPathName() : juce::String(),
                           own.uid, "Zpev", c.overlapping ? 0.05 * (i % 2) : 0.1 * i, 0.0 };
        l.source = take;
    }

    const auto began = std::chrono::steady_clock::now();
    const auto placed = TakeRecovery::place (project, loaded, song);
    const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
    if ((int) placed.takes.size() != c.takes)
    {
        std::printf ("%s: placed %d of %d\n", c.name, (int) placed.takes.size(), c.takes);
        return 1.0e9;
    }
    return ms;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const Case cases[] = {
        { "touching, never-saved song", 1000, false, false },
        { "touching, never-saved song", 10000, false, false },
        { "touching, never-saved song", 100000, false, false },
        { "touching, own song's track", 10000, false, true },
        { "touching, own song's track", 100000, false, true },
        { "all over each other", 1000, true, false },
        { "all over each other", 10000, true, false },
    };
    bool ok = true;
    for (const auto& c : cases)
    {
        const double ms = placeMs (c);
        const double allowed = targetMs * c.takes / 10000.0 * (c.takes > 10000 ? 1.5 : 1.0);
        const bool met = ms <= std::max (allowed, targetMs / 10.0);
        ok = ok && met;
        std::printf ("%-28s %6d takes: %8.1f ms (%.2f us a take)%s\n", c.name, c.takes, ms, 1000.0 * ms / c.takes, met ? "" : "  MISSED");
    }
    return ok ? 0 : 1;
}
