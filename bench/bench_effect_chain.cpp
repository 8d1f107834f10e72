// How long the chain operations hold the project lock, as the audio thread sees it: a watcher
// thread tries the lock without pause and times every stretch in which it is held. Each
// operation runs 200 times on a main component (with ZamComp as the plug-in when it is
// installed); the longest hold must stay under 0.1 ms. Then the add menu for 2,000 known
// plug-ins is built (list, model and popup menu) and must take under 30 ms. Exits 1 when a
// target is missed.

#include "app/EffectMenus.h"
#include "app/MainComponent.h"
#include "effects/EffectSlots.h"
#include "effects/plugins/PluginRegistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// Times how long the lock stays taken while recording is on.
class LockWatcher
{
public:
    explicit LockWatcher (brenvo::ReentrantLock& l) : lock (l), thread ([this] { run(); }) {}
    ~LockWatcher()
    {
        quit = true;
        thread.join();
    }

    // Only stretches that begin after start() count: the one the watcher may still be timing
    // then belongs to the clean-up before.
    void start()
    {
        longestNs = 0;
        startedAt = Clock::now().time_since_epoch().count();
        recording = true;
    }
    double stopMs()
    {
        recording = false;
        return (double) longestNs.load() / 1.0e6;
    }

private:
    void run()
    {
        while (! quit)
        {
            if (lock.tryEnter())
            {
                lock.exit();
                continue;
            }
            const auto from = Clock::now();
            while (! lock.tryEnter())
            {
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - from).count();
            lock.exit();
            if (recording && from.time_since_epoch().count() > startedAt.load() && ns > longestNs)
                longestNs = ns;
        }
    }

    brenvo::ReentrantLock& lock;
    std::atomic<bool> quit { false }, recording { false };
    std::atomic<long long> longestNs { 0 };
    std::atomic<Clock::rep> startedAt { 0 };
    std::thread thread;
};

bool report (const char* what, double ms, double target)
{
    std::printf ("%-40s %8.4f ms  (target %.1f ms)%s\n", what, ms, target, ms <= target ? "" : "  MISSED");
    return ms <= target;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI gui;
    brenvo::initialisePluginSupport();
    auto& registry = PluginRegistry::instance();

    juce::PluginDescription plugin;
    {
        juce::OwnedArray<juce::PluginDescription> found;
        if (juce::File ("/usr/lib/vst3/ZamComp.vst3").isDirectory())
            registry.knownPlugins.scanAndAddFile ("/usr/lib/vst3/ZamComp.vst3", true, found, *registry.formatManager.getFormat (0));
        if (! found.isEmpty())
            plugin = *found[0];
    }
    const bool withPlugins = plugin.name.isNotEmpty();
    std::printf ("plug-in in the chains: %s\n", withPlugins ? plugin.name.toRawUTF8() : "none (zam-plugins missing)");

    bool ok = true;
    {
        MainComponent main;
        auto& p = main.project;
        p.tracks.push_back (p.createTrack (2));
        p.processingRate = 48000.0;
        for (int type : { 0, 1, 3, 9 })
            main.addBuiltinEffect (0, type);
        if (withPlugins)
            main.addPluginEffect (0, plugin);

        LockWatcher watcher (p.lock);
        const auto measure = [&] (const char* what, const std::function<void()>& op, const std::function<void()>& after) {
            double longest = 0.0;
            for (int i = 0; i < 200; ++i)
            {
                watcher.start();
                op();
                std::this_thread::sleep_for (std::chrono::microseconds (200)); // the watcher ends its last stretch
                longest = std::max (longest, watcher.stopMs());
                after();
            }
            ok = report (what, longest, 0.1) && ok;
        };
        const auto resetTrack1 = [&] {
            std::vector<brenvo::Effect> gone;
            {
                const brenvo::ScopedLock hold (p.lock);
                gone.swap (p.tracks[1].effects);
            }
            main.undoHistory.clear();
        };
        const auto& chain = p.tracks[0].effects;

        measure ("add a built-in effect", [&] { main.addBuiltinEffect (1, brenvo::EffectType::reverb); }, resetTrack1);
        if (withPlugins)
        {
            measure ("add a plug-in", [&] { main.addPluginEffect (1, plugin); }, resetTrack1);
            measure ("duplicate the plug-in", [&] { main.duplicateTrackEffect (0, chain.back().id); },
                     [&] { main.removeEffect (0, chain[chain.size() - 1].id); main.undoHistory.clear(); });
        }
        measure ("copy the whole chain, linked", [&] { main.copyEffectsToTrack (1, 0, -1, true); }, resetTrack1);
        measure ("unlink", [&] { main.copyEffectsToTrack (1, 0, chain[0].id, true); main.unlinkEffect (1, p.tracks[1].effects[0].id); },
                 resetTrack1);
        measure ("move", [&] { main.moveEffect (0, chain[0].id, +1); }, [&] { main.undoHistory.clear(); });
        measure ("remove", [&] { main.removeEffect (0, chain.back().id); }, [&] { main.undo(); main.undoHistory.clear(); });
    }

    {
        // 2,000 known plug-ins from 40 makers.
        registry.knownPlugins.clear();
        for (int i = 0; i < 2000; ++i)
        {
            juce::PluginDescription d;
            d.name = "Plugin " + juce::String (i);
            d.manufacturerName = "Maker " + juce::String (i % 40);
            d.pluginFormatName = "VST3";
            d.fileOrIdentifier = "/opt/vst3/p" + juce::String (i) + ".vst3";
            d.uniqueId = d.deprecatedUid = i + 1;
            registry.knownPlugins.addType (d);
        }
        std::vector<double> times;
        for (int run = 0; run < 20; ++run)
        {
            const auto t0 = Clock::now();
            const auto menu = effectmenus::addMenu (1, registry.getEffectPlugins(), EffectMenuActions {});
            const auto popup = menu.menu.toPopupMenu();
            times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - t0).count());
        }
        std::sort (times.begin(), times.end());
        ok = report ("add menu, 2,000 plug-ins (median)", times[times.size() / 2], 30.0) && ok;
    }
    return ok ? 0 : 1;
}
